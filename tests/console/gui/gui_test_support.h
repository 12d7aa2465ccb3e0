// gui_test_support.h -- what the desktop window's tests share: boxes answered from a script,
// and controls found by their names.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>

#include "dialogs.h"

namespace kendor::testing {

// Answers every box from a script and records what was shown.
class ScriptedDialogs : public gui::Dialogs {
 public:
  console::ScriptedPrompter prompter;
  std::deque<bool> stopAnswers;
  QStringList informed;
  QStringList stopQuestions;
  std::function<void()> onButtonAsked;

  void Inform(const QString& text, Kind) override { informed << text; }
  bool ConfirmStop(const QString& text) override {
    stopQuestions << text;
    if (stopAnswers.empty()) return false;
    const bool answer = stopAnswers.front();
    stopAnswers.pop_front();
    return answer;
  }
  bool Confirm(console::Question which, const std::string& text) override {
    return prompter.Confirm(which, text);
  }
  console::BatchAnswer ConfirmInBatch(console::Question which, const std::string& text) override {
    return prompter.ConfirmInBatch(which, text);
  }
  console::BoxButton ChooseButton(const std::string& text, int32_t kind,
                                  uint32_t buttonSet) override {
    if (onButtonAsked) onButtonAsked();
    return prompter.ChooseButton(text, kind, buttonSet);
  }
};

template <typename Widget>
Widget* Control(QWidget& window, const char* name) {
  auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
  if (widget == nullptr) qFatal("no control %s", name);
  return widget;
}

}  // namespace kendor::testing
