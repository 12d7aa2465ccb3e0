// output.h -- the recovered workbook: sheets as the sheet list names them, cells, formula
// ranges and the row log, built in the in-process spreadsheet application.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "communicator.h"
#include "kendor/spreadsheet/application.h"
#include "options.h"

namespace kendor {

// A sheet named by a BOUNDSHEET record, with the stream position of its BOF record.
struct CSheet {
  std::string name;
  uint32_t position = 0;
};

// A cell value as the readers hand it over: a formula is a text with the formula flag.
using CellValue = spreadsheet::Variant;

class CExcelFile {
 public:
  CExcelFile(const CCommunicator& communicator, const COptions& options)
      : communicator_(communicator), options_(options) {}
  ~CExcelFile();
  CExcelFile(const CExcelFile&) = delete;
  CExcelFile& operator=(const CExcelFile&) = delete;

  bool StartExcel();
  // Begins a new current worksheet; with `matching` the name comes from the sheet list.
  void AddSheet(const std::string& name, uint32_t position, bool matching);
  // Writes one cell's value (a text cell is formatted as text); a cell that would overwrite an
  // earlier one starts another worksheet.
  bool SetCell(uint32_t row, uint32_t column, const CellValue& value);
  // A decoded formula with the result its record cached: the cell shows that result until the
  // formula is recalculated. A refused formula leaves the cell empty.
  bool SetFormulaCell(uint32_t row, uint32_t column, const std::string& formula,
                      const CellValue& cached);
  // The result a cell of a shared or array formula, or of a data table, cached: the cell takes
  // it as a value now, and a shared formula may be entered over it later (SetMemberFormula).
  bool SetCachedResult(uint32_t row, uint32_t column, const CellValue& cached);
  // Enters a formula on a cell of the current sheet that already holds its cached result.
  bool SetMemberFormula(uint32_t row, uint32_t column, const std::string& formula);
  // An array formula over a rectangle of the current sheet. It is entered when the sheet ends,
  // once every cell of the rectangle holds its own cached result (a value written into an
  // array's cell later would dissolve the array).
  void AddArrayFormula(uint32_t firstRow, uint32_t firstColumn, uint32_t lastRow,
                       uint32_t lastColumn, const std::string& formula);
  // Logs one formula over a rectangle ("Add formulas from row ...").
  void LogRangeFormula(uint32_t firstRow, uint32_t firstColumn, uint32_t lastRow,
                       uint32_t lastColumn) const;
  // Gives a cell of the current sheet a number format; a code the application refuses leaves
  // the cell's format as it was (General).
  void SetNumberFormat(uint32_t row, uint32_t column, const std::string& code);
  // Counts the sheets begun: readers that keep state per sheet compare it.
  uint32_t SheetSerial() const { return sheetSerial_; }
  // Links the n-th other workbook the formulas name ([n]): its path and sheet names. Added
  // before the names, which may refer to it; a link the application refuses is logged, and the
  // formulas that use it are then saved with #REF!.
  void AddExternalLink(uint16_t number, const std::string& path,
                       const std::vector<std::string>& sheetNames);
  // Adds a defined name once the sheets exist: at workbook level without a scopeSheet, else on
  // the output sheet of that name. A formula the application refuses becomes "=#REF!"; a name
  // it refuses, or whose sheet the output lacks, is left out with a log line.
  void AddDefinedName(const std::string& name, const std::string& formula,
                      const std::optional<std::string>& scopeSheet, bool hidden);
  // Saves by the path's extension; throws SpreadsheetError when there is nothing to save or the
  // save is refused.
  void SaveWorkbook(const std::filesystem::path& destination);
  void FinishWorkbook();
  void QuitExcel();

  std::vector<std::string>& SharedStrings() { return sharedStrings_; }
  std::vector<CSheet>& Sheets() { return sheets_; }
  void SetNextSheetIndex(std::size_t index) { nextSheet_ = index; }
  // Stream position of the record being read; 0 while the raw source file is scanned, whose
  // positions mean nothing.
  void SetScanPosition(uint64_t position) { scanPosition_ = position; }
  // Marks the record being read as one whose body is all zero bytes: a zeroed sector cut into
  // it. Such a record gives no cell where an earlier one stands (it would open another sheet).
  void SetZeroedRecord(bool zeroed) { zeroedRecord_ = zeroed; }
  // The 1904 date system of the source (DATEMODE), given to the workbook when it is created.
  void SetDate1904(bool date1904);
  bool Date1904() const { return date1904_; }
  uint32_t CellsWritten() const { return cellsWritten_; }
  const CCommunicator& Communicator() const { return communicator_; }
  const COptions& Options() const { return options_; }
  // The workbook built so far (none before the first sheet).
  spreadsheet::Workbook* Workbook() { return workbook_; }

 private:
  // Logs what the application refused and the run goes on without: a formula in the engine's
  // words for it, anything else as a general error with the application's reason.
  void ReportRefusal(const std::exception& error) const;
  spreadsheet::Worksheet* NewWorksheet(const std::string& name);
  void AddSkippedSheets(std::size_t first, std::size_t last);
  bool IsCellEmpty(spreadsheet::Worksheet& sheet, uint32_t row, uint32_t column) const;
  bool PutCell(const CellValue& value, spreadsheet::Worksheet& sheet, uint32_t row,
               uint32_t column);
  // Makes sure a worksheet can take a cell at (row, column); false when the cell is to be dropped.
  bool PrepareCell(uint32_t row, uint32_t column);
  // Whether the current sheet may already hold a value at the cell; NoteValueAt records one.
  bool MayHoldValue(uint32_t row, uint32_t column) const;
  void NoteValueAt(uint32_t row, uint32_t column);
  void StartCollidingSheet();
  struct ArrayFormula {
    uint32_t firstRow, firstColumn, lastRow, lastColumn;
    std::string formula;
  };
  void EnterArrayFormulas();
  // Writes a formula from the last one parsed in its column when it is that one filled down or
  // across (most formulas of a large sheet are), else parses it and keeps it as the column's.
  void WriteColumnFormula(spreadsheet::Range& cell, const std::string& formula,
                          const CellValue& cached);
  void LogRow(uint32_t row);
  void FlushRowLog();

  const CCommunicator& communicator_;
  const COptions& options_;
  std::unique_ptr<spreadsheet::Application> application_;
  spreadsheet::Workbook* workbook_ = nullptr;
  spreadsheet::Worksheet* currentSheet_ = nullptr;
  std::vector<std::string> sharedStrings_;
  std::vector<CSheet> sheets_;
  std::size_t nextSheet_ = 0;
  uint64_t scanPosition_ = 0;
  bool zeroedRecord_ = false;
  uint32_t cellsWritten_ = 0;
  uint32_t lastRow_ = 0;
  uint32_t rowRun_ = 0;
  std::u16string rowLineFormat_;
  const spreadsheet::Worksheet* farthestSheet_ = nullptr;  // the sheet farthest_ belongs to
  uint64_t farthest_ = 0;  // the farthest cell given a value, in row-major order  // "Add %lu
                           // cell(s) at row %d.", looked up once per run
  bool date1904_ = false;
  uint32_t sheetSerial_ = 0;
  std::unordered_set<std::string> refusedFormats_;
  std::vector<ArrayFormula> pendingArrays_;
  // The last formula parsed in each column of the current sheet, by 1-based column.
  std::unordered_map<int32_t, spreadsheet::FormulaPattern> columnFormulas_;
};

}  // namespace kendor
