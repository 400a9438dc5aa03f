#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

// Read-only INI file in the format the suite's programs write: [section] lines and key=value
// lines, names matched without regard to case, first section and first key win.
// Bad input never throws: whatever cannot be understood is left out and yields the default.
class IniFile {
 public:
  static constexpr qsizetype kMaxValueLength = 2047;
  // Anything past this is not read; a real configuration file is a few kilobytes.
  static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

  IniFile() = default;
  // A missing, unreadable or non-regular file gives an empty reader.
  explicit IniFile(const QString& fileName);
  static IniFile FromBytes(const QByteArray& bytes);

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Decimal only; a missing, empty or invalid value gives def.
  int ReadInteger(const QString& section, const QString& key, int def) const;

  // UTF-16 with a byte-order mark, UTF-8 when the bytes are valid UTF-8, else Windows-1252.
  static QString DecodeText(const QByteArray& bytes);
  static QByteArray ReadFileBytes(const QString& fileName);

 private:
  struct Section {
    QHash<QString, QString> values;  // by case-folded key name
  };
  void Parse(const QString& text);
  const QString* Find(const QString& section, const QString& key) const;

  std::vector<Section> sections_;
  QHash<QString, qsizetype> sectionIndex_;  // by case-folded name, first occurrence
};
