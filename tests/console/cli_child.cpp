// cli_child.cpp -- kendor-cli as a child process with limits, and folder snapshots.
#include "cli_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kendor::testing {

namespace fs = std::filesystem;

namespace {

// Exit codes handed to the sanitizers below, so that Crashed can recognise a sanitizer report by
// the exit status alone.
constexpr int kAsanExitCode = 86;
constexpr int kUbsanExitCode = 87;

// The environment of the child: this process's, with the sandbox's folders, English, and sanitizer
// options that make a report recognisable by its exit code.
std::vector<std::string> ChildEnvironment(const fs::path& sandbox) {
  // Every inherited variable is kept except those replaced below. The name is the text before the
  // first '=', and rfind("LC_", 0) tests for that prefix, so every LC_ variable, LANG and LANGUAGE
  // are dropped and LC_ALL=C.UTF-8 alone sets the locale.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name != "TMPDIR" && name != "HOME" && name != "XDG_CONFIG_HOME" && name != "ASAN_OPTIONS" &&
        name != "UBSAN_OPTIONS" && name.rfind("LC_", 0) != 0 && name != "LANG" &&
        name != "LANGUAGE")
      environment.push_back(text);
  }
  environment.push_back("LC_ALL=C.UTF-8");  // the messages in English
  // These folders point into the sandbox, which RunProgram creates before it forks.
  environment.push_back("TMPDIR=" + (sandbox / "tmp").string());
  environment.push_back("HOME=" + (sandbox / "home").string());
  environment.push_back("XDG_CONFIG_HOME=" + (sandbox / "config").string());
  // Leak checks stay with the sanitizer pass of the unit tests; a repair that ends by exit may
  // leave what the operating system frees.
  environment.push_back("ASAN_OPTIONS=detect_leaks=0:exitcode=" + std::to_string(kAsanExitCode));
  // halt_on_error ends the run at the first undefined-behaviour report, so the child exits 87
  // instead of carrying on.
  environment.push_back("UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=" +
                        std::to_string(kUbsanExitCode));
  return environment;
}

