/*
 * Runs TDataSetProvider and TClientDataSet against a live Firebird database that each test creates
 * for itself. Opening the dataset runs its command text through the provider's query, copies every
 * row and closes the query. Edits go into a change log, and ApplyUpdates turns each logged change
 * into a parameterized INSERT, UPDATE or DELETE whose WHERE holds the row's original values.
 * Fixture builds T_ITEM, connects the query, wires the provider to the dataset and marks ID as the
 * key in OnUpdateData; the time and number tests build their own tables the same way.
 * OnUpdateError and AfterApplyUpdates hooks record failures and commit, and the checks read back
 * through the test database only after conn.tr is committed.
 */
#include <QTest>

#include "TestDatabase.h"
#include "platform/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"

// The provider against the real server: each test has a database of its own.
class tst_DataSetProvider : public QObject {
  Q_OBJECT

 private slots:
  void fillsFromTheQuery();
  void appliesInsertUpdateDeleteWithParameters();
  // Each _data slot fills the rows that the slot of the same name runs once per row through
  // QFETCH.
  void rowChangedByAnotherUserIsNotOverwritten_data();
  void rowChangedByAnotherUserIsNotOverwritten();
  void failedApplyKeepsTheLogAndWritesNothing_data();
  void failedApplyKeepsTheLogAndWritesNothing();
  void timesFinerThanAMillisecondAreMatched_data();
  void timesFinerThanAMillisecondAreMatched();
  void numbersReadAsStoredAndFoundAgain_data();
  void numbersReadAsStoredAndFoundAgain();
  void unassignedWin1252BytesAreReadAndWritten();
};

namespace {

// A small table of our own; row 2 has a null NOME, which UPDATE must match with IS NULL.
struct Fixture {
  // Members are destroyed in reverse order, so cds closes first, then the provider, the connection
  // and last the database they all rely on.
  TestDatabase db{false};
  TestDatabase::Connection conn;
  TDataSetProvider dsp;
  TClientDataSet cds;

  Fixture() {
    // CHAR(4) NOT NULL makes CODIGO a required string of size 4, and the text BLOB becomes a Memo;
    // fillsFromTheQuery checks both.
    db.Exec(QStringList{
        QStringLiteral("CREATE TABLE T_ITEM (ID INTEGER NOT NULL PRIMARY KEY, CODIGO CHAR(4) NOT "
                       "NULL, NOME VARCHAR(100), OBS BLOB SUB_TYPE TEXT, VALOR INTEGER)"),
    });
    // The rows are written before the dataset's connection exists, so its first load sees all
    // three.
    db.Exec(QStringList{
        QStringLiteral("INSERT INTO T_ITEM VALUES (1, '1101', 'Compra', 'nota', 10)"),
        QStringLiteral("INSERT INTO T_ITEM VALUES (2, '1102', NULL, NULL, 20)"),
        QStringLiteral("INSERT INTO T_ITEM VALUES (3, '5102', 'Venda', NULL, 30)"),
    });
    conn = db.Connect();
    // The provider's own statement; Open runs cds.CommandText instead, as the VALOR filter in
    // fillsFromTheQuery shows by returning two rows.
    conn.q->SetSQL(QStringLiteral("SELECT * FROM T_ITEM"));
    dsp.SetDataSet(conn.q.get());
    // Only ID gets the key flags; the other columns keep their defaults, which still put them in
    // the WHERE of an UPDATE, except the memo.
    dsp.OnUpdateData = [](TClientDataSet& d) {
      d.FieldByName(QStringLiteral("ID")).SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
    };
    cds.SetProvider(&dsp);
    cds.CommandText = QStringLiteral("SELECT * FROM T_ITEM ORDER BY ID");
  }
  // Rolling back here discards whatever a test applied but did not commit before the members go
  // away.
  ~Fixture() {
    cds.Close();
    if (conn.tr->Active()) conn.tr->Rollback();
  }

  // A failing QVERIFY only returns from this helper; the test goes on, but the failure is already
  // recorded. Each call leaves one more change in the log.
  void Set(int id, const char* field, const QVariant& value) {
    QVERIFY(cds.Locate(QStringLiteral("ID"), id));
    cds.Edit();
    cds.FieldByName(QString::fromLatin1(field)).SetValue(value);
    cds.Post();
  }
  QString Db(const QString& sql) { return db.Scalar(sql); }
};

}  // namespace

