// cell_memory_bench.cpp -- bytes per cell for 1,000,000 numeric cells and 1,000,000 short
// strings, measured as heap growth while the cells are entered through the API.
#include <malloc.h>

#include <cstdio>
#include <string>

#include "kendor/spreadsheet/application.h"

namespace {

constexpr int kRows = 100'000;
constexpr int kColumns = 10;
constexpr double kCells = double{kRows} * kColumns;
constexpr double kTargetNumericBytes = 48;

// mallinfo2 from glibc: bytes in allocated ordinary chunks plus bytes in mmapped blocks. It is
// called twice, so the two fields come from separate snapshots.
std::size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

template <typename Fill>
double BytesPerCell(Fill&& fill) {
  kendor::spreadsheet::Application application;
  kendor::spreadsheet::Workbook& workbook = application.Workbooks().Add();
  kendor::spreadsheet::Worksheet& sheet = workbook.ActiveSheet();
  // The snapshot is taken after the application, workbook and sheet exist, so only the growth
  // caused by entering cells is counted.
  const std::size_t before = HeapInUse();
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) fill(sheet.Cells(row, column), row, column);
  }
  // The growth is divided by the 1,000,000 cells, so 48,000,000 more bytes in use reads as 48 per
  // cell.
  return static_cast<double>(HeapInUse() - before) / kCells;
}

}  // namespace

int main() {
  const double numeric = BytesPerCell([](kendor::spreadsheet::Range cell, int row, int column) {
    cell.SetValue(row * 0.5 + column);
  });
  const double strings = BytesPerCell([](kendor::spreadsheet::Range cell, int row, int column) {
    cell.SetValue(kendor::spreadsheet::Variant(std::string("r") + std::to_string(row) + "c" +
                                               std::to_string(column)));
  });
  std::printf("cells                     %.0f (%d rows x %d columns)\n", kCells, kRows, kColumns);
  std::printf("numeric cells             %.1f bytes per cell (target <= %.0f)\n", numeric,
              kTargetNumericBytes);
  std::printf("short strings (~8 chars)  %.1f bytes per cell\n", strings);
  // The exit status depends only on the numeric figure: 1 when it exceeds 48 bytes per cell. The
  // string figure is printed only.
  return numeric <= kTargetNumericBytes ? 0 : 1;
}
