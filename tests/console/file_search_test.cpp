// The file search over a folder tree the test builds: masks, subfolders, sizes, attributes,
// dates, files reached twice through links, events, cancel; and the local file systems of a
// mount table.
#include "file_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "test_folder.h"

namespace kendor::console {
namespace {

namespace fs = std::filesystem;

// Records every folder, found path and ending the search reports; with cancelAfter set it cancels
// the search from inside OnFound, which needs `search` set before Start.
class Recorder : public SearchObserver {
 public:
  void OnFolder(const std::string& folder) override { folders.push_back(folder); }
  void OnFound(const FoundFile& file) override {
    found.push_back(file.Path());
    // The file that reaches the limit is already recorded, so cancelling after 2 reports
    // "cancelled 2".
    if (cancelAfter && found.size() == *cancelAfter) search->Cancel();
  }
  // One entry per ending; the tests expect exactly one, either finished or cancelled, with the
  // count.
  void OnFinished(std::size_t count) override {
    ends.push_back("finished " + std::to_string(count));
  }
  void OnCancelled(std::size_t count) override {
    ends.push_back("cancelled " + std::to_string(count));
  }

  std::vector<std::string> folders;
  std::vector<std::string> found;
  std::vector<std::string> ends;
  std::optional<std::size_t> cancelAfter;
  FileSearch* search = nullptr;
};

class FileSearchTest : public ::testing::Test {
 protected:
  // Sizes straddle the limits tested (1000 under 1024, 5000 between 1024 and 8192, 20000 above);
  // c.txt and f.xla fall outside the workbook masks and appear in no result. The symbolic links
  // test that a file is found once, that a linked folder and a cycle are not walked, and that a
  // dangling link yields nothing.
  void SetUp() override {
    root_ = kendor::testing::TestFolder("search");
    fs::create_directories(root_ / "sub" / "deeper");
    Make("a.xls", 1000);
    Make("b.XLSX", 5000);
    Make("c.txt", 10);
    Make("big.xlsm", 20000);
    Make(".hidden.xls", 100);
    Make("readonly.xls", 100);
    // Removing every write bit makes the file read-only for the attribute cases; TearDown gives
    // the owner's bits back before removing the tree.
    fs::permissions(root_ / "readonly.xls", fs::perms::owner_read | fs::perms::group_read);
    Make("old.xls", 100);
    // Ten days back falls outside a 5-day window but inside an 11-day one.
    Age("old.xls", 10);
    Make("sub/d.xltx", 100);
    Make("sub/deeper/e.xlam", 100);
    Make("sub/deeper/f.xla", 100);
    fs::create_symlink(root_ / "a.xls", root_ / "link.xls");  // the same file again
    fs::create_symlink(root_ / "sub", root_ / "sublink");     // a link to a folder: not walked
    fs::create_symlink(root_, root_ / "sub" / "loop");        // nor is a cycle
    fs::create_symlink(root_ / "gone.xls", root_ / "dangling.xls");
  }
  void TearDown() override {
    fs::permissions(root_ / "readonly.xls", fs::perms::owner_all);
    fs::remove_all(root_);
  }
  void Make(const std::string& name, std::size_t size) {
    std::ofstream(root_ / name) << std::string(size, 'x');
  }
  // Sets the last access and modification `days` days back.
  void Age(const std::string& name, int days) {
    // For utimensat the first entry is the access time and the second the modification time; flags
    // 0 follows a symbolic link.
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - days * 86400;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (root_ / name).c_str(), times, 0));
  }
  // The workbook masks over the root, everything else left at its defaults, which include walking
  // subfolders.
  SearchCriteria Criteria() {
    SearchCriteria criteria;
    criteria.masks = SplitMasks(kWorkbookMasks);
    criteria.folders = {root_.string()};
    return criteria;
  }
  // The found paths relative to the root, in the order found.
  std::vector<std::string> Run(const SearchCriteria& criteria, Recorder& recorder) {
    FileSearch search(recorder);
    // Set before Start so a Recorder with cancelAfter can reach the search from its callback.
    recorder.search = &search;
    std::string error;
    EXPECT_TRUE(search.Start(criteria, error)) << error;
    // Results are read only after Wait, once the search has ended.
    search.Wait();
    std::vector<std::string> relative;
    for (const FoundFile& file : search.Results())
      relative.push_back(fs::path(file.Path()).lexically_relative(root_).string());
    return relative;
  }

  fs::path root_;
};

