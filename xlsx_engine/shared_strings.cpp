// shared_strings.cpp -- the shared-string list and the text of string items.
#include "shared_strings.h"

#include "folder_listing.h"
#include "kendor/unicode.h"

namespace kendor {
namespace {

bool Inside(uint64_t position, const std::vector<ElementBounds>& ranges) {
  for (const ElementBounds& range : ranges) {
    if (position >= range.contentStart && position < range.contentEnd) return true;
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// String items escape characters XML cannot carry as "_xHHHH_" with upper-case hex digits, as
// the application writes them (a CR is "_x000D_", a literal "_x" is "_x005F_x"): each becomes
// its character. Other spellings and surrogates stay as written.
std::string DecodeEscapedCharacters(std::string text) {
  std::size_t at = text.find("_x");
  if (at == std::string::npos) return text;
  std::string out;
  std::size_t from = 0;
  for (; at != std::string::npos && at + 7 <= text.size(); at = text.find("_x", at + 1)) {
    if (at < from || text[at + 6] != '_') continue;
    uint32_t code = 0;
    bool hex = true;
    for (std::size_t i = at + 2; i < at + 6 && hex; ++i) {
      const int digit = HexValue(text[i]);
      hex = digit >= 0;
      code = code * 16 + static_cast<uint32_t>(digit);
    }
    if (!hex || code == 0 || (code >= 0xD800 && code <= 0xDFFF)) continue;
    out.append(text, from, at - from);
    out += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
    from = at + 7;
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace

std::string ReadStringItem(XmlPartScanner& part, const ElementBounds& item) {
  std::vector<ElementBounds> phonetic;
  ForEachElement(part, item.contentStart, item.contentEnd, "rPh",
                 [&](const ElementBounds& run) { phonetic.push_back(run); });
  std::string text;
  ForEachElement(part, item.contentStart, item.contentEnd, "t", [&](const ElementBounds& t) {
    if (t.contentEnd >= t.contentStart && !Inside(t.contentStart, phonetic))
      text += DecodeEscapedCharacters(part.ReadContent(t));
  });
  return text;
}

std::size_t ReadSharedStrings(const CXLSXFile5& file, const std::string& workFolder,
                              std::vector<std::string>& strings) {
  strings.clear();
  const std::string path = FindPart(workFolder, "sharedStrings.xml", false);
  XmlPartScanner part(&file.Communicator());
  if (path.empty() || !part.Open(path)) return 0;
  ForEachElement(part, 0, part.Length(), "si",
                 [&](const ElementBounds& item) { strings.push_back(ReadStringItem(part, item)); });
  return strings.size();
}

}  // namespace kendor
