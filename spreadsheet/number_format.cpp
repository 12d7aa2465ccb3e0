// number_format.cpp -- checks number format codes and keeps a workbook's codes by id.
#include "number_format.h"

#include <array>
#include <cctype>
#include <charconv>

#include "kendor/spreadsheet/spreadsheet_error.h"
#include "kendor/unicode.h"
#include "utf8.h"

namespace kendor::spreadsheet::detail {
namespace {

// A fourth ';' would make a fifth section; sections counts from 1, so "0;-0;0;@" has four and
// passes.
constexpr int kMaxSections = 4;
// Highest N accepted in [ColorN].
constexpr int kMaxColorIndex = 56;

// Lowercases byte by byte; used for case-insensitive matching of keywords and bracket contents.
std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

bool StartsWithIgnoringCase(std::string_view text, std::size_t pos, std::string_view prefix) {
  // Callers pass pos at most text.size(), so the subtraction does not wrap; the prefix must
  // already be lower case, since only the text side is lowered.
  if (text.size() - pos < prefix.size()) return false;
  return Lower(text.substr(pos, prefix.size())) == prefix;
}

// from_chars takes no leading '+', so one is dropped first; the whole text must parse as a double:
// "100", "+1.5" and "-5" pass, "" and "1x" fail.
bool IsNumberText(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Compared in lower case, so "HH" counts as a run of h; empty text is no run.
bool AllSameLetter(std::string_view text, char letter) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (std::tolower(static_cast<unsigned char>(c)) != letter) return false;
  }
  return true;
}

// Why the text between [ and ] is not a bracket the application knows.
std::optional<std::string> BracketProblem(std::string_view inside) {
  static constexpr std::array<std::string_view, 8> kColors = {"black",   "blue", "cyan",  "green",
                                                              "magenta", "red",  "white", "yellow"};
  const std::string lower = Lower(inside);
  // A named colour must match the whole bracket, so [Red] passes and [Reddish] does not.
  for (const std::string_view color : kColors) {
    if (lower == color) return std::nullopt;
  }
  // [ColorN] takes a decimal N from 1 to 56 with nothing after it: [Color3] passes; [Color],
  // [Color0], [Color57] and [Color3x] get the colour message.
  if (lower.starts_with("color")) {
    int index = 0;
    const char* first = lower.data() + 5;
    const char* last = lower.data() + lower.size();
    const auto [end, ec] = std::from_chars(first, last, index);
    if (first != last && ec == std::errc() && end == last && index >= 1 &&
        index <= kMaxColorIndex) {
      return std::nullopt;
    }
    return "[" + std::string(inside) + "] is not a colour: colours are numbered 1 to 56.";
  }
  // [h], [hh], [mm], [sss] and longer runs of one letter pass; mixed letters such as [hm] fall
  // through.
  if (AllSameLetter(lower, 'h') || AllSameLetter(lower, 'm') || AllSameLetter(lower, 's')) {
    return std::nullopt;  // elapsed hours, minutes or seconds
  }
  // Anything starting with '$' is accepted without further checks.
  if (!lower.empty() && lower.front() == '$') return std::nullopt;  // currency and locale
  // Only [DBNum1] to [DBNum4], exactly six characters.
  if (lower.starts_with("dbnum") && lower.size() == 6 && lower[5] >= '1' && lower[5] <= '4') {
    return std::nullopt;
  }
  // Two-character operators come before their one-character prefixes, so "<=5" is read as "<=" and
  // 5, not "<" and "=5". [>=100] passes; [>abc] is refused.
  for (const std::string_view op : {"<=", ">=", "<>", "<", ">", "="}) {
    if (lower.starts_with(op)) {
      if (IsNumberText(lower.substr(op.size()))) return std::nullopt;
      return "The condition [" + std::string(inside) + "] does not compare with a number.";
    }
  }
  return "[" + std::string(inside) + "] is not a colour, condition, elapsed time or locale.";
}

// Literal characters shown as they are without quotes.
bool IsPlainLiteral(char c) {
  // Digits 1 to 9 show as literals; 0 is a digit placeholder, handled before this test in the main
  // loop.
  return std::string_view("$-+/():!^&'~{}<>= ").find(c) != std::string_view::npos ||
         (c >= '1' && c <= '9');
}

// Date and time letters are accepted one at a time; their combinations are not checked.
bool IsDateLetter(char c) {
  return std::string_view("yYmMdDhHsSeGgBb").find(c) != std::string_view::npos;
}

// Length of the UTF-8 character at pos (1 for malformed bytes; the caller checks validity).
std::size_t CharLength(std::string_view code, std::size_t pos) {
  // Length from the lead byte: below 0x80 one, 110xxxxx two, 1110xxxx three, anything else four;
  // clipped to the bytes left, so pos never passes the end.
  const auto lead = static_cast<unsigned char>(code[pos]);
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : 4;
  return std::min(length, code.size() - pos);
}

// Reset at each ';': digits and '@' may not share a section, and '*' may appear once in it.
struct SectionState {
  bool hasDigits = false;
  bool hasText = false;
  bool hasFill = false;
};

}  // namespace

