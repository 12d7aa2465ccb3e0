// worker_threads.cpp -- the thread count setting.
#include "kendor/worker_threads.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace kendor {

unsigned WorkerThreadCount() {
  if (const char* setting = std::getenv("KENDOR_THREADS")) {
    const std::string_view text(setting);
    unsigned count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole setting must be one number from 1 to kMaxWorkerThreads, so "8x", "0" and "99" all
    // fall through to the processor count.
    if (error == std::errc() && end == text.data() + text.size() && count >= 1 &&
        count <= kMaxWorkerThreads) {
      return count;
    }
  }
  // hardware_concurrency may return 0; the clamp turns that into 1 and caps large machines at 16.
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkerThreads);
}

}  // namespace kendor
