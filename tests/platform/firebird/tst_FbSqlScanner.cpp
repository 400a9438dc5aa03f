// The ":name" to "?" scanner of statement texts: no server.
#include <QtTest>

#include "platform/firebird/FbSqlScanner.h"

class tst_FbSqlScanner : public QObject {
  Q_OBJECT
 private slots:
  void scans_data();
  void scans();
};

void tst_FbSqlScanner::scans_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("names");
  // No colon here, so the text passes through unchanged; "$" alone starts nothing.
  QTest::newRow("none") << "SELECT 1 FROM RDB$DATABASE"
                        << "SELECT 1 FROM RDB$DATABASE" << QStringList{};
  // Each occurrence becomes "?" in place and its name is listed in text order, as written and with
  // repeats, so the values can be bound by position.
  QTest::newRow("in order, repeats kept")
      << "UPDATE T SET A = :A, B = :b WHERE ID = :ID AND A = :a"
      << "UPDATE T SET A = ?, B = ? WHERE ID = ? AND A = ?" << QStringList{"A", "b", "ID", "a"};
  // A name may start with an underscore and go on with digits and dollar signs.
  QTest::newRow("underscore, digits, dollar")
      << "VALUES (:_X1, :OLD_3, :A$B)"
      << "VALUES (?, ?, ?)" << QStringList{"_X1", "OLD_3", "A$B"};
  QTest::newRow("end of text") << "WHERE ID=:ID"
                               << "WHERE ID=?" << QStringList{"ID"};
  // Letters outside ASCII count as name characters.
  QTest::newRow("accented name") << "WHERE C = :AÇÃO"
                                 << "WHERE C = ?" << QStringList{"AÇÃO"};
  // Colons inside single-quoted literals, double-quoted identifiers and both kinds of comment are
  // copied unchanged.
  QTest::newRow("string literal") << "WHERE V = ':X' AND W = :W"
                                  << "WHERE V = ':X' AND W = ?" << QStringList{"W"};
  QTest::newRow("doubled quote") << "WHERE V = 'it''s :X' OR V = :Y"
                                 << "WHERE V = 'it''s :X' OR V = ?" << QStringList{"Y"};
  QTest::newRow("quoted name") << "SELECT \":X\" FROM T WHERE A = :A"
                               << "SELECT \":X\" FROM T WHERE A = ?" << QStringList{"A"};
  QTest::newRow("line comment") << "SELECT 1 -- :X\nFROM T WHERE A = :A"
                                << "SELECT 1 -- :X\nFROM T WHERE A = ?" << QStringList{"A"};
  QTest::newRow("block comment") << "SELECT /* :X */ 1 FROM T WHERE A = :A"
                                 << "SELECT /* :X */ 1 FROM T WHERE A = ?" << QStringList{"A"};
  // An unclosed literal or comment runs to the end of the text, so nothing after it becomes a
  // parameter.
  QTest::newRow("unclosed literal") << "WHERE V = ':X"
                                    << "WHERE V = ':X" << QStringList{};
  QTest::newRow("unclosed comment") << "SELECT 1 /* :X"
                                    << "SELECT 1 /* :X" << QStringList{};
  // A colon followed by a space or a digit is kept as it is.
  QTest::newRow("colon alone or before a digit") << "SELECT '1' || : || :1 FROM T"
                                                 << "SELECT '1' || : || :1 FROM T" << QStringList{};
  // The first colon has no name after it and stays; the second starts parameter B, giving ":?".
  QTest::newRow("double colon") << "WHERE A = ::B"
                                << "WHERE A = :?" << QStringList{"B"};
  QTest::newRow("trailing colon") << "WHERE A = :"
                                  << "WHERE A = :" << QStringList{};
}

void tst_FbSqlScanner::scans() {
  QFETCH(QString, sql);
  QFETCH(QString, text);
  QFETCH(QStringList, names);
  const FbScannedSql scanned = ScanSqlParameters(sql);
  QCOMPARE(scanned.Text, text);
  // Names is copied through its iterators.
  QCOMPARE(QStringList(scanned.Names.begin(), scanned.Names.end()), names);
}

QTEST_APPLESS_MAIN(tst_FbSqlScanner)
#include "tst_FbSqlScanner.moc"
