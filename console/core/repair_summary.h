// repair_summary.h -- what one repair recovered, tallied from the engine's messages and counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_messages.h"
#include "repair_job.h"

namespace kendor::console {

// A count is empty when the engine did not report it: ombrel does not name its sheets in the
// log, and neither engine counts single formulas.
struct RepairCounts {
  std::optional<uint64_t> sheets;
  std::optional<uint64_t> cells;
  std::optional<uint64_t> formulas;  // cells under the shared and array formula ranges logged
  uint64_t warnings = 0;             // the engine's "Error N:" texts: things it skipped or ignored

  bool operator==(const RepairCounts&) const = default;
};

// One engine text the tally counts, as the engine words it in the run's language.
struct CountedText {
  enum class Meaning { kSheet, kCells, kFormulaRange, kWarning };
  Meaning meaning;
  std::string format;  // printf-style, UTF-8, line breaks as "\n"
};

// The literal text a format's every match begins with: up to its first '%'.
std::string_view LiteralLead(std::string_view format);

// The texts of `engine` that carry counts, looked up by their ids in `language` with the
// engine's own fallback to English.
std::vector<CountedText> CountedTexts(EngineKind engine, uint16_t language);

// Matches `text` against a printf-style `format` of the engines (%s, %d, %u, %lu, %I64u, %%);
// the converted parts are appended to `arguments`.
bool MatchEngineFormat(std::string_view format, std::string_view text,
                       std::vector<std::string>& arguments);

// Tallies one engine run. Log texts are recognised by the engine's numbered texts in the
// language the run asked for, so a run counts the same in every language.
class RepairTally {
 public:
  RepairTally() = default;  // recognises no text; only the object count
  RepairTally(EngineKind engine, uint16_t language);

  // A log or boxed log message; others are ignored. Returns what the message counted as, if
  // anything.
  std::optional<CountedText::Meaning> AddMessage(const EngineMessage& message);
  // The engine's closing object count: tessary counts the worksheets it wrote.
  void SetObjectCount(uint64_t count) { objects_ = count; }
  RepairCounts Counts() const;

 private:
  void Count(CountedText::Meaning meaning, const std::vector<std::string>& arguments);

  std::vector<CountedText> texts_;
  // Every log message is tried against each text: those whose literal lead the message lacks
  // are passed over without matching, and the arguments' room is kept from one to the next.
  // Lengths, not views: a tally is moved, and a short format's characters move with it.
  std::vector<std::size_t> leadLengths_;
  std::vector<std::string> arguments_;
  uint64_t sheetLines_ = 0;
  std::optional<uint64_t> objects_;
  std::optional<uint64_t> cells_;
  std::optional<uint64_t> formulas_;
  uint64_t warnings_ = 0;
};

// "2 sheet(s), 1,200 cell(s), 40 shared or array formula cell(s) recovered; 0 warning(s)", leaving
// out what is unknown.
std::string SummaryText(const RepairCounts& counts);

}  // namespace kendor::console
