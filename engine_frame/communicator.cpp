// communicator.cpp -- sending messages to the host.
#include "communicator.h"

namespace kendor {

// Without a callback nothing is sent, and the 0 returned equals ENG_ANSWER_GO_ON, so QueryStop
// never reports a stop request.
int32_t CCommunicator::Send(int32_t code, uintptr_t arg) const {
  if (callback_ == nullptr) return 0;
  return callback_(code, arg, context_);
}

int32_t CCommunicator::SendText(int32_t code, const std::u16string& text) const {
  return Send(code, reinterpret_cast<uintptr_t>(text.c_str()));
}

void CCommunicator::SendProgress(uint8_t percent) const {
  // The address of the by-value parameter is only valid during the callback, which is all the ABI
  // promises a host.
  Send(ENG_MSG_PROGRESS, reinterpret_cast<uintptr_t>(&percent));
}

void CCommunicator::SendError(const std::u16string& text, bool withMessageBox) const {
  // The boxed log line always comes before the message box, so the log holds the error even if the
  // box is never shown.
  SendBoxed(text);
  if (withMessageBox) SendMessageBox(text);
}

void CCommunicator::SendStage(int32_t stage) const {
  Send(ENG_MSG_STAGE, reinterpret_cast<uintptr_t>(&stage));
}

void CCommunicator::SendObjectCount(uint64_t count) const {
  Send(ENG_MSG_OBJECT_COUNT, reinterpret_cast<uintptr_t>(&count));
}

}  // namespace kendor
