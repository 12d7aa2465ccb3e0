// xml_text.h -- the pieces of SpreadsheetML text the package writer appends: escaped text,
// attribute values, numbers and cell addresses.
#ifndef KENDOR_SPREADSHEET_XML_TEXT_H
#define KENDOR_SPREADSHEET_XML_TEXT_H

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace kendor::spreadsheet::detail {

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

template <typename Integer>
void AppendInteger(std::string& out, Integer value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// How a text is stored in element content.
enum class TextEscaping : uint8_t {
  // Cell strings: readers decode _xHHHH_, so an underscore that starts such a sequence is
  // written as _x005F_ and the text reads back unchanged.
  kCellText,
  // Formulas: kept as typed; only characters XML cannot carry become _xHHHH_.
  kFormula,
};

// Appends text (valid UTF-8) as element content: &, < and > as entities; control characters,
// carriage returns, U+FFFE and U+FFFF (none of which survive an XML parser) as _xHHHH_.
void AppendXmlText(std::string& out, std::string_view text, TextEscaping escaping);

// Appends text (valid UTF-8) as a double-quoted attribute value; tabs and line breaks as
// character references so that attribute normalisation keeps them.
void AppendXmlAttribute(std::string& out, std::string_view text);

// Whether readers drop the text's leading or trailing white space unless the element says
// xml:space="preserve".
bool NeedsSpacePreserve(std::string_view text);

// Appends the shortest text that reads back as exactly this (finite) number.
void AppendNumber(std::string& out, double number);

// Appends an A1-style address; row and column are 0-based.
void AppendCellAddress(std::string& out, uint32_t row, uint32_t column);

}  // namespace kendor::spreadsheet::detail

#endif  // KENDOR_SPREADSHEET_XML_TEXT_H
