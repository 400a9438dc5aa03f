#pragma once

#include <QString>
#include <cstdio>

class QWidget;

// Every box and question of the system goes through here, so that the unattended switch holds
// everywhere: with notices going to stderr (or without a window system) a box prints its text,
// and a question prints itself with its answer, which is No, so nothing is destroyed unasked.

enum class BoxIcon { None, Information, Warning, Critical, Question };

// A box with an OK button. An empty title is the application's name.
void ShowBox(const QString& text, BoxIcon icon = BoxIcon::None, const QString& title = {},
             QWidget* parent = nullptr);
// Plain (no icon) and information boxes: the ones data units show.
void ShowMessageBox(const QString& text);
void ShowInformationBox(const QString& text);

// The question with Yes and No buttons; true on Yes.
struct Question {
  QString title;  // empty: the application's name
  QWidget* parent = nullptr;
  bool yesIsDefault = false;  // otherwise the toolkit's choice
};
bool AskYesNo(const QString& text, const Question& how = {});

// Unattended runs: no box or notice may open; each is written to stderr instead.
void SetNoticesToStderr(bool on);
bool NoticesToStderr();
// A headline and its details on stderr, line breaks as the terminal expects them.
void WriteNotice(const QString& headline, const QString& details = {});
// One text and a line break on out (stdout or stderr), in the same encoding and line breaks.
void WriteLine(std::FILE* out, QString text);
