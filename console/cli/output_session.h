// output_session.h -- what repair and batch share around the repairs: the view and prompter the
// options ask for, the per-file report and the saved log.
#pragma once

#include <string>
#include <vector>

#include "cli_arguments.h"
#include "file_report.h"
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
  // Saves the whole log when --log is given; false (with a line on stderr) when it cannot.
  bool SaveLog();

 private:
  const RepairArguments& arguments_;
  TerminalView view_;
  TerminalPrompter prompter_;
};

// kAuto becomes the summary on a terminal and the full log elsewhere.
Verbosity ResolvedVerbosity(Verbosity verbosity, bool outputIsTerminal);

// The settings part of the information block: the repair's options, as the options page
// names them.
std::vector<std::string> SettingInformation(const RepairArguments& arguments);

}  // namespace kendor::cli
