// kendor-cli as a user runs it: arguments, exit codes and what it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cli_arguments.h"
#include "options_fields.h"
#include "test_folder.h"

namespace kendor::cli {
namespace {

namespace fs = std::filesystem;

// The record is compared as its six fields. Set against the defaults {-1, 1033, 0, -1, -1, -1}
// below, --blank-cells turns the third field to -1, the three --no- flags turn the last three to
// 0, and --lang 1049 puts 1049 in the second.
TEST(CliArguments, ParsesRepairAndItsOptions) {
  ParsedCommand command = ParseArguments(
      {"repair", "book.xls", "-o", "out.xlsx", "--yes", "--blank-cells", "--no-array-formula",
       "--no-shared-formula", "--no-invalid-formula-as-text", "--lang", "1049"});
  ASSERT_EQ(ParsedCommand::Kind::kRepair, command.kind) << command.error;
  EXPECT_EQ("book.xls", command.repair.source);
  EXPECT_EQ("out.xlsx", command.repair.destination);
  EXPECT_EQ(Answer::kYes, command.repair.answer);
  TOptionsStruct record = OptionsRecordFor(command.repair);
  EXPECT_EQ((std::array<int32_t, 6>{-1, 1049, -1, 0, 0, 0}), testing::OptionsFields(record));

  TOptionsStruct defaults = OptionsRecordFor(ParseArguments({"repair", "b.xlsx"}).repair);
  EXPECT_EQ((std::array<int32_t, 6>{-1, 1033, 0, -1, -1, -1}), testing::OptionsFields(defaults));
}

// The record asks for the language as the engines file it: a country the engines have no table
// for gets its language's table, not English.
TEST(CliArguments, LanguagesByLocaleNameOrIdAndByDefaultFromTheEnvironment) {
  // Locale names and numeric ids both resolve, and a .UTF-8 suffix is ignored. zh_TW.UTF-8 keeps
  // its own id 1028, while es_MX gives 10 and the id 1031 gives 7, so a country form can fold to
  // its language's id.
  const std::pair<const char*, uint16_t> cases[] = {
      {"de", 7},       {"fr_FR", 12},   {"zh_CN", 2052},      {"zh_TW.UTF-8", 1028},
      {"1049", 1049},  {"pt-BR", 22},   {"es_MX", 10},        {"1031", 7},
      {"en_GB", 1033}, {"uk_UA", 1058}, {"ja_JP.UTF-8", 1041}};
  for (const auto& [text, id] : cases) {
    ParsedCommand command = ParseArguments({"repair", "a.xls", "--lang", text});
    ASSERT_EQ(ParsedCommand::Kind::kRepair, command.kind) << text << ": " << command.error;
    EXPECT_EQ(id, OptionsRecordFor(command.repair).wLangID) << text;
  }
  // With no --lang the language comes from LC_ALL: de_DE.UTF-8 gives 7, and both C.UTF-8 and an
  // empty value give 1033. LC_ALL is cleared after the loop, so later tests see no leftover
  // locale.
  const std::pair<const char*, uint16_t> environments[] = {
      {"de_DE.UTF-8", 7}, {"C.UTF-8", 1033}, {"", 1033}};
  for (const auto& [locale, id] : environments) {
    ::setenv("LC_ALL", locale, 1);
    EXPECT_EQ(id, OptionsRecordFor(ParseArguments({"repair", "a.xls"}).repair).wLangID) << locale;
  }
  ::unsetenv("LC_ALL");
}

// Stored settings seed the options before any flag. With array formula and invalid-formula-as-text
// stored off and language DEU, both repair and batch start from {-1, 7, 0, 0, -1, 0}. The third
// case's flags turn both back on, turn shared formula off and pick French (12).
TEST(CliArguments, StoredSettingsGiveTheStartingOptionsAndFlagsOverrideThem) {
  console::Settings stored;
  stored.arrayFormula = false;
  stored.setInvalidFormulaAsStr = false;
  stored.language = "DEU";
  const std::pair<std::vector<std::string>, std::array<int32_t, 6>> cases[] = {
      {{"repair", "a.xls"}, {-1, 7, 0, 0, -1, 0}},
      {{"batch", "a.xls", "b.xls"}, {-1, 7, 0, 0, -1, 0}},
      {{"repair", "a.xls", "--array-formula", "--invalid-formula-as-text", "--no-shared-formula",
        "--lang", "fr"},
       {-1, 12, 0, -1, 0, -1}},
  };
  for (const auto& [arguments, fields] : cases) {
    ParsedCommand command = ParseArguments(arguments, stored);
    ASSERT_NE(ParsedCommand::Kind::kError, command.kind) << command.error;
    EXPECT_EQ(fields, testing::OptionsFields(OptionsRecordFor(command.repair)))
        << ::testing::PrintToString(arguments);
  }
  stored.language = "XYZ";  // not a language of the table: the locale decides
  ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(1041, OptionsRecordFor(ParseArguments({"repair", "a.xls"}, stored).repair).wLangID);
  ::unsetenv("LC_ALL");
}

// -q, --json, --log and --system-info each fill a field of the repair's output settings; -v is
// checked on its own below because it sets the same verbosity field as -q.
TEST(CliArguments, OutputOptionsAndHelpPerCommand) {
  ParsedCommand command =
      ParseArguments({"repair", "a.xls", "-q", "--json", "--log", "r.log", "--system-info"});
  ASSERT_EQ(ParsedCommand::Kind::kRepair, command.kind) << command.error;
  EXPECT_EQ(Verbosity::kQuiet, command.repair.output.verbosity);
  EXPECT_TRUE(command.repair.output.json);
  EXPECT_EQ("r.log", command.repair.output.logFile);
  EXPECT_TRUE(command.repair.output.systemInfo);
  EXPECT_EQ(Verbosity::kVerbose, ParseArguments({"repair", "a.xls", "-v"}).repair.output.verbosity);

  // Help comes from --help, from -h even after a file name, or from the help command with a
  // command name, and each yields kHelp. The bare --help text starts with the repair usage line
  // followed by the batch line.
  const std::pair<std::vector<std::string>, const char*> helps[] = {
      {{"repair", "--help"}, "Usage: kendor-cli repair SOURCE"},
      {{"batch", "x.xls", "-h"}, "Usage: kendor-cli batch FILE..."},
      {{"help", "zip"}, "Usage: kendor-cli zip SOURCE DEST"},
      {{"--help"}, "Usage: kendor-cli repair SOURCE [-o DEST] [options]\n       kendor-cli batch"}};
  for (const auto& [arguments, start] : helps) {
    ParsedCommand help = ParseArguments(arguments);
    ASSERT_EQ(ParsedCommand::Kind::kHelp, help.kind) << ::testing::PrintToString(arguments);
    EXPECT_EQ(0u, help.helpText.find(start)) << help.helpText;
  }
}

// Sizes are given in KiB: --min-size 10 becomes 10240 bytes and --max-size 1073741824 becomes
// 1099511627776 (1073741824 × 1024). Masks split at ';' and keep their case, and day ages are kept
// as given, 0 included.
TEST(CliArguments, SearchCriteriaFromTheCommandLine) {
  ParsedCommand command = ParseArguments({"search",
                                          "a",
                                          "b",
                                          "--mask",
                                          "*.xls;?.XLSX",
                                          "--no-subfolders",
                                          "--min-size",
                                          "10",
                                          "--max-size",
                                          "1073741824",
                                          "--attributes",
                                          "hidden,read-only",
                                          "--created-within",
                                          "0",
                                          "--accessed-within",
                                          "7",
                                          "--modified-within",
                                          "999",
                                          "--repair",
                                          "--output-dir",
                                          "out",
                                          "--yes",
                                          "--no-shared-formula"});
  ASSERT_EQ(ParsedCommand::Kind::kSearch, command.kind) << command.error;
  const console::SearchCriteria& criteria = command.search.criteria;
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), criteria.folders);
  EXPECT_EQ((std::vector<std::string>{"*.xls", "?.XLSX"}), criteria.masks);
  EXPECT_FALSE(criteria.subfolders);
  EXPECT_EQ(std::optional<uint64_t>(10240), criteria.minSize);
  EXPECT_EQ(std::optional<uint64_t>(1099511627776), criteria.maxSize);
  EXPECT_EQ((console::FileAttributes{true, true}), criteria.attributes);
  EXPECT_EQ(std::optional<uint32_t>(0), criteria.createdWithinDays);
  EXPECT_EQ(std::optional<uint32_t>(7), criteria.accessedWithinDays);
  EXPECT_EQ(std::optional<uint32_t>(999), criteria.modifiedWithinDays);
  // --repair and the repair flags after it land in command.repair, the same field a repair command
  // fills, so a search that repairs uses those options.
  EXPECT_TRUE(command.search.repair);
  EXPECT_EQ("out", command.repair.outputDir);
  EXPECT_EQ(Answer::kYes, command.repair.answer);
  EXPECT_FALSE(command.repair.sharedFormula);

