// The single-file repair sequence: refusals, warnings, content sniffing, outcome texts.
#include "single_repair.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "fake_engines.h"

namespace kendor::console {
namespace {

namespace fs = std::filesystem;
using testing::fakeEngineCalls;
using testing::fakeEngineScript;
using testing::FakeEngines;

// A view that records everything and answers questions from a script.
struct ScriptedView : RepairView {
  std::vector<std::string> log;
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::deque<bool> answers;
  std::vector<uint64_t> stages;
  void AppendLog(const std::string& line) override { log.push_back(line); }
  void ShowMessage(const std::string& text, bool) override { messages.push_back(text); }
  void ShowProgress(uint64_t) override {}
  void ShowStage(uint64_t stage) override { stages.push_back(stage); }
  bool Confirm(const std::string& question) override {
    questions.push_back(question);
    bool answer = !answers.empty() && answers.front();
    if (!answers.empty()) answers.pop_front();
    return answer;
  }
  bool LogHas(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

class SingleRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeEngineCalls.clear();
    fakeEngineScript = nullptr;
    folder_ = fs::temp_directory_path() / ("single_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fakeEngineScript = nullptr;
    fs::remove_all(folder_);
  }
  std::string Make(const std::string& name, const std::string& content) {
    std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string In(const std::string& name) const { return (folder_ / name).string(); }

  RepairOutcome Repair(ScriptedView& view, const std::string& source, const std::string& destination) {
    SingleRepair repair(FakeEngines(), view);
    return repair.Run(RepairRequest{source, destination, TOptionsStruct{-1, 1033, 0, -1, -1, -1}});
  }

  fs::path folder_;
};

TEST_F(SingleRepairTest, IncompleteRequestsAreRefusedWithoutALog) {
  struct Case {
    std::string source, destination, message;
  } cases[] = {
      {"   ", "out.xlsx", "Please select or input the file to be repaired!"},
      {"/nowhere/book.xlsx", "out.xlsx", "'book.xlsx' does not exist! Please select an existing file!"},
      {"", "", "Please select or input the file to be repaired!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScriptedView view;
    EXPECT_EQ(RepairOutcome::kRefused, Repair(view, c.source, c.destination));
    EXPECT_EQ(std::vector<std::string>{c.message}, view.messages);
    EXPECT_TRUE(view.log.empty());
  }
  ScriptedView view;
  EXPECT_EQ(RepairOutcome::kRefused, Repair(view, Make("book.xlsx", "PK"), " "));
  EXPECT_EQ(std::vector<std::string>{"Please input the fixed file name!"}, view.messages);
  EXPECT_TRUE(fakeEngineCalls.empty());
}

TEST_F(SingleRepairTest, DeclinedWarningsAbortWithALogLine) {
  const std::string source = Make("book.xlsx", "PK");
  struct Case {
    const char* what;
    std::string destination;
    std::string question;
  } cases[] = {
      {"unusual extension", In("out.xlsm"), "Warning 2: Extension of destination file 'out.xlsm' is invalid! Still proceed?"},
      {"missing folder", In("new/deeper/out.xlsx"),
       "Warning 4: The path '" + In("new/deeper") + "/' for destination file 'out.xlsx' does not exist. Create it?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedView view;
    view.answers = {false};
    EXPECT_EQ(RepairOutcome::kAborted, Repair(view, source, c.destination));
    EXPECT_EQ(std::vector<std::string>{c.question}, view.questions);
    EXPECT_EQ("Abort repairing file 'book.xlsx'.", view.log.back());
    EXPECT_EQ("Start repair process ...", view.log.front());
  }
  EXPECT_FALSE(fs::exists(In("new")));
  EXPECT_TRUE(fakeEngineCalls.empty());
}

TEST_F(SingleRepairTest, AcceptedFolderWarningCreatesTheWholeChainAndRuns) {
  ScriptedView view;
  view.answers = {true};
  EXPECT_EQ(RepairOutcome::kSucceeded, Repair(view, Make("book.xlsx", "PK"), In("a/b/c/out.xlsx")));
  EXPECT_TRUE(fs::is_directory(In("a/b/c")));
  ASSERT_EQ(1u, fakeEngineCalls.size());
  EXPECT_EQ("tessary", fakeEngineCalls[0].engine);
  EXPECT_EQ(std::u16string(u"/book.xlsx"), fakeEngineCalls[0].source.substr(fakeEngineCalls[0].source.size() - 10));
  EXPECT_TRUE(view.LogHas("Excel workbook 'book.xlsx' have been recovered successfully!"));
  EXPECT_TRUE(view.LogHas("Repair process completes."));
  EXPECT_EQ((std::vector<uint64_t>{1, 4}), view.stages);
}

TEST_F(SingleRepairTest, AnXlsHoldingAPackageIsRepairedAsAnXlsxCopyThatIsRemovedAfterwards) {
  const std::string source = Make("BOOK.XLS", std::string(70000, 'z') + "xl/workbook.xml");
  Make("BOOK.xlsx", "someone else's file");  // the first name is taken: BOOK(1).xlsx
  ScriptedView view;
  view.answers = {true};
  fakeEngineScript = [&](EngineCallback, void*) {
    EXPECT_TRUE(fs::exists(In("BOOK(1).xlsx")));
    return 1;
  };
  EXPECT_EQ(RepairOutcome::kSucceeded, Repair(view, source, In("out.xlsx")));
  ASSERT_EQ(1u, view.questions.size());
  EXPECT_EQ("It seems that the source file 'BOOK.XLS' is actually a .xlsx file. Repair it as a .xlsx file?",
            view.questions[0]);
  ASSERT_EQ(1u, fakeEngineCalls.size());
  EXPECT_EQ("tessary", fakeEngineCalls[0].engine);
  EXPECT_FALSE(fs::exists(In("BOOK(1).xlsx")));
  EXPECT_TRUE(fs::exists(In("BOOK.xlsx")));
  EXPECT_TRUE(fs::exists(source));
}

TEST_F(SingleRepairTest, SniffingDeclinedOrNotNeeded) {
  EXPECT_EQ(".xls", MismatchedContentExtension(Make("a.xlsx", "\xD0\xCF\x11\xE0 rest")));
  EXPECT_EQ("", MismatchedContentExtension(Make("b.xlsm", "\xD0\xCF\x11\xE0 rest")));  // only .xlsx is sniffed
  EXPECT_EQ("", MismatchedContentExtension(Make("c.xls", "\xD0\xCF\x11\xE0 rest")));
  EXPECT_EQ("", MismatchedContentExtension(Make("d.xlsx", "\xD0\xCF")));
  // A match straddling the 64 KiB block boundary is still found.
  EXPECT_EQ(".xlsx", MismatchedContentExtension(Make("e.xls", std::string(65536 - 5, 'z') + "xl/workbook.xml")));

  ScriptedView view;
  view.answers = {false};
  EXPECT_EQ(RepairOutcome::kSucceeded, Repair(view, In("c.xls"), In("out.xlsx")));
  EXPECT_TRUE(view.questions.empty());
  EXPECT_EQ("ombrel", fakeEngineCalls.back().engine);
  EXPECT_EQ(RepairOutcome::kSucceeded, Repair(view, In("a.xlsx"), In("out.xlsx")));
  EXPECT_EQ(1u, view.questions.size());
  EXPECT_EQ("tessary", fakeEngineCalls.back().engine);  // declined: repaired under its own extension
}

TEST_F(SingleRepairTest, OutcomeTexts) {
  const std::string source = Make("book.xlsx", "PK");
  {
    ScriptedView view;
    fakeEngineScript = [](EngineCallback, void*) { return 0; };
    EXPECT_EQ(RepairOutcome::kFailed, Repair(view, source, In("out.xlsx")));
    EXPECT_EQ("Fail to repair file '" + source + "'!", view.log.back());
    EXPECT_EQ(view.log.back(), view.messages.back());
  }
  {
    ScriptedView view;
    SingleRepair repair(FakeEngines(), view);
    fakeEngineScript = [&](EngineCallback callback, void* context) {
      repair.RequestStop();  // as Ctrl-C would, while the engine runs
      return callback(ENG_MSG_QUERY_STOP, 0, context) != 0 ? 1 : 0;
    };
    EXPECT_EQ(RepairOutcome::kStopped, repair.Run(RepairRequest{source, In("out.xlsx"), TOptionsStruct{}}));
    EXPECT_EQ("User aborts the repair process.", view.log.back());
  }
}

}  // namespace
}  // namespace kendor::console
