// output.cpp -- the recovered workbook built in the in-process spreadsheet application.
#include "output.h"

#include <algorithm>
#include <exception>

#include "kendor/unicode.h"
#include "message_text.h"
#include "recorded_messages.h"
#include "text_ids.h"

namespace kendor {

namespace ss = spreadsheet;

namespace {

// A formula moved down gains at most a few digits per reference; kept far below the length the
// application parses, a moved one can never pass that length where the decoded one would.
constexpr std::size_t kMaxMovedFormulaLength = 1024;

}  // namespace

CExcelFile::CExcelFile(const CExcelFile& parent, RecordedMessages& record)
    : communicator_(&record.Communicator()),
      record_(&record),
      options_(parent.options_),
      workbook_(parent.workbook_),
      currentSheet_(parent.currentSheet_),
      sharedStrings_(parent.sharedStrings_),
      scanPosition_(parent.scanPosition_),
      date1904_(parent.date1904_),
      sheetSerial_(parent.sheetSerial_) {}

CExcelFile::~CExcelFile() = default;

const CCommunicator& CExcelFile::UseCommunicator(const CCommunicator& communicator) {
  const CCommunicator& before = *communicator_;
  communicator_ = &communicator;
  return before;
}

void CExcelFile::ReportRefusal(const std::exception& error) const {
  const auto* refusal = dynamic_cast<const ss::SpreadsheetError*>(&error);
  if (refusal != nullptr && refusal->GetKind() == ss::SpreadsheetError::Kind::kFormula) {
    SendText(*communicator_, ENG_MSG_LOG_BOXED, ombrel_text::kErrorSettingFormula);
    SendText(*communicator_, ENG_MSG_LOG, ombrel_text::kIgnoreTheError);
    return;
  }
  communicator_->SendLog(FormatExceptionText(*communicator_, &error, ombrel_text::kGeneralError));
}

bool CExcelFile::StartExcel() {
  try {
    application_ = std::make_unique<ss::Application>();
    application_->SetVisible(false);
  } catch (const std::exception&) {
    application_.reset();
    return false;
  }
  workbook_ = nullptr;
  currentSheet_ = nullptr;
  cellsWritten_ = 0;
  lastRow_ = 0;
  rowRun_ = 0;
  return true;
}

void CExcelFile::SetDate1904(bool date1904) {
  date1904_ = date1904;
  if (workbook_ != nullptr) workbook_->SetDate1904(date1904);
}

ss::Worksheet* CExcelFile::NewWorksheet(const std::string& name) {
  ss::Worksheet* sheet = nullptr;
  try {
    if (workbook_ != nullptr) {
      sheet = &workbook_->Worksheets().Add(&workbook_->ActiveSheet());
    } else {
      workbook_ = &application_->Workbooks().Add(ss::kWorksheetTemplate);
      workbook_->SetDate1904(date1904_);
      sheet = &workbook_->Worksheets().Item(1);
    }
    if (!name.empty()) sheet->SetName(name);
  } catch (const std::exception& error) {
    // A refused name leaves the default one; a sheet that could not be added is none.
    ReportRefusal(error);
  }
  // Formulas and names call the sheet by its listed name; the saved workbook writes the name
  // the sheet got instead (an alias equal to the name adds nothing).
  if (sheet != nullptr) sheet->AddAlias(name);
  return sheet;
}

void CExcelFile::AddSkippedSheets(std::size_t first, std::size_t last) {
  for (std::size_t i = first; i <= last && i < sheets_.size(); ++i) NewWorksheet(sheets_[i].name);
}

void CExcelFile::AddSheet(const std::string& name, uint32_t position, bool matching) {
  if (record_ != nullptr) throw SubstreamDiverged{};
  EnterArrayFormulas();
  currentSheet_ = nullptr;
  columnFormulas_.clear();
  ++sheetSerial_;
  std::string sheetName = name;
  if (matching) {
    std::size_t found = sheets_.size();
    if (!sheetName.empty()) {
      for (std::size_t j = 0; j < sheets_.size() && found == sheets_.size(); ++j)
        if (sheets_[j].name == sheetName) found = j;
    } else if (position > 512) {
      for (std::size_t j = 0; j < sheets_.size() && found == sheets_.size(); ++j)
        if (sheets_[j].position == position) found = j;
      if (found < sheets_.size()) sheetName = sheets_[found].name;
    }
    if (found < sheets_.size()) {
      if (found > 0) AddSkippedSheets(nextSheet_, found - 1);
      nextSheet_ = found + 1;
    }
    if (sheetName.empty() && nextSheet_ < sheets_.size()) sheetName = sheets_[nextSheet_++].name;
  }
  currentSheet_ = NewWorksheet(sheetName);
}

bool CExcelFile::IsCellEmpty(ss::Worksheet& sheet, uint32_t row, uint32_t column) const {
  try {
    return sheet.Cells(static_cast<int32_t>(row + 1), static_cast<int32_t>(column + 1))
        .Value()
        .IsEmpty();
  } catch (const std::exception&) {
    return true;
  }
}

bool CExcelFile::PutCell(const CellValue& value, ss::Worksheet& sheet, uint32_t row,
                         uint32_t column) {
  try {
    ss::Range cell = sheet.Cells(static_cast<int32_t>(row + 1), static_cast<int32_t>(column + 1));
    if (value.GetType() == CellValue::Type::kText) cell.SetNumberFormat("@");
    cell.WriteValue(value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// Row-major order of the cells of a sheet.
uint64_t CellOrder(uint32_t row, uint32_t column) { return uint64_t{row} << 32 | column; }

}  // namespace

bool CExcelFile::MayHoldValue(uint32_t row, uint32_t column) const {
  // Every sheet is new when it becomes the current one, and every value reaches it through
  // NoteValueAt: a cell past the farthest one noted has none. Cells come in row order in
  // nearly every workbook, so the sheet is looked at only when they do not.
  return farthestSheet_ == currentSheet_ && CellOrder(row, column) <= farthest_;
}

void CExcelFile::NoteValueAt(uint32_t row, uint32_t column) {
  const uint64_t order = CellOrder(row, column);
  if (farthestSheet_ != currentSheet_) {
    farthestSheet_ = currentSheet_;
    farthest_ = order;
  } else {
    farthest_ = std::max(farthest_, order);
  }
}

bool CExcelFile::PrepareCell(uint32_t row, uint32_t column) {
  if (currentSheet_ == nullptr) AddSheet(std::string(), 0, false);
  if (currentSheet_ != nullptr && MayHoldValue(row, column) &&
      !IsCellEmpty(*currentSheet_, row, column)) {
    if (zeroedRecord_) return false;
    StartCollidingSheet();
  }
  if (currentSheet_ == nullptr) return false;
  NoteValueAt(row, column);
  return true;
}

void CExcelFile::StartCollidingSheet() {
  // The next listed sheet's BOF lies behind the scan: it was passed unrecognised (damaged), and
  // the colliding cell is that sheet's data. Otherwise the collision is taken as the start of
  // an unknown sheet, which gets the application's default name.
  if (scanPosition_ != 0 && nextSheet_ < sheets_.size() && sheets_[nextSheet_].position > 512 &&
      sheets_[nextSheet_].position < scanPosition_) {
    AddSheet(sheets_[nextSheet_].name, 0, true);
    return;
  }
  AddSheet(std::string(), 0, false);
}

void CExcelFile::LogRow(uint32_t row) {
  if (record_ != nullptr) {
    record_->AddRowCell(row);
    return;
  }
  LogRows(row, 1);
}

void CExcelFile::LogRows(uint32_t row, uint32_t cells) {
  if (row == lastRow_) {
    rowRun_ += cells;
    return;
  }
  FlushRowLog();
  lastRow_ = row;
  rowRun_ = cells;
}

void CExcelFile::PassOn(const RecordedMessages& record) {
  for (const RecordedMessages::Entry& entry : record.Entries()) {
    if (entry.code != RecordedMessages::kRowRuns) {
      communicator_->SendText(entry.code, record.Texts()[entry.first]);
      continue;
    }
    for (uint32_t run = entry.first; run < entry.last; ++run)
      LogRows(record.Runs()[run].row, record.Runs()[run].cells);
  }
}

void CExcelFile::TakeOverFrom(CExcelFile& substream) {
  currentSheet_ = substream.currentSheet_;
  farthestSheet_ = substream.farthestSheet_;
  farthest_ = substream.farthest_;
  scanPosition_ = substream.scanPosition_;
  zeroedRecord_ = substream.zeroedRecord_;
  pendingArrays_ = std::move(substream.pendingArrays_);
  columnFormulas_ = std::move(substream.columnFormulas_);
}

void CExcelFile::DropWorkbook() {
  FinishWorkbook();
  QuitExcel();
  StartExcel();
  sheetSerial_ = 0;
  farthestSheet_ = nullptr;
  farthest_ = 0;
  columnFormulas_.clear();
}

void CExcelFile::FlushRowLog() {
  if (rowRun_ == 0) return;
  // One line per row of a sheet: the text is looked up on the first, not on each.
  if (rowLineFormat_.empty()) rowLineFormat_ = LoadText(*communicator_, ombrel_text::kCellsAtRow);
  communicator_->SendLog(FormatText(rowLineFormat_, {rowRun_, static_cast<int32_t>(lastRow_ + 1)}));
}

bool CExcelFile::SetCell(uint32_t row, uint32_t column, const CellValue& value) {
  if (!PrepareCell(row, column)) return false;
  if (!PutCell(value, *currentSheet_, row, column)) return false;
  LogRow(row);
  ++cellsWritten_;
  return true;
}

bool CExcelFile::SetFormulaCell(uint32_t row, uint32_t column, const std::string& formula,
                                const CellValue& cached, const FormulaShape* shape) {
  if (!PrepareCell(row, column)) return false;
  try {
    ss::Range cell =
        currentSheet_->Cells(static_cast<int32_t>(row + 1), static_cast<int32_t>(column + 1));
    const bool asGiven = WriteColumnFormula(cell, formula, cached);
    ColumnFormula& kept = columnFormulas_.at(cell.Column());
    if (asGiven && shape != nullptr && !shape->Empty() && row >= kept.patternRow &&
        formula.size() <= kMaxMovedFormulaLength) {
      kept.shape = *shape;
      kept.shapeRow = row;
    } else {
      kept.shape.Clear();
    }
  } catch (const std::exception&) {
    return false;  // refused: the cell is left as it was, empty
  }
  LogRow(row);
  ++cellsWritten_;
  return true;
}

bool CExcelFile::WriteColumnFormula(ss::Range& cell, const std::string& formula,
                                    const CellValue& cached) {
  const auto found = columnFormulas_.find(cell.Column());
  if (found != columnFormulas_.end() &&
      cell.WriteFormulaLike(found->second.pattern, formula, cached))
    return true;
  ss::FormulaPattern parsed(formula, cell.Row(), cell.Column());
  cell.WriteFormula(parsed, cached);
  const std::string_view given =
      std::string_view(formula).substr(!formula.empty() && formula[0] == '=' ? 1 : 0);
  const bool asGiven = parsed.TextAt(cell.Row(), cell.Column()) == given;
  columnFormulas_.insert_or_assign(
      cell.Column(), ColumnFormula{std::move(parsed), static_cast<uint32_t>(cell.Row() - 1), {}, 0});
  return asGiven;
}

// The kept bytes were entered as the pattern's own text at shapeRow, and the pattern was parsed
// at or above both rows: moving it down to `row` gives the text the moved bytes decode to, and
// no reference of it can pass the sheet's edge on the way.
bool CExcelFile::IsColumnFormulaMovedDown(uint32_t row, uint32_t column,
                                          std::span<const uint8_t> bytes) const {
  if (currentSheet_ == nullptr || MayHoldValue(row, column)) return false;
  const auto found = columnFormulas_.find(static_cast<int32_t>(column + 1));
  if (found == columnFormulas_.end()) return false;
  const ColumnFormula& kept = found->second;
  return !kept.shape.Empty() && row > kept.shapeRow && row >= kept.patternRow &&
         kept.shape.MovedDown(bytes, row - kept.shapeRow);
}

bool CExcelFile::SetMovedFormulaCell(uint32_t row, uint32_t column, const CellValue& cached) {
  try {
    ss::Range cell =
        currentSheet_->Cells(static_cast<int32_t>(row + 1), static_cast<int32_t>(column + 1));
    cell.WriteFormula(columnFormulas_.at(cell.Column()).pattern, cached);
  } catch (const std::exception&) {
    return false;
  }
  NoteValueAt(row, column);
  LogRow(row);
  ++cellsWritten_;
  return true;
}

bool CExcelFile::SetCachedResult(uint32_t row, uint32_t column, const CellValue& cached) {
  if (!PrepareCell(row, column)) return false;
  try {
    currentSheet_->Cells(static_cast<int32_t>(row + 1), static_cast<int32_t>(column + 1))
        .WriteValue(cached);
  } catch (const std::exception&) {
    return false;
  }
  LogRow(row);
  ++cellsWritten_;
  return true;
}

bool CExcelFile::SetMemberFormula(uint32_t row, uint32_t column, const std::string& formula) {
  if (currentSheet_ == nullptr) return false;
  NoteValueAt(row, column);
  try {
    // The cell's value stays as the formula's cached result.
    ss::Range cell =
        currentSheet_->Cells(static_cast<int32_t>(row + 1), static_cast<int32_t>(column + 1));
    cell.WriteFormula(formula, cell.Value());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void CExcelFile::SetNumberFormat(uint32_t row, uint32_t column, const std::string& code) {
  if (currentSheet_ == nullptr || refusedFormats_.count(code) != 0) return;
  try {
    currentSheet_->Cells(static_cast<int32_t>(row + 1), static_cast<int32_t>(column + 1))
        .SetNumberFormat(code);
  } catch (const std::exception&) {
    refusedFormats_.insert(code);
  }
}

void CExcelFile::LogRangeFormula(uint32_t firstRow, uint32_t firstColumn, uint32_t lastRow,
                                 uint32_t lastColumn) const {
  SendFormattedText(*communicator_, ENG_MSG_LOG, ombrel_text::kFormulasFromTo,
                    {static_cast<int32_t>(firstRow + 1), static_cast<int32_t>(firstColumn + 1),
                     static_cast<int32_t>(lastRow + 1), static_cast<int32_t>(lastColumn + 1)});
}

void CExcelFile::AddArrayFormula(uint32_t firstRow, uint32_t firstColumn, uint32_t lastRow,
                                 uint32_t lastColumn, const std::string& formula) {
  if (currentSheet_ == nullptr || lastRow < firstRow || lastColumn < firstColumn) return;
  LogRangeFormula(firstRow, firstColumn, lastRow, lastColumn);
  pendingArrays_.push_back({firstRow, firstColumn, lastRow, lastColumn, formula});
}

void CExcelFile::EnterArrayFormulas() {
  if (currentSheet_ != nullptr) {
    for (const ArrayFormula& array : pendingArrays_) {
      try {
        currentSheet_
            ->Range(currentSheet_->Cells(static_cast<int32_t>(array.firstRow + 1),
                                         static_cast<int32_t>(array.firstColumn + 1)),
                    currentSheet_->Cells(static_cast<int32_t>(array.lastRow + 1),
                                         static_cast<int32_t>(array.lastColumn + 1)))
            .SetFormulaArray(array.formula);
      } catch (const std::exception& error) {
        // A rectangle or formula the application refuses: its cells keep their cached results.
        ReportRefusal(error);
      }
    }
  }
  pendingArrays_.clear();
}

namespace {

// A relationship target: an absolute Windows path as a file URL, anything else as it is.
std::string LinkTarget(const std::string& path) {
  const bool absolute = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
  return absolute ? "file:///" + path : path;
}

}  // namespace

void CExcelFile::AddExternalLink(uint16_t number, const std::string& path,
                                 const std::vector<std::string>& sheetNames) {
  if (workbook_ == nullptr) return;
  try {
    workbook_->AddExternalLink(
        ss::ExternalLinkToSheets(std::to_string(number), sheetNames, LinkTarget(path)));
  } catch (const std::exception& error) {
    ReportRefusal(error);
  }
}

void CExcelFile::AddDefinedName(const std::string& name, const std::string& formula,
                                const std::optional<std::string>& scopeSheet, bool hidden) {
  if (workbook_ == nullptr) return;
  try {
    const ss::Worksheet* scope = scopeSheet ? &workbook_->Worksheets().Item(*scopeSheet) : nullptr;
    try {
      workbook_->Names().Add(name, formula, !hidden, scope);
    } catch (const ss::SpreadsheetError& refused) {
      // A refused formula is kept as #REF!, so that the formulas using the name stay valid; a
      // refused name is dropped.
      communicator_->SendLog(
          FormatExceptionText(*communicator_, &refused, ombrel_text::kGeneralError));
      if (refused.GetKind() == ss::SpreadsheetError::Kind::kFormula)
        workbook_->Names().Add(name, "=#REF!", !hidden, scope);
    }
  } catch (const std::exception& error) {
    ReportRefusal(error);
  }
}

void CExcelFile::SaveWorkbook(const std::filesystem::path& destination) {
  EnterArrayFormulas();
  if (workbook_ == nullptr)
    throw ss::SpreadsheetError(ss::SpreadsheetError::Kind::kSave,
                               "No worksheet was recovered: nothing to save.");
  workbook_->SaveAs(destination);
  // What the saved format could not hold (an .xls destination: cells past its sheet, formulas
  // it cannot express), in the application's words.
  for (const std::string& line : workbook_->LastSaveNotes().messages)
    communicator_->SendLog(Utf8ToUtf16(line));
}

void CExcelFile::FinishWorkbook() {
  if (application_ == nullptr) return;
  application_->SetDisplayAlerts(false);
  if (workbook_ != nullptr) workbook_->SetSaved(true);
}

void CExcelFile::QuitExcel() {
  FlushRowLog();
  rowRun_ = 0;
  pendingArrays_.clear();
  currentSheet_ = nullptr;
  workbook_ = nullptr;
  if (application_ != nullptr) application_->Quit();
  application_.reset();
}

}  // namespace kendor
