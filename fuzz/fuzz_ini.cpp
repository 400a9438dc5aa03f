// Any bytes as a configuration file: the reader must neither crash nor misbehave.
#include <cstddef>
#include <cstdint>

#include "config/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const IniFile ini = IniFile::FromBytes(bytes);

  // Names the reader is asked for, plus names taken from the input itself.
  static const QString sections[] = {QStringLiteral("CONFIGURACOES"), QStringLiteral("FATURAMENTO"),
                                     QStringLiteral("ULTIMO ACESSO"), QString()};
  static const QString keys[] = {QStringLiteral("Caminho do Banco de Dados"),
                                 QStringLiteral("Balança - Baud rate"), QStringLiteral("Data"),
                                 QString()};
  const QString text = IniFile::DecodeText(bytes.left(256));
  for (const QString& s : sections)
    for (const QString& k : keys) {
      const QString v = ini.ReadString(s, k, QStringLiteral("def"));
      if (v.size() > IniFile::kMaxValueLength) __builtin_trap();
      ini.ReadInteger(s, k, 2400);
      ini.ReadString(text.left(16), text.mid(16, 32), {});
    }
  return 0;
}
