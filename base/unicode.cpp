// unicode.cpp -- UTF-8 <-> UTF-16 without locale dependence.
#include "kendor/unicode.h"

#include <algorithm>
#include <cstdint>

namespace kendor {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points above U+FFFF become a surrogate pair. U+1F600 minus 0x10000 is 0xF600, which gives
// 0xD800+0x3D = 0xD83D and then 0xDC00+0x200 = 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// Decodes one UTF-8 sequence at text[i], advancing i past what it consumed. `valid` turns false
// for a malformed sequence (overlong form, surrogate, past U+10FFFF, cut short), which decodes
// as U+FFFD.
char32_t DecodeUtf8(std::string_view text, std::size_t& i, bool& valid) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // The caller makes sure i < text.size(). An ASCII byte returns without touching valid.
  unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  // A continuation byte (0x80-0xBF) used as a lead gets length 0. A lead above 0xF4 could only
  // begin a code point past U+10FFFF.
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  // valid is cleared before any check and set again only on the last line, so every early return
  // below marks the sequence malformed.
  valid = false;
  if (length == 0 || lead > 0xF4) return kReplacement;
  // The lead keeps 5, 4 or 3 payload bits for lengths 2, 3 and 4; for a 2-byte lead, 0x3F>>1 is
  // 0x1F.
  char32_t cp = lead & (0x3F >> (length - 1));
  for (int k = 1; k < length; ++k) {
    // A missing or non-continuation byte ends the sequence without being consumed, so the next
    // call decodes that byte afresh as a possible lead.
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // kMinimum rejects overlong forms. C0 80 decodes to 0, which is below 0x80, so it becomes
  // U+FFFD.
  if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  valid = true;
  return cp;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;  // names no character
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  bool valid = true;
  // valid is never read here, because malformed sequences already come back as U+FFFD.
  for (std::size_t i = 0; i < text.size();) AppendUtf16(out, DecodeUtf8(text, i, valid));
  return out;
}

bool IsValidUtf8(std::string_view text) {
  bool valid = true;
  // The loop stops at the first malformed sequence, leaving valid false.
  for (std::size_t i = 0; i < text.size() && valid;) DecodeUtf8(text, i, valid);
  return valid;
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Counting lead bytes instead of decoding holds only for well-formed UTF-8, which is what the
    // header asks for.
    if ((byte & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    if ((byte & 0xF8) == 0xF0) ++units;  // past the BMP: a surrogate pair
  }
  return units;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  // Most texts are ASCII, whose UTF-8 is the code units narrowed.
  if (std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; }))
    return std::string(text.begin(), text.end());
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // A high surrogate followed by a low one combines into a single code point. D83D DE00 gives
      // 0x10000 + (0x3D<<10) + 0x200 = 0x1F600, and i skips the low unit.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::u16string CopyUtf16(const char16_t* text) {
  return text == nullptr ? std::u16string() : std::u16string(text);
}

}  // namespace kendor
