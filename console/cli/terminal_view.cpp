// terminal_view.cpp -- log lines, a progress line and yes/no questions on a terminal.
#include "terminal_view.h"

#include <unistd.h>

#include "engine_messages.h"

namespace kendor::cli {

TerminalView::TerminalView(std::FILE* log, std::FILE* status)
    : log_(log), status_(status), statusIsTerminal_(::isatty(::fileno(status)) != 0) {}

void TerminalView::ClearStatusLine() {
  if (!statusShown_) return;
  std::fputs("\r\033[K", status_);
  std::fflush(status_);
  statusShown_ = false;
}

void TerminalView::DrawStatusLine() {
  if (!statusIsTerminal_) return;
  std::string stage = stage_ != 0 ? console::StageText(stage_) : std::string();
  std::fprintf(status_, "\r\033[K%s%s", stage.c_str(), console::ProgressText(percent_).c_str());
  std::fflush(status_);
  statusShown_ = true;
}

void TerminalView::AppendLog(const std::string& line) {
  ClearStatusLine();
  std::fprintf(log_, "%s\n", line.c_str());
  std::fflush(log_);
  if (progressStarted_) DrawStatusLine();
}

void TerminalView::ShowMessage(const std::string& text, bool alsoInLog) {
  if (alsoInLog) return;  // already on the log output
  ClearStatusLine();
  std::fprintf(status_, "kendor-cli: %s\n", text.c_str());
  std::fflush(status_);
}

void TerminalView::ShowProgress(uint64_t percent) {
  if (percent == percent_ && statusShown_) return;
  percent_ = percent;
  progressStarted_ = true;
  DrawStatusLine();
}

void TerminalView::ShowStage(uint64_t stage) {
  stage_ = stage;
  progressStarted_ = true;
  DrawStatusLine();
}

void TerminalView::Finish() {
  if (statusShown_) {
    std::fputs("\n", status_);
    std::fflush(status_);
    statusShown_ = false;
  }
}

}  // namespace kendor::cli
