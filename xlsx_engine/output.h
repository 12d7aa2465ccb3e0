// output.h -- building the recovered workbook in the spreadsheet application and saving it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "kendor/spreadsheet/application.h"
#include "xlsx_defs.h"
#include "xlsx_file.h"

namespace kendor {

// What the output step achieved.
struct OutputResult {
  uint64_t worksheets = 0;  // worksheets handed to the cell recovery
  bool saved = false;       // the workbook was written to the destination
};

// Builds the workbook from the parts read in stage 3 (one worksheet per sheet entry, then one
// per worksheet file no entry took) and saves it to `destination` in the format its extension
// names. Errors are reported to the host; never throws.
OutputResult WriteWorkbook(CXLSXFile5& file, const std::string& workFolder,
                           const PackageParts& parts, const std::string& destination);

// The worksheet at 0-based `index`, adding worksheets after the last one when there are fewer.
spreadsheet::Worksheet& WorksheetAt(spreadsheet::Worksheets& worksheets, int32_t index);

// Names the worksheet; a refused name is reported and the old name stays.
bool SetSheetName(const CXLSXFile5& file, spreadsheet::Worksheet& sheet, const std::string& name);

// Reports an exception caught by a run: "Error 2" with its message, or "Error 3" for one that
// is not a std::exception (null), boxed and as a message box.
void ReportRunException(const CCommunicator& communicator, const std::exception* error);

// The application's major version from its version text ("16.0" gives 16); 12 when the text
// holds no number.
int32_t SpreadsheetMajorVersion(const std::string& versionText);

}  // namespace kendor
