// prompter.h -- every question a repair flow asks the user, answered by the front end: dialogs
// on the desktop, flags or a terminal prompt on the command line, a script in tests.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace kendor::console {

// Which question is asked; the batch keeps its "to all" answers per question.
enum class Question {
  kInvalidExtension,  // Warning 2
  kLowSpace,          // Warning 3
  kCreateFolder,      // Warning 4
  kContentMismatch,   // the source's content says it is the other kind of workbook
  kEngineQuestion,    // an engine asked for a message box with buttons
  kReplaceArchive,    // the rebuilt ZIP archive's destination exists
};

// The five buttons of a question asked during a batch run.
enum class BatchAnswer { kYes, kNo, kCancel, kNoToAll, kYesToAll };

// Buttons of an engine's question box: bit i of the button set adds button i + 1 of this list.
// The values are what the engine reads back from the record's answer field.
enum class BoxButton : int32_t {
  kNone = 0,
  kYes = 1,
  kNo = 2,
  kOk = 3,
  kCancel = 4,
  kAbort = 5,
  kRetry = 6,
  kIgnore = 7,
  kAll = 8,
  kNoToAll = 9,
  kYesToAll = 10,
  kHelp = 11,
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  // A Yes/No question; true for Yes.
  virtual bool Confirm(Question which, const std::string& text) = 0;
  // Yes, No, Cancel, No to All, Yes to All.
  virtual BatchAnswer ConfirmInBatch(Question which, const std::string& text) = 0;
  // An engine's box offering the buttons of `buttonSet`; the button chosen, kNone when the box
  // was closed without one.
  virtual BoxButton ChooseButton(const std::string& text, int32_t kind, uint32_t buttonSet) = 0;
};

// The buttons a button set offers, in their order.
std::vector<BoxButton> OfferedButtons(uint32_t buttonSet);

// Answers from a list given in advance and records every question. An exhausted list answers
// No (Cancel for an engine box).
class ScriptedPrompter : public Prompter {
 public:
  struct Asked {
    Question which;
    std::string text;
  };

  std::deque<bool> confirmAnswers;
  std::deque<BatchAnswer> batchAnswers;
  std::deque<BoxButton> buttonAnswers;
  std::vector<Asked> asked;

  bool Confirm(Question which, const std::string& text) override;
  BatchAnswer ConfirmInBatch(Question which, const std::string& text) override;
  BoxButton ChooseButton(const std::string& text, int32_t kind, uint32_t buttonSet) override;
  std::vector<std::string> AskedTexts() const;
};

}  // namespace kendor::console
