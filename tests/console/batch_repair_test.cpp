// The batch run: rows and their targets, sticky answers per question, skips, aborts, stop,
// progress and the closing lines.
#include "batch_repair.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine_messages.h"
#include "fake_engines.h"
#include "test_folder.h"

namespace kendor::console {
namespace {

namespace fs = std::filesystem;
using testing::fakeEngineCalls;
using testing::FakeEngines;
using testing::fakeEngineScript;

// Stands in for both the repair view and the batch observer, recording log lines, messages,
// results, row events, batch percentages and the closing line; progress and stage updates within a
// file are dropped.
struct BatchRecorder : RepairView, BatchObserver {
  std::vector<std::string> log, messages, results, rowEvents;
  std::vector<uint64_t> progress;
  std::string end;
  void AppendLog(const std::string& line) override { log.push_back(line); }
  void ShowMessage(const std::string& text, bool) override { messages.push_back(text); }
  void ShowProgress(uint64_t) override {}
  void ShowStage(uint64_t) override {}
  void ShowResult(const std::string& text, bool) override { results.push_back(text); }
  void ShowRowStarted(std::size_t row) override {
    rowEvents.push_back("start " + std::to_string(row));
  }
  void ShowRowFinished(std::size_t row, const BatchRow& state) override {
    rowEvents.push_back(std::to_string(row) + " " + RowStatusText(state.status));
  }
  void ShowBatchProgress(uint64_t percent) override { progress.push_back(percent); }
  void ShowBatchEnd(const std::string& text) override { end = text; }
};

// Each test starts with no recorded engine calls, no engine script and an empty folder of its own.
class BatchRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeEngineCalls.clear();
    fakeEngineScript = nullptr;
    folder_ = kendor::testing::TestFolder("batch");
    fs::create_directories(folder_);
    // The probe answers every free-space query with freeBytes_, so a test sets it to 0 to make
    // every row ask the free-space question.
    batch_.SetFreeSpaceProbe([this](const std::string&) { return freeBytes_; });
  }
  // The script is cleared before the folder goes, so no lambda capturing this fixture is left in
  // the shared global.
  void TearDown() override {
    fakeEngineScript = nullptr;
    fs::remove_all(folder_);
  }
  // Writes a two-byte file so the source exists; the skip test later checks these bytes survive.
  std::string Make(const std::string& name) {
    std::string path = (folder_ / name).string();
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << "PK";
    return path;
  }
  std::string In(const std::string& name) const { return (folder_ / name).string(); }
  std::vector<std::string> Statuses() const {
    std::vector<std::string> statuses;
    for (const BatchRow& row : batch_.Rows()) statuses.push_back(RowStatusText(row.status));
    return statuses;
  }
  // The last count log lines; count must not exceed the log's size.
  std::vector<std::string> Tail(std::size_t count) const {
    return std::vector<std::string>(view_.log.end() - static_cast<std::ptrdiff_t>(count),
                                    view_.log.end());
  }

  fs::path folder_;
  std::optional<uint64_t> freeBytes_;  // nothing: the system cannot tell, so there is room
  BatchRecorder view_;
  ScriptedPrompter prompter_;
  // Declared after view_ and prompter_, so both exist when batch_ is built from them.
  BatchRepair batch_{FakeEngines(), view_, view_, prompter_, 16};
};

// The separator line the batch writes between sections of its log.
const std::string kSep(56, '-');

// Duplicates are found regardless of case, each refusal showing one message. Targets get
// "_fixed.xlsx" beside the source by default, whatever the source's extension; a second "book"
// sent to the same out folder gets "(1)" added.
TEST_F(BatchRepairTest, RowsRefuseDuplicatesAndKeepTheirTargetsApartInOneFolder) {
  EXPECT_TRUE(batch_.Add(Make("a/book.xls")));
  EXPECT_FALSE(batch_.Add(In("A/BOOK.XLS")));
  EXPECT_FALSE(batch_.Add(In("a/book.xls")));
  EXPECT_EQ((std::vector<std::string>{"File already exists in the list!",
                                      "File already exists in the list!"}),
            view_.messages);
  EXPECT_TRUE(batch_.Add(Make("b/book.xls"), In("out")));
  EXPECT_TRUE(batch_.Add(Make("c/book.xlsm"), In("out")));
  ASSERT_EQ(3u, batch_.Rows().size());
  EXPECT_EQ(In("a/book_fixed.xlsx"), batch_.Rows()[0].target);
  EXPECT_EQ(In("out/book_fixed.xlsx"), batch_.Rows()[1].target);
  EXPECT_EQ(In("out/book_fixed(1).xlsx"), batch_.Rows()[2].target);
  EXPECT_EQ("Not Repaired", Statuses()[0]);
}

