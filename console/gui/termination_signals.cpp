// termination_signals.cpp -- the handler and the notifier behind TerminationSignals.
#include "termination_signals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace kendor::gui {
namespace {

// The handler is installed only after both descriptors exist, so it never writes to the -1
// placeholders.
int signalSockets[2] = {-1, -1};  // [0] written by the handler, [1] read by the notifier

extern "C" void OnTerminationSignal(int) {
  const char byte = 1;
  ssize_t ignored = ::write(signalSockets[0], &byte, 1);
  (void)ignored;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  // If the socket pair cannot be made, neither the notifier nor the handlers are installed;
  // SIGTERM and SIGHUP then keep their default action and received is never emitted.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) return;
  notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::TakeSignal);
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes system calls interrupted by the signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

// The default action is restored, so a signal arriving after this object is gone ends the program.
TerminationSignals::~TerminationSignals() {
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGHUP, SIG_DFL);
}

void TerminationSignals::TakeSignal() {
  char byte = 0;
  // One byte is read per activation; a second pending byte makes the notifier fire again, so
  // received is emitted once per byte.
  ssize_t ignored = ::read(signalSockets[1], &byte, 1);
  (void)ignored;
  emit received();
}

}  // namespace kendor::gui
