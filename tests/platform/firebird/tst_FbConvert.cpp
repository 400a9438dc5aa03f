// Conversions of the Firebird layer's messages: no server.
#include <QtTest>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/firebird/FbConvert.h"

using FbConvert::DoubleToScaled;
using FbConvert::ScaledToDouble;

class tst_FbConvert : public QObject {
  Q_OBJECT
 private slots:
  void scaledIntegers_data();
  void scaledIntegers();
  void doubleToScaledLimits_data();
  void doubleToScaledLimits();
  void everySmallDecimalRoundTrips();
};

namespace {

// Prints the shortest decimal that reads back as the same double, so two equal strings here mean
// two equal doubles, and a failure shows readable digits.
QString Shortest(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }

// The from_chars result is ignored: text it cannot parse leaves d at 0.
double Parse(const char* text) {
  double d = 0;
  std::from_chars(text, text + std::strlen(text), d);
  return d;
}

}  // namespace

// unscaled * 10^scale reads as the double nearest the decimal and goes back unchanged.
void tst_FbConvert::scaledIntegers_data() {
  QTest::addColumn<qint64>("unscaled");
  QTest::addColumn<int>("scale");
  QTest::addColumn<QString>("decimal");
  QTest::newRow("0.07") << qint64(7) << -2 << "0.07";
  QTest::newRow("1234567.89") << qint64(123456789) << -2 << "1234567.89";
  QTest::newRow("-0.01") << qint64(-1) << -2 << "-0.01";
  QTest::newRow("98765.4321") << qint64(987654321) << -4 << "98765.4321";
  // 50000000000000 × 10^-4 = 5000000000; the unscaled value is far above the result's magnitude.
  QTest::newRow("5e9 scale 4") << qint64(50000000000000) << -4 << "5000000000";
  QTest::newRow("zero") << qint64(0) << -4 << "0";
  QTest::newRow("15 digits") << qint64(999999999999999) << -2 << "9999999999999.99";
  // 123456789012345678 is above 2^53, so the integer has no exact double; only the nearest double
  // to the decimal can be expected, and the trip back is skipped.
  QTest::newRow("above 2^53") << qint64(123456789012345678) << -4 << "12345678901234.5678";
  QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << -18 << "9.223372036854775807";
  QTest::newRow("int64 min") << std::numeric_limits<qint64>::min() << -1 << "-922337203685477580.8";
  // 9007199254740993 is 2^53 + 1, exactly halfway between two doubles; the expected value is
  // whatever from_chars rounds the text to (2^53 under ties-to-even).
  QTest::newRow("scale 0") << qint64(9007199254740993) << 0 << "9007199254740993";
}

void tst_FbConvert::scaledIntegers() {
  QFETCH(qint64, unscaled);
  QFETCH(int, scale);
  QFETCH(QString, decimal);
  // from_chars rounds correctly, so the parsed decimal text is the reference that ScaledToDouble
  // must match bit for bit.
  const double expected = Parse(decimal.toLatin1().constData());
  const double read = ScaledToDouble(unscaled, scale);
  QCOMPARE(Shortest(read), Shortest(expected));
  // Back to the integer it came from whenever a double can tell it from its neighbours.
  constexpr qint64 kExact = 1'000'000'000'000'000;
  // kExact is 10^15, so only integers of at most 15 digits are checked; any 15-significant-digit
  // decimal survives a trip through a double, so DoubleToScaled can recover it exactly.
  if (unscaled > -kExact && unscaled < kExact)
    QCOMPARE(DoubleToScaled(read, scale), std::optional<qint64>(unscaled));
}

void tst_FbConvert::doubleToScaledLimits_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<int>("scale");
  QTest::addColumn<std::optional<qint64>>("expected");
  const std::optional<qint64> none;
  // 0.075 at scale -2 is 7.5 units: it must give 8, and the next row's -7.5 must give -8.
  QTest::newRow("rounds half away from zero") << 0.075 << -2 << std::optional<qint64>(8);
  QTest::newRow("negative half") << -0.075 << -2 << std::optional<qint64>(-8);
  QTest::newRow("below half") << 0.0749 << -2 << std::optional<qint64>(7);
  // 1e-9 at scale -2 is 1e-7 units, which rounds to 0 rather than failing.
  QTest::newRow("far below the scale") << 1e-9 << -2 << std::optional<qint64>(0);
  QTest::newRow("exponent above") << 5e9 << -4 << std::optional<qint64>(50000000000000);
  QTest::newRow("negative zero") << -0.0 << -2 << std::optional<qint64>(0);
  // 1e15 × 10^4 = 1e19, above the int64 maximum of about 9.22e18, so no value is given.
  QTest::newRow("too large") << 1e15 << -4 << none;
  // -2^63 fits, but its shortest decimal, -9223372036854776000, does not.
  QTest::newRow("int64 min") << -9.223372036854775808e18 << 0 << none;
  // 2^63 is one above the int64 maximum.
  QTest::newRow("2^63") << 9.223372036854775808e18 << 0 << none;
  QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << -2 << none;
  QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << -2 << none;
}

void tst_FbConvert::doubleToScaledLimits() {
  QFETCH(double, value);
  QFETCH(int, scale);
  QFETCH(std::optional<qint64>, expected);
  // Optionals compare equal only when both are empty or both hold the same integer.
  QCOMPARE(DoubleToScaled(value, scale), expected);
}

// Dividing by 10 digit by digit missed about a quarter of these.
void tst_FbConvert::everySmallDecimalRoundTrips() {
  char text[32];
  // 301001 values at each of four scales: 1,204,004 readings, each checked both ways.
  for (int scale = -1; scale >= -4; --scale)
    for (qint64 v = -1000; v <= 300000; ++v) {
      // Builds text such as "7E-2", which from_chars parses as the correctly rounded reference.
      const int len = std::snprintf(text, sizeof text, "%lldE%d", static_cast<long long>(v), scale);
      double expected = 0;
      std::from_chars(text, text + len, expected);
      const double read = ScaledToDouble(v, scale);
      // Both directions are checked: the read matches the reference exactly and converts back to
      // v.
      if (read != expected || DoubleToScaled(read, scale) != v)
        QFAIL(qPrintable(QStringLiteral("%1 read as %2").arg(QLatin1String(text), Shortest(read))));
    }
}

QTEST_APPLESS_MAIN(tst_FbConvert)
#include "tst_FbConvert.moc"
