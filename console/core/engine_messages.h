// engine_messages.h -- what the console makes of the engine's messages.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kendor::console {

// The separator line of the repair log: 56 hyphens.
extern const std::string kSeparatorLine;

// One engine message decoded for a front end. Texts are UTF-8 with line breaks as "\n".
struct EngineMessage {
  enum class Kind { kLog, kBoxedLog, kMessageBox, kProgress, kStage, kObjectCount, kOther };
  Kind kind = Kind::kOther;
  std::string text;     // log, boxed log, message box
  uint64_t number = 0;  // progress percent, stage, object count
};

// The record an engine sends with its question box (host side only): the text, the kind of box
// (1 warning, 2 error, 3 information, 4 confirmation), the button set, and the answer the host
// writes back (the button's number, 0 for none).
struct QuestionBoxRequest {
  const char16_t* text;
  int32_t kind;
  uint32_t buttons;
  int32_t answer;
};

// An engine's text as UTF-8 with line breaks as "\n"; empty for a null pointer.
std::string EngineText(const char16_t* text);

// The record's text as UTF-8 with line breaks as "\n".
std::string QuestionBoxText(const QuestionBoxRequest& request);

// Decodes the message; `arg` must be what the engine sent with `code`.
EngineMessage DecodeEngineMessage(int32_t code, uintptr_t arg);

// The lines a message adds to the repair log: a log line (a lone "-" is the separator), or a
// boxed text between two separators; nothing for other messages.
std::vector<std::string> RepairLogLines(const EngineMessage& message);
// The same lines handed to `line` one by one, without a list or a copy of a one-line text.
void ForEachRepairLogLine(const EngineMessage& message,
                          const std::function<void(const std::string&)>& line);

// "Stage %u of 4 : " and "%u%% completed".
std::string StageText(uint64_t stage);
std::string ProgressText(uint64_t percent);

}  // namespace kendor::console
