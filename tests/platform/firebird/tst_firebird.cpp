// The Firebird layer against the real server.
#include <QtTest>
#include <ctime>
#include <utility>

#include "TestDatabase.h"
#include "platform/Clock.h"
#include "platform/Win1252.h"

class TstFirebird : public QObject {
  Q_OBJECT
 private slots:
  void roundTripsTypesAndParameters();
  void openConnectsAndStartsTransaction();
  void lockConflictFailsAtOnce();
  void autocommitEndsEachStatement();
  void rejectsTextOutsideWin1252();
  void statementsFollowTextsAndMetadata();
  void returningAndAffectedRows();
  void momentSkippedByDaylightSaving();
  void integersNeverWrap();
  void unknownParameterNamesRaise();
  void longStatusTextIsWholeAndClean();
  void win1252RoundTripsEveryByte();
};

void TstFirebird::roundTripsTypesAndParameters() {
  TestDatabase tdb(false);
  tdb.Exec(QStringLiteral(
      "CREATE TABLE T (ID INTEGER NOT NULL, C CHAR(4), V VARCHAR(20), D TIMESTAMP, "
      "N NUMERIC(15,2), M BLOB SUB_TYPE TEXT, B BOOLEAN, O VARCHAR(4) CHARACTER SET OCTETS)"));
  // Each Connect gives its own database, transaction and query, reached as c.db, c.tr and c.q.
  auto c = tdb.Connect();
  c.q->SetSQL(QStringLiteral("INSERT INTO T VALUES (:ID, :C, :V, :D, :N, :M, :B, :O)"));
  // Parameters are set in an order different from the text, so binding goes by name.
  c.q->ParamByName(QStringLiteral("B")).Value = true;
  // The OCTETS column takes the raw bytes, 0x00 and 0xff included, with no character set
  // conversion.
  c.q->ParamByName(QStringLiteral("O")).Value = QByteArray("\x00\xff\x80\x01", 4);
  // "id" reaches ":ID": parameter names match regardless of case.
  c.q->ParamByName(QStringLiteral("id")).Value = 7;
  c.q->ParamByName(QStringLiteral("C")).Value = QStringLiteral("1101");
  // Accents, an apostrophe and curly quotes, all of them characters Windows-1252 can hold.
  c.q->ParamByName(QStringLiteral("V")).Value = QStringLiteral("Operação 'x' “y”");
  c.q->ParamByName(QStringLiteral("D")).Value = QDateTime(QDate(1899, 12, 30), QTime(13, 45, 10));
  c.q->ParamByName(QStringLiteral("N")).Value = 12.5;
  c.q->ParamByName(QStringLiteral("M")).Value = QString(3000, QLatin1Char('z'));
  c.q->ExecSQL();
  QCOMPARE(c.q->RowsAffected(), 1);

  c.q->SetSQL(QStringLiteral(
      "SELECT ID, C, V, D, N, M, NULL AS X FROM T WHERE V = :V AND B = :B AND O = :O"));
  c.q->ParamByName(QStringLiteral("B")).Value = true;
  c.q->ParamByName(QStringLiteral("V")).Value = QStringLiteral("Operação 'x' “y”");
  c.q->Open();
  QVERIFY(!c.q->Eof());
  // Field names match regardless of case as well.
  QCOMPARE(c.q->FieldByName(QStringLiteral("id")).AsInteger(), 7);
  QCOMPARE(c.q->FieldByName(QStringLiteral("C")).AsString(), QStringLiteral("1101"));
  QCOMPARE(c.q->FieldByName(QStringLiteral("V")).AsString(), QStringLiteral("Operação 'x' “y”"));
  QCOMPARE(c.q->FieldByName(QStringLiteral("D")).AsDateTime(),
           QDateTime(QDate(1899, 12, 30), QTime(13, 45, 10)));
  QCOMPARE(c.q->FieldByName(QStringLiteral("N")).AsFloat(), 12.5);
  QCOMPARE(c.q->FieldByName(QStringLiteral("M")).AsString().size(), 3000);
  // A NULL column reads as null rather than as an empty or zero value.
  QVERIFY(c.q->FieldByName(QStringLiteral("X")).IsNull());
  // Text beyond the longest VARCHAR is refused, never cut.
  FbQuery longo;
  longo.SetDatabase(c.db.get());
  longo.SetTransaction(c.tr.get());
  longo.SetSQL(QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE :V = ''"));
  // 70000 characters is more than any VARCHAR parameter can take, so Open must throw
  // EFirebirdError.
  longo.ParamByName(QStringLiteral("V")).Value = QString(70000, QLatin1Char('a'));
  QVERIFY_THROWS_EXCEPTION(EFirebirdError, longo.Open());
  // Column metadata: Required comes from NOT NULL, Origin is table.column, and Size is the
  // declared VARCHAR length.
  const FieldDef& id = c.q->FieldByName(QStringLiteral("ID")).Def();
  QVERIFY(id.Required);
  QCOMPARE(id.Origin, QStringLiteral("T.ID"));
  QCOMPARE(c.q->FieldByName(QStringLiteral("V")).Def().Size, 20);
  c.q->Next();
  QVERIFY(c.q->Eof());
  // An unknown field name throws rather than returning an empty field.
  QVERIFY_THROWS_EXCEPTION(Exception, c.q->FieldByName(QStringLiteral("NOPE")));
}

// Opening a query is enough to connect the database and start the transaction, and each connect
// hook runs exactly once.
void TstFirebird::openConnectsAndStartsTransaction() {
  TestDatabase tdb(false);
  FbDatabase db;
  db.DatabaseName = tdb.Path();
  db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=quillbert"),
               QStringLiteral("lc_ctype=WIN1252")};
  FbTransaction tr;
  tr.SetDatabase(&db);
  tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
               QStringLiteral("nowait")};
  int before = 0, after = 0;
  db.BeforeConnect = [&] { ++before; };
  db.AfterConnect = [&] { ++after; };
  FbQuery q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  // WHERE 1 = 0 returns no rows, so Eof and IsEmpty are both true straight after Open.
  q.SetSQL(QStringLiteral("SELECT 1 AS ONE FROM RDB$DATABASE WHERE 1 = 0"));
  q.Open();
  QVERIFY(db.Connected());
  QVERIFY(tr.Active());
  QCOMPARE(before, 1);
  QCOMPARE(after, 1);
  QVERIFY(q.Eof());
  QVERIFY(q.IsEmpty());
  // The layer never ends the transaction by itself.
  q.Close();
  QVERIFY(tr.Active());
  // Closing the database also ends its transaction.
  db.Close();
  QVERIFY(!tr.Active());
  QVERIFY(!db.Connected());
}

