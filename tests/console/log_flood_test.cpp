// Crafted packages that make an engine send a line per cell or element, millions of them:
// kendor-cli's repair with --json and --log stays within 100 MiB, as its log keeps the first
// lines of each kind and counts the rest. The peak is the child's own (its rusage at exit).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "cli_child.h"
#include "log_flood_packages.h"
#include "package_builder.h"
#include "test_folder.h"

namespace kendor::testing {
namespace {

namespace fs = std::filesystem;

constexpr long kPeakLimitKibibytes = 100 * 1024;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

struct FloodCase {
  const char* label;
  std::function<std::string()> build;
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.label; }

class LogFloodTest : public ::testing::TestWithParam<FloodCase> {
 protected:
  void SetUp() override {
    sandbox_ = TestFolder("flood");
    fs::remove_all(sandbox_);
    fs::create_directories(sandbox_ / "work");
  }
  void TearDown() override { fs::remove_all(sandbox_); }
  fs::path sandbox_;
};

TEST_P(LogFloodTest, JsonAndLogStayWithinOneHundredMebibytes) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer's own memory (shadow, quarantine) is past any such bound";
  const FloodCase& c = GetParam();
  const fs::path source = sandbox_ / "work" / "flood.xlsx";
  test::WriteFile(source, c.build());
  ChildLimits limits;
  limits.seconds = 600;
  const ChildResult run = RunCli(
      {"repair", source.string(), "-o", "fixed.xlsx", "--yes", "--json", "--log", "repair.log"},
      sandbox_, limits);
  std::printf("%s: %ld KiB peak, %.1f s, %zu bytes of JSON\n", c.label, run.peakKibibytes,
              run.seconds, run.output.size());
  ASSERT_TRUE(run.Exited()) << run.Describe().substr(0, 2000);
  EXPECT_FALSE(run.Crashed());
  EXPECT_LT(run.peakKibibytes, kPeakLimitKibibytes);
  // The report and the saved log both close the flood with its count.
  EXPECT_NE(std::string::npos, run.output.find(" more like it\"")) << run.output.substr(0, 2000);
  const std::string log = test::ReadFile(sandbox_ / "work" / "repair.log");
  EXPECT_NE(std::string::npos, log.find(" more like it\n")) << log.substr(0, 2000);
  EXPECT_LT(log.size(), 1u << 20);
}

INSTANTIATE_TEST_SUITE_P(
    CraftedPackages, LogFloodTest,
    ::testing::Values(FloodCase{"ten_million_empty_cells_in_a_row",
                                [] { return test::EmptyCellRowPackage(10'000'000); }},
                      FloodCase{"cells_nested_a_million_deep",
                                [] { return test::NestedCellsPackage(1'000'000); }}),
    [](const ::testing::TestParamInfo<FloodCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kendor::testing
