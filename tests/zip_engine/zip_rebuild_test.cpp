// The archive writer: what it writes for healthy and damaged members, checked byte by byte and
// by independent readers.
#include "zip_rebuild.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "file_ex.h"
#include "kendor/engine_abi.h"
#include "kendor/unicode.h"
#include "text_ids.h"
#include "zip_builder.h"
#include "zip_file.h"
#include "zip_output.h"

namespace kendor {
namespace {

using namespace kendor::testing;

// One ZIP item message, with the name converted from UTF-16 to UTF-8.
struct Record {
  std::string name;
  uint64_t declared;
  uint64_t uncompressed;
  float share;
};

// Keeps only ZIP item messages and answers 0 to every code.
int32_t CollectRecords(int32_t code, uintptr_t arg, void* context) {
  if (code == ENG_MSG_ZIP_ITEM) {
    const auto& r = *reinterpret_cast<const PallisItemRecord*>(arg);
    static_cast<std::vector<Record>*>(context)->push_back(
        {Utf16ToUtf8(r.name), r.declaredCompressedSize, r.uncompressedSize, r.share});
  }
  return 0;
}

// One local entry of the output as a reader walking it from the start sees it.
struct LocalEntry {
  std::size_t offset;
  uint16_t versionNeeded, flags;
  uint32_t crc, compressedSize, uncompressedSize;
  std::string name, extra, data;
};

// The compressed size in a local header's ZIP64 entry, which holds both sizes.
uint64_t Zip64CompressedSize(const std::string& extra) {
  // Walks the extra field entry by entry, each step 4 bytes plus its stated length. For the first
  // id-1 entry of at least 16 bytes, it reads the second 8-byte value, the one after the
  // uncompressed size. Returns 0 when no such entry exists.
  for (std::size_t at = 0; at + 4 <= extra.size(); at += 4 + ReadU16(extra, at + 2))
    if (ReadU16(extra, at) == 1 && ReadU16(extra, at + 2) >= 16) return ReadU64(extra, at + 4 + 8);
  return 0;
}

// Walks from offset 0 for as long as a local signature sits at the cursor. Each step covers the
// 30-byte fixed header, the name, the extra field and the data. A descriptor, the central
// directory or junk ends the walk.
std::vector<LocalEntry> LocalEntries(const std::string& archive) {
  std::vector<LocalEntry> entries;
  std::size_t at = 0;
  while (at + 30 <= archive.size() && ReadU32(archive, at) == kLocalSignature) {
    LocalEntry e;
    e.offset = at;
    e.versionNeeded = ReadU16(archive, at + 4);
    e.flags = ReadU16(archive, at + 6);
    e.crc = ReadU32(archive, at + 14);
    e.compressedSize = ReadU32(archive, at + 18);
    e.uncompressedSize = ReadU32(archive, at + 22);
    const uint16_t nameLength = ReadU16(archive, at + 26), extraLength = ReadU16(archive, at + 28);
    e.name = archive.substr(at + 30, nameLength);
    e.extra = archive.substr(at + 30 + nameLength, extraLength);
    uint64_t size = e.compressedSize;
    // 0xFFFFFFFF marks a size that lives in the ZIP64 entry.
    if (size == 0xFFFFFFFF) size = Zip64CompressedSize(e.extra);
    e.data = archive.substr(at + 30 + nameLength + extraLength, size);
    at += 30 + nameLength + extraLength + size;
    entries.push_back(e);
  }
  return entries;
}

class ZipRebuildTest : public ::testing::Test {
 protected:
  struct Outcome {
    bool result = false;
    std::string archive;
    std::vector<Record> records;
  };

  // Each call overwrites source.zip and out.zip in the same folder. The communicator routes ZIP
  // item records into outcome.records.
  Outcome Repair(const std::string& sourceBytes) {
    WriteFile(folder_.Path("source.zip"), sourceBytes);
    Outcome outcome;
    CCommunicator communicator(CollectRecords, &outcome.records, PallisApp());
    CZIPFile1 file(communicator);
    outcome.result = file.Repair(Path("source.zip"), Path("out.zip"));
    outcome.archive = ReadFile(folder_.Path("out.zip"));
    return outcome;
  }
  std::u16string Path(const std::string& name) const {
    std::string path = folder_.Path(name);
    return std::u16string(path.begin(), path.end());
  }

