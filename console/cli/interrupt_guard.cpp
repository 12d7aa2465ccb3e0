// interrupt_guard.cpp -- the SIGINT handler.
#include "interrupt_guard.h"

#include <unistd.h>

#include <atomic>

namespace kendor::cli {
namespace {

std::atomic<InterruptGuard::StopFn> stopFunction{nullptr};
std::atomic<void*> stopTarget{nullptr};

extern "C" void OnInterrupt(int) {
  InterruptGuard::StopFn stop = stopFunction.load();
  if (stop != nullptr) stop(stopTarget.load());
  static const char kNote[] = "\nStopping: the engine saves what it has recovered (Ctrl-C again to quit at once)\n";
  ssize_t ignored = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
  (void)ignored;
  ::signal(SIGINT, SIG_DFL);
}

}  // namespace

InterruptGuard::InterruptGuard(StopFn stop, void* target) {
  stopTarget.store(target);
  stopFunction.store(stop);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &previous_);
}

InterruptGuard::~InterruptGuard() {
  ::sigaction(SIGINT, &previous_, nullptr);
  stopFunction.store(nullptr);
  stopTarget.store(nullptr);
}

}  // namespace kendor::cli
