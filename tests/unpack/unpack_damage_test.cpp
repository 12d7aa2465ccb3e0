// unpack_damage_test.cpp -- damaged members keep what survives, size caps stop zip bombs, and
// no input, however broken, makes the unpacker fail or write outside its folder.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "package_builder.h"
#include "unpack_fixture.h"
#include "zip_builder.h"

namespace kendor::unpack::tests {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// What OutsideOut() must list after any run: the archive file and the folders nest/ and nest/out/.
// Any other entry means the unpacker wrote something beside or above its output folder.
const std::vector<std::string> kOnlyArchiveOutside = {"archive.zip", "nest/", "nest/out/"};

// substr clamps to the size of whole, so a prefix longer than whole compares a shorter string and
// fails. An empty prefix is a prefix of anything.
bool IsPrefix(std::string_view prefix, std::string_view whole) {
  return whole.substr(0, prefix.size()) == prefix;
}

// ---- Damaged data keeps its prefix --------------------------------------------------------

struct DamageScenario {
  // The complete, already damaged archive bytes handed to Unpack.
  std::string archive;
  std::string original;  // the damaged member's content before the damage
  std::string expected;  // what must be kept of it
  bool hasFollower;      // a whole member "next.xml" follows the damaged one
};

// One parameter of DamagedDataTest. make builds the scenario only when the test runs, and
// logFragment is a piece of text the unpacker's log must contain.
struct DamageCase {
  const char* label;
  std::function<DamageScenario()> make;
  const char* logFragment;
};

// gtest prints a parameter through this overload, so a failure shows the label rather than the
// archive bytes.
void PrintTo(const DamageCase& damage, std::ostream* out) { *out << damage.label; }

// An intact member placed after the damaged one where hasFollower is set. It must come out whole,
// which shows the damage did not spill into the next member.
const std::string kFollower = SampleText(800, 11);

// A valid deflate stream up to a flushed block, then an invalid block type (0b11).
DamageScenario DeflateBreaksMidStream(bool withDirectory) {
  // Flushing `before` ends its deflate data on a byte boundary, so every byte of it decodes before
  // the bad block header. That makes `before` exactly what must be kept, and `after` is never
  // reached.
  std::string before = SampleText(50000, 4);
  std::string after = SampleText(20000, 5);
  std::string data = RawDeflateFlushed(before) + "\xFF\xFF\xFF\xFF" + RawDeflate(after);
  // .data replaces the member's encoded bytes, while .content stays the whole text the header's
  // sizes and CRC describe. withDirectory chooses between finding members through a central
  // directory and walking the local headers.
  BuiltArchive built = BuildArchive({{.name = "sheet.xml", .content = before + after, .data = data},
                                     {.name = "next.xml", .content = kFollower}},
                                    withDirectory);
  // The damaged member is kept only up to the start of `after`: expected is `before`, and original
  // is `before` + `after`.
  return {built.bytes, before + after, before, true};
}

DamageScenario DeflateCutByArchiveEnd() {
  std::string content = SampleText(200000, 6);
  BuiltArchive built = BuildArchive({{.name = "sheet.xml", .content = content}});
  // Keeps half of the member's compressed bytes; the archive is cut right after them.
  size_t kept = built.dataSizes[0] / 2;
  // Expected is whatever inflates from the kept half, so the test does not depend on where the
  // deflate blocks end.
  std::string expected =
      RawInflatePrefix(std::string_view(built.bytes).substr(built.dataOffsets[0], kept));
  // The cut removes everything after the kept bytes, including any directory, so there is no
  // follower.
  return {built.bytes.substr(0, built.dataOffsets[0] + kept), content, expected, false};
}

DamageScenario StoredCutByArchiveEnd(bool descriptor) {
  std::string content = SampleText(30000, 7);
  BuiltArchive built = BuildArchive(
      {{.name = "sheet.xml", .content = content, .method = kStored, .descriptor = descriptor}});
  // Stored bytes are the content itself, so cutting 12345 bytes into the data keeps exactly the
  // first 12345 characters. With descriptor set, the sizes would follow the data, and the cut
  // removes them.
  return {built.bytes.substr(0, built.dataOffsets[0] + 12345), content, content.substr(0, 12345),
          false};
}

// The directory (sound otherwise) declares fewer compressed bytes than the stream needs.
DamageScenario DeflateLongerThanItsStoredSize() {
  std::string content = SampleText(100000, 8);
  BuiltArchive built = BuildArchive(
      {{.name = "sheet.xml", .content = content}, {.name = "next.xml", .content = kFollower}});
  // A third of the real compressed size, so the deflate stream is still running where the declared
  // data ends.
  uint32_t declared = static_cast<uint32_t>(built.dataSizes[0] / 3);
  // Offset 20 in a central directory header is the compressed size field.
  PutU32(built.bytes, built.centralOffsets[0] + 20, declared);
  // Expected is what inflates from just the declared bytes, the most the unpacker may take.
  std::string expected =
      RawInflatePrefix(std::string_view(built.bytes).substr(built.dataOffsets[0], declared));
  // next.xml keeps its own directory entry, so it is still found and must come out whole.
  return {built.bytes, content, expected, true};
}

class DamagedDataTest : public UnpackTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedDataTest, KeepsEveryByteBeforeTheDamage) {
  DamageScenario scenario = GetParam().make();
  // These three checks test the scenario itself. The expected text is a strict prefix of more than
  // 10000 bytes, so writing nothing or writing everything cannot pass.
  ASSERT_TRUE(IsPrefix(scenario.expected, scenario.original));
  ASSERT_GT(scenario.expected.size(), 10000u);
  ASSERT_LT(scenario.expected.size(), scenario.original.size());
  UnpackRun run = Unpack(scenario.archive);

