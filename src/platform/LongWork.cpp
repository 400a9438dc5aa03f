/*
 * Implements LongWork as an application-wide event filter. The constructor records the top-level
 * windows visible at that moment. Pump and PumpNow run the event loop, throttled by lastPump_.
 * While that loop runs, eventFilter drops input, shortcuts and close requests aimed at the
 * recorded windows. The destructor pumps once more before removing the filter, so the filter is
 * still active during that last pass.
 */
#include "platform/LongWork.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace {

bool UserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// Walks up the parent chain, so a child window counts as guarded when its top-level window was
// recorded.
const QWindow* TopLevel(const QWindow* w) {
  while (w && w->parent()) w = w->parent();
  return w;
}

}  // namespace

LongWork::LongWork(std::function<void()> onCloseRefused)
    : onCloseRefused_(std::move(onCloseRefused)) {
  // topLevelWindows needs a QGuiApplication; under a plain QCoreApplication nothing is recorded
  // and no window is guarded.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (w->isVisible()) windows_ << w;
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

LongWork::~LongWork() {
  // Input queued while the work ran must not reach the windows once it is over.
  PumpNow();
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

// An invalid timer means no pump has happened yet, so the first call is always due.
bool LongWork::Due() const { return !lastPump_.isValid() || lastPump_.elapsed() >= kIntervalMs; }

bool LongWork::Pump() {
  if (!Due()) return false;
  PumpNow();
  return true;
}

void LongWork::PumpNow() {
  // The timer restarts before processing, so the interval is measured from the start of each pump.
  lastPump_.start();
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool LongWork::Guarded(const QWindow* window) const {
  const QWindow* top = TopLevel(window);
  if (!top) return false;
  // A destroyed window leaves a null QPointer, which never equals a non-null top window.
  for (const QPointer<QWindow>& w : windows_)
    if (w == top) return true;
  return false;
}

bool LongWork::eventFilter(QObject* receiver, QEvent* event) {
  const QEvent::Type type = event->type();
  // Shortcuts fire from the key before any window sees it: the focus window decides.
  if (type == QEvent::ShortcutOverride || type == QEvent::Shortcut)
    return Guarded(QGuiApplication::focusWindow());
  // Only events sent to a QWindow are filtered; every other receiver passes.
  if (!receiver->isWindowType()) return false;
  const auto* window = static_cast<const QWindow*>(receiver);
  if (type == QEvent::Close && Guarded(window)) {
    // ignore() marks the close as refused and returning true keeps the event from being delivered.
    event->ignore();
    if (onCloseRefused_) onCloseRefused_();
    return true;
  }
  // Returning true discards the input event for good.
  return UserInput(type) && Guarded(window);
}
