// ordered_jobs.h -- independent pieces of one run (the worksheets of a workbook) recovered on a
// small pool of threads, with the host hearing each piece's messages together and in order.
#pragma once

#include <cstddef>
#include <functional>

#include "communicator.h"
#include "kendor/worker_threads.h"

namespace kendor {

// Runs job 0 to count - 1, each once. `run(index, communicator)` does one job and speaks only
// through the communicator it is given.
//
// With one thread to use or a single job, the jobs run one after another on the calling thread
// with `host` itself. Otherwise they run on up to WorkerThreadCount() threads, in order of
// index, each with a communicator of its own that keeps its log lines, boxed lines and message
// boxes; the calling thread meanwhile serves the host: it passes each job's messages on once the
// job and every job before it have ended (so a job's lines stay together and in job order),
// reports the progress of the first job not yet ended, and asks the host whether to stop (jobs
// asking to stop get its last answer). Jobs must not need any other answer from the host.
//
// An exception leaving a job ends the run like one leaving the sequence would: the messages of
// that job and those before it are passed on, the jobs after it are asked to stop and their
// messages dropped, and the exception is thrown again once every thread has ended.
void RunJobsInOrder(const CCommunicator& host, std::size_t count,
                    const std::function<void(std::size_t, const CCommunicator&)>& run);

}  // namespace kendor
