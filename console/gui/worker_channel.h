// worker_channel.h -- the repair worker's side of the window: what the core reports on the
// worker thread becomes queued signals to the window, in the order the engine sent it. Messages
// that need an answer (questions, boxes) block the worker, and so the waiting engine, until the
// window has handled them. Log lines are collected and taken by the window in one go, so that a
// repair's hundreds of thousands of lines cost the window an event per batch, not per line.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <mutex>

#include "batch_repair.h"
#include "dialogs.h"
#include "single_repair.h"

namespace kendor::gui {

class WorkerChannel : public QObject,
                      public console::RepairView,
                      public console::Prompter,
                      public console::BatchObserver {
  Q_OBJECT
 public:
  // The answered messages are handled by `dialogs` on the thread of `window`.
  WorkerChannel(QObject* window, Dialogs& dialogs);

  // RepairView
  void AppendLog(const std::string& line) override;
  void ShowMessage(const std::string& text, bool alsoInLog) override;
  void ShowProgress(uint64_t percent) override;
  void ShowStage(uint64_t stage) override;
  void ShowResult(const std::string& text, bool engineRan) override;

  // Prompter
  bool Confirm(console::Question which, const std::string& text) override;
  console::BatchAnswer ConfirmInBatch(console::Question which, const std::string& text) override;
  console::BoxButton ChooseButton(const std::string& text, int32_t kind,
                                  uint32_t buttonSet) override;

  // BatchObserver
  void ShowRowStarted(std::size_t row) override;
  void ShowRowFinished(std::size_t row, const console::BatchRow& state) override;
  void ShowBatchProgress(uint64_t percent) override;
  void ShowBatchEnd(const std::string& text) override;

 signals:
  // Emitted on the window's thread: connect it directly, so that the lines keep their place
  // among the queued signals.
  void linesAppended(const QStringList& lines);
  void progressChanged(int percent);
  void stageChanged(int stage);
  void resultShown(const QString& text, bool engineRan);
  void rowStarted(int row);
  void rowFinished(int row, int status);
  void batchProgressChanged(int percent);
  void batchEnded(const QString& text);

 private:
  // Runs `handle` on the window's thread and waits for it; directly when already there (a
  // batch row refused while the list is edited).
  template <typename Handle>
  void WaitForWindow(Handle handle);

  // On the window's thread: emits the lines collected so far.
  void TakeCollectedLines();

  QObject* window_;
  Dialogs& dialogs_;
  std::mutex collectedMutex_;
  QStringList collectedLines_;  // a call of TakeCollectedLines is queued while it is not empty
};

}  // namespace kendor::gui
