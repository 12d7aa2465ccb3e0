// xml_scanner.cpp -- pattern searches over a buffered window of one XML part.
#include "xml_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "kendor/unicode.h"

namespace kendor {
namespace {

constexpr std::array<uint8_t, 256> MakeFoldTable() {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    table[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
  }
  return table;
}
constexpr std::array<uint8_t, 256> kFold = MakeFoldTable();

bool IsAsciiLetter(uint8_t byte) { return kFold[byte] >= 'A' && kFold[byte] <= 'Z'; }

// The scanner's patterns are a few bytes long: a loop beats a call to memcmp.
bool ExactlyEqual(const uint8_t* bytes, std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (bytes[i] != static_cast<uint8_t>(pattern[i])) return false;
  }
  return true;
}

bool FoldedEqual(const uint8_t* bytes, std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (kFold[bytes[i]] != kFold[static_cast<uint8_t>(pattern[i])]) return false;
  }
  return true;
}

// Most searches of a cell end within a few bytes (the "<" of the next tag): below a few dozen
// bytes a loop beats a call to memchr.
const uint8_t* FindByte(const uint8_t* from, const uint8_t* stop, uint8_t byte) {
  constexpr std::ptrdiff_t kShortRange = 32;
  if (stop - from > kShortRange)
    return static_cast<const uint8_t*>(std::memchr(from, byte, stop - from));
  for (; from < stop; ++from) {
    if (*from == byte) return from;
  }
  return nullptr;
}

// The first of `count` candidate positions in `bytes` where `pattern` matches; every candidate
// has the whole pattern readable. Searches with memchr on the pattern's first byte (both cases
// of a letter when case is ignored) and compares the rest only there.
const uint8_t* SearchWindow(const uint8_t* bytes, std::size_t count, std::string_view pattern,
                            bool ignoreCase) {
  const auto first = static_cast<uint8_t>(pattern[0]);
  const std::string_view rest = pattern.substr(1);
  const uint8_t* const stop = bytes + count;
  if (!ignoreCase || !IsAsciiLetter(first)) {
    for (const uint8_t* from = bytes; from < stop;) {
      auto* hit = FindByte(from, stop, first);
      if (hit == nullptr) return nullptr;
      if (ignoreCase ? FoldedEqual(hit + 1, rest) : ExactlyEqual(hit + 1, rest)) {
        return hit;
      }
      from = hit + 1;
    }
    return nullptr;
  }
  const uint8_t upper = kFold[first];
  const auto lower = static_cast<uint8_t>(upper - 'A' + 'a');
  // Each case's next occurrence is searched again only once the scan has used it, so a case
  // that never occurs costs one memchr per window, not one per candidate.
  auto next = [stop](const uint8_t* from, uint8_t byte) {
    return static_cast<const uint8_t*>(std::memchr(from, byte, stop - from));
  };
  const uint8_t* nextUpper = next(bytes, upper);
  const uint8_t* nextLower = next(bytes, lower);
  while (nextUpper != nullptr || nextLower != nullptr) {
    const uint8_t* hit = nextUpper == nullptr   ? nextLower
                         : nextLower == nullptr ? nextUpper
                                                : std::min(nextUpper, nextLower);
    if (FoldedEqual(hit + 1, rest)) return hit;
    if (hit == nextUpper) nextUpper = next(hit + 1, upper);
    if (hit == nextLower) nextLower = next(hit + 1, lower);
  }
  return nullptr;
}

// A character reference as UTF-8: &#0; names no character either, like a surrogate.
void AppendReferencedCharacter(std::string& out, uint32_t codePoint) {
  AppendUtf8(out, codePoint == 0 ? char32_t{0xFFFD} : char32_t{codePoint});
}

// Digits of `base` from the start of `digits`; reading stops at the first other character.
// Saturates instead of wrapping, so a long run of digits names no character.
uint32_t ReadReferenceNumber(std::string_view digits, int base) {
  uint64_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && kFold[static_cast<uint8_t>(c)] >= 'A' &&
               kFold[static_cast<uint8_t>(c)] <= 'F') {
      digit = kFold[static_cast<uint8_t>(c)] - 'A' + 10;
    } else {
      break;
    }
    if (digit >= base) break;
    value = std::min<uint64_t>(value * base + digit, 0xFFFFFFFFu);
  }
  return static_cast<uint32_t>(value);
}