std::optional<std::string> NumberFormatProblem(std::string_view code) {
  const std::string quoted = "\"" + std::string(code) + "\"";
  if (!IsValidUtf8(code)) return "The number format is not valid UTF-8 text.";
  // Validity is checked first, so CharLength below only meets well-formed sequences.
  if (Utf16Length(code) > kMaxNumberFormatLength) {
    return "The number format " + quoted + " is longer than 255 characters.";
  }
  int sections = 1;
  SectionState section;
  std::size_t pos = 0;
  while (pos < code.size()) {
    const char c = code[pos];
    // Positions are 1-based byte offsets, so after a 3-byte symbol the reported position runs 2
    // past the character count.
    const std::string where = " at character " + std::to_string(pos + 1);
    if (c == ';') {
      if (++sections > kMaxSections) {
        return "The number format " + quoted + " has more than four sections.";
      }
      section = SectionState();
      ++pos;
    } else if (c == '"') {
      // Quoted text is skipped whole, so placeholders, brackets or ';' inside quotes count for
      // nothing.
      const std::size_t close = code.find('"', pos + 1);
      if (close == std::string_view::npos) {
        return "The number format " + quoted + " has an unclosed quotation" + where + ".";
      }
      pos = close + 1;
    } else if (c == '\\' || c == '_' || c == '*') {
      if (pos + 1 >= code.size()) {
        return "The number format " + quoted + " ends with '" + std::string(1, c) +
               "', which needs a character after it.";
      }
      if (c == '*') {
        if (section.hasFill) {
          return "The number format " + quoted + " repeats a fill character ('*') in one section.";
        }
        section.hasFill = true;
      }
      pos += 1 + CharLength(code, pos + 1);
    } else if (c == '[') {
      // The bracket ends at the first ']', so brackets do not nest.
      const std::size_t close = code.find(']', pos + 1);
      if (close == std::string_view::npos) {
        return "The number format " + quoted + " has an unclosed bracket" + where + ".";
      }
      if (auto problem = BracketProblem(code.substr(pos + 1, close - pos - 1))) {
        return "The number format " + quoted + " is invalid: " + *problem;
      }
      pos = close + 1;
    } else if (StartsWithIgnoringCase(code, pos, "general")) {
      pos += 7;
    } else if (StartsWithIgnoringCase(code, pos, "am/pm")) {
      pos += 5;
    } else if (StartsWithIgnoringCase(code, pos, "a/p")) {
      pos += 3;
    } else if (c == 'E' || c == 'e') {
      if (pos + 1 < code.size() && (code[pos + 1] == '+' || code[pos + 1] == '-')) {
        section.hasDigits = true;
        pos += 2;
      } else if (c == 'e') {
        pos += 1;  // era year
      } else {
        return "The number format " + quoted + " has an exponent 'E' without + or -" + where + ".";
      }
    } else if (c == '0' || c == '#' || c == '?') {
      section.hasDigits = true;
      ++pos;
    } else if (c == '@') {
      section.hasText = true;
      ++pos;
    } else if (c == '.' || c == ',' || c == '%' || IsPlainLiteral(c) || IsDateLetter(c)) {
      ++pos;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      pos += CharLength(code, pos);  // currency signs and other symbols show as they are
    } else {
      return "The number format " + quoted + " has '" + std::string(1, c) + "'" + where +
             ", which must be quoted or escaped.";
    }
    // Checked after every step, so "0@" is refused as soon as '@' is read, while "0;@" passes
    // because the ';' resets the flags.
    if (section.hasDigits && section.hasText) {
      return "The number format " + quoted + " mixes digit placeholders and '@' in one section.";
    }
  }
  return std::nullopt;
}

