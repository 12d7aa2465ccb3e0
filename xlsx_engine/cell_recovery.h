// cell_recovery.h -- reading the cells of one worksheet part into a worksheet of the output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kendor/spreadsheet/application.h"
#include "xlsx_file.h"
#include "xml_scanner.h"

namespace kendor {

class SheetLayoutReader;

// "AA12" is row 12, column 27 ("$AA$12" too). False for anything but one cell of the sheet.
bool ParseCellReference(std::string_view reference, CellPosition& position);

// The rectangles over which an array formula was entered. A cell in one of them is covered: it
// already holds the block's formula. Lookups go through buckets of
// rows, so a sheet with many blocks does not test every block for every cell.
class CoveredRanges {
 public:
  enum class Kind { kNone, kShared, kArray };

  // Records "A2:C20" (or a single cell); false when it does not parse.
  bool Add(std::string_view range, Kind kind);
  void Clear();
  // The kind of the first recorded rectangle holding the cell, or kNone.
  Kind Covering(const CellPosition& cell) const;
  // Cells of all recorded rectangles together.
  uint64_t CellCount() const { return cellCount_; }

 private:
  static constexpr uint32_t kRowsPerBucket = 16;
  struct Rect {
    CellPosition first;
    CellPosition last;
    Kind kind;
  };
  std::vector<Rect> rects_;
  std::unordered_map<uint32_t, std::vector<uint32_t>> buckets_;
  uint64_t cellCount_ = 0;
};

// Cells of a range such as "A2:C20"; 0 when it does not parse.
uint64_t RangeCellCount(std::string_view range);

// Whether the cell at `reference` lies in one of the covered ranges.
bool IsCovered(std::string_view reference, const CoveredRanges& covered);

// Splits "A1:B2" at its first ":"; without one both halves are the whole text.
void SplitRange(std::string_view range, std::string_view& first, std::string_view& last);

// Writes `formula` with its cached result on the cell, and gives back the parsed formula for
// the cells that share it. When the application refuses, reports it and (with the option set)
// writes the formula's text as a string instead, else keeps the cached result as the value.
std::optional<spreadsheet::FormulaPattern> SetFormula(const CXLSXFile5& file,
                                                      spreadsheet::Range& cell,
                                                      const std::string& formula,
                                                      const spreadsheet::Variant& cached);
// Enters "=" + `formula` as one array formula over `formulaRange`. True on success.
bool SetArrayFormula(const CXLSXFile5& file, spreadsheet::Worksheet& sheet,
                     std::string_view formulaRange, const std::string& formula);

// How cells are read. Plainly written cells are read in one pass, the rest by the scanner's
// searches; both give the same cells, and reading by the searches alone is there to show it.
enum class CellReading { kPlainCellsInOnePass, kSearchesOnly };

// Writes every cell of the open worksheet part into `sheet`; returns the cells written.
// With a layout reader, the sheet's layout is read too: what precedes the cells, the rows'
// attributes between them and what follows them.
uint64_t RecoverCells(const CXLSXFile5& file, XmlPartScanner& part,
                      const std::vector<std::string>& sharedStrings, spreadsheet::Worksheet& sheet,
                      CellReading reading = CellReading::kPlainCellsInOnePass,
                      SheetLayoutReader* layout = nullptr);
// Opens the part at `path` and recovers its cells and its layout; 0 when it cannot be opened.
uint64_t RecoverWorksheet(const CXLSXFile5& file, const std::string& path,
                          const std::vector<std::string>& sharedStrings,
                          spreadsheet::Worksheet& sheet,
                          CellReading reading = CellReading::kPlainCellsInOnePass);

}  // namespace kendor
