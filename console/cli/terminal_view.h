// terminal_view.h -- a repair shown on a terminal: the log on stdout, progress and questions on
// stderr.
#pragma once

#include <cstdio>
#include <string>

#include "cli_arguments.h"
#include "single_repair.h"

namespace kendor::cli {

class TerminalView : public console::RepairView {
 public:
  TerminalView(std::FILE* log, std::FILE* status);

  void AppendLog(const std::string& line) override;
  void ShowMessage(const std::string& text, bool alsoInLog) override;
  void ShowProgress(uint64_t percent) override;
  void ShowStage(uint64_t stage) override;

  // Ends a progress line that is still on screen.
  void Finish();
  // Takes the progress line off the screen (before a question).
  void ClearStatusLine();

 private:
  void DrawStatusLine();

  std::FILE* log_;
  std::FILE* status_;
  bool statusIsTerminal_;
  bool statusShown_ = false;
  bool progressStarted_ = false;
  uint64_t stage_ = 0;
  uint64_t percent_ = 0;
};

}  // namespace kendor::cli
