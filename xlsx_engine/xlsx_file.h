// xlsx_file.h -- tessary's repair object: the run's communicator, options and number formats.
#pragma once

#include <memory>
#include <vector>

#include "communicator.h"
#include "options.h"
#include "xlsx_defs.h"

namespace kendor {

struct CellStyleLooks;

// One package repair: the run's communicator, options, and what the workbook's parts defined.
class CXLSXFile5 {
 public:
  // What a run uses when the host passes no options record.
  static COptions DefaultOptions() { return {0, 1, 1, 1}; }

  explicit CXLSXFile5(const CCommunicator& communicator)
      : communicator_(communicator), options_(DefaultOptions()) {}
  // The same run's file speaking through another communicator: what a worksheet recovered on
  // a thread of its own uses, with copies of the run's options, formats and tables.
  CXLSXFile5(const CXLSXFile5& run, const CCommunicator& communicator)
      : communicator_(communicator),
        options_(run.options_),
        numberFormats_(run.numberFormats_),
        cellStyleFormats_(run.cellStyleFormats_),
        cellFormats_(run.cellFormats_),
        cellLooks_(run.cellLooks_),
        tables_(run.tables_) {}
  CXLSXFile5(const CXLSXFile5&) = delete;
  CXLSXFile5& operator=(const CXLSXFile5&) = delete;

  const CCommunicator& Communicator() const { return communicator_; }
  COptions& Options() { return options_; }
  const COptions& Options() const { return options_; }

  NumberFormatMap& NumberFormats() { return numberFormats_; }
  const NumberFormatMap& NumberFormats() const { return numberFormats_; }
  std::vector<XLSX_CELLSTYLE_XF>& CellStyleFormats() { return cellStyleFormats_; }
  const std::vector<XLSX_CELLSTYLE_XF>& CellStyleFormats() const { return cellStyleFormats_; }
  std::vector<XLSX_CELL_XF>& CellFormats() { return cellFormats_; }
  const std::vector<XLSX_CELL_XF>& CellFormats() const { return cellFormats_; }

  // The looks of the cell formats (cell_styles.h); null before they are read.
  const CellStyleLooks* CellLooks() const { return cellLooks_.get(); }
  void SetCellLooks(std::shared_ptr<const CellStyleLooks> looks) { cellLooks_ = std::move(looks); }

  // The tables of the workbook's sheets, for formulas that name them.
  std::vector<TableDefinition>& Tables() { return tables_; }
  const std::vector<TableDefinition>& Tables() const { return tables_; }

  // Empties the number-format map and both format lists (start of a run).
  void ClearFormats() {
    numberFormats_.clear();
    cellStyleFormats_.clear();
    cellFormats_.clear();
    cellLooks_.reset();
  }

 private:
  const CCommunicator& communicator_;
  COptions options_;
  NumberFormatMap numberFormats_;
  std::vector<XLSX_CELLSTYLE_XF> cellStyleFormats_;
  std::vector<XLSX_CELL_XF> cellFormats_;
  std::shared_ptr<const CellStyleLooks> cellLooks_;  // shared with the worksheets' threads
  std::vector<TableDefinition> tables_;
};

}  // namespace kendor
