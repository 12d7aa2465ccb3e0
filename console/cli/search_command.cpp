// search_command.cpp -- a file search from the command line, cancelled with Ctrl-C.
#include "search_command.h"

#include <unistd.h>

#include <cstdio>

#include "batch_command.h"
#include "engine_libraries.h"
#include "file_report.h"
#include "interrupt_guard.h"

namespace kendor::cli {
namespace {

// Prints each file found on standard output (unless the files are to be repaired) and the
// folder being searched on a terminal's status line.
class CliSearchObserver : public console::SearchObserver {
 public:
  // printFiles is false with --repair. showFolders is true only when not quiet and stderr is a
  // terminal.
  CliSearchObserver(bool printFiles, bool showFolders)
      : printFiles_(printFiles), showFolders_(showFolders) {}

  void OnFolder(const std::string& folder) override {
    if (!showFolders_) return;
    // "\r\033[K" returns to the start of the line and erases it. With no newline, each folder
    // overwrites the last one on a single status line.
    std::fprintf(stderr, "\r\033[KCurrent search in:  %s", folder.c_str());
    std::fflush(stderr);
    statusShown_ = true;
  }
  void OnFound(const console::FoundFile& file) override {
    if (!printFiles_) return;
    // The folder line is erased first, so the path starts at column 0. The next OnFolder draws the
    // folder line again.
    ClearStatus();
    std::fprintf(stdout, "%s\n", file.Path().c_str());
    std::fflush(stdout);
  }
  void OnFinished(std::size_t) override { ClearStatus(); }
  void OnCancelled(std::size_t) override { ClearStatus(); }

 private:
  void ClearStatus() {
    if (!statusShown_) return;
    std::fputs("\r\033[K", stderr);
    statusShown_ = false;
  }

  bool printFiles_;
  bool showFolders_;
  bool statusShown_ = false;
};

// The engines are loaded only here, so a plain search never needs them. Found paths are appended
// after any sources already present in command.repair.
int RepairFound(const ParsedCommand& command, const std::vector<console::FoundFile>& found) {
  std::string error;
  auto engines = console::EngineLibraries::Open(console::EngineLibraries::DefaultFolder(), error);
  if (!engines) {
    std::fprintf(stderr, "kendor-cli: %s\n", error.c_str());
    return kExitNotRepaired;
  }
  RepairArguments batch = command.repair;
  for (const console::FoundFile& file : found) batch.sources.push_back(file.Path());
  return RunBatchCommand(batch, *engines);
}

}  // namespace

int RunSearchCommand(const ParsedCommand& command) {
  const bool quiet = command.repair.output.verbosity == Verbosity::kQuiet;
  CliSearchObserver observer(!command.search.repair, !quiet && ::isatty(STDERR_FILENO) != 0);
  console::FileSearch search(observer);
  std::string error;
  {
    // A null note prints nothing on the first signal. Cancel ends the search, and Wait then
    // returns.
    InterruptGuard guard([](void* target) { static_cast<console::FileSearch*>(target)->Cancel(); },
                         &search, nullptr);
    if (!search.Start(command.search.criteria, error)) {
      std::fprintf(stderr, "kendor-cli: %s\n", error.c_str());
      // Returning here destroys the guard, which restores the signals' previous actions.
      return kExitUsage;
    }
    search.Wait();
  }
  const std::size_t count = search.Results().size();
  // A cancelled search exits as stopped even when it found files, and those files are never
  // repaired.
  if (search.WasCancelled()) {
    if (!quiet) std::fputs("Search is cancelled by the user!\n", stderr);
    return kExitStopped;
  }
  if (!quiet) std::fprintf(stderr, "Search is completed. %zu file(s) found.\n", count);
  // Without --repair, a completed search exits with kExitRepaired, whatever the count, zero
  // included.
  return command.search.repair ? RepairFound(command, search.Results()) : kExitRepaired;
}

}  // namespace kendor::cli
