// reference.h -- A1 references: recognising them in text, writing them, moving them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formula_tree.h"

namespace kendor::formula {

// Characters of defined names and function names. Bytes of multi-byte UTF-8 sequences count
// as letters: names may be written in any script.
inline bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsNonAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }
inline bool IsNameStart(char c) {
  return IsAsciiLetter(c) || c == '_' || c == '\\' || IsNonAscii(c);
}
inline bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '.' || c == '?'; }
// Characters a sheet name may have without quotes.
inline bool IsPlainSheetChar(char c) {
  return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '.' || IsNonAscii(c);
}

// What ScanReference found at a position.
struct ReferenceScan {
  enum class Kind : uint8_t {
    kNone,          // no reference here (a name, a number, something else)
    kCell,          // A1, $A$1
    kColumns,       // A:C
    kRows,          // 1:3
    kOutsideSheet,  // reference-shaped but beyond kMaxRows or kMaxColumns (XFE1, A0, A2000000)
    kMalformed,     // started with '$' but is no reference
  };
  Kind kind = Kind::kNone;
  RefPart firstRow, firstColumn, lastRow, lastColumn;
  std::size_t end = 0;  // one past the last character taken
};

// Recognises a cell reference, a column range or a row range starting at text[pos]. A
// reference must not run on into name characters or an opening parenthesis (A1B and LOG10(
// are no references).
ReferenceScan ScanReference(std::string_view text, std::size_t pos);

// Whether a word reads as an A1 reference (on the sheet or beyond it: "B7", "XFE1", "A0"), an
// R1C1 reference ("R", "C", "RC", "R1C1", "R12") or a boolean, ignoring case. Such words can be
// neither defined names nor unquoted sheet names.
bool ReadsAsReferenceOrBoolean(std::string_view word);

// Whether a sheet name must be quoted in a reference ('My Sheet'!A1, 'A1'!B2).
bool NeedsQuotes(std::string_view sheet);

// Puts the two corners of a range in order (top-left first), each coordinate keeping its '$'.
void OrderCorners(RefPart& first, RefPart& last);

// Moves a coordinate by delta unless it is absolute; false when it leaves 0..limit-1.
bool ShiftPart(RefPart& part, int32_t delta, int32_t limit);
void AppendCell(std::string& out, RefPart row, RefPart column);

// The prefix as written before a reference, '!' included, quoted where needed.
void AppendSheetPrefix(std::string& out, const SheetPrefix& prefix);

// Why a sheet name cannot be one, or empty when it can.
std::string_view SheetNameProblem(std::string_view name);

}  // namespace kendor::formula
