// worker_threads.h -- how many threads the parallel parts of a run may use.
#pragma once

#include <system_error>
#include <thread>
#include <vector>

namespace kendor {

// The number in KENDOR_THREADS when it is one from 1 to kMaxWorkerThreads (1 makes every run
// single-threaded: engines and saves alike), else the machine's processors.
inline constexpr unsigned kMaxWorkerThreads = 16;
unsigned WorkerThreadCount();

// Starts up to `count` threads running `work` into `workers`. When the system gives no more,
// the threads started do all the work; with none started it throws std::system_error.
template <typename Work>
void StartWorkers(std::vector<std::thread>& workers, unsigned count, const Work& work) {
  workers.reserve(workers.size() + count);
  const std::size_t before = workers.size();
  for (unsigned i = 0; i < count; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      if (workers.size() == before) throw;
      return;
    }
  }
}

}  // namespace kendor
