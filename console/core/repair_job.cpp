// repair_job.cpp -- the worker thread, the scrambled block and the engine callback.
#include "repair_job.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <new>
#include <system_error>

#include "kendor/unicode.h"

namespace kendor::console {

EngineKind ChooseEngine(std::string_view sourcePath) {
  std::size_t slash = sourcePath.rfind('/');
  std::string_view name =
      slash == std::string_view::npos ? sourcePath : sourcePath.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return EngineKind::kTessary;
  std::string extension(name.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension == ".XLS" ? EngineKind::kOmbrel : EngineKind::kTessary;
}

RepairJob::RepairJob(const EngineEntries& engines, std::string source, std::string destination,
                     const TOptionsStruct& options)
    : RepairJob(engines, ChooseEngine(source), source, std::move(destination), options) {}

RepairJob::RepairJob(const EngineEntries& engines, EngineKind engine, std::string source,
                     std::string destination, const TOptionsStruct& options)
    : engines_(engines),
      engine_(engine),
      source_(std::move(source)),
      destination_(std::move(destination)),
      options_(options) {}

RepairJob::RepairJob(EngineRunFn engine, unsigned char key, std::string source,
                     std::string destination)
    : fixedEngine_(engine),
      key_(key),
      source_(std::move(source)),
      destination_(std::move(destination)),
      options_{} {}

RepairJob::~RepairJob() {
  if (worker_.joinable()) worker_.join();
}

int32_t RepairJob::EngineCallbackEntry(int32_t code, uintptr_t arg, void* context) {
  auto* job = *static_cast<RepairJob**>(context);
  switch (code) {
    case ENG_MSG_QUERY_STOP:
      job->PostDueProgress();
      return job->StopRequested() ? ENG_ANSWER_STOP : ENG_ANSWER_GO_ON;
    case ENG_MSG_IDLE:
      job->PostDueProgress();
      return 0;
    case ENG_MSG_PROGRESS:
      if (arg != 0) job->PostProgress(*reinterpret_cast<const uint8_t*>(arg));
      return 0;
    default:
      try {
        if (QueuedMessage::NeedsNoAnswer(code))
          job->Post(code, arg);
        else
          job->HandOver(code, arg);
      } catch (const std::bad_alloc&) {
        // An exception here would end the run without a word reaching the user; the message is
        // dropped instead and the loss reported once the run is over.
        job->messagesLost_.store(true, std::memory_order_relaxed);
      }
      return 0;
  }
}

int32_t RepairJob::CallEngine() {
  EngineRunFn run = fixedEngine_ != nullptr          ? fixedEngine_
                    : engine_ == EngineKind::kOmbrel ? engines_.ombrel
                                                     : engines_.tessary;
  if (run == nullptr) return 0;
  const std::u16string source = Utf8ToUtf16(source_);
  const std::u16string destination = Utf8ToUtf16(destination_);
  RepairJob* self = this;
  const TOptionsStruct* options = fixedEngine_ != nullptr ? nullptr : &options_;
  const EngineArgs plain{source.c_str(),       options, 0, destination.c_str(),
                         &EngineCallbackEntry, &self};
  const EngineArgs scrambled = KendorScrambleArgs(&plain, key_);
  return run(&scrambled);
}

namespace {

// Messages the running thread takes at once: enough to make a thread switch rare, few enough
// to keep a log on screen moving.
constexpr std::size_t kBatchSize = 256;
// A full queue makes the engine wait, so that a slow display cannot make it grow without end.
// Eight batches: an engine that sends a burst of log lines at once (a sheet recovered on its
// own thread, passed on when it is done) waits at a queue of a few hundred kilobytes.
constexpr std::size_t kQueueLimit = 8 * kBatchSize;
// How long a queued message may wait for a batch to fill before it is delivered anyway.
constexpr auto kBatchLatency = std::chrono::milliseconds(20);

}  // namespace

void RepairJob::Enqueue(QueuedMessage message, std::unique_lock<std::mutex>& lock) {
  handled_.wait(lock, [this] { return queue_.size() < kQueueLimit; });
  const bool wakeNow = message.EngineWaits() || queue_.size() + 1 == kBatchSize;
  queue_.push_back(std::move(message));
  if (wakeNow) ready_.notify_one();
}

void RepairJob::EnqueueProgress(std::optional<uint8_t> percent,
                                std::unique_lock<std::mutex>& lock) {
  progressHeld_.store(progress_.Holds(), std::memory_order_relaxed);
  if (percent)
    Enqueue(QueuedMessage::Copied(ENG_MSG_PROGRESS, reinterpret_cast<uintptr_t>(&*percent)), lock);
}

void RepairJob::Post(int32_t code, uintptr_t arg) {
  QueuedMessage message = QueuedMessage::Copied(code, arg);  // copied before taking the lock
  std::unique_lock lock(mutex_);
  EnqueueProgress(progress_.BeforeOtherMessage(ProgressThrottle::Clock::now()), lock);
  Enqueue(std::move(message), lock);
}

void RepairJob::PostProgress(uint8_t percent) {
  std::unique_lock lock(mutex_);
  EnqueueProgress(progress_.Offer(percent, ProgressThrottle::Clock::now()), lock);
}

void RepairJob::PostDueProgress() {
  if (!progressHeld_.load(std::memory_order_relaxed)) return;
  std::unique_lock lock(mutex_);
  EnqueueProgress(progress_.Due(ProgressThrottle::Clock::now()), lock);
}

void RepairJob::HandOver(int32_t code, uintptr_t arg) {
  std::unique_lock lock(mutex_);
  EnqueueProgress(progress_.BeforeOtherMessage(ProgressThrottle::Clock::now()), lock);
  const uint64_t ticket = ++waitingSent_;
  Enqueue(QueuedMessage::Waiting(code, arg), lock);
  handled_.wait(lock, [this, ticket] { return waitingHandled_ >= ticket; });
}

void RepairJob::DeliverUntilFinished(EngineMessageSink& sink) {
  std::exception_ptr sinkFailure;
  std::vector<QueuedMessage> batch;
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait_for(lock, kBatchLatency, [this] {
      return queue_.size() >= kBatchSize || waitingHandled_ < waitingSent_ || finished_;
    });
    if (queue_.empty()) {
      if (finished_) break;
      continue;
    }
    batch.swap(queue_);
    handled_.notify_all();  // room in the queue
    lock.unlock();
    uint64_t answered = 0;
    for (QueuedMessage& message : batch) {
      if (message.EngineWaits()) ++answered;
      if (sinkFailure) continue;
      try {
        sink.OnEngineMessage(message.Code(), message.Argument());
      } catch (...) {
        // The engine must not be left waiting: keep releasing it and report after the run.
        sinkFailure = std::current_exception();
      }
    }
    batch.clear();
    if (!sinkFailure) {
      try {
        sink.OnMessagesDelivered();
      } catch (...) {
        sinkFailure = std::current_exception();
      }
    }
    lock.lock();
    if (answered != 0) {
      waitingHandled_ += answered;
      handled_.notify_all();
    }
  }
  lock.unlock();
  if (sinkFailure) {
    worker_.join();
    std::rethrow_exception(sinkFailure);
  }
}

bool RepairJob::Run(EngineMessageSink& sink) {
  try {
    worker_ = std::thread([this] {
      int32_t result = CallEngine();
      std::unique_lock lock(mutex_);
      try {
        EnqueueProgress(progress_.Remaining(), lock);
      } catch (const std::bad_alloc&) {
        messagesLost_.store(true, std::memory_order_relaxed);
      }
      result_ = result;
      finished_ = true;
      ready_.notify_all();
    });
  } catch (const std::system_error& error) {
    // The system has no thread (or no memory for one) to give: the job fails with the reason,
    // as an engine's error line gives it, instead of ending the program.
    const std::u16string line =
        u"Error: the repair cannot start: " + Utf8ToUtf16(error.what()) + u".";
    sink.OnEngineMessage(ENG_MSG_LOG_BOXED, reinterpret_cast<uintptr_t>(line.c_str()));
    return false;
  }
  DeliverUntilFinished(sink);
  if (worker_.joinable()) worker_.join();
  if (messagesLost_.load(std::memory_order_relaxed)) {
    static constexpr char16_t kLost[] =
        u"Error: the repair ran short of memory; some of its messages were lost.";
    sink.OnEngineMessage(ENG_MSG_LOG_BOXED, reinterpret_cast<uintptr_t>(kLost));
  }
  successful_ = result_ != 0;
  return successful_;
}

}  // namespace kendor::console
