#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {
bool g_toStderr = false;
}

void SetNoticesToStderr(bool on) { g_toStderr = on; }

bool NoticesToStderr() { return g_toStderr; }

void WriteNotice(const QString& headline, const QString& details) {
  QString text = headline;
  if (!details.isEmpty()) text += QLatin1Char('\n') + details;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  std::fflush(stderr);
}

void ShowMessageBox(const QString& text) {
  if (!g_toStderr && qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
    return;
  }
  WriteNotice(text);
}