  TempFolder folder_;
};

// Three deflated members, with the central directory intact.
TEST_F(ZipRebuildTest, HealthyMembersKeepTheirDataBehindRepairedHeadersAndFreshEndRecords) {
  ZipBuilder zip;
  const std::string texts[] = {"<Types/>", std::string(5000, 'w'), "<worksheet>1</worksheet>"};
  const std::string names[] = {"[Content_Types].xml", "xl/workbook.xml",
                               "xl/worksheets/sheet1.xml"};
  for (int i = 0; i < 3; ++i) zip.Add(Deflated(names[i], texts[i]));
  zip.Finish();
  Outcome out = Repair(zip.Bytes());
  ASSERT_TRUE(out.result);

  std::vector<LocalEntry> entries = LocalEntries(out.archive);
  ASSERT_EQ(3u, entries.size());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const LocalEntry& e = entries[i];
    EXPECT_EQ(names[i], e.name);
    EXPECT_EQ(RawDeflate(texts[i]), e.data);
    EXPECT_EQ(Crc32(texts[i]), e.crc);
    // Only the ZIP64 entry: id 1, 28 bytes: sizes, the entry's own offset, disk 0.
    ASSERT_EQ(32u, e.extra.size());
    EXPECT_EQ(1u, ReadU16(e.extra, 0));
    EXPECT_EQ(28u, ReadU16(e.extra, 2));
    EXPECT_EQ(texts[i].size(), ReadU64(e.extra, 4));
    EXPECT_EQ(e.data.size(), ReadU64(e.extra, 12));
    EXPECT_EQ(e.offset, ReadU64(e.extra, 20));
    EXPECT_EQ(0u, ReadU32(e.extra, 28));
  }
  // Central directory, ZIP64 end record, locator, end record, and nothing after them.
  const std::size_t directory =
      entries.back().offset + 30 + entries.back().name.size() + 32 + entries.back().data.size();
  std::size_t at = directory;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(kCentralSignature, ReadU32(out.archive, at));
    EXPECT_EQ(entries[i].offset, ReadU32(out.archive, at + 42));
    // A central entry takes 46 bytes plus its name length (at 28) and extra length (at 30); the
    // header offset sits at 42.
    at += 46 + ReadU16(out.archive, at + 28) + ReadU16(out.archive, at + 30);
  }
  const std::size_t directorySize = at - directory;
  // In the 56-byte ZIP64 end record, +32 holds the total entry count, +40 the directory size and
  // +48 its offset. The locator follows directly, and its +8 points back at this record.
  ASSERT_EQ(kZip64EndSignature, ReadU32(out.archive, at));
  EXPECT_EQ(3u, ReadU64(out.archive, at + 32));
  EXPECT_EQ(directorySize, ReadU64(out.archive, at + 40));
  EXPECT_EQ(directory, ReadU64(out.archive, at + 48));
  ASSERT_EQ(kZip64LocatorSignature, ReadU32(out.archive, at + 56));
  EXPECT_EQ(at, ReadU64(out.archive, at + 64));
  // The 22-byte end record follows the 20-byte locator, and nothing comes after it.
  const std::size_t end = at + 56 + 20;
  ASSERT_EQ(kEndSignature, ReadU32(out.archive, end));
  EXPECT_EQ(3u, ReadU16(out.archive, end + 10));
  EXPECT_EQ(directorySize, ReadU32(out.archive, end + 12));
  EXPECT_EQ(directory, ReadU32(out.archive, end + 16));
  EXPECT_EQ(out.archive.size(), end + 22);