// An empty code and any casing of General become one spelling, so "", "general" and "GENERAL"
// share one id; other codes are kept byte for byte.
std::string NormaliseNumberFormat(std::string_view code) {
  if (code.empty() || Lower(code) == "general") return std::string(kGeneralFormat);
  return std::string(code);
}

// Interned into an empty table, General takes id 0.
FormatTable::FormatTable() { Intern(kGeneralFormat); }

// The caller holds mutex_. Ids are positions in codes_, given in order of first use; the limit
// applies only to new codes, so a known code is still found in a full table.
uint32_t FormatTable::InternLocked(std::string_view code) {
  const auto found = ids_.find(std::string(code));
  if (found != ids_.end()) return found->second;
  if (codes_.size() >= kMaxFormats) {
    throw SpreadsheetError(SpreadsheetError::Kind::kLimit,
                           "The workbook holds too many number formats.");
  }
  const auto id = static_cast<uint32_t>(codes_.size());
  codes_.emplace_back(code);
  ids_.emplace(codes_.back(), id);
  // textId_ is atomic, written under the lock and readable without it.
  if (code == kTextFormat) textId_.store(id, std::memory_order_relaxed);
  return id;
}

uint32_t FormatTable::Intern(std::string_view code) {
  const std::lock_guard lock(mutex_);
  return InternLocked(code);
}

// Keyed by the caller's exact spelling, so a spelling seen before skips normalising and checking.
// A refused code is not cached and is checked again on each call.
uint32_t FormatTable::InternChecked(std::string_view code) {
  {
    const std::lock_guard lock(mutex_);
    const auto found = checked_.find(code);
    if (found != checked_.end()) return found->second;
  }
  // Checked outside the lock: a code is checked once per spelling, and rarely twice when two
  // threads meet a new one at the same time.
  const std::string normalised = NormaliseNumberFormat(code);
  if (auto problem = NumberFormatProblem(normalised))
    throw SpreadsheetError(SpreadsheetError::Kind::kNumberFormat, *problem);
  const std::lock_guard lock(mutex_);
  // If another thread interned the same code meanwhile, InternLocked returns that id, and emplace
  // keeps any spelling entry already there.
  const uint32_t id = InternLocked(normalised);
  checked_.emplace(std::string(code), id);
  return id;
}

// No bounds check: id must come from this table since its last Renumber. Appending to the deque
// moves no element, so the reference survives later interning, but not Renumber, which replaces
// codes_.
const std::string& FormatTable::Code(uint32_t id) const {
  const std::lock_guard lock(mutex_);
  return codes_[id];
}

uint32_t FormatTable::Count() const {
  const std::lock_guard lock(mutex_);
  return static_cast<uint32_t>(codes_.size());
}

// Keeps General first and the codes in used, in used's order, and returns old id to new id; ids
// left out map to General. Codes General, A, B, C with used {3, 1} become General, C, A, and A's
// id becomes 2 and C's 1.
std::vector<uint32_t> FormatTable::Renumber(const std::vector<uint32_t>& used) {
  const std::lock_guard lock(mutex_);
  std::vector<uint32_t> newIds(codes_.size(), kGeneralId);
  std::deque<std::string> codes;
  codes.push_back(std::move(codes_[kGeneralId]));
  for (const uint32_t old : used) {
    if (old == kGeneralId) continue;
    newIds[old] = static_cast<uint32_t>(codes.size());
    codes.push_back(std::move(codes_[old]));
  }
  codes_ = std::move(codes);
  ids_.clear();
  // The spelling cache holds old ids, so it is emptied; each spelling is checked again on its next
  // use.
  checked_.clear();
  // Reset here and set again below only if the text format's code is among those kept.
  textId_.store(kGeneralId, std::memory_order_relaxed);
  for (uint32_t id = 0; id < codes_.size(); ++id) {
    ids_.emplace(codes_[id], id);
    if (codes_[id] == kTextFormat) textId_.store(id, std::memory_order_relaxed);
  }
  return newIds;
}

}  // namespace kendor::spreadsheet::detail
