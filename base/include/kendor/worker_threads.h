// worker_threads.h -- how many threads the parallel parts of a run may use.
#pragma once

namespace kendor {

// The number in KENDOR_THREADS when it is one from 1 to kMaxWorkerThreads (1 makes every run
// single-threaded: engines and saves alike), else the machine's processors.
inline constexpr unsigned kMaxWorkerThreads = 16;
unsigned WorkerThreadCount();

}  // namespace kendor
