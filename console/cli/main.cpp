// main.cpp -- kendor-cli: repairs damaged workbooks from the command line.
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

int RunCommand(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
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
  // What the commands do not handle themselves (the system out of memory, say) ends the program
  // with its reason and "not repaired", never with an abort.
  try {
    return RunCommand(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kendor-cli: %s\n", error.what());
    return cli::kExitNotRepaired;
  }
}