// Results come folder by folder, each folder's files in name order before those of its subfolders.
// Size limits are inclusive (a.xls at exactly 1000 bytes passes "at most 1000"). An empty
// attribute set means neither read-only nor hidden. Creation within 1 day keeps old.xls, whose
// access and modification times alone were set back. A root given twice or lying inside another
// still yields each file once.
TEST_F(FileSearchTest, CriteriaSelectTheFilesAndEachFileIsFoundOnce) {
  using List = std::vector<std::string>;
  const List everything{".hidden.xls", "a.xls",        "b.XLSX",     "big.xlsm",
                        "old.xls",     "readonly.xls", "sub/d.xltx", "sub/deeper/e.xlam"};
  struct Case {
    const char* what;
    std::function<void(SearchCriteria&)> set;
    List expected;
  };
  const Case cases[] = {
      {"the workbook masks, subfolders", [](SearchCriteria&) {}, everything},
      {"no subfolders",
       [](SearchCriteria& c) { c.subfolders = false; },
       {".hidden.xls", "a.xls", "b.XLSX", "big.xlsm", "old.xls", "readonly.xls"}},
      {"one mask",
       [](SearchCriteria& c) { c.masks = {"*.xls"}; },
       {".hidden.xls", "a.xls", "old.xls", "readonly.xls"}},
      {"? and * with letter case ignored",
       [](SearchCriteria& c) { c.masks = SplitMasks("?.XLS*;;*.XLT?"); },
       {"a.xls", "b.XLSX", "sub/d.xltx"}},
      {"at least 1 KB", [](SearchCriteria& c) { c.minSize = 1024; }, {"b.XLSX", "big.xlsm"}},
      {"between 1 and 8 KB",
       [](SearchCriteria& c) {
         c.minSize = 1024;
         c.maxSize = 8192;
       },
       {"b.XLSX"}},
      {"at most 1000 bytes",
       [](SearchCriteria& c) { c.maxSize = 1000; },
       {".hidden.xls", "a.xls", "old.xls", "readonly.xls", "sub/d.xltx", "sub/deeper/e.xlam"}},
      {"read-only",
       [](SearchCriteria& c) {
         // The first flag selects read-only files and the second hidden ones, as the case names
         // show.
         c.attributes = FileAttributes{true, false};
       },
       {"readonly.xls"}},
      {"hidden",
       [](SearchCriteria& c) {
         c.attributes = FileAttributes{false, true};
       },
       {".hidden.xls"}},
      {"the empty attribute set",
       [](SearchCriteria& c) { c.attributes = FileAttributes{}; },
       {"a.xls", "b.XLSX", "big.xlsm", "old.xls", "sub/d.xltx", "sub/deeper/e.xlam"}},
      {"modified in 5 days",
       [](SearchCriteria& c) { c.modifiedWithinDays = 5; },
       {".hidden.xls", "a.xls", "b.XLSX", "big.xlsm", "readonly.xls", "sub/d.xltx",
        "sub/deeper/e.xlam"}},
      {"accessed in 5 days",
       [](SearchCriteria& c) { c.accessedWithinDays = 5; },
       {".hidden.xls", "a.xls", "b.XLSX", "big.xlsm", "readonly.xls", "sub/d.xltx",
        "sub/deeper/e.xlam"}},
      {"modified in 11 days", [](SearchCriteria& c) { c.modifiedWithinDays = 11; }, everything},
      {"created in 1 day", [](SearchCriteria& c) { c.createdWithinDays = 1; }, everything},
      {"a root inside another and given twice",
       [this](SearchCriteria& c) {
         c.folders = {(root_ / "sub").string() + "/", root_.string(), root_.string()};
       },
       {"sub/d.xltx", "sub/deeper/e.xlam", ".hidden.xls", "a.xls", "b.XLSX", "big.xlsm", "old.xls",
        "readonly.xls"}},
      {"a folder that does not exist",
       [this](SearchCriteria& c) { c.folders = {(root_ / "none").string()}; },
       {}},
  };
  for (const Case& c : cases) {
    SearchCriteria criteria = Criteria();
    c.set(criteria);
    Recorder recorder;
    EXPECT_EQ(c.expected, Run(criteria, recorder)) << c.what;
    // Every run ends with exactly one "finished" whose count equals the number of results.
    EXPECT_EQ(List{"finished " + std::to_string(c.expected.size())}, recorder.ends) << c.what;
  }
}

