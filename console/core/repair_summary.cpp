// repair_summary.cpp -- recognising the engines' counting texts by their ids.
#include "repair_summary.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine_texts.h"
#include "single_repair.h"

namespace kendor::console {
namespace {

using Meaning = CountedText::Meaning;

// Pairs an engine text id with what a match of that text counts as; CountedTexts looks up each id
// of the engine's table below.
struct CountedId {
  uint16_t id;
  Meaning meaning;
};

// tessary: "Recovering worksheet "%s" ...", "Totally %I64u cell(s) added to the worksheet.".
constexpr CountedId kTessaryCounted[] = {{8, Meaning::kSheet}, {21, Meaning::kCells}};
// ombrel: "Add %lu cell(s) at row %d.", "Add formulas from row %d, column %d to row %d, column
// %d.".
constexpr CountedId kOmbrelCounted[] = {{27003, Meaning::kCells}, {27004, Meaning::kFormulaRange}};

// What the engine sends for `id`: the language's text, else the English one.
std::string EngineTextOf(const TextTable& table, uint16_t language, uint16_t id) {
  // An id missing in the run's language falls back to English; when both lookups are empty the
  // result is empty and CountedTexts leaves that text out.
  std::u16string_view text = table.Find(language, id);
  if (text.empty()) text = table.Find(kLangEnglishUS, id);
  // A string_view need not end in a terminator, so the copy into a u16string supplies the one
  // c_str needs.
  return text.empty() ? std::string() : EngineText(std::u16string(text).c_str());
}

// Each numeric conversion the matcher knows ("d", "u", "lu", "I64u") ends in 'd' or 'u'; "s" is
// the only one that does not.
bool IsNumberConversion(char last) { return last == 'd' || last == 'u'; }

// The conversion at the start of `rest` (just after '%'), or empty when it is not one the
// engines' formatter knows.
std::string_view ConversionAt(std::string_view rest) {
  // Only a prefix is compared, so with "%lux" the conversion is "lu" and the 'x' is matched later
  // as a literal.
  for (std::string_view known : {"I64u", "lu", "d", "u", "s"})
    if (rest.substr(0, known.size()) == known) return known;
  return {};
}

// Takes the literal character `expected` off the front of `text`.
bool TakeLiteral(char expected, std::string_view& text) {
  if (text.empty() || text[0] != expected) return false;
  text.remove_prefix(1);
  return true;
}

// Walks the format and the text together. A number takes the longest run of digits without
// retrying shorter ones, while %s tries every length and recurses on the rest. Whatever a failed
// branch appended to `args` is popped again.
bool MatchFrom(std::string_view format, std::string_view text, std::vector<std::string>& args) {
  while (!format.empty()) {
    // A '%' that ends the format has nothing after it and is matched as a literal '%'.
    const bool percent = format[0] == '%' && format.size() > 1;
    const std::string_view conversion =
        percent ? ConversionAt(format.substr(1)) : std::string_view();
    if (conversion.empty()) {
      // A literal; "%%" and an unknown conversion's '%' come out as one '%'.
      if (!TakeLiteral(format[0], text)) return false;
      // For example, format "100%%" against text "100%": the "%%" consumes two format characters
      // but only one '%' of the text.
      format.remove_prefix(percent && format[1] == '%' ? 2 : 1);
      continue;
    }
    const std::string_view rest = format.substr(1 + conversion.size());
    if (IsNumberConversion(conversion.back())) {
      // Only %d takes a leading minus; a text of "-" with no digits after it fails at the check
      // below.
      std::size_t length = conversion == "d" && !text.empty() && text[0] == '-' ? 1 : 0;
      const std::size_t digitsFrom = length;
      while (length < text.size() && std::isdigit(static_cast<unsigned char>(text[length])))
        ++length;
      if (length == digitsFrom) return false;
      // Kept as text; NumberAt converts it when the meaning is counted.
      args.emplace_back(text.substr(0, length));
      if (MatchFrom(rest, text.substr(length), args)) return true;
      args.pop_back();
      return false;
    }
    // With the sheet format's "%s" and the text `Recovering worksheet "A" B" ...`, the length-1
    // try "A" fails at the 'B'. The longer `A" B` then matches the rest.
    for (std::size_t length = 0; length <= text.size(); ++length) {  // %s: shortest first
      args.emplace_back(text.substr(0, length));
      if (MatchFrom(rest, text.substr(length), args)) return true;
      args.pop_back();
    }
    return false;
  }
  // The format is used up, so any text left over makes the match fail.
  return text.empty();
}

// An index past the converted parts counts as 0.
int64_t NumberAt(const std::vector<std::string>& arguments, std::size_t index) {
  if (index >= arguments.size()) return 0;
  try {
    return std::stoll(arguments[index]);
  } catch (...) {
    return 0;  // out of range: counts nothing
  }
}

// The first Add makes an unknown total known, so a reported "Add 0 cell(s)" still shows as 0 cells
// rather than being left out.
void Add(std::optional<uint64_t>& total, uint64_t amount) { total = total.value_or(0) + amount; }

}  // namespace

// The counted ids come first and the warnings after them; AddMessage stops at the first text that
// matches, so this order decides ties.
std::vector<CountedText> CountedTexts(EngineKind engine, uint16_t language) {
  const bool tessary = engine == EngineKind::kTessary;
  const TextTable& table = EngineTexts(engine);
  std::vector<CountedText> texts;
  auto add = [&](Meaning meaning, uint16_t id) {
    std::string format = EngineTextOf(table, language, id);
    if (!format.empty()) texts.push_back({meaning, std::move(format)});
  };
  if (tessary)
    for (const CountedId& counted : kTessaryCounted) add(counted.meaning, counted.id);
  else
    for (const CountedId& counted : kOmbrelCounted) add(counted.meaning, counted.id);
  // The engine's warnings are its texts numbered "Error N:" in English, whatever the language.
  for (const TextEntry& entry : table)
    if (entry.language == kLangEnglishUS && std::u16string_view(entry.text).starts_with(u"Error "))
      add(Meaning::kWarning, entry.id);
  return texts;
}

bool MatchEngineFormat(std::string_view format, std::string_view text,
                       std::vector<std::string>& arguments) {
  // A failed match leaves `arguments` as it came, whatever it held before.
  const std::size_t before = arguments.size();
  if (MatchFrom(format, text, arguments)) return true;
  arguments.resize(before);
  return false;
}

std::string_view LiteralLead(std::string_view format) {
  // find gives npos when there is no '%', and min clamps it, so the whole format is the lead; "Add
  // %lu cell(s) at row %d." gives "Add ".
  return format.substr(0, std::min(format.find('%'), format.size()));
}

RepairTally::RepairTally(EngineKind engine, uint16_t language)
    : texts_(CountedTexts(engine, language)) {
  // leadLengths_[i] belongs to texts_[i]; both are filled in the same order and never reordered.
  leadLengths_.reserve(texts_.size());
  for (const CountedText& text : texts_) leadLengths_.push_back(LiteralLead(text.format).size());
}

std::optional<Meaning> RepairTally::AddMessage(const EngineMessage& message) {
  if (message.kind != EngineMessage::Kind::kLog && message.kind != EngineMessage::Kind::kBoxedLog)
    return std::nullopt;
  const std::string_view text = message.text;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    const std::string_view format = texts_[i].format;
    // A format that starts with '%' has an empty lead and is always tried in full.
    if (!text.starts_with(format.substr(0, leadLengths_[i]))) continue;
    // Cleared for each attempt; the vector's capacity is kept for the next message.
    arguments_.clear();
    if (!MatchEngineFormat(format, text, arguments_)) continue;
    Count(texts_[i].meaning, arguments_);
    return texts_[i].meaning;
  }
  return std::nullopt;
}

