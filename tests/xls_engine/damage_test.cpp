// The damage suite: one built workbook under each kind of damage, with the share of its cells
// that must still come back (measured, with a margin; a drop means a regression).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "damage_kinds.h"
#include "test_support.h"

namespace kendor::test {
namespace {

// Three sheets of numbers, shared strings, RK values, booleans and formulas, large enough for
// several sectors of every structure.
WorkbookLayout DamageWorkbook() {
  WorkbookLayout layout;
  for (int i = 0; i < 300; ++i) layout.sharedStrings.push_back("text " + std::to_string(i));
  for (int s = 0; s < 3; ++s) {
    SheetLayout sheet{"Sheet " + std::to_string(s + 1), {}};
    for (uint16_t row = 0; row < 150; ++row) {
      sheet.records.push_back({0x0203, NumberBody(row, 0, row * 1.5 + s).Get()});
      sheet.records.push_back({0x00FD, LabelSstBody(row, 1, (row * 7u + s) % 300).Get()});
      sheet.records.push_back({0x027E, RkBody(row, 2, static_cast<uint32_t>(row) << 2 | 2).Get()});
      sheet.records.push_back({0x0205, BoolErrBody(row, 3, row % 2, 0).Get()});
      const Bytes tokens = {
          0x24, static_cast<uint8_t>(row), static_cast<uint8_t>(row >> 8), 0x00, 0xC0, 0x1E, 2, 0,
          0x05};
      sheet.records.push_back({0x0006, FormulaBody(row, 4, CachedNumber(row * 3.0), tokens).Get()});
    }
    layout.sheets.push_back(sheet);
  }
  return layout;
}

// Least share of the cells each kind must give back.
const std::map<std::string, double> kThresholds = {
    {"truncated-75", 0.70},
    {"truncated-50", 0.42},
    {"truncated-25", 0.15},
    {"allocation-table-zeroed", 0.99},
    {"directory-zeroed", 0.99},
    {"header-zeroed", 0.99},
    {"block-4k-zeroed", 0.86},
    // A flipped bit that gives a cell the address of an earlier one opens a sheet with a default
    // name for the rest of that sheet's cells (they are recovered, under another name): the
    // cell-by-cell comparison counts them as missing from their sheet and extra in the other.
    {"bit-flips", 0.48},
    {"bare-stream", 1.0},
};

TEST(OmbrelDamage, EachKindGivesBackItsShareOfCells) {
  ScratchFolder folder;
  const WorkbookLayout layout = DamageWorkbook();
  const Bytes stream = BuildWorkbookStream(layout);
  const Bytes intact = BuildCompoundFile({{u"Workbook", stream}});
  WriteFile(folder.File("intact.xls"), intact);
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> kinds;
  for (const DamagedFile& damaged : DamageKinds(intact, stream)) {
    const std::string source = folder.File(damaged.kind + ".xls");
    WriteFile(source, damaged.bytes);
    RunRepair(source, folder.File(damaged.kind + ".xlsx"));
    pairs.emplace_back(folder.File("intact.xls"), folder.File(damaged.kind + ".xlsx"));
    kinds.push_back(damaged.kind);
  }
  const std::vector<Comparison> results = CompareWorkbooks(pairs);
  ASSERT_EQ(results.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i]);
    ASSERT_GT(results[i].expected, 0) << results[i].status << " " << results[i].misses;
    const double share =
        static_cast<double>(results[i].matched) / static_cast<double>(results[i].expected);
    std::printf("%-26s %5ld/%-5ld %6.2f%%\n", kinds[i].c_str(), results[i].matched,
                results[i].expected, share * 100);
    EXPECT_GE(share, kThresholds.at(kinds[i])) << results[i].status << " " << results[i].misses;
  }
}

}  // namespace
}  // namespace kendor::test
