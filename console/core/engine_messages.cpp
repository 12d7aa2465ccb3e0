// engine_messages.cpp -- decoding engine messages into log lines and progress.
#include "engine_messages.h"

#include <algorithm>

#include "kendor/engine_abi.h"
#include "kendor/unicode.h"

namespace kendor::console {

// 56 hyphens.
const std::string kSeparatorLine(56, '-');

std::string EngineText(const char16_t* source) {
  if (source == nullptr) return {};
  std::string text = Utf16ToUtf8(source);
  // Text without "\r" is returned as converted.
  if (text.find('\r') == std::string::npos) return text;  // the common case: one plain line
  std::string lines;
  lines.reserve(text.size());
  // A "\r" just before "\n" is dropped, and any other "\r" becomes "\n": "a\r\nb\rc" gives
  // "a\nb\nc".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines.push_back(text[i] == '\r' ? '\n' : text[i]);
  }
  return lines;
}

namespace {

// `arg` carries the engine's pointer as an integer.
std::string TextOf(uintptr_t arg) { return EngineText(reinterpret_cast<const char16_t*>(arg)); }

}  // namespace

std::string QuestionBoxText(const QuestionBoxRequest& request) {
  return TextOf(reinterpret_cast<uintptr_t>(request.text));
}

// Text messages point `arg` at UTF-16 text. Number messages point it at the value, read at a width
// set by the code: one byte for progress, a signed 32-bit for stage (so -1 becomes 4294967295), 64
// bits for the object count. A null `arg` gives 0, and an unknown code gives kOther with no text
// or number.
EngineMessage DecodeEngineMessage(int32_t code, uintptr_t arg) {
  EngineMessage message;
  switch (code) {
    case ENG_MSG_LOG:
      message.kind = EngineMessage::Kind::kLog;
      message.text = TextOf(arg);
      break;
    case ENG_MSG_LOG_BOXED:
      message.kind = EngineMessage::Kind::kBoxedLog;
      message.text = TextOf(arg);
      break;
    case ENG_MSG_MESSAGE_BOX:
      message.kind = EngineMessage::Kind::kMessageBox;
      message.text = TextOf(arg);
      break;
    case ENG_MSG_PROGRESS:
      message.kind = EngineMessage::Kind::kProgress;
      message.number = arg ? *reinterpret_cast<const uint8_t*>(arg) : 0;
      break;
    case ENG_MSG_STAGE:
      message.kind = EngineMessage::Kind::kStage;
      message.number = arg ? static_cast<uint32_t>(*reinterpret_cast<const int32_t*>(arg)) : 0;
      break;
    case ENG_MSG_OBJECT_COUNT:
      message.kind = EngineMessage::Kind::kObjectCount;
      message.number = arg ? *reinterpret_cast<const uint64_t*>(arg) : 0;
      break;
    default:
      break;
  }
  return message;
}

void ForEachRepairLogLine(const EngineMessage& message,
                          const std::function<void(const std::string&)>& line) {
  // The lines of a text: a final line break ends the last line and starts none; an empty text
  // is one empty line. A text of one line is handed over as it is.
  const auto lines = [&](const std::string& text) {
    // No line break means one call, with no substring copy. This also makes the empty text one
    // empty line.
    if (text.find('\n') == std::string::npos) return line(text);
    std::size_t from = 0;
    // "a\nb\n" gives "a" (from becomes 2), then "b" (from becomes 4, the size), and stops.
    // "a\n\nb" gives "a", "", "b".
    do {
      // The min turns npos into the text's end for a last line without a break.
      const std::size_t end = std::min(text.find('\n', from), text.size());
      line(text.substr(from, end - from));
      from = end + 1;
    } while (from < text.size());
  };
  if (message.kind == EngineMessage::Kind::kLog) {
    // Only a text of exactly "-" is the separator. Message boxes, progress, stages and counts fall
    // through and add nothing.
    if (message.text == "-")
      line(kSeparatorLine);
    else
      lines(message.text);
  } else if (message.kind == EngineMessage::Kind::kBoxedLog) {
    line(kSeparatorLine);
    lines(message.text);
    line(kSeparatorLine);
  }
}

std::vector<std::string> RepairLogLines(const EngineMessage& message) {
  std::vector<std::string> lines;
  ForEachRepairLogLine(message, [&](const std::string& line) { lines.push_back(line); });
  return lines;
}

// Always "of 4", whatever the stage number.
std::string StageText(uint64_t stage) { return "Stage " + std::to_string(stage) + " of 4 : "; }

std::string ProgressText(uint64_t percent) { return std::to_string(percent) + "% completed"; }

}  // namespace kendor::console
