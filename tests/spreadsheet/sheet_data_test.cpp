// sheet_data_test.cpp -- the cell store finds every cell, whatever order the cells came in.
#include "sheet_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kendor::spreadsheet::detail {
namespace {

using Position = std::pair<int32_t, int32_t>;  // 0-based row, column

double NumberAt(const Position& position) { return position.first * 16384.0 + position.second; }

std::vector<Position> Grid(int32_t rows, int32_t columns) {
  std::vector<Position> positions;
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = 0; column < columns; ++column) positions.emplace_back(row, column);
  }
  return positions;
}

// Cells in row-major order are indexed by row; the first cell out of order, or a row far below
// the others, moves the sheet to its table. Every cell must be found before and after, once,
// with its own value, and none that was not added.
TEST(SheetData, FindsEachCellOnceWhateverOrderTheyCameIn) {
  struct Case {
    const char* name;
    std::vector<Position> added;
  };
  std::vector<Position> inOrderThenEarlier = Grid(300, 5);
  inOrderThenEarlier.emplace_back(0, 7);
  inOrderThenEarlier.emplace_back(150, 9);
  std::vector<Position> reversed = Grid(40, 3);
  std::reverse(reversed.begin(), reversed.end());
  const std::vector<Position> rowsWithGaps = {{0, 2}, {0, 5}, {3, 0}, {3, 1}, {9, 4}, {10, 0}};
  const std::vector<Position> farBelow = {{0, 0}, {1, 3}, {1'048'575, 16383}, {1'048'575, 0}};
  const Case cases[] = {{"in order", Grid(300, 5)},
                        {"in order, then earlier cells", inOrderThenEarlier},
                        {"reversed", reversed},
                        {"rows with gaps", rowsWithGaps},
                        {"a row far below", farBelow}};
  const std::vector<Position> absent = {{0, 1}, {2, 0}, {5, 5}, {11, 0}, {299, 5}, {100'000, 0}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SheetData data;
    for (const Position& position : test.added) {
      CellRecord& cell = data.FindOrAdd(position.first, position.second);
      EXPECT_EQ(cell.kind, CellKind::kEmpty);
      data.SetValue(cell, Variant(NumberAt(position)));
      // Asking again gives the same cell rather than a second one.
      EXPECT_EQ(&data.FindOrAdd(position.first, position.second), &cell);
    }
    EXPECT_EQ(data.Size(), test.added.size());
    for (const Position& position : test.added) {
      const CellRecord* cell = data.Find(position.first, position.second);
      ASSERT_NE(cell, nullptr) << position.first << "," << position.second;
      // Copied out first: the record is packed, so a reference to its number may be misaligned.
      const double number = cell->number;
      EXPECT_EQ(number, NumberAt(position));
    }
    for (const Position& position : absent) {
      if (std::find(test.added.begin(), test.added.end(), position) != test.added.end()) continue;
      EXPECT_EQ(data.Find(position.first, position.second), nullptr)
          << position.first << "," << position.second;
    }
    std::vector<Position> sorted = test.added;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Position> listed;
    for (const uint32_t index : data.RowMajorOrder()) {
      listed.emplace_back(data.At(index).row, data.At(index).column);
    }
    EXPECT_EQ(listed, sorted);
  }
}

// A short text met again is kept once; every cell still reads its own text, also past the point
// where the store stops remembering new texts, and for texts too long to be looked up.
TEST(SheetData, CellsReadBackTheirTextsWhenTextsRepeat) {
  SheetData data;
  std::vector<std::string> texts;
  const std::string longText(100, 'x');
  for (int32_t row = 0; row < 120'000; ++row) {
    // Distinct texts first (more than the store remembers), then repeats of early and late ones.
    const int32_t number = row < 80'000 ? row : (row * 7919) % 80'000;
    texts.push_back(row % 1000 == 0 ? longText + std::to_string(number % 3)
                                    : "t" + std::to_string(number));
    data.SetValue(data.FindOrAdd(row, 0), Variant(texts.back()));
  }
  for (int32_t row = 0; row < 120'000; ++row) {
    ASSERT_EQ(data.TextOf(*data.Find(row, 0)), texts[static_cast<std::size_t>(row)]) << row;
  }
}

}  // namespace
}  // namespace kendor::spreadsheet::detail
