// xml_text.cpp -- escaping that costs one table look-up a byte when nothing needs escaping.
#include "xml_text.h"

#include <array>
#include <charconv>
#include <cstring>
#include <system_error>

#include "kendor/a1_address.h"

namespace kendor::spreadsheet::detail {
namespace {

// Bytes that may need more than a copy in element content.
enum ByteClass : uint8_t {
  kPlain = 0,
  kEntity = 1,      // & < >
  kControl = 2,     // C0 controls but tab and line feed, and carriage return
  kUnderscore = 3,  // may start an _xHHHH_ sequence
  kLeadEF = 4,      // may start U+FFFE or U+FFFF
};

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 0x20; ++c) classes[c] = kControl;
  classes['\t'] = kPlain;
  classes['\n'] = kPlain;
  classes['&'] = kEntity;
  classes['<'] = kEntity;
  classes['>'] = kEntity;
  classes['_'] = kUnderscore;
  classes[0xEF] = kLeadEF;
  return classes;
}
constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// "_xHHHH_" at pos, which a reader would decode.
bool StartsEscapeSequence(std::string_view text, std::size_t pos) {
  if (pos + 7 > text.size() || text[pos + 1] != 'x' || text[pos + 6] != '_') return false;
  return IsHexDigit(text[pos + 2]) && IsHexDigit(text[pos + 3]) && IsHexDigit(text[pos + 4]) &&
         IsHexDigit(text[pos + 5]);
}

void AppendCodeEscape(std::string& out, uint32_t codePoint) {
  const char escaped[] = {'_',
                          'x',
                          kHexDigits[(codePoint >> 12) & 0xF],
                          kHexDigits[(codePoint >> 8) & 0xF],
                          kHexDigits[(codePoint >> 4) & 0xF],
                          kHexDigits[codePoint & 0xF],
                          '_'};
  out.append(escaped, sizeof escaped);
}

// Returns how many bytes at text[pos] were consumed after appending their escaped form, or 0
// when the byte at pos is to be copied as it is.
std::size_t AppendEscaped(std::string& out, std::string_view text, std::size_t pos,
                          TextEscaping escaping) {
  const char c = text[pos];
  switch (kByteClasses[static_cast<uint8_t>(c)]) {
    case kEntity:
      out.append(c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;");
      return 1;
    case kControl:
      AppendCodeEscape(out, static_cast<uint8_t>(c));
      return 1;
    case kUnderscore:
      if (escaping != TextEscaping::kCellText || !StartsEscapeSequence(text, pos)) return 0;
      out.append("_x005F_");
      return 1;
    case kLeadEF:
      // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
      if (pos + 2 < text.size() && static_cast<uint8_t>(text[pos + 1]) == 0xBF &&
          (static_cast<uint8_t>(text[pos + 2]) & 0xFE) == 0xBE) {
        AppendCodeEscape(out, 0xFFFE | (static_cast<uint8_t>(text[pos + 2]) & 1));
        return 3;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view text, TextEscaping escaping) {
  std::size_t copied = 0;  // text before this is in out
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (kByteClasses[static_cast<uint8_t>(text[pos])] == kPlain) {
      ++pos;
      continue;
    }
    out.append(text.data() + copied, pos - copied);
    const std::size_t consumed = AppendEscaped(out, text, pos, escaping);
    if (consumed == 0) {
      copied = pos;
      ++pos;
    } else {
      pos += consumed;
      copied = pos;
    }
  }
  out.append(text.data() + copied, text.size() - copied);
}

void AppendXmlAttribute(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    switch (c) {
      case '"':
        out.append("&quot;");
        break;
      case '\t':
        out.append("&#9;");
        break;
      case '\n':
        out.append("&#10;");
        break;
      case '\r':
        out.append("&#13;");
        break;
      default:
        if (kByteClasses[static_cast<uint8_t>(c)] == kPlain || c == '_') {
          out.push_back(c);
        } else {
          const std::size_t consumed = AppendEscaped(out, text, pos, TextEscaping::kFormula);
          if (consumed == 0) {
            out.push_back(c);
          } else {
            pos += consumed - 1;
          }
        }
    }
  }
  out.push_back('"');
}

bool NeedsSpacePreserve(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  return !text.empty() && (isSpace(text.front()) || isSpace(text.back()));
}

void AppendNumber(std::string& out, double number) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, result.ptr);
}

void AppendCellAddress(std::string& out, uint32_t row, uint32_t column) {
  AppendA1Cell(out, static_cast<int32_t>(row) + 1, static_cast<int32_t>(column) + 1);
}

}  // namespace kendor::spreadsheet::detail
