// interrupt_guard.cpp -- the SIGINT handler.
#include "interrupt_guard.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kendor::cli {
namespace {

std::atomic<InterruptGuard::StopFn> stopFunction{nullptr};
std::atomic<void*> stopTarget{nullptr};
std::atomic<const char*> stopNote{nullptr};
std::atomic<std::size_t> stopNoteLength{0};
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

extern "C" void OnInterrupt(int) {
  interrupted.store(true);
  InterruptGuard::StopFn stop = stopFunction.load();
  if (stop != nullptr) stop(stopTarget.load());
  if (const char* note = stopNote.load()) {
    ssize_t ignored = ::write(STDERR_FILENO, note, stopNoteLength.load());
    (void)ignored;
  }
  ::signal(SIGINT, SIG_DFL);
}

}  // namespace

bool InterruptGuard::Interrupted() { return interrupted.load(); }

const char* const InterruptGuard::kEngineStopNote =
    "\nStopping: the engine saves what it has recovered (Ctrl-C again to quit at once)\n";

InterruptGuard::InterruptGuard(StopFn stop, void* target, const char* note) {
  stopTarget.store(target);
  stopNoteLength.store(note != nullptr ? std::strlen(note) : 0);
  stopNote.store(note);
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
