/*
 * Holds one process-wide TFormatSettings, built from the system locale on first use, and formats
 * numbers and dates with patterns against it, as well as parsing short dates. A number pattern is
 * split at ';' into sections for positive, negative and zero values. The chosen section is parsed
 * into tokens and digit counts, the value is rounded in decimal on its 15 significant digits, and
 * the tokens are then walked to emit digits with grouping. Date patterns are read as runs of one
 * letter. Parsing assigns day, month and year in the order the short format uses.
 */
#include "platform/FormatSettings.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/Clock.h"
#include "platform/Exceptions.h"

namespace {

QChar FirstChar(const QString& s, QChar fallback) { return s.isEmpty() ? fallback : s.at(0); }

// Qt's date letters to ours: M -> m, and the locale's separator -> '/'.
QString ShortDateFromQt(const QString& qtFormat, QChar* separator) {
  QString out;
  QChar sep;
  bool quoted = false;
  for (QChar c : qtFormat) {
    if (c == u'\'') {
      quoted = !quoted;
      out += c;
    } else if (quoted || c.isLetter()) {
      out += (!quoted && c == u'M') ? QChar(u'm') : c;
    } else if (sep.isNull() || c == sep) {
      sep = c;
      out += u'/';
    } else {
      out += c;
    }
  }
  *separator = sep.isNull() ? QChar(u'/') : sep;
  return out;
}

std::unique_ptr<TFormatSettings>& Current() {
  // A function-local static, so it stays null until FormatSettings first builds it.
  static std::unique_ptr<TFormatSettings> current;
  return current;
}

// Splits a pattern at ';' outside quotes.
QStringList Sections(const QString& pattern) {
  // The list starts with one empty section, so an empty pattern still has a first section. Quote
  // marks stay in the text, and a ';' inside quotes does not split: "0;(0);'-'" gives "0", "(0)"
  // and "'-'".
  QStringList out{QString()};
  QChar quote;
  for (QChar c : pattern) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c == u';') {
      out.append(QString());
      continue;
    }
    out.last() += c;
  }
  return out;
}

struct NumberToken {
  enum Kind { Digit, Point, Literal } kind;
  QChar ch;  // '0' or '#' for digits
  QString text;
};

// For "#,#00.0#": intPlaceholders 4 (the comma is not a placeholder), minIntDigits 2 (from the
// first '0' to the point), maxDecimals 2, minDecimals 1 (up to the last '0' after the point), and
// thousands true.
struct ParsedSection {
  std::vector<NumberToken> tokens;
  bool thousands = false;
  int intPlaceholders = 0;
  int minIntDigits = 0;
  int maxDecimals = 0;
  int minDecimals = 0;
  bool hasDigits = false;
};

ParsedSection Parse(const QString& section) {
  ParsedSection p;
  bool afterPoint = false;
  int firstIntZero = -1;
  for (int i = 0; i < section.size(); ++i) {
    QChar c = section.at(i);
    if (c == u'\'' || c == u'"') {
      // A quote with no closing mark takes the rest of the section as literal text.
      int end = section.indexOf(c, i + 1);
      if (end < 0) end = section.size();
      p.tokens.push_back({NumberToken::Literal, QChar(), section.mid(i + 1, end - i - 1)});
      i = end;
    } else if (c == u'0' || c == u'#') {
      p.hasDigits = true;
      p.tokens.push_back({NumberToken::Digit, c, QString()});
      if (afterPoint) {
        ++p.maxDecimals;
        if (c == u'0') p.minDecimals = p.maxDecimals;
      } else {
        if (c == u'0' && firstIntZero < 0) firstIntZero = p.intPlaceholders;
        ++p.intPlaceholders;
      }
    } else if (c == u'.' && !afterPoint) {
      afterPoint = true;
      p.tokens.push_back({NumberToken::Point, QChar(), QString()});
    } else if (c == u',') {
      // A comma anywhere turns grouping on before the point and is otherwise dropped; it never
      // prints itself.
      if (!afterPoint) p.thousands = true;
    } else {
      p.tokens.push_back({NumberToken::Literal, QChar(), QString(c)});
    }
  }
  if (firstIntZero >= 0) p.minIntDigits = p.intPlaceholders - firstIntZero;
  return p;
}

