// main_window.cpp -- the window's behaviour: settings, the single-file repair and the batch on a
// worker thread, the file dialogs.
#include "main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

#include "command_line.h"
#include "control_texts.h"
#include "destination.h"
#include "engine_libraries.h"
#include "engine_messages.h"
#include "engine_texts.h"
#include "file_drop.h"
#include "languages.h"
#include "save_log_dialog.h"
#include "saved_log.h"
#include "search_window.h"
#include "skin.h"
#include "system_information.h"
#include "texts.h"
#include "update_window.h"

namespace kendor::gui {
namespace {

// The product site's host, which web links name.
constexpr const char* kProductHost = "quorvane.org";
// Where help is when the program's own help files are not installed.
constexpr const char* kHelpPage = "https://quorvane.org/help/";

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Std(const QString& text) { return text.toStdString(); }

// "xlsx" for "... (*.xlsx)"; empty for "(*)".
QString DefaultSuffixOf(const QString& filter) {
  const qsizetype dot = filter.indexOf(QStringLiteral("(*."));
  if (dot < 0) return {};
  return filter.mid(dot + 3).section(u')', 0, 0).section(u' ', 0, 0);
}

QString WithTrailingSlash(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
  return folder;
}

// Settings store 1-based indexes; out-of-range values fall back to the first filter.
int FilterIndex(int stored, int count) { return stored >= 1 && stored <= count ? stored - 1 : 0; }

}  // namespace

MainWindow::MainWindow(const console::EngineEntries& engines, int32_t spreadsheetVersion,
                       Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      engines_(engines),
      spreadsheetVersion_(spreadsheetVersion),
      dialogs_(dialogs),
      store_(console::SettingsStore::ForConsole(console::ProgramFolder())),
      channel_(this, dialogs),
      single_(engines, channel_, channel_),
      batch_(engines, channel_, channel_, channel_, spreadsheetVersion),
      open_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Quorvane"));
  auto* central = new QWidget;
  auto* column = new QVBoxLayout(central);
  column->addWidget(BuildHeader());
  pages_ = new QStackedWidget;
  pages_->setObjectName(QStringLiteral("pages"));
  for (QWidget* page : {BuildRepairPage(), BuildBatchPage(), BuildOptionsPage(), BuildAboutPage()})
    pages_->addWidget(page);
  column->addWidget(pages_);
  logPanel_ = BuildLogPanel();
  column->addWidget(logPanel_, 1);
  setCentralWidget(central);
  ApplySkin(*this);
  resize(955, 545);

  searchWindow_ = new SearchWindow(dialogs_, this);
  ConnectControls();
  ConnectChannel();
  LoadSettings();
  ApplyLanguage();
  // Picking another language switches every window's texts at once.
  connect(cmbLang_, &QComboBox::currentIndexChanged, this, &MainWindow::ApplyLanguage);
  ShowElapsed(labConsumedTime_, 0);
  ShowElapsed(labBatchConsumedTime_, 0);
  ShowOptionsSubPage(1);
  ShowPage(1);
}

MainWindow::~MainWindow() {
  StopWorker();
  SaveSettings();
}

void MainWindow::ConnectControls() {
  connect(btnRepair_, &QPushButton::clicked, this, &MainWindow::OnRepairClicked);
  connect(btnRepairFiles_, &QPushButton::clicked, this, &MainWindow::OnRepairFilesClicked);
  connect(btnSrcMore_, &QPushButton::clicked, this, &MainWindow::BrowseSource);
  connect(btnDstMore_, &QPushButton::clicked, this, &MainWindow::BrowseDestination);
  connect(btnMoreDir_, &QPushButton::clicked, this, &MainWindow::BrowseTempDir);
  connect(txtSrcFile_, &QLineEdit::textChanged, this, &MainWindow::OnSourceChanged);
  connect(btnOpenFixed_, &QPushButton::clicked, this, &MainWindow::OpenRepairedWorkbook);
  connect(btnShowFolder_, &QPushButton::clicked, this, &MainWindow::ShowRepairedFolder);
  connect(btnSaveLog_, &QPushButton::clicked, this, &MainWindow::SaveLog);
  connect(btnBatchSaveLog_, &QPushButton::clicked, this, &MainWindow::SaveLog);
  connect(btnSrcSearch_, &QPushButton::clicked, this, &MainWindow::SearchForSource);
  connect(btnSearchFiles_, &QPushButton::clicked, this, &MainWindow::SearchForBatch);
  connect(btnHelp_, &QPushButton::clicked, this, &MainWindow::ShowHelp);
  connect(searchWindow_, &SearchWindow::helpRequested, this, &MainWindow::ShowHelp);
  connect(btnAddFiles_, &QPushButton::clicked, this, [this] {
    const QString openFilter = Tr("MainForm", "SOpenFilter");
    QFileDialog dialog(this, QString(), Text(settings_.openDirectory), openFilter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    OfferRecentFolders(dialog);
    const QStringList filters = openFilter.split(QStringLiteral(";;"));
    dialog.selectNameFilter(filters.value(FilterIndex(settings_.openFilterIndex, filters.size())));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    settings_.openFilterIndex =
        static_cast<int32_t>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    RememberFolderOf(dialog.selectedFiles().first());
    settings_.openDirectory = settings_.recentFolders.front();
    AddBatchFiles(dialog.selectedFiles());
  });
  connect(btnRemoveFiles_, &QPushButton::clicked, this, &MainWindow::RemoveSelectedRows);
  connect(btnRemoveAll_, &QPushButton::clicked, this, &MainWindow::RemoveAllRows);
  // Delete removes the selected rows, Shift+Delete every row, each while its button is enabled.
  auto* removeSelected = new QShortcut(QKeySequence(Qt::Key_Delete), fileList_);
  removeSelected->setContext(Qt::WidgetShortcut);
  connect(removeSelected, &QShortcut::activated, this, [this] {
    if (btnRemoveFiles_->isEnabled()) RemoveSelectedRows();
  });
  auto* removeAll = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete), fileList_);
  removeAll->setContext(Qt::WidgetShortcut);
  connect(removeAll, &QShortcut::activated, this, [this] {
    if (btnRemoveAll_->isEnabled()) RemoveAllRows();
  });
  new FileDropFilter(txtSrcFile_, [this](const QStringList& files) {
    if (txtSrcFile_->isEnabled()) txtSrcFile_->setText(files.first());  // the others ignored
  });
  connect(timer_, &QTimer::timeout, this, &MainWindow::ShowElapsedTime);
  connect(batchTimer_, &QTimer::timeout, this, &MainWindow::ShowBatchElapsedTime);
}

