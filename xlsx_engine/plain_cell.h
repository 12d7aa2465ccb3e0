// plain_cell.h -- one plainly written c element of a worksheet part, read in a single forward
// pass over bytes in memory.
//
// The scanner's searches read any cell, however damaged, but each search passes over the cell
// again. Most cells are written plainly, and for those one pass is enough. This reader takes a
// cell only when the searches are certain to find the same element, the same bounds and the
// same texts in it; at anything it is not sure of (a namespace prefix, a name in capitals, a
// character reference, a CR, text that is not valid UTF-8, a control byte, white space inside
// an attribute value, an unknown child, "_x" escapes in a string, the end of the bytes) it
// gives up, and the caller reads that cell with the searches.
#pragma once

#include <cstddef>
#include <string_view>

namespace kendor {

// Texts of one c element as views into the bytes it was read from. An attribute or child that
// is not there reads as empty text.
struct PlainCell {
  std::size_t tagStart = 0;    // the "<" of the start tag
  std::size_t contentEnd = 0;  // the "<" of "</c>", or the "/" of "/>" (ElementBounds's)
  // The "<row" start tags before the cell's, and the attributes of the last one (up to its
  // ">"; empty when it has none within the bytes).
  std::size_t rowTags = 0;
  std::string_view rowAttributes;
  std::string_view reference;  // r; a cell without one is never plain
  std::string_view type;       // t
  std::string_view style;      // s
  bool hasFormula = false;
  std::string_view formula;       // the f element's text
  std::string_view formulaKind;   // its t
  std::string_view formulaRange;  // its ref
  std::string_view sharedIndex;   // its si
  bool hasValue = false;
  std::string_view value;  // the v element's text
  bool hasInlineString = false;
  std::string_view inlineString;  // the text of the is element's only t
};

// Reads the first c element that the search for the next cell would find from the start of
// `bytes` (whatever comes before it, such as end tags and row tags, is passed over as that
// search does). False when there is none in `bytes` or the cell is not plain; `cell` is then
// not to be used.
bool ReadPlainCell(std::string_view bytes, PlainCell& cell);

}  // namespace kendor
