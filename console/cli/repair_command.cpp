// repair_command.cpp -- one repair from the command line, stoppable with Ctrl-C.
#include "repair_command.h"

#include "destination.h"
#include "interrupt_guard.h"
#include "output_session.h"
#include "single_repair.h"

namespace kendor::cli {

int RunRepairCommand(const RepairArguments& arguments, const console::EngineLibraries& engines) {
  OutputSession session(arguments);
  console::SingleRepair repair(engines.Entries(), session.View(), session.Prompter());
  console::RepairRequest request;
  request.source = arguments.source;
  // When no destination is given, it is derived from the source and the loaded engine's
  // spreadsheet version.
  request.destination =
      arguments.destination.empty()
          ? console::DefaultDestination(arguments.source, engines.SpreadsheetVersion())
          : arguments.destination;
  request.options = OptionsRecordFor(arguments);
  // The log is opened only once the destination is known, so it can be compared with both files. A
  // clash or a failed open exits as a usage error.
  if (!session.OpenLog({request.source, request.destination})) return kExitUsage;

  console::RepairOutcome outcome;
  session.View().StartFile();
  {
    // The guard covers only Run. The signals get their previous actions back before the result is
    // printed. The lambda captures nothing, so it converts to StopFn.
    InterruptGuard guard(
        [](void* target) { static_cast<console::SingleRepair*>(target)->RequestStop(); }, &repair);
    outcome = repair.Run(request);
  }
  session.View().Finish();
  session.ReportFile(request.source, request.destination, outcome, repair.ElapsedMilliseconds());
  session.SaveLog();
  return ExitStatusFor(outcome);
}

}  // namespace kendor::cli