  std::vector<std::string> all(std::begin(names), std::end(names));
  CommandResult python = PythonZipCheck(folder_.Path("out.zip"), all);
  EXPECT_EQ(0, python.status) << python.output;
  CommandResult unzip = UnzipTest(folder_.Path("out.zip"), {});
  EXPECT_EQ(0, unzip.status) << unzip.output;
}

TEST_F(ZipRebuildTest, SizeWrittenAndShareFollowWhatTheSourceHolds) {
  struct Case {
    const char* name;
    std::function<std::string()> build;
    uint32_t headerSize;  // compressed size the output states and holds
    uint64_t declared;
    float share;
    std::string dataPrefix;  // what the written data starts with
  } cases[] = {
      {"5000 declared, 3000 before the next member",
       [] {
         ZipBuilder z;
         z.Add({.name = "m", .data = Filler(3000), .headerCompressedSize = 5000});
         z.Add({.name = "n", .data = "x"});
         return z.Bytes();
       },
       3000, 5000, 0.6f, Filler(3000)},
      {"data running past the end of the source",
       [] {
         ZipBuilder z;
         z.Add({.name = "m", .data = Filler(4000)});
         // 31 + 1000 keeps the 30-byte header, the one-byte name and 1000 of the 4000 data bytes,
         // so share is 1000/4000 = 0.25.
         return z.Bytes().substr(0, 31 + 1000);
       },
       1000, 4000, 0.25f, Filler(1000)},
      {"1000 declared, 3000 before the next member",
       [] {
         ZipBuilder z;
         z.Add({.name = "m", .data = Filler(3000), .headerCompressedSize = 1000});
         z.Add({.name = "n", .data = "x"});
         return z.Bytes();
       },
       1000, 1000, 1.0f, Filler(1000)},
      {"confirmed by the next header",
       [] {
         ZipBuilder z;
         z.Add({.name = "m", .data = Filler(700)});
         z.Add({.name = "n", .data = "x"});
         return z.Bytes();
       },
       700, 700, 1.0f, Filler(700)},
      {"streamed member whose descriptor was not found keeps its data",
       [] {
         ZipBuilder z;
         z.Add({.name = "m", .data = Filler(800), .sizes = SizesIn::kUnsignedDescriptor});
         z.Add({.name = "n", .data = "x"});
         return z.Bytes();
       },
       800 + 12, 0, -1.0f, Filler(800)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = Repair(c.build());
    ASSERT_FALSE(out.records.empty());
    EXPECT_EQ(c.declared, out.records[0].declared);
    EXPECT_FLOAT_EQ(c.share, out.records[0].share);
    std::vector<LocalEntry> entries = LocalEntries(out.archive);
    ASSERT_FALSE(entries.empty());
    // The size the new header states and the bytes actually written must agree, or the walk would
    // misread the next entry.
    EXPECT_EQ(c.headerSize, entries[0].compressedSize);
    EXPECT_EQ(c.headerSize, entries[0].data.size());
    EXPECT_EQ(c.dataPrefix, entries[0].data.substr(0, c.dataPrefix.size()));
    EXPECT_EQ(0, PythonZipCheck(folder_.Path("out.zip"), {}).status);
  }
}

TEST_F(ZipRebuildTest, DescriptorSizesMoveIntoTheHeaderAndNoDescriptorIsWritten) {
  ZipBuilder zip;
  const std::string text(3000, 'd');
  MemberFields streamed = Deflated("d.xml", text);
  streamed.sizes = SizesIn::kSignedDescriptor;
  zip.Add(streamed);
  zip.Add({.name = "e.xml", .data = "e"});
  zip.Finish();
  Outcome out = Repair(zip.Bytes());
  std::vector<LocalEntry> entries = LocalEntries(out.archive);
  ASSERT_EQ(2u, entries.size());  // the walk would stop at a descriptor between them
  // The output clears flag bit 3 and carries the CRC and sizes in the header itself.
  EXPECT_EQ(0, entries[0].flags & 0x0008);
  EXPECT_EQ(Crc32(text), entries[0].crc);
  EXPECT_EQ(RawDeflate(text).size(), entries[0].compressedSize);
  EXPECT_EQ(3000u, entries[0].uncompressedSize);
  EXPECT_EQ(0, UnzipTest(folder_.Path("out.zip"), {"d.xml", "e.xml"}).status);
}

TEST_F(ZipRebuildTest, NamesThatCannotServeAsFileNamesAreReplacedInTurn) {
  struct Case {
    std::string stored;
    bool replaced;
  } cases[] = {
      {"a:b.txt", true},           {"xl/workbook.xml", false}, {"../evil.txt", true},
      {"/etc/passwd", true},       {"x/../../y", true},        {"tab\tname", true},
      {"docProps/app.xml", false}, {"what?.xml", true},        {std::string(260, 'n'), true},
      {"caf\xC3\xA9.xml", false},
  };
  ZipBuilder zip;
  for (const Case& c : cases) zip.Add({.name = c.stored, .data = "z"});
  zip.Finish();
  Outcome out = Repair(zip.Bytes());
  std::vector<LocalEntry> entries = LocalEntries(out.archive);
  ASSERT_EQ(std::size(cases), entries.size());
  int next = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(cases[i].stored);
    if (!cases[i].replaced) {
      EXPECT_EQ(cases[i].stored, entries[i].name);
      continue;
    }
    ASSERT_EQ(0u, entries[i].name.rfind("RecoveredFile", 0)) << entries[i].name;
    // 13 is the length of "RecoveredFile".
    int number = std::stoi(entries[i].name.substr(13));
    // The first number is not fixed, but each later replaced name must be exactly one more,
    // whatever kept names lie between them.
    if (next >= 0) {
      EXPECT_EQ(next, number);
    }
    next = number + 1;
    // One record per member in order, so the record at the same index reports the replacement
    // name.
    EXPECT_EQ(entries[i].name, out.records[i].name);
  }
  // The counter belongs to the library, not to the run.
  Outcome again = Repair(zip.Bytes());
  // "a:b.txt", the first case, is replaced again and continues from where the first run ended.
  EXPECT_EQ("RecoveredFile" + std::to_string(next), LocalEntries(again.archive)[0].name);
}