  // A bare search has no folders (meaning the local disks), the default workbook masks, subfolders
  // on, no attribute filter and no repair.
  ParsedCommand defaults = ParseArguments({"search"});
  ASSERT_EQ(ParsedCommand::Kind::kSearch, defaults.kind) << defaults.error;
  EXPECT_TRUE(defaults.search.criteria.folders.empty());  // the local disks
  EXPECT_EQ(console::SplitMasks(console::kWorkbookMasks), defaults.search.criteria.masks);
  EXPECT_TRUE(defaults.search.criteria.subfolders);
  EXPECT_FALSE(defaults.search.criteria.attributes);
  EXPECT_FALSE(defaults.search.repair);
  // --attributes none sets the filter to a default FileAttributes value, unlike the defaults
  // above, which leave it unset.
  EXPECT_EQ(console::FileAttributes{},
            ParseArguments({"search", "--attributes", "none"}).search.criteria.attributes);
}

// Each case must give kError with a non-empty message. They cover unknown commands or flags,
// missing values, two sources, a language of 0 or an unknown name, and malformed shards or shards
// whose index is not below the count. They also cover negative sizes, sizes over 1073741824 KiB,
// ages of 1000 days, unknown attributes, a trailing comma, and masks left empty after splitting.
TEST(CliArguments, RefusesBadUsage) {
  const std::vector<std::vector<std::string>> cases{{},
                                                    {"mend", "x"},
                                                    {"repair"},
                                                    {"repair", "-o"},
                                                    {"repair", "a", "b"},
                                                    {"repair", "a", "--bogus"},
                                                    {"repair", "a", "--lang", "0"},
                                                    {"repair", "a", "--lang", "english"},
                                                    {"repair", "a", "--log"},
                                                    {"batch"},
                                                    {"batch", "--output-dir"},
                                                    {"batch", "a.xls", "--bogus"},
                                                    {"batch", "a.xls", "--shard", "2/2"},
                                                    {"batch", "a.xls", "--shard", "0/0"},
                                                    {"batch", "a.xls", "--shard", "-1/2"},
                                                    {"batch", "a.xls", "--shard", "1"},
                                                    {"batch", "a.xls", "--shard", "0/2/3"},
                                                    {"batch", "a.xls", "--shard", "0/1000001"},
                                                    {"batch", "a.xls", "--shard"},
                                                    {"search", "--min-size", "-1"},
                                                    {"search", "--max-size", "1073741825"},
                                                    {"search", "--modified-within", "1000"},
                                                    {"search", "--created-within", "x"},
                                                    {"search", "--attributes", "system"},
                                                    {"search", "--attributes", "hidden,"},
                                                    {"search", "--mask", ";"},
                                                    {"search", "--mask"},
                                                    {"search", "--frobnicate"}};
  for (const auto& arguments : cases) {
    ParsedCommand command = ParseArguments(arguments);
    EXPECT_EQ(ParsedCommand::Kind::kError, command.kind) << ::testing::PrintToString(arguments);
    EXPECT_FALSE(command.error.empty());
  }
}

