// file_drop.h -- accepts local files dropped from the desktop onto a widget.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QWidget;

namespace kendor::gui {

// Installed on a widget (for a list, on its viewport): files dropped there are handed to
// `dropped` as local paths in the drop's order; drops without local files are refused.
class FileDropFilter : public QObject {
 public:
  FileDropFilter(QWidget* target, std::function<void(const QStringList&)> dropped);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const QStringList&)> dropped_;
};

}  // namespace kendor::gui
