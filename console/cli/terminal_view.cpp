// terminal_view.cpp -- log lines, a summary, a progress line and messages on a terminal.
#include "terminal_view.h"

#include <unistd.h>

#include <algorithm>

#include "engine_messages.h"
#include "interrupt_guard.h"

namespace kendor::cli {

std::string ProgressBar(uint64_t percent) {
  constexpr uint64_t kWidth = 20;
  // The percentage is capped at 100 for the bar only. For example, 50 gives 50*20/100 = 10 '#' and
  // 10 '-', and 7 gives 140/100 = 1 '#'. The text after the bar is not capped.
  const uint64_t filled = std::min<uint64_t>(percent, 100) * kWidth / 100;
  return "[" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "] " +
         console::ProgressText(percent);
}

TerminalView::TerminalView(std::FILE* out, std::FILE* status, Verbosity verbosity, bool json,
                           console::LogFile* logFile)
    : out_(out),
      status_(status),
      verbosity_(verbosity),
      json_(json),
      logFile_(logFile),
      statusIsTerminal_(::isatty(::fileno(status)) != 0) {}

void TerminalView::StartFile() {
  // This resets only the per-file record. statusShown_ and progressStarted_ carry over until
  // Finish.
  counts_ = {};
  fileLog_.clear();
  fileMessages_.clear();
  stage_ = 0;
  percent_ = 0;
  resultShown_ = false;
}

void TerminalView::ClearStatusLine() {
  if (!statusShown_) return;
  std::fputs("\r\033[K", status_);
  std::fflush(status_);
  statusShown_ = false;
}

void TerminalView::BeforeQuestion() {
  FlushOutput();
  ClearStatusLine();
}

void TerminalView::DrawStatusLine() {
  // The flag is cleared even when nothing is drawn (quiet, or not a terminal), so EndOfBatch does
  // not keep retrying.
  statusStale_ = false;
  if (!statusIsTerminal_ || verbosity_ == Verbosity::kQuiet) return;
  std::string stage = stage_ != 0 ? console::StageText(stage_) : std::string();
  // The stage text sits directly in front of the bar on the same erased line.
  std::fprintf(status_, "\r\033[K%s%s", stage.c_str(), ProgressBar(percent_).c_str());
  std::fflush(status_);
  statusShown_ = true;
}

void TerminalView::Print(const std::string& line) {
  ClearStatusLine();
  std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  // After a Ctrl-C a second one ends the program at once: nothing printed may be left behind.
  if (InterruptGuard::Interrupted()) FlushOutput();
  // The progress line comes back at the end of the batch: not once per line.
  statusStale_ = progressStarted_;
}

void TerminalView::EndOfBatch() {
  if (statusStale_) DrawStatusLine();
}

void TerminalView::AppendLog(const std::string& line) {
  // The log file gets every line whatever the verbosity. The kept copy exists only for the JSON
  // report.
  if (json_) fileLog_.push_back(line);
  if (logFile_ != nullptr) logFile_->WriteLine(line);
  if (!json_ && verbosity_ == Verbosity::kVerbose) Print(line);
}

void TerminalView::ShowMessage(const std::string& text, bool alsoInLog) {
  // Only messages that are not in the log are kept, so the report does not list a line twice.
  if (!alsoInLog) fileMessages_.push_back(text);
  // In verbose mode without --json, AppendLog has already printed this line on stdout.
  if (alsoInLog && !json_ && verbosity_ == Verbosity::kVerbose) return;  // already on the output
  FlushOutput();
  ClearStatusLine();
  std::fprintf(status_, "kendor-cli: %s\n", text.c_str());
  std::fflush(status_);
}

void TerminalView::ShowProgress(uint64_t percent) {
  // The redraw is skipped only while the same percentage is still on screen. After a Print has
  // taken the line down, the same value draws it again.
  if (percent == percent_ && statusShown_) return;
  percent_ = percent;
  progressStarted_ = true;
  DrawStatusLine();
}

void TerminalView::ShowStage(uint64_t stage) {
  if (stage == stage_) return;
  stage_ = stage;
  progressStarted_ = true;
  // In summary mode each new stage becomes a printed line, with trailing spaces and colons
  // trimmed. Once the result is out, later stages only move the status line.
  if (!json_ && verbosity_ == Verbosity::kSummary && !resultShown_) {
    std::string text = console::StageText(stage);
    Print(text.substr(0, text.find_last_not_of(" :") + 1));
  } else {
    DrawStatusLine();
  }
}

void TerminalView::ShowResult(const std::string& text, bool engineRan) {
  resultShown_ = true;
  if (json_ || verbosity_ == Verbosity::kVerbose) return;  // in the report, or already printed
  // The summary uses the counts from the last ShowCounts of this file.
  if (engineRan && verbosity_ == Verbosity::kSummary) Print(console::SummaryText(counts_));
  Print(text);
}

void TerminalView::Finish() {
  FlushOutput();
  if (statusShown_) {
    // A newline keeps the last progress line on screen instead of erasing it, and later output
    // starts below it.
    std::fputs("\n", status_);
    std::fflush(status_);
    statusShown_ = false;
  }
  progressStarted_ = false;
}

}  // namespace kendor::cli
