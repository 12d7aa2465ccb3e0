// log_cap.cpp -- the kinds of log lines and their counts per sheet.
#include "log_cap.h"

#include <cctype>

namespace kendor::console {
namespace {

bool IsWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '$' || c == '_';
}

// Appends the kind of `text` to `kind`.
void AppendLineKind(std::string_view text, std::string& kind) {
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
}

// The key a message is counted under: its kind of message, then the kind of its text.
char MessageKindLetter(EngineMessage::Kind kind) {
  switch (kind) {
    case EngineMessage::Kind::kLog:
      return 'L';  // a lone separator ("-") too: a kind of its own
    case EngineMessage::Kind::kBoxedLog:
      return 'B';
    default:
      return 'M';
  }
}

}  // namespace

std::string LineKind(std::string_view text) {
  std::string kind;
  kind.reserve(text.size());
  AppendLineKind(text, kind);
  return kind;
}

bool LogCap::Admit(const EngineMessage& message) {
  const bool logText = message.kind == EngineMessage::Kind::kLog ||
                       message.kind == EngineMessage::Kind::kBoxedLog ||
                       message.kind == EngineMessage::Kind::kMessageBox;
  if (!logText) return true;
  // The key is built in a buffer kept from one message to the next: a flood of millions of
  // lines of a known kind costs no allocation.
  key_.assign(1, MessageKindLetter(message.kind));
  AppendLineKind(message.text, key_);
  auto found = seen_.find(key_);
  if (found == seen_.end()) found = seen_.emplace(key_, 0).first;
  const uint64_t seen = ++found->second;
  if (seen <= kLinesKeptPerKind) return true;
  if (seen == kLinesKeptPerKind + 1 && message.kind != EngineMessage::Kind::kMessageBox)
    overflowing_.push_back(key_);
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
