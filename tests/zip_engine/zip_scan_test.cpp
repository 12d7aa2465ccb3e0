// The member scan over healthy and damaged archives built by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exceptions.h"
#include "file_ex.h"
#include "kendor/unicode.h"
#include "text_ids.h"
#include "zip_builder.h"
#include "zip_file.h"
#include "zip_records.h"
#include "zip_source.h"

namespace kendor {
namespace {

using namespace kendor::testing;

// The expected size or data end for a member whose value the scan cannot settle.
constexpr uint64_t kUnknown = kUnknownSize;

// A source that records every byte range the scan looks at.
class RecordingSource : public CZIPSource {
 public:
  using CZIPSource::CZIPSource;
  // A half-open byte range [begin, end) of the archive that the scan read or searched.
  struct Range {
    uint64_t begin, end;
  };

  // Records only the bytes actually returned, so a short read at the end of the file is recorded
  // up to the file's end and no further.
  std::size_t ReadAt(uint64_t offset, void* buffer, std::size_t count) override {
    std::size_t got = CZIPSource::ReadAt(offset, buffer, count);
    examined.push_back({offset, offset + got});
    return got;
  }
  // A miss records the whole searched span, clipped to the file's length. A hit records up to the
  // four signature bytes at the match, which is what lets the healthy-archive test show that
  // member data was never searched.
  uint64_t FindBoundarySignature(uint64_t from, uint64_t limit) override {
    uint64_t found = CZIPSource::FindBoundarySignature(from, limit);
    examined.push_back({from, found == kNotFound ? std::min(limit, Length()) : found + 4});
    return found;
  }

  // Kept in call order; ranges may repeat or overlap.
  std::vector<Range> examined;
};

// What one scanned member must look like. compressedSize or dataEnd is kUnknown where the scan
// cannot know it, and a crc of 0 is not checked.
struct ExpectedMember {
  std::string name;
  uint64_t compressedSize;
  bool confirmed;
  uint64_t dataStart;
  uint64_t dataEnd;
  uint32_t crc = 0;
};

struct Fixture {
  std::string bytes;
  std::vector<ExpectedMember> members;
};

// Expects a member whose data ends exactly where its stated size says.
ExpectedMember Confirmed(const std::string& name, const PlacedMember& m) {
  return {name, m.dataSize, true, m.dataOffset, m.dataOffset + m.dataSize, m.crc};
}

// items point into file_'s member list, so they stay valid only until the next Scan replaces
// file_.
struct ScanResult {
  uint64_t count = 0;
  std::vector<const CZIPItem*> items;
  std::vector<RecordingSource::Range> examined;
};

class ZipScanTest : public ::testing::Test {
 protected:
  // Scans `bytes` as a file, keeping the repair object alive for the items.
  ScanResult Scan(const std::string& bytes, EngineCallback callback = nullptr,
                  void* context = nullptr) {
    // Each call rewrites the file and makes a new communicator and CZIPFile1, so items from an
    // earlier call dangle after this one.
    WriteFile(folder_.Path("source.zip"), bytes);
    communicator_ = std::make_unique<CCommunicator>(callback, context, PallisApp());
    file_ = std::make_unique<CZIPFile1>(*communicator_);
    CFileEx input(CZIPFile1::kReadWindowSize);
    EXPECT_TRUE(input.Open(folder_.Path("source.zip"), CFile::modeRead));
    RecordingSource source(input);
    ScanResult result;
    result.count = file_->ScanMembers(source);
    for (const auto& item : file_->Members()) result.items.push_back(item.get());
    // The recording source is local to this call, so its ranges are copied out before it goes
    // away.
    result.examined = source.examined;
    return result;
  }

