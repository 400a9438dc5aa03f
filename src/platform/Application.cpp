/*
 * Stops every exception that escapes an event's delivery or a guarded call and reports it through
 * one handler. It also keeps the termination flag and the exit code in file-level state.
 */
#include "platform/Application.h"

#include <QMetaObject>

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

namespace {
bool g_terminated = false;
int g_exitCode = 0;
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleException(std::current_exception());
    // After an error, the event counts as handled, so the loop goes on running.
    return true;
  }
}

void TApplication::HandleException(std::exception_ptr error) {
  QString text;
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    // The silent abort ends here with no box and no text on stderr.
    return;
  } catch (const std::exception& e) {
    text = MessageOf(e);
  } catch (...) {
    text = QStringLiteral("Erro desconhecido.");
  }
  // The box goes through ShowBox, so in unattended runs the message is written to stderr instead.
  ShowBox(text, BoxIcon::Critical, {}, QApplication::activeWindow());
}

void RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    TApplication::HandleException(std::current_exception());
  }
}

void RequestTermination() {
  g_terminated = true;
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool TerminationRequested() { return g_terminated; }

void ResetTermination() {
  g_terminated = false;
  if (auto* app = QCoreApplication::instance()) {
    // All queued method calls posted to the application are dropped, not only a pending quit.
    QCoreApplication::removePostedEvents(app, QEvent::MetaCall);
    QCoreApplication::removePostedEvents(app, QEvent::Quit);
  }
}

void SetExitCode(int code) { g_exitCode = code; }

int ExitCode() { return g_exitCode; }
