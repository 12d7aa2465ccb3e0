// save_log_dialog.cpp -- Qt's own file dialog (not the desktop's, which takes no extra control)
// with the check box below its controls.
#include "save_log_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

namespace kendor::gui {

QString AskLogFile(QWidget* parent, bool& includeSystemInformation) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("Log files (*.log)"));
  dialog.setDefaultSuffix(QStringLiteral("log"));
  auto* include = new QCheckBox(QStringLiteral("Include S&ystem Information"), &dialog);
  include->setObjectName(QStringLiteral("chkIncludeSysInfo"));
  include->setToolTip(QStringLiteral("Include system information in the log file"));
  include->setChecked(includeSystemInformation);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(include, grid->rowCount(), 0, 1, grid->columnCount());
  const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  includeSystemInformation = include->isChecked();
  return accepted ? dialog.selectedFiles().first() : QString();
}

}  // namespace kendor::gui
