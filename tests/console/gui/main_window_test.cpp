// main_window_test.cpp -- drives the desktop window on the offscreen platform: a corpus repair
// with the real engines, stopping a repair, an engine's question box, the batch page, the
// command line and the settings kept at exit.
#include "main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <thread>

#include "command_line.h"
#include "engine_libraries.h"
#include "engine_messages.h"
#include "fake_engines.h"
#include "gui_test_support.h"
#include "package_builder.h"

using namespace kendor;
using console::testing::fakeEngineCalls;
using console::testing::fakeEngineScript;
using kendor::testing::Control;
using kendor::testing::ScriptedDialogs;

namespace {

QString CorpusDir() {
  // The KENDOR_CORPUS_DIR environment variable, when set and non-empty, overrides the folder fixed
  // at build time by the macro of the same name; an unset or empty variable falls back to that
  // macro.
  const QByteArray fromEnvironment = qgetenv("KENDOR_CORPUS_DIR");
  return fromEnvironment.isEmpty() ? QStringLiteral(KENDOR_CORPUS_DIR)
                                   : QString::fromLocal8Bit(fromEnvironment);
}

// Creates or truncates the file at path and writes the bytes as given; QVERIFY records a test
// failure if the file cannot be opened for writing.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A fake engine that reports progress until the console answers its stop query.
int32_t EngineUntilStopped(EngineCallback callback, void* context) {
  // The progress value cycles through 1 to 99 and never reaches 100: after 99, 99 % 99 + 1 gives 1
  // again, and after 5, 5 % 99 + 1 gives 6. The message parameter is the address of this local
  // byte.
  for (uint8_t percent = 1;; percent = percent % 99 + 1) {
    callback(ENG_MSG_PROGRESS, reinterpret_cast<uintptr_t>(&percent), context);
    // The engine polls for a stop after each progress message; the first non-zero answer ends the
    // run with 1, so the loop runs only until the console asks it to stop.
    if (callback(ENG_MSG_QUERY_STOP, 0, context) != 0) return 1;
    // Paces the loop to about one progress message and one stop query every 5 ms, so the engine
    // keeps running while the test clicks.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// "line bcd": a log line of its own kind for each number (spelled in letters, since the log
// counts lines that differ only in their numbers as one kind past the first hundred).
QString DistinctLine(int number) {
  // Writes the number in base 26 with letters 'a' to 'z', most significant letter first. For
  // example, 27 gives 'b' and then 1, which gives 'b' again, so the result is "bb"; 26 gives "ba".
  // Only 0 starts with 'a', so every number gets its own spelling.
  QString letters;
  // The do-while runs at least once, so 0 becomes "a" rather than an empty string.
  do {
    letters.prepend(QChar(u'a' + number % 26));
    number /= 26;
  } while (number > 0);
  return QStringLiteral("line ") + letters;
}

// Sends one log line as a pointer to its UTF-16 text and returns the callback's answer. The text
// must stay alive until the callback returns.
int32_t SendLog(EngineCallback callback, void* context, const char16_t* text) {
  return callback(ENG_MSG_LOG, reinterpret_cast<uintptr_t>(text), context);
}

// A sheet of `rows` rows of ten numbers: large enough that its repair takes a while.
std::string LargeSheetXml(int rows) {
  // Reserves about 260 characters per row, a rough size for one row's markup, so the string does
  // not grow many times over tens of thousands of rows.
  std::string data;
  data.reserve(static_cast<std::size_t>(rows) * 260);
  for (int row = 1; row <= rows; ++row) {
    data += "<row r=\"" + std::to_string(row) + "\">";
    // Ten cells per row, columns A to J. Each value is row * 10 plus the column index; for
    // example, row 3 column C holds 32 and is written as <c r="C3"><v>32</v></c>.
    for (char column = 'A'; column <= 'J'; ++column)
      data += std::string("<c r=\"") + column + std::to_string(row) + "\"><v>" +
              std::to_string(row * 10 + (column - 'A')) + "</v></c>";
    data += "</row>";
  }
  // The rows are wrapped by test::SheetXml into a complete sheet part.
  return test::SheetXml(data);
}

// Measures how long an event posted to it waits before it is handled.
class LatencyProbe : public QObject {
 public:
  // The first user event type is enough here, since this object receives no other user events.
  static constexpr QEvent::Type kProbe = QEvent::User;
  std::vector<qint64> waits;  // milliseconds
  QElapsedTimer clock;
  // Holds -1 while no probe event is waiting, so the test loop posts a new one only after the last
  // one was handled and there is one in flight at a time.
  qint64 postedAt = -1;

  // Records the post time on the shared clock before queuing the event, so the measured wait
  // covers the whole time in the queue.
  void Post() {
    postedAt = clock.elapsed();
    QCoreApplication::postEvent(this, new QEvent(kProbe));
  }
  // Any other event goes to QObject as usual. A probe event stores its wait in milliseconds and
  // clears postedAt so that the next probe can be posted.
  bool event(QEvent* event) override {
    if (event->type() != kProbe) return QObject::event(event);
    waits.push_back(clock.elapsed() - postedAt);
    postedAt = -1;
    return true;
  }
};

// Simulates dropping the given files on a widget: the enter event must be accepted before the drop
// is sent, and both must be accepted. sendEvent delivers each event synchronously, so the mime
// data can be deleted here once both sends have returned.
void Drop(QWidget* target, const QStringList& files) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& file : files) urls << QUrl::fromLocalFile(file);
  data->setUrls(urls);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  QVERIFY(drop.isAccepted());
  delete data;
}

// Runs `answer` on the file dialog that `open` brings up, once it is shown.
void AnswerFileDialog(const std::function<void()>& open,
                      const std::function<void(QFileDialog&)>& answer) {
  // The zero timer fires inside the event loop of the modal file dialog that open() starts. It
  // then finds that dialog as the active modal widget. If no file dialog is showing at that
  // moment, answer is not run and the QVERIFY below fails.
  bool answered = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    answer(*dialog);
    answered = true;
  });
  open();
  QVERIFY(answered);
}

}  // namespace

