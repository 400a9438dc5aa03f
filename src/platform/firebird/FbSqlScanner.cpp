#include "platform/firebird/FbSqlScanner.h"

FbScannedSql ScanSqlParameters(const QString& sql) {
  FbScannedSql out;
  out.Text.reserve(sql.size());
  const qsizetype n = sql.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = sql.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // A doubled quote stays inside; an unclosed one runs to the end.
      qsizetype j = i + 1;
      while (j < n) {
        if (sql.at(j) == c) {
          if (j + 1 < n && sql.at(j + 1) == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // When no closing quote is found, j equals n, and mid clamps the over-long count so the copy
      // simply ends at the text's end.
      out.Text += sql.mid(i, j - i + 1);
      i = j + 1;
    } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
      // The newline itself is not consumed here; the plain branch copies it on the next pass.
      qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
      if (j < 0) j = n;
      out.Text += sql.mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
      qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
      j = j < 0 ? n : j + 2;
      out.Text += sql.mid(i, j - i);
      i = j;
    } else if (c == QLatin1Char(':') && i + 1 < n &&
               (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
      qsizetype j = i + 1;
      // After the first character, digits and '$' also belong to the name, so ":a$1" yields the
      // name "a$1".
      while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_') ||
                       sql.at(j) == QLatin1Char('$')))
        ++j;
      out.Names.push_back(sql.mid(i + 1, j - i - 1));
      out.Text += QLatin1Char('?');
      i = j;
    } else {
      out.Text += c;
      ++i;
    }
  }
  return out;
}
