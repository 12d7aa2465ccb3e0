// unpack_data_test.cpp -- members are found however the archive is laid out, decoded by their
// method, and checked against their CRC; the results agree with Python's zipfile.
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "unpack_fixture.h"
#include "zip_builder.h"

namespace kendor::unpack::tests {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Five members shaped like a spreadsheet package: one explicit folder entry, one empty file, one
// 90,000-byte sheet, and two stored entries (the folder and the workbook) while the rest use the
// builder's default method. `descriptors` moves the CRC and sizes of every member but the folder
// entry into data descriptors.
std::vector<TestMember> PackageMembers(bool descriptors) {
  return {
      {.name = "[Content_Types].xml", .content = SampleText(3000, 1), .descriptor = descriptors},
      {.name = "xl/", .content = "", .method = kStored},
      {.name = "xl/workbook.xml",
       .content = SampleText(700, 2),
       .method = kStored,
       .descriptor = descriptors},
      {.name = "xl/worksheets/sheet1.xml",
       .content = SampleText(90000, 3),
       .descriptor = descriptors},
      {.name = "xl/empty.xml", .content = "", .descriptor = descriptors},
  };
}

// One archive layout: how it is built, how it is damaged afterwards, and whether the unpacker is
// expected to read it through the central directory or fall back to walking the local headers.
struct LayoutCase {
  const char* label;
  bool descriptors;
  Directory directory;
  std::function<std::string(BuiltArchive)> damage;  // turns the built archive into the input
  // Checked against the report's flag, and inverted against the DirectoryUnusable log line.
  bool usesDirectory;
};

// Lets gtest print a case by its label instead of a byte dump of the struct.
void PrintTo(const LayoutCase& layout, std::ostream* out) { *out << layout.label; }

class ArchiveLayoutTest : public UnpackTest, public ::testing::WithParamInterface<LayoutCase> {};

// Every layout must give the same tree and contents; only whether the directory was used differs.
TEST_P(ArchiveLayoutTest, EveryMemberIsRecoveredWhole) {
  std::vector<TestMember> members = PackageMembers(GetParam().descriptors);
  BuiltArchive built = BuildArchive(members, GetParam().directory);
  // A null damage function passes the built bytes through unchanged, so undamaged layouts need no
  // helper.
  std::string input = GetParam().damage ? GetParam().damage(built) : built.bytes;
  UnpackRun run = Unpack(input);

  ASSERT_TRUE(run.ok) << run.LogText();
  EXPECT_EQ(run.report.usedCentralDirectory, GetParam().usesDirectory);
  // DirectoryUnusable is logged exactly when the directory is not used, including the cases built
  // with no directory at all.
  EXPECT_EQ(run.LogHas("DirectoryUnusable|"), !GetParam().usesDirectory);
  // "xl/worksheets/" has no entry of its own, so it appears only because the unpacker creates the
  // parent folders of sheet1.xml.
  EXPECT_THAT(ListTree(Out()),
              ElementsAre("[Content_Types].xml", "xl/", "xl/empty.xml", "xl/workbook.xml",
                          "xl/worksheets/", "xl/worksheets/sheet1.xml"));
  for (const TestMember& member : members) {
    // Folder entries have no file to read back.
    if (member.name.back() == '/') continue;
    SCOPED_TRACE(member.name);
    EXPECT_EQ(OutFile(member.name), member.content);
    EXPECT_EQ(run.Member(member.name).result, MemberResult::kWritten);
    EXPECT_FALSE(run.Member(member.name).crcMismatch);
  }
  // Four: every member except the folder entry, the empty file included.
  EXPECT_EQ(run.report.filesWritten, 4u);
  EXPECT_EQ(run.report.membersSkipped, 0u);
}

// Prefixing bytes shifts every header away from the offsets the directory records, yet both cases
// using this still expect the directory to be used, so the reader must account for the prefix.
std::string JunkInFront(BuiltArchive built) { return "MZ self-extractor stub" + built.bytes; }

std::string DirectoryOffsetWrong(BuiltArchive built) {
  // The end record is the last 22 bytes, with no comment here, so its four-byte directory offset
  // starts 6 bytes from the end; 7 points inside the first local header.
  PutU32(built.bytes, built.bytes.size() - 6, 7);  // end record: directory offset
  return built.bytes;
}

std::string EntryPointsNowhere(BuiltArchive built) {
  // The local header offset sits 42 bytes into a central header; entry index 3 is the 90,000-byte
  // sheet, and 5 points into the middle of the first local header.
  PutU32(built.bytes, built.centralOffsets[3] + 42, 5);  // entry 4: local header offset
  return built.bytes;
}

std::string EntryCountWrong(BuiltArchive built) {
  // Total entries is the two-byte field 12 bytes from the end; 9 disagrees with the five entries
  // the directory holds.
  PutU16(built.bytes, built.bytes.size() - 12, 9);  // end record: total entries
  return built.bytes;
}

std::string LocatorLost(BuiltArchive built) {
  // The ZIP64 locator is 20 bytes and sits right before the 22-byte end record; zeroing its
  // signature hides the ZIP64 end record.
  PutU32(built.bytes, built.bytes.size() - 22 - 20, 0);  // the locator's signature
  return built.bytes;
}

std::string EndRecordCut(BuiltArchive built) {
  // Dropping the last 10 bytes removes the directory size, directory offset and comment length,
  // leaving an end record too short to read.
  built.bytes.resize(built.bytes.size() - 10);
  return built.bytes;
}

INSTANTIATE_TEST_SUITE_P(
    UnpackLayouts, ArchiveLayoutTest,
    ::testing::Values(
        LayoutCase{"healthy", false, Directory::kClassic, nullptr, true},
        LayoutCase{"descriptors", true, Directory::kClassic, nullptr, true},
        LayoutCase{"zip64_end_records", false, Directory::kWithZip64End, nullptr, true},
        LayoutCase{"junk_in_front", false, Directory::kClassic, JunkInFront, true},
        LayoutCase{"zip64_junk_in_front", true, Directory::kWithZip64End, JunkInFront, true},
        LayoutCase{"no_directory", false, Directory::kNone, nullptr, false},
        LayoutCase{"no_directory_descriptors", true, Directory::kNone, nullptr, false},
        LayoutCase{"directory_offset_wrong", false, Directory::kClassic, DirectoryOffsetWrong,
                   false},
        LayoutCase{"entry_points_nowhere", true, Directory::kClassic, EntryPointsNowhere, false},
        LayoutCase{"entry_count_wrong", false, Directory::kClassic, EntryCountWrong, false},
        LayoutCase{"end_record_cut", true, Directory::kClassic, EndRecordCut, false},
        LayoutCase{"zip64_locator_lost", false, Directory::kWithZip64End, LocatorLost, false}),
    [](const ::testing::TestParamInfo<LayoutCase>& testInfo) {
      // gtest uses the label as the test name, so each label must be unique and made of letters,
      // digits and underscores.
      return std::string(testInfo.param.label);
    });

// More members than the end record's 16-bit count holds: with ZIP64 end records, and with a
// count saturated at 0xFFFF and no ZIP64 records, the directory is still read.
TEST_F(UnpackTest, SeventyThousandMembers) {
  // Repeated folder entries keep the run quick: they touch the disk once.
  std::vector<TestMember> members(69999, {.name = "xl/", .content = "", .method = kStored});
  // 69,999 folder entries plus this file make 70,000, more than a 16-bit count can hold.
  members.push_back({.name = "xl/last.xml", .content = "last"});
  // The ZIP64 pass reads the count from the ZIP64 record; the classic pass has no record to read
  // it from.
  for (Directory directory : {Directory::kWithZip64End, Directory::kClassic}) {
    SCOPED_TRACE(directory == Directory::kClassic ? "saturated count" : "ZIP64 end records");
    BuiltArchive built = BuildArchive(members, directory);
    if (directory == Directory::kClassic) {
      // BuildArchive would store 70,000 cut to 16 bits, 4,464; both count fields, entries on this
      // disk and total entries, are forced to 0xFFFF instead.
      PutU16(built.bytes, built.bytes.size() - 14, 0xFFFF);
      PutU16(built.bytes, built.bytes.size() - 12, 0xFFFF);
    }
    UnpackRun run = Unpack(built.bytes);

    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(run.report.usedCentralDirectory) << run.LogText();
    // Every entry is reported, duplicate folder entries included.
    EXPECT_EQ(run.report.members.size(), 70000u);
    // Unpack() empties Out() on each call, so this file comes from the current pass.
    EXPECT_EQ(OutFile("xl/last.xml"), "last");
  }
}

class SkippedMemberTest : public UnpackTest, public ::testing::WithParamInterface<bool> {};

// Members that cannot be decoded are skipped with a reason, and the walk over local headers
// still finds the member after them.
TEST_P(SkippedMemberTest, UnsupportedMethodAndEncryptionAreSkippedWithAReason) {
  // The first two members cannot be decoded, yet their data still has to be stepped over for the
  // walk to reach ok.xml. Flag bit 0 marks secret.xml as encrypted, and `.data` gives it 40 bytes
  // of data in place of its content. GetParam() is passed as the builder's withDirectory argument,
  // so both values run.
  BuiltArchive archive = BuildArchive(
      {
          {.name = "data.bz2", .content = "BZh91AY&SY", .method = 12},
          {.name = "secret.xml",
           .content = "hidden",
           .flags = 0x0001,
           .data = std::string(40, '\x5A')},
          {.name = "ok.xml", .content = SampleText(500)},
      },
      /*withDirectory=*/GetParam());
  UnpackRun run = Unpack(archive.bytes);

  EXPECT_TRUE(run.ok);
  EXPECT_THAT(ListTree(Out()), ElementsAre("ok.xml"));
  EXPECT_EQ(OutFile("ok.xml"), SampleText(500));
  // Two skipped, and only ok.xml is written.
  EXPECT_EQ(run.report.membersSkipped, 2u);
  EXPECT_EQ(run.Member("data.bz2").result, MemberResult::kSkipped);
  EXPECT_EQ(run.Member("secret.xml").result, MemberResult::kSkipped);
  // The line carries the member, its method number and the method's name.
  EXPECT_TRUE(run.LogHas("UnsupportedMethod|data.bz2|12|bzip2|")) << run.LogText();
  EXPECT_TRUE(run.LogHas("Encrypted|secret.xml|")) << run.LogText();
}

INSTANTIATE_TEST_SUITE_P(UnpackWithAndWithoutDirectory, SkippedMemberTest, ::testing::Bool());

class CrcMismatchTest : public UnpackTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CrcMismatchTest, MemberIsKeptAndTheMismatchLogged) {
  // With a descriptor the archive has no directory, so the wrong CRC is met in the descriptor
  // during the walk over local headers; without one the directory supplies it.
  bool descriptor = GetParam();
  std::string content = SampleText(5000);
  // The forced crc goes into the local header or descriptor and into the directory alike, while
  // the data holds the real content.
  BuiltArchive archive = BuildArchive(
      {
          {.name = "sheet.xml", .content = content, .descriptor = descriptor, .crc = 0xDEADBEEF},
          {.name = "next.xml", .content = "after"},
      },
      /*withDirectory=*/!descriptor);
  UnpackRun run = Unpack(archive.bytes);

