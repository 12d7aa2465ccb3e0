// The single-file repair sequence: refusals, warnings, content sniffing, outcome texts.
#include "single_repair.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "engine_messages.h"
#include "fake_engines.h"
#include "test_folder.h"

namespace kendor::console {
namespace {

namespace fs = std::filesystem;
using testing::fakeEngineCalls;
using testing::FakeEngines;
using testing::fakeEngineScript;

// A view that records everything, with a prompter that answers questions from a script.
struct ScriptedView : RepairView {
  // Lines sent to AppendLog, in order; refusals leave it empty.
  std::vector<std::string> log;
  std::vector<std::string> messages;
  std::vector<uint64_t> stages;
  // The same log lines, boxes and stages interleaved, so tests can check the order between them.
  std::vector<std::string> events;  // log lines, boxes and stages in the order they came
  ScriptedPrompter prompter;
  // A reference into the prompter's queue of yes/no replies, so assigning view.answers scripts the
  // answers to the confirmation questions.
  std::deque<bool>& answers = prompter.confirmAnswers;
  void AppendLog(const std::string& line) override {
    log.push_back(line);
    events.push_back(line);
  }
  void ShowMessage(const std::string& text, bool) override {
    messages.push_back(text);
    events.push_back("box: " + text);
  }
  // Result texts become a box only when the engine ran, as ShowMessage records them.
  void ShowResult(const std::string& text, bool engineRan) override {
    if (engineRan) ShowMessage(text, true);
  }
  void ShowProgress(uint64_t) override {}
  void ShowStage(uint64_t stage) override {
    stages.push_back(stage);
    events.push_back("stage " + std::to_string(stage));
  }
  std::vector<std::string> Questions() const { return prompter.AskedTexts(); }
  bool LogHas(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
};

// The fake engine's call record and script are globals shared by all tests, so they are reset on
// both sides of each test. A null script leaves the fake's own behaviour, which the tests show
// ends in success.
class SingleRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeEngineCalls.clear();
    fakeEngineScript = nullptr;
    folder_ = kendor::testing::TestFolder("single");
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
  // The names in the test's folder, links included, with the bytes of each regular file.
  std::map<std::string, std::string> FolderListing() const {
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      std::string& bytes = listing[entry.path().filename().string()];
      // is_symlink is tested first, so a link is never read through to its target, and a dangling
      // link still shows as "(link)" instead of being skipped.
      if (entry.is_symlink() || !entry.is_regular_file()) {
        bytes = entry.is_symlink() ? "(link)" : "(folder)";
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    return listing;
  }

  // The default probe reports no free-space figure. The tests that use it get no free-space
  // question.
  RepairOutcome Repair(
      ScriptedView& view, const std::string& source, const std::string& destination,
      FreeSpaceProbe probe = [](const std::string&) { return std::nullopt; }) {
    SingleRepair repair(FakeEngines(), view, view.prompter);
    repair.SetFreeSpaceProbe(std::move(probe));
    return repair.Run(RepairRequest{source, destination, TOptionsStruct{-1, 1033, 0, -1, -1, -1}});
  }

  fs::path folder_;
};

// Refusals come before "Start repair process": one message and an empty log. A source of blanks
// counts as no source at all. A missing file is named only by its file name.
TEST_F(SingleRepairTest, IncompleteRequestsAreRefusedWithoutALog) {
  struct Case {
    std::string source, destination, message;
  } cases[] = {
      {"   ", "out.xlsx", "Please select or input the file to be repaired!"},
      {"/nowhere/book.xlsx", "out.xlsx",
       "'book.xlsx' does not exist! Please select an existing file!"},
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
  // An existing source with a blank destination is refused before any engine call.
  EXPECT_EQ(RepairOutcome::kRefused, Repair(view, Make("book.xlsx", "PK"), " "));
  EXPECT_EQ(std::vector<std::string>{"Please input the fixed file name!"}, view.messages);
  EXPECT_TRUE(fakeEngineCalls.empty());
}

// The file to be repaired is never the output, whatever path leads to it; the refusal comes
// before any question, so no answer can let it through. Another existing file is replaced as
// before.
TEST_F(SingleRepairTest, ADestinationThatIsTheSourceIsRefusedWhateverPathLeadsThere) {
  // Five routes lead to the same file: the plain path, a ".." detour, a hard link, a symbolic
  // link, and a path through a directory link back to the folder.
  const std::string source = Make("book.xlsx", "the only copy");
  fs::create_directories(In("sub"));
  fs::create_hard_link(source, In("hard.xlsx"));
  fs::create_symlink(source, In("link.xlsx"));
  fs::create_directory_symlink(folder_, In("sub/up"));
  const std::string other = Make("other.xlsx", "replaceable");
  struct Case {
    std::string destination;
    bool refused;
  } cases[] = {
      {source, true},          {In("sub/../book.xlsx"), true}, {In("hard.xlsx"), true},
      {In("link.xlsx"), true}, {In("sub/up/book.xlsx"), true}, {other, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    fakeEngineCalls.clear();
    ScriptedView view;
    // Enough yes answers are queued that any question asked would let the repair through, and the
    // zero-byte probe would raise Warning 3. The refused cases must still ask nothing.
    view.answers = {true, true, true, true};
    const RepairOutcome outcome = Repair(view, source, c.destination, [](const std::string&) {
      return std::optional<uint64_t>(0);  // Warning 3 would be asked, and answered yes
    });
    if (!c.refused) {
      EXPECT_EQ(RepairOutcome::kSucceeded, outcome);
      EXPECT_EQ(1u, fakeEngineCalls.size());
      continue;
    }
    EXPECT_EQ(RepairOutcome::kDestinationIsSource, outcome);
    EXPECT_EQ(std::vector<std::string>{"The fixed file '" + c.destination +
                                       "' is the file to be repaired itself! Please choose "
                                       "another name for the fixed file: the damaged file is "
                                       "never overwritten."},
              view.messages);
    EXPECT_TRUE(view.Questions().empty());
    EXPECT_TRUE(view.log.empty());
    EXPECT_TRUE(fakeEngineCalls.empty());
  }
  // After all the cases, the source still holds its original bytes.
  EXPECT_EQ("the only copy", FolderListing()["book.xlsx"]);
}

TEST_F(SingleRepairTest, DeclinedWarningsAbortWithALogLine) {
  // The required space is size + size / 100: 200 + 2 = 202 bytes. The probe reporting 201
  // therefore triggers Warning 3, and 202 does not.
  const std::string source = Make("book.xlsx", std::string(200, 'x'));  // needs 202 bytes free
  auto freeBytes = [](uint64_t bytes) {
    return [bytes](const std::string&) { return std::optional<uint64_t>(bytes); };
  };
  struct Case {
    const char* what;
    std::string destination;
    std::string question;
    FreeSpaceProbe probe;
  } cases[] = {
      {"unusual extension", In("out.xlsm"),
       "Warning 2: Extension of destination file 'out.xlsm' is invalid! Still proceed?",
       freeBytes(202)},
      {"missing folder", In("new/deeper/out.xlsx"),
       "Warning 4: The path '" + In("new/deeper") +
           "/' for destination file 'out.xlsx' does not exist. Create it?",
       freeBytes(202)},
      // The destination as the user typed it, relative and with its spaces.
      {"one byte short", " out.xlsx",
       "Warning 3: Free spaces on drive '" + fs::current_path().string() +
           "' may not be enough for destination file ' out.xlsx'! Still proceed?",
       freeBytes(201)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedView view;
    // A single "no" declines whichever warning comes first. Stages 1 and 4 are still reported on
    // the abort.
    view.answers = {false};
    EXPECT_EQ(RepairOutcome::kAborted, Repair(view, source, c.destination, c.probe));
    EXPECT_EQ(std::vector<std::string>{c.question}, view.Questions());
    EXPECT_EQ("Abort repairing file 'book.xlsx'.", view.log.back());
    EXPECT_EQ("Start repair process ...", view.log.front());
    EXPECT_EQ((std::vector<uint64_t>{1, 4}), view.stages);
  }
  // Declining Warning 4 leaves the missing folder chain uncreated.
  EXPECT_FALSE(fs::exists(In("new")));
  EXPECT_TRUE(fakeEngineCalls.empty());

  ScriptedView enough;  // exactly size + size / 100 free: no question
  EXPECT_EQ(RepairOutcome::kSucceeded, Repair(enough, source, In("out.xlsx"), freeBytes(202)));
  EXPECT_TRUE(enough.Questions().empty());
}

// Accepting Warning 4 creates all three missing levels. The .xlsx engine gets the source path as
// UTF-16, checked here by its last ten characters.
TEST_F(SingleRepairTest, AcceptedFolderWarningCreatesTheWholeChainAndRuns) {
  ScriptedView view;
  view.answers = {true};
  EXPECT_EQ(RepairOutcome::kSucceeded, Repair(view, Make("book.xlsx", "PK"), In("a/b/c/out.xlsx")));
  EXPECT_TRUE(fs::is_directory(In("a/b/c")));
  ASSERT_EQ(1u, fakeEngineCalls.size());
  EXPECT_EQ("tessary", fakeEngineCalls[0].engine);
  EXPECT_EQ(std::u16string(u"/book.xlsx"),
            fakeEngineCalls[0].source.substr(fakeEngineCalls[0].source.size() - 10));
  EXPECT_TRUE(view.LogHas("Excel workbook 'book.xlsx' have been recovered successfully!"));
  EXPECT_TRUE(view.LogHas("Repair process completes."));
  EXPECT_EQ((std::vector<uint64_t>{1, 4}), view.stages);
}

// A file whose content is of the other kind goes, once the user agrees, to the engine for its
// content under its own name: nothing is written beside it, and names planted there (a file of
// someone else's, a dangling symbolic link) neither stop the repair nor are touched.
TEST_F(SingleRepairTest, AMismatchedFileGoesAsItIsToTheEngineForItsContent) {
  // The first content puts its marker after 70000 bytes, well beyond one 64 KiB block. The second
  // content is one that MismatchedContentExtension reports as .xls.
  struct Case {
    std::string source, content, question, engine;
  } cases[] = {
      {"BOOK.XLS", std::string(70000, 'z') + "xl/workbook.xml",
       "It seems that the source file 'BOOK.XLS' is actually a .xlsx file. Repair it as a .xlsx "
       "file?",
       "tessary"},
      {"sheet.xlsx", "\xD0\xCF\x11\xE0 rest",
       "It seems that the source file 'sheet.xlsx' is actually a .xls file. Repair it as a .xls "
       "file?",
       "ombrel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const std::string source = Make(c.source, c.content);
    const std::string stem = fs::path(c.source).stem().string();
    const std::string other = c.engine == "tessary" ? ".xlsx" : ".xls";
    // These two entries occupy names a copy under the other extension could take: a file with
    // someone else's content and a dangling link. Both must stay as they are.
    Make(stem + other, "someone else's");
    fs::create_symlink(In("nowhere"), In(stem + "(1)" + other));
    const auto before = FolderListing();
    ScriptedView view;
    view.answers = {true};
    std::u16string repaired;
    // The listing is compared while the engine runs, so even a copy that existed only during the
    // repair would fail the test.
    fakeEngineScript = [&](EngineCallback, void*) {
      repaired = fakeEngineCalls.back().source;
      EXPECT_EQ(before, FolderListing());  // no work copy while the engine runs
      return 1;
    };
    EXPECT_EQ(RepairOutcome::kSucceeded, Repair(view, source, In("out.xlsx")));
    EXPECT_EQ(std::vector<std::string>{c.question}, view.Questions());
    EXPECT_EQ(c.engine, fakeEngineCalls.back().engine);
    // The engine receives the original path unchanged, only widened to UTF-16.
    EXPECT_EQ(std::u16string(source.begin(), source.end()), repaired);
    EXPECT_EQ(before, FolderListing());
    EXPECT_FALSE(fs::exists(In("nowhere")));
  }
}

TEST_F(SingleRepairTest, SniffingDeclinedOrNotNeeded) {
  // Only a .xlsx name whose content starts as .xls content, or an .xls name with .xlsx content,
  // counts as mismatched. Content too short to hold the header gives "".
  EXPECT_EQ(".xls", MismatchedContentExtension(Make("a.xlsx", "\xD0\xCF\x11\xE0 rest")));
  EXPECT_EQ("", MismatchedContentExtension(
                    Make("b.xlsm", "\xD0\xCF\x11\xE0 rest")));  // only .xlsx is sniffed
  EXPECT_EQ("", MismatchedContentExtension(Make("c.xls", "\xD0\xCF\x11\xE0 rest")));
  EXPECT_EQ("", MismatchedContentExtension(Make("d.xlsx", "\xD0\xCF")));
  // A match straddling the 64 KiB block boundary is still found.
  EXPECT_EQ(".xlsx", MismatchedContentExtension(
                         Make("e.xls", std::string(65536 - 5, 'z') + "xl/workbook.xml")));

  ScriptedView view;
  view.answers = {false};
  // The view is reused below, so its question list accumulates across both runs.
  EXPECT_EQ(RepairOutcome::kSucceeded, Repair(view, In("c.xls"), In("out.xlsx")));
  EXPECT_TRUE(view.Questions().empty());
  EXPECT_EQ("ombrel", fakeEngineCalls.back().engine);
  // The "no" queued above declines the switch, so the file goes to the .xlsx engine under its own
  // name.
  EXPECT_EQ(RepairOutcome::kSucceeded, Repair(view, In("a.xlsx"), In("out.xlsx")));
  EXPECT_EQ(1u, view.Questions().size());
  EXPECT_EQ("tessary",
            fakeEngineCalls.back().engine);  // declined: repaired under its own extension
}

TEST_F(SingleRepairTest, OutcomeTexts) {
  const std::string source = Make("book.xlsx", "PK");
  {
    ScriptedView view;
    // An engine result of 0 is a failure. The log line and the box carry the same text with the
    // full source path.
    fakeEngineScript = [](EngineCallback, void*) { return 0; };
    EXPECT_EQ(RepairOutcome::kFailed, Repair(view, source, In("out.xlsx")));
    EXPECT_EQ("Fail to repair file '" + source + "'!", view.log.back());
    EXPECT_EQ(view.log.back(), view.messages.back());
  }
  {
    ScriptedView view;
    SingleRepair repair(FakeEngines(), view, view.prompter);
    fakeEngineScript = [&](EngineCallback callback, void* context) {
      // Even though the fake engine returns 1, the stop request seen through ENG_MSG_QUERY_STOP
      // makes the outcome kStopped.
      repair.RequestStop();  // as Ctrl-C would, while the engine runs
      return callback(ENG_MSG_QUERY_STOP, 0, context) != 0 ? 1 : 0;
    };
    EXPECT_EQ(RepairOutcome::kStopped,
              repair.Run(RepairRequest{source, In("out.xlsx"), TOptionsStruct{}}));
    EXPECT_EQ("User aborts the repair process.", view.log.back());
  }
}

TEST_F(SingleRepairTest, ConsumedTimeCountsTheWarningsAndStageFourFollowsTheResult) {
  ScriptedView view;
  view.answers = {true};
  SingleRepair repair(FakeEngines(), view, view.prompter);
  // Sleeping inside the probe stands in for the time the user spends on Warning 3. An elapsed time
  // of at least 150 ms shows the clock starts before the warnings.
  repair.SetFreeSpaceProbe([](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the user reading Warning 3
    return std::optional<uint64_t>(0);
  });
  const std::string source = Make("book.xlsx", "PK");
  EXPECT_EQ(RepairOutcome::kSucceeded,
            repair.Run(RepairRequest{source, In("out.xlsx"), TOptionsStruct{}}));
  EXPECT_GE(repair.ElapsedMilliseconds(), 150u);
  const std::string result = "Excel workbook 'book.xlsx' have been recovered successfully!";
  // The last three events show the order: the result logged, then shown in a box, then stage 4.
  const std::vector<std::string> tail(view.events.end() - 3, view.events.end());
  EXPECT_EQ((std::vector<std::string>{result, "box: " + result, "stage 4"}), tail);
}

TEST_F(SingleRepairTest, AnEngineQuestionBoxGetsItsAnswerWrittenBack) {
  struct Case {
    BoxButton chosen;
    int32_t answer;
  } cases[] = {{BoxButton::kNo, 2}, {BoxButton::kYesToAll, 10}, {BoxButton::kNone, 0}};
  for (const Case& c : cases) {
    ScriptedView view;
    view.prompter.buttonAnswers = {c.chosen};
    int32_t written = -1;
    fakeEngineScript = [&](EngineCallback callback, void* context) {
      QuestionBoxRequest request{u"Keep the damaged sheet?", 4, 0b1100000011, 77};
      // The request's address travels in the integer parameter. The engine reads the answer from
      // the same struct once the callback returns.
      callback(ENG_MSG_QUESTION_BOX, reinterpret_cast<uintptr_t>(&request), context);
      written = request.answer;
      return 1;
    };
    EXPECT_EQ(RepairOutcome::kSucceeded, Repair(view, Make("book.xlsx", "PK"), In("out.xlsx")));
    EXPECT_EQ(c.answer, written);
    EXPECT_EQ(std::vector<std::string>{"Keep the damaged sheet?"}, view.Questions());
  }
  // For this mask, OfferedButtons gives these four buttons in this order.
  EXPECT_EQ((std::vector<BoxButton>{BoxButton::kYes, BoxButton::kNo, BoxButton::kNoToAll,
                                    BoxButton::kYesToAll}),
            OfferedButtons(0b1100000011));
}

TEST_F(SingleRepairTest, AnEngineCloseRequestStopsTheRepairAndIsReported) {
  ScriptedView view;
  SingleRepair repair(FakeEngines(), view, view.prompter);
  fakeEngineScript = [&](EngineCallback callback, void* context) {
    // A close request from the engine makes the next stop query answer nonzero. The run ends as
    // stopped, and CloseRequested reports it afterwards.
    callback(ENG_MSG_CLOSE_HOST, 0, context);
    return callback(ENG_MSG_QUERY_STOP, 0, context) != 0 ? 1 : 0;
  };
  EXPECT_EQ(RepairOutcome::kStopped,
            repair.Run(RepairRequest{Make("book.xlsx", "PK"), In("out.xlsx"), TOptionsStruct{}}));
  EXPECT_TRUE(repair.CloseRequested());
  EXPECT_EQ("User aborts the repair process.", view.log.back());
}

}  // namespace
}  // namespace kendor::console
