// log_cap.cpp -- the kinds of log lines and their counts per sheet.
#include "log_cap.h"

#include <cctype>

namespace kendor::console {
namespace {

bool IsWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '$' || c == '_';
}

// The key a message is counted under: its kind of message, then the kind of its text.
std::string KindOf(const EngineMessage& message) {
  switch (message.kind) {
    case EngineMessage::Kind::kLog:
      return "L" + LineKind(message.text);  // a lone separator ("-") too: a kind of its own
    case EngineMessage::Kind::kBoxedLog:
      return "B" + LineKind(message.text);
    default:
      return "M" + LineKind(message.text);
  }
}

}  // namespace

std::string LineKind(std::string_view text) {
  std::string kind;
  kind.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (!IsWordCharacter(text[at])) {
      kind.push_back(text[at++]);
      continue;
    }
    std::size_t end = at;
    bool hasDigit = false;
    for (; end < text.size() && IsWordCharacter(text[end]); ++end)
      hasDigit = hasDigit || std::isdigit(static_cast<unsigned char>(text[end])) != 0;
    if (hasDigit)
      kind.push_back('#');
    else
      kind.append(text.substr(at, end - at));
    at = end;
  }
  return kind;
}

bool LogCap::Admit(const EngineMessage& message) {
  const bool logText = message.kind == EngineMessage::Kind::kLog ||
                       message.kind == EngineMessage::Kind::kBoxedLog ||
                       message.kind == EngineMessage::Kind::kMessageBox;
  if (!logText) return true;
  std::string kind = KindOf(message);
  const uint64_t seen = ++seen_[kind];
  if (seen <= kLinesKeptPerKind) return true;
  if (seen == kLinesKeptPerKind + 1 && message.kind != EngineMessage::Kind::kMessageBox)
    overflowing_.push_back(std::move(kind));
  return false;
}

std::vector<uint64_t> LogCap::EndSheet() {
  std::vector<uint64_t> hidden;
  hidden.reserve(overflowing_.size());
  for (const std::string& kind : overflowing_) hidden.push_back(seen_[kind] - kLinesKeptPerKind);
  overflowing_.clear();
  seen_.clear();
  return hidden;
}

}  // namespace kendor::console