// Connection a holds an uncommitted update of row 1; b's update of the same row must fail with a
// conflict instead of waiting for a to finish.
void TstFirebird::lockConflictFailsAtOnce() {
  TestDatabase tdb(false);
  tdb.Exec(QStringList{QStringLiteral("CREATE TABLE T (ID INTEGER, V INTEGER)"),
                       QStringLiteral("INSERT INTO T VALUES (1, 0)")});
  auto a = tdb.Connect();
  auto b = tdb.Connect();
  a.q->SetSQL(QStringLiteral("UPDATE T SET V = 1 WHERE ID = 1"));
  a.q->ExecSQL();
  b.q->SetSQL(QStringLiteral("UPDATE T SET V = 2 WHERE ID = 1"));
  QElapsedTimer t;
  t.start();
  try {
    b.q->ExecSQL();
    QFAIL("the second writer was not refused");
  } catch (const EFirebirdError& e) {
    QVERIFY2(e.Message().contains(QLatin1String("update conflicts with concurrent update")),
             qPrintable(e.Message()));
  }
  // Fails if the refusal took 3000 ms or more, which would mean b waited.
  QVERIFY(t.elapsed() < 3000);
}

// Each statement that changed data is committed before its answer; one that fails leaves
// nothing behind, and the transaction goes on.
void TstFirebird::autocommitEndsEachStatement() {
  TestDatabase tdb(false);
  tdb.Exec(QStringList{QStringLiteral("CREATE TABLE T (ID INTEGER, V INTEGER CHECK (V < 10))"),
                       QStringLiteral("INSERT INTO T VALUES (1, 1)"),
                       QStringLiteral("INSERT INTO T VALUES (2, 6)")});
  auto a = tdb.Connect();
  a.tr->Mode = CommitMode::Autocommit;
  // Scalar reads through tdb rather than through a's transaction, so the sum only counts committed
  // data.
  auto soma = [&tdb] { return tdb.Scalar(QStringLiteral("SELECT SUM(V) FROM T")); };
  a.q->SetSQL(QStringLiteral("UPDATE T SET V = V + 1 WHERE ID = 1"));
  a.q->ExecSQL();
  QVERIFY(a.tr->Active());
  // The sum starts at 1 + 6 = 7; the committed update makes it 8.
  QCOMPARE(soma(), QStringLiteral("8"));
  a.q->SetSQL(QStringLiteral("UPDATE T SET V = V + 4"));
  // V + 4 turns row 2's 6 into 10 and breaks CHECK (V < 10), so the whole statement fails and row
  // 1's change goes too.
  QVERIFY_THROWS_EXCEPTION(EFirebirdError, a.q->ExecSQL());
  QCOMPARE(soma(), QStringLiteral("8"));
  a.q->SetSQL(QStringLiteral("INSERT INTO T VALUES (3, 1)"));
  a.q->ExecSQL();
  // The insert commits on its own: 8 + 1 = 9.
  QCOMPARE(soma(), QStringLiteral("9"));
  a.tr->Rollback();
  // Rollback has nothing left to undo, so the sum stays 9.
  QCOMPARE(soma(), QStringLiteral("9"));
}

