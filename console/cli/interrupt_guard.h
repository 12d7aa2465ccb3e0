// interrupt_guard.h -- Ctrl-C asks the running engine to stop instead of killing the program.
#pragma once

#include <signal.h>

namespace kendor::cli {

// While the guard lives, the first SIGINT calls `stop(target)` (which must be async-signal-safe:
// it only sets a lock-free flag) and restores the default action, so a second Ctrl-C quits.
class InterruptGuard {
 public:
  using StopFn = void (*)(void* target);
  InterruptGuard(StopFn stop, void* target);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace kendor::cli