  // The run counts as a success because something was written, even though sheet.xml is
  // incomplete.
  ASSERT_TRUE(run.ok) << run.LogText();
  EXPECT_EQ(OutFile("sheet.xml"), scenario.expected);
  EXPECT_EQ(run.Member("sheet.xml").result, MemberResult::kIncomplete);
  // The reported byte count must match the kept prefix exactly, not the declared size.
  EXPECT_EQ(run.Member("sheet.xml").bytes, scenario.expected.size());
  EXPECT_EQ(run.report.filesIncomplete, 1u);
  EXPECT_TRUE(run.LogHas(GetParam().logFragment)) << run.LogText();
  if (scenario.hasFollower) {
    EXPECT_EQ(OutFile("next.xml"), kFollower);
    EXPECT_EQ(run.Member("next.xml").result, MemberResult::kWritten);
  }
}

INSTANTIATE_TEST_SUITE_P(
    UnpackDamage, DamagedDataTest,
    ::testing::Values(DamageCase{"deflate_breaks", [] { return DeflateBreaksMidStream(true); },
                                 "DamagedData|sheet.xml|invalid block type|"},
                      DamageCase{"deflate_breaks_no_directory",
                                 [] { return DeflateBreaksMidStream(false); },
                                 "DamagedData|sheet.xml|invalid block type|"},
                      DamageCase{"deflate_cut", DeflateCutByArchiveEnd, "Cut|sheet.xml|"},
                      DamageCase{"stored_cut", [] { return StoredCutByArchiveEnd(false); },
                                 "Cut|sheet.xml|12345|"},
                      DamageCase{"stored_cut_descriptor",
                                 [] { return StoredCutByArchiveEnd(true); },
                                 "Cut|sheet.xml|12345|"},
                      DamageCase{"deflate_longer_than_stored_size", DeflateLongerThanItsStoredSize,
                                 "does not end within its stored size|"}),
    [](const ::testing::TestParamInfo<DamageCase>& testInfo) {
      // gtest needs test names that are unique and made of letters, digits and underscores, which
      // every label here is.
      return std::string(testInfo.param.label);
    });

