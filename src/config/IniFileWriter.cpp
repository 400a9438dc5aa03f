/*
 * Edits an INI file as a list of lines. The constructor loads and decodes the file through IniFile
 * and splits it, WriteString and WriteBool change lines_ in memory only, and Save writes the whole
 * list back. Nothing reaches the disk until Save, so writes can be batched. A refused WriteString
 * throws before touching lines_.
 */
#include "config/IniFileWriter.h"

#include <QSaveFile>

#include "config/IniFile.h"
#include "platform/Exceptions.h"
#include "platform/Win1252.h"

namespace {

// The name of a "[section]" line, or a null text for any other line.
QString SectionOf(const QString& line) {
  const QString t = line.trimmed();
  if (!t.startsWith(u'[')) return {};
  const qsizetype close = t.lastIndexOf(u']');
  return (close > 0 ? t.mid(1, close - 1) : t.mid(1)).trimmed();
}

bool IsKeyLine(const QString& line, const QString& key) {
  const QString t = line.trimmed();
  if (t.startsWith(u';')) return false;
  const qsizetype eq = t.indexOf(u'=');
  // eq > 0 means a line that starts with '=' never matches any key.
  return eq > 0 && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

void Refuse(bool bad, const QString& what, const QString& text) {
  if (bad)
    throw Exception(QStringLiteral("Não é possível gravar %1 \"%2\" no arquivo de configuração")
                        .arg(what, text));
}

bool HasLineBreak(const QString& s) { return s.contains(u'\r') || s.contains(u'\n'); }

}  // namespace

IniFileWriter::IniFileWriter(const QString& fileName) : fileName_(fileName) {
  const QString text = IniFile::DecodeText(IniFile::ReadFileBytes(fileName));
  lines_ = text.split(QStringLiteral("\n"));
  for (QString& line : lines_)
    if (line.endsWith(u'\r')) line.chop(1);
  while (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();
}

void IniFileWriter::WriteString(const QString& section, const QString& key, const QString& value) {
  Refuse(HasLineBreak(section) || section.contains(u']'), QStringLiteral("a seção"), section);
  Refuse(HasLineBreak(key) || key.contains(u'=') || key.trimmed().isEmpty(),
         QStringLiteral("a chave"), key);
  Refuse(HasLineBreak(value), QStringLiteral("o valor"), value);
  const QString entry = key + u'=' + value;

  qsizetype start = -1;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const QString name = SectionOf(lines_[i]);
    // The first header with the name wins, as in IniFile.
    if (!name.isNull() && name.compare(section.trimmed(), Qt::CaseInsensitive) == 0) {
      start = i;
      break;
    }
  }
  if (start < 0) {
    if (!lines_.isEmpty()) lines_ << QString();
    lines_ << u'[' + section + u']' << entry;
    return;
  }
  qsizetype last = start;  // the section's last line that is not blank
  for (qsizetype i = start + 1; i < lines_.size() && SectionOf(lines_[i]).isNull(); ++i) {
    if (IsKeyLine(lines_[i], key)) {
      lines_[i] = entry;
      return;
    }
    if (!lines_[i].trimmed().isEmpty()) last = i;
  }
  // With the lines [S], a=1, an empty line and [T], last stays at 1 and the new key goes in at 2,
  // ahead of the blank.
  lines_.insert(last + 1, entry);
}

void IniFileWriter::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFileWriter::Save() const {
  QByteArray bytes;
  // Every line, the last included, ends with CR LF.
  for (const QString& line : lines_) bytes += Win1252::Encode(line) + "\r\n";
  QSaveFile file(fileName_);
  // QSaveFile writes a temporary file, and only commit replaces the target, so a failed write
  // leaves the old file in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                        .arg(fileName_, file.errorString()));
}
