// RunJobsInOrder: each job's messages reach the host together and in job order, on any number
// of threads; the host's stop answer reaches the jobs; a job's exception ends the run as it
// would end a sequence.
#include "ordered_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_app.h"
#include "thread_setting.h"

namespace kendor {
namespace {

using test::ThreadSetting;

// stopAfterQueries = n answers go-on to the first n stop queries and stop to every later one; with
// 2, the third query is the first to get stop.
struct Host {
  std::vector<std::pair<int32_t, std::u16string>> texts;
  int queries = 0;
  int stopAfterQueries = -1;  // -1: never
};

// Progress and other codes are answered but not stored, so the expected lists leave out each job's
// SendProgress.
int32_t Record(int32_t code, uintptr_t arg, void* context) {
  Host& host = *static_cast<Host*>(context);
  if (code == ENG_MSG_QUERY_STOP) {
    ++host.queries;
    return host.stopAfterQueries >= 0 && host.queries > host.stopAfterQueries ? ENG_ANSWER_STOP
                                                                              : ENG_ANSWER_GO_ON;
  }
  if (code == ENG_MSG_LOG || code == ENG_MSG_LOG_BOXED || code == ENG_MSG_MESSAGE_BOX)
    host.texts.emplace_back(code, reinterpret_cast<const char16_t*>(arg));
  return ENG_ANSWER_GO_ON;
}

std::u16string Line(std::size_t job, int line) {
  const std::string text = "job " + std::to_string(job) + " line " + std::to_string(line);
  return std::u16string(text.begin(), text.end());
}

// Later jobs end first (the first sleeps longest), and each sends three kinds of text.
void SendLines(std::size_t job, std::size_t count, const CCommunicator& communicator) {
  // Job j sleeps 5 * (count - j) ms. With 7 jobs, job 0 waits 35 ms and job 6 waits 5 ms, so
  // parallel jobs finish in reverse. Any job order the host sees must then come from
  // RunJobsInOrder, not from timing.
  std::this_thread::sleep_for(std::chrono::milliseconds(5 * (count - job)));
  communicator.SendLog(Line(job, 1));
  communicator.SendBoxed(Line(job, 2));
  communicator.SendProgress(50);
  communicator.SendMessageBox(Line(job, 3));
}

// Three stored texts per job in send order, since Record drops the progress message sent between
// the second and third.
std::vector<std::pair<int32_t, std::u16string>> ExpectedLines(std::size_t jobs) {
  std::vector<std::pair<int32_t, std::u16string>> lines;
  for (std::size_t job = 0; job < jobs; ++job) {
    lines.emplace_back(ENG_MSG_LOG, Line(job, 1));
    lines.emplace_back(ENG_MSG_LOG_BOXED, Line(job, 2));
    lines.emplace_back(ENG_MSG_MESSAGE_BOX, Line(job, 3));
  }
  return lines;
}

// For 1, 2 and 4 threads, each job must run exactly once and the host must get all texts in job
// order. Every job must run on the calling thread with one thread, and at least one job must run
// elsewhere with more.
TEST(OrderedJobs, MessagesArriveInJobOrderOnAnyNumberOfThreads) {
  constexpr std::size_t kJobs = 7;
  for (const char* threads : {"1", "2", "4"}) {
    SCOPED_TRACE(threads);
    const ThreadSetting setting(threads);
    Host host;
    const CCommunicator communicator(Record, &host, TestApp());
    // Each job writes only its own slot, so these vectors need no lock across threads.
    std::vector<int> runs(kJobs, 0);
    std::vector<std::thread::id> runners(kJobs);
    RunJobsInOrder(communicator, kJobs, [&](std::size_t job, const CCommunicator& jobChannel) {
      ++runs[job];
      runners[job] = std::this_thread::get_id();
      SendLines(job, kJobs, jobChannel);
    });
    EXPECT_EQ(std::vector<int>(kJobs, 1), runs);
    EXPECT_EQ(ExpectedLines(kJobs), host.texts);
    const bool allOnCaller = std::all_of(runners.begin(), runners.end(), [](std::thread::id id) {
      return id == std::this_thread::get_id();
    });
    EXPECT_EQ(std::string(threads) == "1", allOnCaller);
  }
}

// Job 2 throws after sending its lines. The exception must leave RunJobsInOrder, and the host must
// hold exactly the texts of jobs 0 to 2. Job 2's lines count because they were sent before the
// throw, and texts from jobs 3 and 4 must not arrive.
TEST(OrderedJobs, AJobsExceptionEndsTheRunAfterTheMessagesBeforeIt) {
  constexpr std::size_t kJobs = 5;
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    const ThreadSetting setting(threads);
    Host host;
    const CCommunicator communicator(Record, &host, TestApp());
    EXPECT_THROW(RunJobsInOrder(communicator, kJobs,
                                [&](std::size_t job, const CCommunicator& jobChannel) {
                                  SendLines(job, kJobs, jobChannel);
                                  if (job == 2) throw std::runtime_error("job 2 failed");
                                }),
                 std::runtime_error);
    EXPECT_EQ(ExpectedLines(3), host.texts);
  }
}

// Three jobs on two threads each poll QueryStop. The host answers stop from the third query on,
// and every job must end.
TEST(OrderedJobs, TheHostsStopAnswerReachesRunningJobs) {
  const ThreadSetting setting("2");
  Host host;
  host.stopAfterQueries = 2;
  const CCommunicator communicator(Record, &host, TestApp());
  std::vector<int> stoppedJobs(3, 0);
  RunJobsInOrder(communicator, 3, [&](std::size_t job, const CCommunicator& jobChannel) {
    // Each job works until it is told to stop; a run that never passed the answer on would
    // not end.
    while (!jobChannel.QueryStop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stoppedJobs[job] = 1;
  });
  EXPECT_EQ(std::vector<int>(3, 1), stoppedJobs);
  // More than two queries confirms that stop was first answered only at the third query.
  EXPECT_GT(host.queries, 2);
}

// Only a setting of 1 to 16 in plain digits is taken as the count. Unset, empty, zero, 17,
// trailing letters, a minus sign or words fall back to hardware_concurrency clamped to [1,
// kMaxWorkerThreads]. The clamp also turns a reported 0 into 1.
TEST(OrderedJobs, TheThreadSettingTakesOnlyACountInRange) {
  const unsigned machine = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkerThreads);
  const struct {
    const char* setting;
    unsigned threads;
  } cases[] = {
      {"1", 1},       {"3", 3},        {"16", 16},      {nullptr, machine}, {"", machine},
      {"0", machine}, {"17", machine}, {"2x", machine}, {"-1", machine},    {"many", machine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "(unset)" : c.setting);
    const ThreadSetting setting(c.setting);
    EXPECT_EQ(c.threads, WorkerThreadCount());
  }
}

}  // namespace
}  // namespace kendor