// A stored member whose size field covers the member after it: the walk over local headers
// still finds that member, and the CRC tells which data is suspect.
TEST_F(UnpackTest, StoredSizeTooLongDoesNotHideTheNextMember) {
  BuiltArchive built = BuildArchive({{.name = "a.txt", .content = "short", .method = kStored},
                                     {.name = "b.xml", .content = kFollower}},
                                    /*withDirectory=*/false);
  // The bytes from a.txt's data to the end of the archive. As a.txt's size, this covers b.xml's
  // header and data as well.
  uint32_t overrun = static_cast<uint32_t>(built.bytes.size() - built.dataOffsets[0]);
  // Offset 18 in a local header is the compressed size. The uncompressed size is left as it was.
  PutU32(built.bytes, built.headerOffsets[0] + 18, overrun);  // compressed size
  UnpackRun run = Unpack(built.bytes);

  ASSERT_TRUE(run.ok);
  EXPECT_EQ(OutFile("b.xml"), kFollower);
  EXPECT_EQ(run.Member("b.xml").result, MemberResult::kWritten);
  EXPECT_TRUE(run.Member("a.txt").crcMismatch);
  // a.txt gets the whole span its size claims. Only the CRC check shows the data is wrong, while
  // b.xml is still found inside that span.
  EXPECT_EQ(OutFile("a.txt"), built.bytes.substr(built.dataOffsets[0]));
}

// A stored size that runs past the end of the archive: the member ends where the next header
// starts instead of taking every member after it along (once per header, for a crafted archive
// of headers every few bytes), and it counts as cut.
TEST_F(UnpackTest, StoredSizePastTheEndStopsAtTheNextHeader) {
  BuiltArchive built = BuildArchive({{.name = "a.txt", .content = "short", .method = kStored},
                                     {.name = "b.xml", .content = kFollower}},
                                    /*withDirectory=*/false);
  // One byte more than remains in the archive, so the size cannot be honoured.
  uint32_t pastEnd = static_cast<uint32_t>(built.bytes.size() - built.dataOffsets[0] + 1);
  PutU32(built.bytes, built.headerOffsets[0] + 18, pastEnd);  // compressed size
  UnpackRun run = Unpack(built.bytes);

  ASSERT_TRUE(run.ok);
  // a.txt stops where b.xml's header starts, so only its five real bytes are written.
  EXPECT_EQ(OutFile("a.txt"), "short");
  EXPECT_EQ(run.Member("a.txt").result, MemberResult::kIncomplete);
  EXPECT_EQ(OutFile("b.xml"), kFollower);
  EXPECT_EQ(run.Member("b.xml").result, MemberResult::kWritten);
}

// ---- Size caps --------------------------------------------------------------------------

struct CapCase {
  const char* label;
  UnpackLimits limits;
  std::function<std::string()> makeArchive;
  // Compared with every entry in Out() and its size, so a file that is present but should not be
  // fails too.
  std::map<std::string, uint64_t> files;  // what Out() holds afterwards, with sizes
  const char* logFragment;
};

void PrintTo(const CapCase& cap, std::ostream* out) { *out << cap.label; }

constexpr uint64_t kKiB = 1024;
// 1 MiB of zeros, which deflates to very little and so unpacks far beyond the archive's size.
const std::string kZeros(1 << 20, '\0');
const std::string kText40 = SampleText(40 * kKiB, 12);

std::string ZerosMember() { return BuildArchive({{.name = "bomb.xml", .content = kZeros}}).bytes; }

// The members are stored, so what is written equals what the archive holds and the ratio cap does
// not come into play.
std::string FourTextMembers(bool withDirectory) {
  std::vector<TestMember> members;
  for (const char* name : {"a.xml", "b.xml", "c.xml", "d.xml"}) {
    members.push_back({.name = name, .content = kText40, .method = kStored});
  }
  return BuildArchive(members, withDirectory).bytes;
}