// The script returns 1, which counts as success, only when the latest call went to the engine
// named "tessary", which here is the call for good.xlsx; bad.xls gets 0 and fails.
TEST_F(BatchRepairTest, ARunLogsEveryFileAndClosesWithTheCount) {
  const std::string good = Make("good.xlsx");
  const std::string bad = Make("bad.xls");
  batch_.Add(good);
  batch_.Add(bad);
  fakeEngineScript = [](EngineCallback, void*) {
    return fakeEngineCalls.back().engine == "tessary" ? 1 : 0;
  };
  // Run returns the number of rows repaired successfully.
  EXPECT_EQ(1u, batch_.Run(TOptionsStruct{}));
  EXPECT_EQ((std::vector<std::string>{"Successful", "Failed"}), Statuses());
  const std::vector<std::string> head(view_.log.begin(), view_.log.begin() + 6);
  EXPECT_EQ((std::vector<std::string>{"Start batch repair process ...", kSep,
                                      "Total file(s) to be repaired: 2.", kSep, "",
                                      "Start repair process ..."}),
            head);
  auto at = std::find(view_.log.begin(), view_.log.end(),
                      "Excel workbook 'good.xlsx' have been recovered successfully!");
  ASSERT_NE(view_.log.end(), at);
  EXPECT_EQ((std::vector<std::string>{kSep, ""}), std::vector<std::string>(at + 1, at + 3));
  // The fifth of the last nine lines holds the elapsed time, which varies: only its prefix is
  // checked before it is replaced with a placeholder.
  std::vector<std::string> tail = Tail(9);
  EXPECT_EQ(0u, tail[4].find("Batch repair consumed time: 0 day(s) 0 hour(s) 0 minute(s) "));
  tail[4] = "(time)";
  EXPECT_EQ((std::vector<std::string>{"Fail to repair file '" + bad + "'!", kSep, "", kSep,
                                      "(time)", kSep, "Batch repair process completes.", kSep,
                                      "1 file(s) repaired successfully."}),
            std::vector<std::string>(tail.begin(), tail.end()));
  EXPECT_EQ("1 file(s) repaired successfully.", view_.end);
  // One percentage per finished row: row 1 of 2 gives 50, row 2 gives 100.
  EXPECT_EQ((std::vector<uint64_t>{50, 100}), view_.progress);
}

// A row whose target is its own source (here a hard link at the default name) is skipped with
// the refusal, before any question; the rows around it run.
TEST_F(BatchRepairTest, ARowWhoseTargetIsItsSourceIsSkippedAndTheSourceKept) {
  const std::string first = Make("first.xlsx");
  const std::string same = Make("same.xlsx");
  // The hard link makes the default target and the source one file, so the batch sees the target
  // as the source.
  fs::create_hard_link(same, In("same_fixed.xlsx"));
  const std::string last = Make("last.xlsx");
  for (const std::string& source : {first, same, last}) batch_.Add(source);
  freeBytes_ = 0;  // every row asks about free space: yes to all
  prompter_.batchAnswers = {BatchAnswer::kYesToAll};
  EXPECT_EQ(2u, batch_.Run(TOptionsStruct{}));
  EXPECT_EQ((std::vector<std::string>{"Successful", "Skipped", "Successful"}), Statuses());
  EXPECT_EQ(RepairOutcome::kDestinationIsSource, batch_.Rows()[1].outcome);
  EXPECT_EQ(std::vector<std::string>{"The fixed file '" + In("same_fixed.xlsx") +
                                     "' is the file to be repaired itself! Please choose "
                                     "another name for the fixed file: the damaged file is "
                                     "never overwritten."},
            view_.messages);
  EXPECT_NE(view_.log.end(),
            std::find(view_.log.begin(), view_.log.end(), "Skip repairing file 'same.xlsx'."));
  // Only the first and last rows reached an engine.
  EXPECT_EQ(2u, fakeEngineCalls.size());
  std::ifstream kept(same, std::ios::binary);
  EXPECT_EQ("PK", std::string(std::istreambuf_iterator<char>(kept), {}));
}

