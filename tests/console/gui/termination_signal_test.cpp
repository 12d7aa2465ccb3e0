// The desktop program ended by SIGTERM or SIGHUP during a repair (a logout, `kill`): the repair
// stops, the program ends on its own without waiting on a box, the temporary folder is left
// empty and the source as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "cli_child.h"
#include "log_flood_packages.h"
#include "package_builder.h"
#include "test_folder.h"

namespace kendor::testing {
namespace {

namespace fs = std::filesystem;

TEST(DesktopTermination, ASignalDuringARepairStopsItAndCleansUp) {
  const fs::path sandbox = TestFolder("desktop_signal");
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove_all(sandbox);
    fs::create_directories(sandbox / "work");
    const fs::path source = sandbox / "work" / "flood.xlsx";
    test::WriteFile(source, test::EmptyCellRowPackage(2'000'000));
    const std::string bytes = test::ReadFile(source);
    ChildLimits limits;
    limits.seconds = 120;
    limits.signal = signal;
    // Once the sheet is unpacked, the engine is at work and has files in the temporary folder.
    limits.signalWhen = [&] { return HoldsFileNamed(sandbox / "tmp", "sheet1.xml"); };
    // Qt keeps its runtime folder apart from the temporary folder that is looked at.
    fs::create_directories(sandbox / "runtime");
    fs::permissions(sandbox / "runtime", fs::perms::owner_all);
    const ChildResult run = RunProgram(
        "kendor", {source.string()}, sandbox, limits,
        {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + (sandbox / "runtime").string()});
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(0, run.exitCode) << run.Describe();
    EXPECT_TRUE(fs::is_empty(sandbox / "tmp")) << run.Describe();
    EXPECT_TRUE(bytes == test::ReadFile(source));
  }
  fs::remove_all(sandbox);
}

}  // namespace
}  // namespace kendor::testing
