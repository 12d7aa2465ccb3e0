// single_repair.h -- one repair as a user starts it: checks, warnings, the job, the outcome.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine_libraries.h"
#include "repair_job.h"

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
  // A yes/no question; true for yes.
  virtual bool Confirm(const std::string& question) = 0;
};

enum class RepairOutcome {
  kRefused,    // the request was incomplete; nothing was logged
  kAborted,    // the user declined a warning; the log says so
  kFailed,     // the engine recovered nothing
  kSucceeded,  // the engine wrote the destination
  kStopped,    // the user stopped the repair
};

struct RepairRequest {
  std::string source;
  std::string destination;
  TOptionsStruct options{};
};

class SingleRepair {
 public:
  SingleRepair(const EngineEntries& engines, RepairView& view) : engines_(engines), view_(view) {}

  RepairOutcome Run(const RepairRequest& request);

  // Asks the running engine to stop; safe from a signal handler.
  void RequestStop() noexcept;

 private:
  bool PassesWarnings(const std::string& source, const std::string& destination);
  std::string ChooseWorkFile(const std::string& source);
  bool RunJob(const std::string& workFile, const std::string& destination, const TOptionsStruct& options);
  void Abort(const std::string& source);

  EngineEntries engines_;
  RepairView& view_;
  std::atomic<RepairJob*> job_{nullptr};
  std::atomic<bool> stopRequested_{false};
};

// Content sniffing: what the file really is when its extension says otherwise. Returns the
// extension it should be repaired under (".xlsx" for an .xls holding a package, ".xls" for an
// .xlsx holding a compound document), or empty.
std::string MismatchedContentExtension(const std::string& path);

// "1,234,567": the size with thousands separators.
std::string GroupedNumber(uint64_t value);

// "Consumed time: 0 day(s) 0 hour(s) 1 minute(s) 5 second(s) 20 millisecond(s)."
std::string ConsumedTimeText(uint64_t milliseconds);

}  // namespace kendor::console
