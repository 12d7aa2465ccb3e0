// terminal_prompter.cpp -- the command line's answers to the flows' questions.
#include "terminal_prompter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace kendor::cli {

using console::BatchAnswer;
using console::BoxButton;

namespace {

const char* ButtonName(BoxButton button) {
  // The table is indexed by the button's numeric value, so its twelve names must stay in the order
  // of BoxButton's values.
  static const char* const kNames[] = {"none",  "Yes",    "No",  "OK",        "Cancel",     "Abort",
                                       "Retry", "Ignore", "All", "No to All", "Yes to All", "Help"};
  return kNames[static_cast<int>(button)];
}

bool Offers(const std::vector<BoxButton>& buttons, BoxButton button) {
  return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

// The button a standing --yes or --no stands for among those offered.
BoxButton StandingChoice(const std::vector<BoxButton>& buttons, bool yes) {
  // The first offered button in this order wins. For example, --yes with {OK, Cancel} finds no Yes
  // and picks OK. --no with {Abort, Retry, Ignore} finds neither No nor Cancel and picks Abort.
  // When nothing matches, the first button offered is used, or kNone if none is offered.
  const BoxButton preferred[] = {yes ? BoxButton::kYes : BoxButton::kNo,
                                 yes ? BoxButton::kOk : BoxButton::kCancel,
                                 yes ? BoxButton::kIgnore : BoxButton::kAbort, BoxButton::kOk};
  for (BoxButton button : preferred)
    if (Offers(buttons, button)) return button;
  return buttons.empty() ? BoxButton::kNone : buttons.front();
}

}  // namespace

TerminalPrompter::TerminalPrompter(std::FILE* status, std::FILE* input, Answer answer,
                                   std::function<void()> beforeAsking)
    : status_(status), input_(input), answer_(answer), beforeAsking_(std::move(beforeAsking)) {}

void TerminalPrompter::Note(const std::string& text, const std::string& answer) {
  // This clears the progress line, so the note starts on a clean line of its own.
  if (beforeAsking_) beforeAsking_();
  std::fprintf(status_, "%s [%s]\n", text.c_str(), answer.c_str());
  std::fflush(status_);
}

std::optional<std::string> TerminalPrompter::AskLine(const std::string& text,
                                                     const std::string& choices) {
  // With a standing answer, the question and that answer are printed. nullopt tells the caller to
  // use answer_.
  if (answer_ != Answer::kAsk) {
    Note(text, answer_ == Answer::kYes ? "yes" : "no");
    return std::nullopt;
  }
  // When the answer is kAsk but no terminal can reply, callers see nullopt with answer_ still
  // kAsk, which they take as "no".
  if (::isatty(::fileno(input_)) == 0) {
    Note(text, "no: not on a terminal; pass --yes to accept");
    return std::nullopt;
  }
  if (beforeAsking_) beforeAsking_();
  std::fprintf(status_, "%s [%s] ", text.c_str(), choices.c_str());
  std::fflush(status_);
  char reply[64] = {};
  // End of input gives an empty reply rather than nullopt, and callers take that as "no". A reply
  // longer than 63 bytes is cut, and the rest stays unread in input.
  if (std::fgets(reply, sizeof reply, input_) == nullptr) return std::string();
  std::string line(reply);
  // Everything from the first line end is dropped, so "yes\r\n" becomes "yes".
  line.erase(std::find_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }),
             line.end());
  return line;
}

bool TerminalPrompter::Confirm(console::Question, const std::string& text) {
  std::optional<std::string> reply = AskLine(text, "y/N");
  if (!reply) return answer_ == Answer::kYes;
  // Only a reply starting with y or Y confirms. An empty reply or "n" gives false.
  return !reply->empty() && (reply->front() == 'y' || reply->front() == 'Y');
}

BatchAnswer TerminalPrompter::ConfirmInBatch(console::Question, const std::string& text) {
  std::optional<std::string> reply =
      AskLine(text, "y=yes, n=no, c=cancel, N=no to all, Y=yes to all; default n");
  if (!reply) return answer_ == Answer::kYes ? BatchAnswer::kYes : BatchAnswer::kNo;
  // Case matters: "y" is yes, while "Y" is yes to all and "N" is no to all. "c" and "C" both
  // cancel. Anything else, including an empty reply, is kNo.
  if (*reply == "y" || *reply == "yes") return BatchAnswer::kYes;
  if (*reply == "Y") return BatchAnswer::kYesToAll;
  if (*reply == "N") return BatchAnswer::kNoToAll;
  if (*reply == "c" || *reply == "C") return BatchAnswer::kCancel;
  return BatchAnswer::kNo;
}

BoxButton TerminalPrompter::ChooseButton(const std::string& text, int32_t, uint32_t buttonSet) {
  const std::vector<BoxButton> buttons = console::OfferedButtons(buttonSet);
  std::string choices;
  for (std::size_t i = 0; i < buttons.size(); ++i)
    choices += (i ? ", " : "") + std::to_string(i + 1) + "=" + ButtonName(buttons[i]);
  // This is checked before AskLine so that a button is chosen here, rather than AskLine answering
  // nullopt.
  if (answer_ != Answer::kAsk || ::isatty(::fileno(input_)) == 0) {
    BoxButton chosen = StandingChoice(buttons, answer_ == Answer::kYes);
    Note(text, ButtonName(chosen));
    return chosen;
  }
  std::optional<std::string> reply = AskLine(text, choices);
  // atoi gives 0 for text that is not a number, which yields kNone. For example, "2" picks
  // buttons[1].
  std::size_t number = reply ? static_cast<std::size_t>(std::atoi(reply->c_str())) : 0;
  return number >= 1 && number <= buttons.size() ? buttons[number - 1] : BoxButton::kNone;
}

}  // namespace kendor::cli
