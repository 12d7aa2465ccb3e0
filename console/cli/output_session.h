// output_session.h -- what repair and batch share around the repairs: the view and prompter the
// options ask for, the per-file report and the saved log.
#pragma once

#include <string>
#include <vector>

#include "cli_arguments.h"
#include "file_report.h"
#include "saved_log.h"
#include "terminal_prompter.h"
#include "terminal_view.h"

namespace kendor::cli {

class OutputSession {
 public:
  explicit OutputSession(const RepairArguments& arguments);

  TerminalView& View() { return view_; }
  console::Prompter& Prompter() { return prompter_; }

  // Prints the file's JSON report when --json is given.
  void ReportFile(const std::string& source, const std::string& destination,
                  console::RepairOutcome outcome, uint64_t elapsedMilliseconds);
  // Opens the --log file, when one is given, and writes the information block ahead of the log
  // with --system-info; false (with a line on stderr) when it cannot be opened, or when it is
  // one of `repairedFiles` (the sources and destinations), which opening it would truncate.
  bool OpenLog(const std::vector<std::string>& repairedFiles);
  // Closes the --log file; false (with a line on stderr) when a line could not be written.
  bool SaveLog();

 private:
  const RepairArguments& arguments_;
  console::LogFile logFile_;  // before the view, which writes to it
  TerminalView view_;
  TerminalPrompter prompter_;
};

// kAuto becomes the summary on a terminal and the full log elsewhere.
Verbosity ResolvedVerbosity(Verbosity verbosity, bool outputIsTerminal);

// The settings part of the information block: the repair's options, as the options page
// names them.
std::vector<std::string> SettingInformation(const RepairArguments& arguments);

}  // namespace kendor::cli