  TempFolder folder_;
  std::unique_ptr<CCommunicator> communicator_;
  std::unique_ptr<CZIPFile1> file_;
};

// Three members of 3000, 4000 and 5000 bytes, each confirmed and in order, with a central
// directory after them.
Fixture HealthyThreeMembers() {
  ZipBuilder zip;
  Fixture f;
  const std::string names[] = {"[Content_Types].xml", "xl/workbook.xml",
                               "xl/worksheets/sheet1.xml"};
  for (int i = 0; i < 3; ++i) {
    const PlacedMember m = zip.Add({.name = names[i], .data = Filler(3000 + 1000 * i, i + 1)});
    f.members.push_back(Confirmed(names[i], m));
  }
  zip.Finish();
  f.bytes = zip.Bytes();
  return f;
}

// The first member's sizes and CRC are in a data descriptor with its signature; the second member
// is ordinary.
Fixture SignedDescriptor() {
  ZipBuilder zip;
  Fixture f;
  const PlacedMember a =
      zip.Add({.name = "a.xml", .data = Filler(500), .sizes = SizesIn::kSignedDescriptor});
  f.members.push_back(Confirmed("a.xml", a));
  const PlacedMember b = zip.Add({.name = "b.xml", .data = Filler(300, 2)});
  f.members.push_back(Confirmed("b.xml", b));
  zip.Finish();
  f.bytes = zip.Bytes();
  return f;
}

Fixture UnsignedDescriptorBeforeCentralDirectory() {
  ZipBuilder zip;
  Fixture f;
  const PlacedMember a = zip.Add({.name = "a.xml", .data = Filler(500)});
  const PlacedMember b =
      zip.Add({.name = "b.xml", .data = Filler(400, 2), .sizes = SizesIn::kUnsignedDescriptor});
  zip.Finish();
  f.bytes = zip.Bytes();
  // The last central header starts 46 + name bytes after the first one.
  const uint64_t lastCentral = zip.CentralDirectoryOffset() + 46 + 5;
  // With nothing to mark where its unsigned descriptor begins, b stays unconfirmed and of unknown
  // size. Its data runs to the next signature found, its own central header at 51 bytes past the
  // directory start.
  f.members = {Confirmed("a.xml", a), {"b.xml", kUnknown, false, b.dataOffset, lastCentral}};
  return f;
}

Fixture Zip64SizesInExtraField() {
  ZipBuilder zip;
  Fixture f;
  const PlacedMember a =
      zip.Add({.name = "big.bin", .data = Filler(700), .sizes = SizesIn::kZip64Extra});
  zip.Finish();
  f.bytes = zip.Bytes();
  f.members = {Confirmed("big.bin", a)};
  return f;
}

Fixture Zip64MarkerWithoutExtraField() {
  ZipBuilder zip;
  Fixture f;
  // The ZIP64 entry is too short to hold both sizes: the header states none.
  const PlacedMember a = zip.Add({.name = "a.bin",
                                  .data = Filler(200),
                                  .headerCompressedSize = 0xFFFFFFFF,
                                  .extra = U16le(1) + U16le(8) + U64le(200)});
  const PlacedMember b = zip.Add({.name = "b.bin", .data = Filler(100, 2)});
  zip.Finish();
  f.bytes = zip.Bytes();
  // With no stated size, a's data runs to the next local header found, b's.
  f.members = {{"a.bin", kUnknown, false, a.dataOffset, b.headerOffset}, Confirmed("b.bin", b)};
  return f;
}

Fixture RejectedHeaders() {
  ZipBuilder zip;
  Fixture f;
  // Each would-be header fails one judgement; only the real member after them counts.
  zip.Add({.name = "old.bin", .data = Filler(50), .versionNeeded = 9});
  zip.Add({.name = std::string(521, 'n'), .data = Filler(50)});
  zip.Add({.name = "method.bin", .data = Filler(50), .method = 1001});
  const PlacedMember real = zip.Add({.name = "real.bin", .data = Filler(80, 3)});
  zip.Finish();
  f.bytes = zip.Bytes();
  // None of the three rejected headers becomes a member; only real.bin is expected.
  f.members = {Confirmed("real.bin", real)};
  return f;
}

// Zeroes the first member's 30-byte fixed local header, so only the other two members are
// expected, unchanged.
Fixture FirstThirtyBytesDestroyed() {
  Fixture healthy = HealthyThreeMembers();
  std::fill_n(healthy.bytes.begin(), 30, '\0');
  healthy.members.erase(healthy.members.begin());
  return healthy;
}

Fixture DeclaredSizeLongerThanData() {
  ZipBuilder zip;
  Fixture f;
  const PlacedMember a =
      zip.Add({.name = "a.bin", .data = Filler(3000), .headerCompressedSize = 5000});
  const PlacedMember b = zip.Add({.name = "b.bin", .data = Filler(100, 2)});
  zip.Finish();
  f.bytes = zip.Bytes();
  // The header's 5000 is kept but not confirmed. The data end settles at b's header, 3000 bytes
  // in, and the stated CRC is still reported.
  f.members = {{"a.bin", 5000, false, a.dataOffset, b.headerOffset, a.crc}, Confirmed("b.bin", b)};
  return f;
}

// Finish is never called, so there is no central directory. The file ends 1500 bytes into b's
// 4000, leaving b unconfirmed with the header's size and no data end.
Fixture DataCutByEndOfFile() {
  ZipBuilder zip;
  Fixture f;
  const PlacedMember a = zip.Add({.name = "a.bin", .data = Filler(400)});
  const PlacedMember b = zip.Add({.name = "b.bin", .data = Filler(4000, 2)});
  f.bytes = zip.Bytes().substr(0, b.dataOffset + 1500);
  f.members = {Confirmed("a.bin", a), {"b.bin", 4000, false, b.dataOffset, kUnknown, b.crc}};
  return f;
}

Fixture NameCutByEndOfFile() {
  ZipBuilder zip;
  Fixture f;
  const PlacedMember a = zip.Add({.name = "a.bin", .data = Filler(400)});
  const PlacedMember b = zip.Add({.name = "a-much-longer-name.bin", .data = Filler(40, 2)});
  // Keeps the 30-byte fixed header plus the 6 name bytes "a-much".
  const std::size_t cut = b.headerOffset + 30 + 6;
  f.bytes = zip.Bytes().substr(0, cut);
  f.members = {Confirmed("a.bin", a),
               {std::string("a-much") + std::string(16, '\0'), kUnknown, false, cut, cut}};
  return f;
}

// 100000 filler bytes and no header: no member is expected.
Fixture NoLocalHeaderAtAll() { return {Filler(100000), {}}; }

Fixture SizeThatWouldWrapAround() {
  // A ZIP64 size that, added to the data start, wraps around to the first local header: taken
  // at its word it would confirm the member and send the scan back to the start for ever.
  ZipBuilder zip;
  Fixture f;
  const PlacedMember a = zip.Add({.name = "a.bin", .data = Filler(60)});
  const std::size_t wrapOffset = zip.Bytes().size();
  // The data starts after the 30-byte fixed header, the 5-byte name and the 20-byte extra field.
  const uint64_t dataStart = wrapOffset + 30 + 5 + 20;
  // Unsigned wrap: the size is 2^64 minus dataStart, so dataStart plus the size is 0 modulo 2^64.
  // For a dataStart of 150 it is 2^64 - 150.
  const uint64_t wrappingSize = 0 - dataStart;
  // Both 32-bit sizes are 0xFFFFFFFF. The 20-byte extra field is tag 1 with 16 bytes: an
  // uncompressed size of 1, then the wrapping compressed size.
  zip.AddRaw(U32le(kLocalSignature) + U16le(45) + U16le(0) + U16le(0) + U16le(0) + U16le(0) +
             U32le(0) + U32le(0xFFFFFFFF) + U32le(0xFFFFFFFF) + U16le(5) + U16le(20) + "w.bin" +
             U16le(1) + U16le(16) + U64le(1) + U64le(wrappingSize) + Filler(90));
  zip.Finish();
  f.bytes = zip.Bytes();
  f.members = {Confirmed("a.bin", a),
               {"w.bin", wrappingSize, false, dataStart, zip.CentralDirectoryOffset()}};
  return f;
}

Fixture StrayDescriptorAfterAConfirmedEmptyMember() {
  // An empty member whose header states its sizes (zeros) and a CRC, confirmed by the descriptor
  // signature right after it; the descriptor's sizes are stray bytes claiming 770 MB. Taken,
  // they made the rebuild pad the member with that many zeros.
  ZipBuilder zip;
  Fixture f;
  const PlacedMember e =
      zip.Add({.name = "e.bin", .flags = 8, .headerCrc = 0x12345678, .uncompressedSize = 0});
  zip.AddRaw(U32le(0x08074b50) + U32le(0x7b2b7b0c) + U32le(771741819) + U32le(83886080));
  const PlacedMember b = zip.Add({.name = "b.bin", .data = Filler(100, 2)});
  zip.Finish();
  f.bytes = zip.Bytes();
  // The header's zero sizes win over the descriptor's bytes: e is confirmed with empty data, and b
  // is still found after it.
  f.members = {{"e.bin", 0, true, e.dataOffset, e.dataOffset}, Confirmed("b.bin", b)};
  return f;
}

// Table-driven, each case with a freshly built fixture. An ASSERT on a count mismatch ends the
// whole test, not just the case, while member fields use EXPECT so every difference is reported.
TEST_F(ZipScanTest, FindsMembersAndSettlesWhereTheirDataEnds) {
  struct Case {
    const char* name;
    std::function<Fixture()> build;
  } cases[] = {
      {"healthy three members", HealthyThreeMembers},
      {"descriptor with signature", SignedDescriptor},
      {"descriptor without signature", UnsignedDescriptorBeforeCentralDirectory},
      {"ZIP64 sizes from the extra field", Zip64SizesInExtraField},
      {"ZIP64 marker without a usable entry", Zip64MarkerWithoutExtraField},
      {"rejected headers", RejectedHeaders},
      {"first 30 bytes destroyed", FirstThirtyBytesDestroyed},
      {"declared size longer than the data", DeclaredSizeLongerThanData},
      {"data cut by the end of the file", DataCutByEndOfFile},
      {"name cut by the end of the file", NameCutByEndOfFile},
      {"no local header", NoLocalHeaderAtAll},
      {"size that would wrap around", SizeThatWouldWrapAround},
      {"stray descriptor after a confirmed empty member",
       StrayDescriptorAfterAConfirmedEmptyMember},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture = c.build();
    ScanResult result = Scan(fixture.bytes);
    ASSERT_EQ(fixture.members.size(), result.count);
    ASSERT_EQ(fixture.members.size(), result.items.size());
    for (std::size_t i = 0; i < result.items.size(); ++i) {
      SCOPED_TRACE("member " + std::to_string(i));
      const ExpectedMember& want = fixture.members[i];
      const CZIPItem& got = *result.items[i];
      // The stored name is compared byte for byte, so embedded zero bytes count.
      EXPECT_EQ(want.name, std::string(got.name.begin(), got.name.end()));
      EXPECT_EQ(want.compressedSize, got.compressedSize);
      EXPECT_EQ(want.confirmed, got.confirmed);
      EXPECT_EQ(want.dataStart, got.dataStart);
      EXPECT_EQ(want.dataEnd, got.dataEnd);
      if (want.crc != 0) {
        EXPECT_EQ(want.crc, got.crc32);
      }
    }
  }
}

TEST_F(ZipScanTest, HealthyArchiveIsScannedWithoutExaminingAnyDataByte) {
  Fixture fixture = HealthyThreeMembers();
  ScanResult result = Scan(fixture.bytes);
  ASSERT_EQ(3u, result.count);
  // Without at least one recorded range the overlap check below would pass vacuously.
  ASSERT_FALSE(result.examined.empty());
  for (const ExpectedMember& member : fixture.members) {
    for (const RecordingSource::Range& range : result.examined) {
      // Half-open intersection test: ranges that only touch at a boundary do not overlap.
      bool overlaps = range.begin < member.dataEnd && member.dataStart < range.end;
      EXPECT_FALSE(overlaps) << member.name << " data [" << member.dataStart << ", "
                             << member.dataEnd << ") examined by [" << range.begin << ", "
                             << range.end << ")";
    }
  }
}

TEST_F(ZipScanTest, DescriptorSizesAndCrcFillWhatTheHeaderLeftOpen) {
  Fixture fixture = SignedDescriptor();
  ScanResult result = Scan(fixture.bytes);
  ASSERT_EQ(2u, result.count);
  const CZIPItem& item = *result.items[0];
  // The descriptor filled what the header left open: classic kind, 500 uncompressed bytes and the
  // CRC of the data.
  EXPECT_EQ(CZIPDataDesc::Kind::kClassic, item.dataDescriptor.kind);
  EXPECT_EQ(500u, item.uncompressedSize);
  EXPECT_EQ(Crc32(Filler(500)), item.crc32);
}

// Answers stop to every stop query and 0 to every other message.
int32_t AlwaysStop(int32_t code, uintptr_t, void*) {
  return code == ENG_MSG_QUERY_STOP ? ENG_ANSWER_STOP : 0;
}

TEST_F(ZipScanTest, StopAnswerAbandonsTheScan) {
  // Stopping surfaces as a CKendorException thrown out of ScanMembers, not as a short count.
  EXPECT_THROW(Scan(HealthyThreeMembers().bytes, AlwaysStop), CKendorException);
}

// For log messages the argument is a pointer to UTF-16 text and the context is the caller's vector
// of lines.
int32_t KeepLogLines(int32_t code, uintptr_t arg, void* context) {
  if (code == ENG_MSG_LOG)
    static_cast<std::vector<std::string>*>(context)->push_back(
        Utf16ToUtf8(reinterpret_cast<const char16_t*>(arg)));
  return 0;
}

// A crafted file can hold a plausible header every few dozen bytes: the scan keeps a bounded
// number of members, says so once, and ends at the first header past the bound.
TEST_F(ZipScanTest, KeepsAtMostTheBoundOfMembersAndSaysWhereItStopped) {
  ZipBuilder zip;
  std::vector<PlacedMember> placed;
  for (int i = 0; i < 5; ++i)
    placed.push_back(zip.Add({.name = "m" + std::to_string(i), .data = Filler(40, i + 1)}));
  zip.Finish();
  WriteFile(folder_.Path("many.zip"), zip.Bytes());
  std::vector<std::string> log;
  CCommunicator communicator(KeepLogLines, &log, PallisApp());
  CFileEx input(CZIPFile1::kReadWindowSize);
  ASSERT_TRUE(input.Open(folder_.Path("many.zip"), CFile::modeRead));
  CZIPSource source(input);
  ZipMemberList members;
  // Calls the scanner directly with a bound of 3 members instead of CZIPFile1's own bound.
  CZIPMemberScanner scanner(communicator, members, 3);

  EXPECT_EQ(3u, scanner.ScanMembers(source));
  ASSERT_EQ(3u, members.size());
  EXPECT_EQ(std::string("m2"), std::string(members[2]->name.begin(), members[2]->name.end()));
  // The single log line names the offset of the fourth local header, the first one past the bound.
  EXPECT_EQ(
      std::vector<std::string>{"The archive holds more than 3 members: the scan ends at offset " +
                               std::to_string(placed[3].headerOffset) +
                               ", and the members after it are left out."},
      log);
}

struct ProgressLog {
  std::vector<int> percents;
  int idles = 0;
  int queries = 0;
};

// For progress the argument points to a one-byte percentage; idles and stop queries are only
// counted.
int32_t LogProgress(int32_t code, uintptr_t arg, void* context) {
  auto& log = *static_cast<ProgressLog*>(context);
  if (code == ENG_MSG_PROGRESS) log.percents.push_back(*reinterpret_cast<const uint8_t*>(arg));
  if (code == ENG_MSG_IDLE) ++log.idles;
  if (code == ENG_MSG_QUERY_STOP) ++log.queries;
  return 0;
}

TEST_F(ZipScanTest, ProgressComesOncePerStrideAsASingleStepWalkSendsIt) {
  // Filler, one member confirmed by the central directory, filler again: the walk passes 65536,
  // 131072, ... one byte at a time, and jumps over the member's data in one step.
  ZipBuilder zip;
  zip.AddRaw(Filler(100000));
  const PlacedMember m = zip.Add({.name = "m.bin", .data = Filler(150000, 2)});
  zip.Finish();
  zip.AddRaw(Filler(100000, 3));
  const double length = static_cast<double>(zip.Bytes().size());
  ProgressLog log;
  Scan(zip.Bytes(), LogProgress, &log);
  const uint64_t afterMember = m.dataOffset + m.dataSize;
  std::vector<int> expected;
  // The member's data covers the stride point 131072, so it is skipped. After the member the walk
  // reports its own end, then one stride on, and the file ends before a second stride. Each value
  // is scaled to half the range: 65536 in about 350000 bytes gives int(18.7 * 0.5) = 9.
  for (uint64_t at : {uint64_t{65536}, afterMember, afterMember + 65536})
    expected.push_back(static_cast<int>(static_cast<double>(at) * 100 / length * 0.5));
  EXPECT_EQ(expected, log.percents);
  // Thinned: one stop query and one idle per stride or signature, not per byte.
  EXPECT_LT(log.queries, 20);
  // The callbacks are tied: exactly one more stop query than idle message.
  EXPECT_EQ(log.queries, log.idles + 1);
}

}  // namespace
}  // namespace kendor
