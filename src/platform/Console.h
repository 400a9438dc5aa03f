#pragma once

#include <QString>
#include <cstdio>

// A Windows program built for the window subsystem starts without a console, so a script
// that runs it unattended would see none of its output. It takes the console of the process
// that started it (cmd, a .bat, PowerShell) for stdout and stderr, except a stream already
// redirected to a file, a pipe or NUL, which stays where it was sent. Elsewhere: nothing.
void AttachParentConsole();

// Writes the text and flushes. On a Windows console as UTF-16, because the console's code page
// is not the ANSI one; to files, pipes and on other systems in the local 8-bit encoding.
void WriteText(std::FILE* out, const QString& text);
