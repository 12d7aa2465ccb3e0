// main_window.h -- the desktop console: the Repair, Batch Repair, Options and About pages, one
// repair or batch run at a time on a worker thread.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "batch_repair.h"
#include "catalog.h"
#include "dialogs.h"
#include "settings.h"
#include "single_repair.h"
#include "worker_channel.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QThread;
class QTimer;
class QTranslator;
class QTreeWidget;
class QWidget;

namespace kendor::gui {

class SearchWindow;
class UpdateCheck;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Loads the settings of the console (shared with kendor-cli) into the controls.
  MainWindow(const console::EngineEntries& engines, int32_t spreadsheetVersion, Dialogs& dialogs,
             QWidget* parent = nullptr);
  // Stops a run still going and stores the settings.
  ~MainWindow() override;

  // The program's arguments (without the program): a source starts its repair at once; without
  // switch O that clears "Open the fixed file when finished"; switch E closes the window after
  // the repair.
  void StartFromCommandLine(const QStringList& arguments);

  // Page 1 Repair, 2 Batch Repair, 3 Options, 4 About; options sub-page 1 Options, 2 Advanced.
  void ShowPage(int page);
  void ShowOptionsSubPage(int subPage);
  // Adds a row to the batch list; false (after the error box) when it is listed already.
  bool AddBatchFile(const QString& path);

  void SetFreeSpaceProbe(console::FreeSpaceProbe probe);
  // Writes the repair log to `path`, after the version, system and setting information when
  // asked; what both Save Log buttons do once their dialog has closed.
  bool SaveLogTo(const QString& path, bool includeSystemInformation);
  // How a file or folder is opened on the desktop (QDesktopServices by default).
  void SetDesktopOpener(std::function<bool(const QUrl&)> opener) { open_ = std::move(opener); }
  bool IsRunning() const { return worker_ != nullptr; }
  // What a termination signal (a logout, `kill`) does: the window closes as when the user closes
  // it, a running repair stopped first and saving what it recovered, but no box waits for
  // someone to read it.
  void CloseUnattended();

  // The current language's texts; every window of the console reads them.
  const console::Catalog& Texts() const { return catalog_; }
  // Opens the current language's help (English when it has none).
  void ShowHelp();
  // Runs the update check when "Auto check and apply product updates" is on: in the
  // background, so it never holds up the window.
  void StartUpdateCheckIfWanted();

 signals:
  void repairFinished(int outcome);  // a console::RepairOutcome
  void batchFinished();
  void languageChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Building the pages (main_window_pages.cpp).
  QWidget* BuildHeader();
  QWidget* BuildRepairPage();
  QWidget* BuildBatchPage();
  QWidget* BuildOptionsPage();
  QWidget* BuildAdvancedOptionsPage();
  QWidget* BuildAboutPage();
  QWidget* BuildLogPanel();
  void ConnectControls();
  void ConnectChannel();

  // Languages: every text of the window from the current catalog.
  void ApplyLanguage();
  void InitUI();
  void InstallQtTranslations(const QString& bcp47);
  void HandTextsToTheFlows();
  QString Tr(const char* section, const char* key) const;
  QString Filled(const char* section, const char* key,
                 const std::vector<std::string>& values) const;
  QString StatusText(console::RowStatus status) const;
  QString ElapsedText(qint64 milliseconds) const;
  void ShowElapsed(QLabel* label, qint64 milliseconds);
  void SearchForSource();
  void SearchForBatch();

  // Settings and the options record.
  void LoadSettings();
  void SaveSettings();
  TOptionsStruct OptionsRecord() const;

  // The single-file repair.
  void OnRepairClicked();
  void StartRepair();
  void OnRepairFinished();
  void OpenRepairedWorkbook();
  void ShowRepairedFolder();

  // The batch.
  void OnRepairFilesClicked();
  void StartBatch();
  void OnBatchFinished();
  void AddBatchFiles(const QStringList& paths);
  void RemoveSelectedRows();
  void RemoveAllRows();
  void OnRowStarted(int row);
  void OnRowFinished(int row, int status);

  // Shared by both runs.
  void EnterRunState(bool batch);
  void LeaveRunState();
  void EnableInputControls(bool enable);
  void RunOnWorker(std::function<void()> work, void (MainWindow::*finished)());
  void StopWorker();
  // Asks the running repair or batch to stop, also when its worker has not started it yet.
  void RequestRunStop();
  void AppendLogLines(const QStringList& lines);
  void ShowProgress(int percent);
  void ShowElapsedTime();
  void ShowBatchElapsedTime();
  void SaveLog();
  std::vector<std::string> SettingInformation() const;