void MainWindow::ConnectChannel() {
  // Queued whatever thread the core reports from: each report is handled on this window's
  // thread, in the order it was sent.
  constexpr auto kQueued = Qt::QueuedConnection;
  // Emitted on this thread, in its place among the queued reports.
  connect(&channel_, &WorkerChannel::linesAppended, this, &MainWindow::AppendLogLines,
          Qt::DirectConnection);
  connect(&channel_, &WorkerChannel::progressChanged, this, &MainWindow::ShowProgress, kQueued);
  connect(
      &channel_, &WorkerChannel::stageChanged, this,
      [this](int stage) {
        shownStage_ = static_cast<uint64_t>(stage);
        labStage_->setText(Filled("MainForm", "SRepairStage", {std::to_string(stage)}));
      },
      kQueued);
  connect(
      &channel_, &WorkerChannel::resultShown, this,
      [this](const QString& text, bool engineRan) {
        resultText_ = text;
        engineRan_ = engineRan;
        labResult_->setText(text);
      },
      kQueued);
  connect(&channel_, &WorkerChannel::rowFinished, this, &MainWindow::OnRowFinished, kQueued);
  connect(
      &channel_, &WorkerChannel::rowStarted, this, [this](int row) { OnRowStarted(row); }, kQueued);
  connect(
      &channel_, &WorkerChannel::batchProgressChanged, this,
      [this](int percent) {
        batchGauge_->setValue(percent);
        shownBatchPercent_ = percent;
        labBatchProgress_->setText(
            Filled("MainForm", "SGaugePercentCompleted", {std::to_string(percent)}));
      },
      kQueued);
  connect(
      &channel_, &WorkerChannel::batchEnded, this,
      [this](const QString& text) { batchEndText_ = text; }, kQueued);
}

// ---- Settings ------------------------------------------------------------------------------

void MainWindow::LoadSettings() {
  settings_ = store_.Load();
  chkOpenFixed_->setChecked(settings_.openFixed);
  chkArrayFormula_->setChecked(settings_.arrayFormula);
  chkSharedFormula_->setChecked(settings_.sharedFormula);
  chkSetInvalidFormulaAsStr_->setChecked(settings_.setInvalidFormulaAsStr);
  txtTempDir_->setText(Text(settings_.tempDir));
  txtBufSize_->setValue(settings_.bufSize);
  chkAutoUpdate_->setChecked(settings_.autoUpdate);
  // The stored language string selects its entry (compared with case), else the first one.
  const int index = cmbLang_->findData(Text(settings_.language));
  cmbLang_->setCurrentIndex(index >= 0 ? index : 0);
}

