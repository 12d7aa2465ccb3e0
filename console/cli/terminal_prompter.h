// terminal_prompter.h -- questions answered by --yes/--no, or asked on the terminal, else "no".
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "cli_arguments.h"
#include "prompter.h"

namespace kendor::cli {

class TerminalPrompter : public console::Prompter {
 public:
  // Questions and the given answers go to `status`; `input` answers when `answer` is kAsk and it
  // is a terminal. `beforeAsking` clears whatever the status line shows.
  TerminalPrompter(std::FILE* status, std::FILE* input, Answer answer,
                   std::function<void()> beforeAsking = {});

  bool Confirm(console::Question which, const std::string& text) override;
  console::BatchAnswer ConfirmInBatch(console::Question which, const std::string& text) override;
  console::BoxButton ChooseButton(const std::string& text, int32_t kind,
                                  uint32_t buttonSet) override;

 private:
  // The user's reply to `text` shown with `choices`, or nothing when no one can answer.
  std::optional<std::string> AskLine(const std::string& text, const std::string& choices);
  void Note(const std::string& text, const std::string& answer);

  std::FILE* status_;
  std::FILE* input_;
  Answer answer_;
  std::function<void()> beforeAsking_;
};

}  // namespace kendor::cli