void tst_DataSetProvider::fillsFromTheQuery() {
  Fixture f;
  f.cds.Open();
  QCOMPARE(f.cds.RecordCount(), 3);
  const TField& codigo = f.cds.FieldByName(QStringLiteral("CODIGO"));
  QCOMPARE(codigo.DataType(), TFieldType::String);
  QCOMPARE(codigo.Size(), 4);
  QVERIFY(codigo.Required());
  QVERIFY(!f.cds.FieldByName(QStringLiteral("NOME")).Required());
  QCOMPARE(f.cds.FieldByName(QStringLiteral("ID")).DataType(), TFieldType::Integer);
  QCOMPARE(f.cds.FieldByName(QStringLiteral("OBS")).DataType(), TFieldType::Memo);
  QCOMPARE(codigo.Origin(), QStringLiteral("T_ITEM.CODIGO"));
  QCOMPARE(codigo.AsString(), QStringLiteral("1101"));
  QCOMPARE(f.cds.FieldByName(QStringLiteral("OBS")).AsString(), QStringLiteral("nota"));
  QVERIFY(!f.conn.q->Active());  // every row taken at once, the query closed

  // Close and open run the current command text again.
  f.cds.Close();
  // Changing CommandText while closed is enough: the next Open reruns it, so only rows 2 and 3,
  // with VALOR 20 and 30, come back, ID 2 first.
  f.cds.CommandText = QStringLiteral("SELECT * FROM T_ITEM WHERE VALOR > 15 ORDER BY ID");
  f.cds.Open();
  QCOMPARE(f.cds.RecordCount(), 2);
  QCOMPARE(f.cds.FieldByName(QStringLiteral("ID")).AsInteger(), 2);

  // A refused statement leaves the dataset closed with the server's message.
  f.cds.Close();
  f.cds.CommandText = QStringLiteral("SELECT * FROM NO_SUCH_TABLE");
  // The server refuses the unknown table; Open throws EFirebirdError and does not leave the
  // dataset half open.
  QVERIFY_THROWS_EXCEPTION(EFirebirdError, f.cds.Open());
  QVERIFY(!f.cds.Active());
}

void tst_DataSetProvider::appliesInsertUpdateDeleteWithParameters() {
  Fixture f;
  int applied = 0;
  // Runs once per ApplyUpdates call, not per row: four changes still give applied == 1.
  f.cds.AfterApplyUpdates = [&](TClientDataSet&) {
    ++applied;
    f.conn.tr->Commit();  // as the modules commit after each apply
  };
  f.cds.Open();
  // A quote, a comment marker, accented letters and a second statement; spliced into the SQL text
  // it would break or change the statement, as a parameter it arrives unchanged.
  const QString tricky = QStringLiteral("O'Brien -- ação; DROP TABLE T_ITEM");

  f.cds.Append();
  f.cds.FieldByName(QStringLiteral("ID")).SetAsInteger(4);
  f.cds.FieldByName(QStringLiteral("CODIGO")).SetAsString(QStringLiteral("6107"));
  f.cds.FieldByName(QStringLiteral("NOME")).SetAsString(tricky);
  f.cds.Post();
  f.Set(2, "NOME", tricky);                      // original NOME is null
  f.Set(1, "OBS", QStringLiteral("nota nova"));  // a memo changes but is never compared
  QVERIFY(f.cds.Locate(QStringLiteral("ID"), 3));
  f.cds.Delete();
  // One entry per touched row: insert of 4, edits of 2 and 1, delete of 3.
  QCOMPARE(f.cds.ChangeCount(), 4);

  // Values travel as parameters, never inside the statement.
  const auto delta = f.cds.Delta();
  // Called by hand so ID carries its key flags when the statement is built outside ApplyUpdates.
  f.dsp.OnUpdateData(f.cds);
  // delta[1] is the second change logged, the edit of row 2. Parameters are numbered by field
  // index (ID 0, CODIGO 1, NOME 2, OBS 3, VALOR 4): SET holds only the changed NOME as NEW_2, the
  // WHERE compares ID, CODIGO and VALOR as OLD_ values, NOME uses IS NULL since its original is
  // null, and OBS is left out.
  const auto update = f.dsp.BuildStatement(f.cds, delta[1]);
  QCOMPARE(update.SQL, QStringLiteral("UPDATE T_ITEM SET NOME = :NEW_2 WHERE ID = :OLD_0 AND "
                                      "CODIGO = :OLD_1 AND NOME IS NULL AND VALOR = :OLD_4"));
  QVERIFY(!update.SQL.contains(QStringLiteral("Brien")));

  // The argument is the number of errors allowed and the result the number that occurred; zero
  // errors also empties the log.
  QCOMPARE(f.cds.ApplyUpdates(0), 0);
  QCOMPARE(applied, 1);
  QCOMPARE(f.cds.ChangeCount(), 0);
  QCOMPARE(f.Db(QStringLiteral("SELECT NOME FROM T_ITEM WHERE ID = 4")), tricky);
  QCOMPARE(f.Db(QStringLiteral("SELECT NOME FROM T_ITEM WHERE ID = 2")), tricky);
  QCOMPARE(f.Db(QStringLiteral("SELECT OBS FROM T_ITEM WHERE ID = 1")),
           QStringLiteral("nota nova"));
  // Three rows from the fixture, plus row 4, minus row 3, leave three.
  QCOMPARE(f.Db(QStringLiteral("SELECT COUNT(*) FROM T_ITEM")), QStringLiteral("3"));
  QCOMPARE(f.Db(QStringLiteral("SELECT COUNT(*) FROM T_ITEM WHERE ID = 3")), QStringLiteral("0"));

  // Applied rows are the new originals: a further edit finds them.
  f.Set(4, "VALOR", 44);
  QCOMPARE(f.cds.ApplyUpdates(0), 0);
  QCOMPARE(f.Db(QStringLiteral("SELECT VALOR FROM T_ITEM WHERE ID = 4")), QStringLiteral("44"));
}