void MainWindow::SaveSettings() {
  settings_.openFixed = chkOpenFixed_->isChecked();
  settings_.arrayFormula = chkArrayFormula_->isChecked();
  settings_.sharedFormula = chkSharedFormula_->isChecked();
  settings_.setInvalidFormulaAsStr = chkSetInvalidFormulaAsStr_->isChecked();
  settings_.tempDir = Std(WithTrailingSlash(txtTempDir_->text().trimmed()));
  settings_.bufSize = txtBufSize_->value();
  settings_.autoUpdate = chkAutoUpdate_->isChecked();
  const QString language = cmbLang_->currentData().toString();
  settings_.language =
      language.isEmpty() ? console::LanguageTable().front().languageString : Std(language);
  store_.Save(settings_);
}

TOptionsStruct MainWindow::OptionsRecord() const {
  auto flag = [](const QCheckBox* check) { return check->isChecked() ? int32_t{-1} : int32_t{0}; };
  const uint16_t id = console::LanguageIdFor(Std(cmbLang_->currentData().toString()));
  return TOptionsStruct{-1,
                        console::EngineLanguageFor(id != 0 ? id : kLangEnglishUS),
                        0,
                        flag(chkArrayFormula_),
                        flag(chkSharedFormula_),
                        flag(chkSetInvalidFormulaAsStr_)};
}

// ---- Languages -----------------------------------------------------------------------------

QString MainWindow::Tr(const char* section, const char* key) const {
  return Text(catalog_.Text(section, key));
}

QString MainWindow::Filled(const char* section, const char* key,
                           const std::vector<std::string>& values) const {
  return Text(console::FillText(catalog_.Text(section, key), values));
}

QString MainWindow::StatusText(console::RowStatus status) const {
  switch (status) {
    case console::RowStatus::kSuccessful:
      return Tr("BatchRepair", "SStatusSuccess");
    case console::RowStatus::kFailed:
      return Tr("BatchRepair", "SStatusFailed");
    case console::RowStatus::kAborted:
      return Tr("BatchRepair", "SStatusAborted");
    case console::RowStatus::kSkipped:
      return Tr("BatchRepair", "SStatusSkipped");
    case console::RowStatus::kNotRepaired:
      break;
  }
  return Tr("BatchRepair", "SStatusNotRepaired");
}

QString MainWindow::ElapsedText(qint64 milliseconds) const {
  return Text(console::ElapsedLabelText(static_cast<uint64_t>(milliseconds), catalog_));
}

void MainWindow::ShowElapsed(QLabel* label, qint64 milliseconds) {
  label->setProperty("milliseconds", milliseconds);  // shown again in another language
  label->setText(ElapsedText(milliseconds));
}

// The selected language (the first entry when none is) becomes current: its catalog, Qt's own
// texts in it, and every open window's texts.
void MainWindow::ApplyLanguage() {
  const console::LanguageInfo* language =
      console::FindLanguage(Std(cmbLang_->currentData().toString()));
  if (language == nullptr) language = &console::LanguageTable().front();
  languageString_ = Text(language->languageString);
  catalog_ = console::Catalog::Load(
      console::LanguageFile(console::CatalogFolder(), "kendor", language->languageString, ".ini"));
  InstallQtTranslations(Text(language->bcp47));
  // A run keeps the texts it started with; the next one takes the new language's.
  if (!IsRunning()) HandTextsToTheFlows();
  InitUI();
  searchWindow_->InitUI(catalog_);
  emit languageChanged();
}

void MainWindow::HandTextsToTheFlows() {
  single_.SetTexts(catalog_);
  batch_.SetTexts(catalog_);
}

