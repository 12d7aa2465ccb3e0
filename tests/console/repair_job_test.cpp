// The repair job: engine choice, the scrambled block, the callback's answers and hand-over.
#include "repair_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine_messages.h"
#include "fake_engines.h"
#include "kendor/unicode.h"
#include "options_fields.h"

namespace kendor::console {
namespace {

using testing::fakeEngineCalls;
using testing::FakeEngines;
using testing::fakeEngineScript;

// Every test starts with no recorded calls and no script, so the fake engines run their default
// behaviour.
class RepairJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeEngineCalls.clear();
    fakeEngineScript = nullptr;
  }
  // The scripts capture the test's locals by reference, so one left in place after the test would
  // refer to objects that no longer exist.
  void TearDown() override { fakeEngineScript = nullptr; }
  // The test that checks engine calls expects these six fields to reach the engine in this order.
  const TOptionsStruct options_{-1, 1049, 0, -1, 0, -1};
};

// Collects what reaches the sink, and on which thread.
struct RecordingSink : EngineMessageSink {
  // Parallel vectors with one entry per message that reaches the sink.
  std::vector<int32_t> codes;
  std::vector<std::thread::id> threads;
  std::function<void(int32_t)> onMessage;
  std::function<void(int32_t, uintptr_t)> onArgument;
  // The message is recorded before the hooks run, so a hook that throws still leaves it counted.
  // AFailingSinkDoesNotLeaveTheEngineWaiting relies on this.
  void OnEngineMessage(int32_t code, uintptr_t arg) override {
    codes.push_back(code);
    threads.push_back(std::this_thread::get_id());
    if (onMessage) onMessage(code);
    if (onArgument) onArgument(code, arg);
  }
};

// Only a final extension of "xls", in any case, selects ombrel. No extension, a folder named
// ".xls" and ".xls.bak" all select tessary.
TEST(ChooseEngine, ByUpperCasedExtension) {
  struct Case {
    const char* source;
    EngineKind expected;
  } cases[] = {
      {"/data/book.xls", EngineKind::kOmbrel},      {"/data/book.Xls", EngineKind::kOmbrel},
      {"/data/BOOK.XLS", EngineKind::kOmbrel},      {"/data/book.xlsx", EngineKind::kTessary},
      {"/data/book.xlsm", EngineKind::kTessary},    {"/data/book.xlsb", EngineKind::kTessary},
      {"/data/book", EngineKind::kTessary},         {"/data.xls/book", EngineKind::kTessary},
      {"/data/book.xls.bak", EngineKind::kTessary}, {"book.xls", EngineKind::kOmbrel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(c.expected, ChooseEngine(c.source));
  }
}

// The upper-case ".XLS" picks ombrel. Both paths arrive as UTF-16 with their case kept, and the
// engine runs on a thread other than the one that called Run.
TEST_F(RepairJobTest, CallsTheChosenEngineWithTheUnscrambledBlockOnAWorkerThread) {
  RecordingSink sink;
  RepairJob job(FakeEngines(), "/data/Book.XLS", "/data/Book_fixed.xlsx", options_);
  EXPECT_TRUE(job.Run(sink));
  EXPECT_TRUE(job.IsSuccessful());
  ASSERT_EQ(1u, fakeEngineCalls.size());
  EXPECT_EQ("ombrel", fakeEngineCalls[0].engine);
  EXPECT_EQ(u"/data/Book.XLS", fakeEngineCalls[0].source);
  EXPECT_EQ(u"/data/Book_fixed.xlsx", fakeEngineCalls[0].destination);
  EXPECT_EQ((std::array<int32_t, 6>{-1, 1049, 0, -1, 0, -1}),
            kendor::testing::OptionsFields(fakeEngineCalls[0].options));
  EXPECT_NE(std::this_thread::get_id(), fakeEngineCalls[0].thread);
}

// Sends `count` log lines "line 0", "line 1"... from one buffer the engine reuses, as the
// engines' own formatting does.
void SendNumberedLines(EngineCallback callback, void* context, int from, int count) {
  std::u16string buffer;
  for (int i = from; i < from + count; ++i) {
    // The same buffer is reassigned for every line, so a sink that kept only the pointer would
    // read later text.
    buffer = u"line " + Utf8ToUtf16(std::to_string(i));
    callback(ENG_MSG_LOG, reinterpret_cast<uintptr_t>(buffer.c_str()), context);
  }
  buffer.assign(buffer.size(), u'#');  // what the sink reads must be its own copy
}

// IDLE and QUERY_STOP never reach the sink, so the count is 1 stage + 1000 lines + 1 object count
// = 1002. The stage and count are changed right after they are sent, so reading 2 and 7 shows they
// were copied at send time. The script returns 0, so Run returns false.
TEST_F(RepairJobTest, LinesAndStatesArriveInOrderAsCopiesWithoutHoldingTheEngine) {
  std::atomic<bool> engineDone{false};
  fakeEngineScript = [&](EngineCallback callback, void* context) {
    int32_t stage = 2;
    uint64_t count = 7;
    callback(ENG_MSG_IDLE, 0, context);        // answered by the job itself
    callback(ENG_MSG_QUERY_STOP, 0, context);  // answered by the job itself
    callback(ENG_MSG_STAGE, reinterpret_cast<uintptr_t>(&stage), context);
    stage = 3;
    SendNumberedLines(callback, context, 0, 1000);
    callback(ENG_MSG_OBJECT_COUNT, reinterpret_cast<uintptr_t>(&count), context);
    count = 0;
    engineDone = true;
    return 0;
  };
  RecordingSink sink;
  std::vector<std::string> texts;
  std::vector<uint64_t> numbers;
  bool engineWentOn = false;
  sink.onArgument = [&](int32_t code, uintptr_t arg) {
    if (code == ENG_MSG_LOG) texts.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(arg)));
    if (code == ENG_MSG_STAGE) numbers.push_back(*reinterpret_cast<const int32_t*>(arg));
    if (code == ENG_MSG_OBJECT_COUNT) numbers.push_back(*reinterpret_cast<const uint64_t*>(arg));
    // The sink stalls on the first line for up to 5 s (500 × 10 ms). If the engine finishes in
    // that time, log callbacks did not wait for the sink.
    if (texts.size() == 1) {
      // A slow display: the engine finishes its lines meanwhile instead of waiting for each.
      for (int i = 0; i < 500 && !engineDone; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      engineWentOn = engineDone;
    }
  };
  RepairJob job(FakeEngines(), "/data/book.xlsx", "/data/out.xlsx", options_);
  EXPECT_FALSE(job.Run(sink));
  EXPECT_TRUE(engineWentOn);
  ASSERT_EQ(1002u, sink.codes.size());
  EXPECT_EQ(ENG_MSG_STAGE, sink.codes.front());
  EXPECT_EQ(ENG_MSG_OBJECT_COUNT, sink.codes.back());
  EXPECT_EQ((std::vector<uint64_t>{2, 7}), numbers);
  ASSERT_EQ(1000u, texts.size());
  for (int i = 0; i < 1000; ++i) EXPECT_EQ("line " + std::to_string(i), texts[i]);
  // Every delivery happens on the thread that called Run, not on the engine's worker.
  for (std::thread::id id : sink.threads) EXPECT_EQ(std::this_thread::get_id(), id);
  EXPECT_EQ("tessary", fakeEngineCalls.at(0).engine);
}

