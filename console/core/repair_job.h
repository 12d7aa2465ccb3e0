// repair_job.h -- one engine call on a worker thread, with the engine's messages handed back to
// the thread that runs the job: in batches for those that need no answer, one at a time, with
// the engine waiting, for those that do.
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
#include <vector>

#include "engine_libraries.h"
#include "kendor/engine_abi.h"
#include "message_queue.h"

namespace kendor::console {

enum class EngineKind { kTessary, kOmbrel };

// ".XLS" (compared upper-cased) goes to ombrel; every other extension, or none, to tessary.
EngineKind ChooseEngine(std::string_view sourcePath);

// Receives the engine messages a repair job does not answer itself (everything but the stop
// query and idle), in the engine's order, on the thread that called RepairJob::Run. The data
// behind `arg` is valid for the call: a copy for log lines, progress, stage, object count,
// source and pallis's member records (the engine has gone on), the engine's own for the others (the
// engine waits until the call returns). Progress comes coalesced (see ProgressThrottle).
class EngineMessageSink {
 public:
  virtual ~EngineMessageSink() = default;
  virtual void OnEngineMessage(int32_t code, uintptr_t arg) = 0;
  // Every message sent so far has been delivered: the moment to bring a display up to date.
  virtual void OnMessagesDelivered() {}
};

class RepairJob {
 public:
  // The options record is copied now: later changes of the caller's options affect the next job.
  RepairJob(const EngineEntries& engines, std::string source, std::string destination,
            const TOptionsStruct& options);
  // The same with the engine chosen by the caller: a file whose content is of the other kind
  // than its extension says goes to the engine for its content, under its own name.
  RepairJob(const EngineEntries& engines, EngineKind engine, std::string source,
            std::string destination, const TOptionsStruct& options);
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
  static int32_t EngineCallbackEntry(int32_t code, uintptr_t arg, void* context);
  int32_t CallEngine();
  // Worker side. Post queues a message and goes on (waiting only while the queue is full);
  // HandOver queues it behind everything sent before and waits until it has been handled.
  void Post(int32_t code, uintptr_t arg);
  void PostProgress(uint8_t percent);
  void PostDueProgress();
  void HandOver(int32_t code, uintptr_t arg);
  void Enqueue(QueuedMessage message, std::unique_lock<std::mutex>& lock);
  void EnqueueProgress(std::optional<uint8_t> percent, std::unique_lock<std::mutex>& lock);
  void DeliverUntilFinished(EngineMessageSink& sink);

  EngineEntries engines_;
  EngineKind engine_ = EngineKind::kTessary;
  EngineRunFn fixedEngine_ = nullptr;
  unsigned char key_ = KENDOR_HOST_KEY;
  std::string source_;
  std::string destination_;
  TOptionsStruct options_;
  std::atomic<bool> stopRequested_{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag must be signal-safe");
  bool successful_ = false;
  // Set when a message of the engine could not be queued for want of memory: the run goes on
  // and the log says afterwards that it is incomplete.
  std::atomic<bool> messagesLost_{false};
  // Whether progress_ holds a value back: the engine asks whether to stop as often as every
  // cell, and without a held value there is nothing due to look at the lock or the clock for.
  std::atomic<bool> progressHeld_{false};

  std::thread worker_;
  std::mutex mutex_;  // guards what follows
  ProgressThrottle progress_;
  std::condition_variable ready_;    // the running thread waits: a batch, an answer, the end
  std::condition_variable handled_;  // the worker waits: its message handled, room in the queue
  std::vector<QueuedMessage> queue_;
  uint64_t waitingSent_ = 0;     // messages the engine waits for, queued so far
  uint64_t waitingHandled_ = 0;  // ... and handled, in the same order
  bool finished_ = false;
  int32_t result_ = 0;
};

}  // namespace kendor::console
