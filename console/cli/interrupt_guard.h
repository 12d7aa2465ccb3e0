// interrupt_guard.h -- Ctrl-C, SIGTERM and SIGHUP ask the running engine to stop instead of
// killing the program.
#pragma once

#include <signal.h>

namespace kendor::cli {

// While the guard lives, the first SIGINT, SIGTERM or SIGHUP calls `stop(target)` (which must be
// async-signal-safe: it only sets a lock-free flag) and restores the default action of all
// three, so a second one quits at once. SIGTERM is what `timeout`, systemd and a logout send,
// SIGHUP what a closed terminal sends: killed there, a repair would leave its temporary files
// behind and save nothing; stopped, it saves what it recovered and cleans up.
class InterruptGuard {
 public:
  using StopFn = void (*)(void* target);
  // What an engine run tells the user on the first signal.
  static const char* const kEngineStopNote;
  // `note` (a string that outlives the guard, or null for none) goes to stderr on the first
  // signal.
  InterruptGuard(StopFn stop, void* target, const char* note = kEngineStopNote);
  ~InterruptGuard();
  // Whether one of the signals came under a guard since the program started.
  static bool Interrupted();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previous_[3]{};
};

}  // namespace kendor::cli