// Every file falls in exactly one of N shards, whatever the list's order, and the split does
// not change between runs or builds (the hash is fixed, so these files stay where they are).
TEST(ListShards, EachFileInExactlyOneShardWhateverTheOrder) {
  // 200 paths are cut into 7 shards; the shard 0/1 keeps the whole list, in order.
  std::vector<std::string> files;
  for (int i = 0; i < 200; ++i) files.push_back("/data/share/book" + std::to_string(i) + ".xls");
  std::vector<std::string> reversed(files.rbegin(), files.rend());
  const ListShard only = *ParseListShard("0/1");
  EXPECT_EQ(files, FilesInShard(files, only));
  std::map<std::string, int> seen;
  // Each shard must be non-empty, and taking it from the reversed list and then reversing must
  // give the same files in the same order. So membership depends on the path alone, and a shard
  // keeps the list's order.
  for (uint32_t k = 0; k < 7; ++k) {
    const std::vector<std::string> part = FilesInShard(files, ListShard{k, 7});
    EXPECT_FALSE(part.empty()) << k;
    std::vector<std::string> fromReversed = FilesInShard(reversed, ListShard{k, 7});
    std::reverse(fromReversed.begin(), fromReversed.end());
    EXPECT_EQ(part, fromReversed) << k;
    for (const std::string& file : part) ++seen[file];
  }
  // seen counts each path's appearances across the 7 shards: every path must appear, and only
  // once.
  EXPECT_EQ(files.size(), seen.size());
  for (const auto& [file, times] : seen) EXPECT_EQ(1, times) << file;
  // These two pin the hash's values, so a changed hash, which would move files between shards of
  // earlier runs, fails here.
  EXPECT_TRUE(InShard("/data/share/book0.xls", ListShard{1, 7}));
  EXPECT_TRUE(InShard("/data/share/book1.xls", ListShard{4, 7}));
}

// status is the shell's exit code, or -1 when the shell was ended by a signal; out and err are the
// contents of the files the run was redirected to.
struct Result {
  int status;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  // tmp is made up front because RunShell points TMPDIR there, and tests check that it is left
  // empty.
  void SetUp() override {
    folder_ = kendor::testing::TestFolder("cli");
    fs::create_directories(folder_ / "tmp");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs kendor-cli with `arguments`, its output through `pipe`, with `environment` exported.
  Result Run(const std::string& arguments, const std::string& pipe = "",
             const std::string& environment = "") {
    // The arguments enter a shell line unquoted, so tests wrap paths in single quotes. pipe comes
    // after them, inside the parentheses whose output is redirected.
    return RunShell("'" + std::string(KENDOR_BIN_DIR) + "/kendor-cli' " + arguments + pipe,
                    environment);
  }
  Result RunShell(const std::string& line, const std::string& environment = "") {
    // The settings come from the test's own (empty unless a test writes it) config folder.
    std::string command = "cd '" + folder_.string() + "' && export TMPDIR='" +
                          (folder_ / "tmp").string() + "' XDG_CONFIG_HOME='" +
                          (folder_ / "config").string() + "' LC_ALL=C " + environment + " && (" +
                          line + ") >out.txt 2>err.txt </dev/null";
    // environment follows LC_ALL=C in the same export, so a test's LC_ALL wins. The subshell's
    // stdout and stderr go to out.txt and err.txt and its stdin is /dev/null, so the program never
    // runs on a terminal here.
    int raw = std::system(command.c_str());
    // std::system's status is the shell's, and so that of the last command in the line.
    return Result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read("out.txt"), Read("err.txt")};
  }
  // A file that was never written reads as an empty string.
  std::string Read(const std::string& name) {
    std::ifstream in(folder_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The content is written as given, with no newline added.
  void Make(const std::string& name, const std::string& content) {
    std::ofstream(folder_ / name) << content;
  }

  fs::path folder_;
};

// Each bad usage exits 2 with the repair usage line on stderr, while --help exits 0 and prints its
// text, exit status section included, on stdout.
TEST_F(CliTest, UsageErrorsExitTwoWithTheUsageText) {
  for (const char* arguments : {"", "repair", "repair a.xlsx --frobnicate", "unknown"}) {
    SCOPED_TRACE(arguments);
    Result result = Run(arguments);
    EXPECT_EQ(2, result.status);
    EXPECT_NE(std::string::npos, result.err.find("Usage: kendor-cli repair SOURCE"));
  }
  Result help = Run("--help");
  EXPECT_EQ(0, help.status);
  EXPECT_NE(std::string::npos, help.out.find("Exit status:"));
}

// A missing source exits 1 with exactly one stderr line and nothing on stdout, so no log header is
// printed before the check.
TEST_F(CliTest, MissingSourceIsOneClearLine) {
  Result result = Run("repair missing.xlsx");
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("kendor-cli: 'missing.xlsx' does not exist! Please select an existing file!\n",
            result.err);
  EXPECT_EQ("", result.out);
}

// 21 bytes is the length of "not a workbook at all". The default destination is the source's stem
// plus _fixed.xlsx in the same folder, and each separator is 56 dashes. The engine runs and
// recovers nothing, so the exit is 1.
TEST_F(CliTest, RunsTheEngineAndPrintsTheLogInOrder) {
  Make("book.xls", "not a workbook at all");
  Result result = Run("repair book.xls");
  EXPECT_EQ(1, result.status);  // nothing recovered
  const std::string sep(56, '-');
  const std::string expectedStart = "Start repair process ...\n" + sep +
                                    "\nFile to be repaired: '" + (folder_ / "book.xls").string() +
                                    "'; File size: 21 bytes\nOutput fixed file as: '" +
                                    (folder_ / "book_fixed.xlsx").string() + "'\n" + sep + "\n";
  EXPECT_EQ(0u, result.out.find(expectedStart)) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("Repair process completes.\n" + sep +
                                               "\nFail to repair file 'book.xls'!\n"));
  // The repair must leave none of its temporary files behind, even when it fails.
  EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));
}

