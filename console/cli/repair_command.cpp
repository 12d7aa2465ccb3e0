// repair_command.cpp -- one repair from the command line, stoppable with Ctrl-C.
#include "repair_command.h"

#include <cstdio>

#include "destination.h"
#include "interrupt_guard.h"
#include "single_repair.h"
#include "terminal_prompter.h"
#include "terminal_view.h"

namespace kendor::cli {

int RunRepairCommand(const RepairArguments& arguments, const console::EngineLibraries& engines) {
  TerminalView view(stdout, stderr);
  TerminalPrompter prompter(stderr, stdin, arguments.answer, [&view] { view.ClearStatusLine(); });
  console::SingleRepair repair(engines.Entries(), view, prompter);
  console::RepairRequest request;
  request.source = arguments.source;
  request.destination =
      arguments.destination.empty()
          ? console::DefaultDestination(arguments.source, engines.SpreadsheetVersion())
          : arguments.destination;
  request.options = OptionsRecordFor(arguments);

  console::RepairOutcome outcome;
  {
    InterruptGuard guard(
        [](void* target) { static_cast<console::SingleRepair*>(target)->RequestStop(); }, &repair);
    outcome = repair.Run(request);
  }
  view.Finish();
  switch (outcome) {
    case console::RepairOutcome::kSucceeded:
      return kExitRepaired;
    case console::RepairOutcome::kStopped:
      return kExitStopped;
    default:
      return kExitNotRepaired;
  }
}

}  // namespace kendor::cli
