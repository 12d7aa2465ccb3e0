// The search window driven through its controls on a folder of files built for it, its use
// from the Repair and Batch pages, and the languages: the language list, a switch that changes
// the texts of the open windows, the language the engines are given, and help per language.
#include <sys/stat.h>
#include <utime.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <ctime>
#include <set>

#include "engine_messages.h"
#include "fake_engines.h"
#include "gui_test_support.h"
#include "languages.h"
#include "main_window.h"
#include "search_window.h"

using namespace kendor;
using console::testing::fakeEngineCalls;
using console::testing::fakeEngineScript;
using kendor::testing::Control;
using kendor::testing::ScriptedDialogs;

namespace {

// Writes exactly `size` bytes of 'x', so a file's size in the results is known in advance. A file
// that cannot be opened stops the whole run through qFatal rather than failing one test later. The
// file is closed when `file` goes out of scope.
void WriteFile(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(QByteArray(size, 'x'));
}

// Sets both the access and the modification time to `days` whole days before now. For example, 40
// days is 40 * 86400 = 3,456,000 seconds earlier. The return value of utime is not checked.
void SetModifiedDaysAgo(const QString& path, int days) {
  const std::time_t then = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  const utimbuf times{then, then};
  ::utime(QFile::encodeName(path).constData(), &times);
}

// The names listed in the results, as "folder-relative path".
std::set<QString> Listed(QWidget& window, const QString& root) {
  // A std::set both sorts the names and drops duplicates, so the caller can compare it with a
  // sorted expected list.
  std::set<QString> names;
  auto* list = Control<QTreeWidget>(window, "fl");
  for (int row = 0; row < list->topLevelItemCount(); ++row)
    names.insert(QDir(root).relativeFilePath(
        QDir(list->topLevelItem(row)->text(1)).filePath(list->topLevelItem(row)->text(0))));
  return names;
}

// Starts a search with the window's controls as they are and waits until it has ended.
bool SearchAndWait(gui::SearchWindow& window) {
  // The spy must exist before the click, or an emission made during the click would be missed.
  QSignalSpy ended(&window, &gui::SearchWindow::searchEnded);
  QTest::mouseClick(Control<QPushButton>(window, "btnSearch"), Qt::LeftButton);
  // A search of a small folder may already have ended during the click; waiting then would time
  // out on a second emission that never comes. So a recorded emission counts as done.
  return !ended.isEmpty() || ended.wait(20000);
}

// Runs `drive` on the search window once its modal loop is running.
void WhenSearchWindowShown(const std::function<void(gui::SearchWindow&)>& drive) {
  // The queued call runs on the next turn of the event loop, which is the modal loop the following
  // button click starts. So this must be called before that click.
  QTimer::singleShot(0, [drive] {
    auto* window = qobject_cast<gui::SearchWindow*>(QApplication::activeModalWidget());
    if (window == nullptr) qFatal("the search window is not shown");
    drive(*window);
  });
}

}  // namespace

// Qt Test runs the private slots in the order declared: initTestCase once, then init before each
// test function.
class SearchLanguageTest : public QObject {
  Q_OBJECT

 private:
  // XDG_CONFIG_HOME is pointed here, so settings stay in a temporary folder.
  QTemporaryDir config_;
  // The folder the searches walk. Its files are made once in initTestCase and shared by every
  // test.
  QTemporaryDir files_;
  QString Path(const char* relative) const { return files_.filePath(QString::fromUtf8(relative)); }

