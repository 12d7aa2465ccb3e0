// repair_command.h -- `kendor-cli repair`.
#pragma once

#include "cli_arguments.h"
#include "engine_libraries.h"
#include "file_report.h"

namespace kendor::cli {

// Runs one repair as the console does and returns the exit status. Ctrl-C asks the engine to
// stop; it then saves what it has recovered.
int RunRepairCommand(const RepairArguments& arguments, const console::EngineLibraries& engines);

}  // namespace kendor::cli