// The folder new/ does not exist, which raises warning 4. With stdin not a terminal the answer is
// no, so the repair aborts with exit 1 and the folder is not made; --yes accepts, makes the folder
// and starts the analysis.
TEST_F(CliTest, WarningsAreDeclinedOffTerminalUnlessYesIsGiven) {
  Make("book.xlsx", "PK");
  Result declined = Run("repair book.xlsx -o new/out.xlsx");
  EXPECT_EQ(1, declined.status);
  EXPECT_NE(std::string::npos, declined.err.find("Warning 4: The path"));
  EXPECT_NE(std::string::npos, declined.out.find("Abort repairing file 'book.xlsx'."));
  EXPECT_FALSE(fs::exists(folder_ / "new"));

  Result accepted = Run("repair book.xlsx -o new/out.xlsx --yes");
  EXPECT_TRUE(fs::is_directory(folder_ / "new"));
  EXPECT_NE(std::string::npos, accepted.out.find("Analyzing the source file ..."));
}

// Standard output is buffered off a terminal; whatever goes to stderr in between (a question
// answered off the terminal, a refusal) still comes after the log lines before it when both
// streams reach one file.
TEST_F(CliTest, LogAndStderrLinesKeepTheirOrderInOneFile) {
  // Both cases abort: the first through the declined warning, the second because book.xlsx is a
  // file, so no folder can be made under it.
  Make("book.xlsx", "PK");
  const std::pair<const char*, const char*> cases[] = {
      {"-o new/out.xlsx", "Warning 4: The path"},
      {"-o book.xlsx/sub/out.xlsx --yes", "kendor-cli: Cannot create the directory"},
  };
  for (const auto& [destination, stderrLine] : cases) {
    SCOPED_TRACE(destination);
    // 2>&1 sends both streams into out.txt, where the header, the stderr line and the abort line
    // must appear in that order.
    Result result = Run(std::string("repair book.xlsx -v ") + destination, " 2>&1");
    EXPECT_EQ(1, result.status);
    const std::size_t header = result.out.find("Output fixed file as: ");
    const std::size_t between = result.out.find(stderrLine);
    const std::size_t abort = result.out.find("Abort repairing file 'book.xlsx'.");
    ASSERT_NE(std::string::npos, header) << result.out;
    ASSERT_NE(std::string::npos, between) << result.out;
    ASSERT_NE(std::string::npos, abort) << result.out;
    EXPECT_LT(header, between) << result.out;
    EXPECT_LT(between, abort) << result.out;
  }
}

// A small real workbook of the corpus: two cells on its first sheet.
const std::string kTwoCellBook = std::string(KENDOR_CORPUS_DIR) + "/poi__13224.xls";
// The last line printed for a successful repair of kTwoCellBook, which several tests compare
// against.
const std::string kTwoCellResult =
    "Excel workbook 'poi__13224.xls' have been recovered successfully!\n";

// script runs the program on a pseudo-terminal. tr drops carriage returns, sed keeps only what
// follows the last erase-line escape on each line so that progress rewritten in place leaves its
// final text, and grep . drops empty lines.
TEST_F(CliTest, OutputModes) {
  // On a terminal: the stages, the summary and the result, not the engine's log.
  Result summary = RunShell(
      "script -qec \"'" + std::string(KENDOR_BIN_DIR) + "/kendor-cli' repair '" + kTwoCellBook +
      "' -o a.xlsx 2>/dev/null\" /dev/null | tr -d '\\r' | sed 's/.*\\x1b\\[K//' | grep .");
  EXPECT_EQ(0, summary.status) << summary.err;
  EXPECT_EQ("Stage 1 of 4\n2 cell(s) recovered; 0 warning(s)\n" + kTwoCellResult, summary.out);

  // -q leaves only the result line.
  Result quiet = Run("repair '" + kTwoCellBook + "' -o b.xlsx -q");
  EXPECT_EQ(0, quiet.status);
  EXPECT_EQ(kTwoCellResult, quiet.out);

  // -v prints the engine's log, and --log saves exactly the text standard output shows.
  Result verbose = Run("repair '" + kTwoCellBook + "' -o c.xlsx -v --log c.log");
  EXPECT_NE(std::string::npos, verbose.out.find("Add 1 cell(s) at row 3.\n"));
  EXPECT_EQ(verbose.out, Read("c.log"));
}

