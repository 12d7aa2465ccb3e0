// Every intact .xls of the shared corpus that xlrd reads, repaired with the options a user gets
// and compared cell by cell with the original: value and type (dates stay dates), the cached
// result and formula text under every formula, no cell and no sheet the original does not have.
// A file below 99% must be listed here with its reason; the files not listed, and all files
// together, must hold at least 99.5% on average.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "test_support.h"

namespace kendor::test {
namespace {

// Files below 99% for a reason the repair cannot mend, with that reason.
const std::map<std::string, std::string> kKnownShortfalls = {
    {"poi__49219.xls",
     "DDE links to another program: the output carries no such links, they become #REF! "
     "(LibreOffice writes them as its own DDE() function, which no other reader has)"},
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
  double ratioSum = 0, unlistedSum = 0;
  int files = 0, unlisted = 0, below = 0;
  for (const Comparison& result : CompareWorkbooks(pairs)) {
    if (result.status == "unreadable-original" || result.expected == 0) continue;
    const double ratio = static_cast<double>(result.matched) / static_cast<double>(result.expected);
    ratioSum += ratio;
    ++files;
    const std::string name = std::filesystem::path(result.file).filename().string();
    if (result.status == "values-only")
      std::printf("%-50s LibreOffice cannot convert it: values compared, not formula texts\n",
                  name.c_str());
    if (ratio < 1.0)
      std::printf("%-50s %6ld/%-6ld %6.2f%%  %s\n", name.c_str(), result.matched, result.expected,
                  ratio * 100, result.misses.substr(0, 240).c_str());
    EXPECT_EQ(result.extraSheets, 0)
        << name << ": sheets the original does not have; " << result.misses;
    const auto known = kKnownShortfalls.find(name);
    if (known == kKnownShortfalls.end()) {
      unlistedSum += ratio;
      ++unlisted;
    } else {
      std::printf("%-50s listed: %s\n", name.c_str(), known->second.c_str());
    }
    if (ratio >= 0.99) continue;
    ++below;
    if (known == kKnownShortfalls.end())
      ADD_FAILURE() << name << " (" << result.status << ") " << ratio * 100
                    << "%: " << result.misses;
  }
  ASSERT_GT(files, 100);
  std::printf("%d files, average %.3f%%, %d below 99%%; %d files not listed, average %.3f%%\n",
              files, ratioSum / files * 100, below, unlisted, unlistedSum / unlisted * 100);
  EXPECT_GE(unlistedSum / unlisted, 0.995);
  EXPECT_GE(ratioSum / files, 0.995);
}

}  // namespace
}  // namespace kendor::test