  EXPECT_TRUE(run.ok);
  // A mismatching member is still written in full, and the member after it is unaffected.
  EXPECT_EQ(OutFile("sheet.xml"), content);
  EXPECT_EQ(OutFile("next.xml"), "after");
  EXPECT_EQ(run.Member("sheet.xml").result, MemberResult::kWritten);
  EXPECT_TRUE(run.Member("sheet.xml").crcMismatch);
  EXPECT_FALSE(run.Member("next.xml").crcMismatch);
  // The recorded CRC comes first, then the computed one, matched only by its "0x" prefix.
  EXPECT_TRUE(run.LogHas("CrcMismatch|sheet.xml|0xDEADBEEF|0x")) << run.LogText();
}

INSTANTIATE_TEST_SUITE_P(UnpackDirectoryOrDescriptor, CrcMismatchTest, ::testing::Bool());

// Python's zipfile writes the archive (deflated, stored, a folder entry, UTF-8 names, ZIP64
// extras) and extracts it; our tree must be the same, byte for byte.
TEST_F(UnpackTest, AgreesWithPythonZipfile) {
  // Python extracts into this folder, beside the archive and outside Out().
  fs::path reference = temp_.path() / "reference";
  std::string script =
      "import zipfile, sys\n"
      "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
      "    z.writestr(\"[Content_Types].xml\", \"<Types>\" * 400)\n"
      "    z.writestr(zipfile.ZipInfo(\"xl/media/\"), b\"\")\n"
      "    z.writestr(\"xl/media/image1.png\", bytes(range(256)) * 40, zipfile.ZIP_STORED)\n"
      "    z.writestr(\"xl/donn\\u00e9es/\\u00e9t\\u00e9.xml\", \"\\u00e9t\\u00e9 \" * 999)\n"
      "    with z.open(\"xl/worksheets/sheet1.xml\", \"w\", force_zip64=True) as f:\n"
      "        for i in range(20000): f.write(b\"<row r=\\\"%d\\\"/>\" % i)\n"
      "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n";
  // The script holds no single quote, so single quotes can wrap it for the shell; its two
  // arguments are the archive path and the extraction folder.
  std::string command = std::string(KENDOR_SYSTEM_PYTHON) + " -c '" + script + "' " +
                        ArchivePath().string() + " " + reference.string();
  // A nonzero status means Python could not write or extract the archive; the command is printed
  // for the failure.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::string archive = ReadFileBytes(ArchivePath());
  // The same archive without its central directory: found by the local headers (with their
  // ZIP64 extras) instead.
  std::string withoutDirectory = archive.substr(0, archive.find("PK\x01\x02"));
  for (const std::string& input : {archive, withoutDirectory}) {
    // The two inputs differ only in length, which labels the pass.
    SCOPED_TRACE(input.size() == archive.size() ? "whole archive" : "without directory");
    UnpackRun run = Unpack(input);

    ASSERT_TRUE(run.ok) << run.LogText();
    EXPECT_EQ(run.report.usedCentralDirectory, input.size() == archive.size());
    // The script writes four files and one folder entry.
    EXPECT_TRUE(run.LogHas("Summary|4|")) << run.LogText();
    // Neither pass may leave a member incomplete or skipped.
    EXPECT_EQ(run.report.filesIncomplete + run.report.membersSkipped, 0u) << run.LogText();
    std::vector<std::string> tree = ListTree(Out());
    // The paths are compared first, so the byte comparison below can take its entries from either
    // tree.
    ASSERT_EQ(tree, ListTree(reference));
    for (const std::string& entry : tree) {
      if (entry.back() == '/') continue;
      SCOPED_TRACE(entry);
      EXPECT_EQ(OutFile(entry), ReadFileBytes(reference / entry));
    }
  }
}

TEST_F(UnpackTest, UfKeepsTheDriversContract) {
  WriteFileBytes(ArchivePath(), BuildArchive(PackageMembers(false)).bytes);
  // The folder is created beforehand and passed with a trailing slash.
  std::string folder = (temp_.path() / "work1").string() + "/";
  fs::create_directories(folder);

  EXPECT_NE(UF(ArchivePath().c_str(), folder.c_str(), ""), 0);
  EXPECT_EQ(ReadFileBytes(fs::path(folder) / "xl/worksheets/sheet1.xml"), SampleText(90000, 3));
  // The remaining calls expect zero: a missing archive, a null archive path and a null folder
  // path.
  EXPECT_EQ(UF((temp_.path() / "missing.zip").c_str(), folder.c_str(), ""), 0);
  EXPECT_EQ(UF(nullptr, folder.c_str(), ""), 0);
  EXPECT_EQ(UF(ArchivePath().c_str(), nullptr, ""), 0);
}

}  // namespace
}  // namespace kendor::unpack::tests
