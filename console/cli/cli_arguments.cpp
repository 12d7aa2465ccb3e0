// cli_arguments.cpp -- parsing kendor-cli's command line.
#include "cli_arguments.h"

#include <charconv>

namespace kendor::cli {

const char* const kUsageText =
    "Usage: kendor-cli repair SOURCE [-o DEST] [options]\n"
    "       kendor-cli zip SOURCE DEST [--yes|--no]\n"
    "\n"
    "repair: repairs a damaged workbook and saves what can be recovered as a new workbook.\n"
    "DEST defaults to SOURCE without its extension followed by \"_fixed.xlsx\".\n"
    "zip: rebuilds a damaged ZIP archive into a well-formed one at DEST.\n"
    "\n"
    "Options:\n"
    "  -o, --output DEST              where to save the repaired workbook\n"
    "  -y, --yes                      answer yes to every warning\n"
    "  -n, --no                       answer no to every warning (default when not on a terminal)\n"
    "      --blank-cells              recover blank cells too (legacy .xls)\n"
    "      --no-array-formula         do not recover array-entered formulas (legacy .xls)\n"
    "      --no-shared-formula        do not recover shared formulas (legacy .xls)\n"
    "      --no-invalid-formula-as-text\n"
    "                                 drop formulas the spreadsheet refuses instead of keeping\n"
    "                                 their text in the cell\n"
    "      --lang ID                  Windows language id of the engines' messages (default 1033)\n"
    "  -h, --help                     show this help\n"
    "      --version                  show the version\n"
    "\n"
    "Exit status: 0 repaired, 1 not repaired, 2 bad usage, 3 stopped (Ctrl-C).\n";

namespace {

ParsedCommand Error(std::string message) {
  ParsedCommand command;
  command.kind = ParsedCommand::Kind::kError;
  command.error = std::move(message);
  return command;
}

bool ParseLanguage(const std::string& text, uint16_t& id) {
  unsigned value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value == 0 || value > 0xFFFF) return false;
  id = static_cast<uint16_t>(value);
  return true;
}

ParsedCommand ParseRepair(const std::vector<std::string>& arguments) {
  ParsedCommand command;
  command.kind = ParsedCommand::Kind::kRepair;
  RepairArguments& repair = command.repair;
  bool sourceSeen = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto nextValue = [&]() -> std::optional<std::string> {
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    if (argument == "-o" || argument == "--output") {
      auto destination = nextValue();
      if (!destination) return Error(argument + " needs a file name");
      repair.destination = *destination;
    } else if (argument == "-y" || argument == "--yes") {
      repair.answer = Answer::kYes;
    } else if (argument == "-n" || argument == "--no") {
      repair.answer = Answer::kNo;
    } else if (argument == "--blank-cells") {
      repair.blankCells = true;
    } else if (argument == "--no-array-formula") {
      repair.arrayFormula = false;
    } else if (argument == "--no-shared-formula") {
      repair.sharedFormula = false;
    } else if (argument == "--no-invalid-formula-as-text") {
      repair.invalidFormulaAsText = false;
    } else if (argument == "--lang") {
      auto id = nextValue();
      if (!id || !ParseLanguage(*id, repair.languageId)) return Error("--lang needs a language id from 1 to 65535");
    } else if (argument == "--") {
      if (i + 1 < arguments.size() && !sourceSeen) {
        repair.source = arguments[++i];
        sourceSeen = true;
      }
    } else if (!argument.empty() && argument[0] == '-') {
      return Error("unknown option " + argument);
    } else if (!sourceSeen) {
      repair.source = argument;
      sourceSeen = true;
    } else {
      return Error("more than one source given: " + argument);
    }
  }
  if (!sourceSeen) return Error("repair needs the workbook to repair");
  return command;
}

ParsedCommand ParseZip(const std::vector<std::string>& arguments) {
  ParsedCommand command;
  command.kind = ParsedCommand::Kind::kZip;
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-y" || argument == "--yes") {
      command.zip.answer = Answer::kYes;
    } else if (argument == "-n" || argument == "--no") {
      command.zip.answer = Answer::kNo;
    } else if (!argument.empty() && argument[0] == '-') {
      return Error("unknown option " + argument);
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.size() != 2) return Error("zip needs the archive to repair and the archive to write");
  command.zip.source = paths[0];
  command.zip.destination = paths[1];
  return command;
}

}  // namespace

ParsedCommand ParseArguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return Error("no command given");
  const std::string& name = arguments[0];
  if (name == "-h" || name == "--help" || name == "help") {
    ParsedCommand help;
    help.kind = ParsedCommand::Kind::kHelp;
    return help;
  }
  if (name == "--version") {
    ParsedCommand version;
    version.kind = ParsedCommand::Kind::kVersion;
    return version;
  }
  if (name == "repair") return ParseRepair(arguments);
  if (name == "zip") return ParseZip(arguments);
  return Error("unknown command " + name);
}

TOptionsStruct OptionsRecordFor(const RepairArguments& arguments) {
  auto flag = [](bool value) { return value ? int32_t{-1} : int32_t{0}; };
  return TOptionsStruct{-1, arguments.languageId, flag(arguments.blankCells), flag(arguments.arrayFormula),
                        flag(arguments.sharedFormula), flag(arguments.invalidFormulaAsText)};
}

}  // namespace kendor::cli
