// output.h -- the recovered workbook: sheets as the sheet list names them, cells, formula
// ranges and the row log, built in the in-process spreadsheet application.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "communicator.h"
#include "formula_source.h"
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

class RecordedMessages;

// Thrown out of a substream's recovery on its own thread when the substream needs what only a
// single pass through the stream knows: a sheet begun inside it (a BOF the pre-pass did not
// find, a cell colliding with an earlier one). Deliberately no std::exception, which the
// record readers catch.
struct SubstreamDiverged {};

class CExcelFile {
 public:
  CExcelFile(const CCommunicator& communicator, const COptions& options)
      : communicator_(&communicator), options_(options) {}
  // The current worksheet of `parent`, filled on another thread while the parent serves others:
  // its messages and row log go to `record`, and beginning another sheet throws
  // SubstreamDiverged.
  CExcelFile(const CExcelFile& parent, RecordedMessages& record);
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
  // With `shape`, the bytes the formula was decoded from are kept for the column when the
  // entered text is the formula's own, so that the same formula filled further down is
  // recognised from its bytes (IsColumnFormulaMovedDown).
  bool SetFormulaCell(uint32_t row, uint32_t column, const std::string& formula,
                      const CellValue& cached, const FormulaShape* shape = nullptr);
  // Whether a cell formula's bytes at (row, column) are the column's kept formula moved down to
  // that row, on a cell of the current sheet known to be empty: SetMovedFormulaCell then enters
  // exactly what SetFormulaCell would with the decoded text.
  bool IsColumnFormulaMovedDown(uint32_t row, uint32_t column,
                                std::span<const uint8_t> bytes) const;
  // Enters the column's formula moved to (row, column) after IsColumnFormulaMovedDown said so;
  // false, with nothing written, when the application refuses it.
  bool SetMovedFormulaCell(uint32_t row, uint32_t column, const CellValue& cached);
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

  std::vector<std::string>& SharedStrings() { return *sharedStrings_; }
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
  const CCommunicator& Communicator() const { return *communicator_; }
  // Sends what follows through `communicator` until swapped back; gives the one used before.
  const CCommunicator& UseCommunicator(const CCommunicator& communicator);

  // Ends a substream recovered on its own thread as the next sheet's start would end it.
  void EndSubstream() { EnterArrayFormulas(); }
  // Passes on what was recorded while a substream was planned or recovered on its own thread,
  // with the row log joined to this one's as a single pass would have joined them.
  void PassOn(const RecordedMessages& record);
  // Counts the cells a substream recovered on its own thread wrote.
  void AddCellsOf(const CExcelFile& substream) { cellsWritten_ += substream.cellsWritten_; }
  bool HasCurrentSheet() const { return currentSheet_ != nullptr; }
  std::size_t NextSheetIndex() const { return nextSheet_; }
  // Continues after the last substream recovered on its own thread as if it had been read here.
  void TakeOverFrom(CExcelFile& substream);
  // Back to no workbook at all, with no sheet begun, for a pass that starts over: only when no
  // sheet had been begun before the substreams were planned.
  void DropWorkbook();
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
  // Gives whether the entered text is the formula as given (not another spelling of it).
  bool WriteColumnFormula(spreadsheet::Range& cell, const std::string& formula,
                          const CellValue& cached);
  void LogRow(uint32_t row);
  void LogRows(uint32_t row, uint32_t cells);
  void FlushRowLog();

  const CCommunicator* communicator_;
  RecordedMessages* record_ = nullptr;  // for a substream filled on its own thread
  const COptions& options_;
  std::unique_ptr<spreadsheet::Application> application_;
  spreadsheet::Workbook* workbook_ = nullptr;
  spreadsheet::Worksheet* currentSheet_ = nullptr;
  std::vector<std::string> ownStrings_;
  std::vector<std::string>* sharedStrings_ = &ownStrings_;  // a substream's are its parent's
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
  // The last formula parsed in each column of the current sheet, by 1-based column, with the
  // bytes of the last cell formula entered from it in the same text.
  struct ColumnFormula {
    spreadsheet::FormulaPattern pattern;
    uint32_t patternRow = 0;  // 0-based, as the readers count
    FormulaShape shape;
    uint32_t shapeRow = 0;
  };
  std::unordered_map<int32_t, ColumnFormula> columnFormulas_;
};

}  // namespace kendor
