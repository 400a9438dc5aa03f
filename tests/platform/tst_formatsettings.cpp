/*
 * Data-driven tests of the locale-dependent formatting and parsing functions. Each *_data method
 * builds a table of rows holding a locale, an input and the expected output. The matching test
 * method fetches one row, installs that locale's settings with SetFormatSettings and compares the
 * result. The settings and the clock are process-wide state, so cleanup restores the system locale
 * and clears any fixed time after each run. daLocalidade checks the fields a TFormatSettings takes
 * straight from a QLocale.
 */
#include <QTest>

#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

class TstFormatSettings : public QObject {
  Q_OBJECT

  static TFormatSettings Local(const QString& name) {
    // Builds settings from a locale name such as pt_BR, which QLocale parses itself, so each row's
    // locale column is passed through unchanged.
    return TFormatSettings::FromLocale(QLocale(name));
  }

 private slots:
  // QtTest calls this slot after each test function run, row by row, so the locale or fixed time
  // one row sets does not leak into the next.
  void cleanup() {
    SetFormatSettings(TFormatSettings::FromLocale(QLocale::system()));
    Clock::SetNow(std::nullopt);
  }

  // Rows cover separators swapping between pt_BR and en_US, rounding of halves and of 1.005,
  // optional # decimals, quoted literals, and ;-separated sections for negative and zero values.
  // They also cover a carry that adds a digit group: 999.96 with one decimal becomes 1.000,0.
  void formatFloat_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("codigo br") << "pt_BR"
                               << "###,##0" << 1101.0 << "1.101";
    QTest::newRow("codigo us") << "en_US"
                               << "###,##0" << 1101.0 << "1,101";
    QTest::newRow("pequeno") << "pt_BR"
                             << "###,##0" << 999.0 << "999";
    QTest::newRow("zero") << "pt_BR"
                          << "###,##0" << 0.0 << "0";
    QTest::newRow("milhoes") << "pt_BR"
                             << "###,##0" << 1234567.0 << "1.234.567";
    QTest::newRow("mais digitos que o padrao") << "pt_BR"
                                               << "#,##0" << 12345678.0 << "12.345.678";
    QTest::newRow("negativo") << "pt_BR"
                              << "###,##0" << -1101.0 << "-1.101";
    // -0.2 rounds to zero under pattern 0, and the expected text carries no minus sign.
    QTest::newRow("negativo que arredonda a zero") << "pt_BR"
                                                   << "0" << -0.2 << "0";
    QTest::newRow("decimais") << "pt_BR"
                              << "#,##0.00" << 1234.5 << "1.234,50";
    QTest::newRow("decimais us") << "en_US"
                                 << "#,##0.00" << 1234.5 << "1,234.50";
    QTest::newRow("meio arredonda para cima") << "pt_BR"
                                              << "0" << 2.5 << "3";
    // As a double, 1.005 lies just below 1.005, yet the row expects 1,01 rather than 1,00.
    QTest::newRow("1.005") << "pt_BR"
                           << "0.00" << 1.005 << "1,01";
    QTest::newRow("vai um") << "pt_BR"
                            << "#,##0.0" << 999.96 << "1.000,0";
    QTest::newRow("decimais opcionais") << "pt_BR"
                                        << "0.0#" << 2.5 << "2,5";
    // With no integer digit in the pattern, a value under one shows no leading zero.
    QTest::newRow("so decimais") << "pt_BR"
                                 << "#.##" << 0.5 << ",5";
    // An empty integer part in the pattern still prints the value's integer digits.
    QTest::newRow("sem inteiros no padrao") << "pt_BR"
                                            << ".00" << 12.5 << "12,50";
    QTest::newRow("zeros a esquerda") << "pt_BR"
                                      << "0000" << 7.0 << "0007";
    QTest::newRow("literais") << "pt_BR"
                              << "'R$ '#,##0.00" << 10.0 << "R$ 10,00";
    // The second section formats negatives and supplies its own parentheses, so no minus sign
    // appears.
    QTest::newRow("secao negativa") << "pt_BR"
                                    << "#,##0.00;(#,##0.00)" << -1234.5 << "(1.234,50)";
    // A third section applies to zero, and here it is a quoted literal only.
    QTest::newRow("secao zero") << "pt_BR"
                                << "0;-0;'zero'" << 0.0 << "zero";
  }
  // FormatFloat takes no settings argument, so the row's locale must be installed before the call.
  void formatFloat() {
    QFETCH(QString, locale);
    QFETCH(QString, pattern);
    QFETCH(double, value);
    QFETCH(QString, expected);
    SetFormatSettings(Local(locale));
    QCOMPARE(FormatFloat(pattern, value), expected);
  }

  // All rows format one moment, 2022-04-07 09:05:03, and a null pattern selects DateToStr, the
  // locale's short date. In these patterns, mm right after h means minutes, yet hh dd/mm still
  // gives the month, and n is always minutes. A / in a pattern becomes the locale's separator,
  // such as the dot for de_DE.
  void formatDateTime_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("data curta br") << "pt_BR" << QString() << "07/04/2022";
    QTest::newRow("data curta us") << "en_US" << QString() << "4/7/22";
    QTest::newRow("separador do local") << "de_DE"
                                        << "dd/mm/yyyy"
                                        << "07.04.2022";
    QTest::newRow("minutos depois da hora") << "pt_BR"
                                            << "dd/mm/yyyy hh:mm:ss"
                                            << "07/04/2022 09:05:03";
    QTest::newRow("n e minuto") << "pt_BR"
                                << "h:n:s"
                                << "9:5:3";
    QTest::newRow("nomes") << "en_US"
                           << "dddd, mmmm d"
                           << "Thursday, April 7";
    // The C locale still gives a day-first numeric date here.
    QTest::newRow("C: numerica") << "C" << QString() << "07/04/2022";
    QTest::newRow("mes depois de hora e dia") << "pt_BR"
                                              << "hh dd/mm"
                                              << "09 07/04";
    QTest::newRow("zz uma vez") << "pt_BR"
                                << "s.zz"
                                << "3.0";
    QTest::newRow("texto citado") << "pt_BR"
                                  << "'dia' d"
                                  << "dia 7";
  }
  void formatDateTime() {
    QFETCH(QString, locale);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    SetFormatSettings(Local(locale));
    const QDateTime when(QDate(2022, 4, 7), QTime(9, 5, 3));
    // A null QString, not an empty one, marks the rows that test DateToStr.
    QCOMPARE(pattern.isNull() ? DateToStr(when.date()) : FormatDateTime(pattern, when), expected);
  }

  // An invalid QDate in expected marks text that must be refused. Short and missing years resolve
  // against the clock fixed at 2026-01-15: 7/4 becomes 2026-04-07, 22 becomes 2022 and 80 becomes
  // 1980.
  void strToDate_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");  // invalid: refused
    QTest::newRow("br") << "pt_BR"
                        << "07/04/2022" << QDate(2022, 4, 7);
    QTest::newRow("br curto") << "pt_BR"
                              << "7/4/22" << QDate(2022, 4, 7);
    QTest::newRow("ano de dois digitos antigo") << "pt_BR"
                                                << "1/1/80" << QDate(1980, 1, 1);
    QTest::newRow("sem ano") << "pt_BR"
                             << "7/4" << QDate(2026, 4, 7);
    QTest::newRow("us") << "en_US"
                        << "4/7/2022" << QDate(2022, 4, 7);
    QTest::newRow("dia inexistente") << "pt_BR"
                                     << "31/02/2022" << QDate();
    // The pt_BR separator is /, so dashes are refused rather than taken as an alternative.
    QTest::newRow("separador errado") << "pt_BR"
                                      << "07-04-2022" << QDate();
    QTest::newRow("texto") << "pt_BR"
                           << "abc" << QDate();
    QTest::newRow("vazio") << "pt_BR"
                           << "" << QDate();
  }
  // TryStrToDate signals refusal with an empty optional, mapped here to an invalid QDate, and
  // StrToDate must agree with it, throwing Exception for every refused text.
  void strToDate() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    // Set before parsing, so rows with a short or missing year resolve against 2026.
    Clock::SetNow(QDateTime(QDate(2026, 1, 15), QTime(12, 0)));
    SetFormatSettings(Local(locale));
    const auto got = TryStrToDate(text);
    QCOMPARE(got.value_or(QDate()), expected);
    if (expected.isValid()) {
      QCOMPARE(StrToDate(text), expected);
    } else {
      QVERIFY_THROWS_EXCEPTION(Exception, StrToDate(text));
    }
  }

  // nl_NL keeps the same dd/mm/yyyy pattern while its separator is -, so the / in ShortDateFormat
  // stands for DateSeparator. LongDayNames begins with Sunday.
  void daLocalidade() {
    const TFormatSettings br = Local("pt_BR");
    QCOMPARE(br.ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    QCOMPARE(br.DateSeparator, QChar(u'/'));
    QCOMPARE(br.DecimalSeparator, QChar(u','));
    QCOMPARE(br.ThousandSeparator, QChar(u'.'));
    const TFormatSettings nl = Local("nl_NL");
    QCOMPARE(nl.ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    QCOMPARE(nl.DateSeparator, QChar(u'-'));
    QCOMPARE(Local("en_US").LongDayNames[0], QStringLiteral("Sunday"));
  }
};

QTEST_MAIN(TstFormatSettings)
#include "tst_formatsettings.moc"