void TstFirebird::rejectsTextOutsideWin1252() {
  TestDatabase tdb(false);
  tdb.Exec(QStringLiteral("CREATE TABLE T (V VARCHAR(20))"));
  auto c = tdb.Connect();
  c.q->SetSQL(QStringLiteral("INSERT INTO T VALUES (:V)"));
  // "Ω" has no byte in Windows-1252, so the value is refused rather than replaced.
  c.q->ParamByName(QStringLiteral("V")).Value = QStringLiteral("Ω");
  QVERIFY_THROWS_EXCEPTION(Exception, c.q->ExecSQL());
}

void TstFirebird::statementsFollowTextsAndMetadata() {
  TestDatabase tdb(false);
  tdb.Exec(QStringList{QStringLiteral("CREATE DOMAIN D50 AS VARCHAR(50)"),
                       QStringLiteral("CREATE TABLE T (ID INTEGER, V VARCHAR(5))"),
                       QStringLiteral("INSERT INTO T VALUES (1, 'um')")});
  auto c = tdb.Connect();
  // A query switching between texts keeps each one's own columns and parameters.
  for (int i = 0; i < 2; ++i) {
    c.q->SetSQL(QStringLiteral("SELECT V FROM T WHERE ID = :ID"));
    c.q->ParamByName(QStringLiteral("ID")).Value = 1;
    c.q->Open();
    QCOMPARE(c.q->FieldByName(QStringLiteral("V")).AsString(), QStringLiteral("um"));
    c.q->SetSQL(QStringLiteral("SELECT COUNT(*) AS N FROM T"));
    c.q->Open();
    QCOMPARE(c.q->FieldByName(QStringLiteral("N")).AsInteger(), 1);
    // Fields of the earlier text do not survive a switch to a new text.
    QVERIFY(!c.q->FindField(QStringLiteral("V")));
  }
  // A query made and freed per call (its statement kept prepared for the next one).
  auto porChamada = [&] {
    FbQuery q;
    q.SetDatabase(c.db.get());
    q.SetTransaction(c.tr.get());
    q.SetSQL(QStringLiteral("SELECT V FROM T WHERE ID = :ID"));
    q.ParamByName(QStringLiteral("ID")).Value = 1;
    q.Open();
    return std::pair(q.FieldByName(QStringLiteral("V")).AsString(),
                     q.FieldByName(QStringLiteral("V")).Def().Size);
  };
  // Size 5 comes from VARCHAR(5).
  QCOMPARE(porChamada(), std::pair(QStringLiteral("um"), 5));
  QCOMPARE(porChamada(), std::pair(QStringLiteral("um"), 5));
  // A column widened in this transaction takes long values once the widening is committed.
  FbQuery ddl;
  ddl.SetDatabase(c.db.get());
  ddl.SetTransaction(c.tr.get());
  // D50 widens V from 5 to 50 characters, inside the same transaction as the statements below.
  ddl.SetSQL(QStringLiteral("ALTER TABLE T ALTER COLUMN V TYPE D50"));
  ddl.ExecSQL();
  c.q->SetSQL(QStringLiteral("INSERT INTO T VALUES (2, :V)"));
  // "dois" has 4 characters and fits the old width of 5.
  c.q->ParamByName(QStringLiteral("V")).Value = QStringLiteral("dois");
  c.q->ExecSQL();
  c.tr->Commit();
  // The same text is executed again without SetSQL; its 40 characters fit only the widened column.
  c.q->ParamByName(QStringLiteral("V")).Value = QString(40, QLatin1Char('x'));
  c.q->ExecSQL();
  c.tr->Commit();
  // A longest length of 40 shows the value was stored whole, not cut to 5.
  QCOMPARE(tdb.Scalar(QStringLiteral("SELECT MAX(CHAR_LENGTH(V)) FROM T")), QStringLiteral("40"));
  QCOMPARE(porChamada(), std::pair(QStringLiteral("um"), 50));  // prepared anew, widened
}

