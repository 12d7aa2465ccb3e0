// Progress coalescing and the copies of queued engine messages.
#include "message_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kendor/engine_abi.h"

namespace kendor::console {
namespace {

using Clock = ProgressThrottle::Clock;

// Each op names the throttle call a step makes: kOffer calls Offer, kDue calls Due, kOther calls
// BeforeOtherMessage and kEnd calls Remaining.
enum class Op { kOffer, kDue, kOther, kEnd };
// One scripted call. atMs is its time as an offset from a fixed start, and delivered is the per
// cent the call must return.
struct Step {
  Op op;
  int percent;  // for kOffer
  int atMs;
  int delivered;  // -1: nothing
};

// In these cases a value held at 10 ms is still held when Due is asked at 30 ms and comes out at
// 40 ms, so the interval after the last delivery lies between those two times. A value of 100
// skips the wait, and so does a value that is held when another message arrives once the interval
// has passed.
TEST(ProgressThrottle, DeliversWholePerCentsAtMostOncePerIntervalInTheEnginesOrder) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the first value at once, a repeat never",
       {{Op::kOffer, 0, 0, 0}, {Op::kOffer, 0, 100, -1}, {Op::kOffer, 5, 200, 5}}},
      {"too early is held, then released when due",
       {{Op::kOffer, 1, 0, 1},
        {Op::kOffer, 2, 10, -1},
        {Op::kOffer, 3, 20, -1},
        {Op::kDue, 0, 30, -1},
        {Op::kDue, 0, 40, 3},
        {Op::kDue, 0, 200, -1}}},
      {"100% passes the interval",
       {{Op::kOffer, 90, 0, 90},
        {Op::kOffer, 99, 1, -1},
        {Op::kOffer, 100, 2, 100},
        {Op::kDue, 0, 500, -1}}},
      {"a held value is dropped when another message comes first",
       {{Op::kOffer, 1, 0, 1},
        {Op::kOffer, 2, 10, -1},
        {Op::kOther, 0, 20, -1},
        {Op::kDue, 0, 100, -1},
        {Op::kOffer, 2, 110, 2}}},
      {"a held value due before another message goes ahead of it",
       {{Op::kOffer, 1, 0, 1}, {Op::kOffer, 2, 10, -1}, {Op::kOther, 0, 50, 2}}},
      {"back to the value on screen cancels the held one",
       {{Op::kOffer, 1, 0, 1},
        {Op::kOffer, 2, 10, -1},
        {Op::kOffer, 1, 20, -1},
        {Op::kDue, 0, 100, -1}}},
      {"every pass's end is seen, however fast",
       {{Op::kOffer, 100, 0, 100},
        {Op::kOffer, 0, 5, -1},
        {Op::kOffer, 50, 10, -1},
        {Op::kOffer, 100, 20, 100},
        {Op::kOffer, 100, 25, -1}}},
      {"a new stage starts from 0 again",
       {{Op::kOffer, 100, 0, 100}, {Op::kOffer, 0, 5, -1}, {Op::kDue, 0, 40, 0}}},
      {"what is held at the end is delivered",
       {{Op::kOffer, 1, 0, 1}, {Op::kOffer, 7, 1, -1}, {Op::kEnd, 0, 2, 7}, {Op::kEnd, 0, 3, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh throttle for each case, so a value held at the end of one case cannot leak into the
    // next.
    ProgressThrottle throttle;
    // The clock is never read: every time is built from this zero point plus atMs, so the results
    // do not depend on how fast the test runs.
    const Clock::time_point start{};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      const Clock::time_point now = start + std::chrono::milliseconds(step.atMs);
      // An empty optional means nothing is delivered, and it is compared as -1.
      std::optional<uint8_t> got;
      switch (step.op) {
        case Op::kOffer:
          got = throttle.Offer(static_cast<uint8_t>(step.percent), now);
          break;
        case Op::kDue:
          got = throttle.Due(now);
          break;
        case Op::kOther:
          got = throttle.BeforeOtherMessage(now);
          break;
        case Op::kEnd:
          // Remaining takes no time, because whatever is still held at the end goes out regardless
          // of the interval.
          got = throttle.Remaining();
          break;
      }
      EXPECT_EQ(step.delivered, got ? static_cast<int>(*got) : -1);
    }
  }
}

TEST(QueuedMessage, KeepsItsOwnCopyOrTheEnginesPointerWhenTheEngineWaits) {
  std::u16string line = u"Add 3 cell(s) at row 4.";
  uint8_t percent = 40;
  int32_t stage = 2;
  uint64_t count = 12;
  // Every argument points at a local that is overwritten further down once the copies exist. The
  // checks after that can only pass if Copied stored the pointed-to data rather than the pointer.
  // The last one passes 0, and Argument then returns 0.
  QueuedMessage copies[] = {
      QueuedMessage::Copied(ENG_MSG_LOG, reinterpret_cast<uintptr_t>(line.c_str())),
      QueuedMessage::Copied(ENG_MSG_PROGRESS, reinterpret_cast<uintptr_t>(&percent)),
      QueuedMessage::Copied(ENG_MSG_STAGE, reinterpret_cast<uintptr_t>(&stage)),
      QueuedMessage::Copied(ENG_MSG_OBJECT_COUNT, reinterpret_cast<uintptr_t>(&count)),
      QueuedMessage::Copied(ENG_MSG_LOG_BOXED, 0)};
  std::u16string member = u"d.xml";  // short: kept inside the string, which moves with it
  // The record's name points into member, which is overwritten below, so the copied record must
  // carry its own name.
  PallisItemRecord item{member.c_str(), 2000, 9000, 0.5f};
  std::vector<QueuedMessage> moved;  // the queue moves its messages as it grows
  moved.push_back(QueuedMessage::Copied(ENG_MSG_ZIP_ITEM, reinterpret_cast<uintptr_t>(&item)));
  // Reserving past the vector's capacity reallocates it and moves the message out of its first
  // slot. The name read below therefore tests the copy after a move, not just after construction.
  moved.reserve(64);
  member.assign(member.size(), u'#');
  // The engine's record is cleared as well, so every field read below has to come from the copy.
  item = PallisItemRecord{nullptr, 0, 0, 0.0f};
  // Argument hands back the address of the copied record, cast back to its type to read its
  // fields.
  const auto* copiedItem = reinterpret_cast<const PallisItemRecord*>(moved[0].Argument());
  EXPECT_EQ(u"d.xml", std::u16string(copiedItem->name));
  EXPECT_EQ(2000u, copiedItem->declaredCompressedSize);
  EXPECT_EQ(9000u, copiedItem->uncompressedSize);
  EXPECT_EQ(0.5f, copiedItem->share);
  line.assign(line.size(), u'#');
  percent = 0;
  stage = 0;
  count = 0;
  EXPECT_EQ(u"Add 3 cell(s) at row 4.",
            std::u16string(reinterpret_cast<const char16_t*>(copies[0].Argument())));
  EXPECT_EQ(40, *reinterpret_cast<const uint8_t*>(copies[1].Argument()));
  EXPECT_EQ(2, *reinterpret_cast<const int32_t*>(copies[2].Argument()));
  EXPECT_EQ(12u, *reinterpret_cast<const uint64_t*>(copies[3].Argument()));
  EXPECT_EQ(0u, copies[4].Argument());
  // A copied message never holds the engine.
  for (QueuedMessage& copy : copies) EXPECT_FALSE(copy.EngineWaits());

  // Waiting stores the argument unchanged, not a copy of what it points to, and reports that the
  // engine is held.
  QueuedMessage waiting = QueuedMessage::Waiting(ENG_MSG_MESSAGE_BOX, 1234);
  EXPECT_TRUE(waiting.EngineWaits());
  EXPECT_EQ(1234u, waiting.Argument());
}

// Log lines, source, progress, stage, object count and zip items all pass without an answer.
// Boxes, the close request and an unknown code such as 9999 all count as needing one.
TEST(QueuedMessage, OnlyMessagesWithoutAnAnswerGoOnWithoutTheEngine) {
  for (int32_t code : std::initializer_list<int32_t>{ENG_MSG_LOG, ENG_MSG_LOG_BOXED, ENG_MSG_SOURCE,
                                                     ENG_MSG_PROGRESS, ENG_MSG_STAGE,
                                                     ENG_MSG_OBJECT_COUNT, ENG_MSG_ZIP_ITEM})
    EXPECT_TRUE(QueuedMessage::NeedsNoAnswer(code)) << code;
  for (int32_t code : std::initializer_list<int32_t>{ENG_MSG_MESSAGE_BOX, ENG_MSG_QUESTION_BOX,
                                                     ENG_MSG_CLOSE_HOST, 9999})
    EXPECT_FALSE(QueuedMessage::NeedsNoAnswer(code)) << code;
}

}  // namespace
}  // namespace kendor::console