std::string BigThenSmall() {
  return BuildArchive({{.name = "big.xml", .content = SampleText(200 * kKiB, 13)},
                       {.name = "small.xml", .content = kText40}})
      .bytes;
}

// Twenty directory entries pointing at the same data, to multiply what a few bytes unpack to.
std::string OverlappingEntries() {
  BuiltArchive built = BuildArchive({{.name = "x.xml", .content = kText40}});
  // Offset of the end of central directory record, which is 22 bytes long when it has no comment.
  size_t endRecord = built.bytes.size() - 22;
  // The single directory entry for x.xml, which reaches from the directory's start to the end
  // record.
  std::string entry =
      built.bytes.substr(built.centralOffsets[0], endRecord - built.centralOffsets[0]);
  std::string endBytes = built.bytes.substr(endRecord);
  std::string archive = built.bytes.substr(0, built.centralOffsets[0]);
  // Each of the 20 copies points at the same local header and data.
  for (int i = 0; i < 20; ++i) archive += entry;
  // Offsets 8 and 10 hold the entry counts and offset 12 the directory's size. The directory's
  // offset stays the same, since it still starts in the same place.
  PutU16(endBytes, 8, 20);
  PutU16(endBytes, 10, 20);
  PutU32(endBytes, 12, static_cast<uint32_t>(entry.size() * 20));
  return archive + endBytes;
}

class SizeCapTest : public UnpackTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(SizeCapTest, ZipBombIsStoppedAndThePrefixKept) {
  const CapCase& cap = GetParam();
  UnpackRun run = Unpack(cap.makeArchive(), cap.limits);

  EXPECT_TRUE(run.ok);
  std::map<std::string, uint64_t> files;
  // Lists every entry the run left in Out() together with its size.
  for (const std::string& entry : ListTree(Out())) files[entry] = fs::file_size(Out() / entry);
  EXPECT_EQ(files, cap.files);
  for (const MemberOutcome& outcome : run.report.members) {
    // Members that were never written have no path to read.
    if (outcome.path.empty()) continue;
    std::string content = OutFile(outcome.path);
    // Overlapping members unpack to the headers they quote, then the shared stream.
    EXPECT_TRUE(IsPrefix(content, kZeros) || IsPrefix(content, kText40) ||
                IsPrefix(content, SampleText(200 * kKiB, 13)) ||
                content.ends_with(kText40 + kText40))
        << outcome.path;
  }
  EXPECT_TRUE(run.LogHas(cap.logFragment)) << run.LogText();
}

// Member output stops at the floor once the ratio is passed: the 1 MiB bomb keeps exactly 64 KiB.
// The test further down checks a bound of 64 KiB plus 20 times the archive's size.
const UnpackLimits kRatioLimits{.ratioFloorBytes = 64 * kKiB, .maxRatio = 20};
const UnpackLimits kMemberLimits{.maxMemberBytes = 64 * kKiB};
// 100 KiB (102400 bytes) is reached as 40 + 40 + 20 KiB, so c.xml is cut in half and d.xml gets
// nothing.
const UnpackLimits kTotalLimits{.maxTotalBytes = 100 * kKiB};
const UnpackLimits kCountLimits{.maxMembers = 2};

