// Field values: conversion to a field's type, pure.
#include <QTest>
#include <limits>

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/dataset/FieldValues.h"

// Checks FieldValues::ConvertTo row by row: each input is turned into a field type's value, or
// must raise an error containing the expected text.
class tst_FieldValues : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void convertTo_data();
  void convertTo();
};

// Brazilian Portuguese settings give the decimal comma and day/month/year order, so "1234,5" reads
// as 1234.5 and "02/04/2023" as 2 April 2023.
void tst_FieldValues::initTestCase() {
  SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)));
}

void tst_FieldValues::convertTo_data() {
  QTest::addColumn<TFieldType>("type");
  QTest::addColumn<QVariant>("input");
  QTest::addColumn<QVariant>("expected");
  // The error text only needs to appear inside the exception's message.
  QTest::addColumn<QString>("error");  // empty: converts
  const QVariant null;
  const QString ok;
  // 'F' is the field name passed to ConvertTo, so range messages name it.
  const QString range = QStringLiteral("out of range for field 'F'");
  const QString notInt = QStringLiteral("is not a valid integer value");
  QTest::newRow("int from text") << TFieldType::Integer << QVariant(" 42 ") << QVariant(42) << ok;
  QTest::newRow("blank text is null") << TFieldType::Integer << QVariant("  ") << null << ok;
  QTest::newRow("int from words") << TFieldType::Integer << QVariant("abc") << null << notInt;
  // 2.5 gives 3, so halves do not round to even.
  QTest::newRow("int rounds a double") << TFieldType::Integer << QVariant(2.5) << QVariant(3) << ok;
  // 5000000000 exceeds what a 32-bit integer holds and is reported as out of range.
  QTest::newRow("int past 2^31") << TFieldType::Integer << QVariant(qlonglong(5000000000)) << null
                                 << range;
  QTest::newRow("int min") << TFieldType::Integer << QVariant(qlonglong(-2147483648LL))
                           << QVariant(std::numeric_limits<int>::min()) << ok;
  QTest::newRow("smallint past 2^15") << TFieldType::SmallInt << QVariant(40000) << null << range;
  QTest::newRow("bigint from 5e9 double")
      << TFieldType::LargeInt << QVariant(5e9) << QVariant(qlonglong(5000000000)) << ok;
  QTest::newRow("bigint from 1e30 double")
      << TFieldType::LargeInt << QVariant(1e30) << null << notInt;
  // 2^63 is one past the largest qlonglong; such doubles are reported as not an integer rather
  // than as out of range.
  QTest::newRow("bigint from 2^63 double")
      << TFieldType::LargeInt << QVariant(9223372036854775808.0) << null << notInt;
  QTest::newRow("bigint from huge unsigned")
      << TFieldType::LargeInt << QVariant(std::numeric_limits<qulonglong>::max()) << null << notInt;
  QTest::newRow("float with the decimal comma")
      << TFieldType::Float << QVariant("1234,5") << QVariant(1234.5) << ok;
  QTest::newRow("bcd from text") << TFieldType::BCD << QVariant("0,07") << QVariant(0.07) << ok;
  QTest::newRow("float from words") << TFieldType::Float << QVariant("x") << null
                                    << QStringLiteral("is not a valid floating point value");
  QTest::newRow("date from text") << TFieldType::Date << QVariant("02/04/2023")
                                  << QVariant(QDate(2023, 4, 2)) << ok;
  // February has no 31st, so the text is refused instead of rolling over into March.
  QTest::newRow("date from a bad text") << TFieldType::Date << QVariant("31/02/2023") << null
                                        << QStringLiteral("is not a valid date and time");
  QTest::newRow("time from text") << TFieldType::Time << QVariant("13:45")
                                  << QVariant(QTime(13, 45)) << ok;
  // An invalid QDate counts as null whatever the target type.
  QTest::newRow("invalid date is null") << TFieldType::Integer << QVariant(QDate()) << null << ok;
  QTest::newRow("boolean from 0") << TFieldType::Boolean << QVariant("0") << QVariant(false) << ok;
  QTest::newRow("boolean from TRUE")
      << TFieldType::Boolean << QVariant("TRUE") << QVariant(true) << ok;
  QTest::newRow("boolean from words") << TFieldType::Boolean << QVariant("sim") << null
                                      << QStringLiteral("is not a valid boolean value");
  QTest::newRow("text from a number")
      << TFieldType::String << QVariant(1101) << QVariant(QStringLiteral("1101")) << ok;
}

void tst_FieldValues::convertTo() {
  QFETCH(TFieldType, type);
  QFETCH(QVariant, input);
  QFETCH(QVariant, expected);
  QFETCH(QString, error);
  try {
    const QVariant v = FieldValues::ConvertTo(type, input, QStringLiteral("F"));
    // A successful conversion where an error was expected fails and shows what it converted to.
    QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("converted to ") + v.toString()));
    QCOMPARE(v, expected);
  } catch (const Exception& e) {
    // A throw passes only if an error was expected and the message contains its text.
    QVERIFY2(!error.isEmpty() && e.Message().contains(error), qPrintable(e.Message()));
  }
}

// QTEST_APPLESS_MAIN creates no application object.
QTEST_APPLESS_MAIN(tst_FieldValues)
#include "tst_FieldValues.moc"
