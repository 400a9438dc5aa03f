/*
 * Throws the silent abort, and reads a display text from any exception, preferring the QString
 * message of Exception.
 */
#include "platform/Exceptions.h"

void Abort() { throw EAbort(); }

QString MessageOf(const std::exception& e) {
  if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->Message();
  return QString::fromUtf8(e.what());
}
