// xlsx_writer.cpp -- hands the model's cells to libxlsxwriter in row order.
#include "xlsx_writer.h"

#include <xlsxwriter.h>

#include <string>
#include <vector>

#include "cell_reference.h"
#include "kendor/spreadsheet/application.h"
#include "number_format.h"
#include "sheet_data.h"

namespace kendor::spreadsheet::detail {
namespace {

// Past this many cells a sheet part may outgrow 4 GiB, which needs ZIP64 records.
constexpr uint64_t kZip64CellThreshold = 10'000'000;

// Owns one libxlsxwriter workbook from construction until Write hands it to workbook_close. After
// that, lxw_ is null, so the destructor frees nothing twice.
class XlsxWriter {
 public:
  XlsxWriter(const Workbook& workbook, const std::filesystem::path& file) : workbook_(workbook) {
    uint64_t cellCount = 0;
    // Worksheets are numbered from 1. The count adds up every sheet's stored cells. For example,
    // sheets of 4, 4 and 3 million cells give 11 million, which is over the threshold, so ZIP64 is
    // turned on.
    for (int32_t i = 1; i <= workbook.Worksheets().Count(); ++i) {
      cellCount += workbook.Worksheets().Item(i).Data().Size();
    }
    lxw_workbook_options options = {};
    // With constant_memory off, the library keeps each sheet in memory, so cells may be written in
    // any order within a sheet.
    options.constant_memory = LXW_FALSE;
    options.use_zip64 = cellCount > kZip64CellThreshold ? LXW_TRUE : LXW_FALSE;
    lxw_ = workbook_new_opt(file.c_str(), &options);
    if (lxw_ == nullptr) throw SpreadsheetError("the workbook writer could not start.");
    // There is one slot per format id, filled lazily by Format. Null means the lxw format has not
    // been created yet.
    formats_.assign(workbook.Formats().Count(), nullptr);
  }

  ~XlsxWriter() {
    if (lxw_ != nullptr) lxw_workbook_free(lxw_);
  }
  XlsxWriter(const XlsxWriter&) = delete;
  XlsxWriter& operator=(const XlsxWriter&) = delete;

  void Write() {
    const auto& worksheets = workbook_.Worksheets();
    for (int32_t i = 1; i <= worksheets.Count(); ++i) WriteSheet(worksheets.Item(i));
    lxw_workbook* closing = lxw_;
    lxw_ = nullptr;  // workbook_close frees it whatever happens
    const lxw_error error = workbook_close(closing);
    if (error != LXW_NO_ERROR) throw SpreadsheetError(lxw_strerror(error));
  }

 private:
  // The general id maps to a null format, which is the library's default. Any other id gets one
  // lxw format, created on first use with the workbook's number-format code and reused for every
  // later cell with that id.
  lxw_format* Format(uint32_t id) {
    if (id == FormatTable::kGeneralId) return nullptr;
    if (formats_[id] == nullptr) {
      formats_[id] = workbook_add_format(lxw_);
      if (formats_[id] == nullptr) throw SpreadsheetError("out of memory for number formats.");
      format_set_num_format(formats_[id], workbook_.Formats().Code(id).c_str());
    }
    return formats_[id];
  }

  void WriteSheet(const Worksheet& sheet) {
    lxw_worksheet* worksheet = workbook_add_worksheet(lxw_, sheet.Name().c_str());
    if (worksheet == nullptr) {
      throw SpreadsheetError("the sheet \"" + sheet.Name() + "\" could not be added.");
    }
    // Sheets are matched by identity, not by name.
    if (&sheet == &workbook_.ActiveSheet()) worksheet_activate(worksheet);
    const SheetData& data = sheet.Data();
    // Row-major order puts an array's top-left cell before its other members. The master write
    // then pads the range with zeros before the members replace them.
    for (const uint32_t index : data.RowMajorOrder()) {
      const CellRecord& cell = data.At(index);
      const lxw_error error = WriteCell(worksheet, data, cell);
      if (error != LXW_NO_ERROR) {
        // The record's row and column are 0-based and CellAddress takes 1-based ones, so row 0,
        // column 2 is reported through CellAddress(1, 3).
        throw SpreadsheetError("cell " + sheet.Name() + "!" +
                               CellAddress(static_cast<int32_t>(cell.row) + 1, cell.column + 1) +
                               " could not be written: " + lxw_strerror(error));
      }
    }
  }

