// main_window_pages.cpp -- the window's pages and controls. Layouts only, no fixed widths: a
// longer translation widens its control.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine_messages.h"
#include "file_drop.h"
#include "languages.h"
#include "main_window.h"

namespace kendor::gui {
namespace {

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression. The object name is the key that lookups by name, such as findChild, go by.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The caption is read as UTF-8. A "&" in it marks the Alt-key mnemonic: "&Help" underlines H and
// answers Alt+H.
QPushButton* Button(const char* text, const char* name) {
  return Named(new QPushButton(QString::fromUtf8(text)), name);
}

// The button is checkable so that a QButtonGroup can keep one of them pressed. The hint becomes
// the tool tip; the option sub-tabs pass an empty hint and so show none.
QPushButton* PageButton(const char* text, const char* name, const char* hint) {
  QPushButton* button = Button(text, name);
  button->setCheckable(true);
  button->setToolTip(QString::fromUtf8(hint));
  return button;
}

// With a buddy, the label's mnemonic moves focus to the buddy. For example, Alt+E on "Select
// &Excel workbook file..." focuses txtSrcFile_.
QLabel* Label(const char* text, const char* name, QWidget* buddy = nullptr) {
  auto* label = Named(new QLabel(QString::fromUtf8(text)), name);
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

// The 0..100 range means a caller sets a percentage. The bar starts at 0 with its text hidden, so
// only the filled part shows.
QProgressBar* Gauge(const char* name) {
  auto* gauge = Named(new QProgressBar, name);
  gauge->setRange(0, 100);
  gauge->setValue(0);
  gauge->setTextVisible(false);
  return gauge;
}

// QTimer intervals are in milliseconds, so 60000 fires once a minute. The timer is parented so it
// is deleted with its parent, and it is not started here.
QTimer* MinuteTimer(QObject* parent, const char* name) {
  auto* timer = Named(new QTimer(parent), name);
  timer->setInterval(60000);
  return timer;
}

}  // namespace

// Puts the four page buttons into one exclusive group and connects the group's idClicked to
// ShowPage.
QWidget* MainWindow::BuildHeader() {
  auto* header = Named(new QWidget, "header");
  auto* row = new QHBoxLayout(header);
  btnRepairTab_ = PageButton("&Repair", "btnRepairTab", "Repair a single Excel workbook file");
  btnBatchRepairTab_ =
      PageButton("&Batch Repair", "btnBatchRepairTab", "Repair a batch of Excel workbook files");
  btnOptionsTab_ = PageButton("&Options", "btnOptionsTab", "Set repair options");
  btnAboutTab_ = PageButton("&About", "btnAboutTab", "Detailed information about the product");
  auto* group = new QButtonGroup(header);
  group->setExclusive(true);
  // Ids are handed out in list order starting at 1: Repair gets 1, Batch Repair 2, Options 3 and
  // About 4. These are the numbers ShowPage receives.
  int page = 1;
  for (QPushButton* button : {btnRepairTab_, btnBatchRepairTab_, btnOptionsTab_, btnAboutTab_}) {
    group->addButton(button, page++);
    row->addWidget(button);
  }
  // The stretch pushes the update line and Help to the right edge, whatever width the translated
  // page captions take.
  row->addStretch();
  // The update check's one line when it cannot reach its server.
  labUpdate_ = Label("", "labUpdate");
  row->addWidget(labUpdate_);
  btnHelp_ = Button("&Help", "btnHelp");
  row->addWidget(btnHelp_);
  // idClicked carries the id given in addButton, not the button itself, so reordering the list
  // above changes which page each id means.
  connect(group, &QButtonGroup::idClicked, this, &MainWindow::ShowPage);
  return header;
}

// Uses a four-column grid: labels in column 0, path edits in column 1, browse buttons in column 2
// and Search in column 3. The progress row and the result row each span all four columns.
QWidget* MainWindow::BuildRepairPage() {
  auto* page = Named(new QWidget, "pageRepair");
  auto* grid = new QGridLayout(page);
  txtSrcFile_ = Named(new QLineEdit, "txtSrcFile");
  btnSrcMore_ = Button("...", "btnSrcMore");
  btnSrcSearch_ = Button("Searc&h...", "btnSrcSearch");
  txtDstFile_ = Named(new QLineEdit, "txtDstFile");
  btnDstMore_ = Button("...", "btnDstMore");
  grid->addWidget(Label("Select &Excel workbook file to be repaired:", "labSrcFile", txtSrcFile_),
                  0, 0);
  grid->addWidget(txtSrcFile_, 0, 1);
  grid->addWidget(btnSrcMore_, 0, 2);
  grid->addWidget(btnSrcSearch_, 0, 3);
  grid->addWidget(Label("O&utput fixed file as:", "labDstFile", txtDstFile_), 1, 0);
  grid->addWidget(txtDstFile_, 1, 1);
  grid->addWidget(btnDstMore_, 1, 2);
  // Only column 1 stretches, so extra width goes to the two path edits and the buttons keep their
  // natural width.
  grid->setColumnStretch(1, 1);

  btnRepair_ = Button("&Start Repair", "btnRepair");
  labStage_ = Label("", "labStage");
  labProgress_ = Label("", "labProgress");
  gauge_ = Gauge("Gauge");
  labConsumedTime_ = Label("", "labConsumedTime");
  auto* progress = new QHBoxLayout;
  progress->addWidget(labStage_);
  progress->addWidget(labProgress_);
  // Stretch factor 1 gives the gauge all spare width in the row; the labels and the button keep
  // their hint sizes.
  progress->addWidget(gauge_, 1);
  progress->addWidget(Label("Time consumed:  ", "labConsumedTimePrompt"));
  progress->addWidget(labConsumedTime_);
  progress->addWidget(btnRepair_);
  grid->addLayout(progress, 2, 0, 1, 4);

  labResult_ = Label("", "labResult");
  labResult_->setWordWrap(true);
  // The result text can be selected and copied with the mouse but not edited.
  labResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  btnOpenFixed_ = Button("Open the Re&paired Workbook", "btnOpenFixed");
  btnShowFolder_ = Button("Show in &Folder", "btnShowFolder");
  btnOpenFixed_->setEnabled(false);
  btnShowFolder_->setEnabled(false);
  auto* result = new QHBoxLayout;
  result->addWidget(labResult_, 1);
  result->addWidget(btnOpenFixed_);
  result->addWidget(btnShowFolder_);
  grid->addLayout(result, 3, 0, 1, 4);
  // The timer's parent is the window, not the page, so its lifetime follows the window.
  timer_ = MinuteTimer(this, "Timer");
  return page;
}

QWidget* MainWindow::BuildBatchPage() {
  auto* page = Named(new QWidget, "pageBatchRepair");
  auto* grid = new QGridLayout(page);
  fileList_ = Named(new QTreeWidget, "FileList");
  fileList_->setHeaderLabels({QStringLiteral("Source File Name"),
                              QStringLiteral("Target File Name"), QStringLiteral("Repair Status")});
  fileList_->setRootIsDecorated(false);
  fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fileList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  fileList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Users can drag the column widths. The last column, Repair Status, stretches to fill what is
  // left.
  fileList_->header()->setSectionResizeMode(QHeaderView::Interactive);
  fileList_->header()->setStretchLastSection(true);
  // A drop is handed to AddBatchFiles only while IsRunning() is false, so files dropped during a
  // running batch are ignored.
  new FileDropFilter(fileList_->viewport(), [this](const QStringList& files) {
    if (!IsRunning()) AddBatchFiles(files);
  });
  grid->addWidget(Label("&List of files to be repaired:", "labFileList", fileList_), 0, 0);
  grid->addWidget(fileList_, 1, 0);

  btnAddFiles_ = Button("Ad&d Files", "btnAddFiles");
  btnSearchFiles_ = Button("Se&arch Files", "btnSearchFiles");
  btnRemoveFiles_ = Button("Rem&ove Files", "btnRemoveFiles");
  btnRemoveAll_ = Button("Remov&e All", "btnRemoveAll");
  btnRepairFiles_ = Button("&Start Repair", "btnRepairFiles");
  btnBatchSaveLog_ = Button("Save &Log", "btnBatchSaveLog");
  auto* buttons = new QVBoxLayout;
  // The four list-editing buttons sit at the top. Save Log and Start Repair sit below the stretch
  // at the bottom of column 1.
  for (QPushButton* button : {btnAddFiles_, btnSearchFiles_, btnRemoveFiles_, btnRemoveAll_})
    buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(btnBatchSaveLog_);
  buttons->addWidget(btnRepairFiles_);
  grid->addLayout(buttons, 1, 1);

  batchGauge_ = Gauge("BatchGauge");
  labBatchProgress_ = Label("", "labBatchProgress");
  labBatchConsumedTime_ = Label("", "labBatchConsumedTime");
  auto* progress = new QHBoxLayout;
  progress->addWidget(labBatchProgress_);
  progress->addWidget(batchGauge_, 1);
  progress->addWidget(Label("Time consumed:  ", "labBatchConsumedTimePrompt"));
  progress->addWidget(labBatchConsumedTime_);
  grid->addLayout(progress, 2, 0, 1, 2);
  // Row 1 and column 0 take all spare space, so the file list grows with the window and the button
  // column does not.
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(0, 1);
  batchTimer_ = MinuteTimer(this, "BatchTimer");
  return page;
}

QWidget* MainWindow::BuildOptionsPage() {
  auto* page = Named(new QWidget, "pageOptions");
  auto* column = new QVBoxLayout(page);
  btnOptionsSubTab_ = PageButton("Op&tions", "btnOptionsSubTab", "");
  btnAdvancedOptionsSubTab_ = PageButton("Ad&vanced Options", "btnAdvancedOptionsSubTab", "");
  // QButtonGroup is exclusive by default, so unlike the header group it needs no setExclusive
  // call. Its ids 1 and 2 reach ShowOptionsSubPage.
  auto* group = new QButtonGroup(page);
  group->addButton(btnOptionsSubTab_, 1);
  group->addButton(btnAdvancedOptionsSubTab_, 2);
  connect(group, &QButtonGroup::idClicked, this, &MainWindow::ShowOptionsSubPage);
  auto* tabs = new QHBoxLayout;
  tabs->addWidget(btnOptionsSubTab_);
  tabs->addWidget(btnAdvancedOptionsSubTab_);
  tabs->addStretch();
  column->addLayout(tabs);

  auto* options = Named(new QWidget, "pageOptionsOptions");
  auto* checks = new QVBoxLayout(options);
  chkOpenFixed_ =
      Named(new QCheckBox(QStringLiteral("&Open the fixed file when finished")), "chkOpenFixed");
  chkArrayFormula_ =
      Named(new QCheckBox(QStringLiteral("Recover &array-entered formula(for XLS file only)")),
            "chkArrayFormula");
  chkSharedFormula_ =
      Named(new QCheckBox(QStringLiteral("Recover &shared formula(for XLS file only)")),
            "chkSharedFormula");
  chkSetInvalidFormulaAsStr_ =
      Named(new QCheckBox(QStringLiteral("&Convert and set the invalid formula as a string")),
            "chkSetInvalidFormulaAsStr");
  for (QCheckBox* check :
       {chkOpenFixed_, chkArrayFormula_, chkSharedFormula_, chkSetInvalidFormulaAsStr_})
    checks->addWidget(check);
  checks->addStretch();

  // The stack holds the plain options at index 0 and the advanced options at index 1, one below
  // the sub-tab ids 1 and 2.
  subPages_ = Named(new QStackedWidget, "subPages");
  subPages_->addWidget(options);
  // The advanced page is built here, so it exists once per call of BuildOptionsPage.
  subPages_->addWidget(BuildAdvancedOptionsPage());
  column->addWidget(subPages_, 1);
  return page;
}

QWidget* MainWindow::BuildAdvancedOptionsPage() {
  auto* page = Named(new QWidget, "pageAdvancedOptions");
  auto* grid = new QGridLayout(page);
  txtTempDir_ = Named(new QLineEdit, "txtTempDir");
  btnMoreDir_ = Button("...", "btnMoreDir");
  txtBufSize_ = Named(new QSpinBox, "txtBufSize");
  // The spin box allows 1 to 1 << 30, which is 1073741824 bytes. Zero cannot be entered.
  txtBufSize_->setRange(1, 1 << 30);
  chkAutoUpdate_ = Named(new QCheckBox(QStringLiteral("&Auto check and apply product updates")),
                         "chkAutoUpdate");
  cmbLang_ = Named(new QComboBox, "cmbLang");
  // Each language by its own name and the user's name for it, as in "Deutsch(German)".
  for (const console::LanguageInfo& language : console::LanguageTable())
    cmbLang_->addItem(QString::fromStdString(console::LanguageCaption(language)),
                      QString::fromStdString(language.languageString));
  grid->addWidget(Label("Dire&ctory for temporary files:", "labTempDir", txtTempDir_), 0, 0);
  grid->addWidget(txtTempDir_, 0, 1);
  grid->addWidget(btnMoreDir_, 0, 2);
  grid->addWidget(Label("I&nternal Processing Buffer Size:", "labBufSize", txtBufSize_), 1, 0);
  grid->addWidget(txtBufSize_, 1, 1);
  grid->addWidget(Label("Bytes", "labBytes"), 1, 2);
  // The check box spans all three columns and has no unit cell.
  grid->addWidget(chkAutoUpdate_, 2, 0, 1, 3);
  grid->addWidget(Label("&Language:", "labLang", cmbLang_), 3, 0);
  grid->addWidget(cmbLang_, 3, 1);
  grid->setColumnStretch(1, 1);
  // Empty row 4 takes the leftover height, which keeps the four rows together at the top.
  grid->setRowStretch(4, 1);
  return page;
}

QWidget* MainWindow::BuildAboutPage() {
  auto* page = Named(new QWidget, "pageAbout");
  auto* grid = new QGridLayout(page);
  auto* title = Label("Quorvane", "labAppTitle");  // its size comes from the skin
  labHomepage_ = Label("", "labHomepage");
  labSupportCenter_ = Label("", "labSupportCenter");
  // setOpenExternalLinks opens a clicked link in the system browser. TextBrowserInteraction makes
  // links reachable by mouse and keyboard.
  for (QLabel* link : {labHomepage_, labSupportCenter_}) {
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
  }
  grid->addWidget(title, 0, 0, 1, 2);
  grid->addWidget(Label("Version:", "labVersionPrompt"), 1, 0);
  // Adjacent-literal concatenation appends ".0" to QUORVANE_VERSION, so that macro must expand to
  // a string literal.
  grid->addWidget(Named(new QLabel(QStringLiteral(QUORVANE_VERSION ".0")), "labVersion"), 1, 1);
  grid->addWidget(Label("Product Homepage:", "labHomepagePrompt"), 2, 0);
  grid->addWidget(labHomepage_, 2, 1);
  grid->addWidget(Label("Support Center:", "labSupportCenterPrompt"), 3, 0);
  grid->addWidget(labSupportCenter_, 3, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(4, 1);
  return page;
}

QWidget* MainWindow::BuildLogPanel() {
  auto* panel = Named(new QWidget, "logPanel");
  auto* column = new QVBoxLayout(panel);
  // Zero margins let the panel's edges line up with whatever layout contains it.
  column->setContentsMargins(0, 0, 0, 0);
  txtRepairLog_ = Named(new QPlainTextEdit, "txtRepairLog");
  txtRepairLog_->setReadOnly(true);
  txtRepairLog_->setLineWrapMode(QPlainTextEdit::NoWrap);  // both scroll bars
  btnSaveLog_ = Button("Save &Log", "btnSaveLog");
  auto* top = new QHBoxLayout;
  // Stretch 1 on the label pushes Save Log to the right edge.
  top->addWidget(Label("Repair process log:", "labRepairLog", txtRepairLog_), 1);
  top->addWidget(btnSaveLog_);
  column->addLayout(top);
  column->addWidget(txtRepairLog_, 1);
  return panel;
}

}  // namespace kendor::gui
