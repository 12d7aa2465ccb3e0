// communicator.h -- the engine's channel to its host: every message of a run goes through here.
#pragma once

#include <cstdint>
#include <string>

#include "kendor/engine_abi.h"
#include "kendor_app.h"

namespace kendor {

// Holds the host's callback and context for one run, and the library's application object
// whose texts and language the run's messages are written in. With a null callback every
// message is dropped and every query answers 0 ("go on"). Texts are sent NUL-terminated; the
// host must copy what it keeps.
class CCommunicator {
 public:
  CCommunicator(EngineCallback callback, void* context, CKendorApp& app)
      : callback_(callback), context_(context), app_(&app) {}
  virtual ~CCommunicator() = default;
  CCommunicator(const CCommunicator&) = delete;
  CCommunicator& operator=(const CCommunicator&) = delete;

  int32_t Send(int32_t code, uintptr_t arg) const;
  // A text message (log line, boxed line, message box, source path).
  int32_t SendText(int32_t code, const std::u16string& text) const;

  void SendProgress(uint8_t percent) const;
  void SendLog(const std::u16string& line) const { SendText(ENG_MSG_LOG, line); }
  void SendBoxed(const std::u16string& text) const { SendText(ENG_MSG_LOG_BOXED, text); }
  void SendMessageBox(const std::u16string& text) const { SendText(ENG_MSG_MESSAGE_BOX, text); }
  // An error the user must see: a boxed log line, then (when asked) the same text in a box.
  void SendError(const std::u16string& text, bool withMessageBox) const;
  void SendStage(int32_t stage) const;
  void SendObjectCount(uint64_t count) const;
  void SendIdle() const { Send(ENG_MSG_IDLE, 0); }
  // True when the host asks the engine to stop.
  bool QueryStop() const { return Send(ENG_MSG_QUERY_STOP, 0) != ENG_ANSWER_GO_ON; }

  bool HasCallback() const { return callback_ != nullptr; }
  // The library's texts and the language the run stores.
  CKendorApp& App() const { return *app_; }

 private:
  EngineCallback callback_;
  void* context_;
  CKendorApp* app_;
};

}  // namespace kendor
