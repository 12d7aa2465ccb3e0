// cli_arguments.cpp -- parsing kendor-cli's command line.
#include "cli_arguments.h"

#include <charconv>

#include "engine_texts.h"
#include "languages.h"
#include "texts.h"

namespace kendor::cli {

// Turns kendor-cli's argument vector into a ParsedCommand. ParseArguments looks at the first word
// and answers help and --version itself. It hands repair, batch, search and zip to their own
// parsers. The first three start from the stored settings through CommandStartingFrom, then walk
// the remaining words with ParseOptions. ParseOptions tries the shared options first and the
// command's own flag, value and positional callbacks after. The first error ends the walk and
// comes back as a kError command. OptionsRecordFor later turns the final repair options into the
// record the engine takes.
const char* const kUsageText =
    "Usage: kendor-cli repair SOURCE [-o DEST] [options]\n"
    "       kendor-cli batch FILE... | --from-list LIST [--output-dir DIR] [options]\n"
    "       kendor-cli search [DIR...] [criteria] [--repair [--output-dir DIR] [options]]\n"
    "       kendor-cli zip SOURCE DEST [--yes|--no]\n"
    "       kendor-cli COMMAND --help\n"
    "\n"
    "repair: repairs a damaged workbook and saves what can be recovered as a new workbook.\n"
    "batch: repairs several workbooks one after the other.\n"
    "search: finds workbooks on the local disks or under folders, and repairs them.\n"
    "zip: rebuilds a damaged ZIP archive into a well-formed one at DEST.\n"
    "\n"
    "Exit status: 0 repaired, 1 not repaired, 2 bad usage, 3 stopped (Ctrl-C, SIGTERM, SIGHUP).\n";

namespace {

// Appended to the repair, batch and search help, so the options ParseSharedOption reads are
// described in one place; zip takes only -y and -n and leaves it out.
const char* const kSharedOptions =
    "  -y, --yes                      answer yes to every warning\n"
    "  -n, --no                       answer no to every warning (default when not on a terminal)\n"
    "      --blank-cells              recover blank cells too (legacy .xls)\n"
    "      --[no-]array-formula       recover array-entered formulas (legacy .xls)\n"
    "      --[no-]shared-formula      recover shared formulas (legacy .xls)\n"
    "      --[no-]invalid-formula-as-text\n"
    "                                 keep the text of formulas the spreadsheet refuses in\n"
    "                                 their cells instead of dropping them\n"
    "      --lang LOCALE|ID           language of the engines' messages: a locale name (de,\n"
    "                                 fr_FR, zh_CN) or a Windows language id; by default the\n"
    "                                 stored language, else LC_ALL, LC_MESSAGES or LANG\n"
    "  -v, --verbose                  print the engines' full log (the default off a terminal)\n"
    "  -q, --quiet                    print only the result line of each file\n"
    "      --json                     print one JSON report per file: source, destination,\n"
    "                                 outcome, exit status, counts, elapsed time, log lines\n"
    "      --log FILE                 write the log to FILE as plain text as it goes (never\n"
    "                                 through a symbolic link at that name)\n"
    "      --system-info              start the saved log with the system information\n"
    "  -h, --help                     show this help\n"
    "\n"
    "On a terminal a repair shows its stages, a progress bar and a summary per file.\n"
    "The formula options and the language start as the settings stored in\n"
    "$XDG_CONFIG_HOME/Quorvane/kendor.ini (else ~/.config/Quorvane/kendor.ini) say.\n";

// kSharedOptions is a pointer to a string literal, so it is constant-initialized and already set
// when these std::string objects are built during dynamic initialization.
const std::string kRepairHelp =
    std::string(
        "Usage: kendor-cli repair SOURCE [-o DEST] [options]\n"
        "\n"
        "Repairs a damaged workbook and saves what can be recovered as a new workbook.\n"
        "DEST defaults to SOURCE without its extension followed by \"_fixed.xlsx\".\n"
        "\n"
        "Options:\n"
        "  -o, --output DEST              where to save the repaired workbook\n") +
    kSharedOptions +
    "\nExit status: 0 repaired, 1 not repaired, 2 bad usage, 3 stopped (Ctrl-C, SIGTERM, "
    "SIGHUP).\n";

const std::string kBatchHelp =
    std::string(
        "Usage: kendor-cli batch FILE... [--from-list LIST] [--output-dir DIR] [options]\n"
        "\n"
        "Repairs the workbooks one after the other. Each is saved as its name followed by\n"
        "\"_fixed.xlsx\", beside it or in DIR. A warning is asked once per file, with \"to all\"\n"
        "answers on a terminal; Ctrl-C stops the file being repaired and ends the batch.\n"
        "\n"
        "Options:\n"
        "      --from-list LIST           also repair the files LIST names, one per line\n"
        "                                 (- reads them from standard input; questions are\n"
        "                                 then answered no unless --yes is given)\n"
        "      --output-dir DIR           save every repaired workbook in DIR\n"
        "      --shard K/N                repair only the K-th of N parts of the files (K from 0\n"
        "                                 to N-1); a file's part follows from its path, so N\n"
        "                                 runs given the same files repair each exactly once\n") +
    kSharedOptions +
    "\nExit status: 0 when every file was repaired, 1 when some were not, 2 bad usage,\n"
    "3 stopped (Ctrl-C, SIGTERM, SIGHUP).\n";

const std::string kSearchHelp =
    std::string(
        "Usage: kendor-cli search [DIR...] [criteria] [--repair [--output-dir DIR] [options]]\n"
        "\n"
        "Finds workbooks under each DIR, or on every local disk when no DIR is given (mounted\n"
        "local file systems, not network, removable, read-only or pseudo ones), and prints\n"
        "each one's path as it is found. A file reached through several paths is listed once.\n"
        "Ctrl-C cancels the search.\n"
        "\n"
        "Criteria:\n"
        "      --mask MASKS               names to find, separated by \";\" (\"?\" one character,\n"
        "                                 \"*\" any run; letter case ignored); by default\n"
        "                                 *.xls;*.xlw;*.xlsx;*.xlsm;*.xltx;*.xltm;*.xlam\n"
        "      --no-subfolders            search only the folders themselves\n"
        "      --min-size KB              at least KB kilobytes (1 KB = 1024 bytes)\n"
        "      --max-size KB              at most KB kilobytes\n"
        "      --attributes SET           only files with exactly these attributes: read-only,\n"
        "                                 hidden, both (\"read-only,hidden\") or none (\"none\")\n"
        "      --created-within DAYS      created no earlier than DAYS days ago\n"
        "      --accessed-within DAYS     last accessed no earlier than DAYS days ago\n"
        "      --modified-within DAYS     modified no earlier than DAYS days ago\n"
        "\n"
        "      --repair                   repair the files found, as batch does\n"
        "      --output-dir DIR           with --repair: save every repaired workbook in DIR\n"
        "\n"
        "Options of --repair:\n") +
    kSharedOptions +
    "\nExit status: 0 search completed, 2 bad usage, 3 cancelled (Ctrl-C); with --repair as\n"
    "batch: 0 when every file found was repaired, 1 when some were not or none was found.\n";

// HelpFor hands out pointers to these four objects, so they must live for the whole program, as
// namespace-scope constants do.
const std::string kZipHelp =
    "Usage: kendor-cli zip SOURCE DEST [--yes|--no]\n"
    "\n"
    "Rebuilds a damaged ZIP archive into a well-formed one at DEST. An existing DEST is\n"
    "replaced only when you agree (--yes).\n"
    "\n"
    "Exit status: 0 rebuilt, 1 not rebuilt, 2 bad usage, 3 stopped (Ctrl-C, SIGTERM, SIGHUP).\n";

// Only kind and error carry meaning here; the repair, search and zip members keep their defaults.
ParsedCommand Error(std::string message) {
  ParsedCommand command;
  command.kind = ParsedCommand::Kind::kError;
  command.error = std::move(message);
  return command;
}

ParsedCommand Help(std::string text) {
  ParsedCommand command;
  command.kind = ParsedCommand::Kind::kHelp;
  command.helpText = std::move(text);
  return command;
}

// Used both for the first word and for any word before "--", so "-h" and "--help" are equivalent
// everywhere.
bool IsHelp(const std::string& argument) { return argument == "-h" || argument == "--help"; }

// Reads the options repair and batch share; false when `arguments[i]` is not one of them.
// On a bad value `error` says why.
bool ParseSharedOption(const std::vector<std::string>& arguments, std::size_t& i,
                       RepairArguments& repair, std::string& error) {
  const std::string& argument = arguments[i];
  // Consuming a value advances the caller's index past it, so ParseOptions skips it. At the last
  // argument the index stays put and nothing is returned.
  auto nextValue = [&]() -> std::optional<std::string> {
    if (i + 1 >= arguments.size()) return std::nullopt;
    return arguments[++i];
  };
  // Later options override earlier ones: "-y -n" ends as kNo, and "-v -q" ends as kQuiet.
  if (argument == "-y" || argument == "--yes") {
    repair.answer = Answer::kYes;
  } else if (argument == "-n" || argument == "--no") {
    repair.answer = Answer::kNo;
  } else if (argument == "--blank-cells") {
    repair.blankCells = true;
  } else if (argument == "--array-formula" || argument == "--no-array-formula") {
    repair.arrayFormula = argument == "--array-formula";
  } else if (argument == "--shared-formula" || argument == "--no-shared-formula") {
    repair.sharedFormula = argument == "--shared-formula";
  } else if (argument == "--invalid-formula-as-text" ||
             argument == "--no-invalid-formula-as-text") {
    repair.invalidFormulaAsText = argument == "--invalid-formula-as-text";
  } else if (argument == "-v" || argument == "--verbose") {
    repair.output.verbosity = Verbosity::kVerbose;
  } else if (argument == "-q" || argument == "--quiet") {
    repair.output.verbosity = Verbosity::kQuiet;
  } else if (argument == "--json") {
    repair.output.json = true;
  } else if (argument == "--system-info") {
    repair.output.systemInfo = true;
  } else if (argument == "--log") {
    // A missing file name still returns true, so ParseOptions sees the option as taken and returns
    // the error rather than "unknown option".
    auto file = nextValue();
    if (!file)
      error = "--log needs a file name";
    else
      repair.output.logFile = *file;
  } else if (argument == "--lang") {
    auto text = nextValue();
    // A missing value and an unknown one give the same message. "--lang 1031" yields 1031, while
    // "--lang 0" and "--lang 70000" are rejected by ParseLanguage.
    std::optional<uint16_t> id = text ? ParseLanguage(*text) : std::nullopt;
    if (!id)
      error =
          "--lang needs a locale name such as de, fr_FR or zh_CN, or a language id from 1 to 65535";
    else
      repair.languageId = *id;
  } else {
    // The index is untouched here, so ParseOptions can offer the same argument to the command's
    // own callbacks.
    return false;
  }
  return true;
}

// repair and batch have no options without a value of their own.
bool NoFlags(const std::string&) { return false; }

// Walks the arguments of repair, batch or search: `flagOption` takes the command's own options
// without a value, `valueOption` those with one, `positional` the rest.
template <typename FlagOption, typename ValueOption, typename Positional>
std::string ParseOptions(const std::vector<std::string>& arguments, RepairArguments& repair,
                         FlagOption flagOption, ValueOption valueOption, Positional positional) {
  // Index 0 is the command name. Shared options are tried before the command's callbacks, so a
  // command cannot give -y or --log another meaning.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string error;
    if (ParseSharedOption(arguments, i, repair, error)) {
      if (!error.empty()) return error;
      continue;
    }
    if (flagOption(argument)) continue;
    // After "--" every argument is positional, even one starting with '-'; the walk ends there.
    if (argument == "--") {
      for (++i; i < arguments.size(); ++i)
        if (std::string failure = positional(arguments[i]); !failure.empty()) return failure;
      break;
    }
    if (!argument.empty() && argument[0] == '-') {
      // valueOption is first called with a null value as a probe. It returns true for a known
      // value option and must store nothing then. For example, "batch a.xls --output-dir" ends
      // with "--output-dir needs a value".
      if (i + 1 >= arguments.size() && valueOption(argument, nullptr))
        return argument + " needs a value";
      // The next argument is taken as the value even when it starts with '-': "repair a.xls -o -x"
      // saves to "-x".
      if (i + 1 < arguments.size() && valueOption(argument, &arguments[i + 1])) {
        ++i;
        continue;
      }
      // Also reached for an unknown option in last place, because the probe then returns false.
      return "unknown option " + argument;
    }
    if (std::string failure = positional(argument); !failure.empty()) return failure;
  }
  return {};
}

// The repair options before the command line changes them: the stored settings.
RepairArguments StoredRepairArguments(const console::Settings& stored) {
  RepairArguments repair;
  repair.stored = stored;
  repair.arrayFormula = stored.arrayFormula;
  repair.sharedFormula = stored.sharedFormula;
  repair.invalidFormulaAsText = stored.setInvalidFormulaAsStr;
  repair.languageId = console::LanguageIdFor(stored.language);
  return repair;
}

// A command of `kind` whose repair options start as the stored settings say.
ParsedCommand CommandStartingFrom(ParsedCommand::Kind kind, const console::Settings& stored) {
  ParsedCommand command;
  command.kind = kind;
  command.repair = StoredRepairArguments(stored);
  return command;
}

ParsedCommand ParseRepair(const std::vector<std::string>& arguments,
                          const console::Settings& stored) {
  ParsedCommand command = CommandStartingFrom(ParsedCommand::Kind::kRepair, stored);
  RepairArguments& repair = command.repair;
  // Tracks whether a source was seen, so a second positional argument is refused whatever the
  // first one held.
  bool sourceSeen = false;
  std::string error = ParseOptions(
      arguments, repair, NoFlags,
      [&](const std::string& option, const std::string* value) {
        if (option != "-o" && option != "--output") return false;
        // When probed with a null value, nothing is stored; a later -o replaces an earlier one.
        if (value) repair.destination = *value;
        return true;
      },
      [&](const std::string& argument) -> std::string {
        if (sourceSeen) return "more than one source given: " + argument;
        repair.source = argument;
        sourceSeen = true;
        return {};
      });
  if (!error.empty()) return Error(error);
  if (!sourceSeen) return Error("repair needs the workbook to repair");
  return command;
}

ParsedCommand ParseBatch(const std::vector<std::string>& arguments,
                         const console::Settings& stored) {
  ParsedCommand command = CommandStartingFrom(ParsedCommand::Kind::kBatch, stored);
  RepairArguments& batch = command.repair;
  // The value callback can only answer true or false, so a bad --shard is kept here and reported
  // after the walk. The option still counts as taken, so the next word is not read as a file.
  std::string shardError;
  std::string error = ParseOptions(
      arguments, batch, NoFlags,
      [&](const std::string& option, const std::string* value) {
        if (option == "--shard") {
          if (value == nullptr) return true;
          if (const std::optional<ListShard> shard = ParseListShard(*value)) {
            batch.shard = *shard;
          } else {
            shardError = "--shard takes K/N with 0 <= K < N <= " + std::to_string(kMaxShards) +
                         ", not " + *value;
          }
          return true;
        }
        // --from-list and --output-dir share one store path; the last occurrence of each wins.
        std::string* target = option == "--from-list"    ? &batch.listFile
                              : option == "--output-dir" ? &batch.outputDir
                                                         : nullptr;
        if (target == nullptr) return false;
        if (value) *target = *value;
        return true;
      },
      [&](const std::string& argument) -> std::string {
        batch.sources.push_back(argument);
        return {};
      });
  if (!error.empty()) return Error(error);
  // An error from ParseOptions is reported in preference to a bad --shard.
  if (!shardError.empty()) return Error(shardError);
  // A list file alone is enough; whether it names any file is not checked here.
  if (batch.sources.empty() && batch.listFile.empty())
    return Error("batch needs the workbooks to repair or --from-list");
  return command;
}

// A whole number from 0 to `limit`, or nothing.
std::optional<uint64_t> BoundedNumber(const std::string& text, uint64_t limit) {
  // std::from_chars accepts only digits: "12kb" fails the end check, while "+5", " 5", "-5" and
  // the empty string fail outright. With limit 999, "2000" parses but is rejected.
  uint64_t value = 0;
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || value > limit)
    return std::nullopt;
  return value;
}

