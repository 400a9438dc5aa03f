/*
 * On Windows, decides per stream whether to take the parent process's console and writes text in
 * the form each kind of handle expects. On other systems both functions reduce to plain buffered
 * output.
 */
#include "platform/Console.h"

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

#ifdef Q_OS_WIN
namespace {

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// A handle the parent gave on purpose: a file, a pipe, NUL.
bool Redirected(HANDLE h) {
  if (!h || h == INVALID_HANDLE_VALUE || IsConsole(h)) return false;
  // FILE_TYPE_UNKNOWN marks a handle with nothing usable behind it, so only a real file, pipe or
  // character device counts as redirected.
  return GetFileType(h) != FILE_TYPE_UNKNOWN;
}

void Reopen(std::FILE* stream, DWORD which) {
  if (!std::freopen("CONOUT$", "w", stream)) return;
  // Buffering is turned off so each write reaches the console at once, in order with other output.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  // Whoever asks the system for the handle (Qt's messages) reaches the same console.
  SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

}  // namespace

void AttachParentConsole() {
  const bool out = Redirected(GetStdHandle(STD_OUTPUT_HANDLE));
  const bool err = Redirected(GetStdHandle(STD_ERROR_HANDLE));
  // With both streams redirected there is nothing to attach; without a parent console,
  // AttachConsole fails and the streams stay as they were.
  if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out) Reopen(stdout, STD_OUTPUT_HANDLE);
  if (!err) Reopen(stderr, STD_ERROR_HANDLE);
}

void WriteText(std::FILE* out, const QString& text) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
  if (IsConsole(h)) {
    std::fflush(out);
    DWORD written = 0;
    // The length is counted in UTF-16 code units, which is what QString::size gives.
    WriteConsoleW(h, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()), &written,
                  nullptr);
    return;
  }
  std::fputs(text.toLocal8Bit().constData(), out);
  std::fflush(out);
}

#else

void AttachParentConsole() {}

void WriteText(std::FILE* out, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), out);
  std::fflush(out);
}

#endif
