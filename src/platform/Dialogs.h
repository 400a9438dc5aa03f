#pragma once

#include <QString>

// The one way data units show a plain message box (OK button), so they build no widgets.
void ShowMessageBox(const QString& text);
