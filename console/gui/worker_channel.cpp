// worker_channel.cpp -- the core's reports as queued signals; its questions answered on the
// window's thread while the worker waits.
#include "worker_channel.h"

#include <QMetaObject>
#include <QThread>

namespace kendor::gui {

WorkerChannel::WorkerChannel(QObject* window, Dialogs& dialogs)
    : window_(window), dialogs_(dialogs) {}

template <typename Handle>
void WorkerChannel::WaitForWindow(Handle handle) {
  // A blocking queued call travels through the same event queue as the signals before it, so
  // the window has shown every earlier log line when the box appears.
  const bool onWindowThread = QThread::currentThread() == window_->thread();
  QMetaObject::invokeMethod(window_, handle,
                            onWindowThread ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
}

void WorkerChannel::AppendLog(const std::string& line) {
  QString text = QString::fromStdString(line);
  bool first = false;
  {
    std::lock_guard lock(collectedMutex_);
    first = collectedLines_.isEmpty();
    collectedLines_.append(std::move(text));
  }
  // The call is queued behind every signal sent before the first collected line and ahead of
  // every signal sent after it; the lines that join meanwhile are taken with it.
  if (first)
    QMetaObject::invokeMethod(this, &WorkerChannel::TakeCollectedLines, Qt::QueuedConnection);
}

void WorkerChannel::TakeCollectedLines() {
  QStringList lines;
  {
    std::lock_guard lock(collectedMutex_);
    lines.swap(collectedLines_);
  }
  if (!lines.isEmpty()) emit linesAppended(lines);
}

void WorkerChannel::ShowMessage(const std::string& text, bool) {
  const QString message = QString::fromStdString(text);
  WaitForWindow([&] { dialogs_.Inform(message, Dialogs::Kind::kInformation); });
}

void WorkerChannel::ShowProgress(uint64_t percent) {
  emit progressChanged(static_cast<int>(percent));
}

void WorkerChannel::ShowStage(uint64_t stage) { emit stageChanged(static_cast<int>(stage)); }

void WorkerChannel::ShowResult(const std::string& text, bool engineRan) {
  emit resultShown(QString::fromStdString(text), engineRan);
}

bool WorkerChannel::Confirm(console::Question which, const std::string& text) {
  bool answer = false;
  WaitForWindow([&] { answer = dialogs_.Confirm(which, text); });
  return answer;
}

console::BatchAnswer WorkerChannel::ConfirmInBatch(console::Question which,
                                                   const std::string& text) {
  console::BatchAnswer answer = console::BatchAnswer::kCancel;
  WaitForWindow([&] { answer = dialogs_.ConfirmInBatch(which, text); });
  return answer;
}

console::BoxButton WorkerChannel::ChooseButton(const std::string& text, int32_t kind,
                                               uint32_t buttonSet) {
  console::BoxButton answer = console::BoxButton::kNone;
  WaitForWindow([&] { answer = dialogs_.ChooseButton(text, kind, buttonSet); });
  return answer;
}

void WorkerChannel::ShowRowStarted(std::size_t row) { emit rowStarted(static_cast<int>(row)); }

void WorkerChannel::ShowRowFinished(std::size_t row, const console::BatchRow& state) {
  emit rowFinished(static_cast<int>(row), static_cast<int>(state.status));
}

void WorkerChannel::ShowBatchProgress(uint64_t percent) {
  emit batchProgressChanged(static_cast<int>(percent));
}

void WorkerChannel::ShowBatchEnd(const std::string& text) {
  emit batchEnded(QString::fromStdString(text));
}

}  // namespace kendor::gui