// "read-only", "hidden", "read-only,hidden" (either order) or "none".
std::optional<console::FileAttributes> ParseAttributes(const std::string& text) {
  // "none" returns the attributes as default-constructed.
  console::FileAttributes attributes;
  if (text == "none") return attributes;
  std::size_t from = 0;
  // The loop runs while from <= size, so a trailing comma or an empty text gives an empty name,
  // which is rejected. Trace of "read-only,hidden": the comma is at 9, giving "read-only" and from
  // 10. find then returns npos, clamped to 16, giving "hidden" and from 17, which ends the loop. A
  // repeated name is accepted.
  while (from <= text.size()) {
    std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string name = text.substr(from, comma - from);
    if (name == "read-only")
      attributes.readOnly = true;
    else if (name == "hidden")
      attributes.hidden = true;
    else
      return std::nullopt;
    from = comma + 1;
  }
  return attributes;
}

// Must name every option ParseCriterion handles; ParseSearch passes only these to it and reports
// any other as unknown.
bool IsCriterionOption(const std::string& option) {
  for (const char* known : {"--mask", "--min-size", "--max-size", "--attributes",
                            "--created-within", "--accessed-within", "--modified-within"})
    if (option == known) return true;
  return false;
}

// Takes one of search's criteria with its value; a bad value leaves the reason in `error`.
void ParseCriterion(const std::string& option, const std::string& value,
                    console::SearchCriteria& criteria, std::string& error) {
  // The limit is in kilobytes and is stored in bytes: "--min-size 2" gives 2048. The largest
  // value, 1073741824 KB, is 2^40 bytes and fits in uint64_t.
  constexpr uint64_t kMaxKilobytes = 1073741824;  // the window's spin edits
  constexpr uint64_t kMaxDays = 999;
  auto kilobytes = [&](std::optional<uint64_t>& bytes) {
    std::optional<uint64_t> number = BoundedNumber(value, kMaxKilobytes);
    if (number)
      bytes = *number * 1024;
    else
      error = option + " needs a number of kilobytes from 0 to 1073741824";
  };
  // At most 999, so the narrowing to uint32_t keeps the value.
  auto days = [&](std::optional<uint32_t>& within) {
    std::optional<uint64_t> number = BoundedNumber(value, kMaxDays);
    if (number)
      within = static_cast<uint32_t>(*number);
    else
      error = option + " needs a number of days from 0 to 999";
  };
  if (option == "--mask") {
    // The given masks replace the default ones set in ParseSearch rather than adding to them.
    criteria.masks = console::SplitMasks(value);
    if (criteria.masks.empty()) error = "--mask needs at least one name mask";
  } else if (option == "--min-size") {
    kilobytes(criteria.minSize);
  } else if (option == "--max-size") {
    kilobytes(criteria.maxSize);
  } else if (option == "--attributes") {
    criteria.attributes = ParseAttributes(value);
    if (!criteria.attributes) error = "--attributes needs read-only, hidden, both or none";
  } else if (option == "--created-within") {
    days(criteria.createdWithinDays);
  } else if (option == "--accessed-within") {
    days(criteria.accessedWithinDays);
  } else if (option == "--modified-within") {
    days(criteria.modifiedWithinDays);
  }
}

