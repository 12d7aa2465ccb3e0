// Repairs whose writes, file systems or allocations fail part way: each ends with a message and
// exit status 1, never a crash; the previous destination stays as it was, nothing is
// half-written beside it and nothing is left in the temporary folder.
//
// The faults come from the operating system, so they strike every writer alike (the package
// and .xls writers, the engines' temporary copies and folders): a largest file size
// (RLIMIT_FSIZE, writes past it fail with EFBIG), a small memory file system mounted for the
// test (it needs root; skipped with a message otherwise), and an address-space limit
// (RLIMIT_AS, allocations fail; not under AddressSanitizer, which reserves terabytes). A
// SIGTERM while the engine works (what `timeout`, systemd and a logout send) stops the repair as
// Ctrl-C does: exit 3, what was recovered saved, nothing left in the temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "cli_child.h"
#include "log_flood_packages.h"
#include "package_builder.h"
#include "sample_books.h"
#include "test_folder.h"

namespace kendor::testing {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

using Files = std::map<std::string, std::string>;
const std::string kPrevious = "the previous destination, which a failed repair must keep\n";

enum class Fault {
  kNoWriteAtAll,       // every file is limited to 0 bytes
  kWritesCutEarly,     // every file is limited to 4 KiB
  kFullDestination,    // the destination's folder is a 64 KiB memory file system
  kFullTemporary,      // the temporary folder is a 16 KiB memory file system
  kReadOnlyTemporary,  // the temporary folder is a read-only file system
  kTerminated,         // SIGTERM once the engine has unpacked the sheet
  kHungUp,             // SIGHUP (the terminal closed) at the same point
};

struct FaultCase {
  const char* label;
  const char* source;       // "book.xlsx" or "book.xls"
  const char* destination;  // its name in the destination folder
  Fault fault;
  // ombrel scans the source in place when it cannot copy the workbook stream to the temporary
  // folder, so a full temporary folder does not stop its repair.
  bool repairs = false;
  // Sheets of a package source: with more than one, the output's sheets are saved on several
  // threads, some into temporary files beside the destination.
  int sheets = 1;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.label; }

class FaultInjectionTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    sandbox_ = TestFolder("faults");
    fs::remove_all(sandbox_);
    fs::create_directories(In());
    fs::create_directories(Out());
    fs::create_directories(sandbox_ / "tmp");
  }
  void TearDown() override {
    for (const fs::path& mounted : mounted_) umount2(mounted.c_str(), MNT_DETACH);
    fs::remove_all(sandbox_);
  }

  fs::path In() const { return sandbox_ / "in"; }

  fs::path WriteSource(const std::string& name, int sheets = 1) const {
    const fs::path source = In() / name;
    WriteSampleBook(source, sheets);
    return source;
  }

  // A failed repair: its reason (an error, unless `reason` says which), the source and the
  // previous destination as they were, nothing left in the temporary folder (but the filler of a
  // full one).
  void ExpectCleanFailure(const ChildResult& run, const Files& sourceBefore,
                          const Files& destinationBefore, const char* reason = "rror") const {
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_FALSE(run.Crashed()) << run.Describe();
    EXPECT_EQ(1, run.exitCode) << run.Describe();
    EXPECT_NE(std::string::npos, run.output.find(reason)) << run.Describe();
    EXPECT_EQ(std::vector<std::string>{}, Changes(sourceBefore, Snapshot(In())));
    EXPECT_EQ(std::vector<std::string>{}, Changes(destinationBefore, Snapshot(Out())))
        << run.Describe();
    std::vector<std::string> leftInTemporary;
    for (const auto& entry : fs::directory_iterator(sandbox_ / "tmp"))
      if (entry.path().filename() != "filler") leftInTemporary.push_back(entry.path().string());
    EXPECT_EQ(std::vector<std::string>{}, leftInTemporary);
  }
  fs::path Out() const { return sandbox_ / "out"; }

  // A stopped repair: exit 3, the source as it was, the destination either as it was or a
  // workbook an independent reader opens (what was recovered), nothing in the temporary folder.
  void ExpectCleanStop(const ChildResult& run, const Files& sourceBefore,
                       const Files& destinationBefore, const fs::path& destination) const {
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_FALSE(run.Crashed()) << run.Describe();
    EXPECT_EQ(3, run.exitCode) << run.Describe();
    EXPECT_EQ(std::vector<std::string>{}, Changes(sourceBefore, Snapshot(In())));
    if (!Changes(destinationBefore, Snapshot(Out())).empty()) {
      EXPECT_TRUE(IndependentReaderOpens(destination)) << run.Describe();
    }
    EXPECT_TRUE(fs::is_empty(sandbox_ / "tmp")) << run.Describe();
  }

  // Mounts a memory file system of `bytes` over `folder`; false when that is not allowed here.
  bool MountSmallFileSystem(const fs::path& folder, std::size_t bytes, unsigned long flags = 0) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) != 0) return false;
    mounted_.push_back(folder);
    return true;
  }

  // Fills a mounted file system until no byte more fits.
  static void Fill(const fs::path& folder) {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }

  fs::path sandbox_;
  std::vector<fs::path> mounted_;
};

