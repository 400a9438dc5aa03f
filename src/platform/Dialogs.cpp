#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

bool HasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

int Box(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, QApplication::applicationName(), text, buttons);
  return box.exec();
}

}  // namespace

void ShowMessageBox(const QString& text) {
  if (HasWidgets()) {
    Box(QMessageBox::NoIcon, text, QMessageBox::Ok);
    return;
  }
  std::fprintf(stderr, "%s\n", qPrintable(text));
}

void ShowInformationBox(const QString& text) {
  if (HasWidgets()) {
    Box(QMessageBox::Information, text, QMessageBox::Ok);
    return;
  }
  std::fprintf(stderr, "%s\n", qPrintable(text));
}

bool AskYesNo(const QString& text) {
  if (HasWidgets())
    return Box(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  std::fprintf(stderr, "%s\n", qPrintable(text));
  return false;
}
