// The damage sweep: corpus workbooks, each damaged in every way of the damage suite, repaired
// by kendor-cli with a time limit per file. It fails on a crash, a hang, a sanitizer report, a
// change to the source, or a file written anywhere but the destination (and the settings): the
// temporary folder must be empty again.
//
// By default a fixed subset of the corpus within a time box (CI runs it in both passes, the
// second under ASan/UBSan); KENDOR_SWEEP_ALL=1 sweeps every file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_child.h"
#include "compound_document.h"
#include "damage_kinds.h"
#include "test_folder.h"

namespace kendor::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSubsetStride = 32;  // every 32nd corpus file: a dozen
constexpr auto kSubsetBudget = std::chrono::seconds(150);
constexpr int kSecondsPerRepair = 60;

bool SweepAll() {
  const char* all = std::getenv("KENDOR_SWEEP_ALL");
  return all != nullptr && std::string(all) == "1";
}

std::vector<fs::path> SweepFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(KENDOR_CORPUS_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".xls" || extension == ".xlsx" || extension == ".xlsm")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (SweepAll()) return files;
  std::vector<fs::path> subset;
  for (std::size_t i = 0; i < files.size(); i += kSubsetStride) subset.push_back(files[i]);
  return subset;
}

// The workbook stream of a legacy workbook, as ombrel copies it; empty when there is none.
test::Bytes WorkbookStream(const fs::path& file) {
  std::vector<std::string> scanList;
  CFileException error;
  if (!ExtractWorkbookStream(scanList, &error, file.string())) return {};
  test::Bytes stream;
  if (scanList.size() == 1) stream = test::ReadFileBytes(scanList[0]);
  for (const std::string& path : scanList)
    if (path != file.string()) fs::remove(path);
  return stream;
}

// What is wrong with one repair of a damaged file; empty when nothing is.
std::vector<std::string> CheckOneRepair(const fs::path& sandbox, const std::string& name,
                                        const test::Bytes& damaged) {
  fs::remove_all(sandbox);
  fs::create_directories(sandbox / "in");
  fs::create_directories(sandbox / "out");
  const fs::path source = sandbox / "in" / name;
  const fs::path destination = sandbox / "out" / (fs::path(name).stem().string() + "_fixed.xlsx");
  test::WriteFile(source.string(), damaged);
  for (const char* folder : {"tmp", "home", "config", "work"})
    fs::create_directories(sandbox / folder);
  const auto before = Snapshot(sandbox);

  ChildLimits limits;
  limits.seconds = kSecondsPerRepair;
  const ChildResult run = RunCli(
      {"repair", source.string(), "-o", destination.string(), "--yes", "-q"}, sandbox, limits);

  std::vector<std::string> problems;
  if (!run.Exited() || run.Crashed() || (run.exitCode != 0 && run.exitCode != 1))
    problems.push_back(run.Describe());
  const std::string written = fs::relative(destination, sandbox).string();
  for (const std::string& changed : Changes(before, Snapshot(sandbox))) {
    if (changed == written || changed.rfind("config/", 0) == 0) continue;
    problems.push_back("changed or left behind: " + changed);
  }
  if (run.exitCode == 0 && !IndependentReaderOpens(destination))
    problems.push_back("repaired, but the destination does not open");
  fs::remove_all(sandbox);
  return problems;
}

TEST(DamageSweep, NoCrashHangOrStrayWriteOnAnyDamagedCorpusFile) {
  if (!fs::is_directory(KENDOR_CORPUS_DIR)) GTEST_SKIP() << "no corpus at " KENDOR_CORPUS_DIR;
  const fs::path sandbox = TestFolder("sweep");
  const auto start = std::chrono::steady_clock::now();
  std::size_t files = 0, repairs = 0;
  std::vector<std::string> failures;
  for (const fs::path& file : SweepFiles()) {
    if (!SweepAll() && std::chrono::steady_clock::now() - start > kSubsetBudget) break;
    const test::Bytes intact = test::ReadFileBytes(file.string());
    const test::Bytes stream = file.extension() == ".xls" ? WorkbookStream(file) : test::Bytes{};
    ++files;
    for (const test::DamagedFile& damaged : test::DamageKinds(intact, stream)) {
      if (damaged.bytes.empty()) continue;
      ++repairs;
      for (const std::string& problem :
           CheckOneRepair(sandbox, file.filename().string(), damaged.bytes))
        failures.push_back(file.filename().string() + " / " + damaged.kind + ": " + problem);
    }
  }
  std::printf("swept %zu files, %zu damaged repairs\n", files, repairs);
  EXPECT_GT(repairs, 0u);
  EXPECT_EQ(std::vector<std::string>{}, failures);
}

}  // namespace
}  // namespace kendor::testing
