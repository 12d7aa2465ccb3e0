// search_command.h -- `kendor-cli search`.
#pragma once

#include "cli_arguments.h"

namespace kendor::cli {

// Searches as the console's search window does and prints each file found; with --repair it
// then repairs them as a batch (the engines are loaded only then). Exit status: 0 when the search
// completed, 2 on criteria it refuses, 3 when cancelled; with --repair the batch's.
int RunSearchCommand(const ParsedCommand& command);

}  // namespace kendor::cli
