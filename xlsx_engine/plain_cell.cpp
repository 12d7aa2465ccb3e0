// plain_cell.cpp -- the one-pass reading of a plainly written cell.
//
// Why each rule keeps the searches' result: they take the first ">" after a tag's name as its
// end and find attribute names by a preceding white space, so attribute values here hold no
// ">" and no white space; they find children and the cell's end at the next "<" that starts a
// tag of the name, so text here holds no "<" and every tag is one of a few known plain forms;
// they decode references, line ends and invalid UTF-8 in texts, so texts here have none of
// those and come out unchanged.
#include "plain_cell.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "kendor/unicode.h"
#include "xml_scanner.h"

namespace kendor {
namespace {

uint8_t ByteAt(std::string_view bytes, std::size_t i) { return static_cast<uint8_t>(bytes[i]); }

// Classes of bytes, looked up once per byte of a cell.
enum ByteClass : uint8_t {
  // White space between attributes and children that needs no second look: a CR would, since
  // the searches take it as white space while a text reading turns it into a line end.
  kLayoutSpace = 1,
  // What an attribute value may hold here: printable ASCII without white space, quotes,
  // markup or references.
  kValueByte = 2,
  kNameByte = 4,
  // ASCII a text reading keeps as it is, but "<", which ends the text.
  kTextByte = 8,
};

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (int i = 0; i < 256; ++i) {
    const auto byte = static_cast<uint8_t>(i);
    uint8_t bits = 0;
    if (byte == ' ' || byte == '\t' || byte == '\n') bits |= kLayoutSpace;
    if (byte > ' ' && byte < 0x7F && byte != '"' && byte != '\'' && byte != '<' && byte != '>' &&
        byte != '&')
      bits |= kValueByte;
    if (IsScannerPrefixChar(byte) || byte == ':') bits |= kNameByte;
    if ((byte >= ' ' && byte < 0x80 && byte != '<' && byte != '&') || byte == '\t' || byte == '\n')
      bits |= kTextByte;
    classes[i] = bits;
  }
  return classes;
}
constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

bool Is(uint8_t byte, ByteClass byteClass) { return (kByteClasses[byte] & byteClass) != 0; }
bool IsLayoutSpace(uint8_t byte) { return Is(byte, kLayoutSpace); }
bool IsPlainValueByte(uint8_t byte) { return Is(byte, kValueByte); }
bool IsNameByte(uint8_t byte) { return Is(byte, kNameByte); }

// Attribute names are compared as the searches compare them: ASCII letters ignoring case.
bool IsName(std::string_view name, std::string_view wanted) {
  if (name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != wanted[i]) return false;
  }
  return true;
}

// An attribute a reader wants, and where its value goes. The searches read the first
// attribute of a name: later ones change nothing.
struct WantedAttribute {
  std::string_view name;
  std::string_view* value;
  bool taken = false;
};

void Take(std::span<WantedAttribute> wanted, std::string_view name, std::string_view value) {
  for (WantedAttribute& attribute : wanted) {
    if (!attribute.taken && IsName(name, attribute.name)) {
      *attribute.value = value;
      attribute.taken = true;
    }
  }
}

// The literals are a few bytes long: a loop beats a call to memcmp.
bool SkipLiteral(std::string_view bytes, std::size_t& i, std::string_view literal) {
  if (bytes.size() - i < literal.size()) return false;
  for (std::size_t k = 0; k < literal.size(); ++k) {
    if (bytes[i + k] != literal[k]) return false;
  }
  i += literal.size();
  return true;
}

void SkipLayoutSpace(std::string_view bytes, std::size_t& i) {
  while (i < bytes.size() && IsLayoutSpace(ByteAt(bytes, i))) ++i;
}

// The attributes of a start tag, from the delimiter after its name up to its ">" or "/>",
// keeping the wanted ones. Leaves `i` on the ">" or the "/".
bool ReadAttributes(std::string_view bytes, std::size_t& i, bool& empty,
                    std::span<WantedAttribute> wanted) {
  for (;;) {
    const std::size_t spaceStart = i;
    SkipLayoutSpace(bytes, i);
    if (i + 1 >= bytes.size()) return false;
    if (bytes[i] == '>') {
      empty = false;
      return true;
    }
    if (bytes[i] == '/') {
      empty = true;
      return bytes[i + 1] == '>';
    }
    if (i == spaceStart) return false;  // the searches find only names after white space
    const std::size_t nameStart = i;
    while (i < bytes.size() && IsNameByte(ByteAt(bytes, i))) ++i;
    if (i == nameStart || i + 1 >= bytes.size() || bytes[i] != '=') return false;
    const char quote = bytes[i + 1];
    if (quote != '"' && quote != '\'') return false;
    const std::string_view name = bytes.substr(nameStart, i - nameStart);
    i += 2;
    const std::size_t valueStart = i;
    while (i < bytes.size() && IsPlainValueByte(ByteAt(bytes, i))) ++i;
    if (i >= bytes.size() || bytes[i] != quote) return false;
    Take(wanted, name, bytes.substr(valueStart, i - valueStart));
    ++i;
  }
}

// A start tag whose attributes do not matter; false unless it has content.
bool SkipStartTag(std::string_view bytes, std::size_t& i) {
  bool empty = false;
  if (!ReadAttributes(bytes, i, empty, {}) || empty) return false;
  ++i;
  return true;
}