void MainWindow::InstallQtTranslations(const QString& bcp47) {
  if (qtTranslator_ != nullptr) {
    QCoreApplication::removeTranslator(qtTranslator_);
    delete qtTranslator_;
    qtTranslator_ = nullptr;
  }
  auto* translator = new QTranslator(this);
  // Qt's standard buttons and dialogs: qtbase_de.qm and the like (qt6-translations-l10n).
  if (translator->load(QLocale(bcp47), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
    qtTranslator_ = translator;
  } else {
    delete translator;
  }
}

void MainWindow::InitUI() {
  static constexpr ControlText kCaptions[] = {
      {"btnRepairTab", "MainForm", "SRepairTabCaption"},
      {"btnBatchRepairTab", "MainForm", "SBatchRepairTabCaption"},
      {"btnOptionsTab", "MainForm", "SOptionsTabCaption"},
      {"btnAboutTab", "MainForm", "SAboutTabCaption"},
      {"btnHelp", "CommonButtons", "SHelpCaption"},
      {"labSrcFile", "MainForm", "SSelSrcFileLabel"},
      {"labDstFile", "MainForm", "SSelDstFileLabel"},
      {"btnSrcSearch", "MainForm", "SSrcSearchCaption"},
      {"labConsumedTimePrompt", "MainForm", "SConsumedTimePromptLabel"},
      {"labBatchConsumedTimePrompt", "MainForm", "SConsumedTimePromptLabel"},
      {"btnOpenFixed", "MainForm", "SOpenRepairedCaption"},
      {"btnShowFolder", "MainForm", "SShowFolderCaption"},
      {"labRepairLog", "MainForm", "SRepairLogPrompt"},
      {"btnSaveLog", "MainForm", "SSaveLogCaption"},
      {"btnBatchSaveLog", "MainForm", "SSaveLogCaption"},
      {"labFileList", "MainForm", "SBatchFileListPromptLabel"},
      {"btnAddFiles", "MainForm", "SAddFilesCaption"},
      {"btnSearchFiles", "MainForm", "SSearchFilesCaption"},
      {"btnRemoveFiles", "MainForm", "SRemoveFilesCaption"},
      {"btnRemoveAll", "MainForm", "SRemoveAllCaption"},
      {"btnOptionsSubTab", "MainForm", "SOptionsSubTabCaption"},
      {"btnAdvancedOptionsSubTab", "MainForm", "SAdvancedOptionsSubTabCaption"},
      {"chkOpenFixed", "MainForm", "SOpenFixedFileOption"},
      {"chkArrayFormula", "MainForm", "SRecoverArrayEnteredFormula"},
      {"chkSharedFormula", "MainForm", "SRecoverSharedFormula"},
      {"chkSetInvalidFormulaAsStr", "MainForm", "SConvertInvalidFormulaAsString"},
      {"labTempDir", "MainForm", "STempDirPromptLabel"},
      {"labBufSize", "MainForm", "SInternalBufSizeLabel"},
      {"labBytes", "MainForm", "SSizeByteUnit"},
      {"chkAutoUpdate", "MainForm", "SAutoUpdate"},
      {"labLang", "MainForm", "SLanguagePromptLabel"},
      {"labVersionPrompt", "MainForm", "SVersionPrompt"},
      {"labHomepagePrompt", "MainForm", "SHomepagePrompt"},
      {"labSupportCenterPrompt", "MainForm", "SSupportCenterPrompt"},
  };
  static constexpr ControlText kHints[] = {
      {"btnRepairTab", "MainFormHint", "SbtnRepairTabHint"},
      {"btnBatchRepairTab", "MainFormHint", "SbtnBatchRepairTabHint"},
      {"btnOptionsTab", "MainFormHint", "SbtnOptionsTabHint"},
      {"btnAboutTab", "MainFormHint", "SbtnAboutTabHint"},
      {"txtSrcFile", "MainFormHint", "StxtSrcFileHint"},
      {"btnSrcMore", "MainFormHint", "SbtnSrcMoreHint"},
      {"btnSrcSearch", "MainFormHint", "SbtnSrcSearchHint"},
      {"txtDstFile", "MainFormHint", "StxtDstFileHint"},
      {"btnDstMore", "MainFormHint", "SbtnDstMoreHint"},
      {"btnAddFiles", "MainFormHint", "SbtnAddFilesHint"},
      {"btnSearchFiles", "MainFormHint", "SbtnSearchFilesHint"},
      {"btnRemoveFiles", "MainFormHint", "SbtnRemoveFilesHint"},
      {"btnRemoveAll", "MainFormHint", "SbtnRemoveAllHint"},
  };
  ApplyCaptions(*this, kCaptions, catalog_);
  ApplyHints(*this, kHints, catalog_);

  // Texts that depend on the state: the run buttons, the progress labels, the batch rows.
  const bool singleRuns = IsRunning() && !inBatch_;
  const bool batchRuns = IsRunning() && inBatch_;
  btnRepair_->setText(Tr("MainForm", singleRuns ? "SStopRepairCaption" : "SStartRepairCaption"));
  btnRepairFiles_->setText(
      Tr("MainForm", batchRuns ? "SStopRepairCaption" : "SStartRepairCaption"));
  for (QLabel* elapsed : {labConsumedTime_, labBatchConsumedTime_})
    ShowElapsed(elapsed, elapsed->property("milliseconds").toLongLong());
  labStage_->setText(Filled("MainForm", "SRepairStage", {std::to_string(shownStage_)}));
  labProgress_->setText(
      Filled("MainForm", "SGaugePercentCompleted", {std::to_string(shownPercent_)}));
  labBatchProgress_->setText(
      Filled("MainForm", "SGaugePercentCompleted", {std::to_string(shownBatchPercent_)}));
  fileList_->setHeaderLabels({Tr("MainForm", "SBatchSrcFileNameColumn"),
                              Tr("MainForm", "SBatchDstFileNameColumn"),
                              Tr("MainForm", "SBatchRepairStatusColumn")});
  const std::vector<console::BatchRow>& rows = batch_.Rows();
  for (std::size_t row = 0; row < rows.size(); ++row)
    if (QTreeWidgetItem* item = fileList_->topLevelItem(static_cast<int>(row)))
      item->setText(2, StatusText(rows[row].status));

  // The About page's links lead to the language's part of the site.
  const console::LanguageInfo* language = console::FindLanguage(Std(languageString_));
  const std::string urlPath = language != nullptr ? language->urlPath : std::string();
  auto link = [&urlPath](const std::string& url) {
    const QString address = Text(console::LocalizeUrl(url, kProductHost, urlPath)).toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(address);
  };
  labHomepage_->setText(link(settings_.productUrl));
  labSupportCenter_->setText(link(settings_.supportUrl));
}

void MainWindow::ShowHelp() {
  const console::LanguageInfo* language = console::FindLanguage(Std(languageString_));
  const std::string languageString = language != nullptr ? language->languageString : "ENU";
  const QString file =
      Text(console::LanguageFile(console::HelpFolder(), "kendor", languageString, ".html"));
  if (QFileInfo(file).isFile()) {
    open_(QUrl::fromLocalFile(QFileInfo(file).canonicalFilePath()));
    return;
  }
  // Help files not installed: the help pages of the language's part of the site.
  const std::string urlPath = language != nullptr ? language->urlPath : std::string();
  open_(QUrl(Text(console::LocalizeUrl(kHelpPage, kProductHost, urlPath))));
}

void MainWindow::SearchForSource() {
  searchWindow_->SetMultiSelect(false);
  if (searchWindow_->exec() != QDialog::Accepted) return;
  const QStringList chosen = searchWindow_->SelectedPaths();
  if (!chosen.isEmpty()) txtSrcFile_->setText(chosen.first());
}

void MainWindow::SearchForBatch() {
  searchWindow_->SetMultiSelect(true);
  if (searchWindow_->exec() == QDialog::Accepted) AddBatchFiles(searchWindow_->SelectedPaths());
}

void MainWindow::StartUpdateCheckIfWanted() {
  if (!chkAutoUpdate_->isChecked() || updateCheck_ != nullptr) return;
  updateCheck_ =
      new UpdateCheck(QUrl(Text(settings_.updateUrl)), QStringLiteral(QUORVANE_VERSION), this);
  ConnectUpdateWindows(*updateCheck_, *this, dialogs_, open_);
  connect(updateCheck_, &UpdateCheck::unavailable, this, [this](const QString& reason) {
    labUpdate_->setText(Filled("AutoUpdate", "SUpdateServerUnreachable", {Std(reason)}));
  });
  updateCheck_->Start();
}

// ---- Pages ---------------------------------------------------------------------------------

void MainWindow::ShowPage(int page) {
  if (page < 1 || page > pages_->count()) return;
  pages_->setCurrentIndex(page - 1);
  QPushButton* buttons[] = {btnRepairTab_, btnBatchRepairTab_, btnOptionsTab_, btnAboutTab_};
  buttons[page - 1]->setChecked(true);
  logPanel_->setVisible(page <= 2);    // the log belongs to the Repair and Batch Repair pages
  btnSaveLog_->setVisible(page == 1);  // the batch page has its own Save Log button
}

void MainWindow::ShowOptionsSubPage(int subPage) {
  if (subPage < 1 || subPage > subPages_->count()) return;
  subPages_->setCurrentIndex(subPage - 1);
  (subPage == 1 ? btnOptionsSubTab_ : btnAdvancedOptionsSubTab_)->setChecked(true);
}

// ---- Single-file repair --------------------------------------------------------------------

void MainWindow::OnRepairClicked() {
  if (IsRunning() && !inBatch_) {
    if (dialogs_.ConfirmStop(Tr("WarningMessages", "SAbortRepairWarning"))) RequestRunStop();
    return;
  }
  if (!IsRunning()) StartRepair();
}

void MainWindow::StartRepair() {
  console::RepairRequest request;
  request.source = Std(txtSrcFile_->text());
  request.destination = Std(txtDstFile_->text());
  request.options = OptionsRecord();
  HandTextsToTheFlows();
  EnterRunState(false);
  RunOnWorker([this, request] { outcome_ = single_.Run(request); }, &MainWindow::OnRepairFinished);
}

void MainWindow::OnRepairFinished() {
  const console::RepairOutcome outcome = outcome_;
  const bool ran = outcome == console::RepairOutcome::kSucceeded ||
                   outcome == console::RepairOutcome::kFailed ||
                   outcome == console::RepairOutcome::kStopped;
  ShowElapsed(labConsumedTime_, static_cast<qint64>(single_.ElapsedMilliseconds()));
  const bool succeeded = outcome == console::RepairOutcome::kSucceeded;
  if (succeeded) shownDestination_ = QFileInfo(txtDstFile_->text().trimmed()).absoluteFilePath();
  btnOpenFixed_->setEnabled(succeeded);
  btnShowFolder_->setEnabled(succeeded);
  LeaveRunState();
  if (ran && engineRan_ && !resultText_.trimmed().isEmpty() && !unattended_)
    dialogs_.Inform(resultText_, Dialogs::Kind::kInformation);
  if (succeeded && chkOpenFixed_->isChecked() && !unattended_) OpenRepairedWorkbook();
  emit repairFinished(static_cast<int>(outcome));
  if (closeAfterRun_ || single_.CloseRequested()) close();
}

void MainWindow::OpenRepairedWorkbook() {
  if (shownDestination_.isEmpty()) return;
  if (!open_(QUrl::fromLocalFile(shownDestination_)))
    dialogs_.Inform(Filled("MiscMessages", "SFOpenRunError", {Std(shownDestination_)}),
                    Dialogs::Kind::kError);
}

void MainWindow::ShowRepairedFolder() {
  if (shownDestination_.isEmpty()) return;
  open_(QUrl::fromLocalFile(QFileInfo(shownDestination_).absolutePath()));
}

void MainWindow::SetFreeSpaceProbe(console::FreeSpaceProbe probe) {
  single_.SetFreeSpaceProbe(probe);
  batch_.SetFreeSpaceProbe(std::move(probe));
}

// ---- Batch ---------------------------------------------------------------------------------

bool MainWindow::AddBatchFile(const QString& path) {
  if (!batch_.Add(Std(path))) return false;  // the core has shown "File already exists..."
  const console::BatchRow& row = batch_.Rows().back();
  auto* item = new QTreeWidgetItem({Text(row.source), Text(row.target), StatusText(row.status)});
  fileList_->addTopLevelItem(item);
  return true;
}

void MainWindow::AddBatchFiles(const QStringList& paths) {
  for (const QString& path : paths) AddBatchFile(path);
}

void MainWindow::RemoveSelectedRows() {
  for (int row = fileList_->topLevelItemCount() - 1; row >= 0; --row) {
    if (!fileList_->topLevelItem(row)->isSelected()) continue;
    batch_.Remove(static_cast<std::size_t>(row));
    delete fileList_->takeTopLevelItem(row);
  }
}

void MainWindow::RemoveAllRows() {
  batch_.Clear();
  fileList_->clear();
}

// Each file of a batch is a repair of its own: the Repair page's time runs for it alone.
void MainWindow::OnRowStarted(int row) {
  if (QTreeWidgetItem* item = fileList_->topLevelItem(row)) fileList_->scrollToItem(item);
  runStarted_ = QDateTime::currentMSecsSinceEpoch();
  ShowElapsed(labConsumedTime_, 0);
  timer_->start();
}

void MainWindow::OnRowFinished(int row, int status) {
  timer_->stop();
  ShowElapsedTime();
  if (QTreeWidgetItem* item = fileList_->topLevelItem(row))
    item->setText(2, StatusText(static_cast<console::RowStatus>(status)));
}

void MainWindow::OnRepairFilesClicked() {
  if (IsRunning() && inBatch_) {
    if (dialogs_.ConfirmStop(Tr("WarningMessages", "SAbortBatchRepairWarning"))) RequestRunStop();
    return;
  }
  if (IsRunning()) return;
  if (batch_.Rows().empty()) {
    dialogs_.Inform(Tr("BatchRepair", "SAddFileToList"), Dialogs::Kind::kInformation);
    return;
  }
  StartBatch();
}

void MainWindow::StartBatch() {
  const TOptionsStruct options = OptionsRecord();
  HandTextsToTheFlows();
  EnterRunState(true);
  batchStarted_ = QDateTime::currentMSecsSinceEpoch();
  batchGauge_->setValue(0);
  shownBatchPercent_ = 0;
  labBatchProgress_->setText(Filled("MainForm", "SGaugePercentCompleted", {"0"}));
  ShowElapsed(labBatchConsumedTime_, 0);
  for (int row = 0; row < fileList_->topLevelItemCount(); ++row)
    fileList_->topLevelItem(row)->setText(2, StatusText(console::RowStatus::kNotRepaired));
  batchTimer_->start();
  RunOnWorker([this, options] { batch_.Run(options); }, &MainWindow::OnBatchFinished);
}

void MainWindow::OnBatchFinished() {
  batchTimer_->stop();
  ShowBatchElapsedTime();
  LeaveRunState();
  if (!batchEndText_.isEmpty() && !unattended_)
    dialogs_.Inform(batchEndText_, Dialogs::Kind::kInformation);
  emit batchFinished();
  if (closeAfterRun_ || batch_.CloseRequested()) close();
}

// ---- Runs ----------------------------------------------------------------------------------

void MainWindow::EnterRunState(bool batch) {
  inBatch_ = batch;
  resultText_.clear();
  engineRan_ = false;
  batchEndText_.clear();
  labResult_->clear();
  // The log is cleared by the run's first line: a refused start leaves the last run's log.
  clearLogOnNextLine_ = true;
  (batch ? btnRepairFiles_ : btnRepair_)->setText(Tr("MainForm", "SStopRepairCaption"));
  (batch ? btnRepair_ : btnRepairFiles_)->setEnabled(false);
  EnableInputControls(false);
  runStarted_ = QDateTime::currentMSecsSinceEpoch();
  ShowElapsed(labConsumedTime_, 0);
  timer_->start();
}

void MainWindow::LeaveRunState() {
  stopWanted_ = false;
  timer_->stop();
  btnRepair_->setText(Tr("MainForm", "SStartRepairCaption"));
  btnRepairFiles_->setText(Tr("MainForm", "SStartRepairCaption"));
  btnRepair_->setEnabled(true);
  btnRepairFiles_->setEnabled(true);
  EnableInputControls(true);
}

void MainWindow::EnableInputControls(bool enable) {
  for (QWidget* control : std::initializer_list<QWidget*>{
           txtSrcFile_, btnSrcMore_, btnSrcSearch_, txtDstFile_, btnDstMore_, btnSaveLog_,
           btnBatchSaveLog_, btnAddFiles_, btnSearchFiles_, btnRemoveFiles_, btnRemoveAll_})
    control->setEnabled(enable);
}

void MainWindow::RunOnWorker(std::function<void()> work, void (MainWindow::*finished)()) {
  worker_ = QThread::create(std::move(work));
  worker_->setObjectName(QStringLiteral("repair worker"));
  connect(worker_, &QThread::finished, this, [this, finished] {
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    (this->*finished)();
  });
  worker_->start();
}

// Used when the window goes away during a run: the engine stops at its next stop query and the
// worker's last reports are handled before the window's parts are destroyed.
void MainWindow::StopWorker() {
  if (worker_ == nullptr) return;
  QThread* worker = std::exchange(worker_, nullptr);
  // The run's end is not reported: the window is going away.
  disconnect(worker, nullptr, this, nullptr);
  RequestRunStop();
  // Events are processed meanwhile: a question the worker waits on must still be answered.
  while (!worker->isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  worker->wait();
  delete worker;
}

void MainWindow::RequestRunStop() {
  stopWanted_ = true;
  single_.RequestStop();
  batch_.RequestStop();
}

void MainWindow::CloseUnattended() {
  unattended_ = true;
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!IsRunning()) {
    event->accept();
    return;
  }
  // The run ends first: its engine is asked to stop and the window closes when it has.
  closeAfterRun_ = true;
  RequestRunStop();
  event->ignore();
}

void MainWindow::AppendLogLines(const QStringList& lines) {
  // A run clears its stop request when it starts: one asked before the worker got there is
  // asked again once the run reports.
  if (stopWanted_) RequestRunStop();
  if (clearLogOnNextLine_) txtRepairLog_->clear();
  clearLogOnNextLine_ = false;
  // New lines follow the end of the log only while the user has not scrolled away from it.
  txtRepairLog_->appendPlainText(lines.join(u'\n'));
}

void MainWindow::ShowProgress(int percent) {
  if (gauge_->value() == percent) return;
  gauge_->setValue(percent);
  shownPercent_ = percent;
  labProgress_->setText(Filled("MainForm", "SGaugePercentCompleted", {std::to_string(percent)}));
}

void MainWindow::ShowElapsedTime() {
  ShowElapsed(labConsumedTime_, QDateTime::currentMSecsSinceEpoch() - runStarted_);
}

void MainWindow::ShowBatchElapsedTime() {
  ShowElapsed(labBatchConsumedTime_, QDateTime::currentMSecsSinceEpoch() - batchStarted_);
}

void MainWindow::SaveLog() {
  const QString path = AskLogFile(this, includeSystemInformation_);
  if (!path.isEmpty()) SaveLogTo(path, includeSystemInformation_);
}

bool MainWindow::SaveLogTo(const QString& path, bool includeSystemInformation) {
  std::vector<std::string> lines;
  if (!txtRepairLog_->document()->isEmpty())
    for (const QString& line : txtRepairLog_->toPlainText().split(u'\n'))
      lines.push_back(Std(line));
  if (includeSystemInformation) {
    std::vector<std::string> information = console::SystemInformation(QUORVANE_VERSION);
    const std::vector<std::string> settings = SettingInformation();
    information.insert(information.end(), settings.begin(), settings.end());
    lines = console::LogWithInformation(information, lines);
  }
  std::string error;
  if (console::WriteLogFile(Std(path), lines, error)) return true;
  dialogs_.Inform(Text(error), Dialogs::Kind::kError);
  return false;
}

// The option check boxes and the two advanced values as their captions show them.
std::vector<std::string> MainWindow::SettingInformation() const {
  std::vector<std::string> lines{"Setting Information:"};
  for (const QCheckBox* check :
       {chkOpenFixed_, chkArrayFormula_, chkSharedFormula_, chkSetInvalidFormulaAsStr_})
    lines.push_back(Std(check->text()) + ": " + (check->isChecked() ? "Yes" : "No"));
  lines.push_back("Dire&ctory for temporary files: " + Std(txtTempDir_->text()));
  lines.push_back("I&nternal Processing Buffer Size: " + std::to_string(txtBufSize_->value()));
  lines.insert(lines.end(),
               {console::kSeparatorLine, "End of Setting Information", console::kSeparatorLine});
  return lines;
}

// ---- File dialogs --------------------------------------------------------------------------

void MainWindow::OnSourceChanged(const QString& text) {
  if (text.isEmpty()) return;
  txtDstFile_->setText(Text(console::DefaultDestination(Std(text), spreadsheetVersion_)));
}

void MainWindow::BrowseSource() {
  const QString openFilter = Tr("MainForm", "SOpenFilter");
  QFileDialog dialog(this, QString(), Text(settings_.openDirectory), openFilter);
  dialog.setFileMode(QFileDialog::ExistingFile);
  OfferRecentFolders(dialog);
  const QStringList filters = openFilter.split(QStringLiteral(";;"));
  dialog.selectNameFilter(filters.value(FilterIndex(settings_.openFilterIndex, filters.size())));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().first();
  RememberFolderOf(chosen);
  settings_.openDirectory = settings_.recentFolders.front();
  settings_.openFilterIndex =
      static_cast<int32_t>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  txtSrcFile_->setText(chosen);
}

void MainWindow::BrowseDestination() {
  const QStringList kSaveFilters = Tr("MainForm", "SSaveFilter").split(QStringLiteral(";;"));
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(kSaveFilters);
  OfferRecentFolders(dialog);
  const QFileInfo current(txtDstFile_->text().trimmed());
  if (!txtDstFile_->text().trimmed().isEmpty() && current.absoluteDir().exists())
    dialog.setDirectory(current.absoluteDir());
  const QString first =
      kSaveFilters.value(FilterIndex(settings_.saveFilterIndex, kSaveFilters.size()));
  dialog.selectNameFilter(first);
  dialog.setDefaultSuffix(DefaultSuffixOf(first));
  connect(&dialog, &QFileDialog::filterSelected, &dialog,
          [&dialog](const QString& filter) { dialog.setDefaultSuffix(DefaultSuffixOf(filter)); });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  settings_.saveFilterIndex =
      static_cast<int32_t>(kSaveFilters.indexOf(dialog.selectedNameFilter())) + 1;
  RememberFolderOf(dialog.selectedFiles().first());
  txtDstFile_->setText(dialog.selectedFiles().first());
}

void MainWindow::BrowseTempDir() {
  QFileDialog dialog(this, Tr("TempDirectory", "SSelectTempDirectory"), txtTempDir_->text());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  OfferRecentFolders(dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString folder = dialog.selectedFiles().first();
  RememberFolderOf(folder, true);
  txtTempDir_->setText(WithTrailingSlash(folder));
}

void MainWindow::OfferRecentFolders(QFileDialog& dialog) const {
  QStringList history;
  QList<QUrl> sideBar = dialog.sidebarUrls();
  for (const std::string& stored : settings_.recentFolders) {
    // The dialog names folders without a trailing "/": the same form avoids doubled entries.
    const QString folder = QDir::cleanPath(Text(stored));
    history << folder;
    const QUrl url = QUrl::fromLocalFile(folder);
    if (!sideBar.contains(url)) sideBar << url;
  }
  dialog.setHistory(history);
  dialog.setSidebarUrls(sideBar);
}

void MainWindow::RememberFolderOf(const QString& chosen, bool isFolder) {
  const QFileInfo info(chosen);
  const QString folder = isFolder ? info.absoluteFilePath() : info.absolutePath();
  console::RememberRecentFolder(settings_, Std(WithTrailingSlash(folder)));
}

// ---- Command line --------------------------------------------------------------------------

void MainWindow::StartFromCommandLine(const QStringList& arguments) {
  const CommandLine line = ParseCommandLine(arguments);
  if (!line.hasArguments) return;
  if (line.source.isEmpty() || !QFileInfo(line.source).isFile()) {
    dialogs_.Inform(Filled("ErrorMessages", "SOpenFileError", {Std(line.source)}),
                    Dialogs::Kind::kError);
    return;
  }
  txtSrcFile_->setText(line.source);
  chkOpenFixed_->setChecked(line.openFixed);
  closeAfterRun_ = line.exitAfter;
  StartRepair();
}

}  // namespace kendor::gui
