// The corpus, for what the real application drops: every package of the shared corpus is
// repaired with the options a user gets, and no formula, name or sheet name of any output is one
// saved_formulas.py finds at fault; LibreOffice still opens every output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "package_builder.h"
#include "run_support.h"

namespace kendor::test {
namespace {

namespace fs = std::filesystem;

// Converts every file to .xlsx in `converted` with one LibreOffice run (its own profile there).
void ConvertWithLibreOffice(const std::vector<std::string>& files, const fs::path& converted) {
  std::string command = "soffice --headless --norestore -env:UserInstallation=file://" +
                        (converted / "profile").string() + " --convert-to xlsx --outdir '" +
                        converted.string() + "'";
  for (const std::string& file : files) command += " '" + file + "'";
  command += " > '" + (converted / "soffice.log").string() + "' 2>&1";
  std::system(command.c_str());
}

TEST(CorpusReferencesTest, NoOutputNamesASheetOrWorkbookItLacks) {
  const fs::path corpus = KENDOR_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  ScratchFolder scratch("corpus-references");
  const std::vector<std::string> sources = CorpusPackages(corpus.string());
  ASSERT_FALSE(sources.empty());
  std::vector<std::string> outputs;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string output = (scratch / ("out" + std::to_string(i) + ".xlsx")).string();
    RunTessary(sources[i], output, -1, &kUserOptions);
    if (fs::exists(output)) outputs.push_back(output);
  }
  ASSERT_FALSE(outputs.empty());
  EXPECT_EQ(SavedFormulaFaults(outputs), "");

  const fs::path converted = scratch / "converted";
  fs::create_directories(converted);
  ConvertWithLibreOffice(outputs, converted);
  for (const std::string& output : outputs) {
    const fs::path back = converted / fs::path(output).filename();
    EXPECT_TRUE(fs::exists(back) && fs::file_size(back) > 0)
        << "LibreOffice did not open " << output << "\n"
        << ReadFile(converted / "soffice.log");
  }
}

}  // namespace
}  // namespace kendor::test
