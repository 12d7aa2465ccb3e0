// run_support.h -- running libtessary.so as a host does, and reading outputs with openpyxl.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kendor/engine_abi.h"

namespace kendor::test {

struct HostMessage {
  int32_t code;
  std::string text;     // log lines, boxes
  int64_t number = -1;  // progress, stage, object count
};

struct RunRecord {
  int32_t result = 0;
  std::vector<HostMessage> messages;
  bool Has(int32_t code, const std::string& textPart) const;
  std::vector<int64_t> Stages() const;
};

// One EngineRun of libtessary.so with a recording host; with `stopAfter` >= 0 the host answers
// "stop" from that many stop queries on.
RunRecord RunTessary(const std::string& source, const std::string& destination,
                     int64_t stopAfter = -1, const TOptionsStruct* options = nullptr);

// The output of tests/xlsx_engine/workbook_cells.py with these arguments.
std::string RunCellsScript(const std::vector<std::string>& arguments);

// "matched nonempty" pairs for each (original, output), or {-1, -1} for an unreadable original.
std::vector<std::pair<int64_t, int64_t>> CompareCells(
    const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace kendor::test
