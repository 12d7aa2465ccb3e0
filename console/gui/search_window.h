// search_window.h -- the file search window: name masks, a folder or every local disk, the
// advanced size, attribute and date criteria, and the results from which the user adds one file
// to the Repair page or several to the batch list. The walk is the core's FileSearch.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

#include "catalog.h"
#include "dialogs.h"
#include "file_search.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;

namespace kendor::gui {

class SearchWindow : public QDialog {
  Q_OBJECT
 public:
  explicit SearchWindow(Dialogs& dialogs, QWidget* parent = nullptr);
  ~SearchWindow() override;

  // Several rows selectable (the batch) or one (the Repair page); "Select All" and "Unselect
  // All" are shown only for several.
  void SetMultiSelect(bool multi);
  // Applies the texts of `catalog` and rebuilds the local-disks entry.
  void InitUI(const console::Catalog& catalog);
  void ClearSearchResults();
  // The full paths of the selected rows, in list order.
  QStringList SelectedPaths() const;
  bool IsSearching() const { return inSearch_; }
  // The criteria the controls describe; false, with the refusal in `error`, when they cannot
  // find anything.
  bool ReadCriteria(console::SearchCriteria& criteria, QString& error) const;

 signals:
  // The window is idle again after a search.
  void searchEnded(bool cancelled);
  void helpRequested();

 public slots:
  // Close and Escape: while searching, only after "Cancel the current search...?" is answered Yes.
  void reject() override;

 private:
  class Observer;
  QWidget* BuildCriteria();
  QWidget* BuildAdvancedCriteria();
  QWidget* BuildResults();
  void OnSearchClicked();
  void StartSearch();
  void OnFolderEntered(const QString& folder);
  void OnFound(const console::FoundFile& file);
  void OnSearchEnded(bool cancelled);
  void OnAddSelected();
  void ShowAdvancedCriteria(bool show);
  void SetAdvOptControls();
  void BrowseFolder();
  void ShowElapsedTime();
  QString LocalDisksEntry() const;
  QString FillFound(int count) const;
  QString Tr(const char* section, const char* key) const;

  Dialogs& dialogs_;
  console::Catalog catalog_;
  std::unique_ptr<Observer> observer_;
  std::unique_ptr<console::FileSearch> search_;
  bool inSearch_ = false;
  bool promptOnCancel_ = true;
  qint64 startTime_ = 0;
  QString localDisks_;  // "/;/home;"

  QComboBox* cmbFileName_ = nullptr;
  QComboBox* cmbDirectory_ = nullptr;
  QPushButton* btnSelectDir_ = nullptr;
  QCheckBox* chkSearchSubDirs_ = nullptr;
  QPushButton* btnSearch_ = nullptr;
  QPushButton* btnAdvOptions_ = nullptr;
  QWidget* palAdvOptions_ = nullptr;
  QGroupBox* gbFileSize_ = nullptr;
  QCheckBox* chkFileMinSize_ = nullptr;
  QCheckBox* chkFileMaxSize_ = nullptr;
  QSpinBox* txtMinSize_ = nullptr;
  QSpinBox* txtMaxSize_ = nullptr;
  QGroupBox* gbFileAttr_ = nullptr;
  QCheckBox* chkFileReadOnlyAttr_ = nullptr;
  QCheckBox* chkFileHiddenAttr_ = nullptr;
  QCheckBox* chkFileSystemAttr_ = nullptr;
  QCheckBox* chkFileArchiveAttr_ = nullptr;
  QGroupBox* gbFileTime_ = nullptr;
  QCheckBox* chkFileCreatedTime_ = nullptr;
  QCheckBox* chkFileLastAccessedTime_ = nullptr;
  QCheckBox* chkFileModifiedTime_ = nullptr;
  QSpinBox* txtCreatedDays_ = nullptr;
  QSpinBox* txtAccessedDays_ = nullptr;
  QSpinBox* txtModifiedDays_ = nullptr;
  QTreeWidget* fl_ = nullptr;
  QLabel* labProgress_ = nullptr;
  QLabel* labCurSearchDir_ = nullptr;
  QProgressBar* gauge_ = nullptr;
  QLabel* labConsumedTime_ = nullptr;
  QPushButton* btnAddSelected_ = nullptr;
  QPushButton* btnSelectAll_ = nullptr;
  QPushButton* btnUnselectAll_ = nullptr;
  QPushButton* btnClose_ = nullptr;
  QPushButton* btnHelp_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace kendor::gui