TEST_F(ZipRebuildTest, ANameThatIsNotUtf8IsShownInCodePage437) {
  ZipBuilder zip;
  zip.Add({.name = "caf\x82.xml", .data = "z"});      // 0x82 is é in code page 437
  zip.Add({.name = "caf\xC3\xA9.xml", .data = "z"});  // UTF-8 without the flag
  zip.Finish();
  Outcome out = Repair(zip.Bytes());
  ASSERT_EQ(2u, out.records.size());
  // Both names are shown as UTF-8 "café.xml", whichever encoding was stored.
  EXPECT_EQ("caf\xC3\xA9.xml", out.records[0].name);
  EXPECT_EQ("caf\xC3\xA9.xml", out.records[1].name);
  EXPECT_EQ("caf\x82.xml", LocalEntries(out.archive)[0].name) << "the stored bytes are kept";
}

// 70000 members, more than 65535, and no Finish call, so the source has no central directory at
// all.
TEST_F(ZipRebuildTest, SeventyThousandMembersSaturateTheClassicCounts) {
  ZipBuilder zip;
  char name[16];
  for (int i = 0; i < 70000; ++i) {
    std::snprintf(name, sizeof name, "f%05d", i);
    zip.Add({.name = name, .data = "q"});
  }
  Outcome out = Repair(zip.Bytes());
  ASSERT_TRUE(out.result);
  // The end record is the last 22 bytes. Its counts at +8 and +10 are capped at 0xFFFF.
  const std::size_t end = out.archive.size() - 22;
  ASSERT_EQ(kEndSignature, ReadU32(out.archive, end));
  EXPECT_EQ(0xFFFFu, ReadU16(out.archive, end + 8));
  EXPECT_EQ(0xFFFFu, ReadU16(out.archive, end + 10));
  // The 56-byte ZIP64 end record and the 20-byte locator sit just before it. The full counts are
  // at +24 and +32.
  const std::size_t zip64 = end - 20 - 56;
  ASSERT_EQ(kZip64EndSignature, ReadU32(out.archive, zip64));
  EXPECT_EQ(70000u, ReadU64(out.archive, zip64 + 24));
  EXPECT_EQ(70000u, ReadU64(out.archive, zip64 + 32));
  CommandResult python = PythonZipCheck(folder_.Path("out.zip"), {"f00000", "f69999"});
  EXPECT_EQ(0, python.status) << python.output.substr(0, 500);
  // A stored one-byte "q" shows compress_size 1 and file_size 1.
  EXPECT_NE(std::string::npos, python.output.find("f69999|1|1|"));
}

