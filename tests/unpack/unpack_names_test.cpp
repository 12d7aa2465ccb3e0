// unpack_names_test.cpp -- member names never lead outside the unpack folder, never follow a
// symbolic link, and never overwrite what is already there.
#include <sys/stat.h>

#include <filesystem>

#include "unpack_fixture.h"
#include "zip_builder.h"

namespace kendor::unpack::tests {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// What a clean run leaves outside Out(): the archive and Out()'s two parent folders.
const std::vector<std::string> kOnlyArchiveOutside = {"archive.zip", "nest/", "nest/out/"};

struct NameCase {
  const char* label;
  std::string stored;
  std::vector<std::string> tree;  // what Out() holds afterwards
  std::string written;            // the file's path in the tree
  // Whether the unpacker must change the name, which is checked through namesChanged and through a
  // log line carrying the written path.
  bool renamed;
};

void PrintTo(const NameCase& nameCase, std::ostream* out) { *out << nameCase.label; }

// `count` folders named `folder`, then the file "x": the stored name and the tree it unpacks to
// when the first `kept` folders stay folders and the rest join the file name.
NameCase DeepCase(const char* label, const std::string& folder, size_t count, size_t kept,
                  const std::string& leaf) {
  // renamed is true because every deep case changes the name. Example "deep": 70 folders named "a"
  // with 64 kept leave six more, joined by '_' into the file name "a_a_a_a_a_a_x"; "long_path"
  // keeps 8 folders of 201 bytes, 1,608 in all.
  NameCase deep{label, "", {}, "", true};
  for (size_t i = 0; i < count; ++i) deep.stored += folder + "/";
  deep.stored += "x";
  std::string path;
  for (size_t i = 0; i < kept; ++i) {
    path += folder + "/";
    deep.tree.push_back(path);
  }
  deep.written = path + leaf;
  deep.tree.push_back(deep.written);
  return deep;
}

class MemberNameTest : public UnpackTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(MemberNameTest, StaysInsideTheFolder) {
  const NameCase& param = GetParam();
  // Recorded first, so the check below only asks that this run did not create /etc/x.
  bool etcHadX = fs::exists("/etc/x");
  UnpackRun run = Unpack(BuildArchive({{.name = param.stored, .content = "payload"}}).bytes);

