// prompter.cpp -- the button list of an engine box and the scripted prompter of the tests.
#include "prompter.h"

namespace kendor::console {

// Bits 0 to 10 map to buttons 1 to 11 (kYes to kHelp) in ascending bit order, and higher bits are
// ignored. For example, 0b101 gives {kYes, kOk}.
std::vector<BoxButton> OfferedButtons(uint32_t buttonSet) {
  std::vector<BoxButton> buttons;
  for (int32_t bit = 0; bit <= 10; ++bit)
    if (buttonSet & (1u << bit)) buttons.push_back(static_cast<BoxButton>(bit + 1));
  return buttons;
}

namespace {

// This pops the next scripted answer. Once the script runs out it returns `whenEmpty`, so a script
// shorter than the questions asked still runs to the end.
template <typename T>
T TakeFront(std::deque<T>& answers, T whenEmpty) {
  if (answers.empty()) return whenEmpty;
  T answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace

bool ScriptedPrompter::Confirm(Question which, const std::string& text) {
  asked.push_back({which, text});
  return TakeFront(confirmAnswers, false);
}

BatchAnswer ScriptedPrompter::ConfirmInBatch(Question which, const std::string& text) {
  asked.push_back({which, text});
  return TakeFront(batchAnswers, BatchAnswer::kNo);
}

// The box kind and button set are ignored. The scripted button is returned even when the set does
// not offer it.
BoxButton ScriptedPrompter::ChooseButton(const std::string& text, int32_t, uint32_t) {
  asked.push_back({Question::kEngineQuestion, text});
  return TakeFront(buttonAnswers, BoxButton::kCancel);
}

std::vector<std::string> ScriptedPrompter::AskedTexts() const {
  std::vector<std::string> texts;
  for (const Asked& question : asked) texts.push_back(question.text);
  return texts;
}

}  // namespace kendor::console
