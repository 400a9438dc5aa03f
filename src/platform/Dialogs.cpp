#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

void ShowMessageBox(const QString& text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
    return;
  }
  std::fprintf(stderr, "%s\n", qPrintable(text));
}
