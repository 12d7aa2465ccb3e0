// table_parts.cpp -- table parts found through a worksheet's relationships.
#include "table_parts.h"

#include <charconv>

#include "cell_recovery.h"
#include "paths.h"
#include "workbook_structure.h"
#include "xml_scanner.h"

namespace kendor {
namespace {

// Matched at the end of a relationship's Type, so any type URI whose last segment is "table"
// counts.
constexpr std::string_view kTableRelationshipSuffix = "/table";

// The fallback covers a missing attribute and any text that is not wholly an unsigned 32-bit
// number: "2" gives 2, while "", "-1" and "1a" give the fallback.
uint32_t CountAttribute(XmlPartScanner& part, const ElementBounds& element, std::string_view name,
                        uint32_t fallback) {
  std::string text;
  if (!part.ReadAttribute(element, name, text)) return fallback;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

bool ParseTableRange(const std::string& ref, TableDefinition& table) {
  std::string_view first;
  std::string_view last;
  SplitRange(ref, first, last);
  if (!ParseCellReference(first, table.first) || !ParseCellReference(last, table.last))
    return false;
  // Rows and columns are ordered separately, so "D2:B10" becomes first B2, last D10.
  if (table.first.row > table.last.row) std::swap(table.first.row, table.last.row);
  if (table.first.column > table.last.column) std::swap(table.first.column, table.last.column);
  return true;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool ReadTablePart(const CXLSXFile5& file, const std::string& path, TableDefinition& table) {
  XmlPartScanner part(&file.Communicator());
  if (path.empty() || !part.Open(path)) return false;
  ElementBounds element;
  std::string ref;
  // Only the first table element is read; without a ref that parses, the part counts as no table.
  if (!part.FindElement(0, part.Length(), "table", element) ||
      !part.ReadAttribute(element, "ref", ref) || !ParseTableRange(ref, table)) {
    return false;
  }
  // These results are not checked, so a part lacking either name still yields a table.
  part.ReadAttribute(element, "name", table.name);
  part.ReadAttribute(element, "displayName", table.displayName);
  table.headerRows = CountAttribute(part, element, "headerRowCount", 1);
  table.totalsRows = CountAttribute(part, element, "totalsRowCount", 0);
  uint64_t position = element.contentStart;
  ElementBounds column;
  while (part.FindElement(position, part.Length(), "tableColumn", column)) {
    // Moving past each column's content finds every tableColumn once, in document order, up to the
    // end of the part.
    position = column.contentEnd;
    std::string name;
    part.ReadAttribute(column, "name", name);
    // An unnamed column still gets an entry, keeping one per tableColumn element.
    table.columns.push_back(std::move(name));
  }
  return true;
}

std::vector<TableDefinition> ReadSheetTables(const CXLSXFile5& file, const std::string& workFolder,
                                             const std::string& sheetPath,
                                             const std::string& sheetName) {
  std::vector<TableDefinition> tables;
  const std::size_t slash = sheetPath.rfind(kPathSeparator);
  // A path with no separator has no folder to look for relationships in, so the sheet has no
  // tables.
  if (slash == std::string::npos) return tables;
  const std::string sheetFolder = sheetPath.substr(0, slash);
  // For "xl/worksheets/sheet1.xml" this is "xl/worksheets/_rels/sheet1.xml.rels"; without that
  // part the sheet has no tables.
  const std::string rels = sheetFolder + "/_rels/" + FileNamePart(sheetPath) + ".rels";
  XmlPartScanner part(&file.Communicator());
  if (!part.Open(rels)) return tables;
  uint64_t position = 0;
  ElementBounds element;
  while (part.FindElement(position, part.Length(), "Relationship", element)) {
    position = element.contentEnd;
    XML_RELATIONSHIP relationship;
    std::string type;
    // Relationships of other types, or without a Target, are skipped.
    if (!part.ReadAttribute(element, "Type", type) || !EndsWith(type, kTableRelationshipSuffix) ||
        !part.ReadAttribute(element, "Target", relationship.target)) {
      continue;
    }
    TableDefinition table;
    table.sheetName = sheetName;
    // The target is resolved against the sheet's folder; a table part that fails to read is
    // dropped and the others are kept.
    if (ReadTablePart(file, SheetPartPath(workFolder, sheetFolder, relationship), table)) {
      tables.push_back(std::move(table));
    }
  }
  return tables;
}

}  // namespace kendor
