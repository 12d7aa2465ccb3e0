// search_window.cpp -- the file search window over the core's FileSearch. The walk runs on the
// search's own thread; its reports are queued to this window's thread, where the list grows.
#include "search_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "control_texts.h"

namespace kendor::gui {
namespace {

// These are the column indexes of fl_. Their order must match the header labels set in InitUI and
// the item texts built in OnFound.
enum Column { kName, kFolder, kSize, kCreated, kAccessed, kModified };

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The range always starts at 0; only the upper bound varies per field.
QSpinBox* SpinEdit(const char* name, int maximum) {
  auto* spin = Named(new QSpinBox, name);
  spin->setRange(0, maximum);
  return spin;
}

// A date in the user's short format.
QString DateText(std::time_t time) {
  // Reads the time_t as seconds since the epoch and prints it in local time, using the default
  // QLocale's short date and time format.
  return QLocale().toString(QDateTime::fromSecsSinceEpoch(time), QLocale::ShortFormat);
}

// The masks of a filter entry: the text inside its last parentheses.
std::vector<std::string> MasksOf(const QString& filterEntry) {
  // Takes the last "(" and the last ")". For example, "Workbooks (*.xls;*.xlsx)" yields
  // "*.xls;*.xlsx" for SplitMasks. With no "(" or no ")", or with the last ")" before the last
  // "(", kWorkbookMasks is used instead.
  const qsizetype open = filterEntry.lastIndexOf(u'(');
  const qsizetype close = filterEntry.lastIndexOf(u')');
  if (open < 0 || close < open) return console::SplitMasks(console::kWorkbookMasks);
  return console::SplitMasks(filterEntry.mid(open + 1, close - open - 1).toStdString());
}

}  // namespace

// Hands the search's reports to the window's thread; a report still queued when the window is
// gone is dropped with it.
class SearchWindow::Observer : public console::SearchObserver {
 public:
  // Each handler runs on the search's thread. It only posts a lambda that captures the observer
  // and calls into window_, so no widget is touched off the window's thread.
  explicit Observer(SearchWindow& window) : window_(window) {}
  void OnFolder(const std::string& folder) override {
    const QString text = QString::fromStdString(folder);
    // The folder is converted to a QString here and captured by value, so the posted call does not
    // depend on the caller's string staying alive.
    QMetaObject::invokeMethod(
        &window_, [this, text] { window_.OnFolderEntered(text); }, Qt::QueuedConnection);
  }
  void OnFound(const console::FoundFile& file) override {
    QMetaObject::invokeMethod(
        &window_, [this, file] { window_.OnFound(file); }, Qt::QueuedConnection);
  }
  // The count the search passes is ignored; the window counts the rows in fl_ instead.
  void OnFinished(std::size_t) override {
    QMetaObject::invokeMethod(
        &window_, [this] { window_.OnSearchEnded(false); }, Qt::QueuedConnection);
  }
  void OnCancelled(std::size_t) override {
    QMetaObject::invokeMethod(
        &window_, [this] { window_.OnSearchEnded(true); }, Qt::QueuedConnection);
  }