// The replacement of the reference `name` (between "&" and ";"), or false for a name without
// a rule.
bool ReferenceReplacement(std::string_view name, std::string& out) {
  if (name == "lt") {
    out.push_back('<');
  } else if (name == "gt") {
    out.push_back('>');
  } else if (name == "amp") {
    out.push_back('&');
  } else if (name == "apos") {
    out.push_back('\'');
  } else if (name == "quot") {
    out.push_back('"');
  } else if (name.size() >= 2 && name[0] == '#' && name[1] == 'x') {
    AppendReferencedCharacter(out, ReadReferenceNumber(name.substr(2), 16));
  } else if (name[0] == '#') {
    AppendReferencedCharacter(out, ReadReferenceNumber(name.substr(1), 10));
  } else {
    return false;
  }
  return true;
}

// Line ends as an XML reader delivers them: CR LF and a lone CR become LF. A CR written as a
// character reference survives, since references are decoded afterwards.
void NormaliseLineEnds(std::string& text) {
  if (text.find('\r') == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out.push_back('\n');
    }
  }
  text = std::move(out);
}

}  // namespace

std::string DecodeEntities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t mark = std::string::npos;  // where the open reference's "&" sits in `out`
  for (char c : text) {
    if (c == '&') {
      mark = out.size();
      out.push_back(c);
    } else if (c == ';' && mark != std::string::npos) {
      const std::string name = out.substr(mark + 1);
      std::string replacement;
      if (!name.empty() && ReferenceReplacement(name, replacement)) {
        out.resize(mark);
        out += replacement;
      } else {
        out.push_back(c);
      }
      mark = std::string::npos;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

XmlPartScanner::XmlPartScanner(const CCommunicator* communicator)
    : communicator_(communicator), window_(new uint8_t[kWindowSize]) {}

XmlPartScanner::~XmlPartScanner() { Close(); }

bool XmlPartScanner::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  length_ = static_cast<uint64_t>(info.st_size);
  return true;
}

void XmlPartScanner::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  length_ = 0;
  windowValid_ = 0;
  windowOffset_ = 0;
  bytesSinceStopQuery_ = 0;
  nextProgressAt_ = 0;
  stopped_ = false;
}

