// message_queue.cpp -- copying the messages that need no answer, and coalescing progress.
#include "message_queue.h"

#include "kendor/engine_abi.h"

namespace kendor::console {

bool QueuedMessage::NeedsNoAnswer(int32_t code) {
  switch (code) {
    case ENG_MSG_LOG:
    case ENG_MSG_LOG_BOXED:
    case ENG_MSG_SOURCE:
    case ENG_MSG_PROGRESS:
    case ENG_MSG_STAGE:
    case ENG_MSG_OBJECT_COUNT:
    case ENG_MSG_ZIP_ITEM:
      return true;
    default:
      // Boxes, questions, the close request and codes this console does not know: the engine
      // waits, as it did when every message was handed over.
      return false;
  }
}

QueuedMessage QueuedMessage::Copied(int32_t code, uintptr_t arg) {
  QueuedMessage message;
  message.code_ = code;
  message.arg_ = arg;
  if (arg == 0) return message;  // a null argument stays null
  switch (code) {
    case ENG_MSG_PROGRESS:
      message.percent_ = *reinterpret_cast<const uint8_t*>(arg);
      break;
    case ENG_MSG_STAGE:
      message.stage_ = *reinterpret_cast<const int32_t*>(arg);
      break;
    case ENG_MSG_OBJECT_COUNT:
      message.number_ = *reinterpret_cast<const uint64_t*>(arg);
      break;
    case ENG_MSG_ZIP_ITEM:
      message.item_ = *reinterpret_cast<const PallisItemRecord*>(arg);
      if (message.item_.name != nullptr) message.text_ = message.item_.name;
      break;
    default:
      message.text_ = reinterpret_cast<const char16_t*>(arg);
      break;
  }
  return message;
}

QueuedMessage QueuedMessage::Waiting(int32_t code, uintptr_t arg) {
  QueuedMessage message;
  message.code_ = code;
  message.arg_ = arg;
  message.waits_ = true;
  return message;
}

uintptr_t QueuedMessage::Argument() {
  if (waits_ || arg_ == 0) return arg_;
  switch (code_) {
    case ENG_MSG_PROGRESS:
      return reinterpret_cast<uintptr_t>(&percent_);
    case ENG_MSG_STAGE:
      return reinterpret_cast<uintptr_t>(&stage_);
    case ENG_MSG_OBJECT_COUNT:
      return reinterpret_cast<uintptr_t>(&number_);
    case ENG_MSG_ZIP_ITEM:
      // The copy's name, where this message now lies (a queue moves its messages).
      if (item_.name != nullptr) item_.name = text_.c_str();
      return reinterpret_cast<uintptr_t>(&item_);
    default:
      return reinterpret_cast<uintptr_t>(text_.c_str());
  }
}

std::optional<uint8_t> ProgressThrottle::Deliver(uint8_t percent, Clock::time_point now) {
  delivered_ = percent;
  deliveredAt_ = now;
  held_.reset();
  return percent;
}

std::optional<uint8_t> ProgressThrottle::Offer(uint8_t percent, Clock::time_point now) {
  const bool repeated = offered_ == percent;
  offered_ = percent;
  if (percent == 100 && !repeated) return Deliver(percent, now);  // every pass's end is seen
  if (delivered_ && percent == *delivered_) {
    held_.reset();  // what is on screen already
    return std::nullopt;
  }
  if (!delivered_ || now - deliveredAt_ >= kInterval) return Deliver(percent, now);
  held_ = percent;
  return std::nullopt;
}

std::optional<uint8_t> ProgressThrottle::Due(Clock::time_point now) {
  if (!held_ || now - deliveredAt_ < kInterval) return std::nullopt;
  return Deliver(*held_, now);
}

std::optional<uint8_t> ProgressThrottle::BeforeOtherMessage(Clock::time_point now) {
  std::optional<uint8_t> due = Due(now);
  held_.reset();
  return due;
}

std::optional<uint8_t> ProgressThrottle::Remaining() {
  if (!held_) return std::nullopt;
  return Deliver(*held_, deliveredAt_);
}

}  // namespace kendor::console
