#include "platform/dataset/FieldValues.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <limits>

#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

namespace FieldValues {

// ToDateTime and TimeText put a bare time on this date, so the time has a full date-time to format
// or compare.
const QDate kDelphiDayZero(1899, 12, 30);  // the date part of a time-only date-time

// Only the date and time types can be invalid without being null. A number, string or byte array
// counts only when QVariant reports it null, and ConvertTo handles blank text on its own.
bool IsNullish(const QVariant& v) {
  if (v.isNull()) return true;
  switch (v.typeId()) {
    case QMetaType::QDateTime:
      return !v.toDateTime().isValid();
    case QMetaType::QDate:
      return !v.toDate().isValid();
    case QMetaType::QTime:
      return !v.toTime().isValid();
    default:
      return false;
  }
}

// Two nullish values are equal whatever their types, so an invalid date equals a null. A nullish
// value never equals a real one. Otherwise QVariant's own equality decides.
bool Same(const QVariant& a, const QVariant& b) {
  const bool an = IsNullish(a), bn = IsNullish(b);
  if (an || bn) return an == bn;
  return a == b;
}

bool IsString(const QVariant& v) { return v.typeId() == QMetaType::QString; }

bool IsNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
      return true;
    default:
      return false;
  }
}

// Never returns, so a caller can end a path with it and give no return value.
[[noreturn]] void BadConversion(const QVariant& v, const QString& what) {
  throw Exception(QStringLiteral("'%1' is not a valid %2").arg(v.toString(), what));
}

// A string is trimmed and must be a whole decimal integer, so '12.0' and '1e3' throw. A floating
// value is rounded half away from zero: 2.5 gives 3 and -2.5 gives -3.
qint64 ToInt64(const QVariant& v) {
  if (IsString(v)) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok) BadConversion(v, QStringLiteral("integer value"));
    return n;
  }
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
    // Beyond the 64-bit range llround has no answer; 2^63 itself is already out.
    const double d = v.toDouble();
    // The condition is negated so that NaN, which fails both comparisons, is rejected too.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
      BadConversion(v, QStringLiteral("integer value"));
    return std::llround(d);
  }
  // toLongLong would wrap a quint64 above 2^63-1 to a negative number, so such a value is refused
  // first.
  if (v.typeId() == QMetaType::ULongLong &&
      v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
    BadConversion(v, QStringLiteral("integer value"));
  if (IsNumber(v)) return v.toLongLong();
  BadConversion(v, QStringLiteral("integer value"));
}

double ToDouble(const QVariant& v) {
  if (IsString(v)) {
    QString t = v.toString().trimmed();
    t.replace(FormatSettings().DecimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) BadConversion(v, QStringLiteral("floating point value"));
    return d;
  }
  if (IsNumber(v)) return v.toDouble();
  BadConversion(v, QStringLiteral("floating point value"));
}

// A string is a date, which may be followed by a blank and a time in H:m:s or H:m form. '9:05'
// after the blank gives 09:05:00. A time that fits neither pattern throws, as does a date
// TryStrToDate rejects.
QDateTime ToDateTime(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDateTime:
      return v.toDateTime();
    case QMetaType::QDate:
      return Clock::WallClock(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
      return Clock::WallClock(kDelphiDayZero, v.toTime());
    case QMetaType::QString: {
      const QString t = v.toString().trimmed();
      const qsizetype blank = t.indexOf(QLatin1Char(' '));
      // Only the text before the first blank goes to TryStrToDate. With no blank the whole text is
      // the date and the time stays midnight.
      const auto date = TryStrToDate(blank < 0 ? t : t.left(blank));
      QTime time(0, 0);
      if (blank >= 0) {
        const QString tt = t.mid(blank + 1).trimmed();
        time = QTime::fromString(tt, QStringLiteral("H:m:s"));
        if (!time.isValid()) time = QTime::fromString(tt, QStringLiteral("H:m"));
      }
      if (!date || !time.isValid()) BadConversion(v, QStringLiteral("date and time"));
      return Clock::WallClock(*date, time);
    }
    default:
      BadConversion(v, QStringLiteral("date and time"));
  }
}

