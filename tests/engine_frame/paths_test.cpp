// Path helpers, the temporary folder, private temporary names and the sharing probe.
#include "paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.name, FileNamePart(c.path));
    EXPECT_EQ(c.stripped, StripExtension(c.path));
    EXPECT_EQ(c.extension, ExtensionPart(c.path));
  }
}

TEST(Paths, TrailingSeparator) {
  EXPECT_EQ("/tmp/", AddTrailingBackslash("/tmp"));
  EXPECT_EQ("/tmp/", AddTrailingBackslash("/tmp/"));
  EXPECT_EQ("", AddTrailingBackslash(""));
  EXPECT_EQ("/tmp", RemoveTrailingBackslash("/tmp/"));
  EXPECT_EQ("/tmp", RemoveTrailingBackslash("/tmp"));
  EXPECT_EQ("/", RemoveTrailingBackslash("/"));
  EXPECT_THROW(RemoveTrailingBackslash(""), std::invalid_argument);
}

TEST(Paths, TempFolderComesFromTmpdirWhenAbsolute) {
  struct Case {
    const char* tmpdir;
    const char* expected;
  } cases[] = {{"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"}, {"relative/dir", "/tmp/"},
               {"", "/tmp/"},           {nullptr, "/tmp/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(c.expected, GetTempFolder());
  }
}

class TempNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("paths_" + std::to_string(::getpid()) + "_" +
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
  EXPECT_FALSE(PathExists(In("file"), true));
  EXPECT_TRUE(PathExists(In("dir"), true));
  EXPECT_TRUE(PathExists(In("dir") + "/", true));
  EXPECT_FALSE(PathExists(In("dir"), false));
  EXPECT_FALSE(PathExists(In("none"), false));
  EXPECT_FALSE(PathExists("", true));
}

TEST_F(TempNamesTest, NumberedNamesSkipTakenOnesAndAreCreatedPrivately) {
  std::ofstream(In("tessary1.tmp")) << "someone else's";
  fs::create_directory(In("tessary2.tmp"));  // a planted folder is taken too
  uint32_t counter = 1;
  std::string archive = CreateNumberedTempFile(folder_.string(), "tessary", ".tmp", counter);
  EXPECT_EQ(In("tessary3.tmp"), archive);
  EXPECT_EQ(3u, counter);
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(archive).permissions() & fs::perms::all);
  EXPECT_EQ(0u, fs::file_size(archive));
  // The next call starts from the counter: its name is taken now, so it moves on.
  EXPECT_EQ(In("tessary4.tmp"), CreateNumberedTempFile(folder_.string(), "tessary", ".tmp", counter));
  // A name whose object has gone is used again.
  fs::remove(In("tessary1.tmp"));
  uint32_t fresh = 1;
  EXPECT_EQ(In("tessary1.tmp"), CreateNumberedTempFile(folder_.string(), "tessary", ".tmp", fresh));

  uint32_t folders = 1;
  fs::create_directory(In("tessary1"));
  std::string work = CreateNumberedTempFolder(folder_.string(), "tessary", folders);
  EXPECT_EQ(In("tessary2"), work);
  EXPECT_EQ(fs::perms::owner_all, fs::status(work).permissions() & fs::perms::all);

  EXPECT_EQ("", CreateNumberedTempFile(In("missing-folder"), "tessary", ".tmp", counter));
  EXPECT_EQ("", CreateNumberedTempFile("", "tessary", ".tmp", counter));
}

TEST_F(TempNamesTest, UniqueNamesCarryThePrefixAndDoNotFollowLinks) {
  std::string name = CreateUniqueTempFile(folder_.string(), "VXT");
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(0u, FileNamePart(name).find("VXT"));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(name).permissions() & fs::perms::all);
  EXPECT_NE(name, CreateUniqueTempFile(folder_.string(), "VXT"));
  EXPECT_EQ("", CreateUniqueTempFile(In("missing-folder"), "VXT"));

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
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(0, fcntl(writer, F_OFD_SETLK, &lock));
  EXPECT_TRUE(IsSharingViolation(path));
  ::close(writer);
  EXPECT_FALSE(IsSharingViolation(path));
}

}  // namespace
}  // namespace kendor
