#pragma once

#include <QString>
#include <cstdio>

// The one way data units show a plain message box (OK button), so they build no widgets.
void ShowMessageBox(const QString& text);
// The same with the information icon.
void ShowInformationBox(const QString& text);
// The confirmation question with Yes and No buttons; true on Yes. Without a window system
// (or in an unattended run) the question is printed and answered No, so nothing is
// destroyed unasked.
bool AskYesNo(const QString& text);

// Unattended runs: no box or notice may open; each is written to stderr instead.
void SetNoticesToStderr(bool on);
bool NoticesToStderr();
// A headline and its details on stderr, line breaks as the terminal expects them.
void WriteNotice(const QString& headline, const QString& details = {});
// One text and a line break on out (stdout or stderr), in the same encoding and line breaks.
void WriteLine(std::FILE* out, QString text);
