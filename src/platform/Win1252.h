#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252 at the boundaries (database connection, files in the ANSI code page).
namespace Win1252 {
// Throws Exception when a character has no Windows-1252 form.
QByteArray Encode(const QString& text);
bool CanEncode(const QString& text);
QString Decode(const QByteArray& bytes);
}  // namespace Win1252
