// `kendor-cli batch` over every package and legacy workbook of the corpus, read in place: the
// JSON report names every file once with a consistent outcome, each repaired file is a sound
// package, and the exit status says whether all were repaired.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CliBatchCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("cli_batch_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the batch over `files` and returns the checker's verdict.
  std::string BatchAndCheck(const std::vector<std::string>& files) {
    {
      std::ofstream list(folder_ / "list.txt");
      for (const std::string& file : files) list << file << '\n';
    }
    const std::string at = "cd '" + folder_.string() + "' && ";
    // A first run's settings: a config folder of its own, empty.
    const std::string firstRun = "XDG_CONFIG_HOME='" + (folder_ / "config").string() + "' ";
    int raw = std::system((at + firstRun +
                           "'" KENDOR_BIN_DIR
                           "/kendor-cli' batch --from-list list.txt --output-dir out --json --yes"
                           " >report.jsonl 2>err.txt </dev/null")
                              .c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::string check = at +
                              "/usr/bin/python3 '" KENDOR_TEST_SOURCE_DIR
                              "/check_batch_report.py' list.txt report.jsonl " +
                              std::to_string(status) + " >check.txt 2>&1";
    EXPECT_EQ(0, std::system(check.c_str())) << Read(folder_ / "check.txt");
    fs::remove_all(folder_ / "out");
    return Read(folder_ / "check.txt");
  }

  fs::path folder_;
};

TEST_F(CliBatchCorpusTest, EveryCorpusWorkbookIsReportedAndTheExitStatusFollowsTheOutcomes) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(KENDOR_CORPUS_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".xls" || extension == ".xlsx" || extension == ".xlsm")
      files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 300u);
  const std::string verdict = BatchAndCheck(files);
  EXPECT_EQ(0u, verdict.find("ok " + std::to_string(files.size()) + " ")) << verdict;
  EXPECT_NE("ok " + std::to_string(files.size()) + " " + std::to_string(files.size()) + "\n",
            verdict)
      << "the corpus holds files nothing can be recovered from: some must fail";
}

TEST_F(CliBatchCorpusTest, ABatchWhereEveryFileIsRepairedExitsZero) {
  const std::string corpus = KENDOR_CORPUS_DIR;
  EXPECT_EQ("ok 2 2\n", BatchAndCheck({corpus + "/poi__13224.xls", corpus + "/poi__12561-1.xls"}));
}

}  // namespace