// With a directory the limit is reported against the members still left, while a walk over local
// headers names the member it stopped in. Both keep the same three files.
INSTANTIATE_TEST_SUITE_P(
    UnpackCaps, SizeCapTest,
    ::testing::Values(CapCase{"ratio",
                              kRatioLimits,
                              ZerosMember,
                              {{"bomb.xml", 64 * kKiB}},
                              "RatioLimit|bomb.xml|20|"},
                      CapCase{"member",
                              kMemberLimits,
                              BigThenSmall,
                              {{"big.xml", 64 * kKiB}, {"small.xml", 40 * kKiB}},
                              "MemberLimit|big.xml|65536|"},
                      CapCase{"archive",
                              kTotalLimits,
                              [] { return FourTextMembers(true); },
                              {{"a.xml", 40 * kKiB}, {"b.xml", 40 * kKiB}, {"c.xml", 20 * kKiB}},
                              "ArchiveLimitRemaining|102400|1|"},
                      CapCase{"archive_no_directory",
                              kTotalLimits,
                              [] { return FourTextMembers(false); },
                              {{"a.xml", 40 * kKiB}, {"b.xml", 40 * kKiB}, {"c.xml", 20 * kKiB}},
                              "ArchiveLimitInMember|c.xml|102400|"},
                      CapCase{"member_count",
                              kCountLimits,
                              [] { return FourTextMembers(true); },
                              {{"a.xml", 40 * kKiB}, {"b.xml", 40 * kKiB}},
                              "MemberCountLimit|2|"},
                      CapCase{"member_count_no_directory",
                              kCountLimits,
                              [] { return FourTextMembers(false); },
                              {{"a.xml", 40 * kKiB}, {"b.xml", 40 * kKiB}},
                              "MemberCountLimit|2|"},
                      CapCase{"overlapping_entries",
                              UnpackLimits{},
                              OverlappingEntries,
                              {{"x.xml", 40 * kKiB}},
                              "SharedData|x.xml|x.xml|"},
                      // Each member's data quotes the next one's header and runs on into its
                      // data: every one inflates to the shared 100 KiB and the headers after it.
                      CapCase{"overlapping_members",
                              UnpackLimits{},
                              [] {
                                // Expected pad0.xml holds 80 KiB plus seven following headers,
                                // each 30 fixed bytes and an 8-byte name like "pad1.xml". That is
                                // 81920 + 7 × 38 = 82186 bytes; the later members are reported as
                                // sharing its data.
                                return kendor::test::BuildOverlappingZip({}, "pad", 8,
                                                                         kText40 + kText40);
                              },
                              {{"pad0.xml", 80 * kKiB + 7 * (30 + 8)}},
                              "SharedData|pad1.xml|pad0.xml|"}),
    [](const ::testing::TestParamInfo<CapCase>& testInfo) {
      return std::string(testInfo.param.label);
    });

// Caps that hold for the sum of the members, not for each: many members each under the ratio's
// floor, or each needing folders of its own.
TEST_F(UnpackTest, RatioHoldsForTheSumOfTheMembers) {
  std::vector<TestMember> members;
  // Ten members, each 40 KiB of zeros and each below the 64 KiB floor on its own.
  for (int i = 0; i < 10; ++i)
    members.push_back(
        {.name = "z" + std::to_string(i) + ".xml", .content = std::string(40 * kKiB, '\0')});
  const std::string archive = BuildArchive(members).bytes;
  UnpackRun run = Unpack(archive, kRatioLimits);
  // Every member alone stays under the floor; together they pass it.
  EXPECT_LE(run.report.bytesWritten, 64 * kKiB + 20 * archive.size());
  // z0 alone leaves the sum at 40 KiB, under the floor. z1 takes it to 80 KiB, past the floor, so
  // z1 is the member named.
  EXPECT_TRUE(run.LogHas("RatioLimit|z1.xml|20|")) << run.LogText();
}

TEST_F(UnpackTest, FoldersPastTheBoundAreNotMade) {
  std::vector<TestMember> members;
  // Each of the 1200 members needs a folder of its own, so the cap on folders decides how many are
  // written.
  for (int i = 0; i < 1200; ++i)
    members.push_back(
        {.name = "d" + std::to_string(i) + "/x.xml", .content = "<x/>", .method = kStored});
  UnpackRun run = Unpack(BuildArchive(members).bytes);
  const std::vector<std::string> tree = ListTree(Out());
  EXPECT_EQ(1000, std::count_if(tree.begin(), tree.end(),
                                [](const std::string& entry) { return entry.ends_with("/"); }));
  EXPECT_EQ(run.report.filesWritten, 1000u);
  EXPECT_EQ(run.report.membersSkipped, 200u);
  // The cap is logged once for all 200 skipped members, not once per member.
  EXPECT_EQ(1, std::count(run.log.begin(), run.log.end(), "FolderLimit|1000|")) << run.LogText();
}