const uint8_t* XmlPartScanner::Refill(uint64_t position, std::size_t wanted,
                                      std::size_t& available) {
  available = 0;
  if (fd_ < 0 || position >= length_) return nullptr;
  const uint64_t need = std::min<uint64_t>({wanted, kWindowSize, length_ - position});
  if (position >= windowOffset_ && position + need <= windowOffset_ + windowValid_) {
    available = static_cast<std::size_t>(windowOffset_ + windowValid_ - position);
    return window_.get() + (position - windowOffset_);
  }
  windowOffset_ = position;
  windowValid_ = 0;
  while (windowValid_ < kWindowSize) {
    const ssize_t got = ::pread(fd_, window_.get() + windowValid_, kWindowSize - windowValid_,
                                static_cast<off_t>(position + windowValid_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of the part, or a read error: the part ends here for the scan
    windowValid_ += static_cast<std::size_t>(got);
  }
  available = windowValid_;
  return window_.get();
}

void XmlPartScanner::ReportProgress(uint64_t position) {
  // Whole per cents, rising only: a reader that looks back inside an element does not make the
  // gauge flicker, and between two per cents this is one comparison.
  if (communicator_ == nullptr || length_ == 0 || position < nextProgressAt_) return;
  const uint64_t percent = std::min<uint64_t>(position, length_) * 100 / length_;
  nextProgressAt_ = percent >= 100 ? UINT64_MAX : ((percent + 1) * length_ + 99) / 100;
  communicator_->SendProgress(static_cast<uint8_t>(percent));
}

bool XmlPartScanner::Advance(uint64_t position, uint64_t advance) {
  ReportProgress(position);
  bytesSinceStopQuery_ += advance;
  if (bytesSinceStopQuery_ < kStopQueryInterval) return true;
  bytesSinceStopQuery_ = 0;
  if (communicator_ != nullptr && communicator_->QueryStop()) stopped_ = true;
  return !stopped_;
}

bool XmlPartScanner::FindPattern(uint64_t start, uint64_t end, std::string_view pattern,
                                 bool ignoreCase, uint64_t& position) {
  if (pattern.empty() || start > end || stopped_) return false;
  ReportProgress(start);
  const std::size_t k = pattern.size();
  uint64_t from = start;
  while (from <= end) {
    std::size_t available = 0;
    const uint8_t* bytes = View(from, k, available);
    if (available < k) return false;
    const uint64_t lastCandidate = std::min<uint64_t>(end, from + available - k);
    const auto candidates = static_cast<std::size_t>(lastCandidate - from + 1);
    if (const uint8_t* hit = SearchWindow(bytes, candidates, pattern, ignoreCase)) {
      position = from + static_cast<uint64_t>(hit - bytes);
      return Advance(position, position - from);
    }
    if (!Advance(lastCandidate + 1, candidates)) return false;
    from = lastCandidate + 1;
  }
  return false;
}

bool XmlPartScanner::ByteAt(uint64_t position, uint8_t& byte) {
  std::size_t available = 0;
  const uint8_t* bytes = View(position, 1, available);
  if (available == 0) return false;
  byte = bytes[0];
  return true;
}

bool XmlPartScanner::TagAt(uint64_t position, std::string_view name, TagKind kind) {
  const std::size_t nameStart = kind == TagKind::kStart ? 1 : 2;
  std::size_t available = 0;
  const uint8_t* bytes =
      View(position, nameStart + kMaxPrefixLength + 1 + name.size() + 1, available);
  auto nameAt = [&](std::size_t offset) {
    if (offset + name.size() >= available || !FoldedEqual(bytes + offset, name)) return false;
    const uint8_t next = bytes[offset + name.size()];
    return kind == TagKind::kStart ? IsScannerTagDelimiter(next) : next == '>';
  };
  if (nameAt(nameStart)) return true;
  std::size_t colon = nameStart;
  while (colon < available && colon - nameStart < kMaxPrefixLength && IsScannerPrefixChar(bytes[colon]))
    ++colon;
  return colon > nameStart && colon < available && bytes[colon] == ':' && nameAt(colon + 1);
}

bool XmlPartScanner::FindTagOfKind(uint64_t start, uint64_t end, std::string_view name,
                                   TagKind kind, uint64_t& position) {
  const std::string_view opener = kind == TagKind::kStart ? "<" : "</";
  uint64_t from = start;
  uint64_t candidate = 0;
  while (FindPattern(from, end, opener, false, candidate)) {
    if (TagAt(candidate, name, kind)) {
      position = candidate;
      return true;
    }
    from = candidate + 1;
  }
  return false;
}

bool XmlPartScanner::FindStartOrEndTag(uint64_t start, uint64_t end, std::string_view name,
                                       uint64_t& position) {
  uint64_t from = start;
  uint64_t candidate = 0;
  while (FindPattern(from, end, "<", false, candidate)) {
    uint8_t next = 0;
    if (TagAt(candidate, name, TagKind::kStart) ||
        (ByteAt(candidate + 1, next) && next == '/' && TagAt(candidate, name, TagKind::kEnd))) {
      position = candidate;
      return true;
    }
    from = candidate + 1;
  }
  return false;
}

bool XmlPartScanner::FindTag(uint64_t start, uint64_t end, std::string_view name,
                             uint64_t& position) {
  return FindTagOfKind(start, end, name, TagKind::kStart, position);
}

bool XmlPartScanner::FindEndTag(uint64_t start, uint64_t end, std::string_view name,
                                uint64_t& position) {
  return FindTagOfKind(start, end, name, TagKind::kEnd, position);
}

bool XmlPartScanner::FindElement(uint64_t start, uint64_t end, std::string_view name,
                                 ElementBounds& bounds) {
  uint64_t tag = 0;
  if (!FindTag(start, end, name, tag)) return false;
  // The name may carry a prefix: the attributes start after the first delimiter.
  uint64_t nameEnd = tag + 1 + name.size();
  {
    std::size_t available = 0;
    const uint8_t* bytes = View(tag, 1 + kMaxPrefixLength + 1 + name.size() + 1, available);
    std::size_t i = 1;
    while (i < available && !IsScannerTagDelimiter(bytes[i])) ++i;
    nameEnd = tag + i;
  }
  bounds.tagStart = tag;
  bounds.attributeStart = nameEnd;
  uint64_t close = 0;
  if (!FindPattern(bounds.attributeStart, end, ">", false, close)) {
    if (stopped_) return false;
    bounds.attributeEnd = bounds.contentStart = bounds.contentEnd = end;
    return true;
  }
  uint8_t before = 0;
  if (close > 0 && ByteAt(close - 1, before) && before == '/') {
    bounds.attributeEnd = bounds.contentStart = bounds.contentEnd = close - 1;
    return true;
  }
  bounds.attributeEnd = close;
  bounds.contentStart = close + 1;
  // The content ends at whichever comes first: the end tag or the next start tag of the name.
  uint64_t found = 0;
  bounds.contentEnd = FindStartOrEndTag(close + 1, end, name, found) ? found : end;
  return true;
}

bool XmlPartScanner::FindAttributeName(uint64_t start, uint64_t end, std::string_view name,
                                       uint64_t& position) {
  uint64_t from = start;
  uint64_t candidate = 0;
  while (FindPattern(from, end, name, true, candidate)) {
    uint8_t byte = 0;
    bool counts = true;
    if (candidate > 0) {
      if (!ByteAt(candidate - 1, byte)) return false;
      counts = IsScannerSpace(byte);
    }
    if (counts) {
      if (!ByteAt(candidate + name.size(), byte)) return false;
      if (IsScannerSpace(byte) || byte == '=') {
        position = candidate;
        return true;
      }
    }
    from = candidate + 1;
  }
  return false;
}

bool XmlPartScanner::FindQuote(uint64_t start, uint64_t end, uint64_t& position, char& quote) {
  if (stopped_) return false;
  ReportProgress(start);
  uint64_t from = start;
  while (from <= end) {
    std::size_t available = 0;
    const uint8_t* bytes = View(from, 1, available);
    if (available == 0) return false;
    const auto count = static_cast<std::size_t>(std::min<uint64_t>(available, end - from + 1));
    for (std::size_t i = 0; i < count; ++i) {
      if (bytes[i] == '"' || bytes[i] == '\'') {
        position = from + i;
        quote = static_cast<char>(bytes[i]);
        return Advance(position, i);
      }
    }
    if (!Advance(from + count, count)) return false;
    from += count;
  }
  return false;
}

bool XmlPartScanner::ReadAttribute(const ElementBounds& element, std::string_view name,
                                   std::string& value) {
  uint64_t at = 0;
  if (!FindAttributeName(element.attributeStart, element.attributeEnd, name, at)) return false;
  uint64_t equals = 0;
  if (!FindPattern(at + name.size(), element.attributeEnd, "=", false, equals)) return false;
  uint64_t open = 0;
  char quote = 0;
  if (!FindQuote(equals + 1, element.attributeEnd, open, quote)) return false;
  uint64_t close = 0;
  if (!FindPattern(open + 1, element.attributeEnd, std::string_view(&quote, 1), false, close)) {
    if (stopped_) return false;
    close = element.attributeEnd;
  }
  if (close < open + 1) return false;
  value = ReadText(open + 1, close - open - 1);
  return true;
}

std::string XmlPartScanner::ReadText(uint64_t start, uint64_t count) {
  count = std::min(count, kMaxTextBytes);
  std::string raw;
  while (count > 0) {
    std::size_t available = 0;
    const uint8_t* bytes = View(start, static_cast<std::size_t>(count), available);
    if (available == 0) break;  // the rest cannot be read: the value ends here
    const auto take = static_cast<std::size_t>(std::min<uint64_t>(available, count));
    const void* zero = std::memchr(bytes, 0, take);
    const std::size_t useful = zero != nullptr ? static_cast<const uint8_t*>(zero) - bytes : take;
    raw.append(reinterpret_cast<const char*>(bytes), useful);
    if (zero != nullptr) break;
    start += take;
    count -= take;
  }
  if (!IsValidUtf8(raw)) raw = Utf16ToUtf8(Utf8ToUtf16(raw));
  NormaliseLineEnds(raw);
  return DecodeEntities(raw);
}

}  // namespace kendor
