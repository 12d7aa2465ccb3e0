// batch_repair.h -- a list of workbooks repaired one after the other, each with its own
// destination and outcome.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "single_repair.h"

namespace kendor::console {

enum class RowStatus { kNotRepaired, kSuccessful, kFailed, kAborted, kSkipped };

// "Not Repaired", "Successful", "Failed", "Aborted", "Skipped".
const char* RowStatusText(RowStatus status);

struct BatchRow {
  std::string source;  // as it was added
  std::string target;  // computed when the row was added, never changed afterwards
  RowStatus status = RowStatus::kNotRepaired;
  RepairOutcome outcome = RepairOutcome::kNotRun;  // what happened to it in the last run
  uint64_t elapsedMilliseconds = 0;
};

// What the batch reports besides the repair log (which goes to the RepairView).
class BatchObserver {
 public:
  virtual ~BatchObserver() = default;
  virtual void ShowRowStarted(std::size_t row) = 0;
  virtual void ShowRowFinished(std::size_t row, const BatchRow& state) = 0;
  // Set only when the value changes.
  virtual void ShowBatchProgress(uint64_t percent) = 0;
  // "%d file(s) repaired successfully.", also in the log (the desktop shows it in a box).
  virtual void ShowBatchEnd(const std::string& text) = 0;
};

class BatchRepair {
 public:
  BatchRepair(const EngineEntries& engines, RepairView& view, BatchObserver& observer,
              Prompter& prompter, int32_t spreadsheetVersion);

  // Adds a row whose target is the default name beside the source, or in `outputFolder` when
  // it is given (numbered "(1)", "(2)"... when another row already writes that name there).
  // A source already listed (letter case ignored) is refused with "File already exists in the
  // list!".
  bool Add(const std::string& source, const std::string& outputFolder = {});
  void Remove(std::size_t row);
  void Clear() { rows_.clear(); }
  const std::vector<BatchRow>& Rows() const { return rows_; }

  // Repairs every row in order; returns the number repaired successfully. With an empty list
  // it shows "Please add files to the list first!" and returns 0.
  uint64_t Run(const TOptionsStruct& options);

  // Stops the file being repaired and ends the run before the next row; safe from a signal
  // handler.
  void RequestStop() noexcept;
  bool StopRequested() const { return stopping_.load(); }
  bool CloseRequested() const { return single_.CloseRequested(); }
  void SetFreeSpaceProbe(FreeSpaceProbe probe) { single_.SetFreeSpaceProbe(std::move(probe)); }
  // The texts of the log, the boxes and the questions (English unless set); set between runs.
  void SetTexts(const Catalog& texts) {
    texts_ = texts;
    single_.SetTexts(texts);
  }

 private:
  // The batch question: a sticky "to all" answer of this run, else the five-button box.
  Decision Ask(Question which, const std::string& text);
  // Repairs one row; false when the run is to end here.
  bool RunRow(std::size_t index, const TOptionsStruct& options);
  void CloseRow(std::size_t index, const std::string& line, RowStatus status,
                RepairOutcome outcome);
  void ShowProgress(uint64_t percent);

  RepairView& view_;
  BatchObserver& observer_;
  Prompter& prompter_;
  SingleRepair single_;
  int32_t spreadsheetVersion_;
  std::vector<BatchRow> rows_;
  std::atomic<bool> stopping_{false};
  struct Sticky {
    bool yesToAll = false;
    bool noToAll = false;
  };
  std::map<Question, Sticky> sticky_;
  uint64_t successful_ = 0;
  uint64_t shownProgress_ = 0;
  Catalog texts_;
};

}  // namespace kendor::console