// Each private slot is a test. QTest runs initTestCase once, then init before each test. config_
// is used as the configuration folder, so the window's settings file lands there. work_ holds
// sample files and outputs. engines_ stays null when the engine libraries cannot be opened; only
// the tests that need the real engines then fail, with the error message in enginesError_.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir config_;
  QTemporaryDir work_;
  std::unique_ptr<console::EngineLibraries> engines_;
  QString enginesError_;

  // The settings file the window reads at construction and writes at exit, found under the
  // configuration folder set in initTestCase.
  QString IniFile() const { return config_.filePath(QStringLiteral("Quorvane/kendor.ini")); }
  QString SampleSource(const QString& name) {
    // Writes a few bytes without the array's terminating NUL (sizeof - 1). This is not a workbook
    // a real engine could repair, so the tests that use it run the fake engines.
    const QString path = work_.filePath(name);
    static constexpr char kBytes[] = "PK\x03\x04 not much of a workbook";
    WriteFile(path, QByteArray(kBytes, sizeof kBytes - 1));
    return path;
  }

 private slots:
  void initTestCase() {
    QVERIFY(config_.isValid() && work_.isValid());
    // Set before any window or QSettings exists, so every settings path resolves inside config_
    // rather than in the user's own configuration.
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    std::string error;
    // Opening the engines can fail; the error text is kept for the tests that need engines_.
    auto engines = console::EngineLibraries::Open(KENDOR_LIB_DIR, error);
    if (engines) engines_ = std::make_unique<console::EngineLibraries>(std::move(*engines));
    enginesError_ = QString::fromStdString(error);
  }

  void init() {
    // Removing the settings file gives each test the default settings unless it writes its own
    // first. The fake engines' record of calls and their script are shared globals, so they are
    // reset here too.
    QFile::remove(IniFile());
    fakeEngineCalls.clear();
    fakeEngineScript = nullptr;
  }

  void repairOfCorpusFileReachesHundredAndSucceeds() {
    QVERIFY2(engines_ != nullptr, qPrintable(enginesError_));
    const QString source = CorpusDir() + QStringLiteral("/poi__59021.xlsx");
    QVERIFY2(QFileInfo::exists(source), qPrintable(source));
    ScriptedDialogs dialogs;
    // The real engines and their spreadsheet version, with the scripted boxes in place of message
    // boxes.
    gui::MainWindow window(engines_->Entries(), engines_->SpreadsheetVersion(), dialogs);
    QList<QUrl> opened;
    // Records each URL handed to the desktop in place of opening it, so the test can check what
    // would have been opened.
    window.SetDesktopOpener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    window.show();
    const QString destination = work_.filePath(QStringLiteral("corpus_fixed.xlsx"));
    // Setting the source fills in the destination as <name>_fixed.xlsx in the same folder; the
    // test then overrides it with a path in work_.
    Control<QLineEdit>(window, "txtSrcFile")->setText(source);
    QCOMPARE(Control<QLineEdit>(window, "txtDstFile")->text(),
             CorpusDir() + QStringLiteral("/poi__59021_fixed.xlsx"));  // derived from the source
    Control<QLineEdit>(window, "txtDstFile")->setText(destination);
    Control<QCheckBox>(window, "chkOpenFixed")->setChecked(true);
    QSignalSpy finished(&window, &gui::MainWindow::repairFinished);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);
    // During a run the same button stops the repair, and the batch button is disabled.
    QCOMPARE(Control<QPushButton>(window, "btnRepair")->text(), QStringLiteral("&Stop Repair"));
    QVERIFY(!Control<QPushButton>(window, "btnRepairFiles")->isEnabled());
    // A generous two minutes, since the real engines repair a real corpus file.
    QVERIFY(finished.wait(120000));

    // The first argument of repairFinished is the RepairOutcome as an int.
    QCOMPARE(finished.at(0).at(0).toInt(), static_cast<int>(console::RepairOutcome::kSucceeded));
    QCOMPARE(Control<QProgressBar>(window, "Gauge")->value(), 100);
    QCOMPARE(Control<QLabel>(window, "labProgress")->text(), QStringLiteral("100% completed"));
    // The stage label reads "Stage 4 of 4 : " at the end.
    QCOMPARE(Control<QLabel>(window, "labStage")->text(), QStringLiteral("Stage 4 of 4 : "));
    const QString success =
        QStringLiteral("Excel workbook 'poi__59021.xlsx' have been recovered successfully!");
    QCOMPARE(Control<QLabel>(window, "labResult")->text(), success);
    // The success text is shown both in the result label and in one information box.
    QCOMPARE(dialogs.informed, QStringList{success});
    const QString log = Control<QPlainTextEdit>(window, "txtRepairLog")->toPlainText();
    QVERIFY(log.startsWith(QStringLiteral("Start repair process ...")));
    QVERIFY(log.contains(QStringLiteral("Repair process completes.")));
    QVERIFY(log.endsWith(success));
    QCOMPARE(Control<QPushButton>(window, "btnRepair")->text(), QStringLiteral("&Start Repair"));
    QVERIFY(Control<QPushButton>(window, "btnOpenFixed")->isEnabled());
    // Since chkOpenFixed was checked, the destination is opened once and only once when the repair
    // succeeds.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(destination)});  // "open when finished"
    QTest::mouseClick(Control<QPushButton>(window, "btnShowFolder"), Qt::LeftButton);
    // The show-folder button opens the folder that holds the destination.
    QCOMPARE(opened.last(), QUrl::fromLocalFile(work_.path()));
    // The output is a whole ZIP package, as an independent reader sees it.
    QCOMPARE(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tq"), destination}), 0);
  }

  void stopQuestionDeclinedThenConfirmed() {
    ScriptedDialogs dialogs;
    // The first stop question is answered No and the second Yes; any further question would get
    // false from the empty queue.
    dialogs.stopAnswers = {false, true};
    // The fake engine runs until it is told to stop, so the run is still going when the test
    // clicks.
    fakeEngineScript = EngineUntilStopped;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    QList<QUrl> opened;
    window.SetDesktopOpener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    Control<QCheckBox>(window, "chkOpenFixed")->setChecked(true);
    Control<QLineEdit>(window, "txtSrcFile")->setText(SampleSource(QStringLiteral("long.xlsx")));
    QSignalSpy finished(&window, &gui::MainWindow::repairFinished);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);
    // Waiting for the progress bar to move makes sure the engine has started before the first stop
    // click.
    QTRY_VERIFY(Control<QProgressBar>(window, "Gauge")->value() > 0);

    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);  // "No"
    // Gives a declined stop time to take effect by mistake; the run must still be going
    // afterwards.
    QTest::qWait(100);
    QVERIFY(window.IsRunning());
    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);  // "Yes"
    QVERIFY(finished.wait(20000));

    const QString question =
        QStringLiteral("The recovery process is still in progress. Are you sure to abort it?");
    // The question is asked on each click, including the declined one.
    QCOMPARE(dialogs.stopQuestions, QStringList({question, question}));
    QCOMPARE(finished.at(0).at(0).toInt(), static_cast<int>(console::RepairOutcome::kStopped));
    QCOMPARE(Control<QLabel>(window, "labResult")->text(),
             QStringLiteral("User aborts the repair process."));
    // Even so, the window neither opens the output nor enables the open-fixed button for a stopped
    // run.
    QVERIFY(opened.isEmpty());  // a stopped repair is not opened even though the engine succeeded
    QVERIFY(!Control<QPushButton>(window, "btnOpenFixed")->isEnabled());
    QVERIFY(Control<QPushButton>(window, "btnRepairFiles")->isEnabled());
    QVERIFY(Control<QLineEdit>(window, "txtSrcFile")->isEnabled());
  }

  void engineQuestionBoxBlocksTheEngineUntilAnswered() {
    ScriptedDialogs dialogs;
    // The single box is answered No.
    dialogs.prompter.buttonAnswers = {console::BoxButton::kNo};
    // Written by the engine thread, read by the test thread, hence atomic. It starts at -1 so that
    // a box left unanswered shows up as a mismatch.
    std::atomic<int32_t> answerSeen{-1};
    // So many earlier lines go through several batches of message passing; this checks that the
    // box is not shown ahead of any line still queued.
    constexpr int kEarlierLines = 3000;  // many batches of the message queue and the window's
    fakeEngineScript = [&](EngineCallback callback, void* context) {
      for (int i = 0; i < kEarlierLines; ++i)
        SendLog(callback, context, DistinctLine(i).toStdU16String().c_str());
      SendLog(callback, context, u"Before the question.");
      // The answer field is read back right after the callback returns, so the callback must hold
      // the engine until the box has been answered.
      console::QuestionBoxRequest request{u"Keep the damaged sheet?", 4, 0b1011u, 99};
      callback(ENG_MSG_QUESTION_BOX, reinterpret_cast<uintptr_t>(&request), context);
      answerSeen = request.answer;
      SendLog(callback, context, u"After the question.");
      return int32_t{1};
    };
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    window.SetDesktopOpener([](const QUrl&) { return true; });
    auto* log = Control<QPlainTextEdit>(window, "txtRepairLog");
    QString logWhenAsked;
    // Takes a snapshot of the log at the moment the box is asked, to see which lines the window
    // had shown by then.
    dialogs.onButtonAsked = [&] { logWhenAsked = log->toPlainText(); };
    Control<QLineEdit>(window, "txtSrcFile")->setText(SampleSource(QStringLiteral("ask.xlsx")));
    QSignalSpy finished(&window, &gui::MainWindow::repairFinished);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);
    QVERIFY(finished.wait(20000));

    QCOMPARE(dialogs.prompter.AskedTexts(), std::vector<std::string>{"Keep the damaged sheet?"});
    QCOMPARE(answerSeen.load(), static_cast<int32_t>(console::BoxButton::kNo));
    // The box came after every line sent before it, in order, and before the line sent after it.
    QVERIFY(logWhenAsked.endsWith(QStringLiteral("Before the question.")));
    const QStringList linesWhenAsked = logWhenAsked.split(u'\n');
    QVERIFY(linesWhenAsked.size() > kEarlierLines);
    // Takes the kEarlierLines lines just before the last one, which is "Before the question." For
    // example, with 3005 lines it takes indices 4 to 3003. The check above makes sure enough lines
    // exist.
    const QStringList earlier =
        linesWhenAsked.mid(linesWhenAsked.size() - 1 - kEarlierLines, kEarlierLines);
    for (int i = 0; i < kEarlierLines; ++i) QCOMPARE(earlier.at(i), DistinctLine(i));
    QVERIFY(!logWhenAsked.contains(QStringLiteral("After the question.")));
    QVERIFY(log->toPlainText().contains(QStringLiteral("After the question.")));
  }

  void batchOfTwoFilesAndASkippedRow() {
    ScriptedDialogs dialogs;
    // The one batch question (the low-space warning for the second row) is answered No, which
    // skips that row.
    dialogs.prompter.batchAnswers = {console::BatchAnswer::kNo};
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    QVERIFY(QDir(work_.path()).mkpath(QStringLiteral("full")));
    const QString fullFolder = work_.filePath(QStringLiteral("full"));
    // The free-space probe says the folder of the second row is full: Warning 3, answered No.
    window.SetFreeSpaceProbe([fullFolder](const std::string& folder) -> std::optional<uint64_t> {
      // QDir comparison ignores a trailing separator, so the folder matches however the window
      // spells it. Only this folder reports zero free bytes; the others report 2^40.
      if (QDir(QString::fromStdString(folder)) == QDir(fullFolder)) return 0;
      return uint64_t{1} << 40;
    });
    const QString first = SampleSource(QStringLiteral("first.xlsx"));
    const QString skipped = SampleSource(QStringLiteral("full/skipped.xlsx"));
    const QString last = SampleSource(QStringLiteral("last.xls"));
    for (const QString& path : {first, skipped, last}) QVERIFY(window.AddBatchFile(path));
    // The same path in capitals counts as a duplicate: it is refused and an information box is
    // shown.
    QVERIFY(!window.AddBatchFile(first.toUpper()));  // letter case is ignored
    QCOMPARE(dialogs.informed, QStringList{QStringLiteral("File already exists in the list!")});
    dialogs.informed.clear();
    auto* list = Control<QTreeWidget>(window, "FileList");
    QCOMPARE(list->topLevelItemCount(), 3);
    // An .xls source still gets an .xlsx destination, since column 1 holds the destination path.
    QCOMPARE(list->topLevelItem(2)->text(1), work_.filePath(QStringLiteral("last_fixed.xlsx")));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("Not Repaired"));

    // Shows the batch page before the batch run is started.
    window.ShowPage(2);
    QSignalSpy finished(&window, &gui::MainWindow::batchFinished);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepairFiles"), Qt::LeftButton);
    // During a batch the single-file controls and the add button are disabled.
    QVERIFY(!Control<QPushButton>(window, "btnRepair")->isEnabled());
    QVERIFY(!Control<QPushButton>(window, "btnAddFiles")->isEnabled());
    QVERIFY(finished.wait(20000));

    QStringList statuses;
    for (int row = 0; row < 3; ++row) statuses << list->topLevelItem(row)->text(2);
    QCOMPARE(statuses, QStringList({QStringLiteral("Successful"), QStringLiteral("Skipped"),
                                    QStringLiteral("Successful")}));
    // The skipped row never reaches an engine. The .xlsx file went to "tessary" and the .xls file
    // to "ombrel", in row order.
    QCOMPARE(fakeEngineCalls.size(), std::size_t{2});
    QCOMPARE(fakeEngineCalls[0].engine, std::string("tessary"));
    QCOMPARE(fakeEngineCalls[1].engine, std::string("ombrel"));
    QCOMPARE(dialogs.prompter.asked.size(), std::size_t{1});
    QCOMPARE(dialogs.prompter.asked[0].which, console::Question::kLowSpace);
    QCOMPARE(Control<QProgressBar>(window, "BatchGauge")->value(), 100);
    QCOMPARE(Control<QLabel>(window, "labBatchProgress")->text(), QStringLiteral("100% completed"));
    // The summary counts only the successful rows: 2 of 3.
    QCOMPARE(dialogs.informed, QStringList{QStringLiteral("2 file(s) repaired successfully.")});
    const QString log = Control<QPlainTextEdit>(window, "txtRepairLog")->toPlainText();
    QVERIFY(log.contains(QStringLiteral("Skip repairing file 'skipped.xlsx'.")));
    QVERIFY(log.contains(QStringLiteral("Batch repair process completes.")));
    QCOMPARE(Control<QPushButton>(window, "btnRepairFiles")->text(),
             QStringLiteral("&Start Repair"));
    QVERIFY(Control<QPushButton>(window, "btnRepair")->isEnabled());
  }

  void droppedFilesReachTheSourceAndTheBatchList() {
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    const QString first = SampleSource(QStringLiteral("dropped1.xls"));
    const QString second = SampleSource(QStringLiteral("dropped2.xlsx"));
    // Only the first dropped file becomes the source, and the destination is derived from it.
    Drop(Control<QLineEdit>(window, "txtSrcFile"), {first, second});  // the first one only
    QCOMPARE(Control<QLineEdit>(window, "txtSrcFile")->text(), first);
    QCOMPARE(Control<QLineEdit>(window, "txtDstFile")->text(),
             work_.filePath(QStringLiteral("dropped1_fixed.xlsx")));
    auto* list = Control<QTreeWidget>(window, "FileList");
    // The list accepts drops on its viewport, and every file is added in the order dropped.
    Drop(list->viewport(), {first, second});
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(0), second);
  }

  // The window handles a posted event while a large workbook is repaired: the waits are logged
  // and their median compared, so one slow moment of a loaded machine does not fail the test.
  void windowStaysResponsiveDuringALongRepair() {
    QVERIFY2(engines_ != nullptr, qPrintable(enginesError_));
    const QString source = work_.filePath(QStringLiteral("large.xlsx"));
    test::PackageLayout layout;
    // 40000 rows of ten numbers, large enough that the real engine takes a while.
    layout.sheets = {{"Data", LargeSheetXml(40000)}};
    test::WriteFile(source.toStdString(), test::BuildZip(test::PackageMembers(layout)));
    ScriptedDialogs dialogs;
    gui::MainWindow window(engines_->Entries(), engines_->SpreadsheetVersion(), dialogs);
    window.SetDesktopOpener([](const QUrl&) { return true; });
    window.show();
    Control<QLineEdit>(window, "txtSrcFile")->setText(source);
    LatencyProbe probe;
    probe.clock.start();
    QSignalSpy finished(&window, &gui::MainWindow::repairFinished);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);
    // Polls until the repair finishes or 300 s pass. Each qWait(20) runs the event loop and so
    // handles the waiting probe event. A new probe is posted only once the last one has been
    // handled.
    while (finished.isEmpty() && probe.clock.elapsed() < 300000) {
      if (probe.postedAt < 0) probe.Post();
      QTest::qWait(20);
    }
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), static_cast<int>(console::RepairOutcome::kSucceeded));
    std::vector<qint64> waits = probe.waits;
    // Fewer than five samples would make the median meaningless.
    QVERIFY2(waits.size() >= 5, "the repair ended before the window was probed five times");
    std::sort(waits.begin(), waits.end());
    // After sorting, the middle element is the median; for example, with 7 waits it is index 3.
    const qint64 median = waits[waits.size() / 2];
    qInfo("%zu posted events during the repair; waits in ms: median %lld, longest %lld",
          waits.size(), static_cast<long long>(median), static_cast<long long>(waits.back()));
    // Half the probe events were handled within 100 ms.
    QVERIFY(median < 100);
  }

  // The desktop log gets the capped log too: an engine's flood of one kind of line shows its
  // first hundred and their count.
  void theLogShowsTheFirstHundredLinesOfAKindAndCountsTheRest() {
    // 250 lines that differ only in the cell number count as one kind of line in the log.
    fakeEngineScript = [](EngineCallback callback, void* context) {
      for (int cell = 1; cell <= 250; ++cell)
        SendLog(callback, context,
                QStringLiteral("Error 6: Error occurs in adding the cell at B%1.")
                    .arg(cell)
                    .toStdU16String()
                    .c_str());
      return int32_t{1};
    };
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    window.SetDesktopOpener([](const QUrl&) { return true; });
    Control<QLineEdit>(window, "txtSrcFile")->setText(SampleSource(QStringLiteral("flood.xlsx")));
    QSignalSpy finished(&window, &gui::MainWindow::repairFinished);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    // Cleared right away, so the lambda is not left in the shared global after this test.
    fakeEngineScript = nullptr;
    const QStringList lines =
        Control<QPlainTextEdit>(window, "txtRepairLog")->toPlainText().split(u'\n');
    // Only the first 100 lines of that kind appear; the count line does not contain "Error 6: ".
    // Then 250 - 100 = 150 more are reported.
    QCOMPARE(lines.filter(QStringLiteral("Error 6: ")).size(), 100);
    QVERIFY(lines.contains(QStringLiteral("Error 6: Error occurs in adding the cell at B100.")));
    QVERIFY(lines.contains(QStringLiteral("… and 150 more like it")));
  }

  void savedLogAloneAndAfterTheInformation() {
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    // The file ends with a line feed, which is chopped so that split does not add an empty last
    // element.
    auto readLines = [](const QString& path) {
      QFile file(path);
      file.open(QIODevice::ReadOnly);
      QString text = QString::fromUtf8(file.readAll());
      text.chop(1);  // the last line's line feed
      return text.split(u'\n');
    };
    // Sections in the saved log are framed by lines of 56 dashes.
    const QString separator(56, u'-');
    // Before any repair: the information block, "Log:" and no log lines.
    const QString empty = work_.filePath(QStringLiteral("empty.log"));
    // Before any repair the log is empty: the last four lines are the separator, "Log:", and two
    // separators with nothing between them.
    QVERIFY(window.SaveLogTo(empty, true));
    QStringList lines = readLines(empty);
    QCOMPARE(lines.mid(0, 3),
             QStringList({separator, QStringLiteral("Version, system and setting information:"),
                          separator}));
    QCOMPARE(lines.mid(lines.size() - 4),
             QStringList({separator, QStringLiteral("Log:"), separator, separator}));
    // The default settings appear in the information block under their control texts, with the '&'
    // marks kept.
    for (const char* setting : {"Setting Information:", "&Open the fixed file when finished: Yes",
                                "Recover &array-entered formula(for XLS file only): Yes",
                                "I&nternal Processing Buffer Size: 512",
                                "End of Setting Information", "End of System Information"})
      QVERIFY2(lines.contains(QString::fromUtf8(setting)), setting);

    Control<QLineEdit>(window, "txtSrcFile")->setText(SampleSource(QStringLiteral("logged.xlsx")));
    QSignalSpy finished(&window, &gui::MainWindow::repairFinished);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    const QStringList log =
        Control<QPlainTextEdit>(window, "txtRepairLog")->toPlainText().split(u'\n');
    const QString alone = work_.filePath(QStringLiteral("alone.log"));
    // Saved without the information block, the file matches the on-screen log line for line.
    QVERIFY(window.SaveLogTo(alone, false));
    QCOMPARE(readLines(alone), log);
    const QString withInformation = work_.filePath(QStringLiteral("with.log"));
    QVERIFY(window.SaveLogTo(withInformation, true));
    lines = readLines(withInformation);
    // With the information block, the file ends with "Log:", a separator, the log and a closing
    // separator, which is log.size() + 3 lines.
    QCOMPARE(lines.mid(lines.size() - log.size() - 3),
             QStringList({QStringLiteral("Log:"), separator}) + log + QStringList{separator});
  }

  void refusedStartLeavesTheLogAndTheWindowIdle() {
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    auto* log = Control<QPlainTextEdit>(window, "txtRepairLog");
    Control<QLineEdit>(window, "txtSrcFile")->setText(SampleSource(QStringLiteral("kept.xlsx")));
    QSignalSpy finished(&window, &gui::MainWindow::repairFinished);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);
    // A first, ordinary run gives the log some content, so the check below can show that a refused
    // start leaves it as it was.
    QVERIFY(finished.wait(20000));
    const QString lastLog = log->toPlainText();
    QVERIFY(lastLog.contains(QStringLiteral("kept.xlsx")));
    dialogs.informed.clear();

    // A source of only spaces counts as no source.
    Control<QLineEdit>(window, "txtSrcFile")->setText(QStringLiteral("   "));
    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    // A refused start still emits repairFinished, as its second emission, with kRefused.
    QCOMPARE(finished.at(1).at(0).toInt(), static_cast<int>(console::RepairOutcome::kRefused));
    QCOMPARE(dialogs.informed,
             QStringList{QStringLiteral("Please select or input the file to be repaired!")});
    QCOMPARE(log->toPlainText(), lastLog);
    QCOMPARE(Control<QPushButton>(window, "btnRepair")->text(), QStringLiteral("&Start Repair"));
    QVERIFY(Control<QLineEdit>(window, "txtSrcFile")->isEnabled());
  }

  // A destination that is the source under another name (here a symbolic link) is refused
  // with a box before anything runs, and the source keeps its bytes.
  void aDestinationThatIsTheSourceIsRefusedWithABox() {
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    const QString source = SampleSource(QStringLiteral("only.xlsx"));
    const QString link = work_.filePath(QStringLiteral("only_link.xlsx"));
    // The link is another name for the same file, which the window detects before any engine runs.
    QVERIFY(QFile::link(source, link));
    QFile original(source);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    // Cleared again right before the click, so that the emptiness checked below reflects only this
    // click.
    fakeEngineCalls.clear();
    Control<QLineEdit>(window, "txtSrcFile")->setText(source);
    Control<QLineEdit>(window, "txtDstFile")->setText(link);
    QSignalSpy finished(&window, &gui::MainWindow::repairFinished);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toInt(),
             static_cast<int>(console::RepairOutcome::kDestinationIsSource));
    QCOMPARE(dialogs.informed,
             QStringList{QStringLiteral("The fixed file '%1' is the file to be repaired itself! "
                                        "Please choose another name for the fixed file: the "
                                        "damaged file is never overwritten.")
                             .arg(link)});
    QVERIFY(fakeEngineCalls.empty());
    QFile after(source);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // The source's bytes are unchanged.
    QCOMPARE(after.readAll(), bytes);
  }

  // The dialogs open where the settings say and store the folder and filters chosen at exit.
  void fileDialogsRememberTheirFolderAndFilters() {
    const QString source = SampleSource(QStringLiteral("chosen.xls"));
    // The settings folder must exist for QSettings to write the file there.
    QDir().mkpath(config_.filePath(QStringLiteral("Quorvane")));
    {
      // The block closes the QSettings so that it writes the file before the window reads it. The
      // stored filter indexes count from 1: index 2 of the open dialog is its second filter, "All
      // files (*)".
      QSettings ini(IniFile(), QSettings::IniFormat);
      ini.setValue(QStringLiteral("Misc/OpenDirectory"), work_.path() + u'/');
      ini.setValue(QStringLiteral("Misc/OpenFilterIndex"), 2);
      ini.setValue(QStringLiteral("Misc/SaveFilterIndex"), 1);
    }
    ScriptedDialogs dialogs;
    {
      // The window lives in this block; its destruction at the closing brace writes the settings
      // checked after it.
      gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
      window.show();
      AnswerFileDialog(
          [&] { QTest::mouseClick(Control<QPushButton>(window, "btnSrcMore"), Qt::LeftButton); },
          [&](QFileDialog& dialog) {
            // The open dialog starts in the stored folder with the stored filter selected.
            QCOMPARE(QDir(dialog.directory()), QDir(work_.path()));
            QCOMPARE(dialog.selectedNameFilter(), QStringLiteral("All files (*)"));
            // Choosing the first filter is what makes OpenFilterIndex "1" at exit.
            dialog.selectNameFilter(dialog.nameFilters().first());
            dialog.selectFile(source);
            static_cast<QDialog&>(dialog).accept();  // as the dialog's own button does
          });
      QCOMPARE(Control<QLineEdit>(window, "txtSrcFile")->text(), source);
      AnswerFileDialog(
          [&] { QTest::mouseClick(Control<QPushButton>(window, "btnDstMore"), Qt::LeftButton); },
          [&](QFileDialog& dialog) {
            // SaveFilterIndex 1 selects the first filter, whose extension becomes the default
            // suffix.
            QCOMPARE(dialog.defaultSuffix(), QStringLiteral("xls"));  // the first filter's
            // The source's folder is offered again, in the history and the side bar.
            QCOMPARE(dialog.history(), QStringList{work_.path()});
            QVERIFY(dialog.sidebarUrls().contains(QUrl::fromLocalFile(work_.path())));
            dialog.selectNameFilter(dialog.nameFilters().at(2));
            // Emits the signal by hand, as a user's choice would, so the window's handler updates
            // the default suffix for each filter.
            emit dialog.filterSelected(dialog.nameFilters().at(2));
            QCOMPARE(dialog.defaultSuffix(), QStringLiteral("xlsx"));
            dialog.selectNameFilter(dialog.nameFilters().at(3));
            emit dialog.filterSelected(dialog.nameFilters().at(3));
            QCOMPARE(dialog.defaultSuffix(), QString());  // "All files" adds no extension
            dialog.selectNameFilter(dialog.nameFilters().at(2));
            emit dialog.filterSelected(dialog.nameFilters().at(2));
            dialog.setDirectory(work_.path());
            // With the .xlsx filter chosen last, "picked" gets the suffix and becomes picked.xlsx
            // in the chosen folder. That filter's position, 2, is stored as index 3.
            dialog.selectFile(QStringLiteral("picked"));
            static_cast<QDialog&>(dialog).accept();  // as the dialog's own button does
          });
      QCOMPARE(Control<QLineEdit>(window, "txtDstFile")->text(),
               work_.filePath(QStringLiteral("picked.xlsx")));
    }
    QSettings stored(IniFile(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("Misc/OpenDirectory")).toString(), work_.path() + u'/');
    QCOMPARE(stored.value(QStringLiteral("Misc/OpenFilterIndex")).toString(), QStringLiteral("1"));
    QCOMPARE(stored.value(QStringLiteral("Misc/SaveFilterIndex")).toString(), QStringLiteral("3"));
    // Both dialogs chose the same folder: one recent folder.
    QCOMPARE(stored.value(QStringLiteral("Misc/RecentFolder1")).toString(), work_.path() + u'/');
    QVERIFY(!stored.contains(QStringLiteral("Misc/RecentFolder2")));
  }

  void batchStoppedDuringItsSecondRow() {
    ScriptedDialogs dialogs;
    // The one stop question during the batch is answered Yes.
    dialogs.stopAnswers = {true};
    std::atomic<int> started{0};
    fakeEngineScript = [&](EngineCallback callback, void* context) {
      // The first row's run returns at once; the second runs until it is stopped. The counter is
      // atomic since the engine thread increments it while the test reads it.
      return ++started == 1 ? int32_t{1} : EngineUntilStopped(callback, context);
    };
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    for (const char* name : {"one.xlsx", "two.xlsx", "three.xlsx"})
      QVERIFY(window.AddBatchFile(SampleSource(QString::fromLatin1(name))));
    QSignalSpy finished(&window, &gui::MainWindow::batchFinished);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepairFiles"), Qt::LeftButton);
    // Clicks stop only after the second row's engine has begun.
    QTRY_COMPARE_WITH_TIMEOUT(started.load(), 2, 20000);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepairFiles"), Qt::LeftButton);
    QVERIFY(finished.wait(20000));

    QCOMPARE(dialogs.stopQuestions,
             QStringList{QStringLiteral(
                 "The batch recovery process is still in progress. Are you sure to abort it?")});
    auto* list = Control<QTreeWidget>(window, "FileList");
    QStringList statuses;
    for (int row = 0; row < 3; ++row) statuses << list->topLevelItem(row)->text(2);
    // The stopped row is Aborted, and the row after it is never started and stays Not Repaired.
    QCOMPARE(statuses, QStringList({QStringLiteral("Successful"), QStringLiteral("Aborted"),
                                    QStringLiteral("Not Repaired")}));
    QCOMPARE(started.load(), 2);
    // The summary counts only the first row.
    QCOMPARE(dialogs.informed, QStringList{QStringLiteral("1 file(s) repaired successfully.")});
    const QString log = Control<QPlainTextEdit>(window, "txtRepairLog")->toPlainText();
    QVERIFY(log.contains(QStringLiteral("User aborts the repair process.")));
    QVERIFY(log.contains(QStringLiteral("Batch repair process completes.")));
    QVERIFY(Control<QPushButton>(window, "btnRepair")->isEnabled());
  }

  // Closing the window during a run stops the engine and closes once the run has ended, even
  // right after Start, before the worker has begun.
  void closingDuringARunStopsItFirst() {
    ScriptedDialogs dialogs;
    // The engine runs until it is stopped, so the close arrives during the run.
    fakeEngineScript = EngineUntilStopped;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    window.show();
    Control<QLineEdit>(window, "txtSrcFile")->setText(SampleSource(QStringLiteral("closed.xlsx")));
    QSignalSpy finished(&window, &gui::MainWindow::repairFinished);
    QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);
    // close() returns false at once, while the stop is under way; the run then ends as kStopped.
    QVERIFY(!window.close());  // refused while the run goes on
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toInt(), static_cast<int>(console::RepairOutcome::kStopped));
    // The window closes itself once the run has ended.
    QTRY_VERIFY(!window.isVisible());
  }

  // A window destroyed during a run (the program ending) stops the engine and still stores its
  // settings.
  void destroyedDuringARun() {
    ScriptedDialogs dialogs;
    fakeEngineScript = EngineUntilStopped;
    {
      gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
      // Unchecking changes a setting from its default, so the stored value shows that the settings
      // were written.
      Control<QCheckBox>(window, "chkSharedFormula")->setChecked(false);
      Control<QLineEdit>(window, "txtSrcFile")->setText(SampleSource(QStringLiteral("gone.xlsx")));
      QTest::mouseClick(Control<QPushButton>(window, "btnRepair"), Qt::LeftButton);
      // The window is destroyed at the closing brace while the engine is still reporting progress.
      QTRY_VERIFY(Control<QProgressBar>(window, "Gauge")->value() > 0);
    }
    QSettings stored(IniFile(), QSettings::IniFormat);
    // The value written when the window was destroyed mid-run.
    QCOMPARE(stored.value(QStringLiteral("Misc/SharedFormula")).toString(), QStringLiteral("0"));
  }

  // The program's own boxes: the buttons an engine's box offers, the batch question's five,
  // and the answer mapped back from the button pressed (none when the box is closed).
  void messageBoxesOfferTheirButtonsAndMapTheAnswer() {
    // The real message-box implementation, driven by pressing buttons from a timer.
    gui::MessageBoxDialogs dialogs;
    QStringList offered;
    // Queues a zero timer that runs inside the box's modal loop. It records the button texts,
    // clicks the button with the given text, or closes the box when none matches; an empty text
    // closes it.
    auto press = [&](const QString& text) {
      QTimer::singleShot(0, [&offered, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        offered.clear();
        for (QAbstractButton* button : box->buttons()) offered << button->text();
        for (QAbstractButton* button : box->buttons())
          if (button->text() == text) return button->click();
        box->close();
      });
    };
    using console::BoxButton;
    press(QStringLiteral("&No"));
    QCOMPARE(dialogs.ChooseButton("Keep it?", 4, 0b1011u), BoxButton::kNo);
    // Sorted, because the order of the buttons in the box is not what is checked.
    offered.sort();
    QCOMPARE(offered, QStringList({QStringLiteral("&No"), QStringLiteral("&Yes"),
                                   QStringLiteral("Cancel")}));
    press(QString());  // closed without a button
    // A box closed without any button maps to kNone.
    QCOMPARE(dialogs.ChooseButton("Go on?", 3, 0b100u), BoxButton::kNone);
    press(QStringLiteral("Yes to &All"));
    QCOMPARE(dialogs.ConfirmInBatch(console::Question::kLowSpace, "Still proceed?"),
             console::BatchAnswer::kYesToAll);
    // The batch question offers five buttons, and closing it maps to kCancel.
    QCOMPARE(offered.size(), 5);
    press(QString());
    QCOMPARE(dialogs.ConfirmInBatch(console::Question::kLowSpace, "Still proceed?"),
             console::BatchAnswer::kCancel);
    press(QStringLiteral("&Yes"));
    QVERIFY(dialogs.ConfirmStop(QStringLiteral("Stop?")));
    press(QStringLiteral("&No"));
    QVERIFY(!dialogs.Confirm(console::Question::kCreateFolder, "Create it?"));
  }

  void commandLineSwitches_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("openFixed");
    QTest::addColumn<bool>("exitAfter");
    // Switches start with '-' or '/' in either case. The first plain argument is the source; later
    // ones are ignored.
    QTest::newRow("source only") << QStringList{"/data/book.xls"}
                                 << QStringLiteral("/data/book.xls") << false << false;
    QTest::newRow("dash switches, any case")
        << QStringList{"-o", "book.xls", "-E"} << QStringLiteral("book.xls") << true << true;
    QTest::newRow("slash switches") << QStringList{"/O", "/e", "book.xls", "other.xls"}
                                    << QStringLiteral("book.xls") << true << true;
    // Unknown switches are ignored, which leaves the source empty.
    QTest::newRow("unknown switch ignored")
        << QStringList{"--verbose", "/X"} << QString() << false << false;
  }

  void commandLineSwitches() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, source);
    QFETCH(bool, openFixed);
    QFETCH(bool, exitAfter);
    // Parses the arguments alone, without any window.
    const gui::CommandLine line = gui::ParseCommandLine(arguments);
    QCOMPARE(line.source, source);
    QCOMPARE(line.openFixed, openFixed);
    QCOMPARE(line.exitAfter, exitAfter);
  }

  void commandLineWithoutOClearsTheOptionAndStoresItAtExit_data() {
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<bool>("openFixed");
    // Each row stores the opposite OpenFixed value from what the command line sets, so the result
    // shows that the command line decides the option.
    QTest::newRow("no O") << QStringList{} << false;
    QTest::newRow("-o") << QStringList{"-o"} << true;
    QTest::newRow("/O") << QStringList{"/O"} << true;
  }

  void commandLineWithoutOClearsTheOptionAndStoresItAtExit() {
    QFETCH(QStringList, switches);
    QFETCH(bool, openFixed);
    // Stored settings are loaded at start: they reach the controls and the engine's options.
    QDir().mkpath(config_.filePath(QStringLiteral("Quorvane")));
    {
      QSettings ini(IniFile(), QSettings::IniFormat);
      // Stored as 1 when the row has no O switch, which the command line then clears.
      ini.setValue(QStringLiteral("Misc/OpenFixed"), openFixed ? 0 : 1);
      // A stored 0 unchecks the array-formula box and reaches the engine as bArrayFormula 0.
      ini.setValue(QStringLiteral("Misc/ArrayFormula"), 0);
      // The stored language sets the combo box and the texts from construction on.
      ini.setValue(QStringLiteral("Misc/Language"), QStringLiteral("DEU"));
    }
    ScriptedDialogs dialogs;
    QList<QUrl> opened;
    {
      auto window = std::make_unique<gui::MainWindow>(console::testing::FakeEngines(), 16, dialogs);
      window->SetDesktopOpener([&](const QUrl& url) {
        opened << url;
        return true;
      });
      QVERIFY(!Control<QCheckBox>(*window, "chkArrayFormula")->isChecked());
      QCOMPARE(Control<QComboBox>(*window, "cmbLang")->currentData().toString(),
               QStringLiteral("DEU"));
      // The stored language's texts from the start.
      QCOMPARE(Control<QPushButton>(*window, "btnRepairTab")->text(),
               QStringLiteral("&Reparieren"));
      window->show();
      QSignalSpy finished(window.get(), &gui::MainWindow::repairFinished);
      // The source comes first, then the row's switches, then -E so that the window closes after
      // the repair.
      window->StartFromCommandLine(QStringList{SampleSource(QStringLiteral("cli.xlsx"))} +
                                   switches + QStringList{"-E"});
      QVERIFY(finished.wait(20000));
      QCOMPARE(Control<QCheckBox>(*window, "chkOpenFixed")->isChecked(), openFixed);
      QVERIFY(!window->isVisible());  // switch E closed the window after the repair
    }
    // The output is opened only when the O switch was given.
    QCOMPARE(opened.size(), openFixed ? 1 : 0);
    QCOMPARE(fakeEngineCalls.size(), std::size_t{1});
    QCOMPARE(fakeEngineCalls[0].options.bArrayFormula, 0);
    // SharedFormula was not stored, so the engine receives -1 for it.
    QCOMPARE(fakeEngineCalls[0].options.bSharedFormula, -1);
    QSettings stored(IniFile(), QSettings::IniFormat);
    // The option set by the command line is what is stored at exit.
    QCOMPARE(stored.value(QStringLiteral("Misc/OpenFixed")).toString(),
             openFixed ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(stored.value(QStringLiteral("Misc/ArrayFormula")).toString(), QStringLiteral("0"));
    QCOMPARE(stored.value(QStringLiteral("Misc/Language")).toString(), QStringLiteral("DEU"));
  }

  void commandLineWithoutAnExistingSource() {
    ScriptedDialogs dialogs;
    gui::MainWindow window(console::testing::FakeEngines(), 16, dialogs);
    // A switch alone leaves the source empty, which gives "Cannot open file ''!".
    window.StartFromCommandLine({QStringLiteral("-O")});
    // A missing file is reported by its path, and no run starts.
    window.StartFromCommandLine({work_.filePath(QStringLiteral("missing.xls"))});
    QCOMPARE(dialogs.informed,
             QStringList({QStringLiteral("Cannot open file ''!"),
                          QStringLiteral("Cannot open file '%1'!")
                              .arg(work_.filePath(QStringLiteral("missing.xls")))}));
    QVERIFY(!window.IsRunning());
    QVERIFY(fakeEngineCalls.empty());
  }
};

// QTEST_MAIN creates the application object and runs every private slot. The moc include that
// follows is needed because this Q_OBJECT class is defined in the .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
