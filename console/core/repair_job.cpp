// repair_job.cpp -- the worker thread, the scrambled block and the engine callback.
#include "repair_job.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "kendor/unicode.h"

namespace kendor::console {

EngineKind ChooseEngine(std::string_view sourcePath) {
  std::size_t slash = sourcePath.rfind('/');
  std::string_view name = slash == std::string_view::npos ? sourcePath : sourcePath.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return EngineKind::kTessary;
  std::string extension(name.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension == ".XLS" ? EngineKind::kOmbrel : EngineKind::kTessary;
}

RepairJob::RepairJob(const EngineEntries& engines, std::string source, std::string destination,
                     const TOptionsStruct& options)
    : engines_(engines), source_(std::move(source)), destination_(std::move(destination)), options_(options) {}

RepairJob::RepairJob(EngineRunFn engine, unsigned char key, std::string source, std::string destination)
    : fixedEngine_(engine), key_(key), source_(std::move(source)), destination_(std::move(destination)), options_{} {}

RepairJob::~RepairJob() {
  if (worker_.joinable()) worker_.join();
}

int32_t RepairJob::EngineCallbackEntry(int32_t code, uintptr_t arg, void* context) {
  auto* job = *static_cast<RepairJob**>(context);
  switch (code) {
    case ENG_MSG_QUERY_STOP:
      return job->StopRequested() ? ENG_ANSWER_STOP : ENG_ANSWER_GO_ON;
    case ENG_MSG_IDLE:
      return 0;
    default:
      job->HandOver(code, arg);
      return 0;
  }
}

int32_t RepairJob::CallEngine() {
  EngineRunFn run = fixedEngine_ != nullptr                       ? fixedEngine_
                    : ChooseEngine(source_) == EngineKind::kOmbrel ? engines_.ombrel
                                                                   : engines_.tessary;
  if (run == nullptr) return 0;
  const std::u16string source = Utf8ToUtf16(source_);
  const std::u16string destination = Utf8ToUtf16(destination_);
  RepairJob* self = this;
  const TOptionsStruct* options = fixedEngine_ != nullptr ? nullptr : &options_;
  const EngineArgs plain{source.c_str(), options, 0, destination.c_str(), &EngineCallbackEntry, &self};
  const EngineArgs scrambled = KendorScrambleArgs(&plain, key_);
  return run(&scrambled);
}

void RepairJob::HandOver(int32_t code, uintptr_t arg) {
  std::unique_lock lock(mutex_);
  pending_ = PendingMessage{code, arg};
  changed_.notify_all();
  changed_.wait(lock, [this] { return !pending_.has_value(); });
}

void RepairJob::DeliverUntilFinished(EngineMessageSink& sink) {
  std::exception_ptr sinkFailure;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_.has_value() || finished_; });
    if (!pending_) break;
    PendingMessage message = *pending_;
    lock.unlock();
    if (!sinkFailure) {
      try {
        sink.OnEngineMessage(message.code, message.arg);
      } catch (...) {
        // The engine must not be left waiting: keep releasing it and report after the run.
        sinkFailure = std::current_exception();
      }
    }
    lock.lock();
    pending_.reset();
    changed_.notify_all();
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
      std::lock_guard lock(mutex_);
      result_ = result;
      finished_ = true;
      changed_.notify_all();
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
  successful_ = result_ != 0;
  return successful_;
}

}  // namespace kendor::console
