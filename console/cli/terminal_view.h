// terminal_view.h -- repairs shown on a terminal: the log or a summary on stdout, progress and
// messages on stderr. It also keeps the file's log lines for --json and writes every line to the
// --log file as it comes.
//
// Standard output goes through stdio's buffer: flushed at line ends on a terminal, in blocks
// elsewhere, and always before anything goes to stderr, before a question, at the end of each
// file and, once Ctrl-C was pressed, after every line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli_arguments.h"
#include "repair_summary.h"
#include "saved_log.h"
#include "single_repair.h"

namespace kendor::cli {

class TerminalView : public console::RepairView {
 public:
  // `verbosity` must be resolved (not kAuto); with `json` nothing of the log reaches `out`, and
  // the file's log is kept for the report; every line goes to `logFile` when it is given.
  TerminalView(std::FILE* out, std::FILE* status, Verbosity verbosity, bool json,
               console::LogFile* logFile = nullptr);

  void AppendLog(const std::string& line) override;
  void ShowMessage(const std::string& text, bool alsoInLog) override;
  void ShowProgress(uint64_t percent) override;
  void ShowStage(uint64_t stage) override;
  void ShowResult(const std::string& text, bool engineRan) override;
  void ShowCounts(const console::RepairCounts& counts) override { counts_ = counts; }
  // Puts the progress line back under the lines printed since it was taken down.
  void EndOfBatch() override;

  // Whether result lines are printed on their own (not part of a printed log or a report).
  bool PrintsResults() const { return !json_ && verbosity_ != Verbosity::kVerbose; }

  // Starts the record of the next file.
  void StartFile();
  const std::vector<std::string>& FileLog() const { return fileLog_; }
  console::RepairCounts Counts() const { return counts_; }
  // Messages shown for the current file that are not in its log (refusals).
  const std::vector<std::string>& FileMessages() const { return fileMessages_; }

  // Ends a progress line that is still on screen.
  void Finish();
  // Takes the progress line off the screen.
  void ClearStatusLine();
  // Before a question: everything printed is out, and the progress line is down.
  void BeforeQuestion();

 private:
  void DrawStatusLine();
  void Print(const std::string& line);
  // Before a line of stderr: what stdout holds goes first, should both reach the same file.
  void FlushOutput() { std::fflush(out_); }

  std::FILE* out_;
  std::FILE* status_;
  Verbosity verbosity_;
  bool json_;
  console::LogFile* logFile_;
  bool statusIsTerminal_;
  bool statusShown_ = false;
  bool statusStale_ = false;  // lines were printed since the progress line was taken down
  bool progressStarted_ = false;
  bool resultShown_ = false;  // the file's last line is out: later stages only move the bar
  uint64_t stage_ = 0;
  uint64_t percent_ = 0;
  console::RepairCounts counts_;
  std::vector<std::string> fileLog_;
  std::vector<std::string> fileMessages_;
};

// "[##########----------] 50% completed": the progress bar of the status line.
std::string ProgressBar(uint64_t percent);

}  // namespace kendor::cli
