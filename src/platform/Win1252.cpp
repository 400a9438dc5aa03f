#include "platform/Win1252.h"

#include "platform/Exceptions.h"

namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The unassigned bytes stand for the C1 control of the same number both ways, as in the
// Windows converter, so a value read from the database can be written back unchanged.
int ByteOf(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  if (c <= 0x9F && kHigh[c - 0x80] == 0) return c;
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

}  // namespace

namespace Win1252 {

QByteArray Encode(const QString& text) {
  QByteArray out(text.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const int b = ByteOf(text.at(i).unicode());
    if (b < 0)
      throw Exception(QStringLiteral("Caractere sem representação em WIN1252 (U+%1) no texto: %2")
                          .arg(int(text.at(i).unicode()), 4, 16, QLatin1Char('0'))
                          .arg(text));
    out[i] = char(b);
  }
  return out;
}

bool CanEncode(const QString& text) {
  for (QChar c : text)
    if (ByteOf(c.unicode()) < 0) return false;
  return true;
}

QString Decode(const QByteArray& bytes) {
  QString out(bytes.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes.at(i));
    char16_t c = b;
    // Unassigned bytes pass through as their C1 control, as the Windows converter does.
    if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0) c = kHigh[b - 0x80];
    out[i] = QChar(c);
  }
  return out;
}

}  // namespace Win1252