TEST_F(ZipRebuildTest, OutputOpensInIndependentReadersWhateverTheDamage) {
  struct Case {
    const char* name;
    std::function<std::string()> build;
    std::vector<std::string> whole;  // members whose data was whole
    bool recovered = true;
  } cases[] = {
      {"empty source", [] { return std::string(); }, {}, false},
      {"junk only", [] { return Filler(5000); }, {}, false},
      {"central directory destroyed",
       [] {
         ZipBuilder z;
         z.Add(Deflated("a.xml", "alpha"));
         z.Add({.name = "b.xml", .data = "beta"});
         z.Finish();
         std::string bytes = z.Bytes();
         // Overwrites the central directory and end record with 'x', leaving only the local
         // entries.
         for (std::size_t i = z.CentralDirectoryOffset(); i < bytes.size(); ++i) bytes[i] = 'x';
         return bytes;
       },
       {"a.xml"}},
      {"junk before, between and after members",
       [] {
         ZipBuilder z;
         z.AddRaw(Filler(999));
         z.Add({.name = "a.xml", .data = "alpha"});
         z.AddRaw(Filler(77, 2));
         z.Add(Deflated("b.xml", "beta"));
         z.Finish();
         z.AddRaw(Filler(50, 3));
         return z.Bytes();
       },
       {"b.xml"}},
      {"extra field that leaves no room for the ZIP64 entry",
       [] {
         ZipBuilder z;
         z.Add({.name = "a.xml",
                .data = "alpha",
                .extra = U16le(0x7777) + U16le(65520) + std::string(65520, 'e')});
         z.Add({.name = "b.xml", .data = "beta"});
         z.Finish();
         return z.Bytes();
       },
       {"a.xml", "b.xml"}},
      {"two ZIP64 entries, the first one stale",
       [] {
         ZipBuilder z;
         z.Add({.name = "a.xml",
                .data = "alpha",
                .sizes = SizesIn::kZip64Extra,
                .extra = U16le(1) + U16le(16) + U64le(99999) + U64le(99999)});
         z.Add({.name = "b.xml", .data = "beta"});
         z.Finish();
         return z.Bytes();
       },
       {"b.xml"}},
      {"version needed beyond any the format defines",
       [] {
         ZipBuilder z;
         z.Add({.name = "a.xml", .data = "alpha", .versionNeeded = 100});
         z.Finish();
         return z.Bytes();
       },
       {"a.xml"}},
      {"name flagged as UTF-8 that is not",
       [] {
         ZipBuilder z;
         // Flag 0x0800 declares the name UTF-8, yet the name holds the invalid byte 0xFF.
         z.Add({.name = "bad\xFF.xml", .data = "alpha", .flags = 0x0800});
         z.Finish();
         return z.Bytes();
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = Repair(c.build());
    EXPECT_EQ(c.recovered, out.result);
    CommandResult python = PythonZipCheck(folder_.Path("out.zip"), c.whole);
    EXPECT_EQ(0, python.status) << python.output;
    // `unzip -t` runs only on members whose data was whole.
    if (!c.whole.empty()) {
      CommandResult unzip = UnzipTest(folder_.Path("out.zip"), c.whole);
      EXPECT_EQ(0, unzip.status) << unzip.output;
    }
  }
}

// Checks the layout a reader relies on: local entries back to back, then a central directory
// with as many entries, the ZIP64 end record, its locator and the end record, which agree.
void ExpectWellFormed(const std::string& archive) {
  // 98 bytes is the fixed trailer: a 56-byte ZIP64 end record, a 20-byte locator and a 22-byte end
  // record. It is the whole archive when nothing was recovered.
  ASSERT_GE(archive.size(), 98u);
  std::vector<LocalEntry> entries = LocalEntries(archive);
  std::size_t directory = 0;
  if (!entries.empty()) {
    const LocalEntry& last = entries.back();
    // With no local entries the directory starts at offset 0.
    directory = last.offset + 30 + last.name.size() + last.extra.size() + last.data.size();
  }
  const std::size_t zip64 = archive.size() - 98;
  ASSERT_EQ(kZip64EndSignature, ReadU32(archive, zip64));
  EXPECT_EQ(entries.size(), ReadU64(archive, zip64 + 32));
  EXPECT_EQ(directory, ReadU64(archive, zip64 + 48));
  // The directory size is every byte between the directory start and the ZIP64 end record.
  EXPECT_EQ(zip64 - directory, ReadU64(archive, zip64 + 40));
  EXPECT_EQ(kZip64LocatorSignature, ReadU32(archive, zip64 + 56));
  EXPECT_EQ(kEndSignature, ReadU32(archive, zip64 + 76));
  std::size_t at = directory;
  for (const LocalEntry& entry : entries) {
    ASSERT_EQ(kCentralSignature, ReadU32(archive, at));
    EXPECT_EQ(entry.offset, ReadU32(archive, at + 42));
    EXPECT_EQ(entry.name, archive.substr(at + 46, ReadU16(archive, at + 28)));
    at += 46 + ReadU16(archive, at + 28) + ReadU16(archive, at + 30);
  }
  // The central entries must fill the space up to the ZIP64 end record exactly.
  EXPECT_EQ(zip64, at);
}

// One member per SizesIn layout plus a plain stored one, followed by a central directory.
std::string MixedArchive() {
  ZipBuilder zip;
  zip.Add(Deflated("[Content_Types].xml", "<Types>" + std::string(300, 't') + "</Types>"));
  MemberFields streamed = Deflated("xl/workbook.xml", std::string(400, 'w'));
  streamed.sizes = SizesIn::kSignedDescriptor;
  zip.Add(streamed);
  zip.Add({.name = "xl/big.bin", .data = Filler(200), .sizes = SizesIn::kZip64Extra});
  zip.Add({.name = "xl/styles.xml", .data = Filler(150, 2), .sizes = SizesIn::kUnsignedDescriptor});
  zip.Add({.name = "docProps/app.xml", .data = "<app/>"});
  zip.Finish();
  return zip.Bytes();
}

TEST_F(ZipRebuildTest, EveryPrefixOfAnArchiveGivesAWellFormedOne) {
  const std::string full = MixedArchive();
  for (std::size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    Outcome out = Repair(full.substr(0, length));
    ExpectWellFormed(out.archive);
    // Python checks run only at lengths divisible by 97 and at the full length. Every length still
    // gets ExpectWellFormed.
    if (length % 97 == 0 || length == full.size()) {
      CommandResult python = PythonZipCheck(folder_.Path("out.zip"), {});
      EXPECT_EQ(0, python.status) << python.output;
    }
  }
}

TEST_F(ZipRebuildTest, RandomlyDamagedArchivesGiveWellFormedOnes) {
  const std::string full = MixedArchive();
  // A fixed seed makes every round's damage the same from run to run.
  std::mt19937 random(20261213);
  // Damage favours the bytes that make signatures and size markers.
  const char bytes[] = {'P', 'K', 3, 4, 7, 8, 1, 2, 0, '\xFF'};
  for (int round = 0; round < 300; ++round) {
    std::string damaged = full;
    // Eight bytes per round are overwritten, half of them from the table above and half with
    // random values.
    for (int k = 0; k < 8; ++k)
      damaged[random() % damaged.size()] =
          random() % 2 ? bytes[random() % sizeof bytes] : static_cast<char>(random());
    SCOPED_TRACE("round " + std::to_string(round));
    Outcome out = Repair(damaged);
    ExpectWellFormed(out.archive);
    if (round % 30 == 0) {
      CommandResult python = PythonZipCheck(folder_.Path("out.zip"), {});
      EXPECT_EQ(0, python.status) << python.output;
    }
  }
}

TEST_F(ZipRebuildTest, Zip64FieldsDeferInTheOrderReadersTakeThem) {
  // A member past 4 GiB in the output with small sizes, and one whose compressed size alone
  // outgrows 32 bits: readers take the ZIP64 entry's fields in order, so whatever defers must
  // be a prefix of (uncompressed, compressed, offset).
  CZIPOutputFile output;
  ASSERT_TRUE(output.Open(folder_.Path("central.bin"), CFile::modeCreate | CFile::modeWrite));
  CFileEx source(CZIPFile1::kReadWindowSize);
  std::vector<uint8_t> buffer;
  CCommunicator silent(nullptr, nullptr, PallisApp());
  // The writer emits central entries straight into central.bin, so the file holds nothing but the
  // two entries.
  CZIPArchiveWriter writer(silent, output, source, buffer);
  CZIPItem far;
  far.name = {'f'};
  far.header.nameLength = 1;
  far.compressedSize = far.uncompressedSize = 10;
  far.confirmed = true;
  far.dataStart = 0;
  // 5 << 30 is 5368709120, beyond 0xFFFFFFFF, while both sizes are only 10.
  far.outputHeaderOffset = 5ull << 30;
  writer.PrepareMemberHeader(far, 10);
  writer.WriteCentralEntry(far);
  CZIPItem big = far;
  // The copy would otherwise carry the ZIP64 entry prepared for `far`.
  big.extraEntries.clear();
  // Here the compressed size alone exceeds 32 bits, while the uncompressed size is 100 and the
  // offset 0.
  big.compressedSize = 5ull << 30;
  big.uncompressedSize = 100;
  big.outputHeaderOffset = 0;
  writer.PrepareMemberHeader(big, big.compressedSize);
  writer.WriteCentralEntry(big);
  output.Close();

  const std::string bytes = ReadFile(folder_.Path("central.bin"));
  // Each central entry is 46 fixed bytes, a one-byte name and a 32-byte ZIP64 extra field: 79
  // bytes.
  const std::size_t second = 46 + 1 + 32;
  ASSERT_EQ(2 * second, bytes.size());
  // Only the offset needs 64 bits. Because deferred fields must form a prefix, both sizes of 10
  // move into the ZIP64 entry as well.
  EXPECT_EQ(0xFFFFFFFFu, ReadU32(bytes, 20));  // compressed
  EXPECT_EQ(0xFFFFFFFFu, ReadU32(bytes, 24));  // uncompressed
  EXPECT_EQ(0xFFFFFFFFu, ReadU32(bytes, 42));  // offset
  // The offset follows the two 8-byte sizes in the ZIP64 entry, which starts after the 46 fixed
  // bytes, the name and its 4-byte entry header.
  EXPECT_EQ(5ull << 30, ReadU64(bytes, 47 + 4 + 16));
  EXPECT_EQ(0xFFFFFFFFu, ReadU32(bytes, second + 20));
  EXPECT_EQ(0xFFFFFFFFu, ReadU32(bytes, second + 24));
  // The offset of 0 fits and stays in the central field, while both sizes defer: uncompressed 100
  // first, then the compressed 5 GiB.
  EXPECT_EQ(0u, ReadU32(bytes, second + 42));
  EXPECT_EQ(100u, ReadU64(bytes, second + 47 + 4));
  EXPECT_EQ(5ull << 30, ReadU64(bytes, second + 47 + 4 + 8));
}

}  // namespace
}  // namespace kendor