  // The file dialogs.
  void BrowseSource();
  void BrowseDestination();
  void BrowseTempDir();
  // The recent folders in the dialog's folder history and side bar.
  void OfferRecentFolders(QFileDialog& dialog) const;
  // The folder of what the user chose becomes the first recent folder.
  void RememberFolderOf(const QString& chosen, bool isFolder = false);
  void OnSourceChanged(const QString& text);

  console::EngineEntries engines_;
  int32_t spreadsheetVersion_;
  Dialogs& dialogs_;
  console::SettingsStore store_;
  console::Settings settings_;
  WorkerChannel channel_;
  console::SingleRepair single_;
  console::BatchRepair batch_;
  QThread* worker_ = nullptr;
  bool inBatch_ = false;
  bool closeAfterRun_ = false;
  bool unattended_ = false;  // closing on a termination signal: no outcome boxes
  bool clearLogOnNextLine_ = false;
  bool stopWanted_ = false;               // the user asked the current run to stop
  bool includeSystemInformation_ = true;  // kept for the program run, not stored
  console::RepairOutcome outcome_ = console::RepairOutcome::kNotRun;
  QString resultText_;
  bool engineRan_ = false;
  QString batchEndText_;
  QString shownDestination_;  // the destination of the last successful repair
  qint64 runStarted_ = 0;     // msecs since the epoch
  qint64 batchStarted_ = 0;
  std::function<bool(const QUrl&)> open_;
  console::Catalog catalog_;
  QString languageString_;  // "ENU"
  QTranslator* qtTranslator_ = nullptr;
  SearchWindow* searchWindow_ = nullptr;
  UpdateCheck* updateCheck_ = nullptr;
  uint64_t shownStage_ = 0;
  int shownPercent_ = 0;
  int shownBatchPercent_ = 0;

  // Controls, under the console's names.
  QPushButton* btnRepairTab_ = nullptr;
  QPushButton* btnBatchRepairTab_ = nullptr;
  QPushButton* btnOptionsTab_ = nullptr;
  QPushButton* btnAboutTab_ = nullptr;
  QPushButton* btnHelp_ = nullptr;
  QLabel* labUpdate_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QWidget* logPanel_ = nullptr;
  QLineEdit* txtSrcFile_ = nullptr;
  QPushButton* btnSrcMore_ = nullptr;
  QPushButton* btnSrcSearch_ = nullptr;
  QLineEdit* txtDstFile_ = nullptr;
  QPushButton* btnDstMore_ = nullptr;
  QPushButton* btnRepair_ = nullptr;
  QLabel* labStage_ = nullptr;
  QLabel* labProgress_ = nullptr;
  QProgressBar* gauge_ = nullptr;
  QLabel* labConsumedTime_ = nullptr;
  QPlainTextEdit* txtRepairLog_ = nullptr;
  QPushButton* btnSaveLog_ = nullptr;
  QLabel* labResult_ = nullptr;
  QPushButton* btnOpenFixed_ = nullptr;
  QPushButton* btnShowFolder_ = nullptr;
  QTimer* timer_ = nullptr;

  QTreeWidget* fileList_ = nullptr;
  QPushButton* btnRepairFiles_ = nullptr;
  QPushButton* btnAddFiles_ = nullptr;
  QPushButton* btnSearchFiles_ = nullptr;
  QPushButton* btnRemoveFiles_ = nullptr;
  QPushButton* btnRemoveAll_ = nullptr;
  QPushButton* btnBatchSaveLog_ = nullptr;
  QProgressBar* batchGauge_ = nullptr;
  QLabel* labBatchProgress_ = nullptr;
  QLabel* labBatchConsumedTime_ = nullptr;
  QTimer* batchTimer_ = nullptr;

  QPushButton* btnOptionsSubTab_ = nullptr;
  QPushButton* btnAdvancedOptionsSubTab_ = nullptr;
  QStackedWidget* subPages_ = nullptr;
  QCheckBox* chkOpenFixed_ = nullptr;
  QCheckBox* chkArrayFormula_ = nullptr;
  QCheckBox* chkSharedFormula_ = nullptr;
  QCheckBox* chkSetInvalidFormulaAsStr_ = nullptr;
  QLineEdit* txtTempDir_ = nullptr;
  QPushButton* btnMoreDir_ = nullptr;
  QSpinBox* txtBufSize_ = nullptr;
  QCheckBox* chkAutoUpdate_ = nullptr;
  QComboBox* cmbLang_ = nullptr;
  QLabel* labHomepage_ = nullptr;
  QLabel* labSupportCenter_ = nullptr;
};

}  // namespace kendor::gui