// Unpackings that share the run's space stay within it together, and say so where it stops
// them; members the caller does not want are passed over without a word.
TEST_F(UnpackTest, UnpackingsSharingASpaceStayWithinItTogether) {
  // One budget of 100 KiB that both unpackings below draw from.
  SharedSpace space(100 * kKiB);
  UnpackLimits limits;
  limits.space = &space;
  // d.xml is never wanted, so the log must not name it in either run.
  limits.wanted = [](std::string_view name) { return name != "d.xml"; };
  const fs::path archive = temp_.path() / "shared.zip";
  WriteFileBytes(archive, FourTextMembers(true));
  struct Case {
    const char* folder;
    std::vector<std::string> files;
    const char* line;
  } cases[] = {
      {"first", {"a.xml", "b.xml", "c.xml"}, "SpaceLimitInMember|c.xml|102400|20480|"},
      {"second", {}, "SpaceLimitRemaining|102400|"},
  };
  // The first run fills the space as 40 + 40 + 20 KiB, with c.xml cut after 20480 bytes. The
  // second run finds none left and writes nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    UnpackRun run;
    const fs::path folder = temp_.path() / c.folder;
    UnpackArchive(archive, folder, limits, run.Sink(), &run.report);
    EXPECT_EQ(ListTree(folder), c.files);
    EXPECT_TRUE(run.LogHas(c.line)) << run.LogText();
    EXPECT_FALSE(run.LogHas("d.xml")) << run.LogText();
  }
  // The space ends exactly full across both runs.
  EXPECT_EQ(space.used(), 100 * kKiB);
}

// ---- Nothing to unpack --------------------------------------------------------------------

struct EmptyCase {
  const char* label;
  std::string archive;
};

void PrintTo(const EmptyCase& empty, std::ostream* out) { *out << empty.label; }

class NothingUnpackedTest : public UnpackTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(NothingUnpackedTest, ReturnsFalseAndWritesNothing) {
  UnpackRun run = Unpack(GetParam().archive);

  // With no file written the run is a failure, whatever else was read.
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.report.filesWritten, 0u);
  EXPECT_THAT(ListTree(Out()), IsEmpty());
  EXPECT_TRUE(run.LogHas("Summary|0|")) << run.LogText();
  EXPECT_EQ(UF(ArchivePath().c_str(), Out().c_str(), ""), 0);
}

// header_cut_in_name keeps 35 bytes: the 30 fixed bytes of a local header and 5 of its 15-byte
// name. signatures_only holds four bare record signatures, none with a body.
INSTANTIATE_TEST_SUITE_P(
    UnpackInputs, NothingUnpackedTest,
    ::testing::Values(
        EmptyCase{"empty_file", ""}, EmptyCase{"garbage", SampleText(5000, 14)},
        EmptyCase{"empty_archive", std::string("PK\x05\x06", 4) + std::string(18, '\0')},
        EmptyCase{"header_cut_in_name",
                  BuildArchive({{.name = "xl/workbook.xml", .content = "x"}}).bytes.substr(0, 35)},
        EmptyCase{"signatures_only", std::string("PK\x03\x04PK\x01\x02PK\x05\x06PK\x07\x08", 16)}),
    [](const ::testing::TestParamInfo<EmptyCase>& testInfo) {
      return std::string(testInfo.param.label);
    });

TEST_F(UnpackTest, MissingArchiveIsReported) {
  UnpackRun run;
  // Default limits. The output folder is never used because the archive file does not exist.
  run.ok = UnpackArchive(temp_.path() / "missing.zip", Out(), {}, run.Sink());
  EXPECT_FALSE(run.ok);
  EXPECT_TRUE(run.LogHas("CannotOpenArchive|")) << run.LogText();
}

