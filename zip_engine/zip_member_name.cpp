// zip_member_name.cpp -- decoding, judging and replacing member names.
#include "zip_member_name.h"

#include <atomic>

namespace kendor {

namespace {

constexpr std::size_t kMaxFileNameLength = 259;
constexpr std::u16string_view kForbiddenCharacters = u"\\:*?\"<>|";

std::atomic<uint32_t> replacementCounter{0};

// Length of the UTF-8 sequence starting at `i`, or 0 when it is not well-formed.
std::size_t Utf8SequenceLength(const std::vector<uint8_t>& bytes, std::size_t i) {
  uint8_t lead = bytes[i];
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || bytes.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((bytes[i + k] & 0xC0) != 0x80) return 0;
  uint8_t second = bytes[i + 1];
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
    return 0;
  return length;
}

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

bool HasClimbingSegment(std::u16string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find(u'/', start);
    if (end == std::u16string_view::npos) end = name.size();
    if (name.substr(start, end - start) == u"..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool IsValidUtf8(const std::vector<uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::u16string DecodeMemberName(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  if (!IsValidUtf8(bytes)) {
    for (uint8_t byte : bytes) text.push_back(byte);
    return text;
  }
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = Utf8SequenceLength(bytes, i);
    static constexpr uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = bytes[i] & kLeadMask[length];
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (bytes[i + k] & 0x3F);
    AppendCodePoint(text, cp);
    i += length;
  }
  return text;
}

bool IsValidFileName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxFileNameLength) return false;
  for (char16_t c : name)
    if (c < 0x20 || kForbiddenCharacters.find(c) != std::u16string_view::npos) return false;
  return name.front() != u'/' && !HasClimbingSegment(name);
}

std::string NextReplacementName() {
  return "RecoveredFile" +
         std::to_string(replacementCounter.fetch_add(1, std::memory_order_relaxed));
}

}  // namespace kendor
