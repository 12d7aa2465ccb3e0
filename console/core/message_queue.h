// message_queue.h -- the engine's messages that need no answer, copied so that they outlive the
// engine's callback and handed to the console in batches, with progress coalesced to what a
// person can see.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "kendor/engine_abi.h"

namespace kendor::console {

// One engine message and its data. Messages that need no answer carry copies (`text`,
// `number`) and are delivered later; a message the engine waits for keeps the engine's own
// pointer, which stays valid because the engine waits.
class QueuedMessage {
 public:
  // A copy of what `arg` points to, for the codes that need no answer.
  static QueuedMessage Copied(int32_t code, uintptr_t arg);
  // The engine's own pointer, for a message the engine waits for.
  static QueuedMessage Waiting(int32_t code, uintptr_t arg);
  // Whether the engine may go on before the console has handled `code`.
  static bool NeedsNoAnswer(int32_t code);

  int32_t Code() const { return code_; }
  bool EngineWaits() const { return waits_; }
  // The argument to hand to a sink: the engine's pointer, or one to this message's copy, in
  // the type the code's sender used.
  uintptr_t Argument();

 private:
  int32_t code_ = 0;
  bool waits_ = false;
  uintptr_t arg_ = 0;
  std::u16string text_;
  uint64_t number_ = 0;
  uint8_t percent_ = 0;
  int32_t stage_ = 0;
  PallisItemRecord item_{};  // its name is text_
};

// Coalesces progress: whole per cents, a repeated value dropped, at most one value per
// interval (the first value and each pass's 100% at once). A value that comes too early is held; it
// is released when the interval has passed, or dropped when another message comes first, so that
// what is delivered keeps the engine's order.
class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::milliseconds(33);

  // The value to deliver now, if any.
  std::optional<uint8_t> Offer(uint8_t percent, Clock::time_point now);
  // The held value, once its interval has passed.
  std::optional<uint8_t> Due(Clock::time_point now);
  // Another message is about to be queued: the held value is released if due, else dropped.
  std::optional<uint8_t> BeforeOtherMessage(Clock::time_point now);
  // The held value whatever the time (the run has ended).
  std::optional<uint8_t> Remaining();
  // Whether a value is held back until its interval has passed.
  bool Holds() const { return held_.has_value(); }

 private:
  std::optional<uint8_t> Deliver(uint8_t percent, Clock::time_point now);

  std::optional<uint8_t> offered_;
  std::optional<uint8_t> delivered_;
  Clock::time_point deliveredAt_{};
  std::optional<uint8_t> held_;
};

}  // namespace kendor::console
