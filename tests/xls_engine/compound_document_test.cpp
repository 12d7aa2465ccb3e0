// Compound document reader and workbook stream extraction on damaged documents built here.
#include "compound_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "test_support.h"
#include "xls_builder.h"
#include "xls_file.h"

namespace kendor::test {
namespace {

// Byte i is seed + 7·i, wrapping at 256; for example, seed 3 gives 3, 10, 17. Different seeds give
// different streams, so copying the wrong entry fails the byte comparison.
Bytes Pattern(std::size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// `copied` is what CopyStreamByName returned, while `bytes` holds whatever reached the output file
// even when it returned false. Damaged cases check both.
struct CopyResult {
  bool copied = false;
  Bytes bytes;
  std::size_t directorySize = 0;
};

// Opens the document, records the directory size right after Open, streams the named entry into a
// scratch file and reads that file back. Open failures are reported but the copy still runs. The
// storage is closed at the end, so the same CStgFile can be passed to Copy again, as the
// exact-names test does.
CopyResult Copy(CStgFile& storage, const std::string& path, std::u16string_view name) {
  ScratchFolder folder;
  CopyResult result;
  EXPECT_TRUE(storage.Open(path, CFile::modeRead | CFile::shareDenyWrite));
  result.directorySize = storage.Directory().size();
  CFileEx out(CXLSFile5::kReadWindowSize);
  EXPECT_TRUE(out.Open(folder.File("out"), CFile::modeCreate | CFile::modeWrite));
  result.copied = storage.CopyStreamByName(name, out);
  out.Close();
  result.bytes = ReadFileBytes(folder.File("out"));
  storage.Close();
  return result;
}

// Offset of sector n in a 512-byte-sector document.
std::size_t SectorOffset(uint32_t n) { return 512 + 512 * static_cast<std::size_t>(n); }

// The 4095 and 4096 cases sit on either side of the mini-stream cutoff. The 5000-byte "Other"
// entry is written first, so Workbook does not begin at the first data sector.
TEST(CompoundDocument, ReadsStreamsFromRegularSectorsAndTheMiniStream) {
  ScratchFolder folder;
  struct Case {
    const char* what;
    std::size_t size;
  } cases[] = {{"below the cutoff: mini stream", 4095},
               {"at the cutoff: regular sectors", 4096},
               {"tiny", 1},
               {"several sectors", 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes data = Pattern(c.size, 3);
    WriteFile(folder.File("doc"),
              BuildCompoundFile({{u"Other", Pattern(5000, 9)}, {u"Workbook", data}}));
    CStgFile storage;
    const CopyResult result = Copy(storage, folder.File("doc"), u"Workbook");
    EXPECT_TRUE(result.copied);
    EXPECT_EQ(result.bytes, data);
    // The directory holds the root entry plus the two streams.
    EXPECT_EQ(result.directorySize, 3u);
  }
}

// The 6000 bytes fill 12 sectors, 2 to 13, and the allocation-table entry for sector n sits at
// SectorOffset(0) + 4·n.
TEST(CompoundDocument, DamagedStructuresGiveShortCopiesNotFailures) {
  ScratchFolder folder;
  const Bytes data = Pattern(6000, 1);  // sectors 2..13 after FAT (0) and directory (1)
  const Bytes intact = BuildCompoundFile({{u"Workbook", data}});
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool copied;
    std::size_t copiedBytes;
    std::size_t directorySize;
  } cases[] = {
      {"intact", [](Bytes&) {}, true, 6000, 2},
      {"old signature",
       [](Bytes& b) {
         // An older header signature must be accepted like the current one.
         const uint8_t old[8] = {0x0E, 0x11, 0xFC, 0x0D, 0xD0, 0xCF, 0x11, 0xE0};
         std::copy(old, old + 8, b.begin());
       },
       true, 6000, 2},
      {"unknown signature", [](Bytes& b) { b[0] = 'X'; }, false, 0, 0},
      {"cycle in the stream chain: stops at the first revisited sector",
       [](Bytes& b) { PutU32(b, SectorOffset(0) + 4 * 4, 3); }, false, 1536, 2},
      {"chain ends early", [](Bytes& b) { PutU32(b, SectorOffset(0) + 4 * 5, 0xFFFFFFFE); }, false,
       2048, 2},
      {"sector beyond the table is read once, then the chain ends",
       [](Bytes& b) { PutU32(b, SectorOffset(0) + 4 * 2, 5000); }, false, 1024, 2},
      {"directory sector zeroed",
       [](Bytes& b) { std::fill_n(b.begin() + SectorOffset(1), 512, 0); }, false, 0, 0},
      {"allocation table count absurd (spaces)", [](Bytes& b) { PutU32(b, 0x2C, 0x20202020); },
       true, 6000, 2},
      {"sector shift absurd: falls back to 512-byte sectors",
       [](Bytes& b) { PutU16(b, 0x1E, 0x2020); }, true, 6000, 2},
      {"sector shift huge", [](Bytes& b) { PutU16(b, 0x1E, 31); }, true, 6000, 2},
      {"extension chain that loops onto itself",
       [](Bytes& b) {
         // The extension chain starts at sector 0, which is already the allocation table, and the
         // next header field is all ones; the stream must still come back whole.
         PutU32(b, 0x44, 0);
         PutU32(b, 0x48, 0xFFFFFFFF);
       },
       true, 6000, 2},
      {"mini table count absurd", [](Bytes& b) { PutU32(b, 0x40, 0xFFFFFFF0); }, true, 6000, 2},
      // The copy holds what was there, zeros for the rest, and says it is not whole: the
      // scan then reads the source file too.
      {"truncated in the stream", [](Bytes& b) { b.resize(SectorOffset(5)); }, false, 6000, 2},
  };
  // In the cycle case, entry 4 points back to 3, so sectors 2, 3 and 4 are read: 1536 bytes.
  // Ending the chain at entry 5 keeps sectors 2 to 5, which is 2048 bytes. Sending entry 2 to
  // sector 5000 gives sector 2 plus one more: 1024 bytes. The truncation keeps the header and
  // sectors 0 to 4, yet the copy is padded to the full 6000.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = intact;
    c.damage(damaged);
    WriteFile(folder.File("doc"), damaged);
    CStgFile storage;
    const CopyResult result = Copy(storage, folder.File("doc"), u"Workbook");
    EXPECT_EQ(result.copied, c.copied);
    EXPECT_EQ(result.bytes.size(), c.copiedBytes);
    EXPECT_EQ(result.directorySize, c.directorySize);
    // The content is compared only when the reader reports a whole copy.
    if (c.copied && std::string(c.what).find("truncated") == std::string::npos) {
      EXPECT_EQ(result.bytes, data);
    }
  }
}

// FailingStgFile fails the reads that cover the listed file offsets.
TEST(CompoundDocument, UnreadableSectorsReadAsZerosAndEndTableChains) {
  ScratchFolder folder;
  const Bytes data = Pattern(6000, 1);
  WriteFile(folder.File("doc"), BuildCompoundFile({{u"Workbook", data}}));
  {
    SCOPED_TRACE("a stream sector that cannot be read comes back as zeros");
    // SectorOffset(4) + 10 is inside sector 4, the stream's third sector, so stream byte 1024 + 10
    // reads as zero. Byte 1023, the last byte of sector 3, is untouched.
    FailingStgFile storage({SectorOffset(4) + 10});
    const CopyResult result = Copy(storage, folder.File("doc"), u"Workbook");
    EXPECT_TRUE(result.copied);
    ASSERT_EQ(result.bytes.size(), data.size());
    EXPECT_EQ(result.bytes[1024 + 10], 0);
    EXPECT_EQ(result.bytes[1023], data[1023]);
  }
  {
    SCOPED_TRACE("an allocation-table sector that cannot be read ends every chain");
    // The failing offset lies inside the first allocation-table sector.
    FailingStgFile storage({SectorOffset(0) + 4});
    const CopyResult result = Copy(storage, folder.File("doc"), u"Workbook");
    EXPECT_FALSE(result.copied);
    EXPECT_EQ(result.directorySize, 2u);  // the directory sector itself is still read once
  }
}

// The entries are 1 "book", 2 "Book" and 3 "Third", each 128 bytes, and byte 64 of an entry holds
// its name length.
TEST(CompoundDocument, DirectoryEntryCheckAndExactNames) {
  ScratchFolder folder;
  Bytes doc = BuildCompoundFile(
      {{u"book", Pattern(100, 1)}, {u"Book", Pattern(200, 2)}, {u"Third", Pattern(50, 3)}});
  // Entry 3 ("Third") gets a wrong name length: rejected; entry 0 (root) stays.
  PutU16(doc, SectorOffset(1) + 3 * 128 + 64, 7);
  WriteFile(folder.File("doc"), doc);
  CStgFile storage;
  const CopyResult lower = Copy(storage, folder.File("doc"), u"Book");
  EXPECT_TRUE(lower.copied);
  EXPECT_EQ(lower.bytes, Pattern(200, 2));  // "book" in lower case is another name
  // The count is the root, "book" and "Book"; "Third" has been dropped for its bad name length.
  EXPECT_EQ(lower.directorySize, 3u);
  // The storage closed by the first Copy is reopened here.
  const CopyResult rejected = Copy(storage, folder.File("doc"), u"Third");
  EXPECT_FALSE(rejected.copied);
}

// Only the upper-case spelling exists here, and a one-entry list shows the raw source file was not
// added as well.
TEST(ExtractWorkbookStream, OtherSpellingsAreTriedBeforeTheRawFile) {
  ScratchFolder folder;
  const Bytes upper = Pattern(700, 8);
  WriteFile(folder.File("src.xls"), BuildCompoundFile({{u"WORKBOOK", upper}}));
  std::vector<std::string> scanList;
  ASSERT_TRUE(ExtractWorkbookStream(scanList, nullptr, folder.File("src.xls")));
  ASSERT_EQ(scanList.size(), 1u);
  EXPECT_EQ(ReadFileBytes(scanList[0]), upper);
  // The copy's path comes from ExtractWorkbookStream rather than from the scratch folder, so it is
  // removed here.
  std::filesystem::remove(scanList[0]);
}

TEST(CompoundDocument, DamagedRootMakesTheNextEntryTheMiniStreamRoot) {
  ScratchFolder folder;
  Bytes doc = BuildCompoundFile({{u"Workbook", Pattern(300, 4)}});
  // Byte 66 of entry 0 is the root's type field.
  doc[SectorOffset(1) + 66] = 9;  // root type out of range
  WriteFile(folder.File("doc"), doc);
  CStgFile storage;
  ASSERT_TRUE(storage.Open(folder.File("doc"), CFile::modeRead));
  ASSERT_EQ(storage.Directory().size(), 1u);
  EXPECT_EQ(CStgFile::EntryName(storage.Directory()[0]), u"Workbook");
  // Its own stream (300 bytes at sector ENDOFCHAIN-free regular chain) is now the "mini stream".
  EXPECT_LE(storage.MiniStream().size(), 300u);
}

// When no compound document is found, the list is the source path followed by an empty copy.
TEST(ExtractWorkbookStream, ScanListNamesTheCopyAndTheSourceWhenNeeded) {
  ScratchFolder folder;
  const Bytes workbook = Pattern(5000, 5), book = Pattern(700, 6);
  struct Case {
    const char* what;
    Bytes file;
    std::size_t listSize;
    Bytes copy;
  } cases[] = {
      {"Workbook copied whole", BuildCompoundFile({{u"Workbook", workbook}}), 1, workbook},
      {"only Book", BuildCompoundFile({{u"Book", book}}), 1, book},
      {"no compound document", Pattern(3000, 7), 2, {}},
      {"shorter than a header", Pattern(100, 7), 2, {}},
      {"empty file", {}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(folder.File("src.xls"), c.file);
    std::vector<std::string> scanList;
    CFileException error;
    ASSERT_TRUE(ExtractWorkbookStream(scanList, &error, folder.File("src.xls")));
    ASSERT_EQ(scanList.size(), c.listSize);
    if (c.listSize == 2) {
      EXPECT_EQ(scanList[0], folder.File("src.xls"));
    }
    // rfind with position 0 checks that the copy's file name starts with "VXT".
    EXPECT_EQ(std::filesystem::path(scanList.back()).filename().string().rfind("VXT", 0), 0u);
    EXPECT_EQ(ReadFileBytes(scanList.back()), c.copy);
    std::filesystem::remove(scanList.back());
  }
}

// Workbook's start sector is read from byte 116 of directory entry 1. Setting that sector's table
// entry to end-of-chain leaves Workbook with only its first 512 bytes, and the whole of Book must
// follow them in the same copy.
TEST(ExtractWorkbookStream, ShortWorkbookIsFollowedByBookInTheSameCopy) {
  ScratchFolder folder;
  Bytes doc = BuildCompoundFile({{u"Workbook", Pattern(5000, 5)}, {u"Book", Pattern(700, 6)}});
  // Workbook's first sector chains straight to the end of the chain.
  const uint32_t first = U32At(doc, SectorOffset(1) + 128 + 116);
  PutU32(doc, SectorOffset(0) + 4 * first, 0xFFFFFFFE);
  WriteFile(folder.File("src.xls"), doc);
  std::vector<std::string> scanList;
  ASSERT_TRUE(ExtractWorkbookStream(scanList, nullptr, folder.File("src.xls")));
  ASSERT_EQ(scanList.size(), 1u);
  Bytes expected = Pattern(512, 5);
  const Bytes book = Pattern(700, 6);
  expected.insert(expected.end(), book.begin(), book.end());
  EXPECT_EQ(ReadFileBytes(scanList[0]), expected);
  std::filesystem::remove(scanList[0]);
}

// A missing file gives kFileNotFound and a folder gives kBadPath. The "stale" entry checks that
// the list is emptied on failure.
TEST(ExtractWorkbookStream, UnopenableSourcesFailWithTheirCause) {
  ScratchFolder folder;
  struct Case {
    const char* what;
    std::string path;
    CFileException::Cause cause;
  } cases[] = {{"missing", folder.File("missing.xls"), CFileException::Cause::kFileNotFound},
               {"a folder", folder.Path().string(), CFileException::Cause::kBadPath}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> scanList{"stale"};
    CFileException error;
    EXPECT_FALSE(ExtractWorkbookStream(scanList, &error, c.path));
    EXPECT_TRUE(scanList.empty());
    EXPECT_EQ(error.GetCause(), c.cause);
  }
}

}  // namespace
}  // namespace kendor::test