// Nullish input gives null for every type. Blank or whitespace-only text also gives null for the
// number, date, time and Boolean types, so clearing an edit clears the field instead of throwing.
// Unknown passes the value through unchanged.
QVariant ConvertTo(TFieldType type, const QVariant& v, const QString& fieldName) {
  if (IsNullish(v)) return {};
  switch (type) {
    case TFieldType::String:
    case TFieldType::Memo:
      // Bytes are read as UTF-8, the same encoding the Blob case uses to store strings.
      if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
      return v.toString();
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt: {
      if (IsString(v) && v.toString().trimmed().isEmpty()) return {};
      const qint64 n = ToInt64(v);
      // The range depends on the width. SmallInt takes -32768..32767, so '40000' throws 'Value
      // 40000 out of range'. LargeInt's bounds are those of qint64, which ToInt64 already keeps.
      const qint64 lo = type == TFieldType::SmallInt  ? std::numeric_limits<qint16>::min()
                        : type == TFieldType::Integer ? std::numeric_limits<qint32>::min()
                                                      : std::numeric_limits<qint64>::min();
      const qint64 hi = type == TFieldType::SmallInt  ? std::numeric_limits<qint16>::max()
                        : type == TFieldType::Integer ? std::numeric_limits<qint32>::max()
                                                      : std::numeric_limits<qint64>::max();
      if (n < lo || n > hi)
        throw Exception(
            QStringLiteral("Value %1 out of range for field '%2'").arg(n).arg(fieldName));
      // SmallInt and Integer are stored as int and LargeInt as qlonglong, so each field holds a
      // single variant type.
      return type == TFieldType::LargeInt ? QVariant(qlonglong(n)) : QVariant(int(n));
    }
    case TFieldType::Float:
    case TFieldType::BCD:
      if (IsString(v) && v.toString().trimmed().isEmpty()) return {};
      return ToDouble(v);
    case TFieldType::Date:
      if (IsString(v) && v.toString().trimmed().isEmpty()) return {};
      // A date-time, or text with a time, keeps only its date.
      return ToDateTime(v).date();
    case TFieldType::Time:
      // Text is read as a time alone, in H:m:s or H:m form, so '14:30' gives 14:30:00. Any other
      // value gives the time part of ToDateTime.
      if (IsString(v)) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) return {};
        QTime time = QTime::fromString(t, QStringLiteral("H:m:s"));
        if (!time.isValid()) time = QTime::fromString(t, QStringLiteral("H:m"));
        if (!time.isValid()) BadConversion(v, QStringLiteral("time"));
        return time;
      }
      return ToDateTime(v).time();
    case TFieldType::DateTime:
      if (IsString(v) && v.toString().trimmed().isEmpty()) return {};
      return ToDateTime(v);
    case TFieldType::Boolean:
      if (IsString(v)) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) return {};
        // Only 'true' and 'false' in any case, and '1' and '0', are accepted; 'yes' throws. A
        // number is true when it is non-zero, so 0.5 is true.
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
          return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
          return false;
        BadConversion(v, QStringLiteral("boolean value"));
      }
      if (IsNumber(v)) return v.toDouble() != 0;
      BadConversion(v, QStringLiteral("boolean value"));
    case TFieldType::Blob:
      // Strings are stored as UTF-8 bytes, which PlainText reads back as UTF-8.
      if (IsString(v)) return v.toString().toUtf8();
      return v.toByteArray();
    case TFieldType::Unknown:
      break;
  }
  return v;
}

// Seconds are always shown. The time is placed on day zero so that FormatDateTime has a full
// date-time to format.
QString TimeText(const QTime& t) {
  return FormatDateTime(QStringLiteral("hh:nn:ss"), Clock::WallClock(kDelphiDayZero, t));
}

