#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWindow;

// Work that runs for a while on the GUI thread (a long update, an e-mail send). While one
// lives, the program keeps painting and answering the window system, so it never turns "not
// responding", but the windows that were open when it began take no user input (clicks, keys,
// shortcuts) and refuse to close: both are discarded, never delivered later. Windows that
// open during the work (a question, a notice) behave as usual.
//
// The work calls Pump() often; events are processed at most about 30 times a second.
// Needs QtCore and QtGui only.
class LongWork : public QObject {
  Q_OBJECT
 public:
  // onCloseRefused: called when a close request is refused (e.g. to say why).
  explicit LongWork(std::function<void()> onCloseRefused = {});
  // Processes what arrived during the work (input still discarded) before letting go.
  ~LongWork() override;
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

  static constexpr int kIntervalMs = 33;

  // A pump is due: none yet, or the last one is at least kIntervalMs old.
  bool Due() const;
  // Processes pending events when due; true when it did.
  bool Pump();
  // Processes pending events now.
  void PumpNow();

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  bool Guarded(const QWindow* window) const;

  QList<QPointer<QWindow>> windows_;
  std::function<void()> onCloseRefused_;
  QElapsedTimer lastPump_;
};
