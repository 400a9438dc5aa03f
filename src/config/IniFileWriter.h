#pragma once

#include <QString>
#include <QStringList>

// Writes keys into an INI file as the suite's programs keep theirs: the file is taken as it
// stands, a key's first line in the first section of that name (both matched without regard
// to case) is replaced in place, a new key goes after the last line of its section and a new
// section at the end; every other line stays. Saved in Windows-1252 with CR LF line ends.
class IniFileWriter {
 public:
  // A missing file starts empty.
  explicit IniFileWriter(const QString& fileName);

  // Throws Exception for a line break in any of the three, a '=' in the key or a ']' in the
  // section: they would change other lines of the file.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteBool(const QString& section, const QString& key, bool value);  // "1" or "0"

  // Replaces the file at once; throws Exception when it cannot be written or a text has no
  // Windows-1252 form (the file on disk is then as before).
  void Save() const;

 private:
  QString fileName_;
  QStringList lines_;
};