// Formats by the field's type, not by the variant's own type; a nullish value gives an empty
// string.
QString PlainText(TFieldType type, const QVariant& v) {
  if (IsNullish(v)) return {};
  switch (type) {
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt:
      return QString::number(v.toLongLong());
    case TFieldType::Float:
    case TFieldType::BCD:
      return FormatFloat(QString(), v.toDouble());
    case TFieldType::Date:
      return DateToStr(v.toDate());
    case TFieldType::Time:
      return TimeText(v.toTime());
    case TFieldType::DateTime: {
      const QDateTime dt = v.toDateTime();
      // A date-time at exactly midnight shows as its date alone, so a date stored in a DateTime
      // field does not print 00:00:00.
      if (dt.time() == QTime(0, 0)) return DateToStr(dt.date());
      return DateToStr(dt.date()) + QLatin1Char(' ') + TimeText(dt.time());
    }
    case TFieldType::Boolean:
      return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::Blob:
      return QString::fromUtf8(v.toByteArray());
    default:
      return v.toString();
  }
}

// Applies an edit mask such as "0\.000;0;_" to a stored value. Sections: the mask, "0" when
// the stored value leaves the literals out (they are inserted here), and the blank character.
QString MaskText(const QString& mask, const QString& value) {
  // Splits the mask on unescaped ';' and keeps each backslash pair whole, so an escaped ';' stays
  // in the body. '0\.000;0;_' gives the sections '0\.000', '0' and '_'.
  QStringList sections{QString()};
  for (qsizetype i = 0; i < mask.size(); ++i) {
    if (mask.at(i) == QLatin1Char('\\') && i + 1 < mask.size()) {
      sections.last() += mask.at(i);
      sections.last() += mask.at(++i);
    } else if (mask.at(i) == QLatin1Char(';')) {
      sections << QString();
    } else {
      sections.last() += mask.at(i);
    }
  }
  // Literals have to be inserted only when the second section is exactly '0'. Otherwise the stored
  // value already holds them and is returned as it is.
  if (sections.size() < 2 || sections.at(1) != QLatin1String("0")) return value;
  // Placeholders past the end of the value are filled with this character. It is a space when the
  // third section is missing or empty.
  const QChar blank =
      sections.size() >= 3 && !sections.at(2).isEmpty() ? sections.at(2).at(0) : QLatin1Char(' ');
  static const QString kPlaceholders = QStringLiteral("LlAaCc09#");
  const QString& body = sections.at(0);
  QString out;
  qsizetype next = 0;
  // Each placeholder takes the next character of the value, an escaped character is copied as a
  // literal, and the marks '!', '<' and '>' are dropped. With '0\.000;0;_', the value '12' gives
  // '1.2__', and '12345' gives '1.234' because characters past the last placeholder are lost.
  for (qsizetype i = 0; i < body.size(); ++i) {
    const QChar c = body.at(i);
    if (c == QLatin1Char('\\') && i + 1 < body.size()) {
      out += body.at(++i);
    } else if (c == QLatin1Char('!') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
      continue;
    } else if (kPlaceholders.contains(c)) {
      out += next < value.size() ? value.at(next++) : blank;
    } else {
      out += c;
    }
  }
  return out;
}

// Null gets its own text, a lone U+0001, which differs from the empty string. Doubles use 17
// significant digits, so distinct doubles give distinct texts. Date-times and times keep
// milliseconds, and bytes become hex. Case folding makes keys that differ only in case coincide.
QString KeyText(const QVariant& v, bool caseInsensitive) {
  if (IsNullish(v)) return QString(QChar(1));
  switch (v.typeId()) {
    case QMetaType::QString:
      return caseInsensitive ? v.toString().toCaseFolded() : v.toString();
    case QMetaType::Double:
      return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDateTime:
      return v.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QTime:
      return v.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QByteArray:
      return QString::fromLatin1(v.toByteArray().toHex());
    default:
      return v.toString();
  }
}

// Nullish values sort before every value and equal each other. Two strings compare with the chosen
// case rule. Anything else goes to QVariant::compare, where an unordered pair counts as equal.
int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive) {
  const bool an = IsNullish(a), bn = IsNullish(b);
  if (an || bn) return int(!an) - int(!bn);  // nulls first
  if (IsString(a) && IsString(b)) {
    const int c = QString::compare(a.toString(), b.toString(),
                                   caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return (c > 0) - (c < 0);
  }
  const QPartialOrdering o = QVariant::compare(a, b);
  if (o == QPartialOrdering::Less) return -1;
  if (o == QPartialOrdering::Greater) return 1;
  return 0;
}

}  // namespace FieldValues
