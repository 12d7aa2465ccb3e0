// xls_save_bench.cpp -- saves the same 960,000 cells (60,000 rows x 16 columns, inside the
// Excel 97-2003 sheet) as .xls and as .xlsx in one program: time and peak memory of each save.
// The .xls save must not be slower than the .xlsx save.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "kendor/spreadsheet/application.h"

namespace {

constexpr int kRows = 60'000;
constexpr int kColumns = 16;
constexpr int kTextColumns = 4;     // short strings, a quarter of them repeated
constexpr int kFormulaColumns = 2;  // a formula over the row's numbers, with its cached result
constexpr int kRuns = 3;

double CpuSeconds() {
  timespec now = {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A field of /proc/self/status in KiB (VmRSS now, VmHWM the peak since the last reset).
long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Starts a new peak: writing 5 to clear_refs resets VmHWM to the current resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// "<first><a><second><b>", built by appending (GCC 12 warns falsely on chains of operator+).
std::string Joined(const char* first, int a, const char* second, int b) {
  std::string text(first);
  text.append(std::to_string(a)).append(second).append(std::to_string(b));
  return text;
}

void Build(kendor::spreadsheet::Worksheet& sheet) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      auto cell = sheet.Cells(row, column);
      if (column > kColumns - kTextColumns) {
        const int key = column % 4 == 0 ? row % 100 : row;
        cell.SetValue2(kendor::spreadsheet::Variant(Joined("r", key, "c", column)));
      } else if (column > kColumns - kTextColumns - kFormulaColumns) {
        cell.SetValue2(row * 2.5);
        cell.SetFormula(Joined("=A", row, "+B", row));
      } else {
        cell.SetValue2(column % 2 == 0 ? row * 0.25 + column : static_cast<double>(row));
      }
    }
  }
}

struct SaveFigures {
  double seconds = 1e9;   // best CPU time of the runs
  long peakExtraKib = 0;  // peak resident size above the size before the save
  uintmax_t bytes = 0;
};

void Measure(kendor::spreadsheet::Workbook& workbook, const std::filesystem::path& file,
             SaveFigures& figures) {
  const long before = StatusKib("VmRSS");
  ResetPeak();
  const double start = CpuSeconds();
  workbook.SaveAs(file);
  figures.seconds = std::min(figures.seconds, CpuSeconds() - start);
  figures.peakExtraKib = std::max(figures.peakExtraKib, StatusKib("VmHWM") - before);
  figures.bytes = std::filesystem::file_size(file);
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / "kendor-xls-save-bench";
  std::filesystem::create_directories(folder);
  kendor::spreadsheet::Application application;
  kendor::spreadsheet::Workbook& workbook = application.Workbooks().Add();
  Build(workbook.ActiveSheet());
  const long modelKib = StatusKib("VmRSS");
  SaveFigures xls, xlsx;
  for (int run = 0; run < kRuns; ++run) {
    Measure(workbook, folder / "cells.xlsx", xlsx);
    Measure(workbook, folder / "cells.xls", xls);
  }
  std::printf("cells         %d (%d rows x %d columns: %d text, %d formula columns)\n",
              kRows * kColumns, kRows, kColumns, kTextColumns, kFormulaColumns);
  std::printf("model         %ld KiB resident before the saves\n", modelKib);
  std::printf(".xlsx save    %.3f s CPU, peak +%ld KiB, %ju bytes (best of %d)\n", xlsx.seconds,
              xlsx.peakExtraKib, xlsx.bytes, kRuns);
  std::printf(".xls save     %.3f s CPU, peak +%ld KiB, %ju bytes (best of %d)\n", xls.seconds,
              xls.peakExtraKib, xls.bytes, kRuns);
  std::printf("ratio         %.2f (.xls time / .xlsx time, target <= 1.0)\n",
              xls.seconds / xlsx.seconds);
  std::printf("dropped       %lld cells, %lld formulas as values\n",
              static_cast<long long>(workbook.LastSaveNotes().cellsOutsideSheet),
              static_cast<long long>(workbook.LastSaveNotes().formulasAsValues));
  std::filesystem::remove_all(folder);
  return xls.seconds <= xlsx.seconds ? 0 : 1;
}
