#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

bool g_toStderr = false;

bool HasWidgets() {
  return !g_toStderr && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

int Box(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QApplication::applicationName(), text, buttons);
  return box.exec();
}

}  // namespace

void SetNoticesToStderr(bool on) { g_toStderr = on; }

bool NoticesToStderr() { return g_toStderr; }

void WriteLine(std::FILE* out, QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  std::fprintf(out, "%s\n", text.toLocal8Bit().constData());
  std::fflush(out);
}

void WriteNotice(const QString& headline, const QString& details) {
  WriteLine(stderr, details.isEmpty() ? headline : headline + QLatin1Char('\n') + details);
}

void ShowMessageBox(const QString& text) {
  if (HasWidgets()) {
    Box(QMessageBox::NoIcon, text, QMessageBox::Ok);
    return;
  }
  WriteNotice(text);
}

void ShowInformationBox(const QString& text) {
  if (HasWidgets()) {
    Box(QMessageBox::Information, text, QMessageBox::Ok);
    return;
  }
  WriteNotice(text);
}

bool AskYesNo(const QString& text) {
  if (HasWidgets())
    return Box(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  WriteNotice(text);
  return false;
}
