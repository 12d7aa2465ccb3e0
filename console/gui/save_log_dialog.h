// save_log_dialog.h -- the file dialog of "Save Log", with its "Include System Information" box.
#pragma once

#include <QString>

class QWidget;

namespace kendor::gui {

// Asks where to save the log (default extension "log", asks before replacing a file). The box
// starts as `includeSystemInformation` says and leaves its state there; an empty path when the
// user cancelled.
QString AskLogFile(QWidget* parent, bool& includeSystemInformation);

}  // namespace kendor::gui
