// The ground library: A1 addresses, UTF-8 and UTF-16, ZIP member names.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kendor/a1_address.h"
#include "kendor/unicode.h"
#include "kendor/zip_format.h"

namespace kendor {
namespace {

// Each case pairs a text with the cell it must parse to, or nullopt where it must be refused:
// lowercase letters, dollar signs, the grid's last cell, one column and one row past it, a run of
// column letters far past the grid, a row too long for any integer, a zero row, a missing row or
// column, a range, a trailing space, a doubled dollar and the empty text.
TEST(A1Address, ParsesOneCellOfTheGridAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<A1Cell> cell;
  } cases[] = {
      {"A1", A1Cell{1, 1, false, false}},
      {"b7", A1Cell{7, 2, false, false}},
      {"$C$3", A1Cell{3, 3, true, true}},
      {"C$3", A1Cell{3, 3, true, false}},
      {"XFD1048576", A1Cell{1048576, 16384, false, false}},
      {"XFE1", std::nullopt},
      {"A1048577", std::nullopt},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1", std::nullopt},
      {"A99999999999999999999", std::nullopt},
      {"A0", std::nullopt},
      {"A", std::nullopt},
      {"1", std::nullopt},
      {"A1:B2", std::nullopt},
      {"A1 ", std::nullopt},
      {"$$A1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<A1Cell> got = ParseA1Cell(c.text);
    // ASSERT ends this case before got is dereferenced when presence differs; refused cases then
    // skip the field checks.
    ASSERT_EQ(c.cell.has_value(), got.has_value());
    if (!got) continue;
    EXPECT_EQ(c.cell->row, got->row);
    EXPECT_EQ(c.cell->column, got->column);
    EXPECT_EQ(c.cell->rowAbsolute, got->rowAbsolute);
    EXPECT_EQ(c.cell->columnAbsolute, got->columnAbsolute);
  }
}

// Column letters count in base 26 with no zero digit: 27 is 1*26+1, so "AA", and 52 is 1*26+26, so
// "AZ", while 703 is the first number needing three letters.
TEST(A1Address, ColumnLettersAndNumbersAreInverse) {
  const struct {
    int32_t column;
    const char* letters;
  } cases[] = {{1, "A"},    {26, "Z"},    {27, "AA"},    {52, "AZ"},
               {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letters);
    EXPECT_EQ(c.letters, ColumnLetters(c.column));
    EXPECT_EQ(c.column, ColumnNumber(c.letters));
  }
  // Round-trips every column of the sheet, not only the listed ones; ASSERT stops at the first
  // mismatch rather than reporting thousands.
  for (int32_t column = 1; column <= kSheetColumns; ++column)
    ASSERT_EQ(column, ColumnNumber(ColumnLetters(column)));
  EXPECT_EQ("XFD1048576", A1CellText(kSheetRows, kSheetColumns));
}

// Each valid string is converted both ways and must come back the same.
TEST(Unicode, ConversionsReplaceWhatNamesNoCharacter) {
  EXPECT_EQ(u"a\u00E9\u4E2D\U0001F600", Utf8ToUtf16("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"));
  EXPECT_EQ("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", Utf16ToUtf8(u"a\u00E9\u4E2D\U0001F600"));
  // An overlong form, a lone continuation byte and an encoded surrogate.
  EXPECT_EQ(u"\uFFFD\uFFFDx", Utf8ToUtf16("\xC0\xAF\x80x"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
  EXPECT_TRUE(IsValidUtf8("\xF4\x8F\xBF\xBF"));
  // Utf16Length counts UTF-16 code units, so the four-byte sequence after the one-byte 'a' adds
  // two, giving 3.
  EXPECT_EQ(3u, Utf16Length("a\xF0\x9F\x98\x80"));
  std::string out;
  // A surrogate value and a value past U+10FFFF are each written as the replacement character,
  // while U+10FFFF, the highest valid code point, is written as it is.
  AppendUtf8(out, 0xD800);
  AppendUtf8(out, 0x110000);
  AppendUtf8(out, 0x10FFFF);
  EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD\xF4\x8F\xBF\xBF", out);
}

// Names that are valid UTF-8 pass unchanged; in names that are not, each byte is read as code page
// 437 and re-encoded as UTF-8.
TEST(ZipMemberName, Utf8IsKeptAndOtherBytesReadAsCodePage437) {
  EXPECT_EQ("xl/caf\xC3\xA9.xml", zip::DecodeMemberName("xl/caf\xC3\xA9.xml"));
  EXPECT_EQ("caf\xC3\xA9 \xE2\x96\x91", zip::DecodeMemberName("caf\x82 \xB0"));
  EXPECT_EQ("\xC3\x87\xC2\xA0", zip::DecodeMemberName("\x80\xFF"));
}

}  // namespace
}  // namespace kendor
