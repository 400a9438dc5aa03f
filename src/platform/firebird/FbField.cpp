/*
 * Converts the value a field holds for the current row into the type a caller asks for. Null gives
 * an empty or zero result, and whole numbers are range-checked against the target type. Dates and
 * times are widened to a QDateTime through Clock::WallClock.
 */
#include "platform/firebird/FbField.h"

#include <cmath>
#include <limits>

#include "platform/Clock.h"
#include "platform/Exceptions.h"

QString FbField::AsString() const {
  if (value_.isNull()) return QString();
  // Timestamps are written to the second; their milliseconds do not appear in the text.
  if (value_.typeId() == QMetaType::QDateTime)
    return value_.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  return value_.toString();
}

int FbField::AsInteger() const {
  const qint64 v = AsLargeInt();
  // Narrowing goes through the 64-bit reading, so 3000000000 throws here instead of wrapping.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw Exception(QStringLiteral("Value %1 out of range for field '%2'").arg(v).arg(def_.Name));
  return int(v);
}

qint64 FbField::AsLargeInt() const {
  if (value_.isNull()) return 0;
  // A double is rounded to nearest with halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
  // NaN fails the range test below and throws.
  if (value_.typeId() == QMetaType::Double) {
    const double d = value_.toDouble();
    // 2^63 itself is out of range; every double below it converts exactly after rounding.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
      throw Exception(
          QStringLiteral("Value %1 out of range for field '%2'").arg(AsString(), def_.Name));
    return std::llround(d);
  }
  bool ok = false;
  const qint64 v = value_.toLongLong(&ok);
  if (!ok)
    throw Exception(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                        .arg(AsString(), def_.Name));
  return v;
}

double FbField::AsFloat() const { return value_.isNull() ? 0.0 : value_.toDouble(); }

QDateTime FbField::AsDateTime() const {
  if (value_.isNull()) return QDateTime();
  switch (value_.typeId()) {
    // A bare date is placed at midnight, and a bare time is placed on 1899-12-30.
    case QMetaType::QDate:
      return Clock::WallClock(value_.toDate(), QTime(0, 0));
    case QMetaType::QTime:
      return Clock::WallClock(QDate(1899, 12, 30), value_.toTime());
    default:
      return value_.toDateTime();
  }
}
