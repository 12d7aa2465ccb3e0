// main.cpp -- kendor: the desktop repair console.
#include <QApplication>
#include <QIcon>
#include <QTimer>

#include "dialogs.h"
#include "engine_libraries.h"
#include "main_window.h"
#include "termination_signals.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvane"));
  QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
  // Ties the window to the installed desktop entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvane.Kendor"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.quorvane.Kendor")));
  kendor::gui::MessageBoxDialogs dialogs;
  std::string error;
  auto engines = kendor::console::EngineLibraries::Open(
      kendor::console::EngineLibraries::DefaultFolder(), error);
  if (!engines) {
    // Without its engines the console cannot work: say which one is missing and end.
    dialogs.Inform(QString::fromStdString(error), kendor::gui::Dialogs::Kind::kError);
    return 1;
  }
  kendor::gui::MainWindow window(engines->Entries(), engines->SpreadsheetVersion(), dialogs);
  dialogs.SetParent(&window);
  kendor::gui::TerminationSignals terminationSignals;
  QObject::connect(&terminationSignals, &kendor::gui::TerminationSignals::received, &window,
                   &kendor::gui::MainWindow::CloseUnattended);
  window.show();
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  // Once the window is shown: a source on the command line starts its repair at once.
  QTimer::singleShot(0, &window, [&window, arguments] { window.StartFromCommandLine(arguments); });
  // Once the window is up: the update check, in the background.
  QTimer::singleShot(0, &window, [&window] { window.StartUpdateCheckIfWanted(); });
  return QApplication::exec();
}
