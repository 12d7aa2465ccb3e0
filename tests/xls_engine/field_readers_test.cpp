// BIFF field and string readers: fields and strings that cross into a CONTINUE record, and the
// BIFF8 EXTERNSHEET list, whose entries may do so too.
#include "field_readers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "test_support.h"
#include "workbook_links.h"
#include "xls_builder.h"
#include "xls_file.h"

namespace kendor::test {
namespace {

// Builds the 4-byte header of a CONTINUE record (type 0x003C), low byte first, so a case can split
// a field or string across a record boundary. For example, ContinueHeader(13) gives 3C 00 0D 00.
Bytes ContinueHeader(uint16_t length) {
  return {0x3C, 0x00, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
}
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Holds what ReadThrough saw after one read. `remaining` and `position` let a case check that the
// reader consumed every body byte, including any CONTINUE header it crossed.
struct Outcome {
  std::optional<std::string> value;  // nothing when the reader failed
  uint32_t remaining = 0;
  uint64_t position = 0;
};

// One reader case. `bytes` is written to a file, and the cursor is told that only `remaining` of
// them belong to the current record. Anything after that must be a record header that the reader
// either crosses or refuses.
struct Case {
  const char* what;
  Bytes bytes;         // the current record's body bytes and whatever follows them
  uint32_t remaining;  // body bytes of the current record
  // Performs the read under test and renders its result as text, or returns nullopt when the
  // reader reports failure.
  std::function<std::optional<std::string>(RecordCursor&)> read;
  std::optional<std::string> expected;
  // File offset expected after a successful read: the current body, plus each crossed CONTINUE
  // header and body. For example, 1 + 4 + 1 = 6 for a u16 split over one CONTINUE record.
  uint64_t expectedPosition;  // checked when the read succeeds
};

// Writes the case's bytes to a scratch file, opens it with the engine's read window, and reads
// through a RecordCursor that starts at offset 0 with `c.remaining` body bytes. Remaining and
// position are sampled after the read, so they reflect any CONTINUE record the reader crossed.
Outcome ReadThrough(const Case& c, const CodePageDecoder& codePage) {
  ScratchFolder folder;
  WriteFile(folder.File("body"), c.bytes);
  CFileEx file(CXLSFile5::kReadWindowSize);
  EXPECT_TRUE(file.Open(folder.File("body"), CFile::modeRead));
  RecordCursor cursor(file, codePage, c.remaining);
  Outcome outcome;
  outcome.value = c.read(cursor);
  outcome.remaining = cursor.Remaining();
  outcome.position = file.GetPosition();
  return outcome;
}

// Reads one little-endian u16 and returns it as decimal text. In the first case, 0x34 in the
// record and 0x12 in the CONTINUE give 0x1234, which is "4660".
std::optional<std::string> U16Text(RecordCursor& cursor) {
  uint16_t value = 0;
  if (!cursor.ReadU16(value)) return std::nullopt;
  return std::to_string(value);
}

// The cases span record splits that must succeed (one CONTINUE record) and ones that must fail: a
// following record of another type (0x3D), end of file, or text that needs a second CONTINUE.
TEST(FieldReaders, CrossAtMostOneContinueRecord) {
  const Case cases[] = {
      {"u16 split over a CONTINUE", Concat({{0x34}, ContinueHeader(1), {0x12}}), 1, U16Text, "4660",
       6},
      {"u16 split, followed by another record type",
       Concat({{0x34}, {0x3D, 0x00, 0x01, 0x00}, {0x12}}), 1, U16Text, std::nullopt, 0},
      {"u16 split at the end of the file", {0x34}, 1, U16Text, std::nullopt, 0},
      {"byte string of 10: 6 in the record, 4 in the CONTINUE without an option byte",
       Concat({{10, 0}, {'a', 'b', 'c', 'd', 'e', 'f'}, ContinueHeader(4), {'g', 'h', 'i', 'j'}}),
       8,
       [](RecordCursor& c) -> std::optional<std::string> {
         std::string text;
         return c.ReadByteString(2, text) ? std::optional(text) : std::nullopt;
       },
       "abcdefghij", 16},
      {"BIFF8 string: 4 one-byte characters, then 6 two-byte characters after a fresh option byte",
       Concat({{10, 0, 0x00, 'a', 'b', 'c', 'd'},
               ContinueHeader(13),
               {0x01, 'e', 0, 'f', 0, 'g', 0, 'h', 0, 'i', 0, 0xAC, 0x20}}),
       7,
       [](RecordCursor& c) -> std::optional<std::string> {
         std::string text;
         return c.ReadUnicodeString(2, text) ? std::optional(text) : std::nullopt;
       },
       "abcdefghi\xE2\x82\xAC", 24},
      {"BIFF8 string with 2 formatting runs, none left in the record: the runs are skipped in the "
       "CONTINUE",
       Concat({{3, 0, 0x08, 2, 0, 'x', 'y', 'z'}, ContinueHeader(8), Bytes(8, 0x77)}), 8,
       [](RecordCursor& c) -> std::optional<std::string> {
         std::string text;
         return c.ReadUnicodeString(2, text) ? std::optional(text) : std::nullopt;
       },
       "xyz", 20},
      {"string longer than the record and one CONTINUE",
       Concat(
           {{10, 0}, {'a', 'b'}, ContinueHeader(2), {'c', 'd'}, ContinueHeader(6), Bytes(6, 'e')}),
       4,
       [](RecordCursor& c) -> std::optional<std::string> {
         std::string text;
         return c.ReadByteString(2, text) ? std::optional(text) : std::nullopt;
       },
       std::nullopt, 0},
      {"BIFF8 characters that start in a CONTINUE when nothing is left",
       Concat({{2, 0}, ContinueHeader(3), {0x00, 'o', 'k'}}), 2,
       [](RecordCursor& c) -> std::optional<std::string> {
         std::string text;
         return c.ReadUnicodeString(2, text) ? std::optional(text) : std::nullopt;
       },
       "ok", 9},
      {"zero code unit ends the text",
       {3, 0x00, 'a', 0, 'b'},
       5,
       [](RecordCursor& c) -> std::optional<std::string> {
         std::string text;
         return c.ReadUnicodeString(1, text) ? std::optional(text) : std::nullopt;
       },
       "a",
       5},
  };
  // One default decoder serves every case; the byte strings here are plain ASCII, so its code page
  // does not matter.
  CodePageDecoder codePage;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = ReadThrough(c, codePage);
    EXPECT_EQ(outcome.value, c.expected);
    // Position and remaining are checked only on success. A failed read may stop anywhere, but a
    // successful one must leave the cursor at the end of the CONTINUE body, with 0 bytes left.
    if (c.expected) {
      EXPECT_EQ(outcome.position, c.expectedPosition);
      EXPECT_EQ(outcome.remaining, 0u);
    }
  }
}

// Each case uses a one-byte count and a decoder set to its own code page. Only the decoded text is
// compared, so double-byte pages such as 932 can yield 2 characters from 4 bytes.
TEST(FieldReaders, ByteStringsFollowTheWorkbookCodePage) {
  struct CodePageCase {
    const char* what;
    uint16_t codePage;
    Bytes bytes;
    std::string expected;
  } cases[] = {
      {"Windows-1252 by default",
       1252,
       {3, 0x80, 'a', 0xE9},
       "\xE2\x82\xAC"
       "a\xC3\xA9"},
      {"a double-byte code page gives fewer characters than bytes",
       932,
       {4, 0x82, 0xA0, 0x82, 0xA2},
       "\xE3\x81\x82\xE3\x81\x84"},
      {"Cyrillic", 1251, {2, 0xC0, 0xE1}, "\xD0\x90\xD0\xB1"},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.what);
    CodePageDecoder codePage;
    // Stops this case if the decoder does not accept the code page, since the comparison below
    // would then be meaningless.
    ASSERT_TRUE(codePage.SetCodePage(c.codePage));
    const Case read{c.what,
                    c.bytes,
                    static_cast<uint32_t>(c.bytes.size()),
                    [](RecordCursor& cursor) -> std::optional<std::string> {
                      std::string text;
                      return cursor.ReadByteString(1, text) ? std::optional(text) : std::nullopt;
                    },
                    c.expected,
                    c.bytes.size()};
    EXPECT_EQ(ReadThrough(read, codePage).value, c.expected);
  }
}

// The scan tries every offset, so bytes that only look like an EXTERNSHEET header (type 0x0017)
// come with any count: the list is taken only when its entries fill the body exactly, the last
// ones possibly in a CONTINUE record.
TEST(FieldReaders, ExternSheetListFillsItsBodyExactly) {
  // A count of 2, then two 6-byte entries: (supbook 0, first 0, last 0) and (1, 2, 3). That is 2 +
  // 12 = 14 bytes, which fills a 14-byte body exactly.
  const Bytes twoEntries = {2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0};
  struct ListCase {
    const char* what;
    Bytes bytes;
    uint16_t length;
    std::optional<std::string> expected;
    uint64_t expectedPosition;
  } cases[] = {
      {"two entries", twoEntries, 14, "0:0-0 1:2-3", 14},
      {"a count far beyond the body", {0xFF, 0xFF, 1, 0, 2, 0, 3, 0}, 8, std::nullopt, 0},
      {"the second entry in a CONTINUE",
       Concat({Bytes(twoEntries.begin(), twoEntries.begin() + 8), ContinueHeader(6),
               Bytes(twoEntries.begin() + 8, twoEntries.end())}),
       8, "0:0-0 1:2-3", 18},
      {"bytes left after the entries", Concat({{1, 0, 1, 0, 2, 0, 3, 0}, {9, 9}}), 10, std::nullopt,
       0},
      {"no entries", {0, 0}, 2, std::nullopt, 0},
  };
  // The cases: a 14-byte body that fits exactly, a count of 0xFFFF over 6 bytes of entries, a
  // split after 8 bytes where the second entry follows a 6-byte CONTINUE (position 8 + 4 + 6 =
  // 18), a 10-byte body with 2 bytes left over, and a count of 0. Only the exact fits may be
  // accepted.
  CodePageDecoder codePage;
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Case read{c.what,
                    c.bytes,
                    c.length,
                    [&c](RecordCursor& cursor) -> std::optional<std::string> {
                      // Each entry is listed as "supbook:first-last", separated by spaces, so both
                      // the order and the field order of the parsed entries are compared.
                      WorkbookLinks links;
                      if (!ReadExternSheet(cursor, c.length, 80, links)) return std::nullopt;
                      std::string listed;
                      for (const XtiEntry& entry : links.externSheets)
                        listed += (listed.empty() ? "" : " ") + std::to_string(entry.supbook) +
                                  ":" + std::to_string(entry.firstSheet) + "-" +
                                  std::to_string(entry.lastSheet);
                      return listed;
                    },
                    c.expected,
                    c.expectedPosition};
    const Outcome outcome = ReadThrough(read, codePage);
    EXPECT_EQ(outcome.value, c.expected);
    // The position is checked only when the list is accepted; the remaining count is not compared
    // here.
    if (c.expected) {
      EXPECT_EQ(outcome.position, c.expectedPosition);
    }
  }
}

}  // namespace
}  // namespace kendor::test
