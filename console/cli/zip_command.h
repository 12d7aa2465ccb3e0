// zip_command.h -- `kendor-cli zip`: pallis on its own, rebuilding a damaged ZIP container.
#pragma once

#include <string>

#include "cli_arguments.h"

namespace kendor::cli {

// Rebuilds the archive with pallis loaded from `engineFolder`, printing its log and progress.
// An existing destination is replaced only when the user agrees. Returns the exit status.
int RunZipCommand(const ZipArguments& arguments, const std::string& engineFolder);

}  // namespace kendor::cli
