// screenshot_driver.cpp -- opens the desktop window on the display it is given, drives each page
// and saves what the screen shows: a repair finished (real engines, a corpus workbook), a batch
// in progress, both options sub-pages, the About page, the Repair page on a dark palette, the
// search window with its results, and the main and search windows in German and Japanese. Run
// by scripts/screenshots.sh.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine_libraries.h"
#include "fake_engines.h"
#include "main_window.h"
#include "search_window.h"

using namespace kendor;

namespace {

// Boxes are answered at once and printed, so nothing waits for a person.
class QuietDialogs : public gui::Dialogs {
 public:
  void Inform(const QString& text, Kind) override { std::printf("box: %s\n", qPrintable(text)); }
  bool ConfirmStop(const QString&) override { return true; }
  bool Confirm(console::Question, const std::string&) override { return true; }
  console::BatchAnswer ConfirmInBatch(console::Question, const std::string&) override {
    return console::BatchAnswer::kYes;
  }
  console::BoxButton ChooseButton(const std::string&, int32_t, uint32_t) override {
    return console::BoxButton::kOk;
  }
};

// What the X server shows of the window, frame excluded.
bool Shoot(QWidget& window, const QString& folder, const char* name) {
  QTest::qWait(300);  // let the window manager-less server paint
  QPixmap shot = window.screen()->grabWindow(window.winId());
  if (shot.isNull()) shot = window.grab();
  const QString path = QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
  const bool saved = shot.save(path);
  std::printf("%s %s\n", saved ? "saved" : "NOT SAVED", qPrintable(path));
  return saved;
}

template <typename Widget>
Widget* Control(QWidget& window, const char* name) {
  return window.findChild<Widget*>(QString::fromLatin1(name));
}

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Button, QColor(60, 60, 64));
  dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  dark.setColor(QPalette::Midlight, QColor(70, 70, 74));
  dark.setColor(QPalette::Mid, QColor(90, 90, 94));
  dark.setColor(QPalette::Highlight, QColor(38, 110, 180));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  return dark;
}

bool RepairFinished(const QString& folder, const QString& source) {
  std::string error;
  auto engines = console::EngineLibraries::Open(console::EngineLibraries::DefaultFolder(), error);
  if (!engines) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  QuietDialogs dialogs;
  gui::MainWindow window(engines->Entries(), engines->SpreadsheetVersion(), dialogs);
  window.SetDesktopOpener([](const QUrl&) { return true; });
  window.show();
  Control<QLineEdit>(window, "txtSrcFile")->setText(source);
  QTemporaryDir scratch;  // the repaired workbook is not kept beside the pictures
  Control<QLineEdit>(window, "txtDstFile")
      ->setText(scratch.filePath(QStringLiteral("repaired.xlsx")));
  QSignalSpy finished(&window, &gui::MainWindow::repairFinished);
  Control<QPushButton>(window, "btnRepair")->click();
  if (!finished.wait(120000)) return false;
  bool saved = Shoot(window, folder, "1-repair-finished");
  window.ShowPage(3);
  saved &= Shoot(window, folder, "3-options");
  window.ShowOptionsSubPage(2);
  saved &= Shoot(window, folder, "4-advanced-options");
  window.ShowPage(4);
  saved &= Shoot(window, folder, "5-about");
  // A dark desktop palette: the skin takes its colours from it.
  QApplication::setPalette(DarkPalette());
  window.setStyleSheet(window.styleSheet());  // re-resolve palette(...) in the style sheet
  window.ShowPage(1);
  saved &= Shoot(window, folder, "6-repair-finished-dark");
  return saved;
}

