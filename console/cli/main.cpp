// main.cpp -- kendor-cli: repairs damaged workbooks from the command line.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "batch_command.h"
#include "cli_arguments.h"
#include "engine_libraries.h"
#include "repair_command.h"
#include "search_command.h"
#include "settings.h"
#include "zip_command.h"

using namespace kendor;

namespace {

int RunCommand(const std::vector<std::string>& arguments) {
  // The desktop console's settings give the repair options their starting values.
  const console::Settings stored =
      console::SettingsStore::ForConsole(console::ProgramFolder()).Load();
  cli::ParsedCommand command = cli::ParseArguments(arguments, stored);
  switch (command.kind) {
    case cli::ParsedCommand::Kind::kHelp:
      std::fputs(command.helpText.c_str(), stdout);
      return cli::kExitRepaired;
    case cli::ParsedCommand::Kind::kVersion:
      std::puts("kendor-cli (Quorvane) " QUORVANE_VERSION);
      return cli::kExitRepaired;
    case cli::ParsedCommand::Kind::kError:
      std::fprintf(stderr, "kendor-cli: %s\n\n%s", command.error.c_str(), cli::kUsageText);
      return cli::kExitUsage;
    case cli::ParsedCommand::Kind::kSearch:
      return cli::RunSearchCommand(command);
    case cli::ParsedCommand::Kind::kZip:
      return cli::RunZipCommand(command.zip, console::EngineLibraries::DefaultFolder());
    case cli::ParsedCommand::Kind::kRepair:
    case cli::ParsedCommand::Kind::kBatch:
      break;
  }
  std::string error;
  auto engines = console::EngineLibraries::Open(console::EngineLibraries::DefaultFolder(), error);
  if (!engines) {
    std::fprintf(stderr, "kendor-cli: %s\n", error.c_str());
    return cli::kExitNotRepaired;
  }
  if (command.kind == cli::ParsedCommand::Kind::kBatch)
    return cli::RunBatchCommand(command.repair, *engines);
  return cli::RunRepairCommand(command.repair, *engines);
}

}  // namespace

int main(int argc, char** argv) {
  // A log of 200,000 lines written to a file or a pipe goes out in large blocks, not a system
  // call per line; a terminal keeps stdio's line buffering.
  if (::isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // What the commands do not handle themselves (the system out of memory, say) ends the program
  // with its reason and "not repaired", never with an abort.
  try {
    return RunCommand(arguments);
  } catch (const std::exception& error) {
    // What was printed before the failure still comes out, ahead of the reason.
    std::fflush(stdout);
    std::fprintf(stderr, "kendor-cli: %s\n", error.what());
    return cli::kExitNotRepaired;
  }
}