// Three rows target missing folders, and with freeBytes_ 0 each also meets the free-space
// question. Answers are used in order: Yes to All to row one's folder question, Yes to its
// free-space question, No to All to row two's. Row two's folder is then made without asking, and
// row three asks nothing, both answers being sticky.
TEST_F(BatchRepairTest, ToAllAnswersStickPerQuestionForOneRun) {
  for (const char* name : {"one", "two", "three"})
    batch_.Add(Make(std::string(name) + ".xlsx"), In(std::string("missing_") + name));
  freeBytes_ = 0;  // every row also asks about free space
  prompter_.batchAnswers = {BatchAnswer::kYesToAll, BatchAnswer::kYes, BatchAnswer::kNoToAll};
  EXPECT_EQ(1u, batch_.Run(TOptionsStruct{}));
  const std::string w3 = "Warning 3: Free spaces on drive '" + In("missing_one") +
                         "' may not be enough for destination file '" +
                         In("missing_one/one_fixed.xlsx") + "'! Still proceed?";
  EXPECT_EQ((std::vector<std::string>{
                "Warning 4: The path '" + In("missing_one") +
                    "/' for destination file 'one_fixed.xlsx' does not exist. Create it?",
                w3,
                "Warning 3: Free spaces on drive '" + In("missing_two") +
                    "' may not be enough for destination file '" +
                    In("missing_two/two_fixed.xlsx") + "'! Still proceed?"}),
            prompter_.AskedTexts());
  EXPECT_EQ((std::vector<std::string>{"Successful", "Skipped", "Skipped"}), Statuses());
  EXPECT_TRUE(fs::is_directory(In("missing_three")));  // Yes to All created every folder
  EXPECT_EQ((std::vector<std::string>{kSep, "Skip repairing file 'three.xlsx'.", kSep, ""}),
            std::vector<std::string>(view_.log.end() - 10, view_.log.end() - 6));
  // Only row one finishes: 1 of 3 rounds down to 33, then 100 at the end.
  EXPECT_EQ((std::vector<uint64_t>{33, 100}), view_.progress);  // skipped rows do not move the bar

  prompter_.asked.clear();  // a new run asks again
  EXPECT_EQ(0u, batch_.Run(TOptionsStruct{}));
  // The folders now exist, so each row asks only the free-space question, three in all, and no row
  // succeeds.
  EXPECT_EQ(3u, prompter_.asked.size());
}

// Only r3 targets a missing folder, so it alone asks; Cancel there marks it Aborted and leaves r4
// untouched.
TEST_F(BatchRepairTest, CancelAtARowAbortsTheRunThere) {
  for (const char* name : {"r1", "r2", "r3", "r4"})
    batch_.Add(Make(std::string(name) + ".xlsx"), std::string(name) == "r3" ? In("missing") : "");
  prompter_.batchAnswers = {BatchAnswer::kCancel};
  EXPECT_EQ(2u, batch_.Run(TOptionsStruct{}));
  EXPECT_EQ((std::vector<std::string>{"Successful", "Successful", "Aborted", "Not Repaired"}),
            Statuses());
  // r1 and r2 give 25 and 50; the run's end still reports 100 though r4 never ran.
  EXPECT_EQ((std::vector<uint64_t>{25, 50, 100}), view_.progress);
  std::vector<std::string> tail = Tail(10);
  tail[5] = "(time)";
  EXPECT_EQ((std::vector<std::string>{kSep, "Abort repairing file 'r3.xlsx'.", kSep, "", kSep,
                                      "(time)", kSep, "Batch repair process completes.", kSep,
                                      "2 file(s) repaired successfully."}),
            tail);
  // Only r1 and r2 reached an engine.
  EXPECT_EQ(2u, fakeEngineCalls.size());
  EXPECT_EQ("2 file(s) repaired successfully.", view_.end);
}

// The script asks to stop during the second file and then sends the engine's stop query, so the
// stop is seen mid-file. The row counts as Aborted with outcome kStopped though the engine returns
// success, and the third row never runs.
TEST_F(BatchRepairTest, StopDuringARowEndsTheRunAfterIt) {
  for (const char* name : {"r1", "r2", "r3"}) batch_.Add(Make(std::string(name) + ".xlsx"));
  fakeEngineScript = [this](EngineCallback callback, void* context) {
    if (fakeEngineCalls.size() == 2) batch_.RequestStop();  // Ctrl-C while the second file runs
    callback(ENG_MSG_QUERY_STOP, 0, context);
    return 1;  // the engine saves what it has and reports success
  };
  EXPECT_EQ(1u, batch_.Run(TOptionsStruct{}));
  EXPECT_EQ((std::vector<std::string>{"Successful", "Aborted", "Not Repaired"}), Statuses());
  EXPECT_EQ(RepairOutcome::kStopped, batch_.Rows()[1].outcome);
  EXPECT_NE(view_.log.end(),
            std::find(view_.log.begin(), view_.log.end(), "User aborts the repair process."));
  EXPECT_EQ("1 file(s) repaired successfully.", view_.log.back());
  // The second row, though aborted, moves the bar to 66 before the run ends at 100.
  EXPECT_EQ((std::vector<uint64_t>{33, 66, 100}), view_.progress);
}

// An empty list returns 0 with one message and writes no log at all.
TEST_F(BatchRepairTest, AnEmptyListIsRefused) {
  EXPECT_EQ(0u, batch_.Run(TOptionsStruct{}));
  EXPECT_EQ(std::vector<std::string>{"Please add files to the list first!"}, view_.messages);
  EXPECT_TRUE(view_.log.empty());
}

}  // namespace
}  // namespace kendor::console
