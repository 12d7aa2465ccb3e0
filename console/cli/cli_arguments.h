// cli_arguments.h -- the command line of kendor-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "file_search.h"
#include "kendor/engine_abi.h"
#include "list_shard.h"
#include "settings.h"

namespace kendor::cli {

enum class Answer { kAsk, kYes, kNo };

// How much a repair prints on standard output. kAuto is the summary on a terminal and the
// engines' full log otherwise (scripts that read the log keep working).
enum class Verbosity { kAuto, kSummary, kVerbose, kQuiet };

struct OutputOptions {
  Verbosity verbosity = Verbosity::kAuto;
  bool json = false;        // one machine-readable report per file instead of the log
  std::string logFile;      // where to save the full log too
  bool systemInfo = false;  // the saved log starts with the information block
};

struct RepairArguments {
  std::string source;
  std::string destination;  // empty: the default "_fixed" name
  // batch: the files, from the command line and from `listFile`; `outputDir` holds every
  // destination when given, else each lies beside its source
  std::vector<std::string> sources;
  std::string listFile;  // "-": standard input
  std::string outputDir;
  ListShard shard;  // the part of the files this run repairs: all of them by default
  Answer answer = Answer::kAsk;
  // The options start as the stored settings say; the command line overrides them.
  console::Settings stored;
  bool blankCells = false;
  bool arrayFormula = true;
  bool sharedFormula = true;
  bool invalidFormulaAsText = true;
  uint16_t languageId = 0;  // 0: follow LC_ALL, LC_MESSAGES, LANG; English when they say nothing
  OutputOptions output;
};

struct SearchArguments {
  console::SearchCriteria criteria;  // folders empty: the local file systems
  bool repair = false;               // repair what was found as a batch
};

struct ZipArguments {
  std::string source;
  std::string destination;
  Answer answer = Answer::kAsk;
};

struct ParsedCommand {
  enum class Kind { kRepair, kBatch, kSearch, kZip, kHelp, kVersion, kError } kind = Kind::kError;
  RepairArguments repair;  // repair, batch, and search's repair of what it found
  SearchArguments search;
  ZipArguments zip;
  std::string helpText;  // for kHelp: the text to print
  std::string error;     // for kError: what was wrong
};

// `stored`: the settings the options start from (the formula options and the language).
ParsedCommand ParseArguments(const std::vector<std::string>& arguments,
                             const console::Settings& stored = console::Settings{});

// "de", "fr_FR", "zh_CN.UTF-8" or a number: the engines' language id, or nothing.
std::optional<uint16_t> ParseLanguage(const std::string& text);

// The options record a repair passes to the engine.
TOptionsStruct OptionsRecordFor(const RepairArguments& arguments);

extern const char* const kUsageText;

}  // namespace kendor::cli
