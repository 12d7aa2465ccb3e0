// batch_command.h -- `kendor-cli batch`.
#pragma once

#include "cli_arguments.h"
#include "engine_libraries.h"

namespace kendor::cli {

// Repairs every listed workbook as the console's batch page does. Exit status: 0 when every
// file was repaired, 1 when some were not, 2 when the list cannot be read, 3 when stopped.
int RunBatchCommand(RepairArguments arguments, const console::EngineLibraries& engines);

}  // namespace kendor::cli