// Runs in the forked child and never returns: either execve replaces the process, or _exit(127)
// ends it, as it also does when the work folder cannot be entered.
[[noreturn]] void ExecChild(const std::string& name, const std::vector<std::string>& arguments,
                            const fs::path& sandbox, const ChildLimits& limits,
                            const std::vector<std::string>& extraEnvironment, int output) {
  // Standard output and standard error share the one pipe, so ChildResult::output holds them
  // interleaved in the order written. dup2 clears the close-on-exec flag the pipe was made with,
  // so only these copies survive execve.
  dup2(output, STDOUT_FILENO);
  dup2(output, STDERR_FILENO);
  close(output);
  // Standard input reads /dev/null, so the child never waits on the test's own input.
  const int nothing = open("/dev/null", O_RDONLY);
  dup2(nothing, STDIN_FILENO);
  if (chdir((sandbox / "work").c_str()) != 0) _exit(127);
  // A write past the file size limit fails with EFBIG instead of ending the process.
  signal(SIGXFSZ, SIG_IGN);
  // The soft and hard limits are set equal, so the child cannot raise them again.
  if (limits.fileSize) {
    const rlimit limit{*limits.fileSize, *limits.fileSize};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (limits.addressSpace) {
    const rlimit limit{*limits.addressSpace, *limits.addressSpace};
    setrlimit(RLIMIT_AS, &limit);
  }
  const std::string program = std::string(KENDOR_BIN_DIR) + "/" + name;
  // execve takes non-const char pointers; the strings behind them live until execve, which does
  // not return on success.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(sandbox);
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  // envp points into the vector's own strings, which stay alive until execve.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

}  // namespace

// Any ending by signal counts. So do the two sanitizer exit codes and sanitizer text in the
// output, which catches a report even when the exit status is something else.
bool ChildResult::Crashed() const {
  return signal != 0 || exitCode == kAsanExitCode || exitCode == kUbsanExitCode ||
         output.find("runtime error:") != std::string::npos ||
         output.find("ERROR: AddressSanitizer") != std::string::npos;
}

// The timeout is checked first, because a child killed at the deadline has no signal recorded.
std::string ChildResult::Describe() const {
  std::ostringstream text;
  if (timedOut)
    text << "timed out";
  else if (signal != 0)
    text << "ended by signal " << signal;
  else
    text << "exit " << exitCode;
  text << "; output:\n" << output;
  return text.str();
}

ChildResult RunCli(const std::vector<std::string>& arguments, const fs::path& sandbox,
                   const ChildLimits& limits) {
  return RunProgram("kendor-cli", arguments, sandbox, limits);
}

ChildResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const fs::path& sandbox, const ChildLimits& limits,
                       const std::vector<std::string>& environment) {
  for (const char* folder : {"tmp", "home", "config", "work"})
    fs::create_directories(sandbox / folder);
  int channel[2];
  ChildResult result;
  // If the pipe cannot be made, the default result (exit -1, not timed out) comes back and no
  // child is started.
  if (pipe2(channel, O_CLOEXEC) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    ExecChild(program, arguments, sandbox, limits, environment, channel[1]);
  }
  // The parent closes its write end, so read sees end of file once every holder of the write end
  // has closed it.
  close(channel[1]);
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + std::chrono::seconds(limits.seconds);
  // With no signal requested this starts true, so signalWhen, which may be empty, is never called.
  bool signalled = limits.signal == 0;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Past the deadline the child is killed and reading stops; wait4 below still reaps it.
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    if (!signalled && limits.signalWhen()) {
      kill(child, limits.signal);
      signalled = true;
    }
    pollfd wait{channel[0], POLLIN, 0};
    // Until the signal is sent, its condition is looked at every few milliseconds.
    const auto waitFor = signalled ? left : std::min(left, std::chrono::milliseconds(5));
    // A poll timeout or an interrupted poll loops back to recheck the deadline and the signal
    // condition.
    if (poll(&wait, 1, static_cast<int>(waitFor.count())) <= 0) continue;
    const ssize_t got = read(channel[0], buffer, sizeof buffer);
    // Zero means end of file, that is, every writer is gone; an error also ends reading.
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(channel[0]);
  int status = 0;
  rusage usage{};
  // wait4 blocks until the child ends and fills in its usage; on Linux ru_maxrss is in kilobytes.
  wait4(child, &status, 0, &usage);
  result.peakKibibytes = usage.ru_maxrss;
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!result.timedOut) {
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

// A missing folder gives an empty map. Keys are paths relative to folder, and values are the whole
// contents read in binary mode.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[fs::relative(entry.path(), folder).string()] = bytes.str();
  }
  return files;
}

// The first pass finds added or changed paths and the second finds removed ones. For example,
// before {a, b} and after {b with new bytes, c} give [a, b, c].
std::vector<std::string> Changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [path, bytes] : after) {
    const auto old = before.find(path);
    if (old == before.end() || old->second != bytes) changed.push_back(path);
  }
  for (const auto& [path, bytes] : before)
    if (!after.contains(path)) changed.push_back(path);
  std::sort(changed.begin(), changed.end());
  return changed;
}

// An error, such as a folder removed while it is walked, ends the walk through the error code
// instead of an exception; the result is false unless a match came first.
bool HoldsFileNamed(const fs::path& folder, const std::string& name) {
  std::error_code failed;
  for (fs::recursive_directory_iterator entry(folder, failed), end; !failed && entry != end;
       entry.increment(failed))
    if (entry->path().filename() == name) return true;
  return false;
}

// The path is wrapped in single quotes for the shell. A .xls file goes to xlrd and anything else
// to unzip's test; success means exit status 0, with all output discarded.
bool IndependentReaderOpens(const fs::path& workbook) {
  const std::string quoted = "'" + workbook.string() + "'";
  const std::string command =
      workbook.extension() == ".xls"
          ? "/usr/bin/python3 -c 'import sys, xlrd; xlrd.open_workbook(sys.argv[1])' " + quoted
          : "unzip -tqq " + quoted;
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace kendor::testing
