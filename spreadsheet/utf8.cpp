// utf8.cpp -- case folding of UTF-8 names through ICU's Unicode case-folding table.
#include "utf8.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "kendor/spreadsheet/case_folding.h"
#include "kendor/unicode.h"

namespace kendor::spreadsheet::detail {

// Decodes one code point at text[pos]; returns its length, or 0 when the bytes are malformed.
std::size_t DecodeOne(std::string_view text, std::size_t pos, char32_t& codePoint) {
  // Offsets are relative to pos; the caller keeps pos inside text, and longer sequences are
  // length-checked before their further bytes are read.
  const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[pos + i]); };
  const uint8_t lead = byte(0);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    // The lead byte's high bits give the length: 110xxxxx two bytes, 1110xxxx three, 11110xxx
    // four; a continuation byte or 0xF8 and above as lead is rejected.
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  // minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, so it fails.
  if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
  // UTF-16 surrogate halves are not characters in UTF-8.
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

char32_t FoldCase(char32_t c) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t left = 0;
  std::size_t right = 0;
  while (left < a.size() && right < b.size()) {
    char32_t leftPoint = 0;
    char32_t rightPoint = 0;
    const std::size_t leftLength = DecodeOne(a, left, leftPoint);
    const std::size_t rightLength = DecodeOne(b, right, rightPoint);
    // Where either side is malformed, one byte from each side is compared and both advance by one.
    if (leftLength == 0 || rightLength == 0) {
      // Malformed bytes only equal themselves.
      if (a[left] != b[right]) return false;
      ++left;
      ++right;
      continue;
    }
    // Simple folding maps one code point to one, so "ß" does not equal "SS".
    if (FoldCase(leftPoint) != FoldCase(rightPoint)) return false;
    left += leftLength;
    right += rightLength;
  }
  // Equal only when both run out together: "ab" against "abc" is false.
  return left == a.size() && right == b.size();
}

}  // namespace kendor::spreadsheet::detail

namespace kendor::spreadsheet {

std::string CaseFolded(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    char32_t point = 0;
    const std::size_t length = detail::DecodeOne(name, pos, point);
    // Malformed bytes are copied unchanged, one at a time, so no input is dropped.
    if (length == 0) {
      folded.push_back(name[pos++]);
      continue;
    }
    AppendUtf8(folded, detail::FoldCase(point));
    pos += length;
  }
  return folded;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return detail::EqualIgnoringCase(a, b);
}

}  // namespace kendor::spreadsheet