  // Array membership is checked before HasFormula, so a member of an array never writes a formula
  // of its own. A plain formula carries its cached result according to the cell's kind, and every
  // other cell goes to WriteValue.
  lxw_error WriteCell(lxw_worksheet* worksheet, const SheetData& data, const CellRecord& cell) {
    const lxw_row_t row = cell.row;
    const lxw_col_t column = cell.column;
    lxw_format* format = Format(cell.formatId);
    if ((cell.flags & CellRecord::kArrayMember) != 0) {
      const ArrayFormula& array = data.Array(cell.formulaId);
      // Only the top-left cell of the range writes the formula, spanning firstRow..lastRow and
      // firstColumn..lastColumn.
      const bool master =
          cell.row == static_cast<uint32_t>(array.firstRow) && cell.column == array.firstColumn;
      if (master) {
        // The writer pads the rest of the array with zeros; its cells follow in row order and
        // replace them with their own cached results.
        const std::string text = "{=" + array.text + "}";
        // A master whose cached result is not a number caches 0.
        const double cached = cell.kind == CellKind::kNumber ? cell.number : 0;
        return worksheet_write_array_formula_num(
            worksheet, row, column, static_cast<lxw_row_t>(array.lastRow),
            static_cast<lxw_col_t>(array.lastColumn), text.c_str(), format, cached);
      }
      // The other members write only their value, replacing the padding at their position.
      return WriteValue(worksheet, data, cell, format);
    }
    if (data.HasFormula(cell)) {
      const char* text = data.FormulaOf(cell).c_str();
      switch (cell.kind) {
        case CellKind::kNumber:
          return worksheet_write_formula_num(worksheet, row, column, text, format, cell.number);
        case CellKind::kText:
          return worksheet_write_formula_str(worksheet, row, column, text, format,
                                             data.TextOf(cell).data());
        case CellKind::kBoolean:
          return worksheet_write_formula_str(worksheet, row, column, text, format,
                                             cell.boolean ? "TRUE" : "FALSE");
        case CellKind::kError:
          // The temporary string lives until the call returns, so its c_str() stays valid for the
          // call.
          return worksheet_write_formula_str(worksheet, row, column, text, format,
                                             std::string(ErrorText(cell.error)).c_str());
        // A formula with no cached result is written without one, since the package asks for
        // recalculation on load.
        case CellKind::kEmpty:
          break;
      }
      return worksheet_write_formula(worksheet, row, column, text, format);
    }
    return WriteValue(worksheet, data, cell, format);
  }

  static lxw_error WriteValue(lxw_worksheet* worksheet, const SheetData& data,
                              const CellRecord& cell, lxw_format* format) {
    const lxw_row_t row = cell.row;
    const lxw_col_t column = cell.column;
    switch (cell.kind) {
      case CellKind::kNumber:
        return worksheet_write_number(worksheet, row, column, cell.number, format);
      case CellKind::kText:
        // Texts are stored NUL-terminated.
        return worksheet_write_string(worksheet, row, column, data.TextOf(cell).data(), format);
      case CellKind::kBoolean:
        return worksheet_write_boolean(worksheet, row, column, cell.boolean ? 1 : 0, format);
      case CellKind::kError: {
        // The writer has no plain error cell: the error literal as a formula yields the same
        // error, with the error as its cached result.
        const std::string text(ErrorText(cell.error));
        return worksheet_write_formula_str(worksheet, row, column, text.c_str(), format,
                                           text.c_str());
      }
      case CellKind::kEmpty:
        break;
    }
    // An empty cell is written only to keep a non-general format. With the general format, nothing
    // is written and success is returned.
    return format == nullptr ? LXW_NO_ERROR : worksheet_write_blank(worksheet, row, column, format);
  }

  const Workbook& workbook_;
  lxw_workbook* lxw_ = nullptr;
  std::vector<lxw_format*> formats_;
};

}  // namespace

// If Write throws before closing, the destructor frees the unfinished workbook. A failing close
// throws after the library has already freed it.
void WriteXlsx(const Workbook& workbook, const std::filesystem::path& file) {
  XlsxWriter writer(workbook, file);
  writer.Write();
}

}  // namespace kendor::spreadsheet::detail
