// The corpus: every intact package of the shared corpus that openpyxl reads is repaired with the
// options a user gets, and the output must give back what the original held, cell by cell: kind
// and value (the cached result under a formula) and formula text. A cell or sheet the original
// has not, and a formula the application refused, count against the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "package_builder.h"
#include "run_support.h"

namespace kendor::test {
namespace {

namespace fs = std::filesystem;

constexpr double kMinimumPerFile = 0.99;
constexpr double kMinimumAverage = 0.995;

// Files that stay below the per-file share, and why.
const std::map<std::string, std::string>& KnownShortfalls() {
  static const std::map<std::string, std::string> known = {
      {"poi__56502.xlsx",
       "A4 calls a function of an external workbook ([1]!LUCANET), which the application cannot "
       "enter: the refused formula becomes its text, as the user's option asks"},
      {"poi__bug67784.xlsx",
       "A7 and A8 call FLOOR with three arguments, which the application refuses (the source's "
       "own cached results are #NAME? and #VALUE!): they become their text, as the user's "
       "option asks"},
  };
  return known;
}

// The share of the original's cells given back: cells equal in the output over the original's
// cells and the output's extra cells. Every refused formula is a failed cell: its cell cannot
// match (it lost its formula), so a refusal counts once, not again on top of the mismatch.
double Share(const CellComparison& c, int64_t refused) {
  const int64_t good = std::max<int64_t>(0, std::min(c.matched, c.total - refused));
  return static_cast<double>(good) / static_cast<double>(c.total + c.extraCells);
}

TEST(CorpusTest, OutputsGiveBackEveryCellOfEveryReadablePackage) {
  const fs::path corpus = KENDOR_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  ScratchFolder scratch("corpus");
  const char* keep = std::getenv("KENDOR_CORPUS_KEEP");
  const fs::path outputs = keep != nullptr ? fs::path(keep) : scratch.Path();
  fs::create_directories(outputs);
  const std::vector<std::string> sources = CorpusPackages(corpus.string());
  ASSERT_FALSE(sources.empty());
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<int64_t> refused;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string output = (outputs / ("out" + std::to_string(i) + ".xlsx")).string();
    refused.push_back(RefusedFormulas(RunTessary(sources[i], output, -1, &kUserOptions)));
    pairs.emplace_back(sources[i], output);
  }
  const auto counts = CompareCells(pairs);

  double sum = 0;
  int files = 0;
  int below = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const CellComparison& c = counts[i];
    if (c.total <= 0) continue;  // openpyxl cannot read the original, or it holds no cells
    const std::string name = fs::path(sources[i]).filename().string();
    const double share = Share(c, refused[i]);
    sum += share;
    ++files;
    if (share < 1.0) {
      std::cout << name << ": " << c.matched << " of " << c.total << " cells, " << c.extraCells
                << " extra cells, " << c.extraSheets << " extra sheets, " << refused[i]
                << " refused formulas (" << share << ")\n";
    }
    EXPECT_EQ(0, c.extraCells) << name;
    EXPECT_EQ(0, c.extraSheets) << name;
    if (share < kMinimumPerFile) {
      ++below;
      EXPECT_TRUE(KnownShortfalls().count(name)) << name << ": " << share;
    }
  }
  ASSERT_GT(files, 0);
  std::cout << files << " packages, average share of cells given back " << sum / files << ", "
            << below << " below " << kMinimumPerFile << "\n";
  EXPECT_GE(sum / files, kMinimumAverage);
}

}  // namespace
}  // namespace kendor::test
