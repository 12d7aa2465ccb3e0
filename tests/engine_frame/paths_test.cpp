// Path helpers, the temporary folder, private temporary names and the sharing probe.
#include "paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "test_app.h"

namespace kendor {
namespace {

namespace fs = std::filesystem;

TEST(Paths, NameAndExtensionParts) {
  struct Case {
    const char* path;
    const char* name;
    const char* stripped;
    const char* extension;
  } cases[] = {
      {"/data/book.xlsx", "book.xlsx", "/data/book", ".xlsx"},
      {"/data.old/book", "book", "/data.old/book", ""},
      {"book.tar.xls", "book.tar.xls", "book.tar", ".xls"},
      {"book", "book", "book", ""},
      {"/data/.hidden", ".hidden", "/data/", ".hidden"},
      {"/data/", "", "/data/", ""},
      {"", "", "", ""},
  };
  // Each case feeds one path to all three helpers. Only the last component is searched for a dot,
  // so the dot in "/data.old/book" gives no extension, and only its last dot counts
  // ("book.tar.xls" keeps ".tar"). A leading-dot name is all extension, so stripping it leaves
  // "/data/".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.name, FileNamePart(c.path));
    EXPECT_EQ(c.stripped, StripExtension(c.path));
    EXPECT_EQ(c.extension, ExtensionPart(c.path));
  }
}

TEST(Paths, TrailingSeparator) {
  // Adding is idempotent and leaves an empty string empty instead of turning it into the root.
  EXPECT_EQ("/tmp/", AddTrailingBackslash("/tmp"));
  EXPECT_EQ("/tmp/", AddTrailingBackslash("/tmp/"));
  EXPECT_EQ("", AddTrailingBackslash(""));
  EXPECT_EQ("/tmp", RemoveTrailingBackslash("/tmp/"));
  EXPECT_EQ("/tmp", RemoveTrailingBackslash("/tmp"));
  // Removing stops at the root, so "/" stays "/"; an empty path is refused with
  // std::invalid_argument.
  EXPECT_EQ("/", RemoveTrailingBackslash("/"));
  EXPECT_THROW(RemoveTrailingBackslash(""), std::invalid_argument);
}

TEST(Paths, TempFolderComesFromTmpdirWhenAbsolute) {
  struct Case {
    const char* tmpdir;
    const char* expected;
  } cases[] = {{"/var/tmp", "/var/tmp/"},
               {"/var/tmp/", "/var/tmp/"},
               {"relative/dir", "/tmp/"},
               {"", "/tmp/"},
               {nullptr, "/tmp/"}};
  // TMPDIR is used only when absolute, with a separator added if missing; a relative, empty or
  // unset value falls back to "/tmp/". A null value makes ScopedEnv unset the variable, and each
  // iteration's ScopedEnv restores the old value before the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(c.expected, GetTempFolder());
  }
}

class TempNamesTest : public ::testing::Test {
 protected:
  // The pid and the running test's name keep each test's folder apart from other tests and other
  // runs; TearDown removes it with whatever the test left.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("paths_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string In(const std::string& name) const { return (folder_ / name).string(); }
  fs::path folder_;
};

TEST_F(TempNamesTest, PathExistsDistinguishesFilesAndFolders) {
  std::ofstream(In("file")) << "x";
  fs::create_directory(In("dir"));
  EXPECT_TRUE(PathExists(In("file"), false));
  // The second argument asks for a folder: a file matches only with false, a folder only with
  // true, even with a trailing separator.
  EXPECT_FALSE(PathExists(In("file"), true));
  EXPECT_TRUE(PathExists(In("dir"), true));
  EXPECT_TRUE(PathExists(In("dir") + "/", true));
  EXPECT_FALSE(PathExists(In("dir"), false));
  EXPECT_FALSE(PathExists(In("none"), false));
  EXPECT_FALSE(PathExists("", true));
}

// Names carry the prefix, six random characters and the suffix, are created private, and two
// calls never give the same name; a folder that cannot hold them gives none.
TEST_F(TempNamesTest, TempNamesAreRandomAndPrivate) {
  struct Case {
    const char* label;
    std::function<std::string(const std::string& folder)> create;
    std::string suffix;
    fs::perms perms;
  } cases[] = {
      {"file", [](const std::string& f) { return CreateTempFile(f, "tessary42-", ".tmp"); }, ".tmp",
       fs::perms::owner_read | fs::perms::owner_write},
      {"folder", [](const std::string& f) { return CreateTempFolder(f, "tessary42-"); }, "",
       fs::perms::owner_all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both calls must succeed and differ. A name is the 10-character prefix, six random characters
    // and the suffix, so 20 characters for the file and 16 for the folder; masking with perms::all
    // compares only the rwx bits, 0600 for the file and 0700 for the folder.
    const std::string first = c.create(folder_.string());
    const std::string second = c.create(folder_.string());
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    const std::string name = FileNamePart(first);
    EXPECT_EQ(0u, name.find("tessary42-"));
    EXPECT_EQ(std::string("tessary42-").size() + 6 + c.suffix.size(), name.size());
    EXPECT_TRUE(name.ends_with(c.suffix));
    EXPECT_EQ(c.perms, fs::status(first).permissions() & fs::perms::all);
    // A missing folder or an empty folder argument gives an empty name, not an exception.
    EXPECT_EQ("", c.create(In("missing-folder")));
    EXPECT_EQ("", c.create(""));
  }
}

TEST_F(TempNamesTest, UniqueNamesCarryThePrefixAndDoNotFollowLinks) {
  std::string name = CreateUniqueTempFile(folder_.string(), "VXT");
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(0u, FileNamePart(name).find("VXT"));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(name).permissions() & fs::perms::all);
  EXPECT_NE(name, CreateUniqueTempFile(folder_.string(), "VXT"));
  EXPECT_EQ("", CreateUniqueTempFile(In("missing-folder"), "VXT"));

  // The link's target does not exist; the exclusive create must fail on the link and must not
  // create the target through it.
  fs::create_symlink(In("target"), In("link"));
  EXPECT_FALSE(CreateFileExclusively(In("link")));
  EXPECT_FALSE(fs::exists(In("target")));
}

TEST_F(TempNamesTest, SharingViolationOnlyWhenAnotherHolderConflicts) {
  std::string path = In("locked.xlsx");
  std::ofstream(path) << "data";
  EXPECT_FALSE(IsSharingViolation(path));
  EXPECT_FALSE(IsSharingViolation(In("missing.xlsx")));

  int writer = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  // Zeroed l_start and l_len cover the whole file. An open-file-description lock conflicts with
  // other descriptions even inside one process, unlike process-owned record locks, so a probe from
  // this process can meet it.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(0, fcntl(writer, F_OFD_SETLK, &lock));
  EXPECT_TRUE(IsSharingViolation(path));
  ::close(writer);
  // Closing the only descriptor of that description releases the lock.
  EXPECT_FALSE(IsSharingViolation(path));
}

}  // namespace
}  // namespace kendor
