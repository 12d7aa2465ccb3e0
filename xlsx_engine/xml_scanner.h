// xml_scanner.h -- the tolerant byte-pattern scanner every XML part of a package is read with.
//
// It is not an XML parser: it finds elements and attributes by searching a part's bytes for
// short ASCII patterns between two positions and cuts values out by position, so truncated
// parts, missing end tags and garbage between elements still give what survives. Searches run
// with memchr over a buffered window of the part; their results are those of a search that
// steps one byte at a time. While it scans it reports the part's progress in whole per cents
// and asks the host (thinned to once per 64 KiB examined) whether to stop; after a stop answer
// every search of the part fails, so readers end their loops as if nothing more were there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "communicator.h"
#include "kendor/spreadsheet/application.h"

namespace kendor {

// Where one element lies. An element whose start tag has no ">" runs to the end of the range;
// an empty element ("/>") has its attribute end and both content bounds at the "/".
struct ElementBounds {
  uint64_t tagStart = 0;        // the "<" of the start tag
  uint64_t attributeStart = 0;  // first byte after "<" and the (possibly prefixed) name
  uint64_t attributeEnd = 0;    // the start tag's ">" (or the "/" of "/>")
  uint64_t contentStart = 0;    // first byte after the start tag
  uint64_t contentEnd = 0;      // where the end tag or the next element of the same name begins
};

class XmlPartScanner {
 public:
  static constexpr std::size_t kWindowSize = 256 * 1024;
  static constexpr uint64_t kStopQueryInterval = 64 * 1024;
  // Longest namespace prefix taken before an element name ("x:" in "<x:c").
  static constexpr std::size_t kMaxPrefixLength = 32;
  // Longest spelling of one UTF-16 unit of text that a value may use: a character reference
  // such as "&#x0000FFFF;".
  static constexpr uint64_t kMaxBytesPerTextUnit = 12;
  // Longest value ReadText cuts out: the longest text a cell can hold with every unit spelled
  // at its longest, so no such text is cut, while a value whose end is lost does not pull the
  // rest of a large part into memory.
  static constexpr uint64_t kMaxTextBytes = spreadsheet::kMaxTextLength * kMaxBytesPerTextUnit;

  // `communicator` may be null: no progress, no stop queries.
  explicit XmlPartScanner(const CCommunicator* communicator);
  ~XmlPartScanner();
  XmlPartScanner(const XmlPartScanner&) = delete;
  XmlPartScanner& operator=(const XmlPartScanner&) = delete;

  // Opens the part for reading; false when it cannot be opened (or is not a regular file).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  uint64_t Length() const { return length_; }
  // True once the host answered a stop query during a search of this part.
  bool Stopped() const { return stopped_; }

  // The first position p with start <= p <= end at which all of `pattern` can be read and
  // equals it (ASCII letters compared ignoring case when asked).
  bool FindPattern(uint64_t start, uint64_t end, std::string_view pattern, bool ignoreCase,
                   uint64_t& position);
  // The "<" of the first start tag of `name` (ignoring case, an optional "prefix:" allowed)
  // followed by white space, ">" or "/".
  bool FindTag(uint64_t start, uint64_t end, std::string_view name, uint64_t& position);
  // The "<" of the first end tag "</name>" (ignoring case, an optional "prefix:" allowed).
  bool FindEndTag(uint64_t start, uint64_t end, std::string_view name, uint64_t& position);
  bool FindElement(uint64_t start, uint64_t end, std::string_view name, ElementBounds& bounds);
  // The attribute name preceded by white space (or at position 0) and followed by white space
  // or "=", ignoring case.
  bool FindAttributeName(uint64_t start, uint64_t end, std::string_view name, uint64_t& position);
  // The first apostrophe or double quotation mark.
  bool FindQuote(uint64_t start, uint64_t end, uint64_t& position, char& quote);
  // The value of attribute `name` in the element's attribute range, decoded (UTF-8).
  bool ReadAttribute(const ElementBounds& element, std::string_view name, std::string& value);
  // `count` bytes from `start` (capped at kMaxTextBytes), up to the first zero byte, as UTF-8
  // with invalid sequences replaced, line ends made LF and the character references decoded.
  std::string ReadText(uint64_t start, uint64_t count);
  // The element's content as text.
  std::string ReadContent(const ElementBounds& element) {
    return ReadText(element.contentStart, element.contentEnd - element.contentStart);
  }

