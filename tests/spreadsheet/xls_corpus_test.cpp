// xls_corpus_test.cpp -- an .xls -> .xls repair keeps what an .xls -> .xlsx repair keeps.
//
// Every .xls of the shared corpus is repaired twice with the options a user gets: to .xlsx, and
// to .xls, which the legacy engine then repairs to .xlsx in turn so that the same comparison
// (compare_workbooks.py: values and types through xlrd, the original's formula texts through
// LibreOffice) can judge it against the original. Each file's .xls route must keep as many
// cells as its .xlsx route, except for the files listed with their reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "test_support.h"

namespace kendor::test {
namespace {

// Files that keep fewer cells through .xls, with the reason.
const std::map<std::string, std::string> kKnownShortfalls = {
    {"poi__30978-deleted.xls",
     "a formula calls a name the workbook no longer defines (SUM(ON2)): BIFF8 tokens can only "
     "point at NAME records and the writer makes none for undefined names, so the cell keeps "
     "its cached result"},
};

TEST(XlsOutputCorpus, AnXlsRepairKeepsWhatAnXlsxRepairKeeps) {
  ScratchFolder folder;
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator(KENDOR_CORPUS_DIR))
    if (entry.path().extension() == ".xls") sources.push_back(entry.path());
  std::sort(sources.begin(), sources.end());
  ASSERT_FALSE(sources.empty()) << "no corpus at " << KENDOR_CORPUS_DIR;

  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::pair<std::string, std::string>> legacyPairs;
  int directSaved = 0, legacySaved = 0;
  for (const auto& source : sources) {
    const std::string stem = source.stem().string();
    const std::string direct = folder.File(stem + ".xlsx");
    const std::string legacy = folder.File(stem + ".xls");
    const std::string again = folder.File(stem + ".again.xlsx");
    RunRepair(source.string(), direct);
    RunRepair(source.string(), legacy);
    directSaved += std::filesystem::exists(direct);
    legacySaved += std::filesystem::exists(legacy);
    EXPECT_EQ(std::filesystem::exists(legacy), std::filesystem::exists(direct)) << stem;
    if (std::filesystem::exists(legacy)) RunRepair(legacy, again);
    pairs.emplace_back(source.string(), direct);
    legacyPairs.emplace_back(source.string(), again);
  }
  pairs.insert(pairs.end(), legacyPairs.begin(), legacyPairs.end());
  const std::vector<Comparison> results = CompareWorkbooks(pairs);
  ASSERT_EQ(results.size(), pairs.size());

  long directMatched = 0, legacyMatched = 0, expected = 0;
  int files = 0, fewer = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Comparison& direct = results[i];
    const Comparison& legacy = results[i + sources.size()];
    if (direct.status == "unreadable-original" || direct.expected == 0) continue;
    ++files;
    expected += direct.expected;
    directMatched += direct.matched;
    legacyMatched += legacy.matched;
    EXPECT_EQ(legacy.extraSheets, direct.extraSheets) << direct.file;
    if (legacy.matched >= direct.matched) continue;
    const std::string name = std::filesystem::path(direct.file).filename().string();
    std::printf("%-50s .xlsx %ld, .xls %ld of %ld: %s\n", name.c_str(), direct.matched,
                legacy.matched, direct.expected, legacy.misses.substr(0, 240).c_str());
    const auto known = kKnownShortfalls.find(name);
    if (known == kKnownShortfalls.end()) {
      ++fewer;
    } else {
      std::printf("%-50s listed: %s\n", name.c_str(), known->second.c_str());
    }
  }
  std::printf(
      "%d files; saved %d as .xlsx, %d as .xls; cells matched %ld (.xlsx), %ld (.xls) "
      "of %ld; %d files not listed keep fewer through .xls\n",
      files, directSaved, legacySaved, directMatched, legacyMatched, expected, fewer);
  ASSERT_GT(files, 100);
  EXPECT_EQ(legacySaved, directSaved);
  EXPECT_EQ(fewer, 0);
}

}  // namespace
}  // namespace kendor::test
