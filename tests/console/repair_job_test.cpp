// The repair job: engine choice, the scrambled block, the callback's answers and hand-over.
#include "repair_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "fake_engines.h"
#include "options_fields.h"

namespace kendor::console {
namespace {

using testing::fakeEngineCalls;
using testing::fakeEngineScript;
using testing::FakeEngines;

class RepairJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeEngineCalls.clear();
    fakeEngineScript = nullptr;
  }
  void TearDown() override { fakeEngineScript = nullptr; }
  const TOptionsStruct options_{-1, 1049, 0, -1, 0, -1};
};

// Collects what reaches the sink, and on which thread.
struct RecordingSink : EngineMessageSink {
  std::vector<int32_t> codes;
  std::vector<std::thread::id> threads;
  std::function<void(int32_t)> onMessage;
  void OnEngineMessage(int32_t code, uintptr_t) override {
    codes.push_back(code);
    threads.push_back(std::this_thread::get_id());
    if (onMessage) onMessage(code);
  }
};

TEST(ChooseEngine, ByUpperCasedExtension) {
  struct Case {
    const char* source;
    EngineKind expected;
  } cases[] = {
      {"/data/book.xls", EngineKind::kOmbrel},    {"/data/book.Xls", EngineKind::kOmbrel},
      {"/data/BOOK.XLS", EngineKind::kOmbrel},    {"/data/book.xlsx", EngineKind::kTessary},
      {"/data/book.xlsm", EngineKind::kTessary},  {"/data/book.xlsb", EngineKind::kTessary},
      {"/data/book", EngineKind::kTessary},       {"/data.xls/book", EngineKind::kTessary},
      {"/data/book.xls.bak", EngineKind::kTessary}, {"book.xls", EngineKind::kOmbrel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(c.expected, ChooseEngine(c.source));
  }
}

TEST_F(RepairJobTest, CallsTheChosenEngineWithTheUnscrambledBlockOnAWorkerThread) {
  RecordingSink sink;
  RepairJob job(FakeEngines(), "/data/Book.XLS", "/data/Book_fixed.xlsx", options_);
  EXPECT_TRUE(job.Run(sink));
  EXPECT_TRUE(job.IsSuccessful());
  ASSERT_EQ(1u, fakeEngineCalls.size());
  EXPECT_EQ("ombrel", fakeEngineCalls[0].engine);
  EXPECT_EQ(u"/data/Book.XLS", fakeEngineCalls[0].source);
  EXPECT_EQ(u"/data/Book_fixed.xlsx", fakeEngineCalls[0].destination);
  EXPECT_EQ((std::array<int32_t, 6>{-1, 1049, 0, -1, 0, -1}), kendor::testing::OptionsFields(fakeEngineCalls[0].options));
  EXPECT_NE(std::this_thread::get_id(), fakeEngineCalls[0].thread);
}

TEST_F(RepairJobTest, MessagesReachTheSinkOnTheRunningThreadWhileTheEngineWaits) {
  std::atomic<int> handled{0};
  fakeEngineScript = [&](EngineCallback callback, void* context) {
    const uint8_t percent = 40;
    const int32_t stage = 2;
    const char16_t* text = u"a line";
    callback(ENG_MSG_PROGRESS, reinterpret_cast<uintptr_t>(&percent), context);
    EXPECT_EQ(1, handled.load()) << "the send returned before the sink handled it";
    callback(ENG_MSG_IDLE, 0, context);      // answered by the job itself
    callback(ENG_MSG_QUERY_STOP, 0, context);  // answered by the job itself
    callback(ENG_MSG_STAGE, reinterpret_cast<uintptr_t>(&stage), context);
    callback(ENG_MSG_LOG, reinterpret_cast<uintptr_t>(text), context);
    EXPECT_EQ(3, handled.load());
    return 0;
  };
  RecordingSink sink;
  sink.onMessage = [&](int32_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++handled;
  };
  RepairJob job(FakeEngines(), "/data/book.xlsx", "/data/out.xlsx", options_);
  EXPECT_FALSE(job.Run(sink));
  EXPECT_EQ((std::vector<int32_t>{ENG_MSG_PROGRESS, ENG_MSG_STAGE, ENG_MSG_LOG}), sink.codes);
  for (std::thread::id id : sink.threads) EXPECT_EQ(std::this_thread::get_id(), id);
  EXPECT_EQ("tessary", fakeEngineCalls.at(0).engine);
}

TEST_F(RepairJobTest, StopQueryIsAnsweredFromTheJobsFlag) {
  std::vector<int32_t> answers;
  fakeEngineScript = [&](EngineCallback callback, void* context) {
    const char16_t* text = u"working";
    answers.push_back(callback(ENG_MSG_QUERY_STOP, 0, context));
    callback(ENG_MSG_LOG, reinterpret_cast<uintptr_t>(text), context);  // the sink asks to stop here
    // The engine polls until it is told to stop, as its scan loops do.
    for (int i = 0; i < 1000; ++i) {
      int32_t answer = callback(ENG_MSG_QUERY_STOP, 0, context);
      if (answer != 0) {
        answers.push_back(answer);
        return 1;  // finishes with what it has
      }
    }
    return 0;
  };
  RepairJob job(FakeEngines(), "/data/book.xlsx", "/data/out.xlsx", options_);
  RecordingSink sink;
  sink.onMessage = [&](int32_t) { job.RequestStop(); };
  EXPECT_TRUE(job.Run(sink));
  EXPECT_EQ((std::vector<int32_t>{ENG_ANSWER_GO_ON, ENG_ANSWER_STOP}), answers);
  EXPECT_TRUE(job.StopRequested());
}

TEST_F(RepairJobTest, AFailingSinkDoesNotLeaveTheEngineWaiting) {
  fakeEngineScript = [](EngineCallback callback, void* context) {
    const char16_t* text = u"line";
    for (int i = 0; i < 3; ++i) callback(ENG_MSG_LOG, reinterpret_cast<uintptr_t>(text), context);
    return 1;
  };
  RecordingSink sink;
  sink.onMessage = [](int32_t) { throw std::runtime_error("display failed"); };
  RepairJob job(FakeEngines(), "/data/book.xlsx", "/data/out.xlsx", options_);
  EXPECT_THROW(job.Run(sink), std::runtime_error);
  EXPECT_EQ(1u, sink.codes.size());
}

TEST_F(RepairJobTest, AMissingEntryFailsTheRun) {
  RecordingSink sink;
  RepairJob job(EngineEntries{}, "/data/book.xls", "/data/out.xlsx", options_);
  EXPECT_FALSE(job.Run(sink));
}

}  // namespace
}  // namespace kendor::console
