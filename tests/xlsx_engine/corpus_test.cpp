// The corpus: every intact package of the shared corpus that openpyxl reads is repaired, and the
// output must hold openpyxl's non-empty cells with equal values at the same sheet and address.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "package_builder.h"
#include "run_support.h"

namespace kendor::test {
namespace {

namespace fs = std::filesystem;

constexpr double kMinimumPerFile = 0.95;
constexpr double kMinimumAverage = 0.99;

bool IsPackage(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
  return extension == ".xlsx" || extension == ".xlsm" || extension == ".xltx" ||
         extension == ".xltm";
}

TEST(CorpusTest, OutputsHoldTheCellsOfEveryReadablePackage) {
  const fs::path corpus = KENDOR_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  ScratchFolder outputs("corpus");
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.is_regular_file() && IsPackage(entry.path())) sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  ASSERT_FALSE(sources.empty());

  // Values are compared, so a formula the application refuses keeps its cached value rather
  // than becoming its text (the option a user sets for that).
  TOptionsStruct options{-1, 1033, 0, -1, -1, 0};
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string output = (outputs / ("out" + std::to_string(i) + ".xlsx")).string();
    RunTessary(sources[i].string(), output, -1, &options);
    pairs.emplace_back(sources[i].string(), output);
  }
  const auto counts = CompareCells(pairs);

  double sum = 0;
  int files = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const auto [matched, total] = counts[i];
    if (total <= 0) continue;  // openpyxl cannot read the original, or it holds no cells
    const double share = static_cast<double>(matched) / static_cast<double>(total);
    sum += share;
    ++files;
    if (matched < total) {
      std::cout << sources[i].filename().string() << ": " << matched << " of " << total
                << " cells\n";
    }
    EXPECT_GE(share, kMinimumPerFile)
        << sources[i].filename().string() << ": " << matched << " of " << total;
  }
  ASSERT_GT(files, 0);
  std::cout << files << " packages, average share of cells recovered " << sum / files << "\n";
  EXPECT_GE(sum / files, kMinimumAverage);
}

}  // namespace
}  // namespace kendor::test