// |value| as "int.frac" with exactly `decimals` digits after the point, halves rounded away
// from zero on the value's 15 significant digits (so 1.005 gives 1.01, not 1.00).
QString RoundDecimal(double value, int decimals) {
  // Fifteen significant digits as mantissa digits plus exponent. For 1.005 with 2 decimals: digits
  // "100500000000000", intLen 1, keep 3; digit '5' rounds up, so the result is "1.01".
  const QString e = QString::number(std::fabs(value), 'e', 14);  // d.ddddddddddddddde+XX
  QString digits = e.left(1) + e.mid(2, 14);
  int intLen = e.mid(e.indexOf(u'e') + 1).toInt() + 1;
  if (value == 0) {
    intLen = 1;
    digits = QString(15, u'0');
  }
  const int keep = intLen + decimals;
  // A value too small for the decimals asked keeps no digits. For 0.0004 with 2 decimals, intLen
  // is -3 and keep is -1, and the result is "0.00".
  if (keep < 0) {
    digits = QString();
  } else if (keep < digits.size()) {
    const bool up = digits.at(keep) >= u'5';
    digits.truncate(keep);
    // The carry runs left through 9s. For 9.995 with 2 decimals, "999" becomes "000", a '1' is
    // prepended and intLen grows to 2, giving "10.00". For 0.006 with keep 0, the carry alone
    // yields "0.01".
    if (up) {
      int i = keep - 1;
      for (; i >= 0 && digits.at(i) == u'9'; --i) digits[i] = u'0';
      if (i >= 0) {
        digits[i] = QChar(digits.at(i).unicode() + 1);
      } else {
        digits.prepend(u'1');
        ++intLen;
      }
    }
  }
  // A value below 1 gets its leading fraction zeros back, and the integer part prints as "0".
  if (intLen <= 0) {
    digits.prepend(QString(-intLen, u'0'));
    intLen = 0;
  }
  while (digits.size() < intLen + decimals) digits += u'0';
  QString out = intLen > 0 ? digits.left(intLen) : QStringLiteral("0");
  if (decimals > 0) out += u'.' + digits.mid(intLen, decimals);
  return out;
}

QString GeneralFormat(double value, const TFormatSettings& fs) {
  // Used for an empty pattern and for non-finite values; only the decimal point is localized.
  QString s = QString::number(value, 'g', 15);
  s.replace(u'.', fs.DecimalSeparator);
  return s;
}

QString FormatSection(const ParsedSection& p, double absValue, bool minus,
                      const TFormatSettings& fs) {
  // Digits of the rounded value, split at the decimal point.
  QString digits = RoundDecimal(absValue, p.maxDecimals);
  QString intDigits = digits.section(u'.', 0, 0);
  QString fracDigits = p.maxDecimals > 0 ? digits.section(u'.', 1, 1) : QString();
  while (intDigits.startsWith(u'0')) intDigits.remove(0, 1);
  while (intDigits.size() < p.minIntDigits) intDigits.prepend(u'0');
  while (fracDigits.size() > p.minDecimals && fracDigits.endsWith(u'0')) fracDigits.chop(1);

  QString out;
  if (minus) out += u'-';
  const int n = intDigits.size();
  auto emitIntDigit = [&](int index) {
    out += intDigits.at(index);
    int fromRight = n - 1 - index;
    // A separator follows each digit whose count of digits to its right is a positive multiple of
    // 3, so 1234567 prints as 1,234,567.
    if (p.thousands && fromRight > 0 && fromRight % 3 == 0) out += fs.ThousandSeparator;
  };
  int intSeen = 0;
  int fracSeen = 0;
  bool afterPoint = false;
  for (const NumberToken& t : p.tokens) {
    switch (t.kind) {
      case NumberToken::Literal:
        out += t.text;
        break;
      case NumberToken::Point:
        afterPoint = true;
        if (p.intPlaceholders == 0)
          for (int i = 0; i < n; ++i) emitIntDigit(i);
        if (!fracDigits.isEmpty()) out += fs.DecimalSeparator;
        break;
      case NumberToken::Digit:
        if (afterPoint) {
          if (fracSeen < fracDigits.size()) out += fracDigits.at(fracSeen);
          ++fracSeen;
        } else {
          // The first placeholder takes every digit the pattern has no room for.
          int slot = intSeen++;
          // Placeholders align with digits from the right. With "00" and 12345: n is 5, slot 0 has
          // from 3 and prints "1234", slot 1 has from 4 and prints "5". A '#' with no digit left
          // (from below 0) prints nothing.
          int from = n - (p.intPlaceholders - slot);
          if (slot == 0) {
            for (int i = 0; i <= from && i < n; ++i) emitIntDigit(i);
          } else if (from >= 0) {
            emitIntDigit(from);
          }
        }
        break;
    }
  }
  return out;
}

