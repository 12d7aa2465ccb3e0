// single_repair.h -- one repair as a user starts it: checks, warnings, the job, the outcome.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "catalog.h"
#include "engine_libraries.h"
#include "log_cap.h"
#include "prompter.h"
#include "repair_job.h"
#include "repair_summary.h"

namespace kendor::console {

// What a front end shows and asks during a repair. Every call comes on the thread that runs
// SingleRepair::Run.
class RepairView {
 public:
  virtual ~RepairView() = default;
  virtual void AppendLog(const std::string& line) = 0;
  // An information the user must acknowledge (a refusal, an engine's error box, the outcome).
  // `alsoInLog` says the same text has just been written to the log.
  virtual void ShowMessage(const std::string& text, bool alsoInLog) = 0;
  virtual void ShowProgress(uint64_t percent) = 0;
  virtual void ShowStage(uint64_t stage) = 0;
  // The line that ends one file's repair, just written to the log: the outcome text when the
  // engine ran (`engineRan`; the desktop's single-file page shows it in a box), or the line of
  // an aborted or skipped file.
  virtual void ShowResult(const std::string& text, bool engineRan) = 0;
  // What the engine recovered, once its run has ended.
  virtual void ShowCounts(const RepairCounts&) {}
  // The calls above come in batches while an engine runs; this ends one, so that a view may
  // show what it collected at once.
  virtual void EndOfBatch() {}
};

enum class RepairOutcome {
  kRefused,              // the request was incomplete; nothing was logged
  kAborted,              // the user declined a warning; the log says so
  kFailed,               // the engine recovered nothing
  kSucceeded,            // the engine wrote the destination
  kStopped,              // the user stopped the repair
  kSkipped,              // a batch row the user chose not to repair
  kNotRun,               // a batch row the run did not reach
  kDestinationIsSource,  // refused: the output would have replaced the file to be repaired
};

struct RepairRequest {
  std::string source;
  std::string destination;
  TOptionsStruct options{};
};

// Bytes available to this user in `folder`, or nothing when the system cannot tell.
using FreeSpaceProbe = std::function<std::optional<uint64_t>(const std::string& folder)>;
std::optional<uint64_t> AvailableBytes(const std::string& folder);

// The answer a flow gets to one of the destination warnings.
enum class Decision { kYes, kNo, kCancel };

// What the destination checks concluded.
enum class CheckVerdict { kProceed, kDeclined, kCancelled, kFolderNotCreated };

class SingleRepair {
 public:
  SingleRepair(const EngineEntries& engines, RepairView& view, Prompter& prompter)
      : engines_(engines), view_(view), prompter_(prompter) {}

  // The whole sequence for one file, as the Start button runs it.
  RepairOutcome Run(const RepairRequest& request);

  // Asks the running engine to stop; safe from a signal handler.
  void RequestStop() noexcept;
  bool StopRequested() const { return stopRequested_.load(); }
  // An engine asked the host to close; the front end ends after this repair.
  bool CloseRequested() const { return closeRequested_; }
  // Milliseconds from the log header to the footer of the last repair.
  uint64_t ElapsedMilliseconds() const { return elapsed_; }
  void SetFreeSpaceProbe(FreeSpaceProbe probe) { freeSpace_ = std::move(probe); }
  // Clears the stop and close requests before a new run.
  void ResetRequests() {
    stopRequested_.store(false);
    closeRequested_ = false;
  }

  // Refuses a destination that is the source itself (see IsSameFile), with a message naming
  // `destinationAsTyped`; true when refused. No answer to any question lets such a repair run.
  bool RefusesSourceAsDestination(const std::string& source, const std::string& destination,
                                  const std::string& destinationAsTyped);
  // The steps the batch shares. `destinationAsTyped` is the text the user gave; the other paths
  // are absolute.
  CheckVerdict CheckDestination(const std::string& source, const std::string& destination,
                                const std::string& destinationAsTyped,
                                const std::function<Decision(Question, const std::string&)>& ask);
  void BeginRepair(const std::string& source, const std::string& destination);
  // Content sniffing, then one engine job on the source itself; true when the engine succeeded.
  bool RepairFile(const std::string& source, const std::string& destination,
                  const TOptionsStruct& options);
  void WriteFooter();
  RepairOutcome OutcomeOf(bool succeeded) const;
  // "User aborts the repair process.", the success text or the failure text.
  std::string ResultText(RepairOutcome outcome, const std::string& source,
                         const std::string& sourceAsTyped) const;
  // The texts of the log, the boxes and the questions (English unless set); set between runs.
  void SetTexts(const Catalog& texts) { texts_ = texts; }
  // The catalog text of (section, key) with its conversions filled by `values`.
  std::string Say(const char* section, const char* key,
                  const std::vector<std::string>& values = {}) const;
  void EndRepair() { view_.ShowStage(4); }

 private:
  class Sink;
  // The engine for the source's content: the one its extension names, unless the content is of
  // the other kind and the user agrees to repair it as such.
  EngineKind ChooseEngineFor(const std::string& source);
  bool RunJob(const std::string& source, EngineKind engine, const std::string& destination,
              const TOptionsStruct& options);
  void Abort(const std::string& source);
  // Closes a sheet's part of the log: one line per kind of engine line past the cap, with the
  // number of lines of it that were not shown.
  void EndSheetLog();

  EngineEntries engines_;
  RepairTally tally_;
  LogCap logCap_;
  RepairView& view_;
  Prompter& prompter_;
  FreeSpaceProbe freeSpace_ = AvailableBytes;
  std::atomic<RepairJob*> job_{nullptr};
  std::atomic<bool> stopRequested_{false};
  bool closeRequested_ = false;
  std::chrono::steady_clock::time_point started_{};
  uint64_t elapsed_ = 0;
  Catalog texts_;
};

// Content sniffing: what the file really is when its extension says otherwise. Returns the
// extension it should be repaired under (".xlsx" for an .xls holding a package, ".xls" for an
// .xlsx holding a compound document), or empty.
std::string MismatchedContentExtension(const std::string& path);

// "1,234,567": the size with thousands separators.
std::string GroupedNumber(uint64_t value);

// "Consumed time: 0 day(s) 0 hour(s) 1 minute(s) 5 second(s) 20 millisecond(s).", or the text of
// `key` in `texts` ("SConsumedTime", "SBatchConsumedTime") with the same five numbers.
std::string ConsumedTimeText(uint64_t milliseconds, const Catalog& texts = Catalog(),
                             const char* key = "SConsumedTime");

}  // namespace kendor::console