void tst_DataSetProvider::rowChangedByAnotherUserIsNotOverwritten_data() {
  QTest::addColumn<QString>("otherUser");
  QTest::addColumn<bool>("deleteIt");
  // Each row holds another user's committed statement and whether this dataset then deletes the
  // row instead of editing VALOR.
  QTest::newRow("edited, then edited here")
      << "UPDATE T_ITEM SET NOME = 'outro' WHERE ID = 1" << false;
  QTest::newRow("null filled in, then edited here")
      << "UPDATE T_ITEM SET NOME = 'outro' WHERE ID = 2" << false;
  QTest::newRow("deleted, then edited here") << "DELETE FROM T_ITEM WHERE ID = 1" << false;
  QTest::newRow("edited, then deleted here") << "UPDATE T_ITEM SET VALOR = 99 WHERE ID = 1" << true;
}

void tst_DataSetProvider::rowChangedByAnotherUserIsNotOverwritten() {
  QFETCH(QString, otherUser);
  QFETCH(bool, deleteIt);
  Fixture f;
  f.cds.Open();
  // The row whose NOME started null is the one the second statement touches; every other statement
  // targets row 1.
  const int id = otherUser.endsWith(QLatin1String("ID = 2")) ? 2 : 1;
  f.db.Exec(otherUser);  // another connection, committed after our load

  if (deleteIt) {
    QVERIFY(f.cds.Locate(QStringLiteral("ID"), id));
    f.cds.Delete();
  } else {
    f.Set(id, "VALOR", 77);
  }
  QStringList seen;
  // Records the message, the original ID and the update kind, so the comparison below shows which
  // row failed and how.
  f.dsp.OnUpdateError = [&](TClientDataSet&, const TUpdateRow& row, const EUpdateError& e,
                            TUpdateAction&) {
    seen << e.Message() << row.OldValue(QStringLiteral("ID")).toString()
         << QString::number(int(row.UpdateKind));
  };
  // With -1 the apply carries on past errors; the one change whose original values no longer match
  // returns 1.
  QCOMPARE(f.cds.ApplyUpdates(-1), 1);
  const QString kind = QString::number(int(deleteIt ? TUpdateKind::Delete : TUpdateKind::Modify));
  // kRecordChanged is reported when the WHERE of original values finds no row, whether the row was
  // changed or removed.
  QCOMPARE(seen, (QStringList{QString::fromLatin1(TDataSetProvider::kRecordChanged),
                              QString::number(id), kind}));
  QCOMPARE(f.cds.ChangeCount(), 1);  // the change waits in the log
  // Committing first makes any write that did happen visible to the check; VALOR must not be 77.
  f.conn.tr->Commit();
  QVERIFY(f.Db(QStringLiteral("SELECT VALOR FROM T_ITEM WHERE ID = %1").arg(id)) !=
          QStringLiteral("77"));

  // The dataset stays usable: drop the change and see the other user's data.
  f.cds.CancelUpdates();
  f.cds.Refresh();
  QCOMPARE(f.cds.ChangeCount(), 0);
}