// Text up to the next "<" that a text reading gives back unchanged.
bool ReadText(std::string_view bytes, std::size_t& i, std::string_view& text) {
  const std::size_t start = i;
  bool wide = false;
  for (; i < bytes.size(); ++i) {
    const uint8_t byte = ByteAt(bytes, i);
    if (Is(byte, kTextByte)) continue;
    if (byte == '<') {
      text = bytes.substr(start, i - start);
      return !wide || IsValidUtf8(text);
    }
    if (byte < 0x80) return false;  // a reference, a CR, a zero or another control byte
    wide = true;
  }
  return false;
}

// The text of an element whose start tag has been read, and its end tag.
bool ReadTextUntil(std::string_view bytes, std::size_t& i, std::string_view endTag,
                   std::string_view& text) {
  return ReadText(bytes, i, text) && SkipLiteral(bytes, i, endTag);
}

// An f element from the delimiter after its name.
bool ReadFormula(std::string_view bytes, std::size_t& i, PlainCell& cell) {
  bool empty = false;
  WantedAttribute wanted[] = {
      {"t", &cell.formulaKind}, {"ref", &cell.formulaRange}, {"si", &cell.sharedIndex}};
  if (!ReadAttributes(bytes, i, empty, wanted)) return false;
  cell.hasFormula = true;
  if (empty) {
    i += 2;
    return true;
  }
  ++i;
  return ReadTextUntil(bytes, i, "</f>", cell.formula);
}

// A v element from the delimiter after its name.
bool ReadValue(std::string_view bytes, std::size_t& i, PlainCell& cell) {
  cell.hasValue = true;
  return SkipStartTag(bytes, i) && ReadTextUntil(bytes, i, "</v>", cell.value);
}

// An is element with one t from the delimiter after its name. Its text must not hold "_x",
// which string items use to escape characters.
bool ReadInlineString(std::string_view bytes, std::size_t& i, PlainCell& cell) {
  if (!SkipStartTag(bytes, i)) return false;
  SkipLayoutSpace(bytes, i);
  if (!SkipLiteral(bytes, i, "<t") || i >= bytes.size() ||
      !IsScannerTagDelimiter(ByteAt(bytes, i)) || !SkipStartTag(bytes, i) ||
      !ReadTextUntil(bytes, i, "</t>", cell.inlineString) ||
      cell.inlineString.find("_x") != std::string_view::npos) {
    return false;
  }
  SkipLayoutSpace(bytes, i);
  cell.hasInlineString = true;
  return SkipLiteral(bytes, i, "</is>");
}

// The children of a c element up to its "</c>"; at most one of each.
bool ReadChildren(std::string_view bytes, std::size_t& i, PlainCell& cell) {
  for (;;) {
    SkipLayoutSpace(bytes, i);
    if (i + 1 >= bytes.size() || bytes[i] != '<') return false;
    if (bytes[i + 1] == '/') {
      cell.contentEnd = i;
      return SkipLiteral(bytes, i, "</c>");
    }
    const std::size_t nameStart = i + 1;
    i = nameStart;
    while (i < bytes.size() && IsScannerPrefixChar(ByteAt(bytes, i))) ++i;
    if (i >= bytes.size() || !IsScannerTagDelimiter(ByteAt(bytes, i))) return false;
    const std::string_view name = bytes.substr(nameStart, i - nameStart);
    bool read = false;
    if (name == "f" && !cell.hasFormula) {
      read = ReadFormula(bytes, i, cell);
    } else if (name == "v" && !cell.hasValue) {
      read = ReadValue(bytes, i, cell);
    } else if (name == "is" && !cell.hasInlineString) {
      read = ReadInlineString(bytes, i, cell);
    }
    if (!read) return false;
  }
}

// The offset of the next "<c" start tag, passing over every other "<" as the search for a cell
// does, and noting the row tags among them. False at a tag with a namespace prefix, a "<C" or
// the end of the bytes.
bool FindCellTag(std::string_view bytes, std::size_t& i, PlainCell& cell) {
  for (;;) {
    // An empty part's view may have no bytes behind it at all: memchr must not see it.
    if (i >= bytes.size()) return false;
    const void* hit = std::memchr(bytes.data() + i, '<', bytes.size() - i);
    if (hit == nullptr) return false;
    i = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
    std::size_t end = i + 1;
    while (end < bytes.size() && IsScannerPrefixChar(ByteAt(bytes, end))) ++end;
    if (end >= bytes.size() || bytes[end] == ':') return false;
    if (end == i + 2 && (bytes[i + 1] == 'c' || bytes[i + 1] == 'C') &&
        IsScannerTagDelimiter(ByteAt(bytes, end))) {
      return bytes[i + 1] == 'c';
    }
    if (end == i + 4 && bytes.compare(i + 1, 3, "row") == 0) {
      ++cell.rowTags;
      const std::size_t close = bytes.find('>', end);
      cell.rowAttributes =
          close == std::string_view::npos ? std::string_view() : bytes.substr(end, close - end);
    }
    ++i;
  }
}

}  // namespace

bool ReadPlainCell(std::string_view bytes, PlainCell& cell) {
  cell = PlainCell{};
  std::size_t i = 0;
  if (!FindCellTag(bytes, i, cell)) return false;
  cell.tagStart = i;
  i += 2;
  bool empty = false;
  WantedAttribute wanted[] = {{"r", &cell.reference}, {"t", &cell.type}, {"s", &cell.style}};
  if (!ReadAttributes(bytes, i, empty, wanted) || !wanted[0].taken) return false;
  if (empty) {
    cell.contentEnd = i;
    return true;
  }
  ++i;
  return ReadChildren(bytes, i, cell);
}

}  // namespace kendor
