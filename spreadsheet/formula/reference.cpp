// reference.cpp -- A1 references: recognising them in text, writing them, moving them.
#include "reference.h"

#include <algorithm>
#include <utility>

#include "kendor/a1_address.h"
#include "kendor/unicode.h"

namespace kendor::formula {
namespace {

// Upper-cases ASCII letters only; every other byte, including those of multi-byte UTF-8
// characters, passes through unchanged.
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Returns the first position at or after pos whose character fails predicate, or text.size() when
// all the rest passes; a pos already past the end comes back as it is.
std::size_t SkipWhile(std::string_view text, std::size_t pos, bool (*predicate)(char)) {
  while (pos < text.size() && predicate(text[pos])) ++pos;
  return pos;
}

bool At(std::string_view text, std::size_t pos, char c) {
  return pos < text.size() && text[pos] == c;
}

// Whether text[pos] lets a reference end there.
bool EndsReference(std::string_view text, std::size_t pos) {
  // The '(' rule keeps a function call from reading as a cell: in "LOG10(" the letters LOG and
  // digits 10 are followed by '(', so no reference ends there.
  return pos >= text.size() || (!IsNameChar(text[pos]) && text[pos] != '(');
}

// Both take 1-based numbers; the scanners subtract 1 before storing the 0-based index in a
// RefPart.
bool ColumnOnSheet(int32_t number) { return number >= 1 && number <= kMaxColumns; }
bool RowOnSheet(int32_t number) { return number >= 1 && number <= kMaxRows; }

// Marks text shaped like a reference but beyond the sheet's limits; end lets the caller step over
// the whole token.
ReferenceScan Outside(std::size_t end) {
  ReferenceScan scan;
  scan.kind = ReferenceScan::Kind::kOutsideSheet;
  scan.end = end;
  return scan;
}

// Space, tab, CR and LF: what the parser drops around a token.
bool IsFormulaSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A:C, $A:$C; firstEnd is one past the first column's letters. White space around the ':' is
// dropped as around any operator, so "M : C" is the same column range: read as two names
// joined by ':', it would be written back as "M:C" and read again as something else.
ReferenceScan ScanColumns(std::string_view text, std::size_t firstStart, bool firstAbsolute,
                          std::size_t firstEnd) {
  const std::size_t colon = SkipWhile(text, firstEnd, IsFormulaSpace);
  // Returning kNone rather than kMalformed lets ScanReference go on and try the same letters as
  // the column of a cell.
  if (!At(text, colon, ':')) return {};
  std::size_t pos = SkipWhile(text, colon + 1, IsFormulaSpace);
  const bool lastAbsolute = At(text, pos, '$');
  if (lastAbsolute) ++pos;
  const std::size_t lastStart = pos;
  pos = SkipWhile(text, pos, IsAsciiLetter);
  const std::size_t lastLength = pos - lastStart;
  // A column has one to three letters, and a '!' right after the last letters also rejects the
  // range.
  if (lastLength == 0 || lastLength > 3 || !EndsReference(text, pos) || At(text, pos, '!')) {
    return {};
  }
  const int32_t first = ColumnNumber(text.substr(firstStart, firstEnd - firstStart));
  const int32_t last = ColumnNumber(text.substr(lastStart, lastLength));
  // A column past kMaxColumns on either side gives kOutsideSheet ending after the last letters,
  // not kNone.
  if (!ColumnOnSheet(first) || !ColumnOnSheet(last)) return Outside(pos);
  ReferenceScan scan;
  scan.kind = ReferenceScan::Kind::kColumns;
  scan.firstColumn = {first - 1, firstAbsolute};
  scan.lastColumn = {last - 1, lastAbsolute};
  scan.end = pos;
  return scan;
}

// 1:3, $1:$3; pos is at the first digit.
ReferenceScan ScanRows(std::string_view text, std::size_t pos, bool firstAbsolute) {
  const std::size_t firstStart = pos;
  pos = SkipWhile(text, pos, IsDigit);
  const std::size_t firstEnd = pos;
  // Unlike column ranges, no white space is accepted around the ':' here; the first row needs at
  // least one digit.
  if (firstEnd == firstStart || !At(text, pos, ':')) return {};
  ++pos;
  const bool lastAbsolute = At(text, pos, '$');
  if (lastAbsolute) ++pos;
  const std::size_t lastStart = pos;
  pos = SkipWhile(text, pos, IsDigit);
  // The second row also needs digits and a proper end, so "1:3A" is not a row range.
  if (pos == lastStart || !EndsReference(text, pos)) return {};
  const int32_t first = RowNumber(text.substr(firstStart, firstEnd - firstStart));
  const int32_t last = RowNumber(text.substr(lastStart, pos - lastStart));
  if (!RowOnSheet(first) || !RowOnSheet(last)) return Outside(pos);
  ReferenceScan scan;
  scan.kind = ReferenceScan::Kind::kRows;
  scan.firstRow = {first - 1, firstAbsolute};
  scan.lastRow = {last - 1, lastAbsolute};
  scan.end = pos;
  return scan;
}

// Only the characters decide for a book name; unlike a sheet name, it is not checked for reading
// as a reference or boolean.
bool BookNeedsQuotes(std::string_view book) {
  return !std::all_of(book.begin(), book.end(), IsPlainSheetChar);
}

// Doubles each apostrophe, so "Bob's" becomes "Bob''s"; the enclosing quotes are the caller's to
// add.
void AppendQuoted(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
}

}  // namespace

bool NeedsQuotes(std::string_view sheet) {
  if (sheet.empty() || !IsNameStart(sheet.front()) || sheet.front() == '\\') return true;
  if (!std::all_of(sheet.begin(), sheet.end(), IsPlainSheetChar)) return true;
  // Sheet names that read as references or booleans must be quoted so that no reader takes
  // them for one.
  return ReadsAsReferenceOrBoolean(sheet);
}

bool ReadsAsReferenceOrBoolean(std::string_view word) {
  if (word.empty()) return false;
  const ReferenceScan scan = ScanReference(word, 0);
  // Only a scan that consumes the whole word counts, and any kind but kNone does, so malformed or
  // outside-sheet references also force quotes.
  if (scan.kind != ReferenceScan::Kind::kNone && scan.end == word.size()) return true;
  const auto rest = [&](std::size_t pos) { return SkipWhile(word, pos, IsDigit); };
  std::size_t pos = 0;
  // Also true for R1C1 forms: an optional R with digits, then an optional C with digits, covering
  // the word. "RC" gives pos 1 after R, then 2 after C, which equals the size, so it returns true;
  // "C3" and a lone "R" do as well.
  if (ToUpper(word[pos]) == 'R') pos = rest(pos + 1);
  if (pos < word.size() && ToUpper(word[pos]) == 'C') pos = rest(pos + 1);
  if (pos == word.size()) return true;
  // An upper-cased copy makes the comparison case-insensitive, so "true" and "False" count too.
  std::string upper(word.size(), ' ');
  std::transform(word.begin(), word.end(), upper.begin(), ToUpper);
  return upper == "TRUE" || upper == "FALSE";
}

ReferenceScan ScanReference(std::string_view text, std::size_t pos) {
  const std::size_t start = pos;
  const bool columnAbsolute = At(text, pos, '$');
  if (columnAbsolute) ++pos;
  const std::size_t lettersStart = pos;
  pos = SkipWhile(text, pos, IsAsciiLetter);
  const std::size_t letters = pos - lettersStart;
  // With no letters only a row range can follow; a '$' with nothing valid after it, as in "$5", is
  // kMalformed ending just after the '$'.
  if (letters == 0) {
    ReferenceScan rows = ScanRows(text, pos, columnAbsolute);
    if (rows.kind == ReferenceScan::Kind::kNone && columnAbsolute) {
      rows.kind = ReferenceScan::Kind::kMalformed;
      rows.end = pos;
    }
    return rows;
  }
  // Column ranges are tried first; when that fails, scanning resumes after the letters to read a
  // cell.
  if (letters <= 3) {
    ReferenceScan columns = ScanColumns(text, lettersStart, columnAbsolute, pos);
    if (columns.kind != ReferenceScan::Kind::kNone) return columns;
  }
  const bool rowAbsolute = At(text, pos, '$');
  if (rowAbsolute) ++pos;
  const std::size_t digitsStart = pos;
  pos = SkipWhile(text, pos, IsDigit);
  const std::size_t digits = pos - digitsStart;
  // For "$B$7" both flags are set, the column index is 1 and the row index is 6.
  if (digits > 0 && letters <= 3 && EndsReference(text, pos)) {
    const int32_t column = ColumnNumber(text.substr(lettersStart, letters));
    const int32_t row = RowNumber(text.substr(digitsStart, digits));
    if (!ColumnOnSheet(column) || !RowOnSheet(row)) return Outside(pos);
    ReferenceScan scan;
    scan.kind = ReferenceScan::Kind::kCell;
    scan.firstColumn = {column - 1, columnAbsolute};
    scan.firstRow = {row - 1, rowAbsolute};
    scan.end = pos;
    return scan;
  }
  // A '$' that starts no valid reference, as in "A$", makes the text kMalformed rather than a
  // plain name; here end is 2.
  if (columnAbsolute || rowAbsolute) {
    ReferenceScan scan;
    scan.kind = ReferenceScan::Kind::kMalformed;
    scan.end = std::max(pos, start + 1);
    return scan;
  }
  return {};
}

void OrderCorners(RefPart& first, RefPart& last) {
  // Whole parts are swapped, so absolute flags travel with their index: "$C:A" becomes "A:$C".
  if (first.index > last.index) std::swap(first, last);
}

bool ShiftPart(RefPart& part, int32_t delta, int32_t limit) {
  if (part.absolute) return true;
  // Absolute parts stay put and count as success; the sum is taken in 64 bits so it cannot
  // overflow, and a result outside [0, limit) returns false with the part unchanged.
  const int64_t moved = static_cast<int64_t>(part.index) + delta;
  if (moved < 0 || moved >= limit) return false;
  part.index = static_cast<int32_t>(moved);
  return true;
}

void AppendCell(std::string& out, RefPart row, RefPart column) {
  if (column.absolute) out += '$';
  // Indexes are written 1-based: column index 1 relative with row index 6 absolute gives "B$7".
  AppendColumnLetters(out, column.index + 1);
  if (row.absolute) out += '$';
  out += std::to_string(row.index + 1);
}

void AppendSheetPrefix(std::string& out, const SheetPrefix& prefix) {
  // A prefix with no sheet writes only "[book]!", with no quoting and no doubled apostrophes.
  if (prefix.firstSheet.empty()) {
    out += '[';
    out += prefix.book;
    out += "]!";
    return;
  }
  // A single quote pair encloses book and both sheets whenever any one of them needs quoting, as
  // in '[Book]First:Last'!.
  const bool quoted = NeedsQuotes(prefix.firstSheet) ||
                      (!prefix.lastSheet.empty() && NeedsQuotes(prefix.lastSheet)) ||
                      (!prefix.book.empty() && BookNeedsQuotes(prefix.book));
  if (quoted) out += '\'';
  if (!prefix.book.empty()) {
    out += '[';
    AppendQuoted(out, prefix.book);
    out += ']';
  }
  AppendQuoted(out, prefix.firstSheet);
  if (!prefix.lastSheet.empty()) {
    out += ':';
    AppendQuoted(out, prefix.lastSheet);
  }
  if (quoted) out += '\'';
  out += '!';
}

// Gives the message for the first rule the name breaks, or an empty view when it breaks none. The
// length counts UTF-16 units, so a character outside the Basic Multilingual Plane counts as two.
std::string_view SheetNameProblem(std::string_view name) {
  if (name.empty()) return "a sheet name cannot be empty";
  if (Utf16Length(name) > 31) return "a sheet name cannot be longer than 31 characters";
  if (name.find_first_of("\\/?*[]:") != std::string_view::npos) {
    return "a sheet name cannot contain any of \\ / ? * [ ] :";
  }
  if (name.front() == '\'' || name.back() == '\'') {
    return "a sheet name cannot start or end with an apostrophe";
  }
  return {};
}

}  // namespace kendor::formula