// A box and a question wait for the console, which has shown every line sent before them; the
// question's answer is there when the engine goes on.
TEST_F(RepairJobTest, BoxesArriveAfterEveryEarlierLineAndHoldTheEngineUntilHandled) {
  // For each code the engine sends 700 lines and then the box, twice.
  struct Box {
    int32_t code;
    const char* name;
  } boxes[] = {{ENG_MSG_MESSAGE_BOX, "message box"},
               {ENG_MSG_QUESTION_BOX, "question box"},
               {ENG_MSG_CLOSE_HOST, "close request"}};
  for (const Box& box : boxes) {
    SCOPED_TRACE(box.name);
    fakeEngineCalls.clear();
    std::atomic<int> boxesHandled{0};
    std::vector<int> handledWhenBoxReturned;
    std::vector<int32_t> answers;
    fakeEngineScript = [&](EngineCallback callback, void* context) {
      for (int round = 0; round < 2; ++round) {
        SendNumberedLines(callback, context, round * 700, 700);
        QuestionBoxRequest request{u"Stop?", 4, 3, 0};
        const char16_t* text = u"Read this";
        // Only the question gets the request the sink writes into. The message box gets its text,
        // and the close request gets 0.
        const uintptr_t arg = box.code == ENG_MSG_QUESTION_BOX
                                  ? reinterpret_cast<uintptr_t>(&request)
                              : box.code == ENG_MSG_MESSAGE_BOX ? reinterpret_cast<uintptr_t>(text)
                                                                : 0;
        callback(box.code, arg, context);
        // Read as soon as the callback returns: {1, 2} shows each box held the engine until the
        // sink had finished with it.
        handledWhenBoxReturned.push_back(boxesHandled.load());
        answers.push_back(request.answer);
      }
      return 1;
    };
    RecordingSink sink;
    int linesBeforeFirstBox = -1;
    sink.onArgument = [&](int32_t code, uintptr_t arg) {
      if (code != box.code) return;
      // sink.codes already holds the box itself, hence the minus one. A value of 700 means all of
      // the first round's lines arrived before the box.
      if (linesBeforeFirstBox < 0) linesBeforeFirstBox = static_cast<int>(sink.codes.size()) - 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a person reading it
      if (code == ENG_MSG_QUESTION_BOX) reinterpret_cast<QuestionBoxRequest*>(arg)->answer = 6;
      ++boxesHandled;
    };
    RepairJob job(FakeEngines(), "/data/book.xlsx", "/data/out.xlsx", options_);
    EXPECT_TRUE(job.Run(sink));
    EXPECT_EQ(700, linesBeforeFirstBox);
    // 2 × (700 lines + 1 box) = 1402 messages, with the second box last, at index 1401.
    ASSERT_EQ(1402u, sink.codes.size());
    EXPECT_EQ(box.code, sink.codes[1401]);
    EXPECT_EQ((std::vector<int>{1, 2}), handledWhenBoxReturned);
    // The request starts with an answer of 0, and only the question's sink writes 6 into it.
    const int32_t answer = box.code == ENG_MSG_QUESTION_BOX ? 6 : 0;
    EXPECT_EQ((std::vector<int32_t>{answer, answer}), answers);
  }
}