// Midnight of 16/10/2016 never happened in Brazil (clocks went from 00:00 to 01:00): such a
// value is read as written, never as null, and finds its row again by its original value.
void TstFirebird::momentSkippedByDaylightSaving() {
  const QByteArray zonaAntes = qgetenv("TZ");
  qputenv("TZ", "America/Sao_Paulo");
  tzset();
  // Restores TZ and calls tzset again on every way out, skips and failures included.
  const auto restaura = qScopeGuard([&] {
    if (zonaAntes.isNull())
      qunsetenv("TZ");
    else
      qputenv("TZ", zonaAntes);
    tzset();
  });
  const QDate dia(2016, 10, 16);
  // If local midnight is still valid, the zone data lacks the gap, and the test would prove
  // nothing.
  if (QDateTime(dia, QTime(0, 0)).isValid()) QSKIP("no time zone data for America/Sao_Paulo");

  TestDatabase tdb(false);
  // The value is written as an SQL literal, so it does not pass through the layer's own timestamp
  // conversion.
  tdb.Exec(QStringList{QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL, D TIMESTAMP, V "
                                      "VARCHAR(5))"),
                       QStringLiteral("INSERT INTO T VALUES (1, '2016-10-16 00:00:00', 'a')")});
  auto c = tdb.Connect();
  c.q->SetSQL(QStringLiteral("SELECT D FROM T"));
  c.q->Open();
  const QDateTime lido = c.q->FieldByName(QStringLiteral("D")).AsDateTime();
  c.q->Close();
  QVERIFY(lido.isValid());
  QCOMPARE(lido.date(), dia);
  QCOMPARE(lido.time(), QTime(0, 0));

  c.q->SetSQL(QStringLiteral("UPDATE T SET V = 'b' WHERE D = :D RETURNING ID"));
  // The value read is bound back unchanged and must match the stored timestamp.
  c.q->ParamByName(QStringLiteral("D")).Value = lido;
  c.q->ExecSQL();
  QCOMPARE(c.q->FieldByName(QStringLiteral("ID")).AsInteger(), 1);
  // Clock::WallClock gives a valid value for a moment that QDateTime rejects in this zone.
  QVERIFY(Clock::WallClock(dia, QTime(0, 0)).isValid());
}