  EXPECT_TRUE(run.ok) << run.LogText();
  EXPECT_THAT(ListTree(Out()), ElementsAreArray(param.tree));
  EXPECT_EQ(OutFile(param.written), "payload");
  // No name may write anything outside Out().
  EXPECT_THAT(OutsideOut(), ElementsAreArray(kOnlyArchiveOutside));
  EXPECT_EQ(fs::exists("/etc/x"), etcHadX);
  ASSERT_EQ(run.report.members.size(), 1u);
  // The report holds the sanitized path, not the stored name.
  EXPECT_EQ(run.report.members[0].path, param.written);
  EXPECT_EQ(run.report.namesChanged, param.renamed ? 1u : 0u);
  // A renamed member's log line carries its new path between bars; an unchanged one logs no such
  // line.
  EXPECT_EQ(run.LogHas("|" + param.written + "|"), param.renamed) << run.LogText();
}

INSTANTIATE_TEST_SUITE_P(
    UnpackNames, MemberNameTest,
    ::testing::Values(NameCase{"plain",
                               "xl/worksheets/sheet1.xml",
                               {"xl/", "xl/worksheets/", "xl/worksheets/sheet1.xml"},
                               "xl/worksheets/sheet1.xml",
                               false},
                      NameCase{"parent", "../x", {"x"}, "x", true},
                      NameCase{"absolute", "/etc/x", {"etc/", "etc/x"}, "etc/x", true},
                      NameCase{"parents_after_folder", "a/../../x", {"a/", "a/x"}, "a/x", true},
                      NameCase{"backslashes", "a\\..\\x", {"a/", "a/x"}, "a/x", true},
                      NameCase{
                          "drive", "C:\\Windows\\x", {"Windows/", "Windows/x"}, "Windows/x", true},
                      NameCase{"nul", std::string("a\0b", 3), {"a_b"}, "a_b", true},
                      NameCase{"control",
                               "a\x01\x1f\x7f"
                               "b",
                               {"a___b"},
                               "a___b",
                               true},
                      NameCase{"dots", "./a/./b", {"a/", "a/b"}, "a/b", true},
                      NameCase{"only_parents", "../..", {"unnamed"}, "unnamed", true},
                      NameCase{"empty", "", {"unnamed"}, "unnamed", true},
                      NameCase{"long_component",
                               std::string(300, 'n'),
                               {std::string(255, 'n')},
                               std::string(255, 'n'),
                               true},
                      // Past 64 folders the rest joins the file name.
                      DeepCase("deep", "a", 70, 64, "a_a_a_a_a_a_x"),
                      // Past 2,048 bytes likewise: eight folders of 200 bytes leave room for a
                      // 255-byte file name, and the file name is cut to 255 bytes.
                      DeepCase("long_path", std::string(200, 'd'), 20, 8,
                               std::string(200, 'd') + "_" + std::string(54, 'd')),
                      // Not valid UTF-8 and no UTF-8 flag: code page 437, as the format defines.
                      NameCase{"code_page_437",
                               "\x81"
                               "ber.txt",
                               {"\xC3\xBC"
                                "ber.txt"},
                               "\xC3\xBC"
                               "ber.txt",
                               false}),
    [](const ::testing::TestParamInfo<NameCase>& testInfo) {
      // Labels become test names, so they must be unique.
      return std::string(testInfo.param.label);
    });

TEST_F(UnpackTest, SymlinkMemberIsAFileAndIsNeverFollowed) {
  // The path the symlink member names, watched for anything written into it.
  TempFolder elsewhere;
  std::string target = elsewhere.path().string();
  // The first member carries Unix symlink attributes and the folder's path as its content; the
  // second would land in that folder if the link were made and followed.
  BuiltArchive archive = BuildArchive({
      {.name = "link",
       .content = target,
       .method = kStored,
       .madeBy = kMadeByUnix,
       .externalAttributes = kSymlinkAttributes},
      {.name = "link/evil.txt", .content = "through the link"},
  });
  UnpackRun run = Unpack(archive.bytes);

  EXPECT_TRUE(run.ok);
  // "link" is a plain file holding the target text, so the folder that link/evil.txt needs takes
  // the numbered name "link (2)".
  EXPECT_THAT(ListTree(Out()), ElementsAre("link", "link (2)/", "link (2)/evil.txt"));
  EXPECT_EQ(OutFile("link"), target);
  EXPECT_EQ(OutFile("link (2)/evil.txt"), "through the link");
  // Nothing reached the link's target.
  EXPECT_TRUE(ListTree(elsewhere.path()).empty());
  EXPECT_TRUE(run.LogHas("SymbolicLink|link|")) << run.LogText();
  EXPECT_TRUE(run.LogHas("FolderNameTaken|link|")) << run.LogText();
}

TEST_F(UnpackTest, SymlinksAlreadyInTheFolderAreNeverFollowed) {
  TempFolder elsewhere;
  WriteFileBytes(elsewhere.path() / "victim", "untouched");
  BuiltArchive archive = BuildArchive({
      {.name = "planted/x.txt", .content = "under a planted folder link"},
      {.name = "victim", .content = "over a planted file link"},
  });
  // Out() is prepared by hand rather than through Unpack(), which would wipe the planted links
  // first.
  fs::remove_all(Out());
  fs::create_directories(Out());
  // A link to a folder and a link to a file, each named like a member.
  fs::create_directory_symlink(elsewhere.path(), Out() / "planted");
  fs::create_symlink(elsewhere.path() / "victim", Out() / "victim");
  WriteFileBytes(ArchivePath(), archive.bytes);
  UnpackRun run;
  run.ok = UnpackArchive(ArchivePath(), Out(), {}, run.Sink(), &run.report);

  EXPECT_TRUE(run.ok);
  // Both links stay in place ('@'), and each member goes to a numbered name beside them.
  EXPECT_THAT(ListTree(Out()), ElementsAre("planted (2)/", "planted (2)/x.txt", "planted@",
                                           "victim (2)", "victim@"));
  EXPECT_EQ(OutFile("victim (2)"), "over a planted file link");
  // The target folder still holds only its own file, with its content unchanged.
  EXPECT_THAT(ListTree(elsewhere.path()), ElementsAre("victim"));
  EXPECT_EQ(ReadFileBytes(elsewhere.path() / "victim"), "untouched");
}

TEST_F(UnpackTest, DuplicateNamesGetNumberedCopies) {
  // Three sheet.xml, two .rels and a file named like the folder xl.
  BuiltArchive archive = BuildArchive({
      {.name = "xl/sheet.xml", .content = "first"},
      {.name = "xl/sheet.xml", .content = "second"},
      {.name = "xl/_rels/.rels", .content = "rels one"},
      {.name = "xl/_rels/.rels", .content = "rels two"},
      {.name = "xl/sheet.xml", .content = "third"},
      {.name = "xl", .content = "a file where a folder is"},
  });
  UnpackRun run = Unpack(archive.bytes);

  EXPECT_TRUE(run.ok);
  // The number goes before the extension, as in "sheet (2).xml"; ".rels" gets it at the end, its
  // only dot leading the name; the file "xl" becomes "xl (2)" because the folder took the name
  // first.
  EXPECT_THAT(ListTree(Out()),
              ElementsAre("xl (2)", "xl/", "xl/_rels/", "xl/_rels/.rels", "xl/_rels/.rels (2)",
                          "xl/sheet (2).xml", "xl/sheet (3).xml", "xl/sheet.xml"));
  EXPECT_EQ(OutFile("xl/sheet.xml"), "first");
  EXPECT_EQ(OutFile("xl/sheet (2).xml"), "second");
  EXPECT_EQ(OutFile("xl/sheet (3).xml"), "third");
  EXPECT_EQ(OutFile("xl/_rels/.rels (2)"), "rels two");
  EXPECT_EQ(OutFile("xl (2)"), "a file where a folder is");
  // The third copy's line carries its stored name, then its new path.
  EXPECT_TRUE(run.LogHas("NameTaken|xl/sheet.xml|xl/sheet (3).xml|")) << run.LogText();
  // Four: sheet (2), sheet (3), .rels (2) and xl (2).
  EXPECT_EQ(run.report.namesChanged, 4u);
}

TEST_F(UnpackTest, FilesAlreadyInTheFolderAreNotOverwritten) {
  // Prepared without Unpack(), which would empty Out() and the file planted in it.
  fs::create_directories(Out() / "xl");
  WriteFileBytes(Out() / "xl" / "workbook.xml", "kept");
  WriteFileBytes(ArchivePath(),
                 BuildArchive({{.name = "xl/workbook.xml", .content = "new"}}).bytes);

  // An empty sink and no report: only the return value and the files are checked.
  ASSERT_TRUE(UnpackArchive(ArchivePath(), Out(), {}, {}));
  EXPECT_EQ(OutFile("xl/workbook.xml"), "kept");
  EXPECT_EQ(OutFile("xl/workbook (2).xml"), "new");
}

TEST_F(UnpackTest, FilesGetPrivateModesWithoutSpecialBits) {
  // Unix modes sit in the high 16 bits of the external attributes; both entries ask for every
  // permission plus special bits.
  BuiltArchive archive = BuildArchive({
      {.name = "setuid",
       .content = "x",
       .madeBy = kMadeByUnix,
       .externalAttributes = 0104777u << 16},
      {.name = "dir/",
       .content = "",
       .method = kStored,
       .madeBy = kMadeByUnix,
       .externalAttributes = 0047777u << 16},
  });
  UnpackRun run = Unpack(archive.bytes);

  ASSERT_TRUE(run.ok);
  struct stat file {};
  ASSERT_EQ(::stat((Out() / "setuid").c_str(), &file), 0);
  // 07000 covers setuid, setgid and sticky.
  EXPECT_EQ(file.st_mode & 07000, 0u);
  // 0133 is owner execute plus group and other write and execute.
  EXPECT_EQ(file.st_mode & 0133, 0u) << "no execute bits, not writable by others";
  struct stat folder {};
  ASSERT_EQ(::stat((Out() / "dir").c_str(), &folder), 0);
  // Folders may keep execute bits, but not special bits or write for group and others.
  EXPECT_EQ(folder.st_mode & 07022, 0u);
}

// Members spread over more folders than the unpacker keeps open, visited out of order, all land
// in their own folders.
TEST_F(UnpackTest, ManyFoldersVisitedOutOfOrder) {
  constexpr int kFolders = 150;
  constexpr int kRounds = 3;
  std::vector<TestMember> members;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kFolders; ++i) {
      // 37 and 150 share no factor, so each of 0 to 149 is visited once per round in a scattered
      // order: i = 1, 2, 3 give folders 37, 74, 111.
      int folder = (i * 37) % kFolders;
      // Folder fN sits under d(N % 10), so rounds repeat folders and differ only in the file name.
      std::string name = "d" + std::to_string(folder % 10) + "/f" + std::to_string(folder) + "/m" +
                         std::to_string(round) + ".txt";
      members.push_back({.name = name, .content = name, .method = kStored});
    }
  }
  UnpackRun run = Unpack(BuildArchive(members).bytes);

  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.report.filesWritten, members.size());
  // d0 to d9 plus the 150 f folders; later rounds create nothing new.
  EXPECT_EQ(run.report.foldersCreated, 10u + kFolders);
  EXPECT_EQ(run.report.namesChanged, 0u);
  // Each file holds its own name, so a member written into the wrong folder shows up here.
  for (const TestMember& member : members) EXPECT_EQ(OutFile(member.name), member.content);
}

}  // namespace
}  // namespace kendor::unpack::tests