void RepairTally::Count(Meaning meaning, const std::vector<std::string>& arguments) {
  switch (meaning) {
    case Meaning::kSheet:
      ++sheetLines_;
      break;
    case Meaning::kCells:
      // Each cells line adds its first number: "Add 5 cell(s) at row 3." twice gives 10.
      Add(cells_, static_cast<uint64_t>(NumberAt(arguments, 0)));
      break;
    case Meaning::kFormulaRange: {
      // "Add formulas from row 2, column 1 to row 4, column 3." gives rows 4-2+1 = 3 and columns
      // 3-1+1 = 3, so 9 cells. A range with its ends reversed gives no positive size and adds
      // nothing.
      const int64_t rows = NumberAt(arguments, 2) - NumberAt(arguments, 0) + 1;
      const int64_t columns = NumberAt(arguments, 3) - NumberAt(arguments, 1) + 1;
      if (rows > 0 && columns > 0) Add(formulas_, static_cast<uint64_t>(rows * columns));
      break;
    }
    case Meaning::kWarning:
      ++warnings_;
      break;
  }
}

RepairCounts RepairTally::Counts() const {
  RepairCounts counts;
  // A set object count wins, even one of 0, because the test is for presence. Without one, zero
  // sheet lines leave the sheets unknown instead of 0.
  counts.sheets = objects_           ? objects_
                  : sheetLines_ != 0 ? std::optional<uint64_t>(sheetLines_)
                                     : std::nullopt;
  counts.cells = cells_;
  counts.formulas = formulas_;
  counts.warnings = warnings_;
  return counts;
}

// Only known counts are joined with ", ", and the "recovered; " part appears only if one is known;
// with only 2 warnings the text is "2 warning(s)".
std::string SummaryText(const RepairCounts& counts) {
  std::string recovered;
  auto part = [&](const std::optional<uint64_t>& value, const char* what) {
    if (!value) return;
    recovered += (recovered.empty() ? "" : ", ") + GroupedNumber(*value) + " " + what;
  };
  part(counts.sheets, "sheet(s)");
  part(counts.cells, "cell(s)");
  part(counts.formulas, "shared or array formula cell(s)");
  std::string text = recovered.empty() ? std::string() : recovered + " recovered; ";
  return text + GroupedNumber(counts.warnings) + " warning(s)";
}

}  // namespace kendor::console
