// cell_recovery_fixture.h -- a worksheet recovered from a written part, with the log it gave.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_recovery.h"
#include "kendor/unicode.h"
#include "package_builder.h"
#include "text_ids.h"

namespace kendor {

// Collects the UTF-16 text of each log and boxed-log message, as UTF-8, into the string vector
// passed as context; every other message code is ignored, and each call returns 0.
inline int32_t RecordLog(int32_t code, uintptr_t arg, void* context) {
  if (code == ENG_MSG_LOG || code == ENG_MSG_LOG_BOXED) {
    static_cast<std::vector<std::string>*>(context)->push_back(
        Utf16ToUtf8(reinterpret_cast<const char16_t*>(arg)));
  }
  return 0;
}

class CellRecoveryTest : public ::testing::Test {
 protected:
  // Writes the part to sheet.xml in the scratch folder, recovers it into sheet_ and returns the
  // count of cells that RecoverWorksheet gives.
  uint64_t Recover(const std::string& sheetXml) {
    const std::string path = (folder_ / "sheet.xml").string();
    test::WriteFile(path, sheetXml);
    return RecoverWorksheet(file_, path, strings_, sheet_);
  }
  spreadsheet::Range Cell(const char* reference) { return sheet_.Range(reference); }

  std::vector<std::string> log_;
  // log_ is declared above, so it exists before the communicator keeps its address; file_,
  // declared below, is built on this communicator.
  CCommunicator communicator_{RecordLog, &log_, TessaryApp()};
  CXLSXFile5 file_{communicator_};
  test::ScratchFolder folder_{"cells"};
  std::vector<std::string> strings_{"zero", "one", "two"};
  spreadsheet::Application application_;
  spreadsheet::Worksheet& sheet_ = application_.Workbooks().Add().Worksheets().Item(1);
};

}  // namespace kendor