 private slots:
  void initTestCase() {
    QVERIFY(config_.isValid() && files_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    // The language list's names are in the user's language: English here.
    qputenv("LC_ALL", "en_US.UTF-8");
    // The search's fixture: workbooks of several sizes, dates and attributes, and a text file.
    QVERIFY(QDir(files_.path()).mkdir(QStringLiteral("sub")));
    // The sizes are chosen around the size criteria: 1024, 2048, 3 * 1024 and 20 * 1024 bytes.
    // "notes.txt" is the one file that no workbook mask matches.
    WriteFile(Path("a.xlsx"), 2048);
    WriteFile(Path("big.xls"), 20 * 1024);
    WriteFile(Path("sub/deep.xlsm"), 1024);
    WriteFile(Path("notes.txt"), 5 * 1024);
    // The leading dot is what makes this file hidden; the "hidden" row expects it alone.
    WriteFile(Path(".hidden.xlsx"), 1024);
    WriteFile(Path("readonly.xls"), 3 * 1024);
    // Without any write bit the file is read-only; the "read-only" row expects only this file.
    QVERIFY(QFile::setPermissions(Path("readonly.xls"), QFile::ReadOwner | QFile::ReadGroup));
    WriteFile(Path("old.xlsx"), 1024);
    // Forty days falls outside the 30-day window of the "modified within 30 days" row.
    SetModifiedDaysAgo(Path("old.xlsx"), 40);
  }

  void init() {
    // Removes this ini file under the redirected config home before each test, so no test sees
    // what an earlier one left there.
    QFile::remove(config_.filePath(QStringLiteral("Quorvane/kendor.ini")));
    fakeEngineCalls.clear();
    // Resets the fake engines' recorded calls and any script, so each test starts with the plain
    // fake behaviour.
    fakeEngineScript = nullptr;
  }

  void searchCriteriaThroughTheControls_data() {
    // Each row pairs a function that sets controls on the window with the sorted relative names
    // that the search should list.
    QTest::addColumn<std::function<void(QWidget&)>>("set");
    QTest::addColumn<QStringList>("expected");
    auto check = [](const char* name) {
      return [name](QWidget& w) { Control<QCheckBox>(w, name)->setChecked(true); };
    };
    auto group = [](const char* name) {
      return [name](QWidget& w) { Control<QGroupBox>(w, name)->setChecked(true); };
    };
    auto spin = [](const char* name, int value) {
      return [name, value](QWidget& w) { Control<QSpinBox>(w, name)->setValue(value); };
    };
    using Steps = std::vector<std::function<void(QWidget&)>>;
    // Composes several steps into one function, run in order. An empty list leaves every control
    // at its default.
    auto all = [](Steps steps) {
      return std::function<void(QWidget&)>([steps](QWidget& w) {
        for (const auto& step : steps) step(w);
      });
    };
    const QStringList everyWorkbook = {".hidden.xlsx", "a.xlsx",       "big.xls",
                                       "old.xlsx",     "readonly.xls", "sub/deep.xlsm"};
    // Defaults alone find all six workbooks, including the one in "sub" and the hidden one, but
    // not "notes.txt".
    QTest::newRow("masks only") << all({}) << everyWorkbook;
    QTest::newRow("without subfolders")
        << all({[](QWidget& w) { Control<QCheckBox>(w, "chkSearchSubDirs")->setChecked(false); }})
        << QStringList{".hidden.xlsx", "a.xlsx", "big.xls", "old.xlsx", "readonly.xls"};
    // 10 KB is 10240 bytes, and only big.xls (20480 bytes) reaches it.
    QTest::newRow("at least 10 KB")
        << all({group("gbFileSize"), check("chkFileMinSize"), spin("txtMinSize", 10),
                spin("txtMaxSize", 1)})  // "at most" unchecked: its value is ignored
        << QStringList{"big.xls"};
    // Both limits are inclusive and counted in 1024-byte units. The 1024- and 2048-byte files
    // pass, while readonly.xls at 3072 bytes is left out.
    QTest::newRow("1 to 2 KB") << all({group("gbFileSize"), check("chkFileMinSize"),
                                       spin("txtMinSize", 1), check("chkFileMaxSize"),
                                       spin("txtMaxSize", 2)})
                               << QStringList{".hidden.xlsx", "a.xlsx", "old.xlsx",
                                              "sub/deep.xlsm"};
    // The size boxes have no effect while their group box stays unchecked.
    QTest::newRow("size boxes in an unchecked group")
        << all({check("chkFileMinSize"), spin("txtMinSize", 10)}) << everyWorkbook;
    QTest::newRow("read-only") << all({group("gbFileAttr"), check("chkFileReadOnlyAttr")})
                               << QStringList{"readonly.xls"};
    QTest::newRow("hidden") << all({group("gbFileAttr"), check("chkFileHiddenAttr")})
                            << QStringList{".hidden.xlsx"};
    // A checked attribute group with no attribute ticked leaves out both the hidden file and the
    // read-only one.
    QTest::newRow("no attribute at all")
        << all({group("gbFileAttr")})
        << QStringList{"a.xlsx", "big.xls", "old.xlsx", "sub/deep.xlsm"};
    // Everything except old.xlsx, which was dated 40 days back.
    QTest::newRow("modified within 30 days")
        << all({group("gbFileTime"), check("chkFileModifiedTime"), spin("txtModifiedDays", 30)})
        << QStringList{".hidden.xlsx", "a.xlsx", "big.xls", "readonly.xls", "sub/deep.xlsm"};
  }

  // For each row: the listed names, the count in the progress label, a single completion box, and
  // the button back to its start text once the search is over.
  void searchCriteriaThroughTheControls() {
    QFETCH(std::function<void(QWidget&)>, set);
    QFETCH(QStringList, expected);
    ScriptedDialogs dialogs;
    gui::SearchWindow window(dialogs);
    Control<QComboBox>(window, "cmbDirectory")->setEditText(files_.path());
    set(window);
    QVERIFY(SearchAndWait(window));
    const std::set<QString> listed = Listed(window, files_.path());
    // The set is already sorted, so it can be compared directly with the row's expected list.
    QCOMPARE(QStringList(listed.begin(), listed.end()), expected);
    const QString count = QString::number(expected.size());
    QCOMPARE(Control<QLabel>(window, "labProgress")->text(), count + " file(s) found");
    QCOMPARE(dialogs.informed, QStringList{"Search is completed. " + count + " file(s) found."});
    QVERIFY(!window.IsSearching());
    QCOMPARE(Control<QPushButton>(window, "btnSearch")->text(), QStringLiteral("&Start Search"));
  }

  // Without subfolders, the row for old.xlsx must show its folder, its exact byte count
  // right-aligned, and its modification time in the locale's short format.
  void resultRowsCarrySizeAndDates() {
    ScriptedDialogs dialogs;
    gui::SearchWindow window(dialogs);
    Control<QComboBox>(window, "cmbDirectory")->setEditText(files_.path());
    Control<QCheckBox>(window, "chkSearchSubDirs")->setChecked(false);
    QVERIFY(SearchAndWait(window));
    auto* list = Control<QTreeWidget>(window, "fl");
    const QList<QTreeWidgetItem*> rows =
        list->findItems(QStringLiteral("old.xlsx"), Qt::MatchExactly);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]->text(1), files_.path());
    QCOMPARE(rows[0]->text(2), QStringLiteral("1024"));
    QCOMPARE(rows[0]->textAlignment(2) & Qt::AlignRight, int(Qt::AlignRight));
    const QDateTime modified = QFileInfo(Path("old.xlsx")).lastModified();
    QCOMPARE(rows[0]->text(5), QLocale().toString(modified, QLocale::ShortFormat));
    QCOMPARE(list->headerItem()->text(2), QStringLiteral("Size(bytes)"));
  }

  // The default entry lists every local file system, each followed by ';'. Two file systems "/"
  // and "/home" would give "Local Harddrives (/;/home;)". That entry reads as no folders at all,
  // while a typed folder reads as exactly that one folder.
  void localDisksEntryMeansEveryLocalFileSystem() {
    ScriptedDialogs dialogs;
    gui::SearchWindow window(dialogs);
    auto* where = Control<QComboBox>(window, "cmbDirectory");
    QString disks;
    for (const std::string& folder : console::LocalFileSystems())
      disks += QString::fromStdString(folder) + u';';
    QCOMPARE(where->currentText(), "Local Harddrives (" + disks + ")");
    console::SearchCriteria criteria;
    QString error;
    QVERIFY(window.ReadCriteria(criteria, error));
    QVERIFY(criteria.folders.empty());  // the core walks every local file system
    QCOMPARE(criteria.masks, console::SplitMasks(console::kWorkbookMasks));
    where->setEditText(files_.path());
    QVERIFY(window.ReadCriteria(criteria, error));
    QCOMPARE(criteria.folders, std::vector<std::string>{files_.path().toStdString()});
  }

  // With min 10 above max 5, the click only informs: no search starts and no row is listed.
  void sizeLimitsTheWrongWayRoundAreRefusedBeforeSearching() {
    ScriptedDialogs dialogs;
    gui::SearchWindow window(dialogs);
    Control<QComboBox>(window, "cmbDirectory")->setEditText(files_.path());
    Control<QGroupBox>(window, "gbFileSize")->setChecked(true);
    Control<QCheckBox>(window, "chkFileMinSize")->setChecked(true);
    Control<QCheckBox>(window, "chkFileMaxSize")->setChecked(true);
    Control<QSpinBox>(window, "txtMinSize")->setValue(10);
    Control<QSpinBox>(window, "txtMaxSize")->setValue(5);
    QTest::mouseClick(Control<QPushButton>(window, "btnSearch"), Qt::LeftButton);
    QVERIFY(!window.IsSearching());
    QCOMPARE(dialogs.informed,
             QStringList{"For file size, at least value must be less than or equal to at most "
                         "value! Please correct the values!"});
    QCOMPARE(Control<QTreeWidget>(window, "fl")->topLevelItemCount(), 0);
  }

  // Each time control is enabled only when both its group and its own check box are checked.
  // Unchecking the group disables the spin box even though its check box stays checked.
  void criterionControlsFollowTheirCheckBoxes() {
    ScriptedDialogs dialogs;
    gui::SearchWindow window(dialogs);
    auto* group = Control<QGroupBox>(window, "gbFileTime");
    auto* check = Control<QCheckBox>(window, "chkFileCreatedTime");
    auto* days = Control<QSpinBox>(window, "txtCreatedDays");
    QVERIFY(!check->isEnabled() && !days->isEnabled());
    group->setChecked(true);
    QVERIFY(check->isEnabled() && !days->isEnabled());  // its own box still unchecked
    check->setChecked(true);
    QVERIFY(days->isEnabled());
    group->setChecked(false);
    QVERIFY(!days->isEnabled());
    // The advanced panel starts hidden; "+" shows it, "-" hides it again.
    window.show();
    auto* panel = Control<QWidget>(window, "palAdvOptions");
    auto* toggle = Control<QPushButton>(window, "btnAdvOptions");
    QVERIFY(!panel->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(panel->isVisible());
    QCOMPARE(toggle->text(), QStringLiteral("&-"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QCOMPARE(toggle->text(), QStringLiteral("&+"));
  }

  // A search of "/" runs long enough for the second click to find it still going. The spy's first
  // argument is expected to be true for a cancelled search.
  void stopAndCloseDuringASearch() {
    ScriptedDialogs dialogs;
    gui::SearchWindow window(dialogs);
    window.show();
    // The whole tree under "/": long enough to be running when the buttons are pressed.
    Control<QComboBox>(window, "cmbDirectory")->setEditText(QStringLiteral("/"));
    QSignalSpy ended(&window, &gui::SearchWindow::searchEnded);
    auto* search = Control<QPushButton>(window, "btnSearch");
    QTest::mouseClick(search, Qt::LeftButton);
    QCOMPARE(search->text(), QStringLiteral("&Stop Search"));
    QTest::mouseClick(search, Qt::LeftButton);  // Stop
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    QCOMPARE(dialogs.informed, QStringList{"Search is cancelled by the user!"});

    // Closing during a search asks first; No keeps it running, Yes cancels it without a box.
    dialogs.informed.clear();
    // Escape takes the first answer (No), and the window stays open and searching. Close takes the
    // second (Yes), which hides it and ends the search without any box.
    dialogs.stopAnswers = {false, true};
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible() && window.IsSearching());
    QTest::mouseClick(Control<QPushButton>(window, "btnClose"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(
        dialogs.stopQuestions,
        QStringList(2, QStringLiteral("Cancel the current search and close the search window?")));
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.at(1).at(0).toBool(), true);
    QVERIFY(dialogs.informed.isEmpty());
  }

  // On the Repair page the search window offers no Select All and allows a single selection only.
  // Choosing big.xls puts its full path in the source box.
  void repairPageTakesOneFoundFile() {
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    window.show();
    auto* button = Control<QPushButton>(window, "btnSrcSearch");
    QVERIFY(button->isVisible());
    // A QVERIFY that fails inside the lambda only leaves the lambda. `driven` then stays false,
    // and the check after the click fails as well.
    bool driven = false;
    WhenSearchWindowShown([&](gui::SearchWindow& search) {
      QVERIFY(!Control<QPushButton>(search, "btnSelectAll")->isVisible());
      Control<QComboBox>(search, "cmbDirectory")->setEditText(files_.path());
      QVERIFY(SearchAndWait(search));
      auto* list = Control<QTreeWidget>(search, "fl");
      QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
      // Nothing selected yet: the window says so and stays open.
      QTest::mouseClick(Control<QPushButton>(search, "btnAddSelected"), Qt::LeftButton);
      QVERIFY(search.isVisible());
      QCOMPARE(dialogs.informed.last(),
               QStringLiteral("Please select the file(s) to be repaired from the search results!"));
      list->findItems(QStringLiteral("big.xls"), Qt::MatchExactly).first()->setSelected(true);
      QTest::mouseClick(Control<QPushButton>(search, "btnAddSelected"), Qt::LeftButton);
      driven = true;
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(driven);
    QCOMPARE(Control<QLineEdit>(window, "txtSrcFile")->text(), Path("big.xls"));
  }

  // From the Batch page, Select All then Add Selected brings in all five top-level workbooks. The
  // rows hold full paths in column 0.
  void batchPageTakesEverySelectedFile() {
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    window.show();
    window.ShowPage(2);
    WhenSearchWindowShown([&](gui::SearchWindow& search) {
      Control<QComboBox>(search, "cmbDirectory")->setEditText(files_.path());
      Control<QCheckBox>(search, "chkSearchSubDirs")->setChecked(false);
      QVERIFY(SearchAndWait(search));
      QVERIFY(Control<QPushButton>(search, "btnSelectAll")->isVisible());
      QTest::mouseClick(Control<QPushButton>(search, "btnSelectAll"), Qt::LeftButton);
      QTest::mouseClick(Control<QPushButton>(search, "btnAddSelected"), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(window, "btnSearchFiles"), Qt::LeftButton);
    auto* rows = Control<QTreeWidget>(window, "FileList");
    QStringList sources;
    for (int row = 0; row < rows->topLevelItemCount(); ++row)
      sources << QDir(files_.path()).relativeFilePath(rows->topLevelItem(row)->text(0));
    sources.sort();
    QCOMPARE(sources,
             (QStringList{".hidden.xlsx", "a.xlsx", "big.xls", "old.xlsx", "readonly.xls"}));
    // "Close" adds nothing.
    WhenSearchWindowShown([](gui::SearchWindow& search) {
      QTest::mouseClick(Control<QPushButton>(search, "btnSelectAll"), Qt::LeftButton);
      QTest::mouseClick(Control<QPushButton>(search, "btnClose"), Qt::LeftButton);
    });
    QTest::mouseClick(Control<QPushButton>(window, "btnSearchFiles"), Qt::LeftButton);
    QCOMPARE(rows->topLevelItemCount(), 5);
  }

  void languageListNamesEveryLanguage() {
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    auto* list = Control<QComboBox>(window, "cmbLang");
    // One entry per row of the language table. Each caption is looked up by the entry's language
    // string, not by its position.
    QCOMPARE(list->count(), static_cast<int>(console::LanguageTable().size()));
    const std::pair<const char*, const char*> cases[] = {{"ENU", "English"},
                                                         {"DEU", "Deutsch(German)"},
                                                         {"JPN", "日本語(Japanese)"},
                                                         {"CHS", "简体中文(Chinese)"},
                                                         {"RUS", "русский(Russian)"}};
    for (const auto& [languageString, caption] : cases)
      QCOMPARE(list->itemText(list->findData(QString::fromLatin1(languageString))),
               QString::fromUtf8(caption));
  }

  // Each case switches the language once and then checks the texts of both open windows, Qt's own
  // translation, the homepage link and the elapsed-time label. It then runs the batch and checks
  // the language the engine received, the log and the closing box.
  void languageSwitchChangesTheOpenWindowsAndTheEnginesLanguage() {
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    window.show();
    auto* search = window.findChild<gui::SearchWindow*>(QStringLiteral("SearchForm"));
    QVERIFY(search != nullptr);
    search->show();  // open while the language changes
    // The workbook is made in the config folder, which keeps it out of the search fixture and its
    // expected results.
    const QString source = config_.filePath(QStringLiteral("book.xlsx"));
    WriteFile(source, 100);
    QVERIFY(window.AddBatchFile(source));
    auto* list = Control<QComboBox>(window, "cmbLang");
    struct Case {
      const char* languageString;
      uint16_t engineLanguage;
      const char* repairTab;
      const char* searchFiles;
      const char* rowStatus;  // the row has not run before the first case, then it succeeded
      const char* startSearch;
      const char* qtYes;  // Qt's own message box button
      const char* homepage;
      const char* elapsed;   // the batch ran in well under a minute
      const char* logStart;  // the run's log and its closing box, written by the core
      const char* batchEnd;
    };
    const Case cases[] = {
        {"DEU", 7, "&Reparieren", "Dateien s&uchen", "Nicht repariert", "Suche &starten", "&Ja",
         "https://quorvane.org/de/", "0 Tag(e) 0 Std. 0 Min. ", "Stapelreparatur beginnt ...",
         "1 Datei(en) erfolgreich repariert."},
        {"JPN", 1041, "修復(&R)", "ファイルを検索(&A)", "成功", "検索開始(&S)", "はい(&Y)",
         "https://quorvane.org/ja/", "0 日 0 時間 0 分 ", "一括修復を開始します...",
         "1 個のファイルを修復しました。"},
        {"PIG", 22, "&Repair", "Se&arch Files", "Successful", "&Start Search", "&Sim",
         "https://quorvane.org/pt/", "0 day(s) 0 hour(s) 0 minute(s) ",
         "Start batch repair process ...",
         "1 file(s) repaired successfully."},  // no catalog: English texts, Portuguese engines
        {"ENU", 1033, "&Repair", "Se&arch Files", "Successful", "&Start Search", "&Yes",
         "https://quorvane.org/", "0 day(s) 0 hour(s) 0 minute(s) ",
         "Start batch repair process ...", "1 file(s) repaired successfully."},
    };
    for (const Case& c : cases) {
      QSignalSpy changed(&window, &gui::MainWindow::languageChanged);
      list->setCurrentIndex(list->findData(QString::fromLatin1(c.languageString)));
      // Exactly one languageChanged signal per switch.
      QCOMPARE(changed.size(), 1);
      QCOMPARE(Control<QPushButton>(window, "btnRepairTab")->text(),
               QString::fromUtf8(c.repairTab));
      QCOMPARE(Control<QPushButton>(window, "btnSearchFiles")->text(),
               QString::fromUtf8(c.searchFiles));
      // In the first case the row has not run yet; each later case sees it as succeeded from the
      // previous case's batch.
      QCOMPARE(Control<QTreeWidget>(window, "FileList")->topLevelItem(0)->text(2),
               QString::fromUtf8(c.rowStatus));
      QCOMPARE(Control<QPushButton>(*search, "btnSearch")->text(),
               QString::fromUtf8(c.startSearch));
      QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString::fromUtf8(c.qtYes));
      QVERIFY2(
          Control<QLabel>(window, "labHomepage")->text().contains(QString::fromLatin1(c.homepage)),
          qPrintable(Control<QLabel>(window, "labHomepage")->text()));
      QCOMPARE(Control<QLabel>(window, "labBatchConsumedTime")->text(),
               QString::fromUtf8(c.elapsed));
      // The engines are given the language the window shows.
      fakeEngineCalls.clear();
      QSignalSpy finished(&window, &gui::MainWindow::batchFinished);
      QTest::mouseClick(Control<QPushButton>(window, "btnRepairFiles"), Qt::LeftButton);
      QVERIFY(finished.wait(20000));
      // The batch holds a single file, so exactly one engine call is recorded.
      QCOMPARE(fakeEngineCalls.size(), std::size_t{1});
      QCOMPARE(fakeEngineCalls[0].options.wLangID, c.engineLanguage);
      const QString log = Control<QPlainTextEdit>(window, "txtRepairLog")->toPlainText();
      QVERIFY2(log.startsWith(QString::fromUtf8(c.logStart)), qPrintable(log));
      QCOMPARE(dialogs.informed.last(), QString::fromUtf8(c.batchEnd));
    }
    search->hide();
  }

  // The boxes' buttons follow the language through Qt's own translations.
  void boxButtonsInTheWindowsLanguage() {
    ScriptedDialogs scripted;
    gui::MainWindow window(console::testing::FakeEngines(), 16, scripted);
    auto* list = Control<QComboBox>(window, "cmbLang");
    // The real message-box dialogs are used here, unlike the scripted ones given to the window.
    gui::MessageBoxDialogs dialogs;
    const std::pair<const char*, QStringList> cases[] = {
        {"DEU", {"&Ja", "&Nein", "Abbrechen"}},
        {"JPN", {"はい(&Y)", "いいえ(&N)", "キャンセル"}},
        {"ENU", {"&Yes", "&No", "Cancel"}}};
    for (const auto& [languageString, expected] : cases) {
      list->setCurrentIndex(list->findData(QString::fromLatin1(languageString)));
      QStringList offered;
      // Runs inside the box's modal loop, records its button texts and closes it. If no modal box
      // is found, `offered` stays empty and the comparison fails.
      QTimer::singleShot(0, [&offered] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        for (QAbstractButton* button : box->buttons()) offered << button->text();
        box->close();
      });
      dialogs.ChooseButton("Keep it?", 4, 0b1011u);  // Yes, No, Cancel
      // Sorting both lists makes the check independent of the order in which the box lays out its
      // buttons.
      offered.sort();
      QStringList sorted = expected;
      sorted.sort();
      QCOMPARE(offered, sorted);
    }
  }

  void helpOpensTheLanguagesPageElseTheEnglishOne() {
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    QList<QUrl> opened;
    // Records each URL instead of opening it, and reports success.
    window.SetDesktopOpener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    auto* list = Control<QComboBox>(window, "cmbLang");
    auto* search = window.findChild<gui::SearchWindow*>(QStringLiteral("SearchForm"));
    const std::pair<const char*, const char*> cases[] = {
        {"ENU", "kendor_ENU.html"},
        {"DEU", "kendor_DEU.html"},
        {"JPN", "kendor_JPN.html"},
        {"RUS", "kendor_ENU.html"}};  // no Russian page: the English one
    for (const auto& [languageString, page] : cases) {
      list->setCurrentIndex(list->findData(QString::fromLatin1(languageString)));
      opened.clear();
      QTest::mouseClick(Control<QPushButton>(window, "btnHelp"), Qt::LeftButton);
      // The help buttons of the main window and of the search window must both open the same page.
      QTest::mouseClick(Control<QPushButton>(*search, "btnHelp"), Qt::LeftButton);
      QCOMPARE(opened.size(), 2);
      QCOMPARE(opened[0], opened[1]);
      QVERIFY2(opened[0].isLocalFile() && opened[0].fileName() == QString::fromLatin1(page),
               qPrintable(opened[0].toString()));
      // The page must also exist on disk, not just carry the right name.
      QVERIFY(QFileInfo(opened[0].toLocalFile()).isFile());
    }
  }
};

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SearchLanguageTest)
#include "search_language_test.moc"
