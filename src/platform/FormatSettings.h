#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <array>
#include <optional>

// The process-wide format settings behind every date and number conversion of the system.
// Patterns use the classic letters: d/m/y for dates (mm after h is minutes, n too), h, n, s
// for times; in number patterns 0 and # are digits, '.' the decimal point and ',' turns on
// thousands grouping. In date patterns '/' stands for DateSeparator and ':' for TimeSeparator.
struct TFormatSettings {
  QString ShortDateFormat;  // e.g. "dd/mm/yyyy"
  QChar DateSeparator;
  QChar TimeSeparator;
  QChar DecimalSeparator;
  QChar ThousandSeparator;
  std::array<QString, 7> ShortDayNames;  // Sunday first
  std::array<QString, 7> LongDayNames;
  std::array<QString, 12> ShortMonthNames;
  std::array<QString, 12> LongMonthNames;

  static TFormatSettings FromLocale(const QLocale& locale);
};

// The process-wide settings; filled from QLocale::system() on first use.
TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Number with a pattern such as "###,##0" or "0.00;(0.00);zero"; sections are
// positive;negative;zero. An empty pattern gives the shortest general form.
QString FormatFloat(const QString& pattern, double value);
QString FormatFloat(const QString& pattern, double value, const TFormatSettings& fs);

// Date-time with a pattern such as "dd/mm/yyyy hh:nn:ss"; text in quotes is copied.
QString FormatDateTime(const QString& pattern, const QDateTime& value);
QString FormatDateTime(const QString& pattern, const QDateTime& value, const TFormatSettings& fs);

// Date to text and back with the short date format.
QString DateToStr(const QDate& date);
QString DateToStr(const QDate& date, const TFormatSettings& fs);
// Day, month and year in the order of the short date format, separated by DateSeparator;
// a two-digit year falls within 50 years of today; a missing year is this year.
std::optional<QDate> TryStrToDate(const QString& text);
std::optional<QDate> TryStrToDate(const QString& text, const TFormatSettings& fs);
// As TryStrToDate; raises Exception "'<text>' is not a valid date" on failure.
QDate StrToDate(const QString& text);
