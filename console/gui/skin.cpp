// skin.cpp -- the console's style sheet: a header band with the page buttons, emphasised
// start/stop buttons and the result line; every colour is a palette role.
#include "skin.h"

#include <QWidget>

namespace kendor::gui {
namespace {

constexpr const char* kStyleSheet = R"(
QWidget#header {
  background: palette(midlight);
  border-bottom: 1px solid palette(mid);
}
QWidget#header QPushButton, QPushButton#btnOptionsSubTab, QPushButton#btnAdvancedOptionsSubTab {
  padding: 0.4em 1.2em;
  border: 1px solid palette(mid);
  border-radius: 3px;
  background: palette(button);
  color: palette(button-text);
}
QWidget#header QPushButton:checked, QPushButton#btnOptionsSubTab:checked,
QPushButton#btnAdvancedOptionsSubTab:checked {
  background: palette(highlight);
  color: palette(highlighted-text);
  border-color: palette(highlight);
}
QPushButton#btnRepair, QPushButton#btnRepairFiles {
  font-weight: bold;
  padding: 0.3em 1.2em;
}
QLabel#labResult {
  font-weight: bold;
}
QLabel#labAppTitle {
  font-size: 16pt;
  font-weight: bold;
}
)";

}  // namespace

void ApplySkin(QWidget& window) { window.setStyleSheet(QString::fromLatin1(kStyleSheet)); }

}  // namespace kendor::gui
