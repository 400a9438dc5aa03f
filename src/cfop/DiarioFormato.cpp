/*
 * Converts between database values and the text of journal cells. Firebird fields, dataset fields
 * and QVariants all reach the same text through TextoValor, with dates and times written by
 * TextoDataHora; Parametro and LerDataHora turn that text back into statement parameters. Celula
 * quotes a value for the semicolon-separated file, ValorLido undoes what it added, and Verificacao
 * gives the check value the reader compares.
 */
#include "cfop/DiarioFormato.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include "platform/Clock.h"
#include "platform/Win1252.h"
#include "platform/dataset/Field.h"
#include "platform/firebird/FbField.h"

namespace Diario {

// Example: 14:05:09.123 with subMs 4 becomes "14:05:09.1234"; on 1899-12-30 only that is returned,
// and midnight with subMs 0 returns the date alone. The midnight test comes first, so 1899-12-30
// at midnight writes as a date.
QString TextoDataHora(const QDateTime& dt, int subMs) {
  const QTime t = dt.time();
  const QString hora = t.toString(QStringLiteral("HH:mm:ss.zzz")) + QString::number(subMs);
  if (t == QTime(0, 0) && subMs == 0) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
  if (dt.date() == QDate(1899, 12, 30)) return hora;
  return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' + hora;
}

bool LerDataHora(const QString& texto, QDateTime& dt, int& subMs) {
  // Date and time are each optional, and the time needs exactly three millisecond digits plus one
  // more digit; the empty text matches the pattern and is refused on the next line.
  static const QRegularExpression re(QStringLiteral(
      "^(?:(\\d{4})-(\\d{2})-(\\d{2}))?(?:(^| )(\\d{2}):(\\d{2}):(\\d{2})\\.(\\d{3})(\\d))?$"));
  const QRegularExpressionMatch m = re.match(texto);
  if (!m.hasMatch() || texto.isEmpty()) return false;
  // Without a date the day is 1899-12-30, the day TextoDataHora leaves out, so a time alone reads
  // back as it was written; without a time it is midnight with subMs 0.
  QDate d(1899, 12, 30);
  if (!m.captured(1).isEmpty())
    d = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  QTime t(0, 0);
  subMs = 0;
  if (!m.captured(5).isEmpty()) {
    t = QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt(),
              m.captured(8).toInt());
    subMs = m.captured(9).toInt();
  }
  // Out-of-range parts such as month 13 or hour 25 make the QDate or QTime invalid.
  if (!d.isValid() || !t.isValid()) return false;
  dt = Clock::WallClock(d, t);
  return true;
}

std::optional<int> LerInteiro(const QString& texto) {
  // The pattern rejects "+5", blanks and decimals before toInt, and toInt still fails beyond 32
  // bits, e.g. "2147483648" gives nullopt.
  static const QRegularExpression re(QStringLiteral("^-?\\d+$"));
  if (!re.match(texto).hasMatch()) return std::nullopt;
  bool ok = false;
  const int n = texto.toInt(&ok, 10);
  return ok ? std::optional<int>(n) : std::nullopt;
}

Valor TextoValor(const FbField& f) {
  if (f.IsNull()) return std::nullopt;
  // Only date and time fields carry the extra digit from the server; every other type is written
  // as its string.
  if (f.Def().Type == FieldType::DateTime || f.Def().Type == FieldType::Date ||
      f.Def().Type == FieldType::Time)
    return TextoDataHora(f.AsDateTime(), f.SubMillisecond());
  return f.AsString();
}

Valor TextoValor(const QVariant& valor, int subMs) {
  if (valor.isNull()) return std::nullopt;
  const QMetaType::Type tipo = QMetaType::Type(valor.typeId());
  if (tipo == QMetaType::QDateTime) return TextoDataHora(valor.toDateTime(), subMs);
  // A QDate becomes midnight with subMs 0, so it is written as the date alone; a QTime is set on
  // 1899-12-30, so it is written as the time alone.
  if (tipo == QMetaType::QDate) return TextoDataHora(valor.toDate().startOfDay(), 0);
  if (tipo == QMetaType::QTime)
    return TextoDataHora(QDateTime(QDate(1899, 12, 30), valor.toTime()), subMs);
  return valor.toString();
}

Valor TextoValor(const TField& f) {
  if (f.IsNull()) return std::nullopt;
  const QMetaType::Type tipo = QMetaType::Type(f.Value().typeId());
  // This field type gives no extra digit, so 0 is passed.
  if (tipo == QMetaType::QDateTime || tipo == QMetaType::QDate || tipo == QMetaType::QTime)
    return TextoDataHora(f.AsDateTime(), 0);
  return f.AsString();
}

QVariant Parametro(int campo, const Valor& texto, int& subMs) {
  // Reset first so NULL, integers and texts leave 0; a date-time sets it to the fourth fractional
  // digit, which QDateTime cannot hold.
  subMs = 0;
  if (!texto) return QVariant();
  switch (TipoCampo(campo)) {
    case TipoValor::Inteiro:
      return texto->toInt();
    case TipoValor::DataHora: {
      QDateTime dt;
      LerDataHora(*texto, dt, subMs);
      return dt;
    }
    default:
      return *texto;
  }
}

bool Iguais(const Valor& a, const Valor& b) {
  // NULL equals only NULL; NULL and an empty text differ.
  if (!a || !b) return !a && !b;
  auto semBrancos = [](QString s) {
    while (s.endsWith(u' ')) s.chop(1);
    return s;
  };
  // Example: "ABC  " equals "ABC", but leading blanks still count.
  return semBrancos(*a) == semBrancos(*b);
}

QString Celula(const Valor& v) {
  if (!v) return {};
  const QString& t = *v;
  // What makes a spreadsheet run a cell; the apostrophe because it is the escape itself.
  const bool formula = !t.isEmpty() && QStringView(u"=+-@\t\r'").contains(t.front());
  // An empty text is quoted so it reads back as "" and not as NULL; leading or trailing blanks are
  // quoted so they survive reading.
  const bool aspas = formula || t.isEmpty() || t.contains(u';') || t.contains(u'"') ||
                     t.contains(u'\r') || t.contains(u'\n') || t.front().isSpace() ||
                     t.back().isSpace();
  if (!aspas) return t;
  // Example: "=1" becomes '=1 and then "'=1" with its quotes; inner quotes are doubled after the
  // apostrophe is added.
  QString q = formula ? u'\'' + t : t;
  q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + q + u'"';
}

Valor ValorLido(const QString& texto, bool citada, bool apostrofo) {
  // Only an unquoted empty cell is NULL.
  if (!citada && texto.isEmpty()) return std::nullopt;
  // Celula always quotes a value it prefixes, so only a quoted cell loses its apostrophe, and only
  // when the version writes one; elsewhere the apostrophe is part of the value.
  if (citada && apostrofo && texto.startsWith(u'\'')) return texto.mid(1);
  return texto;
}

QString Legivel(const QString& texto) {
  // A text that fits whole is returned unchanged; otherwise each code point is tested alone.
  if (Win1252::CanEncode(texto)) return texto;
  QString r;
  for (const char32_t c : QStringView(texto).toUcs4()) {
    const QString s = QString::fromUcs4(&c, 1);
    // Example: U+2603 becomes "<U+2603>", four hex digits at least, uppercase.
    r += Win1252::CanEncode(s)
             ? s
             : QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
  }
  return r;
}

QString Verificacao(QStringView antes) {
  // Eight hex digits are the first 4 bytes of the digest.
  return QString::fromLatin1(
      QCryptographicHash::hash(antes.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

}  // namespace Diario
