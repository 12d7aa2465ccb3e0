// file_report.cpp -- the JSON report of one file.
#include "file_report.h"

#include <cstdio>

namespace kendor::cli {
namespace {

// Formats one FileReport as a single line of JSON and maps repair outcomes to exit statuses and
// names. JsonString escapes quotes, backslashes and control bytes, and lets every other byte,
// UTF-8 included, through unchanged. JsonCount writes a missing count as null, and JsonList joins
// escaped strings into an array. JsonReport puts them together in a fixed key order, with the exit
// status and outcome name taken from the same outcome.
std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          quoted += escaped;
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  return quoted + "\"";
}

std::string JsonCount(const std::optional<uint64_t>& count) {
  return count ? std::to_string(*count) : "null";
}

std::string JsonList(const std::vector<std::string>& lines) {
  std::string list = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) list += (i ? "," : "") + JsonString(lines[i]);
  return list + "]";
}

}  // namespace

// Only success, stop and a destination equal to the source get their own status. Every other
// outcome, kSkipped and kNotRun included, gives 1.
int ExitStatusFor(console::RepairOutcome outcome) {
  switch (outcome) {
    case console::RepairOutcome::kSucceeded:
      return kExitRepaired;
    case console::RepairOutcome::kStopped:
      return kExitStopped;
    case console::RepairOutcome::kDestinationIsSource:
      return kExitUsage;
    default:
      return kExitNotRepaired;
  }
}

// Both refusals print as "refused", though ExitStatusFor gives them 1 and 2. The return after the
// switch covers a value outside the listed enumerators.
const char* OutcomeName(console::RepairOutcome outcome) {
  switch (outcome) {
    case console::RepairOutcome::kSucceeded:
      return "repaired";
    case console::RepairOutcome::kFailed:
      return "failed";
    case console::RepairOutcome::kAborted:
      return "aborted";
    case console::RepairOutcome::kStopped:
      return "stopped";
    case console::RepairOutcome::kRefused:
    case console::RepairOutcome::kDestinationIsSource:
      return "refused";
    case console::RepairOutcome::kSkipped:
      return "skipped";
    case console::RepairOutcome::kNotRun:
      return "not repaired";
  }
  return "failed";
}

// warnings is always a number, while sheets, cells and formulas may be null.
std::string JsonReport(const FileReport& report) {
  return "{\"source\":" + JsonString(report.source) +
         ",\"destination\":" + JsonString(report.destination) + ",\"outcome\":\"" +
         OutcomeName(report.outcome) +
         "\",\"exitStatus\":" + std::to_string(ExitStatusFor(report.outcome)) +
         ",\"counts\":{\"sheets\":" + JsonCount(report.counts.sheets) +
         ",\"cells\":" + JsonCount(report.counts.cells) +
         ",\"formulas\":" + JsonCount(report.counts.formulas) +
         ",\"warnings\":" + std::to_string(report.counts.warnings) +
         "},\"elapsedMilliseconds\":" + std::to_string(report.elapsedMilliseconds) +
         ",\"messages\":" + JsonList(report.messages) + ",\"log\":" + JsonList(report.log) + "}";
}

}  // namespace kendor::cli
