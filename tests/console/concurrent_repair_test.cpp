// Repairs at the same time: several repair jobs on threads of one process (as a batch may run
// them), and several kendor-cli processes writing one destination. Every output must be the
// repair a lone run makes, compared cell by cell (value and type, cached result, formula text);
// a destination that several processes write ends as one whole repair, and a process that does
// not win says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_child.h"
#include "engine_libraries.h"
#include "repair_job.h"
#include "sample_books.h"
#include "test_folder.h"

namespace kendor::testing {
namespace {

namespace fs = std::filesystem;

// Whether two workbooks hold the same sheets and cells, as scripts/compare_workbooks.py reads
// them with openpyxl.
bool SameCells(const fs::path& expected, const fs::path& actual) {
  const std::string command = "/usr/bin/python3 '" KENDOR_SOURCE_DIR
                              "/scripts/compare_workbooks.py' '" +
                              expected.string() + "' '" + actual.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

class NoMessages : public console::EngineMessageSink {
 public:
  void OnEngineMessage(int32_t, uintptr_t) override {}
};

class ConcurrentRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TestFolder("concurrent");
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "in");
    for (const char* name : {"book.xlsx", "book.xls"}) {
      WriteSampleBook(folder_ / "in" / name);
      // The lone repair every concurrent one must equal.
      const ChildResult run = RunCli({"repair", (folder_ / "in" / name).string(), "-o",
                                      Reference(name).string(), "--yes", "-q"},
                                     folder_ / "alone");
      ASSERT_EQ(0, run.exitCode) << run.Describe();
    }
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path Source(const std::string& name) const { return folder_ / "in" / name; }
  fs::path Reference(const std::string& name) const {
    return folder_ / "in" / (name + ".reference.xlsx");
  }

  fs::path folder_;
};

TEST_F(ConcurrentRepairTest, JobsOnThreadsOfOneProcessEachMakeTheLoneRepair) {
  std::string error;
  const auto engines = console::EngineLibraries::Open(KENDOR_LIB_DIR, error);
  ASSERT_TRUE(engines) << error;
  const TOptionsStruct options{-1, 1033, 0, -1, -1, -1};
  constexpr int kJobs = 6;
  fs::create_directories(folder_ / "out");
  std::vector<std::string> names, destinations;
  for (int i = 0; i < kJobs; ++i) {
    names.push_back(i % 2 == 0 ? "book.xlsx" : "book.xls");
    destinations.push_back((folder_ / "out" / ("fixed" + std::to_string(i) + ".xlsx")).string());
  }
  std::vector<int> repaired(kJobs, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kJobs; ++i) {
    threads.emplace_back([&, i] {
      console::RepairJob job(engines->Entries(), Source(names[i]).string(), destinations[i],
                             options);
      NoMessages sink;
      repaired[i] = job.Run(sink) ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int i = 0; i < kJobs; ++i) {
    EXPECT_EQ(1, repaired[i]) << destinations[i];
    EXPECT_TRUE(SameCells(Reference(names[i]), destinations[i])) << destinations[i];
  }
}

TEST_F(ConcurrentRepairTest, ProcessesWritingOneDestinationLeaveOneWholeRepair) {
  constexpr int kProcesses = 4;
  const fs::path destination = folder_ / "out" / "fixed.xlsx";
  fs::create_directories(destination.parent_path());
  std::vector<ChildResult> runs(kProcesses);
  std::vector<std::thread> threads;
  for (int i = 0; i < kProcesses; ++i) {
    threads.emplace_back([&, i] {
      const std::string name = i % 2 == 0 ? "book.xlsx" : "book.xls";
      runs[i] = RunCli({"repair", Source(name).string(), "-o", destination.string(), "--yes"},
                       folder_ / ("process" + std::to_string(i)));
    });
  }
  for (std::thread& thread : threads) thread.join();

  int succeeded = 0;
  for (const ChildResult& run : runs) {
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_FALSE(run.Crashed()) << run.Describe();
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.Describe();
    if (run.exitCode == 0) ++succeeded;
    if (run.exitCode == 1) EXPECT_NE(std::string::npos, run.output.find("rror")) << run.Describe();
  }
  EXPECT_GT(succeeded, 0);
  EXPECT_TRUE(SameCells(Reference("book.xlsx"), destination) ||
              SameCells(Reference("book.xls"), destination));
  // Nothing half-written beside it, nothing left in any temporary folder.
  EXPECT_EQ(std::vector<std::string>{"fixed.xlsx"},
            Changes({}, Snapshot(destination.parent_path())));
  for (int i = 0; i < kProcesses; ++i)
    EXPECT_TRUE(fs::is_empty(folder_ / ("process" + std::to_string(i)) / "tmp"));
}

}  // namespace
}  // namespace kendor::testing