  // The part's bytes from `position` to the end of the buffered window, at least `wanted` of
  // them unless the part ends sooner; empty after a stop answer. For readers that take a
  // well-formed stretch in place and turn to the searches for anything else; they account for
  // what they examined with Consumed.
  std::string_view BytesFrom(uint64_t position, std::size_t wanted) {
    if (stopped_) return {};
    std::size_t available = 0;
    const uint8_t* bytes = View(position, wanted, available);
    return {reinterpret_cast<const char*>(bytes), available};
  }
  // Progress and the thinned stop query for `count` bytes a reader examined in place, up to
  // `position`. False once the host asked to stop.
  bool Consumed(uint64_t position, uint64_t count) { return Advance(position, count); }

 private:
  enum class TagKind { kStart, kEnd };

  // A view of the part from `position`: at least `wanted` bytes unless the part ends sooner.
  // Inline for the common case, a view inside the window.
  const uint8_t* View(uint64_t position, std::size_t wanted, std::size_t& available) {
    if (position >= windowOffset_ && position + wanted <= windowOffset_ + windowValid_) {
      available = static_cast<std::size_t>(windowOffset_ + windowValid_ - position);
      return window_.get() + (position - windowOffset_);
    }
    return Refill(position, wanted, available);
  }
  // View's other cases: the end of the part, or a window read from `position`.
  const uint8_t* Refill(uint64_t position, std::size_t wanted, std::size_t& available);
  // Accounts for `advance` bytes examined: progress and the thinned stop query. False to stop.
  bool Advance(uint64_t position, uint64_t advance);
  void ReportProgress(uint64_t position);
  bool FindTagOfKind(uint64_t start, uint64_t end, std::string_view name, TagKind kind,
                     uint64_t& position);
  // The "<" of the first start tag or end tag of `name`: one pass where the two searches
  // would look at the same bytes twice.
  bool FindStartOrEndTag(uint64_t start, uint64_t end, std::string_view name, uint64_t& position);
  // Whether a tag of `name` begins at the "<" at `position`.
  bool TagAt(uint64_t position, std::string_view name, TagKind kind);
  bool ByteAt(uint64_t position, uint8_t& byte);

  const CCommunicator* communicator_;
  int fd_ = -1;
  uint64_t length_ = 0;
  std::unique_ptr<uint8_t[]> window_;
  uint64_t windowOffset_ = 0;
  std::size_t windowValid_ = 0;
  uint64_t bytesSinceStopQuery_ = 0;
  uint64_t nextProgressAt_ = 0;  // the position at which the next whole per cent is reached
  bool stopped_ = false;
};

// Replaces the character references of `text` (UTF-8): the five named ones (exact case),
// "&#digits;" and "&#xhex;". A character above U+FFFF is produced whole (a surrogate pair in
// UTF-16); a number that names no character gives U+FFFD. Other names, a reference without
// ";" and a ";" without "&" stay as written.
std::string DecodeEntities(std::string_view text);

// Whether two texts are equal with ASCII letters compared ignoring case, as the scanner
// compares names. Inline: the cell readers compare a few short texts per cell.
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Whether `byte` is XML white space as the scanner takes it (space, tab, LF, VT, FF, CR).
constexpr bool IsScannerSpace(uint8_t byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Characters a namespace prefix may be made of ("x" in "<x:c").
constexpr bool IsScannerPrefixChar(uint8_t byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '_' || byte == '-' || byte == '.';
}

// Whether `byte` ends an element's name in a tag.
constexpr bool IsScannerTagDelimiter(uint8_t byte) {
  return IsScannerSpace(byte) || byte == '>' || byte == '/';
}

// Runs `visit` on every element `name` within [start, end], each search starting at the
// previous element's content end.
template <typename Visit>
void ForEachElement(XmlPartScanner& part, uint64_t start, uint64_t end, std::string_view name,
                    Visit visit) {
  ElementBounds bounds;
  uint64_t position = start;
  while (position <= end && part.FindElement(position, end, name, bounds)) {
    visit(bounds);
    if (bounds.contentEnd <= position) break;  // no progress: the range is exhausted
    position = bounds.contentEnd;
  }
}

}  // namespace kendor
