// Every intact .xls of the shared corpus that xlrd reads: the repaired workbook must hold the
// original's non-empty cell values at the same sheet and address (a formula cell counts when the
// output has a formula there): at least 99% on average and 95% for each file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "test_support.h"

namespace kendor::test {
namespace {

// Files below 95% for a reason the repair cannot mend, with that reason.
const std::map<std::string, std::string> kKnownShortfalls = {
    {"poi__44958.xls",
     "what-if data tables: their cells hold only a table reference, no formula to write"},
    {"poi__44958_1.xls",
     "what-if data tables: their cells hold only a table reference, no formula to write"},
    {"poi__testArraysAndTables.xls", "what-if data tables (its \"Tables\" part), as above"},
};

TEST(OmbrelCorpus, RepairedWorkbooksHoldTheOriginalCells) {
  ScratchFolder folder;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator(KENDOR_CORPUS_DIR))
    if (entry.path().extension() == ".xls") sources.push_back(entry.path());
  std::sort(sources.begin(), sources.end());
  ASSERT_FALSE(sources.empty()) << "no corpus at " << KENDOR_CORPUS_DIR;
  for (const auto& source : sources) {
    const std::string output = folder.File(source.stem().string() + ".xlsx");
    RunRepair(source.string(), output);
    pairs.emplace_back(source.string(), output);
  }
  double ratioSum = 0;
  int files = 0;
  for (const Comparison& result : CompareWorkbooks(pairs)) {
    if (result.status == "unreadable-original" || result.expected == 0) continue;
    const double ratio = static_cast<double>(result.matched) / static_cast<double>(result.expected);
    ratioSum += ratio;
    ++files;
    const std::string name = std::filesystem::path(result.file).filename().string();
    if (ratio < 1.0)
      std::printf("%-50s %6ld/%-6ld %6.2f%%  %s\n", name.c_str(), result.matched, result.expected,
                  ratio * 100, result.misses.substr(0, 120).c_str());
    if (kKnownShortfalls.count(name) != 0) continue;
    EXPECT_GE(ratio, 0.95) << name << " (" << result.status << "): " << result.misses;
  }
  ASSERT_GT(files, 100);
  std::printf("%d files, average %.3f%%\n", files, ratioSum / files * 100);
  EXPECT_GE(ratioSum / files, 0.99);
}

}  // namespace
}  // namespace kendor::test
