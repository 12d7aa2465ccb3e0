// output_session.cpp -- view, prompter, reports and the saved log of a command.
#include "output_session.h"

#include <unistd.h>

#include "destination.h"
#include "engine_messages.h"
#include "system_information.h"

namespace kendor::cli {

Verbosity ResolvedVerbosity(Verbosity verbosity, bool outputIsTerminal) {
  if (verbosity != Verbosity::kAuto) return verbosity;
  // For example, kAuto writing to a terminal gives kSummary, and kAuto piped to a file gives
  // kVerbose. An explicit choice passes through unchanged.
  return outputIsTerminal ? Verbosity::kSummary : Verbosity::kVerbose;
}

// view_ writes to &logFile_, which is declared before it and so constructed first. The prompter's
// callback captures this, so before every question it flushes stdout and takes down the view's
// status line.
OutputSession::OutputSession(const RepairArguments& arguments)
    : arguments_(arguments),
      view_(stdout, stderr,
            ResolvedVerbosity(arguments.output.verbosity, ::isatty(STDOUT_FILENO) != 0),
            arguments.output.json, &logFile_),
      prompter_(stderr, stdin, arguments.answer, [this] { view_.BeforeQuestion(); }) {}

void OutputSession::ReportFile(const std::string& source, const std::string& destination,
                               console::RepairOutcome outcome, uint64_t elapsedMilliseconds) {
  // Without --json the view prints the results itself. With --json each file is one JSON line,
  // flushed at once so that a reader of a pipe gets it as soon as the file is done.
  if (!arguments_.output.json) return;
  FileReport report{
      source,          destination,         outcome, view_.Counts(), elapsedMilliseconds,
      view_.FileLog(), view_.FileMessages()};
  std::fprintf(stdout, "%s\n", JsonReport(report).c_str());
  std::fflush(stdout);
}

std::vector<std::string> SettingInformation(const RepairArguments& arguments) {
  auto yesNo = [](bool value) { return value ? std::string("Yes") : std::string("No"); };
  // Language is read from the record that OptionsRecordFor builds, not from the arguments
  // directly.
  const TOptionsStruct record = OptionsRecordFor(arguments);
  return {
      "Setting Information:",
      "Recover &blank cells(for XLS file only): " + yesNo(arguments.blankCells),
      "Recover &array-entered formula(for XLS file only): " + yesNo(arguments.arrayFormula),
      "Recover &shared formula(for XLS file only): " + yesNo(arguments.sharedFormula),
      "&Convert and set the invalid formula as a string: " + yesNo(arguments.invalidFormulaAsText),
      "Language: " + std::to_string(record.wLangID),
      "Dire&ctory for temporary files: " + arguments.stored.tempDir,
      "I&nternal Processing Buffer Size: " + std::to_string(arguments.stored.bufSize),
      console::kSeparatorLine,
      "End of Setting Information",
      console::kSeparatorLine};
}

bool OutputSession::OpenLog(const std::vector<std::string>& repairedFiles) {
  const OutputOptions& output = arguments_.output;
  // No --log given means there is nothing to open, which counts as success.
  if (output.logFile.empty()) return true;
  // This check runs before Open, because opening a source or destination as the log would truncate
  // it.
  for (const std::string& file : repairedFiles)
    if (console::IsSameFile(file, output.logFile)) {
      std::fprintf(stderr,
                   "kendor-cli: Cannot write the log file '%s': it is '%s', a file of this "
                   "repair; name another file for the log\n",
                   output.logFile.c_str(), file.c_str());
      return false;
    }
  std::string error;
  if (!logFile_.Open(output.logFile, error)) {
    std::fprintf(stderr, "kendor-cli: %s\n", error.c_str());
    return false;
  }
  // The head is written before any repair line, because the commands call OpenLog before the
  // engine runs.
  if (output.systemInfo) {
    std::vector<std::string> information = console::SystemInformation(QUORVANE_VERSION);
    std::vector<std::string> settings = SettingInformation(arguments_);
    information.insert(information.end(), settings.begin(), settings.end());
    for (const std::string& line : console::LogInformationHead(information))
      logFile_.WriteLine(line);
  }
  return true;
}

bool OutputSession::SaveLog() {
  // When no log was opened, there is nothing to save, so this returns true.
  if (!logFile_.IsOpen()) return true;
  // The tail closes the block that OpenLog began, and only with --system-info, like the head.
  if (arguments_.output.systemInfo) logFile_.WriteLine(console::LogInformationTail());
  std::string error;
  if (logFile_.Close(error)) return true;
  std::fprintf(stderr, "kendor-cli: %s\n", error.c_str());
  return false;
}

}  // namespace kendor::cli