TEST_P(FaultInjectionTest, EndsWithAMessageAndLeavesThePreviousDestination) {
  const FaultCase& c = GetParam();
  // A row of two million empty cells keeps the engine busy long enough to be signalled.
  const bool signalled = c.fault == Fault::kTerminated || c.fault == Fault::kHungUp;
  const fs::path source = signalled ? In() / c.source : WriteSource(c.source, c.sheets);
  if (signalled) test::WriteFile(source, test::EmptyCellRowPackage(2'000'000));

  ChildLimits limits;
  switch (c.fault) {
    case Fault::kNoWriteAtAll:
      limits.fileSize = 0;
      break;
    case Fault::kWritesCutEarly:
      limits.fileSize = 4096;
      break;
    case Fault::kFullDestination:
      if (!MountSmallFileSystem(Out(), 64 * 1024))
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
      break;
    case Fault::kFullTemporary:
      if (!MountSmallFileSystem(sandbox_ / "tmp", 16 * 1024))
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
      Fill(sandbox_ / "tmp");
      fs::remove(sandbox_ / "tmp" / "filler");
      Fill(sandbox_ / "tmp");
      break;
    case Fault::kReadOnlyTemporary:
      if (!MountSmallFileSystem(sandbox_ / "tmp", 16 * 1024, MS_RDONLY))
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
      break;
    case Fault::kTerminated:
    case Fault::kHungUp:
      limits.signal = c.fault == Fault::kTerminated ? SIGTERM : SIGHUP;
      // Once the sheet is unpacked the engine is about to recover its cells, and then saves
      // what it has when it stops.
      limits.signalWhen = [this] { return HoldsFileNamed(sandbox_ / "tmp", "sheet1.xml"); };
      break;
  }
  const fs::path destination = Out() / c.destination;
  test::WriteFile(destination, kPrevious);
  if (c.fault == Fault::kFullDestination) Fill(Out());
  const auto sourceBefore = Snapshot(In());
  const auto destinationBefore = Snapshot(Out());

  const ChildResult run = RunCli(
      {"repair", source.string(), "-o", destination.string(), "--yes", "-v"}, sandbox_, limits);

  if (signalled) return ExpectCleanStop(run, sourceBefore, destinationBefore, destination);
  if (!c.repairs) return ExpectCleanFailure(run, sourceBefore, destinationBefore);
  EXPECT_EQ(0, run.exitCode) << run.Describe();
  EXPECT_TRUE(IndependentReaderOpens(destination)) << run.Describe();
  EXPECT_EQ(std::vector<std::string>{"filler"}, Changes({}, Snapshot(sandbox_ / "tmp")));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultInjectionTest,
    ::testing::Values(
        FaultCase{"package_no_write_at_all", "book.xlsx", "fixed.xlsx", Fault::kNoWriteAtAll},
        FaultCase{"package_writes_cut_early", "book.xlsx", "fixed.xlsx", Fault::kWritesCutEarly},
        FaultCase{"package_to_legacy_writes_cut_early", "book.xlsx", "fixed.xls",
                  Fault::kWritesCutEarly},
        FaultCase{"legacy_no_write_at_all", "book.xls", "fixed.xlsx", Fault::kNoWriteAtAll},
        FaultCase{"legacy_writes_cut_early", "book.xls", "fixed.xls", Fault::kWritesCutEarly},
        FaultCase{"package_full_destination", "book.xlsx", "fixed.xlsx", Fault::kFullDestination},
        FaultCase{"package_of_three_sheets_writes_cut_early", "book.xlsx", "fixed.xlsx",
                  Fault::kWritesCutEarly, false, 3},
        FaultCase{"package_of_three_sheets_full_destination", "book.xlsx", "fixed.xlsx",
                  Fault::kFullDestination, false, 3},
        FaultCase{"legacy_full_destination", "book.xls", "fixed.xls", Fault::kFullDestination},
        FaultCase{"package_full_temporary", "book.xlsx", "fixed.xlsx", Fault::kFullTemporary},
        FaultCase{"package_read_only_temporary", "book.xlsx", "fixed.xlsx",
                  Fault::kReadOnlyTemporary},
        FaultCase{"legacy_full_temporary", "book.xls", "fixed.xlsx", Fault::kFullTemporary, true},
        FaultCase{"package_terminated", "flood.xlsx", "fixed.xlsx", Fault::kTerminated},
        FaultCase{"package_hung_up", "flood.xlsx", "fixed.xlsx", Fault::kHungUp}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

// Allocations failing at every stage: the address space is limited in steps from where the
// program can just start to where the repair succeeds. Each run succeeds with a destination an
// independent reader opens, or fails cleanly; at least one fails inside the repair.
TEST_F(FaultInjectionTest, AllocationsFailingAtAnyStageEndCleanly) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit leaves";
  for (const char* name : {"book.xlsx", "book.xls"}) {
    const fs::path source = WriteSource(name);
    const fs::path destination = Out() / "fixed.xlsx";
    int failedInside = 0;
    for (rlim_t mebibytes = 40; mebibytes <= 160; mebibytes += 4) {
      test::WriteFile(destination, kPrevious);
      const Files sourceBefore = Snapshot(In()), destinationBefore = Snapshot(Out());
      ChildLimits limits;
      limits.addressSpace = mebibytes << 20;
      const ChildResult run = RunCli(
          {"repair", source.string(), "-o", destination.string(), "--yes", "-v"}, sandbox_, limits);
      SCOPED_TRACE(std::string(name) + " in " + std::to_string(mebibytes) + " MiB");
      // Below some size the dynamic loader cannot map the libraries: the program never ran.
      if (run.exitCode == 127 &&
          run.output.find("error while loading shared libraries") != std::string::npos)
        continue;
      // A little above, the program runs but cannot map its engines: it says so, and stops.
      if (run.output.find("Cannot load the repair engines") != std::string::npos) {
        ExpectCleanFailure(run, sourceBefore, destinationBefore, "Cannot load the repair engines");
        continue;
      }
      if (run.exitCode == 0) {
        EXPECT_TRUE(IndependentReaderOpens(destination)) << run.Describe();
        break;
      }
      ++failedInside;
      ExpectCleanFailure(run, sourceBefore, destinationBefore);
    }
    EXPECT_GT(failedInside, 0) << name << ": no limit made the repair fail";
  }
}

}  // namespace
}  // namespace kendor::testing