ParsedCommand ParseSearch(const std::vector<std::string>& arguments,
                          const console::Settings& stored) {
  ParsedCommand command = CommandStartingFrom(ParsedCommand::Kind::kSearch, stored);
  SearchArguments& search = command.search;
  // Defaults are set before the walk so that --mask can replace them. Having no folder is not an
  // error, since empty folders means the local file systems.
  search.criteria.masks = console::SplitMasks(console::kWorkbookMasks);
  std::string valueError;
  std::string error = ParseOptions(
      arguments, command.repair,
      [&](const std::string& option) {
        if (option == "--no-subfolders") search.criteria.subfolders = false;
        if (option == "--repair") search.repair = true;
        return option == "--no-subfolders" || option == "--repair";
      },
      [&](const std::string& option, const std::string* value) {
        if (option == "--output-dir") {
          // Accepted even without --repair; the shared options also land in command.repair, as for
          // batch.
          if (value) command.repair.outputDir = *value;
          return true;
        }
        if (!IsCriterionOption(option)) return false;
        // Once a criterion has failed, later criteria are still consumed as options but no longer
        // parsed, so the first bad value is the one reported.
        if (value && valueError.empty())
          ParseCriterion(option, *value, search.criteria, valueError);
        return true;
      },
      [&](const std::string& argument) -> std::string {
        search.criteria.folders.push_back(argument);
        return {};
      });
  // An error from the walk itself, such as an unknown option, takes precedence over a bad
  // criterion.
  if (error.empty()) error = valueError;
  if (!error.empty()) return Error(error);
  return command;
}

