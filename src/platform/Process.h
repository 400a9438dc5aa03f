#pragma once

#include <QString>
#include <QStringList>

// Starting other programs without a shell. A command line given as one text is split into
// the program and its arguments by the platform's own rules, so no character in it can
// start a second command: nothing is expanded and no operator (; & | < > $ ` ...) means
// anything beyond its own character.
namespace Process {

// The rules of the Windows C runtime: blanks are spaces and tabs; "..." groups; 2n
// backslashes before a quote give n and the quote groups, 2n+1 give n and a literal quote;
// "" inside a group is a literal quote; the program name takes quotes only, no escapes.
QStringList SplitWindowsCommandLine(const QString& commandLine);
// POSIX shell word rules without expansion: blanks are space, tab and line feed; '...' is
// literal; in "..." a backslash escapes only $ ` " \ and the line feed; outside quotes it
// escapes any character. An unclosed quote runs to the end. '#' starts no comment.
QStringList SplitPosixCommandLine(const QString& commandLine);
// The rules of the platform the program runs on.
QStringList SplitCommandLine(const QString& commandLine);

// One argument written so that the splitter above reads it back unchanged.
QString QuoteWindowsArgument(const QString& argument);
QString QuotePosixArgument(const QString& argument);
QString QuoteArgument(const QString& argument);

struct StartOptions {
  QString workingDirectory;  // empty: the caller's current folder
  bool newConsole = false;   // Windows console programs get a console of their own
  int showWindow = -1;       // Windows show command for the program's window; -1: default
};

// Starts argv[0] with the other items as its arguments and does not wait. The new process
// inherits no handles (elsewhere: its standard streams are the null device). False when
// argv is empty or the program cannot be started.
bool StartDetached(const QStringList& argv, const StartOptions& options = {});

}  // namespace Process
