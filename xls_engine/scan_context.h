// scan_context.h -- what every record reader of one scan shares.
#pragma once

#include "cell_formats.h"
#include "code_page.h"
#include "communicator.h"
#include "formula_source.h"
#include "options.h"
#include "output.h"
#include "shared_formulas.h"
#include "workbook_links.h"

namespace kendor {

// BIFF version codes, tried in this order by readers that depend on the version.
constexpr int kBiffVersions[] = {80, 70, 50, 40, 30};

struct ScanContext {
  ScanContext(CExcelFile& excel, const COptions& scanOptions, const CCommunicator& host)
      : output(excel), options(scanOptions), communicator(host) {}

  CExcelFile& output;
  const COptions& options;
  const CCommunicator& communicator;
  CodePageDecoder codePage;
  WorkbookLinks links;
  LinksFormulaContext formulaContext{links, codePage};
  SharedFormulas sharedFormulas;
  CellFormats cellFormats;
  int bofsSeen = 0;           // in the sheet-list pass: formats belong to the first substream
  bool biff4OrOlder = false;  // a BIFF3 or BIFF4 BOF was met
  bool codePageSeen = false;
  bool dateModeSeen = false;
  int globalsVersion = 0;  // from the globals BOF, 0 until one is met
  // Scratch space of the formula reader, kept so that each record costs no allocation.
  std::vector<uint8_t> formulaBytes;
  FormulaShape formulaShape;
};

}  // namespace kendor
