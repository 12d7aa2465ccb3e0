// repair_command.cpp -- one repair from the command line, stoppable with Ctrl-C.
#include "repair_command.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "destination.h"
#include "single_repair.h"
#include "terminal_view.h"

namespace kendor::cli {
namespace {

std::atomic<console::SingleRepair*> runningRepair{nullptr};

extern "C" void OnInterrupt(int) {
  if (console::SingleRepair* repair = runningRepair.load()) repair->RequestStop();
  static const char kNote[] = "\nStopping: the repair saves what it has recovered (Ctrl-C again to quit at once)\n";
  ssize_t ignored = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
  (void)ignored;
  ::signal(SIGINT, SIG_DFL);
}

// Installs the Ctrl-C handler for the lifetime of the object.
class InterruptGuard {
 public:
  explicit InterruptGuard(console::SingleRepair& repair) {
    runningRepair.store(&repair);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_);
  }
  ~InterruptGuard() {
    ::sigaction(SIGINT, &previous_, nullptr);
    runningRepair.store(nullptr);
  }

 private:
  struct sigaction previous_ {};
};

}  // namespace

int RunRepairCommand(const RepairArguments& arguments, const console::EngineLibraries& engines) {
  TerminalView view(stdout, stderr, stdin, arguments.answer);
  console::SingleRepair repair(engines.Entries(), view);
  console::RepairRequest request;
  request.source = arguments.source;
  request.destination = arguments.destination.empty()
                            ? console::DefaultDestination(arguments.source, engines.SpreadsheetVersion())
                            : arguments.destination;
  request.options = OptionsRecordFor(arguments);

  console::RepairOutcome outcome;
  {
    InterruptGuard guard(repair);
    outcome = repair.Run(request);
  }
  view.Finish();
  switch (outcome) {
    case console::RepairOutcome::kSucceeded: return kExitRepaired;
    case console::RepairOutcome::kStopped: return kExitStopped;
    default: return kExitNotRepaired;
  }
}

}  // namespace kendor::cli
