// interrupt_guard.h -- Ctrl-C asks the running engine to stop instead of killing the program.
#pragma once

#include <signal.h>

namespace kendor::cli {

// While the guard lives, the first SIGINT calls `stop(target)` (which must be async-signal-safe:
// it only sets a lock-free flag) and restores the default action, so a second Ctrl-C quits.
class InterruptGuard {
 public:
  using StopFn = void (*)(void* target);
  // What an engine run tells the user on the first Ctrl-C.
  static const char* const kEngineStopNote;
  // `note` (a string that outlives the guard, or null for none) goes to stderr on the first
  // Ctrl-C.
  InterruptGuard(StopFn stop, void* target, const char* note = kEngineStopNote);
  ~InterruptGuard();
  // Whether Ctrl-C was pressed under a guard since the program started.
  static bool Interrupted();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace kendor::cli
