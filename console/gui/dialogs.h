// dialogs.h -- every box the desktop window shows: the core's questions and the window's own
// boxes, behind one interface so tests can answer them from a script.
#pragma once

#include <QString>

#include "prompter.h"

class QWidget;

namespace kendor::gui {

class Dialogs : public console::Prompter {
 public:
  enum class Kind { kInformation, kWarning, kError };
  // A box the user acknowledges with OK.
  virtual void Inform(const QString& text, Kind kind) = 0;
  // The Yes/No warning asked before a running repair or batch is stopped; true for Yes.
  virtual bool ConfirmStop(const QString& text) = 0;
};

// The boxes as Qt message boxes on top of `parent`.
class MessageBoxDialogs : public Dialogs {
 public:
  explicit MessageBoxDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Inform(const QString& text, Kind kind) override;
  bool ConfirmStop(const QString& text) override;
  bool Confirm(console::Question which, const std::string& text) override;
  console::BatchAnswer ConfirmInBatch(console::Question which, const std::string& text) override;
  console::BoxButton ChooseButton(const std::string& text, int32_t kind,
                                  uint32_t buttonSet) override;

 private:
  QWidget* parent_;
};

}  // namespace kendor::gui
