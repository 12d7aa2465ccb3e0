// termination_signals.h -- SIGTERM and SIGHUP turned into a Qt signal on the window's thread, so
// that a logout or `kill` ends the desktop program as closing its window does: a running repair
// is stopped, saves what it recovered and cleans up its temporary files before the program ends.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace kendor::gui {

// One per program. A signal handler may do almost nothing, so it only writes a byte to a socket
// pair; the notifier on its other end emits `received` from the event loop.
class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

 signals:
  void received();

 private:
  void TakeSignal();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kendor::gui