// zip ignores the stored settings and the shared options. Any other word starting with '-' is
// refused, "--" included.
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
  // Exactly two paths: the first is read, the second written.
  if (paths.size() != 2) return Error("zip needs the archive to repair and the archive to write");
  command.zip.source = paths[0];
  command.zip.destination = paths[1];
  return command;
}

// Returns null for an unknown name; "help" then falls back to the usage text, and ParseArguments
// goes on to "unknown command".
const std::string* HelpFor(const std::string& command) {
  if (command == "repair") return &kRepairHelp;
  if (command == "batch") return &kBatchHelp;
  if (command == "search") return &kSearchHelp;
  if (command == "zip") return &kZipHelp;
  return nullptr;
}

}  // namespace

std::optional<uint16_t> ParseLanguage(const std::string& text) {
  unsigned value = 0;
  // A numeric text is taken as a language id. A number too large for unsigned fails from_chars
  // with a range error and is handed to the locale lookup as text.
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure == std::errc() && end == text.data() + text.size()) {
    if (value == 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(value);
  }
  // A locale name maps through LanguageIdFromLocaleName, whose 0 means no match.
  uint16_t id = LanguageIdFromLocaleName(text);
  if (id == 0) return std::nullopt;
  return id;
}

ParsedCommand ParseArguments(const std::vector<std::string>& arguments,
                             const console::Settings& stored) {
  if (arguments.empty()) return Error("no command given");
  const std::string& name = arguments[0];
  // "help batch" prints the batch help, while "help" alone or "help foo" prints the usage.
  if (IsHelp(name) || name == "help") {
    const std::string* topic = arguments.size() > 1 ? HelpFor(arguments[1]) : nullptr;
    return Help(topic ? *topic : kUsageText);
  }
  if (name == "--version") {
    ParsedCommand version;
    version.kind = ParsedCommand::Kind::kVersion;
    return version;
  }
  if (const std::string* help = HelpFor(name)) {
    // Help is looked for before any parsing, so "batch a.xls --bad --help" prints the help. Only
    // words before "--" count: "batch -- --help" repairs a file named --help.
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i)
      if (IsHelp(arguments[i])) return Help(*help);
  }
  if (name == "repair") return ParseRepair(arguments, stored);
  if (name == "batch") return ParseBatch(arguments, stored);
  if (name == "search") return ParseSearch(arguments, stored);
  if (name == "zip") return ParseZip(arguments);
  return Error("unknown command " + name);
}

TOptionsStruct OptionsRecordFor(const RepairArguments& arguments) {
  // Each boolean becomes -1 for true and 0 for false.
  auto flag = [](bool value) { return value ? int32_t{-1} : int32_t{0}; };
  // An explicit id wins; otherwise the user's locale is used. A 0 from either becomes US English,
  // and any other id passes through EngineLanguageFor.
  uint16_t language = arguments.languageId != 0 ? arguments.languageId : UserLocaleLanguageId();
  language = language == 0 ? kLangEnglishUS : console::EngineLanguageFor(language);
  return TOptionsStruct{-1,
                        language,
                        flag(arguments.blankCells),
                        flag(arguments.arrayFormula),
                        flag(arguments.sharedFormula),
                        flag(arguments.invalidFormulaAsText)};
}

}  // namespace kendor::cli