void tst_DataSetProvider::failedApplyKeepsTheLogAndWritesNothing_data() {
  QTest::addColumn<int>("maxErrors");
  QTest::addColumn<bool>("hookRaises");
  QTest::addColumn<int>("result");  // -1: the apply raised
  QTest::addColumn<int>("changesLeft");
  QTest::addColumn<QString>("firstRowInDb");  // NOME of row 1 once committed
  // With maxErrors 0 a single error exceeds the limit, both changes stay logged and nothing is
  // written; with -1 the good edit of row 1 is applied and leaves the log, and only the refused
  // one stays.
  QTest::newRow("hook raises") << -1 << true << -1 << 2 << "Compra";
  QTest::newRow("more errors than allowed") << 0 << false << 1 << 2 << "Compra";
  QTest::newRow("errors tolerated") << -1 << false << 1 << 1 << "Nova";
}

void tst_DataSetProvider::failedApplyKeepsTheLogAndWritesNothing() {
  QFETCH(int, maxErrors);
  QFETCH(bool, hookRaises);
  QFETCH(int, result);
  QFETCH(int, changesLeft);
  QFETCH(QString, firstRowInDb);
  Fixture f;
  f.cds.Open();
  f.Set(1, "NOME", QStringLiteral("Nova"));     // fine
  // Five characters into CHAR(4): the server refuses it with a string right truncation error at
  // apply time, not at Post.
  f.Set(2, "CODIGO", QStringLiteral("12345"));  // too long for CHAR(4): the server refuses it

  int calls = 0;
  f.dsp.OnUpdateError = [&](TClientDataSet&, const TUpdateRow& row, const EUpdateError& e,
                            TUpdateAction&) {
    ++calls;
    QCOMPARE(row.NewValue(QStringLiteral("CODIGO")).toString(), QStringLiteral("12345"));
    QVERIFY2(e.Message().contains(QLatin1String("string right truncation")),
             qPrintable(e.Message()));
    if (hookRaises) throw Exception(e.Message());  // as the modules do
  };
  // A result of -1 marks the row where the hook's exception must reach the caller.
  if (result < 0) {
    try {
      f.cds.ApplyUpdates(maxErrors);
      QFAIL("the hook's error did not reach the caller");
    } catch (const Exception& e) {
      QVERIFY(e.Message().contains(QLatin1String("string right truncation")));
    }
  } else {
    QCOMPARE(f.cds.ApplyUpdates(maxErrors), result);
  }
  QCOMPARE(calls, 1);
  QCOMPARE(f.cds.ChangeCount(), changesLeft);
  // However the apply ended, the dataset is back in Browse, ready for the next edit.
  QCOMPARE(f.cds.State(), TDataSetState::Browse);
  f.conn.tr->Commit();
  QCOMPARE(f.Db(QStringLiteral("SELECT NOME FROM T_ITEM WHERE ID = 1")), firstRowInDb);

  // Fixed, the remaining changes go through.
  f.Set(2, "CODIGO", QStringLiteral("1202"));
  QCOMPARE(f.cds.ApplyUpdates(0), 0);
  f.conn.tr->Commit();
  QCOMPARE(f.Db(QStringLiteral("SELECT NOME FROM T_ITEM WHERE ID = 1")), QStringLiteral("Nova"));
  QCOMPARE(f.Db(QStringLiteral("SELECT CODIGO FROM T_ITEM WHERE ID = 2")), QStringLiteral("1202"));
}

void tst_DataSetProvider::timesFinerThanAMillisecondAreMatched_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("otherUser");
  QTest::addColumn<int>("errors");
  QTest::newRow("another column edited") << "edit" << QString() << 0;
  QTest::newRow("the time itself edited, then another column") << "edit time" << QString() << 0;
  QTest::newRow("deleted") << "delete" << QString() << 0;
  // Only the last digit differs: still someone else's change.
  QTest::newRow("last digit changed by another user")
      << "edit"
      << "UPDATE T_HORA SET QUANDO = '2021-05-06 10:20:30.1235' WHERE ID = 1" << 1;
}

