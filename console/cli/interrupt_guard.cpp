// interrupt_guard.cpp -- the handler of the stopping signals.
#include "interrupt_guard.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>

namespace kendor::cli {
namespace {

// The signals are listed once here, so that the constructor, the destructor and the handler all
// install, restore and reset the same ones; previous_ must have one slot for each.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler receives only the signal number, so it reads what to do from these globals. The
// constructor fills them in, and the destructor clears the function and the target.
std::atomic<InterruptGuard::StopFn> stopFunction{nullptr};
std::atomic<void*> stopTarget{nullptr};
std::atomic<const char*> stopNote{nullptr};
std::atomic<std::size_t> stopNoteLength{0};
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");

extern "C" void OnInterrupt(int) {
  // Nothing resets this flag, so Interrupted() stays true after the guard is gone.
  interrupted.store(true);
  InterruptGuard::StopFn stop = stopFunction.load();
  if (stop != nullptr) stop(stopTarget.load());
  if (const char* note = stopNote.load()) {
    ssize_t ignored = ::write(STDERR_FILENO, note, stopNoteLength.load());
    (void)ignored;
  }
  // The default actions let the next of these signals end the program. The previous actions come
  // back only in the destructor.
  for (int number : kStopSignals) ::signal(number, SIG_DFL);
}

}  // namespace

bool InterruptGuard::Interrupted() { return interrupted.load(); }

const char* const InterruptGuard::kEngineStopNote =
    "\nStopping: the engine saves what it has recovered (Ctrl-C again to quit at once)\n";

InterruptGuard::InterruptGuard(StopFn stop, void* target, const char* note) {
  static_assert(std::size(kStopSignals) == sizeof previous_ / sizeof previous_[0]);
  // The target is stored before the function and the length before the note. A signal that arrives
  // between the stores therefore never pairs the new function with the old target, or the new note
  // with the old length.
  stopTarget.store(target);
  stopNoteLength.store(note != nullptr ? std::strlen(note) : 0);
  stopNote.store(note);
  stopFunction.store(stop);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // One handler at a time: a second signal during the first's handler waits for it.
  for (int number : kStopSignals) sigaddset(&action.sa_mask, number);
  // previous_[i] keeps each signal's earlier action, so the destructor can put it back.
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    ::sigaction(kStopSignals[i], &action, &previous_[i]);
}

InterruptGuard::~InterruptGuard() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    ::sigaction(kStopSignals[i], &previous_[i], nullptr);
  stopFunction.store(nullptr);
  stopTarget.store(nullptr);
}

}  // namespace kendor::cli
