/*
 * Sends each box and question to a QMessageBox when a widget application exists and the stderr
 * switch is off. Otherwise it writes the text to stderr, and a question then answers No. The
 * switch is a single file-level flag that every call reads.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "platform/Console.h"

namespace {

bool g_toStderr = false;

bool HasWidgets() {
  // qobject_cast fails for a plain QCoreApplication, so a program with no widgets also falls back
  // to stderr.
  return !g_toStderr && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QMessageBox::Icon IconOf(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::Warning:
      return QMessageBox::Warning;
    case BoxIcon::Critical:
      return QMessageBox::Critical;
    case BoxIcon::Question:
      return QMessageBox::Question;
    case BoxIcon::None:
      break;
  }
  // BoxIcon::None, and any value outside the switch, gives a box without an icon.
  return QMessageBox::NoIcon;
}

// Shown as plain text, never as markup.
int Box(QMessageBox::Icon icon, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QWidget* parent,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
  QMessageBox box(icon, title.isEmpty() ? QApplication::applicationName() : title, text, buttons,
                  parent);
  box.setTextFormat(Qt::PlainText);
  if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
  return box.exec();
}

}  // namespace

void SetNoticesToStderr(bool on) { g_toStderr = on; }

bool NoticesToStderr() { return g_toStderr; }

void WriteLine(std::FILE* out, QString text) {
  // CRLF is replaced first, so "a\r\nb\rc" becomes "a\nb\nc". Replacing lone CRs first would turn
  // each CRLF into two line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  WriteText(out, text + u'\n');
}

void WriteNotice(const QString& headline, const QString& details) {
  // The details go on the lines after the headline; with no details, only the headline is written.
  WriteLine(stderr, details.isEmpty() ? headline : headline + QLatin1Char('\n') + details);
}

void ShowBox(const QString& text, BoxIcon icon, const QString& title, QWidget* parent) {
  if (HasWidgets()) {
    Box(IconOf(icon), title, text, QMessageBox::Ok, parent);
    return;
  }
  WriteNotice(text);
}

void ShowMessageBox(const QString& text) { ShowBox(text); }

void ShowInformationBox(const QString& text) { ShowBox(text, BoxIcon::Information); }

bool AskYesNo(const QString& text, const Question& how) {
  if (HasWidgets())
    return Box(QMessageBox::Question, how.title, text, QMessageBox::Yes | QMessageBox::No,
               how.parent,
               how.yesIsDefault ? QMessageBox::Yes : QMessageBox::NoButton) == QMessageBox::Yes;
  // Unattended, the question is written out together with its forced answer, No.
  WriteNotice(text, QStringLiteral("Resposta: Não (execução sem janela)"));
  return false;
}