TEST_F(FileSearchTest, ReportsEachFolderAndFileAsItGoes) {
  Recorder recorder;
  Run(Criteria(), recorder);
  const std::string root = root_.string();
  // Only real folders are reported, in walking order; sublink and the loop link add none.
  EXPECT_EQ((std::vector<std::string>{root, root + "/sub", root + "/sub/deeper"}),
            recorder.folders);
  EXPECT_EQ(root + "/.hidden.xls", recorder.found.front());
  EXPECT_EQ(8u, recorder.found.size());
}

TEST_F(FileSearchTest, CancelEndsTheSearchWithWhatWasFound) {
  Recorder recorder;
  recorder.cancelAfter = 2;
  EXPECT_EQ((std::vector<std::string>{".hidden.xls", "a.xls"}), Run(Criteria(), recorder));
  EXPECT_EQ(std::vector<std::string>{"cancelled 2"}, recorder.ends);
}

// A minimum above the maximum is refused by Start with a message, and no observer callback runs.
TEST_F(FileSearchTest, SizeLimitsTheWrongWayRoundAreRefusedBeforeSearching) {
  SearchCriteria criteria = Criteria();
  criteria.minSize = 10 * 1024;
  criteria.maxSize = 5 * 1024;
  Recorder recorder;
  FileSearch search(recorder);
  std::string error;
  EXPECT_FALSE(search.Start(criteria, error));
  EXPECT_EQ(
      "For file size, at least value must be less than or equal to at most value! Please "
      "correct the values!",
      error);
  EXPECT_TRUE(recorder.ends.empty());
  criteria.maxSize.reset();  // only "at least": the other value is not looked at
  // With only a 10 KiB minimum, big.xlsm at 20000 bytes is the one file left, and the same
  // FileSearch starts after its refused Start.
  EXPECT_TRUE(search.Start(criteria, error));
  search.Wait();
  EXPECT_EQ(1u, search.Results().size());
}

// Kept are the ext4 and fuseblk disks, the second ext4 mount of /dev/sda1 and the path with \040
// read as a space, returned in name order. Dropped are proc, sysfs, tmpfs, the network and sshfs
// mounts, the read-only iso9660 and squashfs ones and the removable vfat disk; the overlay on /
// adds no second "/" and the broken line is skipped.
TEST(LocalFileSystems, AreTheMountedLocalDisksWithoutPseudoNetworkReadOnlyOrRemovableOnes) {
  const std::string table =
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "proc /proc proc rw,nosuid 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/sda2 /home/my\\040files ext4 rw 0 0\n"
      "server:/export /mnt/nfs nfs4 rw 0 0\n"
      "//server/share /mnt/smb cifs rw 0 0\n"
      "/dev/sdb1 /media/usb vfat rw 0 0\n"
      "/dev/sr0 /media/cd iso9660 ro,nosuid 0 0\n"
      "ann@host:/ /mnt/ssh fuse.sshfs rw 0 0\n"
      "/dev/sdc1 /data fuseblk rw 0 0\n"
      "overlay / overlay rw 0 0\n"
      "/dev/sda1 /srv/bind ext4 rw 0 0\n"
      "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
      "broken line\n";
  // Decides removability by device name; here only /dev/sdb1, so its mount at /media/usb is
  // dropped.
  auto removable = [](const std::string& device) { return device == "/dev/sdb1"; };
  EXPECT_EQ((std::vector<std::string>{"/", "/data", "/home/my files", "/srv/bind"}),
            LocalFileSystems(table, removable));
}

// Letter case is ignored, "?" takes exactly one character and "*" any run, even an empty one;
// "abcbd" matches "a*b?" only if "*" takes "bc" rather than stopping at the first "b".
TEST(MatchesMask, QuestionMarkAndStar) {
  const std::tuple<const char*, const char*, bool> cases[] = {{"book.xls", "*.xls", true},
                                                              {"BOOK.XLS", "*.xls", true},
                                                              {"book.xlsx", "*.xls", false},
                                                              {"a.xls", "?.xls", true},
                                                              {"ab.xls", "?.xls", false},
                                                              {"a.b.xls", "*.*.xls", true},
                                                              {"x", "*", true},
                                                              {"", "*", true},
                                                              {"abc", "a*c*", true},
                                                              {"abcbd", "a*b?", true},
                                                              {"abc", "a*d", false}};
  for (const auto& [name, mask, matches] : cases)
    EXPECT_EQ(matches, MatchesMask(name, mask)) << name << " " << mask;
}

}  // namespace
}  // namespace kendor::console
