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
  // `input` answers questions when `answer` is kAsk and it is a terminal.
  TerminalView(std::FILE* log, std::FILE* status, std::FILE* input, Answer answer);

  void AppendLog(const std::string& line) override;
  void ShowMessage(const std::string& text, bool alsoInLog) override;
  void ShowProgress(uint64_t percent) override;
  void ShowStage(uint64_t stage) override;
  bool Confirm(const std::string& question) override;

  // Ends a progress line that is still on screen.
  void Finish();

 private:
  void ClearStatusLine();
  void DrawStatusLine();

  std::FILE* log_;
  std::FILE* status_;
  std::FILE* input_;
  Answer answer_;
  bool statusIsTerminal_;
  bool statusShown_ = false;
  bool progressStarted_ = false;
  uint64_t stage_ = 0;
  uint64_t percent_ = 0;
};

}  // namespace kendor::cli
