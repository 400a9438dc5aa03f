#pragma once

#include <QApplication>
#include <exception>
#include <functional>

// The application object: the one place where exceptions stop before Qt's event loop.
// The silent abort is swallowed; any other error is shown in the default error box.
class TApplication : public QApplication {
  Q_OBJECT
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;

  // Shows an error the way the message loop does (nothing for the silent abort).
  static void HandleException(std::exception_ptr error);
};

// Runs fn under the message-loop guard (window creation uses it too).
void RunGuarded(const std::function<void()>& fn);

// Application termination: a queued quit, so a loop that has not started yet ends at once.
void RequestTermination();
bool TerminationRequested();
// Back to no termination requested, a quit still queued dropped (tests start each case so).
void ResetTermination();

// The status the process ends with when no error escapes (0 unless something sets it).
void SetExitCode(int code);
int ExitCode();