// Another tool wrote 1/10000 s digits; the row must still be found by its original values.
void tst_DataSetProvider::timesFinerThanAMillisecondAreMatched() {
  QFETCH(QString, action);
  QFETCH(QString, otherUser);
  QFETCH(int, errors);
  TestDatabase db(false);
  db.Exec(QStringList{
      QStringLiteral("CREATE TABLE T_HORA (ID INTEGER NOT NULL PRIMARY KEY, QUANDO TIMESTAMP, "
                     "HORA TIME, NOME VARCHAR(20))"),
      QStringLiteral("INSERT INTO T_HORA VALUES (1, '2021-05-06 10:20:30.1234', '08:15:00.5678', "
                     "'antes')"),
  });
  TestDatabase::Connection conn = db.Connect();
  conn.q->SetSQL(QStringLiteral("SELECT * FROM T_HORA"));
  TDataSetProvider dsp;
  dsp.SetDataSet(conn.q.get());
  // The same key flags as Fixture, so ID stays in the WHERE alongside the time columns.
  dsp.OnUpdateData = [](TClientDataSet& d) {
    d.FieldByName(QStringLiteral("ID")).SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
  };
  int failed = 0;
  dsp.OnUpdateError = [&](TClientDataSet&, const TUpdateRow&, const EUpdateError& e,
                          TUpdateAction&) {
    QCOMPARE(e.Message(), QString::fromLatin1(TDataSetProvider::kRecordChanged));
    ++failed;
  };
  TClientDataSet cds;
  cds.SetProvider(&dsp);
  // Commits after each apply so db.Scalar sees every write.
  cds.AfterApplyUpdates = [&](TClientDataSet&) { conn.tr->Commit(); };
  cds.Open();
  // The other user's change lands after the dataset has loaded, so its originals are stale.
  if (!otherUser.isEmpty()) db.Exec(otherUser);
  // T_HORA has one row, so no Locate is needed; each call logs one change and applies it with no
  // error limit, returning the number of failed rows.
  auto edit = [&](const char* field, const QVariant& value) {
    cds.Edit();
    cds.FieldByName(QString::fromLatin1(field)).SetValue(value);
    cds.Post();
    return cds.ApplyUpdates(-1);
  };
  const QString quando = QStringLiteral("SELECT CAST(QUANDO AS VARCHAR(30)) FROM T_HORA");
  if (action == QLatin1String("delete")) {
    // The DELETE must find the row by QUANDO .1234 and HORA .5678 among its original values; a
    // count of zero proves it did.
    cds.Delete();
    QCOMPARE(cds.ApplyUpdates(-1), errors);
    QCOMPARE(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM T_HORA")), QStringLiteral("0"));
    return;
  }
  if (action == QLatin1String("edit time")) {
    // 600 ms is stored as .6000; the next edit then matches on this new value, proving applied
    // values become the originals.
    QCOMPARE(edit("QUANDO", QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5, 600))), 0);
    QCOMPARE(db.Scalar(quando), QStringLiteral("2022-01-02 03:04:05.6000"));
  }
  QCOMPARE(edit("NOME", QStringLiteral("depois")), errors);
  QCOMPARE(failed, errors);
  // After a refused edit nothing was written, so the column checks below would not apply.
  if (errors) return;
  QCOMPARE(db.Scalar(QStringLiteral("SELECT NOME FROM T_HORA")), QStringLiteral("depois"));
  // HORA was never edited, yet its ten-thousandths survive every UPDATE of the row.
  QCOMPARE(db.Scalar(QStringLiteral("SELECT CAST(HORA AS VARCHAR(20)) FROM T_HORA")),
           QStringLiteral("08:15:00.5678"));
  if (action == QLatin1String("edit"))
    QCOMPARE(db.Scalar(quando), QStringLiteral("2021-05-06 10:20:30.1234"));
}

void tst_DataSetProvider::numbersReadAsStoredAndFoundAgain_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("read");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold; DOUBLE PRECISION reads back the
  // nearest double, while BIGINT keeps it exactly.
  const struct {
    const char* type;
    const char* stored;
    const char* read;
  } rows[] = {
      {"NUMERIC(15,2)", "0.07", "0.07"},
      {"NUMERIC(15,2)", "1234567.89", "1234567.89"},
      {"NUMERIC(15,2)", "-0.01", "-0.01"},
      {"NUMERIC(15,2)", "5000000000", "5000000000"},
      {"NUMERIC(18,4)", "0.07", "0.07"},
      {"NUMERIC(18,4)", "98765.4321", "98765.4321"},
      {"NUMERIC(18,4)", "-0.01", "-0.01"},
      {"NUMERIC(18,4)", "5000000000", "5000000000"},
      {"DOUBLE PRECISION", "0.07", "0.07"},
      {"DOUBLE PRECISION", "1234567.89", "1234567.89"},
      {"DOUBLE PRECISION", "9007199254740993", "9007199254740992"},  // the nearest double
      {"BIGINT", "9007199254740993", "9007199254740993"},
      {"BIGINT", "5000000000", "5000000000"},
  };
  // Each row is named by column type and stored literal.
  for (const auto& r : rows)
    QTest::addRow("%s %s", r.type, r.stored)
        << QString::fromLatin1(r.type) << QString::fromLatin1(r.stored)
        << QString::fromLatin1(r.read);
}