void TstFirebird::returningAndAffectedRows() {
  TestDatabase tdb(false);
  tdb.Exec(QStringList{QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL, V VARCHAR(5))"),
                       QStringLiteral("INSERT INTO T VALUES (1, 'um')"),
                       QStringLiteral("INSERT INTO T VALUES (2, 'dois')")});
  auto c = tdb.Connect();
  // RETURNING answers with the execute: the row's values, or nulls when no row matched.
  c.q->SetSQL(QStringLiteral("UPDATE T SET V = :V WHERE ID = :ID RETURNING ID, V"));
  c.q->ParamByName(QStringLiteral("V")).Value = QStringLiteral("novo");
  // Id 3 does not exist, so it is placed between two that do.
  for (int id : {2, 3, 1}) {
    c.q->ParamByName(QStringLiteral("ID")).Value = id;
    c.q->ExecSQL();
    const bool achou = id != 3;
    QCOMPARE(c.q->FieldByName(QStringLiteral("ID")).IsNull(), !achou);
    // A null V reads as an empty QString.
    QCOMPARE(c.q->FieldByName(QStringLiteral("V")).AsString(),
             achou ? QStringLiteral("novo") : QString());
    if (achou) QCOMPARE(c.q->FieldByName(QStringLiteral("ID")).AsInteger(), id);
  }
  // The count is asked for only when wanted, and belongs to the last execution of the text.
  c.q->SetSQL(QStringLiteral("UPDATE T SET V = 'x' WHERE ID > :ID"));
  c.q->ParamByName(QStringLiteral("ID")).Value = 5;
  // ID > 5 matches no row; the next run with ID > 1 matches only row 2.
  c.q->ExecSQL();
  c.q->ParamByName(QStringLiteral("ID")).Value = 1;
  c.q->ExecSQL();
  QCOMPARE(c.q->RowsAffected(), 1);
  // Asking twice gives the same count.
  QCOMPARE(c.q->RowsAffected(), 1);
  c.q->SetSQL(QStringLiteral("SELECT ID FROM T"));
  // After SetSQL the count is 0, and opening a SELECT leaves it at 0.
  QCOMPARE(c.q->RowsAffected(), 0);
  c.q->Open();
  QCOMPARE(c.q->RowsAffected(), 0);
  c.tr->Commit();
  // Row 1 keeps "novo" from the loop; row 2 got "novo", then "x".
  QCOMPARE(tdb.Scalar(QStringLiteral("SELECT LIST(V, ',') FROM (SELECT V FROM T ORDER BY ID)")),
           QStringLiteral("novo,x"));
}

// A generator past 2^31 gives its true value; asked for as a 32-bit integer it raises,
// naming the field, rather than handing out a wrapped key.
void TstFirebird::integersNeverWrap() {
  TestDatabase tdb(false);
  tdb.Exec(QStringList{QStringLiteral("CREATE SEQUENCE G_TESTE"),
                       QStringLiteral("ALTER SEQUENCE G_TESTE RESTART WITH 4999999999")});
  auto c = tdb.Connect();
  c.q->SetSQL(
      QStringLiteral("SELECT GEN_ID(G_TESTE, 1) AS CODIGO, CAST(-2147483648 AS BIGINT) "
                     "AS MINIMO, 2147483647 AS MAXIMO FROM RDB$DATABASE"));
  c.q->Open();
  const FbField& codigo = c.q->FieldByName(QStringLiteral("CODIGO"));
  // 5000000000 is above 2^32 = 4294967296; a 32-bit wrap would have given 705032704.
  QCOMPARE(codigo.AsLargeInt(), Q_INT64_C(5000000000));
  try {
    (void)codigo.AsInteger();
    QFAIL("5000000000 was handed out as an int");
  } catch (const Exception& e) {
    QCOMPARE(e.Message(), QStringLiteral("Value 5000000000 out of range for field 'CODIGO'"));
  }
  // Both int bounds fit: -2^31 is written as -2147483647 - 1 because 2147483648 alone is not an
  // int literal.
  QCOMPARE(c.q->FieldByName(QStringLiteral("MINIMO")).AsInteger(), -2147483647 - 1);
  QCOMPARE(c.q->FieldByName(QStringLiteral("MAXIMO")).AsInteger(), 2147483647);
}

