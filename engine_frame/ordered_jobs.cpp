// ordered_jobs.cpp -- the thread pool of RunJobsInOrder and the channels that keep its messages.
#include "ordered_jobs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kendor {
namespace {

// How often the serving thread asks the host whether to stop while it waits for a job.
constexpr std::chrono::milliseconds kStopQueryPeriod{50};

// What one job said, kept until the host may hear it.
struct JobChannel {
  std::vector<std::pair<int32_t, std::u16string>> messages;
  std::atomic<uint8_t> percent{0};
  const std::atomic<bool>* stop = nullptr;
  std::exception_ptr error;
  bool ended = false;  // guarded by the pool's mutex
};

int32_t KeepMessage(int32_t code, uintptr_t arg, void* context) {
  JobChannel& channel = *static_cast<JobChannel*>(context);
  switch (code) {
    case ENG_MSG_QUERY_STOP:
      return channel.stop->load(std::memory_order_relaxed) ? ENG_ANSWER_STOP : ENG_ANSWER_GO_ON;
    case ENG_MSG_PROGRESS:
      channel.percent.store(*reinterpret_cast<const uint8_t*>(arg), std::memory_order_relaxed);
      return ENG_ANSWER_GO_ON;
    case ENG_MSG_LOG:
    case ENG_MSG_LOG_BOXED:
    case ENG_MSG_MESSAGE_BOX:
      channel.messages.emplace_back(code, reinterpret_cast<const char16_t*>(arg));
      return ENG_ANSWER_GO_ON;
    default:
      // Stages, counts and idle calls belong to the run, which sends them itself.
      return ENG_ANSWER_GO_ON;
  }
}

class JobPool {
 public:
  JobPool(const CCommunicator& host, std::size_t count,
          const std::function<void(std::size_t, const CCommunicator&)>& run)
      : host_(host), run_(run), channels_(count) {
    for (JobChannel& channel : channels_) channel.stop = &stop_;
  }

  void Run(unsigned threads) {
    // With no thread at all there is nothing to wait for, and the run ends with the reason.
    std::vector<std::thread> workers;
    StartWorkers(workers, threads, [this] { Work(); });
    const std::exception_ptr error = Serve();
    for (std::thread& worker : workers) worker.join();
    if (error) std::rethrow_exception(error);
  }

 private:
  void Work() {
    for (std::size_t index = next_.fetch_add(1); index < channels_.size();
         index = next_.fetch_add(1)) {
      JobChannel& channel = channels_[index];
      try {
        const CCommunicator communicator(&KeepMessage, &channel, host_.App());
        run_(index, communicator);
      } catch (...) {
        channel.error = std::current_exception();
      }
      {
        const std::lock_guard lock(mutex_);
        channel.ended = true;
      }
      ended_.notify_one();
    }
  }

  bool Ended(std::size_t index) {
    const std::lock_guard lock(mutex_);
    return channels_[index].ended;
  }

  // Passes the jobs' messages on in order; gives back the first job's exception, if any.
  std::exception_ptr Serve() {
    uint8_t percent = 0;
    for (std::size_t index = 0; index < channels_.size(); ++index) {
      JobChannel& channel = channels_[index];
      while (!Ended(index)) {
        {
          std::unique_lock lock(mutex_);
          ended_.wait_for(lock, kStopQueryPeriod, [&] { return channel.ended; });
        }
        if (host_.QueryStop()) stop_.store(true, std::memory_order_relaxed);
        const uint8_t now = channel.percent.load(std::memory_order_relaxed);
        if (now != percent) host_.SendProgress(percent = now);
      }
      for (const auto& [code, text] : channel.messages) host_.SendText(code, text);
      channel.messages = {};
      if (channel.error) {
        stop_.store(true, std::memory_order_relaxed);
        return channel.error;
      }
    }
    return nullptr;
  }

  const CCommunicator& host_;
  const std::function<void(std::size_t, const CCommunicator&)>& run_;
  std::vector<JobChannel> channels_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
};

}  // namespace

void RunJobsInOrder(const CCommunicator& host, std::size_t count,
                    const std::function<void(std::size_t, const CCommunicator&)>& run) {
  const unsigned threads = WorkerThreadCount();
  if (threads <= 1 || count <= 1) {
    for (std::size_t index = 0; index < count; ++index) run(index, host);
    return;
  }
  JobPool pool(host, count, run);
  pool.Run(static_cast<unsigned>(std::min<std::size_t>(threads, count)));
}

}  // namespace kendor
