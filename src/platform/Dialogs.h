#pragma once

#include <QString>

// The one way data units show a plain message box (OK button), so they build no widgets.
void ShowMessageBox(const QString& text);

// Unattended runs: no box or notice may open; each is written to stderr instead.
void SetNoticesToStderr(bool on);
bool NoticesToStderr();
// A headline and its details on stderr, line breaks as the terminal expects them.
void WriteNotice(const QString& headline, const QString& details = {});