// ---- Every truncation and every corrupted byte of a small archive ----------------------------

std::vector<TestMember> SmallArchiveMembers() {
  // Five members mixing deflated and stored data, a member in a subfolder, a folder entry and data
  // descriptors. Only four are files, since d/ is a folder.
  return {
      {.name = "a.xml", .content = SampleText(300, 15)},
      {.name = "b/c.txt", .content = "stored text", .method = kStored},
      {.name = "d/", .content = "", .method = kStored},
      {.name = "e.xml", .content = SampleText(200, 16), .descriptor = true},
      {.name = "f.txt",
       .content = "stored after a descriptor",
       .method = kStored,
       .descriptor = true},
  };
}

// Whatever was written is a prefix of the member of that name, and it is all inside Out().
void ExpectOnlyPrefixesInside(const fs::path& out, const UnpackRun& run,
                              const std::vector<TestMember>& members,
                              const std::vector<std::string>& outside) {
  EXPECT_THAT(outside, ElementsAreArray(kOnlyArchiveOutside));
  // A run succeeds exactly when at least one file was written.
  EXPECT_EQ(run.ok, run.report.filesWritten > 0);
  for (const MemberOutcome& outcome : run.report.members) {
    // Only members that left a file behind are checked.
    if (outcome.result != MemberResult::kWritten && outcome.result != MemberResult::kIncomplete) {
      continue;
    }
    auto member = std::find_if(members.begin(), members.end(),
                               [&](const TestMember& m) { return m.name == outcome.name; });
    ASSERT_NE(member, members.end()) << outcome.name;
    // Each file lands under the member's own name, with no renaming.
    EXPECT_EQ(outcome.path, outcome.name);
    std::string written = ReadFileBytes(out / outcome.path);
    EXPECT_EQ(written.size(), outcome.bytes);
    EXPECT_TRUE(IsPrefix(written, member->content)) << outcome.name;
    if (outcome.result == MemberResult::kWritten) {
      // A member reported as written must be complete, not just a prefix.
      EXPECT_EQ(written, member->content);
    }
  }
}

TEST_F(UnpackTest, EveryPrefixOfAnArchiveIsSafe) {
  std::vector<TestMember> members = SmallArchiveMembers();
  std::string archive = BuildArchive(members).bytes;
  // Every length from empty to the full archive, the full length included.
  for (size_t length = 0; length <= archive.size(); ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    UnpackRun run = Unpack(archive.substr(0, length));
    ExpectOnlyPrefixesInside(Out(), run, members, OutsideOut());
    if (length == archive.size()) {
      // The full archive writes its four files; the folder entry d/ is not counted.
      EXPECT_EQ(run.report.filesWritten, 4u);
      EXPECT_EQ(run.report.filesIncomplete, 0u);
    }
    // Stops at the first failing length so one fault does not repeat for every longer prefix.
    if (HasFailure()) break;
  }
}

// Corrupted bytes may turn any member into garbage, so only safety is checked: no crash, no
// file outside the folder, and a return value that matches what was written.
TEST_F(UnpackTest, EveryCorruptedByteOfAnArchiveIsSafe) {
  std::string archive = BuildArchive(SmallArchiveMembers()).bytes;
  for (size_t offset = 0; offset < archive.size(); ++offset) {
    // XOR with 0xFF inverts every bit of the byte, and XOR with 0x01 flips only its lowest bit.
    for (char flip : {'\xFF', '\x01'}) {
      SCOPED_TRACE("byte " + std::to_string(offset) + " xor " + std::to_string(flip & 0xFF));
      std::string damaged = archive;
      damaged[offset] = static_cast<char>(damaged[offset] ^ flip);
      UnpackRun run = Unpack(damaged);
      EXPECT_THAT(OutsideOut(), ElementsAreArray(kOnlyArchiveOutside));
      EXPECT_EQ(run.ok, run.report.filesWritten > 0);
      // Stops at the first failure rather than repeating it for each later byte.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kendor::unpack::tests