// Qt numbers Monday 1 through Sunday 7; % 7 maps Sunday to 0, matching the Sunday-first name
// arrays.
int DayOfWeekSundayFirst(const QDate& d) { return d.dayOfWeek() % 7; }  // Sunday 0

// Order of day, month and year in the short date format.
QString DateOrder(const QString& format) {
  QString order;
  // Keeps the first appearance of each letter: "yyyy-mm-dd" gives "ymd". A format missing a field
  // falls back to "dmy".
  for (QChar c : format.toLower()) {
    if ((c == u'd' || c == u'm' || c == u'y') && !order.contains(c)) order += c;
  }
  if (order.size() != 3) order = QStringLiteral("dmy");
  return order;
}

}  // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale) {
  TFormatSettings fs;
  fs.ShortDateFormat = ShortDateFromQt(locale.dateFormat(QLocale::ShortFormat), &fs.DateSeparator);
  // Only three numeric day/month/year fields can be read back; anything else (the C
  // locale's "d MMM yyyy", marks of direction) falls back to the suite's dd/mm/yyyy.
  static const QRegularExpression kNumerica(QStringLiteral("^(d{1,2}|m{1,2}|y{2,4})/(d{1,2}|m{1,2}|y{2,4})/(d{1,2}|m{1,2}|y{2,4})$"));
  const QRegularExpressionMatch m = kNumerica.match(fs.ShortDateFormat);
  bool numerica = m.hasMatch() && !fs.DateSeparator.isLetterOrNumber() && !fs.DateSeparator.isSpace();
  if (numerica) {
    QString campos;
    // Checks the first letter of each field, so "dd/dd/yyyy" is rejected for lacking a month.
    for (int i = 1; i <= 3; ++i) campos += m.captured(i).at(0);
    numerica = campos.contains(u'd') && campos.contains(u'm') && campos.contains(u'y');
  }
  if (!numerica) {
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.DateSeparator = u'/';
  }
  QChar timeSep(u':');
  // Takes the first character that is not a letter, a space or a quote: "HH.mm" gives '.'. A
  // format with none keeps ':'.
  for (QChar c : locale.timeFormat(QLocale::ShortFormat)) {
    if (!c.isLetter() && !c.isSpace() && c != u'\'') {
      timeSep = c;
      break;
    }
  }
  fs.TimeSeparator = timeSep;
  fs.DecimalSeparator = FirstChar(locale.decimalPoint(), u'.');
  fs.ThousandSeparator = FirstChar(locale.groupSeparator(), u',');
  for (int i = 0; i < 7; ++i) {
    // Index 0 holds Sunday.
    int qtDay = i == 0 ? 7 : i;  // Qt counts Monday as 1
    fs.ShortDayNames[i] = locale.dayName(qtDay, QLocale::ShortFormat);
    fs.LongDayNames[i] = locale.dayName(qtDay, QLocale::LongFormat);
  }
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = locale.monthName(i + 1, QLocale::ShortFormat);
    fs.LongMonthNames[i] = locale.monthName(i + 1, QLocale::LongFormat);
  }
  return fs;
}