// A misspelt option is an error, never a silent default (wait for ever instead of nowait).
void TstFirebird::unknownParameterNamesRaise() {
  TestDatabase tdb(false);
  FbDatabase db;
  db.DatabaseName = tdb.Path();
  // "lc_type" is a misspelling of "lc_ctype".
  db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=quillbert"),
               QStringLiteral("lc_type=WIN1252")};
  try {
    db.Open();
    QFAIL("lc_type was accepted");
  } catch (const EFirebirdError& e) {
    QCOMPARE(e.Message(), QStringLiteral("Unknown connection parameter 'lc_type=WIN1252'"));
  }
  // A refused Open leaves the database disconnected.
  QVERIFY(!db.Connected());
  db.Params.last() = QStringLiteral("lc_ctype=WIN1252");
  FbTransaction tr;
  tr.SetDatabase(&db);
  // "nowiat" is a misspelling of "nowait".
  tr.Params = {QStringLiteral("read_committed"), QStringLiteral("nowiat")};
  db.Open();
  try {
    tr.StartTransaction();
    QFAIL("nowiat was accepted");
  } catch (const EFirebirdError& e) {
    QCOMPARE(e.Message(), QStringLiteral("Unknown transaction parameter 'nowiat'"));
  }
  // A refused start leaves the transaction inactive, and it starts once the name is corrected.
  QVERIFY(!tr.Active());
  tr.Params.last() = QStringLiteral("nowait");
  tr.StartTransaction();
  QVERIFY(tr.Active());
}

// A status text longer than any fixed buffer (the server quotes the 5,000-character path)
// arrives whole: terminated, nothing read past its end, no stray bytes after it.
void TstFirebird::longStatusTextIsWholeAndClean() {
  const QString caminho = QStringLiteral("/QUENAR_TESTS/") + QString(5000, QLatin1Char('A'));
  FbDatabase db;
  // The host prefix makes the server itself look for the file and quote the path in its error.
  db.DatabaseName = QStringLiteral("127.0.0.1:") + caminho + QStringLiteral(".FDB");
  db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=quillbert"),
               QStringLiteral("lc_ctype=WIN1252")};
  try {
    db.Open();
    QFAIL("a database that does not exist was opened");
  } catch (const EFirebirdError& e) {
    const QString m = e.Message();
    QVERIFY2(!m.isEmpty(), "no text");
    // Only newlines and printable ASCII are allowed, so any byte read past the text's end would
    // show up here.
    for (QChar ch : m)
      QVERIFY2(ch == QLatin1Char('\n') || (ch.isPrint() && ch.unicode() < 0x80),
               qPrintable(QStringLiteral("U+%1 in the text").arg(ch.unicode(), 4, 16)));
    // The whole path is quoted and the lines after it are there.
    QVERIFY2(m.contains(caminho + QStringLiteral(".FDB")), qPrintable(m.right(300)));
    QVERIFY2(m.contains(QLatin1String("\n-Error while trying to open file")),
             qPrintable(m.right(300)));
  }
  QVERIFY(!db.Connected());
}

// The five bytes Windows-1252 leaves unassigned read as their C1 controls and write back
// as the same bytes.
void TstFirebird::win1252RoundTripsEveryByte() {
  // Every byte value from 0 to 255, once each.
  QByteArray todos(256, Qt::Uninitialized);
  for (int i = 0; i < 256; ++i) todos[i] = char(i);
  const QString texto = Win1252::Decode(todos);
  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D decode to the code points of the same number.
  for (char16_t c : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) QVERIFY(texto.contains(QChar(c)));
  QCOMPARE(Win1252::Encode(texto), todos);
  QVERIFY(Win1252::CanEncode(texto));
  // Byte 0x80 is the euro sign in Windows-1252, so U+0080 has no byte to encode to.
  QVERIFY(!Win1252::CanEncode(QString(QChar(0x80))));
}

QTEST_GUILESS_MAIN(TstFirebird)
#include "tst_firebird.moc"