// The python filter prints one line per report: source, destination, outcome, exit status, the
// sheet, cell and warning counts, the last log line ("-" for an empty log), whether the elapsed
// time is non-negative, and the messages. A JSON null prints as None.
TEST_F(CliTest, JsonReportOfOneFile) {
  Make("broken.xls", "not a workbook at all");
  const std::string check =
      " | /usr/bin/python3 -c 'import json,sys; r=json.loads(sys.stdin.read()); c=r[\"counts\"]; "
      "print(r[\"source\"], r[\"destination\"], r[\"outcome\"], r[\"exitStatus\"], c[\"sheets\"], "
      "c[\"cells\"], "
      "c[\"warnings\"], (r[\"log\"] or [\"-\"])[-1], r[\"elapsedMilliseconds\"] >= 0, "
      "r[\"messages\"])'";
  Result repaired = Run("repair '" + kTwoCellBook + "' -o a.xlsx --json", check);
  // For this legacy workbook the sheet count is null while 2 cells and 0 warnings are counted, and
  // the last log line is the success line without its newline.
  EXPECT_EQ(kTwoCellBook + " a.xlsx repaired 0 None 2 0 " +
                kTwoCellResult.substr(0, kTwoCellResult.size() - 1) + " True []\n",
            repaired.out);
  // A failed repair still reports its default destination and exit status 1, and its cell count is
  // null.
  Result failed = Run("repair broken.xls --json", check);
  EXPECT_EQ(
      "broken.xls broken_fixed.xlsx failed 1 None None 0 Fail to repair file 'broken.xls'! True "
      "[]\n",
      failed.out);
  // A missing source is refused before the engine runs: the log is empty and the reason is in
  // messages.
  Result refused = Run("repair missing.xls --json", check);
  EXPECT_EQ(
      "missing.xls missing_fixed.xlsx refused 1 None None 0 - True "
      "[\"'missing.xls' does not exist! Please select an existing file!\"]\n",
      refused.out);
}

// The summary counts come from the engine's texts by id, so a German run counts as an English
// one: cells, formula ranges, sheets and warnings of both engines.
TEST_F(CliTest, CountsAreTheSameInEveryLanguage) {
  // Each case lists the counts that every run of that file must share, with None for a count the
  // run does not give. The last value printed is whether the log holds the German word for cells,
  // which only the German runs do.
  const std::string check =
      " | /usr/bin/python3 -c 'import json,sys; r=json.loads(sys.stdin.read()); c=r[\"counts\"]; "
      "print(c[\"sheets\"], c[\"cells\"], c[\"formulas\"], c[\"warnings\"], "
      "\"Zelle(n)\" in str(r[\"log\"]))'";
  const std::pair<const char*, const char*> cases[] = {
      {"poi__42016.xls", "None 7 6 0"},
      {"poi__30978-deleted.xls", "None 3 None 1"},
      {"poi__bug67784.xlsx", "1 10 None 2"},
  };
  for (const auto& [name, counts] : cases) {
    const std::string source = "'" + std::string(KENDOR_CORPUS_DIR) + "/" + name + "'";
    Result english = Run("repair " + source + " -o en.xlsx --yes --json --lang en", check);
    Result german = Run("repair " + source + " -o de.xlsx --yes --json --lang de", check);
    // German of Germany from the environment: the engines' German table, not English.
    Result germany =
        Run("repair " + source + " -o de.xlsx --yes --json", check, "LC_ALL=de_DE.UTF-8");
    EXPECT_EQ(std::string(counts) + " False\n", english.out) << name;
    EXPECT_EQ(std::string(counts) + " True\n", german.out) << name;
    EXPECT_EQ(german.out, germany.out) << name;
  }
}

// The environment holds a token-named variable and a URL with a password. The saved log must mask
// the token's whole value but only the URL's password, keep the plain value, and contain neither
// secret anywhere.
TEST_F(CliTest, SavedLogWithSystemInformationMasksSecrets) {
  Result result = Run("repair '" + kTwoCellBook + "' -o a.xlsx -q --log a.log --system-info", "",
                      "MY_API_TOKEN=hunter2 DATABASE_URL=postgres://ann:pw42@db/x PLAIN=visible");
  ASSERT_EQ(0, result.status) << result.err;
  const std::string log = Read("a.log");
  const std::string sep(56, '-');
  // The log starts with the information section between separators, followed by three newlines and
  // the Log section. It must end with a separator line, which the rfind checks by its position at
  // the very end.
  EXPECT_EQ(0u, log.find(sep + "\nVersion, system and setting information:\n" + sep +
                         "\nVersion Information:\n"));
  EXPECT_NE(std::string::npos, log.find("\nMY_API_TOKEN=********\n"));
  EXPECT_NE(std::string::npos, log.find("\nDATABASE_URL=postgres://ann:********@db/x\n"));
  EXPECT_NE(std::string::npos, log.find("\nPLAIN=visible\n"));
  EXPECT_EQ(std::string::npos, log.find("hunter2"));
  EXPECT_EQ(std::string::npos, log.find("pw42"));
  EXPECT_NE(std::string::npos,
            log.find("\n\n\n" + sep + "\nLog:\n" + sep + "\nStart repair process ...\n"));
  EXPECT_EQ(log.size() - sep.size() - 1, log.rfind(sep + "\n"));
  EXPECT_NE(std::string::npos, log.find("\nRecover &shared formula(for XLS file only): Yes\n"));
}

