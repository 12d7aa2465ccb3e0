// repair_job.h -- one engine call on a worker thread, with the engine's messages handed back to
// the thread that runs the job.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine_libraries.h"
#include "kendor/engine_abi.h"

namespace kendor::console {

enum class EngineKind { kTessary, kOmbrel };

// ".XLS" (compared upper-cased) goes to ombrel; every other extension, or none, to tessary.
EngineKind ChooseEngine(std::string_view sourcePath);

// Receives the engine messages a repair job does not answer itself (everything but the stop
// query and idle). It runs on the thread that called RepairJob::Run, while the engine waits, so
// the data behind `arg` stays valid for the call.
class EngineMessageSink {
 public:
  virtual ~EngineMessageSink() = default;
  virtual void OnEngineMessage(int32_t code, uintptr_t arg) = 0;
};

class RepairJob {
 public:
  // The options record is copied now: later changes of the caller's options affect the next job.
  RepairJob(const EngineEntries& engines, std::string source, std::string destination,
            const TOptionsStruct& options);
  // A job for one given engine whose block is scrambled with `key` (pallis: the ZIP key; it
  // reads no options).
  RepairJob(EngineRunFn engine, unsigned char key, std::string source, std::string destination);
  ~RepairJob();
  RepairJob(const RepairJob&) = delete;
  RepairJob& operator=(const RepairJob&) = delete;

  // Runs the engine on a worker thread and delivers its messages to `sink` on this thread until
  // the engine returns. True when the engine reports success. Call once.
  bool Run(EngineMessageSink& sink);

  // Asks the engine to stop at its next stop query; it then finishes with what it has. Only
  // stores to a lock-free flag, so a signal handler may call it.
  void RequestStop() noexcept { stopRequested_.store(true, std::memory_order_relaxed); }
  bool StopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }
  bool IsSuccessful() const { return successful_; }
  const TOptionsStruct& Options() const { return options_; }

 private:
  struct PendingMessage {
    int32_t code;
    uintptr_t arg;
  };

  static int32_t EngineCallbackEntry(int32_t code, uintptr_t arg, void* context);
  int32_t CallEngine();
  // Worker side: hands a message to the running thread and waits until it has been handled.
  void HandOver(int32_t code, uintptr_t arg);
  void DeliverUntilFinished(EngineMessageSink& sink);

  EngineEntries engines_;
  EngineRunFn fixedEngine_ = nullptr;
  unsigned char key_ = KENDOR_HOST_KEY;
  std::string source_;
  std::string destination_;
  TOptionsStruct options_;
  std::atomic<bool> stopRequested_{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag must be signal-safe");
  bool successful_ = false;

  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<PendingMessage> pending_;
  bool finished_ = false;
  int32_t result_ = 0;
};

}  // namespace kendor::console