 private:
  SearchWindow& window_;
};

// search_ is constructed with *observer_, so observer_ must be declared before search_ in the
// class; members are initialized in declaration order.
SearchWindow::SearchWindow(Dialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      dialogs_(dialogs),
      observer_(std::make_unique<Observer>(*this)),
      search_(std::make_unique<console::FileSearch>(*observer_)) {
  setObjectName(QStringLiteral("SearchForm"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  column->addWidget(BuildCriteria());
  palAdvOptions_ = BuildAdvancedCriteria();
  column->addWidget(palAdvOptions_);
  column->addWidget(BuildResults(), 1);
  timer_ = Named(new QTimer(this), "Timer");
  timer_->setInterval(60000);
  // Each timeout, once a minute, refreshes the elapsed-time label while a search runs.
  connect(timer_, &QTimer::timeout, this, &SearchWindow::ShowElapsedTime);
  resize(965, 595);
  setMinimumSize(757, 497);
  // InitUI needs every control built above, since it sets texts on them. It is passed the member
  // catalog_, so it copies catalog_ onto itself. With cmbDirectory_ still empty, it selects the
  // local-disks entry.
  InitUI(catalog_);
  // Runs after InitUI so that the "found" count and the zero elapsed time use the catalog's texts.
  ClearSearchResults();
  palAdvOptions_->setVisible(false);  // the advanced criteria start hidden
  // Starts in extended selection with Select All and Unselect All shown.
  SetMultiSelect(true);
}

// Cancel comes before reset so the search is told to stop before it is destroyed. Resetting in the
// body ends the search while observer_ and every widget still exist.
SearchWindow::~SearchWindow() {
  search_->Cancel();
  search_.reset();  // waits for the walk; its queued reports go with this window
}

QWidget* SearchWindow::BuildCriteria() {
  auto* panel = new QWidget;
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);
  cmbFileName_ = Named(new QComboBox, "cmbFileName");
  cmbDirectory_ = Named(new QComboBox, "cmbDirectory");
  // Editable with NoInsert: a typed folder is never added as an item. The list keeps only the
  // local-disks entry, and currentText() returns whatever is typed.
  cmbDirectory_->setEditable(true);
  cmbDirectory_->setInsertPolicy(QComboBox::NoInsert);
  btnSelectDir_ = Named(new QPushButton(QStringLiteral("...")), "btnSelectDir");
  chkSearchSubDirs_ = Named(new QCheckBox, "chkSearchSubDirs");
  chkSearchSubDirs_->setChecked(true);
  btnSearch_ = Named(new QPushButton, "btnSearch");
  // As the default button, btnSearch_ answers Enter. The other buttons have autoDefault turned off
  // in BuildResults, so they do not take Enter from it.
  btnSearch_->setDefault(true);
  btnAdvOptions_ = Named(new QPushButton(QStringLiteral("&+")), "btnAdvOptions");
  auto* labFileName = Named(new QLabel, "labFileName");
  labFileName->setBuddy(cmbFileName_);
  auto* labDirectory = Named(new QLabel, "labDirectory");
  labDirectory->setBuddy(cmbDirectory_);
  grid->addWidget(labFileName, 0, 0);
  grid->addWidget(cmbFileName_, 0, 1, 1, 2);
  grid->addWidget(btnSearch_, 0, 3);
  grid->addWidget(labDirectory, 1, 0);
  grid->addWidget(cmbDirectory_, 1, 1);
  grid->addWidget(btnSelectDir_, 1, 2);
  grid->addWidget(chkSearchSubDirs_, 2, 1);
  auto* advanced = new QHBoxLayout;
  auto* labAdvOptions = Named(new QLabel, "labAdvOptions");
  labAdvOptions->setBuddy(btnAdvOptions_);  // its "&" marks the key that reaches the button
  advanced->addWidget(labAdvOptions);
  advanced->addWidget(btnAdvOptions_);
  grid->addLayout(advanced, 2, 3, Qt::AlignRight);
  grid->setColumnStretch(1, 1);
  connect(btnSearch_, &QPushButton::clicked, this, &SearchWindow::OnSearchClicked);
  connect(btnSelectDir_, &QPushButton::clicked, this, &SearchWindow::BrowseFolder);
  // Toggles from the panel's current visibility; ShowAdvancedCriteria also changes the window
  // height.
  connect(btnAdvOptions_, &QPushButton::clicked, this,
          [this] { ShowAdvancedCriteria(!palAdvOptions_->isVisible()); });
  return panel;
}

QWidget* SearchWindow::BuildAdvancedCriteria() {
  auto* panel = Named(new QWidget, "palAdvOptions");
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  // Each group box starts checkable and unchecked. Qt disables an unchecked group box's children,
  // so no advanced criterion applies until its group is checked.
  auto checkableGroup = [](const char* name) {
    auto* group = Named(new QGroupBox, name);
    group->setCheckable(true);
    group->setChecked(false);
    return group;
  };
  // Places a check box, its spin box and a unit label in columns 0 to 2 of one row. The unit label
  // gets only an object name; InitUI gives it its text.
  auto criterion = [](QGridLayout* grid, int line, QCheckBox* check, QSpinBox* spin,
                      const char* unitName) {
    grid->addWidget(check, line, 0);
    grid->addWidget(spin, line, 1);
    grid->addWidget(Named(new QLabel, unitName), line, 2);
  };

  gbFileSize_ = checkableGroup("gbFileSize");
  auto* sizeGrid = new QGridLayout(gbFileSize_);
  chkFileMinSize_ = Named(new QCheckBox, "chkFileMinSize");
  chkFileMaxSize_ = Named(new QCheckBox, "chkFileMaxSize");
  // The value is in kilobytes, because ReadCriteria multiplies it by 1024. The maximum 1073741824
  // KB is therefore 1099511627776 bytes.
  txtMinSize_ = SpinEdit("txtMinSize", 1073741824);
  txtMaxSize_ = SpinEdit("txtMaxSize", 1073741824);
  criterion(sizeGrid, 0, chkFileMinSize_, txtMinSize_, "labMinSizeUnit");
  criterion(sizeGrid, 1, chkFileMaxSize_, txtMaxSize_, "labMaxSizeUnit");

  gbFileAttr_ = checkableGroup("gbFileAttr");
  auto* attrColumn = new QVBoxLayout(gbFileAttr_);
  chkFileReadOnlyAttr_ = Named(new QCheckBox, "chkFileReadOnlyAttr");
  chkFileHiddenAttr_ = Named(new QCheckBox, "chkFileHiddenAttr");
  chkFileSystemAttr_ = Named(new QCheckBox, "chkFileSystemAttr");
  chkFileArchiveAttr_ = Named(new QCheckBox, "chkFileArchiveAttr");
  for (QCheckBox* check :
       {chkFileReadOnlyAttr_, chkFileHiddenAttr_, chkFileSystemAttr_, chkFileArchiveAttr_})
    attrColumn->addWidget(check);
  // A Linux file has no system or archive attribute: boxes that could only ever find nothing
  // are not offered.
  chkFileSystemAttr_->setVisible(false);
  chkFileArchiveAttr_->setVisible(false);

  gbFileTime_ = checkableGroup("gbFileTime");
  auto* timeGrid = new QGridLayout(gbFileTime_);
  chkFileCreatedTime_ = Named(new QCheckBox, "chkFileCreatedTime");
  chkFileLastAccessedTime_ = Named(new QCheckBox, "chkFileLastAccessedTime");
  chkFileModifiedTime_ = Named(new QCheckBox, "chkFileModifiedTime");
  txtCreatedDays_ = SpinEdit("txtCreatedDays", 999);
  txtAccessedDays_ = SpinEdit("txtAccessedDays", 999);
  txtModifiedDays_ = SpinEdit("txtModifiedDays", 999);
  criterion(timeGrid, 0, chkFileCreatedTime_, txtCreatedDays_, "labCreatedUnit");
  criterion(timeGrid, 1, chkFileLastAccessedTime_, txtAccessedDays_, "labAccessedUnit");
  criterion(timeGrid, 2, chkFileModifiedTime_, txtModifiedDays_, "labModifiedUnit");

  row->addWidget(gbFileSize_, 1);
  row->addWidget(gbFileAttr_, 1);
  row->addWidget(gbFileTime_, 1);
  // Toggling any group box or criterion check box recomputes which spin boxes are enabled. The
  // call after the connects sets the starting state, in which every spin box is disabled.
  for (QGroupBox* group : {gbFileSize_, gbFileAttr_, gbFileTime_})
    connect(group, &QGroupBox::toggled, this, &SearchWindow::SetAdvOptControls);
  for (QCheckBox* check : {chkFileMinSize_, chkFileMaxSize_, chkFileCreatedTime_,
                           chkFileLastAccessedTime_, chkFileModifiedTime_})
    connect(check, &QCheckBox::toggled, this, &SearchWindow::SetAdvOptControls);
  SetAdvOptControls();
  return panel;
}

QWidget* SearchWindow::BuildResults() {
  auto* panel = new QWidget;
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(0, 0, 0, 0);
  fl_ = Named(new QTreeWidget, "fl");
  fl_->setColumnCount(6);
  fl_->setRootIsDecorated(false);
  fl_->setSelectionBehavior(QAbstractItemView::SelectRows);
  fl_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fl_->setUniformRowHeights(true);
  // These are starting widths for Name, Folder, Size, Created, Accessed and Modified.
  // OnSearchEnded refits every column except Folder.
  const int widths[] = {140, 330, 100, 120, 120, 120};
  for (int column = 0; column < 6; ++column) fl_->setColumnWidth(column, widths[column]);
  auto* labResults = Named(new QLabel, "labSearchResults");
  labResults->setBuddy(fl_);
  labProgress_ = Named(new QLabel, "labProgress");
  labCurSearchDir_ = Named(new QLabel, "labCurSearchDir");
  labCurSearchDir_->setTextFormat(Qt::PlainText);
  labCurSearchDir_->setMinimumWidth(1);  // a long folder does not widen the window
  gauge_ = Named(new QProgressBar, "Gauge");
  // A 0..1 range with value 0 shows an empty bar. StartSearch switches to 0..0 and OnSearchEnded
  // switches back.
  gauge_->setRange(0, 1);
  gauge_->setTextVisible(false);
  gauge_->setMaximumWidth(160);
  labConsumedTime_ = Named(new QLabel, "labConsumedTime");
  auto* status = new QHBoxLayout;
  status->addWidget(labProgress_);
  status->addWidget(labCurSearchDir_, 1);
  status->addWidget(gauge_);
  status->addWidget(Named(new QLabel, "labConsumedTimePrompt"));
  status->addWidget(labConsumedTime_);

  btnAddSelected_ = Named(new QPushButton, "btnAddSelected");
  btnSelectAll_ = Named(new QPushButton, "btnSelectAll");
  btnUnselectAll_ = Named(new QPushButton, "btnUnselectAll");
  btnClose_ = Named(new QPushButton, "btnClose");
  btnHelp_ = Named(new QPushButton, "btnHelp");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnHelp_);
  buttons->addStretch();
  for (QPushButton* button : {btnAddSelected_, btnSelectAll_, btnUnselectAll_, btnClose_})
    buttons->addWidget(button);
  // With autoDefault off on all of these, Enter in the dialog reaches only btnSearch_.
  for (QPushButton* button : {btnAddSelected_, btnSelectAll_, btnUnselectAll_, btnClose_, btnHelp_,
                              btnSelectDir_, btnAdvOptions_})
    button->setAutoDefault(false);

  grid->addWidget(labResults, 0, 0);
  grid->addWidget(fl_, 1, 0);
  grid->addLayout(status, 2, 0);
  grid->addLayout(buttons, 3, 0);
  grid->setRowStretch(1, 1);
  connect(btnAddSelected_, &QPushButton::clicked, this, &SearchWindow::OnAddSelected);
  // Close goes through the reject override below, so a running search must be confirmed stopped
  // first.
  connect(btnClose_, &QPushButton::clicked, this, &SearchWindow::reject);
  connect(btnHelp_, &QPushButton::clicked, this, &SearchWindow::helpRequested);
  connect(btnSelectAll_, &QPushButton::clicked, this, [this] {
    fl_->selectAll();
    fl_->setFocus();
  });
  connect(btnUnselectAll_, &QPushButton::clicked, fl_, &QTreeWidget::clearSelection);
  return panel;
}

// Looks the text up in catalog_, so it reflects the catalog given to the most recent InitUI call.
QString SearchWindow::Tr(const char* section, const char* key) const {
  return QString::fromStdString(catalog_.Text(section, key));
}

// Copies the catalog, applies the captions and hints tables by object name, then sets the texts
// those tables do not cover. The search button's caption follows inSearch_, so a call during a
// search keeps "Stop".
void SearchWindow::InitUI(const console::Catalog& catalog) {
  catalog_ = catalog;
  setWindowTitle(Tr("SearchForm", "SSearchTitle") + u' ');
  static constexpr ControlText kCaptions[] = {
      {"labFileName", "SearchForm", "SSearchFileNamePrompt"},
      {"labDirectory", "SearchForm", "SSearchInPrompt"},
      {"chkSearchSubDirs", "SearchForm", "SSearchSubDirs"},
      {"labAdvOptions", "SearchForm", "SAdvOptionsPrompt"},
      {"chkFileMinSize", "SearchForm", "SAdvOptionsAtLeast"},
      {"chkFileMaxSize", "SearchForm", "SAdvOptionsAtMost"},
      {"labMinSizeUnit", "SearchForm", "SSizeKBUnit"},
      {"labMaxSizeUnit", "SearchForm", "SSizeKBUnit"},
      {"chkFileReadOnlyAttr", "SearchForm", "SAdvOptionsReadOnly"},
      {"chkFileHiddenAttr", "SearchForm", "SAdvOptionsHidden"},
      {"chkFileSystemAttr", "SearchForm", "SAdvOptionsSystem"},
      {"chkFileArchiveAttr", "SearchForm", "SAdvOptionsArchive"},
      {"chkFileCreatedTime", "SearchForm", "SAdvOptionsCreatedIn"},
      {"chkFileLastAccessedTime", "SearchForm", "SAdvOptionsLastAccessedIn"},
      {"chkFileModifiedTime", "SearchForm", "SAdvOptionsModifiedIn"},
      {"labCreatedUnit", "SearchForm", "SDays"},
      {"labAccessedUnit", "SearchForm", "SDays"},
      {"labModifiedUnit", "SearchForm", "SDays"},
      {"labSearchResults", "SearchForm", "SSearchResultsPrompt"},
      {"btnAddSelected", "SearchForm", "SAddSelectedCaption"},
      {"btnSelectAll", "SearchForm", "SSelectAllCaption"},
      {"btnUnselectAll", "SearchForm", "SUnselectAllCaption"},
  };
  ApplyCaptions(*this, kCaptions, catalog_);
  gbFileSize_->setTitle(Tr("SearchForm", "SAdvOptionsFileSize"));
  gbFileAttr_->setTitle(Tr("SearchForm", "SAdvOptionsFileAttr"));
  gbFileTime_->setTitle(Tr("SearchForm", "SAdvOptionsFileTime"));
  btnSearch_->setText(Tr("SearchForm", inSearch_ ? "SStopSearchCaption" : "SStartSearchCaption"));
  btnClose_->setText(Tr("CommonButtons", "SCloseCaption"));
  btnHelp_->setText(Tr("CommonButtons", "SHelpCaption"));
  // This label is reached by its object name because no member keeps a pointer to it.
  findChild<QLabel*>(QStringLiteral("labConsumedTimePrompt"))
      ->setText(Tr("MainForm", "SConsumedTimePromptLabel"));
  fl_->setHeaderLabels(
      {Tr("SearchForm", "SSearchResultNameCol"), Tr("SearchForm", "SSearchResultDirCol"),
       Tr("SearchForm", "SSearchResultSizeCol"), Tr("SearchForm", "SSearchResultCreatedCol"),
       Tr("SearchForm", "SSearchResultLastAccessedCol"),
       Tr("SearchForm", "SSearchResultLastModifiedCol")});
  // The Size header is right-aligned to match the size cells that OnFound right-aligns.
  fl_->headerItem()->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
  // The found count is rewritten in the new language without clearing the list.
  labProgress_->setText(FillFound(fl_->topLevelItemCount()));

  static constexpr ControlText kHints[] = {
      {"cmbDirectory", "SearchFormHints", "ScmbDirectoryHint"},
      {"btnSelectDir", "SearchFormHints", "SbtnSelectDirHint"},
      {"btnAdvOptions", "SearchFormHints", "SbtnAdvOptionsHint"},
      {"gbFileSize", "SearchFormHints", "SgbFileSizeHint"},
      {"chkFileMinSize", "SearchFormHints", "SchkFileMinSizeHint"},
      {"chkFileMaxSize", "SearchFormHints", "SchkFileMaxSizeHint"},
      {"gbFileAttr", "SearchFormHints", "SgbFileAttrHint"},
      {"chkFileReadOnlyAttr", "SearchFormHints", "SchkFileReadOnlyAttrHint"},
      {"chkFileHiddenAttr", "SearchFormHints", "SchkFileHiddenAttrHint"},
      {"chkFileSystemAttr", "SearchFormHints", "SchkFileSystemAttrHint"},
      {"chkFileArchiveAttr", "SearchFormHints", "SchkFileArchiveAttrHint"},
      {"gbFileTime", "SearchFormHints", "SgbFileTimeHint"},
      {"chkFileCreatedTime", "SearchFormHints", "SchkFileCreatedTimeHint"},
      {"chkFileLastAccessedTime", "SearchFormHints", "SchkFileLastAccessedTimeHint"},
      {"chkFileModifiedTime", "SearchFormHints", "SchkFileModifiedTimeHint"},
      {"btnAddSelected", "SearchFormHints", "SSearchbtnAddSelectedHint"},
      {"btnSelectAll", "SearchFormHints", "SSearchbtnSelectAllHint"},
      {"btnUnselectAll", "SearchFormHints", "SSearchbtnUnselectAllHint"},
      {"btnClose", "SearchFormHints", "SSearchbtnCloseHint"},
  };
  ApplyHints(*this, kHints, catalog_);

  // The name masks and the local-disks entry, re-read each time.
  cmbFileName_->clear();
  cmbFileName_->addItem(Tr("SearchForm", "SSearchFileFilter"));
  // The current text is saved before clear() discards it.
  const QString typed = cmbDirectory_->currentText();
  // The combo is treated as showing local disks when it is still empty (the first call) or when
  // its text equals item 0, the old local-disks entry. Anything else was typed and is restored
  // below.
  const bool wasLocalDisks = cmbDirectory_->count() == 0 || typed == cmbDirectory_->itemText(0);
  localDisks_.clear();
  // Each folder is followed by ";". For folders "/" and "/data" this gives "/;/data;".
  for (const std::string& folder : console::LocalFileSystems())
    localDisks_ += QString::fromStdString(folder) + u';';
  cmbDirectory_->clear();
  cmbDirectory_->addItem(LocalDisksEntry());
  cmbDirectory_->setCurrentIndex(0);
  if (!wasLocalDisks) cmbDirectory_->setEditText(typed);
}

// Fills the catalog's template with localDisks_. ReadCriteria compares the combo text against this
// exact string.
QString SearchWindow::LocalDisksEntry() const {
  return QString::fromStdString(console::FillText(
      catalog_.Text("SearchForm", "SDefaultSearchDirItem"), {localDisks_.toStdString()}));
}

QString SearchWindow::FillFound(int count) const {
  return QString::fromStdString(
      console::FillText(catalog_.Text("SearchForm", "SFoundFileCount"), {std::to_string(count)}));
}

void SearchWindow::SetMultiSelect(bool multi) {
  fl_->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                              : QAbstractItemView::SingleSelection);
  // Changing the selection mode keeps the rows already selected, so a multi-row selection is
  // cleared when switching to single.
  if (!multi && fl_->selectedItems().size() > 1) fl_->clearSelection();
  btnSelectAll_->setVisible(multi);
  btnUnselectAll_->setVisible(multi);
}

void SearchWindow::ClearSearchResults() {
  fl_->clear();
  labProgress_->setText(FillFound(0));
  labCurSearchDir_->clear();
  // Shows elapsed time 0 in the catalog's format.
  labConsumedTime_->setText(QString::fromStdString(console::ElapsedLabelText(0, catalog_)));
}

// Walks the rows in list order rather than using selectedItems(), so paths come out in display
// order. QDir::filePath joins each folder with its name.
QStringList SearchWindow::SelectedPaths() const {
  QStringList paths;
  for (int row = 0; row < fl_->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = fl_->topLevelItem(row);
    if (item->isSelected()) paths << QDir(item->text(kFolder)).filePath(item->text(kName));
  }
  return paths;
}

bool SearchWindow::ReadCriteria(console::SearchCriteria& criteria, QString& error) const {
  // Resets to defaults first. A criterion whose group box is unchecked keeps its default.
  criteria = {};
  criteria.masks = MasksOf(cmbFileName_->currentText());
  const QString where = cmbDirectory_->currentText();
  // Only the exact local-disks text leaves folders empty. Any other text is passed on unchecked,
  // as one folder.
  if (where != LocalDisksEntry()) criteria.folders = {where.toStdString()};  // as typed
  criteria.subfolders = chkSearchSubDirs_->isChecked();
  if (gbFileSize_->isChecked()) {
    // Converting to uint64_t before multiplying avoids int overflow. For example, 10 KB becomes
    // 10240 bytes.
    if (chkFileMinSize_->isChecked()) criteria.minSize = uint64_t(txtMinSize_->value()) * 1024;
    if (chkFileMaxSize_->isChecked()) criteria.maxSize = uint64_t(txtMaxSize_->value()) * 1024;
  }
  if (gbFileAttr_->isChecked())
    criteria.attributes =
        console::FileAttributes{chkFileReadOnlyAttr_->isChecked(), chkFileHiddenAttr_->isChecked()};
  if (gbFileTime_->isChecked()) {
    // An unchecked day criterion gives nullopt. A checked one with 0 days gives 0, which differs
    // from "no criterion".
    auto days = [](const QCheckBox* check, const QSpinBox* spin) {
      return check->isChecked() ? std::optional<uint32_t>(uint32_t(spin->value())) : std::nullopt;
    };
    criteria.createdWithinDays = days(chkFileCreatedTime_, txtCreatedDays_);
    criteria.accessedWithinDays = days(chkFileLastAccessedTime_, txtAccessedDays_);
    criteria.modifiedWithinDays = days(chkFileModifiedTime_, txtModifiedDays_);
  }
  // Any non-empty CriteriaError result is reported with the min/max file size message, whatever
  // the error says.
  if (console::CriteriaError(criteria).empty()) return true;
  error = Tr("SearchFormMessages", "SInvalidMinMaxFileSize");
  return false;
}

// While a search runs, the button stops it. inSearch_ stays true until the queued OnCancelled
// report reaches OnSearchEnded.
void SearchWindow::OnSearchClicked() {
  if (inSearch_) {
    promptOnCancel_ = true;
    search_->Cancel();
    return;
  }
  StartSearch();
}

void SearchWindow::StartSearch() {
  console::SearchCriteria criteria;
  QString error;
  if (!ReadCriteria(criteria, error)) {
    dialogs_.Inform(error, Dialogs::Kind::kError);
    return;
  }
  std::string refused;
  // inSearch_ is false only after OnSearchEnded has run, and that report was queued after all of
  // the walk's other reports. So none can still land in the list cleared below.
  search_->Wait();  // the reports of an ended search are all queued before its end
  ClearSearchResults();
  // On refusal, the reason arrives in refused. The list has already been cleared, and inSearch_
  // and the timer stay off.
  if (!search_->Start(criteria, refused)) {
    dialogs_.Inform(QString::fromStdString(refused), Dialogs::Kind::kError);
    return;
  }
  btnSearch_->setText(Tr("SearchForm", "SStopSearchCaption"));
  startTime_ = QDateTime::currentMSecsSinceEpoch();
  timer_->start();
  // A cancel from the button reports "cancelled". reject and OnAddSelected set this to false
  // before cancelling, so their cancel ends silently.
  promptOnCancel_ = true;
  inSearch_ = true;
  gauge_->setRange(0, 0);  // busy
}

void SearchWindow::OnFolderEntered(const QString& folder) {
  labCurSearchDir_->setText(Tr("SearchForm", "SCurSearchDirPrompt") + u' ' + folder);
}

void SearchWindow::OnFound(const console::FoundFile& file) {
  // Size is the plain byte count; the three dates go through DateText. The count label is updated
  // for every file found.
  auto* item =
      new QTreeWidgetItem({QString::fromStdString(file.name), QString::fromStdString(file.folder),
                           QString::number(file.size), DateText(file.created),
                           DateText(file.accessed), DateText(file.modified)});
  item->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
  fl_->addTopLevelItem(item);
  labProgress_->setText(FillFound(fl_->topLevelItemCount()));
}

// Runs on the window's thread after either end of the search. It stops the timer, writes the final
// elapsed time and idles the gauge before any message box appears.
void SearchWindow::OnSearchEnded(bool cancelled) {
  btnSearch_->setText(Tr("SearchForm", "SStartSearchCaption"));
  timer_->stop();
  ShowElapsedTime();
  labCurSearchDir_->clear();
  inSearch_ = false;
  gauge_->setRange(0, 1);
  // Names, sizes and dates in full: their widths depend on the user's date format.
  for (int column : {kName, kSize, kCreated, kAccessed, kModified})
    fl_->resizeColumnToContents(column);
  const int found = fl_->topLevelItemCount();
  // A finished search reports the number of rows found. A cancelled one reports only if
  // promptOnCancel_ is set, so a cancel caused by closing the dialog shows nothing.
  if (!cancelled)
    dialogs_.Inform(
        QString::fromStdString(console::FillText(
            catalog_.Text("SearchFormMessages", "SSearchCompleted"), {std::to_string(found)})),
        Dialogs::Kind::kInformation);
  else if (promptOnCancel_)
    dialogs_.Inform(Tr("SearchFormMessages", "SSearchCancelled"), Dialogs::Kind::kInformation);
  emit searchEnded(cancelled);
}

// Requires at least one selected row. If a search is running, the user must agree to stop it;
// declining keeps the dialog open.
void SearchWindow::OnAddSelected() {
  if (fl_->selectedItems().isEmpty()) {
    dialogs_.Inform(Tr("SearchFormMessages", "SSelSearchFile"), Dialogs::Kind::kError);
    return;
  }
  if (inSearch_ && !dialogs_.ConfirmStop(Tr("SearchFormMessages", "SCancelSearchConfirm"))) return;
  if (inSearch_) {
    promptOnCancel_ = false;
    search_->Cancel();
  }
  accept();
}

// Escape and the Close button both come here. Declining to stop a running search leaves the dialog
// open.
void SearchWindow::reject() {
  if (inSearch_) {
    if (!dialogs_.ConfirmStop(Tr("SearchFormMessages", "SCancelSearchConfirm"))) return;
    promptOnCancel_ = false;
    search_->Cancel();
  }
  QDialog::reject();
}

// The early return keeps a repeated call from changing the height twice. The panel's size hint is
// read before it is shown or hidden.
void SearchWindow::ShowAdvancedCriteria(bool show) {
  if (show == palAdvOptions_->isVisible()) return;
  const int change = palAdvOptions_->sizeHint().height();
  palAdvOptions_->setVisible(show);
  btnAdvOptions_->setText(show ? QStringLiteral("&-") : QStringLiteral("&+"));
  // The window grows by the panel and keeps the results list's height.
  setMinimumHeight(minimumHeight() + (show ? change : -change));
  resize(width(), height() + (show ? change : -change));
}

void SearchWindow::SetAdvOptControls() {
  // A checkable group box enables its children with its check box; each spin edit also needs
  // its own check box.
  const std::pair<QCheckBox*, QSpinBox*> pairs[] = {{chkFileMinSize_, txtMinSize_},
                                                    {chkFileMaxSize_, txtMaxSize_},
                                                    {chkFileCreatedTime_, txtCreatedDays_},
                                                    {chkFileLastAccessedTime_, txtAccessedDays_},
                                                    {chkFileModifiedTime_, txtModifiedDays_}};
  // check->isEnabled() is false while the check box's group box is unchecked, so a spin box is
  // enabled only when its group box and its own check box are both checked.
  for (const auto& [check, spin] : pairs)
    spin->setEnabled(check->isEnabled() && check->isChecked());
}

void SearchWindow::BrowseFolder() {
  const QString current = cmbDirectory_->currentText();
  // The dialog starts in the typed folder only if it is an existing directory. The local-disks
  // entry is not one, so the dialog gets an empty start folder.
  const QString start = QFileInfo(current).isDir() ? current : QString();
  const QString folder =
      QFileDialog::getExistingDirectory(this, Tr("SearchForm", "SSelDirDlgCaption"), start);
  // A cancelled dialog returns an empty string and leaves the combo as it was.
  if (!folder.isEmpty()) cmbDirectory_->setEditText(folder);
}

// Shows the milliseconds since startTime_. It is called on each timer tick and once more when the
// search ends.
void SearchWindow::ShowElapsedTime() {
  labConsumedTime_->setText(QString::fromStdString(console::ElapsedLabelText(
      static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch() - startTime_), catalog_)));
}

}  // namespace kendor::gui
