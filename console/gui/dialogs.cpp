// dialogs.cpp -- the window's boxes as Qt message boxes.
#include "dialogs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <map>
#include <vector>

namespace kendor::gui {
namespace {

const QString kTitle = QStringLiteral("Quorvane");

QMessageBox::Icon IconFor(Dialogs::Kind kind) {
  switch (kind) {
    case Dialogs::Kind::kWarning:
      return QMessageBox::Warning;
    case Dialogs::Kind::kError:
      return QMessageBox::Critical;
    case Dialogs::Kind::kInformation:
      break;
  }
  return QMessageBox::Information;
}

// The engine's box kinds: 1 warning, 2 error, 3 information, 4 confirmation, else plain.
QMessageBox::Icon IconForEngineKind(int32_t kind) {
  switch (kind) {
    case 1:
      return QMessageBox::Warning;
    case 2:
      return QMessageBox::Critical;
    case 3:
      return QMessageBox::Information;
    case 4:
      return QMessageBox::Question;
    default:
      return QMessageBox::NoIcon;
  }
}

// A button's caption: Qt's own translation of it in the current language (qtbase_*.qm, which
// the window installs), else the English caption.
QString Caption(const char* qtText, const char* english) {
  const QString translated = QCoreApplication::translate("QPlatformTheme", qtText);
  return translated == QLatin1String(qtText) ? QString::fromUtf8(english) : translated;
}

QString ButtonText(console::BoxButton button) {
  using console::BoxButton;
  switch (button) {
    case BoxButton::kYes:
      return Caption("&Yes", "&Yes");
    case BoxButton::kNo:
      return Caption("&No", "&No");
    case BoxButton::kOk:
      return Caption("OK", "OK");
    case BoxButton::kCancel:
      return Caption("Cancel", "Cancel");
    case BoxButton::kAbort:
      return Caption("Abort", "&Abort");
    case BoxButton::kRetry:
      return Caption("Retry", "&Retry");
    case BoxButton::kIgnore:
      return Caption("Ignore", "&Ignore");
    case BoxButton::kAll:
      return QStringLiteral("&All");  // Qt has no such button to translate
    case BoxButton::kNoToAll:
      return Caption("N&o to All", "N&o to All");
    case BoxButton::kYesToAll:
      return Caption("Yes to &All", "Yes to &All");
    case BoxButton::kHelp:
      return Caption("Help", "&Help");
    case BoxButton::kNone:
      break;
  }
  return {};
}

// Shows a box with the given buttons in their order; the button pressed, kNone when the box
// was closed without one. Closing stays possible whatever the buttons: Escape presses Cancel
// when it is offered (else the first button), the title bar's close answers no button.
console::BoxButton ShowButtons(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                               const std::vector<console::BoxButton>& buttons) {
  QMessageBox box(icon, kTitle, text, QMessageBox::NoButton, parent);
  std::map<QAbstractButton*, console::BoxButton> offered;
  QAbstractButton* escape = nullptr;
  for (console::BoxButton button : buttons) {
    QAbstractButton* added = box.addButton(ButtonText(button), QMessageBox::ActionRole);
    offered[added] = button;
    if (escape == nullptr || button == console::BoxButton::kCancel) escape = added;
  }
  if (escape != nullptr) box.setEscapeButton(escape);
  console::BoxButton chosen = console::BoxButton::kNone;
  QObject::connect(&box, &QMessageBox::buttonClicked, &box, [&](QAbstractButton* pressed) {
    auto found = offered.find(pressed);
    if (found != offered.end()) chosen = found->second;
  });
  box.exec();
  return chosen;
}

}  // namespace

void MessageBoxDialogs::Inform(const QString& text, Kind kind) {
  QMessageBox box(IconFor(kind), kTitle, text, QMessageBox::Ok, parent_);
  box.exec();
}

bool MessageBoxDialogs::ConfirmStop(const QString& text) {
  return ShowButtons(parent_, QMessageBox::Warning, text,
                     {console::BoxButton::kYes, console::BoxButton::kNo}) ==
         console::BoxButton::kYes;
}

bool MessageBoxDialogs::Confirm(console::Question, const std::string& text) {
  return ShowButtons(parent_, QMessageBox::Warning, QString::fromStdString(text),
                     {console::BoxButton::kYes, console::BoxButton::kNo}) ==
         console::BoxButton::kYes;
}

console::BatchAnswer MessageBoxDialogs::ConfirmInBatch(console::Question, const std::string& text) {
  using console::BoxButton;
  switch (ShowButtons(parent_, QMessageBox::Question, QString::fromStdString(text),
                      {BoxButton::kYes, BoxButton::kNo, BoxButton::kCancel, BoxButton::kNoToAll,
                       BoxButton::kYesToAll})) {
    case BoxButton::kYes:
      return console::BatchAnswer::kYes;
    case BoxButton::kNo:
      return console::BatchAnswer::kNo;
    case BoxButton::kNoToAll:
      return console::BatchAnswer::kNoToAll;
    case BoxButton::kYesToAll:
      return console::BatchAnswer::kYesToAll;
    default:
      return console::BatchAnswer::kCancel;  // Cancel, or the box closed
  }
}

console::BoxButton MessageBoxDialogs::ChooseButton(const std::string& text, int32_t kind,
                                                   uint32_t buttonSet) {
  return ShowButtons(parent_, IconForEngineKind(kind), QString::fromStdString(text),
                     console::OfferedButtons(buttonSet));
}

}  // namespace kendor::gui
