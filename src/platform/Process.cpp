/*
 * Splits one command-line text into program and arguments by the Windows C runtime rules or by
 * POSIX shell word rules, and quotes single arguments so that the matching splitter reads them
 * back. SplitCommandLine and QuoteArgument choose by the build platform. StartDetached hands an
 * already split argv to QProcess, so no shell is involved.
 */
#include "platform/Process.h"

#include <QDir>
#include <QProcess>
#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace Process {

namespace {

bool IsWindowsBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool IsPosixBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

}  // namespace

QStringList SplitWindowsCommandLine(const QString& commandLine) {
  QStringList argv;
  const qsizetype n = commandLine.size();
  qsizetype i = 0;

  // The program name: quotes toggle grouping and are dropped; backslashes are plain.
  QString program;
  bool inQuote = false;
  for (; i < n; ++i) {
    const QChar c = commandLine[i];
    if (c == u'"') {
      inQuote = !inQuote;
      continue;
    }
    if (!inQuote && IsWindowsBlank(c)) break;
    program += c;
  }
  // Any non-empty text yields a program entry, even an empty one: " a" gives "" then "a".
  if (n == 0) return argv;
  argv << program;

  for (;;) {
    while (i < n && IsWindowsBlank(commandLine[i])) ++i;
    if (i >= n) break;
    QString arg;
    inQuote = false;
    for (;;) {
      // Backslashes count only when a quote follows; otherwise they are copied as they are.
      qsizetype slashes = 0;
      while (i < n && commandLine[i] == u'\\') {
        ++i;
        ++slashes;
      }
      bool copy = true;
      if (i < n && commandLine[i] == u'"') {
        // With an even count the quote groups. With an odd count, copy stays true and it is copied
        // literally: three backslashes then a quote give one backslash and a quote.
        if (slashes % 2 == 0) {
          // The first quote is skipped, the second is copied, and the group stays open.
          if (inQuote && i + 1 < n && commandLine[i + 1] == u'"') {
            ++i;  // "" inside a group: one literal quote
          } else {
            copy = false;
            inQuote = !inQuote;
          }
        }
        slashes /= 2;
      }
      arg += QString(slashes, u'\\');
      // The check runs before copying, so a blank outside a group ends the argument and is not
      // kept.
      if (i >= n || (!inQuote && IsWindowsBlank(commandLine[i]))) break;
      if (copy) arg += commandLine[i];
      ++i;
    }
    argv << arg;
  }
  return argv;
}

QStringList SplitPosixCommandLine(const QString& commandLine) {
  QStringList words;
  QString word;
  bool inWord = false;
  const qsizetype n = commandLine.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = commandLine[i];
    // Because a quote sets inWord, '' still produces an empty word: "a '' b" gives "a", "", "b".
    if (IsPosixBlank(c)) {
      if (inWord) words << word;
      word.clear();
      inWord = false;
      continue;
    }
    if (c == u'\\') {
      if (i + 1 < n && commandLine[i + 1] == u'\n') {
        ++i;  // line continuation
        continue;
      }
      inWord = true;
      // A lone trailing backslash is kept as itself.
      word += i + 1 < n ? commandLine[++i] : c;
      continue;
    }
    inWord = true;
    if (c == u'\'') {
      // The loop stops on the closing quote, and the outer ++i steps past it.
      for (++i; i < n && commandLine[i] != u'\''; ++i) word += commandLine[i];
      continue;
    }
    if (c == u'"') {
      for (++i; i < n && commandLine[i] != u'"'; ++i) {
        const QChar d = commandLine[i];
        // Any other backslash stays together with the character after it, so backslash-n inside
        // double quotes remains two characters.
        if (d == u'\\' && i + 1 < n) {
          const QChar e = commandLine[i + 1];
          if (e == u'\n') {
            ++i;
            continue;
          }
          if (e == u'$' || e == u'`' || e == u'"' || e == u'\\') {
            word += e;
            ++i;
            continue;
          }
        }
        word += d;
      }
      continue;
    }
    word += c;
  }
  if (inWord) words << word;
  return words;
}

QStringList SplitCommandLine(const QString& commandLine) {
#ifdef Q_OS_WIN
  return SplitWindowsCommandLine(commandLine);
#else
  return SplitPosixCommandLine(commandLine);
#endif
}

QString QuoteWindowsArgument(const QString& argument) {
  // Empty arguments are quoted as "" so that they survive splitting; backslashes alone need no
  // quotes.
  const bool plain = !argument.isEmpty() &&
                     std::none_of(argument.begin(), argument.end(),
                                  [](QChar c) { return c == u' ' || c == u'\t' || c == u'"'; });
  if (plain) return argument;
  QString out = QStringLiteral("\"");
  qsizetype slashes = 0;
  for (const QChar c : argument) {
    if (c == u'\\') {
      ++slashes;
      continue;
    }
    if (c == u'"') {
      // Before a quote the backslashes are doubled and one more is added to escape it: a\"b
      // becomes "a\\\"b".
      out += QString(2 * slashes + 1, u'\\');
    } else {
      out += QString(slashes, u'\\');
    }
    slashes = 0;
    out += c;
  }
  out += QString(2 * slashes, u'\\');  // before the closing quote
  out += u'"';
  return out;
}

QString QuotePosixArgument(const QString& argument) {
  QString out = QStringLiteral("'");
  for (const QChar c : argument) {
    // Closes the quote, adds an escaped quote, and reopens: it's becomes 'it'\''s'.
    if (c == u'\'')
      out += QStringLiteral("'\\''");
    else
      out += c;
  }
  out += u'\'';
  return out;
}

QString QuoteArgument(const QString& argument) {
#ifdef Q_OS_WIN
  return QuoteWindowsArgument(argument);
#else
  return QuotePosixArgument(argument);
#endif
}

bool StartDetached(const QStringList& argv, const StartOptions& options) {
  if (argv.isEmpty() || argv.first().isEmpty()) return false;
  QProcess process;
  process.setProgram(argv.first());
  process.setArguments(argv.mid(1));
  // An empty folder is resolved to the current path at the time of the call.
  process.setWorkingDirectory(options.workingDirectory.isEmpty() ? QDir::currentPath()
                                                                 : options.workingDirectory);
#ifdef Q_OS_WIN
  process.setCreateProcessArgumentsModifier([options](QProcess::CreateProcessArguments* args) {
    args->inheritHandles = FALSE;
    if (options.newConsole) args->flags |= CREATE_NEW_CONSOLE;
    if (options.showWindow >= 0) {
      args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
      args->startupInfo->wShowWindow = WORD(options.showWindow);
    }
  });
#else
  // All three standard streams go to the null device, so the child shares none of the caller's
  // streams.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
#endif
  return process.startDetached();
}

}  // namespace Process
