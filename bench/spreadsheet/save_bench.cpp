// save_bench.cpp -- builds and saves a 1,000,000-cell workbook through the API, beside a plain
// libxlsxwriter program writing the same cells the same way (shared strings, default mode).
#include <time.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "kendor/spreadsheet/application.h"

namespace {

constexpr int kRows = 100'000;
constexpr int kColumns = 10;
constexpr int kTextColumns = 2;  // the last columns hold short strings, the others numbers
constexpr int kRuns = 5;
constexpr double kTargetRatio = 1.0;  // saving must not be slower than the plain program

// Processor time of this process: on a shared machine it varies far less than wall time.
struct Clock {
  using time_point = double;
  // CLOCK_PROCESS_CPUTIME_ID sums every thread of the process, so a save that deflates on several
  // threads counts each thread's time.
  static double now() {
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }
};

double Seconds(Clock::time_point start) { return Clock::now() - start; }

// Wall time: saving deflates on several threads, which processor time adds up instead.
double WallNow() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Both programs take their values from these two functions, so they write the same cells.
double NumberAt(int row, int column) { return row * 0.25 + column; }
std::string TextAt(int row, int column) {
  return "r" + std::to_string(row) + "c" + std::to_string(column);
}

// build and save are CPU seconds from Clock; saveWall is wall seconds from WallNow.
struct ApiTimes {
  double build;
  double save;
  double saveWall;
};

ApiTimes RunApi(const std::filesystem::path& file) {
  // The clock starts before the Application is made, so creating it counts as build time.
  const auto start = Clock::now();
  kendor::spreadsheet::Application application;
  kendor::spreadsheet::Workbook& workbook = application.Workbooks().Add();
  kendor::spreadsheet::Worksheet& sheet = workbook.ActiveSheet();
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      // With 10 columns and 2 text columns, columns 9 and 10 get strings and columns 1 to 8 get
      // numbers.
      if (column > kColumns - kTextColumns) {
        sheet.Cells(row, column).SetValue2(kendor::spreadsheet::Variant(TextAt(row, column)));
      } else {
        sheet.Cells(row, column).SetValue2(NumberAt(row, column));
      }
    }
  }
  const double build = Seconds(start);
  const auto saveStart = Clock::now();
  const double saveWallStart = WallNow();
  workbook.SaveAs(file);
  const double save = Seconds(saveStart);
  return {build, save, WallNow() - saveWallStart};
}

double RunPlain(const std::filesystem::path& file) {
  const auto start = Clock::now();
  // libxlsxwriter writes the file in workbook_close, so the whole write falls inside the timed
  // span. Its rows and columns are 0-based, hence the row - 1 and column - 1 below.
  lxw_workbook* workbook = workbook_new(file.c_str());
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, nullptr);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (column > kColumns - kTextColumns) {
        worksheet_write_string(worksheet, row - 1, column - 1, TextAt(row, column).c_str(),
                               nullptr);
      } else {
        worksheet_write_number(worksheet, row - 1, column - 1, NumberAt(row, column), nullptr);
      }
    }
  }
  // A failed close is only reported; its time still competes for the best.
  if (workbook_close(workbook) != LXW_NO_ERROR) std::fprintf(stderr, "plain write failed\n");
  return Seconds(start);
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / "kendor-save-bench";
  std::filesystem::create_directories(folder);
  // 1e9 stands for no result yet. bestBuild and bestSave are taken from the same run as bestApi,
  // so together they add up to it.
  double bestApi = 1e9, bestBuild = 0, bestSave = 0, bestSaveWall = 1e9, bestPlain = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    const ApiTimes api = RunApi(folder / "api.xlsx");
    if (api.build + api.save < bestApi) {
      bestApi = api.build + api.save;
      bestBuild = api.build;
      bestSave = api.save;
    }
    // The best wall time is chosen on its own and may come from a different run than the best CPU
    // time.
    bestSaveWall = std::min(bestSaveWall, api.saveWall);
    bestPlain = std::min(bestPlain, RunPlain(folder / "plain.xlsx"));
  }
  std::printf("cells                   %d (%d rows x %d columns, %d of them short strings)\n",
              kRows * kColumns, kRows, kColumns, kRows * kTextColumns);
  std::printf("API build + save        %.3f s CPU (build %.3f s, save %.3f s), best of %d\n",
              bestApi, bestBuild, bestSave, kRuns);
  std::printf("API save wall time      %.3f s, best of %d (one sheet: one thread)\n", bestSaveWall,
              kRuns);
  std::printf("plain libxlsxwriter     %.3f s CPU, best of %d\n", bestPlain, kRuns);
  // The ratio compares CPU times. For example, 1.8 s for the API against 2.0 s plain prints 0.90.
  // The program exits 0 whatever the ratio.
  std::printf("ratio                   %.2f (target <= %.1f)\n", bestApi / bestPlain, kTargetRatio);
  // The sizes are those of the last run's files, read before the folder is removed.
  std::printf("file sizes              %ju bytes (API), %ju bytes (plain)\n",
              static_cast<uintmax_t>(std::filesystem::file_size(folder / "api.xlsx")),
              static_cast<uintmax_t>(std::filesystem::file_size(folder / "plain.xlsx")));
  std::filesystem::remove_all(folder);
  return 0;
}
