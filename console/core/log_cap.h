// log_cap.h -- how much of an engine's log a repair keeps: repeated lines of one kind are
// counted, not stored, past a cap per sheet, so that the log costs what the input is worth.
//
// A crafted package of a few kilobytes can make an engine send millions of lines (a row of ten
// million empty cells, an element nested a million deep), each the same complaint about another
// cell. The first lines of a kind say what happened; the rest only how often. Every front end
// shows the repair through the same engine sink, so the terminal, --log, --json and the desktop
// log all get the capped log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine_messages.h"

namespace kendor::console {

// Lines of one kind a sheet shows before the rest of that kind are only counted.
constexpr uint64_t kLinesKeptPerKind = 100;

// The kind of a log text: the text with every word that holds a digit masked as "#". Numbers,
// cell addresses ("XFD1048576", "$A$1"), row and column counts, member names ("sheet12.xml") and
// CRCs differ from one line of a complaint to the next; the words around them do not.
std::string LineKind(std::string_view text);

class LogCap {
 public:
  // Counts the message; true when it is to be shown: anything but a log line, a boxed log line
  // or a message box, and those while their kind (lone separators being one kind) has been
  // shown fewer than kLinesKeptPerKind times in this sheet.
  bool Admit(const EngineMessage& message);
  // Ends the sheet: how many lines of each kind past the cap were not shown, in the order the
  // kinds reached the cap (message boxes aside: the same text came as a boxed line). The next
  // sheet starts with no kind seen.
  std::vector<uint64_t> EndSheet();

 private:
  std::unordered_map<std::string, uint64_t> seen_;  // by kind: lines this sheet
  std::vector<std::string> overflowing_;            // kinds past the cap, in order
  std::string key_;                                 // the current message's kind
};

}  // namespace kendor::console
