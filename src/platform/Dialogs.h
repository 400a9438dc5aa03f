#pragma once

#include <QString>

// The one way data units show a plain message box (OK button), so they build no widgets.
void ShowMessageBox(const QString& text);
// The same with the information icon.
void ShowInformationBox(const QString& text);
// The confirmation question with Yes and No buttons; true on Yes. Without a window system
// the question is printed and answered No, so nothing is destroyed unasked.
bool AskYesNo(const QString& text);
