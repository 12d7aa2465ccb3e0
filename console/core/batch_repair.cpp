// batch_repair.cpp -- the batch run: questions with sticky answers, skips, aborts, progress.
#include "batch_repair.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "destination.h"
#include "engine_messages.h"

namespace kendor::console {
namespace {

namespace fs = std::filesystem;

// Folds bytes one at a time with tolower, so only single-byte letters are matched case-blind;
// multi-byte UTF-8 letters must match exactly.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Made absolute, then lexically normalized, so "./a/../b.xls" and "b.xls" give the same text;
// symlinks are not resolved.
std::string FullPath(const std::string& path) {
  return fs::absolute(path).lexically_normal().string();
}

}  // namespace

const char* RowStatusText(RowStatus status) {
  switch (status) {
    case RowStatus::kNotRepaired:
      return "Not Repaired";
    case RowStatus::kSuccessful:
      return "Successful";
    case RowStatus::kFailed:
      return "Failed";
    case RowStatus::kAborted:
      return "Aborted";
    case RowStatus::kSkipped:
      return "Skipped";
  }
  // Reached only for a value outside the named enumerators.
  return "Not Repaired";
}

BatchRepair::BatchRepair(const EngineEntries& engines, RepairView& view, BatchObserver& observer,
                         Prompter& prompter, int32_t spreadsheetVersion)
    : view_(view),
      observer_(observer),
      prompter_(prompter),
      single_(engines, view, prompter),
      spreadsheetVersion_(spreadsheetVersion) {}

// Duplicates are found by comparing the source strings as given, ignoring case; "a.xls" and
// "./a.xls" are therefore both accepted.
bool BatchRepair::Add(const std::string& source, const std::string& outputFolder) {
  if (std::any_of(rows_.begin(), rows_.end(),
                  [&](const BatchRow& row) { return SameIgnoringCase(row.source, source); })) {
    view_.ShowMessage(single_.Say("BatchRepair", "SFileExistInList"), false);
    return false;
  }
  std::string target = DefaultDestination(source, spreadsheetVersion_);
  // Targets are checked against other rows only when an output folder is given; default targets
  // beside their sources are never compared.
  if (!outputFolder.empty()) {
    const fs::path name = fs::path(target).filename();
    const std::string stem = (fs::path(outputFolder) / name.stem()).string();
    target = stem + name.extension().string();
    auto taken = [&](const std::string& candidate) {
      return std::any_of(rows_.begin(), rows_.end(),
                         [&](const BatchRow& row) { return row.target == candidate; });
    };
    // If "out/Book.xlsx" is taken by another row, "out/Book(1).xlsx", "out/Book(2).xlsx" and so on
    // are tried until no row uses the name; the comparison is exact and case-sensitive.
    for (int n = 1; taken(target); ++n)
      target = stem + "(" + std::to_string(n) + ")" + name.extension().string();
  }
  rows_.push_back(BatchRow{source, target});
  return true;
}

void BatchRepair::Remove(std::size_t row) {
  if (row < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

// The flag is set first so that, when the current repair returns, RunRow records kStopped for that
// row and Run starts no further row.
void BatchRepair::RequestStop() noexcept {
  stopping_.store(true);
  single_.RequestStop();
}

// Sticky answers are kept per question kind and cleared at the start of each Run; kCancel sets
// nothing, so the same question is asked again on a later row.
Decision BatchRepair::Ask(Question which, const std::string& text) {
  Sticky& sticky = sticky_[which];
  if (sticky.noToAll) return Decision::kNo;
  if (sticky.yesToAll) return Decision::kYes;
  switch (prompter_.ConfirmInBatch(which, text)) {
    case BatchAnswer::kYes:
      return Decision::kYes;
    case BatchAnswer::kNo:
      return Decision::kNo;
    case BatchAnswer::kNoToAll:
      sticky.noToAll = true;
      return Decision::kNo;
    case BatchAnswer::kYesToAll:
      sticky.yesToAll = true;
      return Decision::kYes;
    case BatchAnswer::kCancel:
      break;
  }
  return Decision::kCancel;
}

void BatchRepair::ShowProgress(uint64_t percent) {
  // Repeated values are dropped, so the observer sees each percentage only once; shownProgress_ is
  // reset to 0 by Run.
  if (percent == shownProgress_) return;
  shownProgress_ = percent;
  observer_.ShowBatchProgress(percent);
}

// Closes a row that never reached the engine: the line is framed by separators and a blank line in
// the log. Elapsed time stays 0, successful_ is unchanged and batch progress is not advanced.
void BatchRepair::CloseRow(std::size_t index, const std::string& line, RowStatus status,
                           RepairOutcome outcome) {
  for (const std::string& text : {kSeparatorLine, line, kSeparatorLine, std::string()})
    view_.AppendLog(text);
  view_.ShowResult(line, false);
  rows_[index].status = status;
  rows_[index].outcome = outcome;
  observer_.ShowRowFinished(index, rows_[index]);
}

bool BatchRepair::RunRow(std::size_t index, const TOptionsStruct& options) {
  // A copy, because later steps reach the row again through rows_[index] and write its result
  // there.
  const BatchRow row = rows_[index];
  const std::string source = FullPath(row.source);
  const std::string target = FullPath(row.target);
  const std::string sourceName = fs::path(row.source).filename().string();
  observer_.ShowRowStarted(index);
  // A row whose target is its own source is skipped, and the batch goes on with the next row.
  if (single_.RefusesSourceAsDestination(source, target, row.target)) {
    CloseRow(index, single_.Say("RepairLog", "SRepairSkip", {sourceName}), RowStatus::kSkipped,
             RepairOutcome::kDestinationIsSource);
    return true;
  }
  auto ask = [this](Question which, const std::string& text) { return Ask(which, text); };
  // Destination questions go through Ask, so a "to all" answer also covers later rows; kCancelled
  // aborts this row and ends the whole run.
  switch (single_.CheckDestination(source, target, row.target, ask)) {
    case CheckVerdict::kProceed:
      break;
    case CheckVerdict::kCancelled:
      CloseRow(index, single_.Say("RepairLog", "SRepairAbort", {sourceName}), RowStatus::kAborted,
               RepairOutcome::kAborted);
      return false;
    case CheckVerdict::kDeclined:
    case CheckVerdict::kFolderNotCreated:
      CloseRow(index, single_.Say("RepairLog", "SRepairSkip", {sourceName}), RowStatus::kSkipped,
               RepairOutcome::kSkipped);
      return true;
  }
  single_.BeginRepair(source, target);
  const bool succeeded = single_.RepairFile(source, target, options);
  single_.WriteFooter();
  // The stop flag is read after RepairFile returns, so a stop requested during this row makes it
  // kStopped whatever `succeeded` says.
  const RepairOutcome outcome =
      stopping_.load() ? RepairOutcome::kStopped : single_.OutcomeOf(succeeded);
  const std::string result = single_.ResultText(outcome, source, row.source);
  view_.AppendLog(result);
  view_.AppendLog(kSeparatorLine);
  view_.AppendLog("");
  view_.ShowResult(result, true);
  single_.EndRepair();
  BatchRow& state = rows_[index];
  state.outcome = outcome;
  state.elapsedMilliseconds = single_.ElapsedMilliseconds();
  state.status = outcome == RepairOutcome::kSucceeded ? RowStatus::kSuccessful
                 : outcome == RepairOutcome::kStopped ? RowStatus::kAborted
                                                      : RowStatus::kFailed;
  if (state.status == RowStatus::kSuccessful) ++successful_;
  observer_.ShowRowFinished(index, state);
  // Progress counts rows finished through the engine: index 1 of 4 rows gives (1 + 1) * 100 / 4 =
  // 50.
  ShowProgress((index + 1) * 100 / rows_.size());
  // A close request ends the run after this row.
  return !single_.CloseRequested();
}

uint64_t BatchRepair::Run(const TOptionsStruct& options) {
  if (rows_.empty()) {
    view_.ShowMessage(single_.Say("BatchRepair", "SAddFileToList"), false);
    return 0;
  }
  // Each run starts fresh: the stop flag, the single repair's requests, the sticky answers, the
  // counters and every row's state are reset, so a second Run keeps nothing from the first.
  stopping_.store(false);
  single_.ResetRequests();
  sticky_.clear();
  successful_ = 0;
  shownProgress_ = 0;
  for (BatchRow& row : rows_) {
    row.status = RowStatus::kNotRepaired;
    row.outcome = RepairOutcome::kNotRun;
    row.elapsedMilliseconds = 0;
  }
  const auto started = std::chrono::steady_clock::now();
  for (const std::string& line :
       {single_.Say("RepairLog", "SBatchRepairStart"), kSeparatorLine,
        single_.Say("RepairLog", "SBatchRepairFileCount", {std::to_string(rows_.size())}),
        kSeparatorLine, std::string()})
    view_.AppendLog(line);
  const std::size_t count = rows_.size();
  // The stop flag is checked before each row, so a stop that arrives between rows prevents the
  // next one.
  for (std::size_t index = 0; index < count && !stopping_.load(); ++index)
    if (!RunRow(index, options)) break;
  // Forces 100 at the end even when the run ended early or the last rows were skipped.
  ShowProgress(100);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  const std::string end =
      single_.Say("BatchRepair", "SNumberOfFilesRepaired", {std::to_string(successful_)});
  for (const std::string& line :
       {kSeparatorLine,
        ConsumedTimeText(static_cast<uint64_t>(elapsed.count()), texts_, "SBatchConsumedTime"),
        kSeparatorLine, single_.Say("RepairLog", "SBatchRepairEnd"), kSeparatorLine, end})
    view_.AppendLog(line);
  // The same end text is logged last and handed to the observer.
  observer_.ShowBatchEnd(end);
  return successful_;
}

}  // namespace kendor::console
