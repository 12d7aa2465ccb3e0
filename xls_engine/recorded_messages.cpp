// recorded_messages.cpp -- a substream's messages kept in order.
#include "recorded_messages.h"

namespace kendor {

int32_t RecordedMessages::Keep(int32_t code, uintptr_t arg, void* context) {
  RecordedMessages& record = *static_cast<RecordedMessages*>(context);
  switch (code) {
    case ENG_MSG_LOG:
    case ENG_MSG_LOG_BOXED:
    case ENG_MSG_MESSAGE_BOX:
      record.entries_.push_back({code, static_cast<uint32_t>(record.texts_.size()), 0});
      record.texts_.emplace_back(reinterpret_cast<const char16_t*>(arg));
      return ENG_ANSWER_GO_ON;
    default:
      return record.passOn_->Send(code, arg);
  }
}

void RecordedMessages::AddRowCell(uint32_t row) {
  // The open run is the last one, whatever was said since it began.
  if (!runs_.empty() && runs_.back().row == row) {
    ++runs_.back().cells;
    return;
  }
  const auto run = static_cast<uint32_t>(runs_.size());
  runs_.push_back({row, 1});
  if (!entries_.empty() && entries_.back().code == kRowRuns && entries_.back().last == run)
    entries_.back().last = run + 1;
  else
    entries_.push_back({kRowRuns, run, run + 1});
}

}  // namespace kendor