TEST_F(CliTest, TheStoredSettingsAreTheDefaultsOfARepair) {
  // The file sits in the test's own config folder, which RunShell exports as XDG_CONFIG_HOME.
  fs::create_directories(folder_ / "config" / "Quorvane");
  std::ofstream(folder_ / "config" / "Quorvane" / "kendor.ini")
      << "[Misc]\nLanguage=DEU\nArrayFormula=0\nBufSize=2048\nTempDir=/var/tmp/q/\n";
  const std::string repair = "repair '" + kTwoCellBook + "' -o a.xlsx -q --log a.log --system-info";
  // The log must show the stored values: array formula off, shared formula still on, language 7,
  // the temporary folder and buffer size, and the engine's messages in German.
  ASSERT_EQ(0, Run(repair).status);
  std::string log = Read("a.log");
  for (const char* line : {"\nRecover &array-entered formula(for XLS file only): No\n",
                           "\nRecover &shared formula(for XLS file only): Yes\n", "\nLanguage: 7\n",
                           "\nDire&ctory for temporary files: /var/tmp/q/\n",
                           "\nI&nternal Processing Buffer Size: 2048\n",
                           "\n1 Zelle(n) werden in Zeile 1 hinzugefügt.\n"})
    EXPECT_NE(std::string::npos, log.find(line)) << line;

  // Flags override the file for this run: array formula on and English, with the engine's line now
  // in English.
  ASSERT_EQ(0, Run(repair + " --array-formula --lang en").status);
  log = Read("a.log");
  for (const char* line : {"\nRecover &array-entered formula(for XLS file only): Yes\n",
                           "\nLanguage: 1033\n", "\nAdd 1 cell(s) at row 1.\n"})
    EXPECT_NE(std::string::npos, log.find(line)) << line;
}

// The source is never the output: a repair or a batch row whose destination is the source,
// by any path, exits 2 with the reason, even with --yes, and the source keeps its bytes.
TEST_F(CliTest, ADestinationThatIsTheSourceExitsTwoAndKeepsTheSource) {
  // book_fixed.xlsx links to the source, so the default destination reaches the source under
  // another name.
  fs::copy_file(kTwoCellBook, folder_ / "book.xls");
  fs::create_symlink(folder_ / "book.xls", folder_ / "book_fixed.xlsx");
  const std::string bytes = Read("book.xls");
  const std::string refusal = "kendor-cli: The fixed file '%s' is the file to be repaired itself!";
  const std::pair<const char*, const char*> cases[] = {
      {"repair book.xls -o book.xls --yes", "book.xls"},
      {"repair book.xls -o ./sub/../book.xls --yes", "./sub/../book.xls"},
      {"repair book.xls --yes", "book_fixed.xlsx"},  // the default name, a link to the source
      {"batch book.xls --yes -q", "book_fixed.xlsx"},
  };
  fs::create_directories(folder_ / "sub");
  // Each case exits 2 and names the destination as typed, --yes does not get past the refusal, and
  // the source's bytes are compared after each run.
  for (const auto& [arguments, named] : cases) {
    SCOPED_TRACE(arguments);
    Result result = Run(arguments);
    EXPECT_EQ(2, result.status) << result.err;
    std::string expected = refusal;
    expected.replace(expected.find("%s"), 2, named);
    EXPECT_NE(std::string::npos, result.err.find(expected)) << result.err;
    EXPECT_TRUE(bytes == Read("book.xls")) << "the source was changed";
  }
}

// --log never writes through a symbolic link at its name (whose target it would truncate), nor
// to a file the repair reads or writes; an existing regular file is replaced as before.
TEST_F(CliTest, TheLogIsNeverWrittenThroughASymbolicLink) {
  // linked.log points at an existing file, which opening it for writing would truncate;
  // dangling.log points at a file that does not exist, which opening it would create.
  Make("victim.txt", "someone's file\n");
  fs::create_symlink(folder_ / "victim.txt", folder_ / "linked.log");
  fs::create_symlink(folder_ / "created.txt", folder_ / "dangling.log");
  for (const char* log : {"linked.log", "dangling.log"}) {
    SCOPED_TRACE(log);
    Result refused = Run("repair '" + kTwoCellBook + "' -o a.xlsx -q --log " + log);
    EXPECT_EQ(2, refused.status);
    EXPECT_EQ("kendor-cli: Cannot write the log file '" + std::string(log) +
                  "': it is a symbolic link, which a log never follows; name the file itself\n",
              refused.err);
    EXPECT_FALSE(fs::exists(folder_ / "a.xlsx"));  // refused before the repair
  }
  // After both refusals the linked file keeps its content, and the dangling link's target was
  // never created.
  EXPECT_EQ("someone's file\n", Read("victim.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "created.txt"));

  // Nor is it any file the repair reads or writes: opening it would truncate the source.
  fs::copy_file(kTwoCellBook, folder_ / "book.xls");
  Make("list.txt", "book.xls\n");
  const std::string bookBytes = Read("book.xls");
  // The log may be none of these: the source, the destination reached as ./a.xlsx, a batch's list,
  // or a batch source under another path. Each exits 2 and names the file as typed.
  const std::pair<const char*, const char*> ownFiles[] = {
      {"repair book.xls -o a.xlsx --log book.xls", "book.xls"},
      {"repair book.xls -o a.xlsx --log ./a.xlsx", "a.xlsx"},
      {"batch --from-list list.txt --log list.txt", "list.txt"},
      {"batch book.xls --log ./book.xls", "book.xls"},
  };
  for (const auto& [arguments, named] : ownFiles) {
    SCOPED_TRACE(arguments);
    Result refused = Run(std::string(arguments) + " -q --yes");
    EXPECT_EQ(2, refused.status);
    EXPECT_NE(std::string::npos,
              refused.err.find("it is '" + std::string(named) + "', a file of this repair"))
        << refused.err;
  }
  EXPECT_TRUE(bookBytes == Read("book.xls")) << "the source was changed";
  EXPECT_EQ("book.xls\n", Read("list.txt"));

  // A 100000-byte regular file is replaced. The log starts at its first line, and no run of eleven
  // x's is left, so the old content was truncated rather than appended to.
  Make("old.log", std::string(100000, 'x'));
  Result replaced = Run("repair '" + kTwoCellBook + "' -o a.xlsx -q --log old.log");
  EXPECT_EQ(0, replaced.status) << replaced.err;
  EXPECT_EQ(0u, Read("old.log").find("Start repair process ...\n"));
  EXPECT_EQ(std::string::npos, Read("old.log").find('x' + std::string(10, 'x')));
}

// A file whose content is of the other kind goes to the engine for its content as it is: no
// work copy beside it (a dangling link planted at that copy's name once made the repair fail),
// and the folder holds nothing new but the repaired workbook.
TEST_F(CliTest, AMismatchedFileIsRepairedWithoutACopyBesideIt) {
  // Each case gives a file the other kind's extension and plants a dangling link at the matching
  // extension's name, beside it in the same folder.
  const std::string package = std::string(KENDOR_CORPUS_DIR) + "/poi__bug67784.xlsx";
  struct Case {
    std::string original, name, plantedLink;
  } cases[] = {
      {package, "package.xls", "package.xlsx"},
      {kTwoCellBook, "legacy.xlsx", "legacy.xls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(folder_ / "books");
    fs::copy_file(c.original, folder_ / "books" / c.name);
    fs::create_symlink(folder_ / "planted", folder_ / "books" / c.plantedLink);
    Result repaired = Run("repair books/" + c.name + " -o out.xlsx --yes -q");
    EXPECT_EQ(0, repaired.status) << repaired.out << repaired.err;
    // The program warns on stderr that the content does not match the name, yet still exits 0.
    EXPECT_NE(std::string::npos, repaired.err.find("It seems that the source file '" + c.name));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_ / "books"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the source and the planted link may remain in books, and the link's target must not
    // exist, so nothing was written through it.
    std::vector<std::string> expected{c.name, c.plantedLink};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names);
    EXPECT_FALSE(fs::exists(folder_ / "planted"));
    EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));
    // The repaired workbook must pass unzip's integrity test.
    EXPECT_EQ(0, std::system(
                     ("unzip -tqq '" + (folder_ / "out.xlsx").string() + "' >/dev/null").c_str()));
    // Both are removed so the next case starts from an empty books folder and no out.xlsx.
    fs::remove_all(folder_ / "books");
    fs::remove(folder_ / "out.xlsx");
  }
}

