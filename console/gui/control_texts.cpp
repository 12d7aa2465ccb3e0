// control_texts.cpp -- captions and hints by control name.
#include "control_texts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

namespace kendor::gui {
namespace {

QWidget* Find(QWidget& window, const char* name) {
  QWidget* control = window.findChild<QWidget*>(QString::fromLatin1(name));
  if (control == nullptr) qFatal("the window has no control %s", name);
  return control;
}

}  // namespace

void ApplyCaptions(QWidget& window, std::span<const ControlText> captions,
                   const console::Catalog& catalog) {
  for (const ControlText& caption : captions) {
    QWidget* control = Find(window, caption.name);
    const QString text = QString::fromStdString(catalog.Text(caption.section, caption.key));
    if (auto* label = qobject_cast<QLabel*>(control)) label->setText(text);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(text);
  }
}

void ApplyHints(QWidget& window, std::span<const ControlText> hints,
                const console::Catalog& catalog) {
  for (const ControlText& hint : hints)
    Find(window, hint.name)
        ->setToolTip(QString::fromStdString(catalog.Text(hint.section, hint.key)));
}

}  // namespace kendor::gui