TFormatSettings& FormatSettings() {
  auto& current = Current();
  if (!current)
    current = std::make_unique<TFormatSettings>(TFormatSettings::FromLocale(QLocale::system()));
  return *current;
}

// Assigns into the existing object, so references taken earlier from FormatSettings() stay valid
// and see the new values.
void SetFormatSettings(const TFormatSettings& settings) { FormatSettings() = settings; }

QString FormatFloat(const QString& pattern, double value) {
  return FormatFloat(pattern, value, FormatSettings());
}

QString FormatFloat(const QString& pattern, double value, const TFormatSettings& fs) {
  if (!std::isfinite(value)) return GeneralFormat(value, fs);
  QStringList sections = Sections(pattern);
  // Sections of an empty pattern is one empty section; this check sends the empty pattern to the
  // general format.
  if (pattern.isEmpty()) return GeneralFormat(value, fs);

  const ParsedSection first = Parse(sections.at(0));
  // Zero and sign are judged on the value as the first section rounds it.
  const double rounded = RoundDecimal(value, first.maxDecimals).toDouble();
  ParsedSection chosen = first;
  bool minus = false;
  // An empty zero or negative section falls through to the next rule, so "0;;" formats negatives
  // with the first section and a leading minus.
  if (rounded == 0 && sections.size() >= 3 && !sections.at(2).isEmpty()) {
    chosen = Parse(sections.at(2));
  } else if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty()) {
    // A negative section gets the absolute value and no minus sign; its own literals, such as the
    // parentheses in "(0)", mark the sign.
    chosen = Parse(sections.at(1));
  } else if (value < 0) {
    minus = rounded != 0;
  }
  // A section without digit placeholders prints only its literals; a decimal point in it is
  // dropped.
  if (!chosen.hasDigits) {
    QString out;
    for (const auto& t : chosen.tokens) out += t.kind == NumberToken::Literal ? t.text : QString();
    return out;
  }
  return FormatSection(chosen, std::fabs(value), minus, fs);
}

QString FormatDateTime(const QString& pattern, const QDateTime& value) {
  return FormatDateTime(pattern, value, FormatSettings());
}

QString FormatDateTime(const QString& pattern, const QDateTime& value, const TFormatSettings& fs) {
  const QDate d = value.date();
  const QTime t = value.time();
  QString out;
  bool afterHour = false;
  auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
  for (int i = 0; i < pattern.size();) {
    QChar c = pattern.at(i);
    QChar lc = c.toLower();
    // A run counts the same letter regardless of case, so 'H' and 'h', or 'M' and 'm', mean the
    // same.
    int run = 1;
    while (i + run < pattern.size() && pattern.at(i + run).toLower() == lc) ++run;
    if (c == u'\'' || c == u'"') {
      int end = pattern.indexOf(c, i + 1);
      if (end < 0) end = pattern.size();
      out += pattern.mid(i + 1, end - i - 1);
      // An unclosed quote copies the rest of the pattern as literal text.
      i = end + 1;
      continue;
    }
    // Only an m right after an hour means minutes.
    if (lc == u'd' || lc == u'y' || lc == u'n' || lc == u's' || lc == u'z') afterHour = false;
    if (lc == u'd') {
      // A longer run is split: "ddddd" prints the long day name and then the day number.
      run = std::min(run, 4);
      if (run == 1) out += QString::number(d.day());
      if (run == 2) out += two(d.day());
      if (run == 3) out += fs.ShortDayNames[DayOfWeekSundayFirst(d)];
      if (run == 4) out += fs.LongDayNames[DayOfWeekSundayFirst(d)];
    } else if (lc == u'm' && afterHour && run <= 2) {
      out += run == 1 ? QString::number(t.minute()) : two(t.minute());
      afterHour = false;
    } else if (lc == u'm') {
      run = std::min(run, 4);
      if (run == 1) out += QString::number(d.month());
      if (run == 2) out += two(d.month());
      if (run == 3) out += fs.ShortMonthNames[d.month() - 1];
      if (run == 4) out += fs.LongMonthNames[d.month() - 1];
    } else if (lc == u'y') {
      // One or two y's give the year modulo 100 in two digits; three or more give at least four
      // digits.
      out += run <= 2 ? two(d.year() % 100) : QString::number(d.year()).rightJustified(4, u'0');
    } else if (lc == u'h') {
      run = std::min(run, 2);
      out += run == 1 ? QString::number(t.hour()) : two(t.hour());
      afterHour = true;
    } else if (lc == u'n') {
      run = std::min(run, 2);
      out += run == 1 ? QString::number(t.minute()) : two(t.minute());
    } else if (lc == u's') {
      run = std::min(run, 2);
      out += run == 1 ? QString::number(t.second()) : two(t.second());
    } else if (lc == u'z') {
      // "zzz" three digits, a shorter run the plain number; the whole run is consumed.
      run = std::min(run, 3);
      out += run == 3 ? QString::number(t.msec()).rightJustified(3, u'0')
                      : QString::number(t.msec());
    } else if (c == u'/') {
      // Separators map to the settings' characters, and any other character is copied one at a
      // time.
      run = 1;
      out += fs.DateSeparator;
    } else if (c == u':') {
      run = 1;
      out += fs.TimeSeparator;
    } else {
      run = 1;
      out += c;
    }
    i += run;
  }
  return out;
}

