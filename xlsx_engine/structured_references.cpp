// structured_references.cpp -- table, column and part names of a formula resolved to A1.
#include "structured_references.h"

#include <algorithm>
#include <optional>

#include "kendor/a1_address.h"
#include "kendor/spreadsheet/case_folding.h"

namespace kendor {
namespace {

// Table, column and part names are one name whatever the case of their letters, in any script.
bool SameName(std::string_view a, std::string_view b) {
  return spreadsheet::EqualIgnoringCase(a, b);
}

// Letters, "_", "\" and any byte of 0x80 or above can open a name, so each byte of a multi-byte
// UTF-8 character counts as a name character; digits and "." can only continue one.
bool IsNameStart(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '\\' || byte >= 0x80;
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.'; }

// Only spaces are stripped, not tabs or line breaks.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A column name as the table has it: "'" makes the next character plain.
std::string Unescape(std::string_view text) {
  // A lone "'" at the very end has no next character and is kept as it stands: "a'[b" becomes
  // "a[b", "''" becomes "'", and "ab'" stays "ab'".
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

// The index just past the "]" matching the "[" at `open`, escapes and nesting followed; npos
// when it does not close.
std::size_t BracketEnd(std::string_view text, std::size_t open) {
  // Expects text[open] to be "["; a "'" hides the character after it from the depth count, so
  // "[a']b]" closes only at its last "]".
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '\'') {
      ++i;
    } else if (text[i] == '[') {
      ++depth;
    } else if (text[i] == ']' && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// What a bracket names: parts of the table (none: its data rows) and a span of columns (none:
// all of them).
struct Selection {
  // valid turns false on an unknown "#" item, on two columns with no ":" between them, on an
  // unclosed inner bracket or on any stray character; Resolve then refuses the whole reference.
  bool all = false;
  bool data = false;
  bool headers = false;
  bool totals = false;
  bool thisRow = false;
  std::string firstColumn;
  std::string lastColumn;
  bool valid = true;
};

// Special items are matched ignoring case; a column item fills both ends of the span unless a ":"
// came before it, in which case it replaces only the last end.
void AddItem(Selection& selection, std::string_view item, bool rangeEnd) {
  if (!item.empty() && item.front() == '#') {
    if (SameName(item, "#All")) {
      selection.all = true;
    } else if (SameName(item, "#Data")) {
      selection.data = true;
    } else if (SameName(item, "#Headers")) {
      selection.headers = true;
    } else if (SameName(item, "#Totals")) {
      selection.totals = true;
    } else if (SameName(item, "#This Row")) {
      selection.thisRow = true;
    } else {
      selection.valid = false;
    }
    return;
  }
  std::string name = Unescape(item);
  if (rangeEnd) {
    selection.lastColumn = std::move(name);
  } else if (selection.firstColumn.empty()) {
    selection.firstColumn = selection.lastColumn = std::move(name);
  } else {
    selection.valid = false;  // two columns without ":" between them
  }
}

// "[[#Headers],[#Data],[A]:[C]]": bracketed items separated by "," or, between two columns, ":".
void ParseItemList(std::string_view inner, Selection& selection) {
  // The ":" flag lasts for one item only. For "[#Headers],[#Data],[A]:[C]", both parts are set, A
  // fills the first and last column, and after ":" C replaces the last column.
  std::size_t i = 0;
  bool rangeEnd = false;
  while (i < inner.size()) {
    if (inner[i] == ' ') {
      ++i;
    } else if (inner[i] == '[') {
      const std::size_t end = BracketEnd(inner, i);
      if (end == std::string_view::npos) {
        selection.valid = false;
        return;
      }
      // The text strictly between the item's brackets, trimmed, goes to AddItem.
      AddItem(selection, Trim(inner.substr(i + 1, end - i - 2)), rangeEnd);
      rangeEnd = false;
      i = end;
    } else if (inner[i] == ',' || inner[i] == ':') {
      rangeEnd = inner[i] == ':';
      ++i;
    } else {
      selection.valid = false;
      return;
    }
  }
}

// There are three forms: a list of bracketed items, "@" with a bare or bracketed column for this
// row, or one bare item such as "Sales" or "#All". Empty text keeps the default: data rows, all
// columns.
Selection ParseSelection(std::string_view inner) {
  Selection selection;
  inner = Trim(inner);
  if (inner.empty()) return selection;
  if (inner.front() == '[') {
    ParseItemList(inner, selection);
  } else if (inner.front() == '@') {
    selection.thisRow = true;
    std::string_view column = Trim(inner.substr(1));
    if (!column.empty() && column.front() == '[' && column.back() == ']') {
      column = column.substr(1, column.size() - 2);
    }
    if (!column.empty()) AddItem(selection, column, false);
  } else {
    AddItem(selection, inner, false);
  }
  return selection;
}

// The first table in vector order whose display name or name matches wins.
const TableDefinition* TableNamed(const std::vector<TableDefinition>& tables,
                                  std::string_view name) {
  for (const TableDefinition& table : tables) {
    if (SameName(table.displayName, name) || SameName(table.name, name)) return &table;
  }
  return nullptr;
}

// The first table on the sheet whose rectangle holds the cell, bounds included, wins.
const TableDefinition* TableHolding(const std::vector<TableDefinition>& tables,
                                    std::string_view sheetName, const CellPosition& cell) {
  for (const TableDefinition& table : tables) {
    if (SameName(table.sheetName, sheetName) && cell.row >= table.first.row &&
        cell.row <= table.last.row && cell.column >= table.first.column &&
        cell.column <= table.last.column) {
      return &table;
    }
  }
  return nullptr;
}

// The column lies at the name's position counted from the table's first column. A match that would
// fall past the table's last column counts as no match.
std::optional<uint32_t> ColumnOf(const TableDefinition& table, std::string_view name) {
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (!SameName(table.columns[i], name)) continue;
    const uint32_t column = table.first.column + static_cast<uint32_t>(i);
    if (column > table.last.column) return std::nullopt;
    return column;
  }
  return std::nullopt;
}

struct Span {
  uint32_t first;
  uint32_t last;
};

// The rows the selected parts cover together; none when a part is missing or the parts do not
// touch (headers and totals without the data between them).
std::optional<Span> RowsOf(const TableDefinition& table, const Selection& selection) {
  // This keeps dataLast = last.row - totalsRows at or above first.row, so the subtraction cannot
  // fall below the table.
  if (table.last.row < table.first.row + table.totalsRows) return std::nullopt;
  if (selection.all) return Span{table.first.row, table.last.row};
  const uint32_t dataFirst = table.first.row + table.headerRows;
  const uint32_t dataLast = table.last.row - table.totalsRows;
  // Naming no part at all means the data rows.
  const bool data = selection.data || (!selection.headers && !selection.totals);
  if ((selection.headers && selection.totals && !data) ||
      (selection.headers && table.headerRows == 0) || (selection.totals && table.totalsRows == 0) ||
      (data && dataLast < dataFirst)) {
    return std::nullopt;
  }
  // Take rows 1..10 with one header and one totals row, so the data runs 2..9. #Headers gives
  // {1,1}, #Totals gives {10,10}, #Headers with #Data gives {1,9}, and #Data with #Totals gives
  // {2,10}.
  return Span{selection.headers ? table.first.row : (data ? dataFirst : dataLast + 1),
              selection.totals ? table.last.row : (data ? dataLast : dataFirst - 1)};
}

// The sheet name is always quoted, with inner quotes doubled: "Q1's" becomes "'Q1''s'!".
std::string QuotedSheet(std::string_view sheet) {
  std::string out = "'";
  for (char c : sheet) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out + "'!";
}

// "$C$2", or "$C5" for a row relative to the formula's cell.
std::string CellText(uint32_t column, uint32_t row, bool relativeRow) {
  return "$" + ColumnLetters(static_cast<int32_t>(column)) + (relativeRow ? "" : "$") +
         std::to_string(row);
}

// A column span written in reverse order is set back in order. "This row" keeps the formula cell's
// own row and writes it without "$", and it refuses to be mixed with any named part. For a Price
// column D and a formula in row 4 on sheet Data, "[@Price]" gives "'Data'!$D4".
std::optional<std::string> Resolve(const TableDefinition& table, const Selection& selection,
                                   const CellPosition& cell) {
  if (!selection.valid) return std::nullopt;
  Span columns{table.first.column, table.last.column};
  if (!selection.firstColumn.empty()) {
    const auto first = ColumnOf(table, selection.firstColumn);
    const auto last = ColumnOf(table, selection.lastColumn);
    if (!first || !last) return std::nullopt;
    columns = {std::min(*first, *last), std::max(*first, *last)};
  }
  Span rows{cell.row, cell.row};
  if (selection.thisRow) {
    // Row 0 is no cell (a defined name): it has no row of its own.
    if (cell.row == 0 || selection.all || selection.data || selection.headers || selection.totals)
      return std::nullopt;
  } else if (const auto span = RowsOf(table, selection)) {
    rows = *span;
  } else {
    return std::nullopt;
  }
  const bool relativeRow = selection.thisRow;
  std::string text =
      QuotedSheet(table.sheetName) + CellText(columns.first, rows.first, relativeRow);
  // A single cell is written without the ":" second half.
  if (columns.first != columns.last || rows.first != rows.last) {
    text += ":" + CellText(columns.last, rows.last, relativeRow);
  }
  return text;
}

// Copies a string literal or quoted sheet name starting at `i` whole; returns the index after.
std::size_t CopyQuoted(std::string_view text, std::size_t i, std::string& out) {
  // A doubled quote is part of the text, not its end. An unclosed literal is copied through to the
  // end of the formula.
  const char quote = text[i];
  std::size_t end = i + 1;
  while (end < text.size()) {
    if (text[end] == quote && !(end + 1 < text.size() && text[end + 1] == quote)) break;
    end += text[end] == quote ? 2 : 1;
  }
  end = std::min(end + 1, text.size());
  out.append(text.substr(i, end - i));
  return end;
}

// The formula is walked once, left to right. The first reference that cannot be resolved stops the
// walk, and `translated` is written only when at least one reference was rewritten and none
// failed.
class Translator {
 public:
  Translator(const std::vector<TableDefinition>& tables, std::string_view sheetName,
             const CellPosition& cell)
      : tables_(tables), sheetName_(sheetName), cell_(cell) {}

  StructuredReferenceResult Run(std::string_view formula, std::string& translated) {
    std::string out;
    std::size_t i = 0;
    while (i < formula.size() && !unresolved_) {
      const char c = formula[i];
      // Strings and quoted sheet names are copied whole, so brackets and table names inside them
      // are never translated.
      if (c == '"' || c == '\'') {
        i = CopyQuoted(formula, i, out);
      } else if (c == '[') {
        i = Bracket(formula, i, nullptr, out);
      } else if (IsNameStart(c)) {
        i = Name(formula, i, out);
      } else {
        out.push_back(c);
        ++i;
      }
    }
    if (unresolved_) return StructuredReferenceResult::kUnresolved;
    if (!changed_) return StructuredReferenceResult::kNone;
    translated = std::move(out);
    return StructuredReferenceResult::kTranslated;
  }

 private:
  // A bracket after a table name, or (table null) one standing alone: a column of the table
  // holding the cell, unless a name or "!" follows it, which makes it an external reference.
  std::size_t Bracket(std::string_view formula, std::size_t open, const TableDefinition* table,
                      std::string& out) {
    const std::size_t end = BracketEnd(formula, open);
    // An unclosed bracket makes the whole formula unresolved; returning the size ends Run's loop.
    if (end == std::string_view::npos) {
      unresolved_ = true;
      return formula.size();
    }
    if (table == nullptr) {
      // A standalone bracket followed by "!" or a name character, as in "[1]Sheet1!A1", is copied
      // unchanged.
      if (end < formula.size() && (formula[end] == '!' || IsNameChar(formula[end]))) {
        out.append(formula.substr(open, end - open));
        return end;
      }
      // A bare "[Col]" or "[@Col]" refers to the table that holds the formula's own cell; if no
      // table holds it, the formula is unresolved.
      table = TableHolding(tables_, sheetName_, cell_);
    }
    const auto resolved =
        table == nullptr
            ? std::nullopt
            : Resolve(*table, ParseSelection(formula.substr(open + 1, end - open - 2)), cell_);
    if (!resolved) {
      unresolved_ = true;
    } else {
      out += *resolved;
      changed_ = true;
    }
    return end;
  }

  std::size_t Name(std::string_view formula, std::size_t start, std::string& out) {
    std::size_t end = start;
    while (end < formula.size() && IsNameChar(formula[end])) ++end;
    const std::string_view name = formula.substr(start, end - start);
    const char next = end < formula.size() ? formula[end] : '\0';
    const char before = start > 0 ? formula[start - 1] : '\0';
    // A name directly before "[" must be a table; an unknown one makes the whole formula
    // unresolved rather than being copied.
    if (next == '[') {
      const TableDefinition* table = TableNamed(tables_, name);
      if (table == nullptr) {
        unresolved_ = true;
        return formula.size();
      }
      return Bracket(formula, end, table, out);
    }
    // Function names (before "(") and sheet names (before "!") are never looked up, nor is a name
    // directly after "!". Such names, and names matching no table, are copied unchanged.
    const TableDefinition* table =
        next == '(' || next == '!' || before == '!' ? nullptr : TableNamed(tables_, name);
    if (table == nullptr) {
      out.append(name);
      return end;
    }
    // A table's name alone stands for its data rows.
    const auto resolved = Resolve(*table, Selection{}, cell_);
    if (!resolved) {
      unresolved_ = true;
      return formula.size();
    }
    out += *resolved;
    changed_ = true;
    return end;
  }

  // This is only a reference to the caller's tables, which must outlive the Translator.
  const std::vector<TableDefinition>& tables_;
  std::string_view sheetName_;
  CellPosition cell_;
  bool changed_ = false;
  bool unresolved_ = false;
};

}  // namespace

// Without "[" and without tables nothing can be a structured reference. With tables, even a
// formula without brackets is walked, because a table's bare name still needs translating.
StructuredReferenceResult TranslateStructuredReferences(std::string_view formula,
                                                        const std::vector<TableDefinition>& tables,
                                                        std::string_view sheetName,
                                                        const CellPosition& cell,
                                                        std::string& translated) {
  if (formula.find('[') == std::string_view::npos && tables.empty()) {
    return StructuredReferenceResult::kNone;
  }
  return Translator(tables, sheetName, cell).Run(formula, translated);
}

}  // namespace kendor