TEST_F(CliTest, BatchPrintsEachResultAndExitsOneUnlessEveryFileWasRepaired) {
  // With one good file and one missing file, both results are printed, then the count, and the
  // exit is 1 because not every file was repaired. The good one lands in out as its stem plus
  // _fixed.xlsx.
  Result some = Run("batch '" + kTwoCellBook + "' missing.xls --output-dir out -q --yes");
  EXPECT_EQ(1, some.status);
  EXPECT_EQ(
      kTwoCellResult + "Fail to repair file 'missing.xls'!\n1 file(s) repaired successfully.\n",
      some.out);
  EXPECT_TRUE(fs::exists(folder_ / "out" / "poi__13224_fixed.xlsx"));

  // Off a terminal the folder question is answered no: the row is skipped, nothing is repaired.
  Make("list.txt", kTwoCellBook + "\n\n" + kTwoCellBook + "\n");
  // The list holds the book twice and a blank line. The duplicate is reported on stderr, and the
  // output shows a single row, a skip, followed by a count of 0.
  Result skipped = Run("batch --from-list list.txt --output-dir elsewhere -q");
  EXPECT_EQ(1, skipped.status);
  EXPECT_EQ("Skip repairing file 'poi__13224.xls'.\n0 file(s) repaired successfully.\n",
            skipped.out);
  EXPECT_NE(std::string::npos, skipped.err.find("kendor-cli: File already exists in the list!\n"));
  EXPECT_FALSE(fs::exists(folder_ / "elsewhere"));

  // A list file that does not exist is a usage error, exit 2.
  EXPECT_EQ(2, Run("batch --from-list nowhere.txt").status);
}

TEST_F(CliTest, SearchPrintsEachWorkbookOnceAndRepairsThemOnRequest) {
  // books holds a workbook in sub, a text file, a 3000-byte non-workbook named .xlsx, and a link
  // same.xls pointing at the workbook in sub.
  fs::create_directories(folder_ / "books" / "sub");
  fs::copy_file(kTwoCellBook, folder_ / "books" / "sub" / "two.xls");
  Make("books/notes.txt", "not a workbook");
  Make("books/big.xlsx", std::string(3000, 'x'));
  fs::create_symlink(folder_ / "books" / "sub" / "two.xls", folder_ / "books" / "same.xls");

  Result found = Run("search books");
  EXPECT_EQ(0, found.status);
  const std::string books = (folder_ / "books").string();
  // The default masks pass over notes.txt. The link and its target are one workbook, printed once
  // under the link's path, and the count goes to stderr.
  EXPECT_EQ(books + "/big.xlsx\n" + books + "/same.xls\n", found.out);
  EXPECT_EQ("Search is completed. 2 file(s) found.\n", found.err);

  // --max-size 14 means 14336 bytes, and the mask *.XLS matches same.xls despite the case while
  // leaving out big.xlsx.
  Result small = Run("search books --max-size 14 --mask '*.XLS'");
  EXPECT_EQ(books + "/same.xls\n", small.out);
  EXPECT_EQ("Search is completed. 1 file(s) found.\n", small.err);

  // A minimum above the maximum is refused with exit 2 and a one-line reason.
  Result refused = Run("search books --min-size 10 --max-size 5");
  EXPECT_EQ(2, refused.status);
  EXPECT_EQ(
      "kendor-cli: For file size, at least value must be less than or equal to at most value! "
      "Please correct the values!\n",
      refused.err);

  // big.xlsx is no workbook: the batch repairs one of the two and exits 1.
  Result repaired = Run("search books --repair --output-dir out --yes -q");
  EXPECT_EQ(1, repaired.status);
  EXPECT_EQ(
      "Fail to repair file '" + books +
          "/big.xlsx'!\nExcel workbook 'same.xls' have been recovered successfully!\n1 file(s) "
          "repaired successfully.\n",
      repaired.out);
  EXPECT_TRUE(fs::exists(folder_ / "out" / "same_fixed.xlsx"));
}

