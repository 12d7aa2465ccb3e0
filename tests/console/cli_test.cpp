// kendor-cli as a user runs it: arguments, exit codes and what it prints.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_arguments.h"
#include "options_fields.h"

namespace kendor::cli {
namespace {

namespace fs = std::filesystem;

TEST(CliArguments, ParsesRepairAndItsOptions) {
  ParsedCommand command = ParseArguments({"repair", "book.xls", "-o", "out.xlsx", "--yes", "--blank-cells",
                                          "--no-array-formula", "--no-shared-formula", "--no-invalid-formula-as-text",
                                          "--lang", "1049"});
  ASSERT_EQ(ParsedCommand::Kind::kRepair, command.kind) << command.error;
  EXPECT_EQ("book.xls", command.repair.source);
  EXPECT_EQ("out.xlsx", command.repair.destination);
  EXPECT_EQ(Answer::kYes, command.repair.answer);
  TOptionsStruct record = OptionsRecordFor(command.repair);
  EXPECT_EQ((std::array<int32_t, 6>{-1, 1049, -1, 0, 0, 0}), testing::OptionsFields(record));

  TOptionsStruct defaults = OptionsRecordFor(ParseArguments({"repair", "b.xlsx"}).repair);
  EXPECT_EQ((std::array<int32_t, 6>{-1, 1033, 0, -1, -1, -1}), testing::OptionsFields(defaults));
}

TEST(CliArguments, RefusesBadUsage) {
  const std::vector<std::vector<std::string>> cases{
      {}, {"mend", "x"}, {"repair"}, {"repair", "-o"}, {"repair", "a", "b"}, {"repair", "a", "--bogus"},
      {"repair", "a", "--lang", "0"}, {"repair", "a", "--lang", "english"}};
  for (const auto& arguments : cases) {
    ParsedCommand command = ParseArguments(arguments);
    EXPECT_EQ(ParsedCommand::Kind::kError, command.kind) << ::testing::PrintToString(arguments);
    EXPECT_FALSE(command.error.empty());
  }
}

struct Result {
  int status;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("cli_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_ / "tmp");
  }
  void TearDown() override { fs::remove_all(folder_); }

  Result Run(const std::string& arguments) {
    std::string command = "cd '" + folder_.string() + "' && TMPDIR='" + (folder_ / "tmp").string() + "' LC_ALL=C '" +
                          KENDOR_BIN_DIR + "/kendor-cli' " + arguments + " >out.txt 2>err.txt </dev/null";
    int raw = std::system(command.c_str());
    return Result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read("out.txt"), Read("err.txt")};
  }
  std::string Read(const std::string& name) {
    std::ifstream in(folder_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Make(const std::string& name, const std::string& content) { std::ofstream(folder_ / name) << content; }

  fs::path folder_;
};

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

TEST_F(CliTest, MissingSourceIsOneClearLine) {
  Result result = Run("repair missing.xlsx");
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("kendor-cli: 'missing.xlsx' does not exist! Please select an existing file!\n", result.err);
  EXPECT_EQ("", result.out);
}

TEST_F(CliTest, RunsTheEngineAndPrintsTheLogInOrder) {
  Make("book.xls", "not a workbook at all");
  Result result = Run("repair book.xls");
  EXPECT_EQ(1, result.status);  // nothing recovered
  const std::string sep(56, '-');
  const std::string expectedStart = "Start repair process ...\n" + sep + "\nFile to be repaired: '" +
                                    (folder_ / "book.xls").string() + "'; File size: 21 bytes\nOutput fixed file as: '" +
                                    (folder_ / "book_fixed.xlsx").string() + "'\n" + sep + "\n";
  EXPECT_EQ(0u, result.out.find(expectedStart)) << result.out;
  EXPECT_NE(std::string::npos, result.out.find("Repair process completes.\n" + sep + "\nFail to repair file 'book.xls'!\n"));
  EXPECT_TRUE(fs::is_empty(folder_ / "tmp"));
}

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

TEST_F(CliTest, MissingEnginesStopStartUpWithAClearLine) {
  fs::create_directories(folder_ / "bin");
  fs::copy_file(std::string(KENDOR_BIN_DIR) + "/kendor-cli", folder_ / "bin" / "kendor-cli");
  Make("book.xlsx", "PK");
  const std::string command = "cd '" + folder_.string() + "' && bin/kendor-cli repair book.xlsx >out.txt 2>err.txt";
  int raw = std::system(command.c_str());
  EXPECT_EQ(1, WEXITSTATUS(raw));
  std::string err = Read("err.txt");
  EXPECT_EQ(0u, err.find("kendor-cli: Cannot load the repair engines: ")) << err;
  EXPECT_NE(std::string::npos, err.find("libtessary.so"));
  EXPECT_EQ(1u, std::count(err.begin(), err.end(), '\n'));
}

TEST_F(CliTest, ZipRebuildsAnArchiveAndNeverOverwritesWithoutConsent) {
  Make("a.txt", "alpha");
  ASSERT_EQ(0, std::system(("cd '" + folder_.string() + "' && zip -q in.zip a.txt").c_str()));

  Result rebuilt = Run("zip in.zip out.zip");
  EXPECT_EQ(0, rebuilt.status) << rebuilt.err;
  EXPECT_NE(std::string::npos, rebuilt.out.find("Repair Zip item 'a.txt'..."));
  EXPECT_EQ(0, std::system(("unzip -tq '" + (folder_ / "out.zip").string() + "' >/dev/null").c_str()));

  Result kept = Run("zip in.zip out.zip");
  EXPECT_EQ(1, kept.status);
  EXPECT_NE(std::string::npos, kept.err.find("exists. Replace it?"));
  EXPECT_EQ(0, Run("zip in.zip out.zip --yes").status);

  Result same = Run("zip in.zip ./in.zip --yes");
  EXPECT_EQ(2, same.status);
  EXPECT_NE(std::string::npos, same.err.find("cannot replace its source"));
  EXPECT_EQ(0, std::system(("unzip -tq '" + (folder_ / "in.zip").string() + "' >/dev/null").c_str()));

  EXPECT_EQ(2, Run("zip in.zip").status);
  EXPECT_EQ(1, Run("zip missing.zip x.zip").status);
}

}  // namespace
}  // namespace kendor::cli
