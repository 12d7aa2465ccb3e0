// cli_child.h -- kendor-cli run as a child process in a sealed-off setting: its own temporary,
// home and configuration folders, optional resource limits (a largest file it may write, an
// address space), a time limit; and snapshots of folders to tell what a run wrote.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kendor::testing {

struct ChildLimits {
  // RLIMIT_FSIZE: every write past this many bytes of a file fails (EFBIG), in the console and
  // in every engine alike, for the destination and the temporary files.
  std::optional<rlim_t> fileSize;
  // RLIMIT_AS: allocations fail once the process holds this much address space.
  std::optional<rlim_t> addressSpace;
  int seconds = 120;
  // A signal sent to the child as soon as `signalWhen` holds (asked every few milliseconds), as
  // `timeout`, a logout or Ctrl-C would send it while the repair runs (0: none).
  int signal = 0;
  std::function<bool()> signalWhen;
};

struct ChildResult {
  bool timedOut = false;
  int signal = 0;          // the signal that ended it, 0 when it exited
  int exitCode = -1;       // when it exited
  std::string output;      // standard output and standard error, interleaved
  long peakKibibytes = 0;  // the child's largest resident set (its own rusage, from wait4)
  double seconds = 0;      // from start to exit

  bool Exited() const { return !timedOut && signal == 0; }
  // A sanitizer's report or a crash: what a damaged or failing input must never cause.
  bool Crashed() const;
  std::string Describe() const;
};

// Runs build/bin/kendor-cli with `arguments` in `sandbox`: TMPDIR is sandbox/tmp, HOME
// sandbox/home, XDG_CONFIG_HOME sandbox/config, the working folder sandbox/work (all made
// here). Sanitizer reports exit with codes of their own (86 for ASan, 87 for UBSan).
ChildResult RunCli(const std::vector<std::string>& arguments, const std::filesystem::path& sandbox,
                   const ChildLimits& limits = {});
// The same for another program of build/bin (the desktop program, say), with `environment`
// ("NAME=value") added to the child's.
ChildResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& sandbox, const ChildLimits& limits = {},
                       const std::vector<std::string>& environment = {});

// Every regular file under `folder` by relative path, with its bytes.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);
// Paths that differ between two snapshots (added, removed or changed), sorted.
std::vector<std::string> Changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after);

// Whether a file of that name is anywhere under `folder`; a folder that changes meanwhile (an
// engine removing what it made) counts as holding none.
bool HoldsFileNamed(const std::filesystem::path& folder, const std::string& name);

// Whether the file is a workbook an independent reader opens: `unzip -t` for a package,
// python3-xlrd for a legacy workbook.
bool IndependentReaderOpens(const std::filesystem::path& workbook);

}  // namespace kendor::testing