TEST_F(CliTest, CtrlCCancelsASearchOfTheLocalDisks) {
  // The interrupt is sent once the search has found its first workbook, so it reaches a search
  // under way whatever the machine's load (the disks hold the corpus, so more are to come).
  Result cancelled =
      RunShell("'" + std::string(KENDOR_BIN_DIR) + "/kendor-cli' search > found.txt & pid=$!; " +
               "for i in $(seq 600); do [ -s found.txt ] && break; sleep 0.1; done; " +
               "kill -INT $pid; wait $pid");
  // The waiting loop gives up after 600 checks of 0.1 s (about 60 s) and sends the interrupt
  // anyway. SIGINT makes the search exit 3 with the cancellation line on stderr.
  EXPECT_EQ(3, cancelled.status);
  EXPECT_EQ("Search is cancelled by the user!\n", cancelled.err);
}

TEST_F(CliTest, MissingEnginesStopStartUpWithAClearLine) {
  // Only the binary is copied, so no engine library is beside it. Start-up must fail with exit 1
  // and a single stderr line naming a missing library.
  fs::create_directories(folder_ / "bin");
  fs::copy_file(std::string(KENDOR_BIN_DIR) + "/kendor-cli", folder_ / "bin" / "kendor-cli");
  Make("book.xlsx", "PK");
  const std::string command =
      "cd '" + folder_.string() + "' && bin/kendor-cli repair book.xlsx >out.txt 2>err.txt";
  int raw = std::system(command.c_str());
  EXPECT_EQ(1, WEXITSTATUS(raw));
  std::string err = Read("err.txt");
  EXPECT_EQ(0u, err.find("kendor-cli: Cannot load the repair engines: ")) << err;
  EXPECT_NE(std::string::npos, err.find("libtessary.so"));
  EXPECT_EQ(1u, std::count(err.begin(), err.end(), '\n'));
}

// An installed tree keeps the engines in lib/quorvane beside bin; the build tree in lib.
TEST_F(CliTest, FindsTheEnginesInAnInstalledTree) {
  // Builds an installed layout under usr: the binary in usr/bin and the three engine libraries,
  // copied from the build tree's lib, in the engine folder.
  const fs::path engines = folder_ / "usr" / KENDOR_ENGINE_INSTALL_DIR;
  fs::create_directories(folder_ / "usr" / "bin");
  fs::create_directories(engines);
  fs::copy_file(std::string(KENDOR_BIN_DIR) + "/kendor-cli",
                folder_ / "usr" / "bin" / "kendor-cli");
  for (const char* library : {"libtessary.so", "libombrel.so", "libpallis.so"})
    fs::copy_file(fs::path(KENDOR_BIN_DIR) / ".." / "lib" / library, engines / library);
  Result repaired = RunShell("usr/bin/kendor-cli repair '" + kTwoCellBook + "' -o a.xlsx -q");
  EXPECT_EQ(0, repaired.status) << repaired.err;
  EXPECT_EQ(kTwoCellResult, repaired.out);
  // The zip command also runs from the installed tree, so it too must find its engine there.
  Result rebuilt = RunShell(
      "zip -q in.zip usr/bin/kendor-cli && usr/bin/kendor-cli zip in.zip out.zip >/dev/null");
  EXPECT_EQ(0, rebuilt.status) << rebuilt.err;
}

TEST_F(CliTest, ZipRebuildsAnArchiveAndNeverOverwritesWithoutConsent) {
  Make("a.txt", "alpha");
  ASSERT_EQ(0, std::system(("cd '" + folder_.string() + "' && zip -q in.zip a.txt").c_str()));

  // The rebuilt archive must pass unzip's test.
  Result rebuilt = Run("zip in.zip out.zip");
  EXPECT_EQ(0, rebuilt.status) << rebuilt.err;
  EXPECT_NE(std::string::npos, rebuilt.out.find("Repair Zip item 'a.txt'..."));
  EXPECT_EQ(0,
            std::system(("unzip -tq '" + (folder_ / "out.zip").string() + "' >/dev/null").c_str()));

  // Off a terminal the replace question is declined, giving exit 1; --yes replaces the file.
  Result kept = Run("zip in.zip out.zip");
  EXPECT_EQ(1, kept.status);
  EXPECT_NE(std::string::npos, kept.err.find("exists. Replace it?"));
  EXPECT_EQ(0, Run("zip in.zip out.zip --yes").status);

  // ./in.zip is the source under another path: the run exits 2, and the source still passes the
  // test.
  Result same = Run("zip in.zip ./in.zip --yes");
  EXPECT_EQ(2, same.status);
  EXPECT_NE(std::string::npos, same.err.find("cannot replace its source"));
  EXPECT_EQ(0,
            std::system(("unzip -tq '" + (folder_ / "in.zip").string() + "' >/dev/null").c_str()));

  // A missing destination is a usage error (2); a missing source exits 1.
  EXPECT_EQ(2, Run("zip in.zip").status);
  EXPECT_EQ(1, Run("zip missing.zip x.zip").status);
}

}  // namespace
}  // namespace kendor::cli