// The value shows as the decimal the column holds, and as an original value in the WHERE
// of an update of another column it finds its row.
void tst_DataSetProvider::numbersReadAsStoredAndFoundAgain() {
  QFETCH(QString, type);
  QFETCH(QString, stored);
  QFETCH(QString, read);
  TestDatabase db(false);
  db.Exec(
      QStringList{QStringLiteral("CREATE TABLE T_NUM (ID INTEGER NOT NULL PRIMARY KEY, V %1, NOTA "
                                 "VARCHAR(10))")
                      .arg(type),
                  QStringLiteral("INSERT INTO T_NUM VALUES (1, %1, 'a')").arg(stored)});
  auto conn = db.Connect();
  conn.q->SetSQL(QStringLiteral("SELECT ID, V, NOTA FROM T_NUM"));
  TDataSetProvider dsp;
  dsp.SetDataSet(conn.q.get());
  TClientDataSet cds;
  cds.SetProvider(&dsp);
  cds.Open();
  const QVariant v = cds.FieldByName(QStringLiteral("V")).Value();
  // Doubles are printed in fixed notation with the shortest digits that still round-trip, so 0.07
  // reads as 0.07 and 5000000000 has no exponent; every other value type is compared through
  // toString.
  const QString text = v.typeId() == QMetaType::Double
                           ? QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest)
                           : v.toString();
  QCOMPARE(text, read);
  cds.Edit();
  cds.FieldByName(QStringLiteral("NOTA")).SetAsString(QStringLiteral("b"));
  cds.Post();
  // V is in the WHERE as an original value, so zero errors means the value read back still equals
  // what the column holds.
  QCOMPARE(cds.ApplyUpdates(0), 0);
  conn.tr->Commit();
  // Selecting by the stored literal confirms that exactly this row took the new NOTA.
  QCOMPARE(db.Scalar(QStringLiteral("SELECT NOTA FROM T_NUM WHERE V = %1").arg(stored)),
           QStringLiteral("b"));
}

// Bytes such as 0x81 have no character in Windows-1252 but may sit in a suite's table: the
// row is read, found again by its original value and written, the byte kept.
void tst_DataSetProvider::unassignedWin1252BytesAreReadAndWritten() {
  Fixture f;
  // Three characters, the middle one with no Windows-1252 character.
  const QString nome = QStringLiteral("a") + QChar(0x81) + QStringLiteral("b");
  f.db.Exec(QStringLiteral("UPDATE T_ITEM SET NOME = '%1' WHERE ID = 1").arg(nome));
  // Three octets: each character, 0x81 included, is stored as one byte.
  QCOMPARE(f.Db(QStringLiteral("SELECT OCTET_LENGTH(NOME) FROM T_ITEM WHERE ID = 1")),
           QStringLiteral("3"));
  f.cds.Open();
  QVERIFY(f.cds.Locate(QStringLiteral("ID"), 1));
  QCOMPARE(f.cds.FieldByName(QStringLiteral("NOME")).AsString(), nome);
  // Editing VALOR puts the original NOME, with its 0x81, in the WHERE; zero errors means it was
  // matched byte for byte.
  f.Set(1, "VALOR", 11);
  QCOMPARE(f.cds.ApplyUpdates(0), 0);
  // 0x8D and 0x9D also have no Windows-1252 character; this time they are written as new values.
  const QString outro = QChar(0x8D) + QStringLiteral("x") + QChar(0x9D);
  f.Set(1, "NOME", outro);
  QCOMPARE(f.cds.ApplyUpdates(0), 0);
  f.conn.tr->Commit();
  QCOMPARE(f.Db(QStringLiteral("SELECT VALOR FROM T_ITEM WHERE ID = 1")), QStringLiteral("11"));
  QCOMPARE(f.Db(QStringLiteral("SELECT NOME FROM T_ITEM WHERE ID = 1")), outro);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, enough for database work with no windows.
QTEST_GUILESS_MAIN(tst_DataSetProvider)
#include "tst_DataSetProvider.moc"