QString DateToStr(const QDate& date) { return DateToStr(date, FormatSettings()); }

QString DateToStr(const QDate& date, const TFormatSettings& fs) {
  // Formats midnight through WallClock, so a date whose midnight a daylight-saving change skips
  // still gives a valid value.
  return FormatDateTime(fs.ShortDateFormat, Clock::WallClock(date, QTime(0, 0)), fs);
}

std::optional<QDate> TryStrToDate(const QString& text) {
  return TryStrToDate(text, FormatSettings());
}

std::optional<QDate> TryStrToDate(const QString& text, const TFormatSettings& fs) {
  // The text splits on the settings' date separator and must have two or three parts.
  const QStringList parts = text.trimmed().split(fs.DateSeparator);
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  std::vector<int> numbers;
  std::vector<int> widths;
  for (const QString& part : parts) {
    bool ok = false;
    const QString p = part.trimmed();
    int n = p.toInt(&ok);
    // Rejects non-numbers, empty parts, negatives and a leading '+'.
    if (!ok || p.isEmpty() || n < 0 || p.startsWith(u'+')) return std::nullopt;
    numbers.push_back(n);
    widths.push_back(p.size());
  }
  QString order = DateOrder(fs.ShortDateFormat);
  // Two parts are day and month in the format's order; the year stays the Clock's current year.
  if (numbers.size() == 2) order.remove(u'y');
  int day = 0, month = 0;
  int year = Clock::Date().year();
  bool twoDigitYear = false;
  for (int i = 0; i < int(numbers.size()); ++i) {
    if (order.at(i) == u'd') day = numbers[i];
    if (order.at(i) == u'm') month = numbers[i];
    if (order.at(i) == u'y') {
      year = numbers[i];
      twoDigitYear = widths[i] <= 2;
    }
  }
  if (twoDigitYear) {
    const int base = Clock::Date().year() - 50;
    // A two-digit year lands in the 100 years from base. With base 1974, "80" gives 1980, and "30"
    // gives 1930, which is below base, so it becomes 2030.
    year += base / 100 * 100;
    if (year < base) year += 100;
  }
  // Impossible combinations, such as 31 with month 2, give nullopt.
  QDate d(year, month, day);
  if (!d.isValid()) return std::nullopt;
  return d;
}

QDate StrToDate(const QString& text) {
  if (auto d = TryStrToDate(text)) return *d;
  // Wraps TryStrToDate; failure throws the general Exception quoting the text.
  throw Exception(QStringLiteral("'%1' is not a valid date").arg(text));
}