// Progress comes in whole per cents as fast as the engine likes; the console sees no value twice,
// 0% first, and each pass in order up to its 100%.
TEST_F(RepairJobTest, ProgressIsCoalescedAndItsEndAlwaysArrives) {
  // Two passes of 0 to 100, each value sent 50 times between stop queries, with a log line closing
  // each pass.
  fakeEngineScript = [&](EngineCallback callback, void* context) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i <= 100; ++i) {
        for (int repeat = 0; repeat < 50; ++repeat) {
          const auto percent = static_cast<uint8_t>(i);
          callback(ENG_MSG_PROGRESS, reinterpret_cast<uintptr_t>(&percent), context);
          callback(ENG_MSG_QUERY_STOP, 0, context);
        }
      }
      const char16_t* text = u"stage done";
      callback(ENG_MSG_LOG, reinterpret_cast<uintptr_t>(text), context);
    }
    return 1;
  };
  RecordingSink sink;
  // Progress collects in the last bucket, and each log line opens a new one. Two passes therefore
  // give three buckets, and the third stays empty because no progress follows the second line.
  std::vector<std::vector<int>> passes(1);
  sink.onArgument = [&](int32_t code, uintptr_t arg) {
    if (code == ENG_MSG_LOG) passes.emplace_back();
    if (code == ENG_MSG_PROGRESS) passes.back().push_back(*reinterpret_cast<const uint8_t*>(arg));
  };
  RepairJob job(FakeEngines(), "/data/book.xlsx", "/data/out.xlsx", options_);
  EXPECT_TRUE(job.Run(sink));
  ASSERT_EQ(3u, passes.size());
  EXPECT_TRUE(passes[2].empty());
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const std::vector<int>& seen = passes[pass];
    ASSERT_FALSE(seen.empty());
    if (pass == 0) EXPECT_EQ(0, seen.front());
    EXPECT_EQ(100, seen.back());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Sorted with no equal neighbours means strictly rising: no value is seen twice.
    EXPECT_EQ(seen.end(), std::adjacent_find(seen.begin(), seen.end()));
  }
}

// The first query gets GO_ON. The log line makes the sink call RequestStop, and the engine's
// polling then sees STOP and returns 1, so Run succeeds.
TEST_F(RepairJobTest, StopQueryIsAnsweredFromTheJobsFlag) {
  std::vector<int32_t> answers;
  fakeEngineScript = [&](EngineCallback callback, void* context) {
    const char16_t* text = u"working";
    answers.push_back(callback(ENG_MSG_QUERY_STOP, 0, context));
    callback(ENG_MSG_LOG, reinterpret_cast<uintptr_t>(text),
             context);  // the sink asks to stop here
    // The engine polls until it is told to stop, as its scan loops do; the line reaches the
    // console meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      int32_t answer = callback(ENG_MSG_QUERY_STOP, 0, context);
      if (answer != 0) {
        answers.push_back(answer);
        return 1;  // finishes with what it has
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return 0;
  };
  RepairJob job(FakeEngines(), "/data/book.xlsx", "/data/out.xlsx", options_);
  RecordingSink sink;
  // Runs on the thread that called Run while the engine polls on its worker, so the flag is set
  // across threads.
  sink.onMessage = [&](int32_t) { job.RequestStop(); };
  EXPECT_TRUE(job.Run(sink));
  EXPECT_EQ((std::vector<int32_t>{ENG_ANSWER_GO_ON, ENG_ANSWER_STOP}), answers);
  EXPECT_TRUE(job.StopRequested());
}

// The first delivery throws and Run passes the exception on. Only one code is recorded, so the
// other two lines were never delivered, yet Run still returns instead of hanging.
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
  // With no engine entries there is nothing to call, and Run reports failure.
  RepairJob job(EngineEntries{}, "/data/book.xls", "/data/out.xlsx", options_);
  EXPECT_FALSE(job.Run(sink));
}

}  // namespace
}  // namespace kendor::console
