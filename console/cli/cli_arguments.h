// cli_arguments.h -- the command line of kendor-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kendor/engine_abi.h"

namespace kendor::cli {

enum class Answer { kAsk, kYes, kNo };

struct RepairArguments {
  std::string source;
  std::string destination;  // empty: the default "_fixed" name
  Answer answer = Answer::kAsk;
  bool blankCells = false;
  bool arrayFormula = true;
  bool sharedFormula = true;
  bool invalidFormulaAsText = true;
  uint16_t languageId = 1033;
};

struct ZipArguments {
  std::string source;
  std::string destination;
  Answer answer = Answer::kAsk;
};

struct ParsedCommand {
  enum class Kind { kRepair, kZip, kHelp, kVersion, kError } kind = Kind::kError;
  RepairArguments repair;
  ZipArguments zip;
  std::string error;  // for kError: what was wrong
};

ParsedCommand ParseArguments(const std::vector<std::string>& arguments);

// The options record a repair passes to the engine.
TOptionsStruct OptionsRecordFor(const RepairArguments& arguments);

extern const char* const kUsageText;

}  // namespace kendor::cli
