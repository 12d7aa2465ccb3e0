// terminal_view.cpp -- log lines, a progress line and yes/no questions on a terminal.
#include "terminal_view.h"

#include <unistd.h>

#include "engine_messages.h"

namespace kendor::cli {

TerminalView::TerminalView(std::FILE* log, std::FILE* status, std::FILE* input, Answer answer)
    : log_(log), status_(status), input_(input), answer_(answer), statusIsTerminal_(::isatty(::fileno(status)) != 0) {}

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

bool TerminalView::Confirm(const std::string& question) {
  ClearStatusLine();
  if (answer_ != Answer::kAsk) {
    std::fprintf(status_, "%s %s\n", question.c_str(), answer_ == Answer::kYes ? "[yes]" : "[no]");
    return answer_ == Answer::kYes;
  }
  if (::isatty(::fileno(input_)) == 0) {
    std::fprintf(status_, "%s [no: not on a terminal; pass --yes to accept]\n", question.c_str());
    return false;
  }
  std::fprintf(status_, "%s [y/N] ", question.c_str());
  std::fflush(status_);
  char reply[64] = {};
  if (std::fgets(reply, sizeof reply, input_) == nullptr) return false;
  return reply[0] == 'y' || reply[0] == 'Y';
}

void TerminalView::Finish() {
  if (statusShown_) {
    std::fputs("\n", status_);
    std::fflush(status_);
    statusShown_ = false;
  }
}

}  // namespace kendor::cli