// A stand-in engine: the first file is quick, the second runs until it is stopped.
int32_t BatchEngine(EngineCallback callback, void* context) {
  static int call = 0;
  const bool quick = call++ == 0;
  for (uint8_t percent = 10;; percent = percent < 60 ? percent + 1 : 60) {
    const char16_t line[] = u"Reading the workbook's sheets...";
    callback(ENG_MSG_PROGRESS, reinterpret_cast<uintptr_t>(&percent), context);
    if (percent == 12) callback(ENG_MSG_LOG, reinterpret_cast<uintptr_t>(line), context);
    if (quick && percent == 60) return 1;
    if (callback(ENG_MSG_QUERY_STOP, 0, context) != 0) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool BatchInProgress(const QString& folder, const QStringList& sources) {
  QuietDialogs dialogs;
  console::testing::fakeEngineScript = BatchEngine;
  gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
  window.show();
  for (const QString& source : sources) window.AddBatchFile(source);
  window.ShowPage(2);
  auto* list = Control<QTreeWidget>(window, "FileList");
  list->resizeColumnToContents(0);
  list->resizeColumnToContents(1);
  QSignalSpy finished(&window, &gui::MainWindow::batchFinished);
  Control<QPushButton>(window, "btnRepairFiles")->click();
  const bool running = QTest::qWaitFor(
      [&] { return list->topLevelItem(0)->text(2) == QStringLiteral("Successful"); }, 20000);
  QTest::qWait(400);
  const bool saved = running && Shoot(window, folder, "2-batch-in-progress");
  Control<QPushButton>(window, "btnRepairFiles")->click();  // stop, answered Yes
  return saved && finished.wait(20000);
}

// Runs a search under `folder` in the window, with the advanced criteria shown.
bool SearchIn(gui::SearchWindow& search, const QString& folder) {
  search.show();
  Control<QComboBox>(search, "cmbDirectory")->setEditText(folder);
  if (!Control<QWidget>(search, "palAdvOptions")->isVisible())
    Control<QPushButton>(search, "btnAdvOptions")->click();
  QSignalSpy ended(&search, &gui::SearchWindow::searchEnded);
  Control<QPushButton>(search, "btnSearch")->click();
  if (ended.isEmpty() && !ended.wait(20000)) return false;
  auto* list = Control<QTreeWidget>(search, "fl");
  if (list->topLevelItemCount() > 0) list->topLevelItem(0)->setSelected(true);
  return true;
}

// The search window, then every page of the main window and the search window in German and in
// Japanese, switched while the windows are open.
bool SearchAndLanguages(const QString& folder, const QStringList& sources) {
  QApplication::setPalette(QApplication::style()->standardPalette());  // light again
  QuietDialogs dialogs;
  gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
  window.show();
  for (const QString& source : sources) window.AddBatchFile(source);
  Control<QLineEdit>(window, "txtSrcFile")->setText(sources.first());
  auto* search = window.findChild<gui::SearchWindow*>(QStringLiteral("SearchForm"));
  const QString searched = QFileInfo(sources.first()).absolutePath();
  bool saved = SearchIn(*search, searched) && Shoot(*search, folder, "7-search-window");
  search->hide();  // without a window manager it would cover the main window's pictures
  auto* languages = Control<QComboBox>(window, "cmbLang");
  for (const auto& [languageString, prefix] :
       {std::pair{"DEU", "8-de"}, std::pair{"JPN", "9-ja"}}) {
    languages->setCurrentIndex(languages->findData(QString::fromLatin1(languageString)));
    const QString name = QString::fromLatin1(prefix);
    saved &= SearchIn(*search, searched) &&
             Shoot(*search, folder, qPrintable(name + QStringLiteral("-search-window")));
    search->hide();
    window.ShowPage(1);
    saved &= Shoot(window, folder, qPrintable(name + QStringLiteral("-repair")));
    window.ShowPage(2);
    saved &= Shoot(window, folder, qPrintable(name + QStringLiteral("-batch")));
    window.ShowPage(3);
    window.ShowOptionsSubPage(1);
    saved &= Shoot(window, folder, qPrintable(name + QStringLiteral("-options")));
    window.ShowOptionsSubPage(2);
    saved &= Shoot(window, folder, qPrintable(name + QStringLiteral("-advanced-options")));
    window.ShowPage(4);
    saved &= Shoot(window, folder, qPrintable(name + QStringLiteral("-about")));
  }
  search->hide();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 4) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SOURCE BATCH_SOURCE...\n", argv[0]);
    return 2;
  }
  const QString folder = arguments.at(1);
  bool ok = RepairFinished(folder, arguments.at(2));
  ok &= BatchInProgress(folder, arguments.mid(3));
  ok &= SearchAndLanguages(folder, arguments.mid(3));
  return ok ? 0 : 1;
}
