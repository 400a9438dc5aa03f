/*
 * Exercises the in-memory TClientDataSet through Qt Test: each slot builds its own dataset, opens
 * it with CreateDataSet or Open, and drives rows through Append, Edit, Post, Cancel and Delete
 * while checking state, events, order, the change log and field conversions. The helpers in the
 * anonymous namespace share one pattern: Add appends and posts a whole row, Codes walks the rows
 * in current order, and ErrorOf turns a thrown Exception into its message so failures can be
 * compared as text. init runs before every slot and fixes Brazilian Portuguese format settings,
 * which the display-text expectations such as '1.101' depend on. The last test plugs in its own
 * TDataSource to check how ApplyUpdates trims the change log.
 */
#include <QSignalSpy>
#include <QTest>

#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"

// The in-memory dataset; no database involved.
class tst_ClientDataSet : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void statesAndEventsInOrder();
  void failedAfterPostLeavesRowPostedAndEditable();
  void requiredFieldMustHaveAValue();
  void uniqueIndexRaisesKeyViolation();
  void locate_data();
  void locate();
  void locateFollowsEditsAndDeletes();
  void indexOrder();
  void changeLog();
  void closeAndReopenKeepFieldsAndAttributes();
  void fieldConversions();
  void displayText();
  void dataSourceFillsAndNamesTheRowsWritten();
};

namespace {

// CODIGO integer (required), DESCRICAO text: the shape of the amendment lists.
void Define(TClientDataSet& ds) {
  // Clearing first lets Define be called on a dataset that already has definitions without adding
  // them twice.
  ds.FieldDefs.Clear();
  // The fourth argument marks CODIGO required, so Post refuses a row while it is null, as
  // requiredFieldMustHaveAValue shows.
  ds.FieldDefs.Add(QStringLiteral("CODIGO"), TFieldType::Integer, 0, true);
  ds.FieldDefs.Add(QStringLiteral("DESCRICAO"), TFieldType::String, 500);
}

// If Post throws, the row stays in Insert, so callers that expect a failure must Cancel
// afterwards, as uniqueIndexRaisesKeyViolation does.
void Add(TClientDataSet& ds, int codigo, const QString& descricao) {
  ds.Append();
  ds.FieldByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(descricao);
  ds.Post();
}

// The loop leaves the cursor on the last row with Eof true, so callers that need a particular
// current row must move again afterwards.
QList<int> Codes(TClientDataSet& ds) {
  QList<int> out;
  for (ds.First(); !ds.Eof(); ds.Next())
    out << ds.FieldByName(QStringLiteral("CODIGO")).AsInteger();
  return out;
}

// Returns an empty string when fn throws nothing, so a check for success tests isEmpty; exceptions
// not derived from Exception pass through.
QString ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

}  // namespace

void tst_ClientDataSet::init() {
  // pt-BR uses '.' as the thousands separator, which is why displayText expects 1101 to show as
  // '1.101'.
  SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)));
}

void tst_ClientDataSet::statesAndEventsInOrder() {
  TClientDataSet ds;
  Define(ds);
  QStringList log;
  // rec builds a handler that only logs its name; name points to a string literal, so capturing
  // the pointer stays valid for the whole test.
  auto rec = [&log](const char* name) { return [&log, name](TClientDataSet&) { log << name; }; };
  ds.BeforeInsert = rec("BeforeInsert");
  // OnNewRecord runs while the row is already in Insert, so it may set fields; the check after
  // Append then sees the 1 it wrote.
  ds.OnNewRecord = [&log](TClientDataSet& d) {
    log << "OnNewRecord";
    d.FieldByName(QStringLiteral("CODIGO")).SetAsInteger(1);  // defaults go in here
  };
  ds.AfterInsert = rec("AfterInsert");
  ds.BeforeEdit = rec("BeforeEdit");
  ds.AfterEdit = rec("AfterEdit");
  ds.BeforePost = rec("BeforePost");
  ds.AfterPost = rec("AfterPost");
  ds.BeforeCancel = rec("BeforeCancel");
  ds.AfterCancel = rec("AfterCancel");
  ds.BeforeDelete = rec("BeforeDelete");
  ds.AfterDelete = rec("AfterDelete");
  ds.AfterClose = rec("AfterClose");

  // Opening with no rows gives Browse with both Eof and Bof true.
  ds.CreateDataSet();
  QCOMPARE(ds.State(), TDataSetState::Browse);
  QVERIFY(ds.IsEmpty() && ds.Eof() && ds.Bof());

  ds.Append();
  QCOMPARE(ds.State(), TDataSetState::Insert);
  QCOMPARE(ds.FieldByName(QStringLiteral("CODIGO")).AsInteger(), 1);
  ds.Post();
  QCOMPARE(ds.State(), TDataSetState::Browse);
  ds.Edit();
  QCOMPARE(ds.State(), TDataSetState::Edit);
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("x"));
  ds.Cancel();
  QVERIFY(ds.FieldByName(QStringLiteral("DESCRICAO")).IsNull());  // the edit is gone
  ds.Delete();
  QVERIFY(ds.IsEmpty());
  ds.Close();
  QVERIFY(!ds.Active());

  // Only hooked events appear, each Before followed by its After; the successful Post after Append
  // fires no Edit events in between.
  const QStringList expected{"BeforeInsert", "OnNewRecord",  "AfterInsert", "BeforePost",
                             "AfterPost",    "BeforeEdit",   "AfterEdit",   "BeforeCancel",
                             "AfterCancel",  "BeforeDelete", "AfterDelete", "AfterClose"};
  QCOMPARE(log, expected);

  // Setting a field outside edit and insert is refused.
  ds.CreateDataSet();
  Add(ds, 5, QStringLiteral("a"));
  // After Close and a fresh CreateDataSet the posted row sits in Browse, so a direct field write
  // throws instead of changing it.
  QCOMPARE(ErrorOf([&] { ds.FieldByName(QStringLiteral("CODIGO")).SetAsInteger(6); }),
           QStringLiteral("Dataset not in edit or insert mode"));
}

void tst_ClientDataSet::failedAfterPostLeavesRowPostedAndEditable() {
  // The modules' pattern: apply in AfterPost; on failure go back to edit and abort.
  TClientDataSet ds;
  Define(ds);
  ds.CreateDataSet();
  Add(ds, 1, QStringLiteral("um"));
  // AfterPost runs once the row is stored; the handler reopens Edit and throws EAbort, which Post
  // lets through to the caller.
  ds.AfterPost = [](TClientDataSet& d) {
    d.Edit();
    Abort();
  };
  ds.Edit();
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("UM"));
  QVERIFY_THROWS_EXCEPTION(EAbort, ds.Post());
  // The row keeps its posted value and is in Edit again, ready for another try.
  QCOMPARE(ds.State(), TDataSetState::Edit);
  QCOMPARE(ds.FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("UM"));
  // Cleared so that no later Post runs the aborting handler.
  ds.AfterPost = nullptr;
  ds.Cancel();
  // Cancel falls back to the posted 'UM', not the original 'um', because the Edit opened in
  // AfterPost started from the stored row.
  QCOMPARE(ds.FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("UM"));
}

void tst_ClientDataSet::requiredFieldMustHaveAValue() {
  TClientDataSet ds;
  Define(ds);
  ds.CreateDataSet();
  ds.Append();
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("sem código"));
  // The required check throws before storing, keeping the DESCRICAO already typed.
  QCOMPARE(ErrorOf([&] { ds.Post(); }), QStringLiteral("Field 'CODIGO' must have a value"));
  QCOMPARE(ds.State(), TDataSetState::Insert);  // still there to be completed

  // "" in a number field is no value either; BeforePost may still fill it.
  ds.FieldByName(QStringLiteral("CODIGO")).SetAsString(QString());
  // BeforePost runs before the required check, so a value set here satisfies it.
  ds.BeforePost = [](TClientDataSet& d) {
    d.FieldByName(QStringLiteral("CODIGO")).SetAsInteger(7);
  };
  ds.Post();
  QCOMPARE(ds.RecordCount(), 1);

  // The message names the display label when there is one.
  ds.BeforePost = nullptr;
  // The label stays on the field, so it applies to the next Append as well.
  ds.FieldByName(QStringLiteral("CODIGO")).SetDisplayLabel(QStringLiteral("Código"));
  ds.Append();
  QCOMPARE(ErrorOf([&] { ds.Post(); }), QStringLiteral("Field 'Código' must have a value"));
}

void tst_ClientDataSet::uniqueIndexRaisesKeyViolation() {
  TClientDataSet ds;
  Define(ds);
  // An index added before CreateDataSet is in force from the first Post; ixUnique makes Post
  // compare CODIGO with the other rows.
  ds.AddIndex(QStringLiteral("IND_CODIGO"), QStringLiteral("CODIGO"), ixUnique);
  ds.CreateDataSet();
  Add(ds, 1101, QStringLiteral("a"));
  Add(ds, 1102, QStringLiteral("b"));

  // The duplicate row stays in Insert after the throw until the Cancel below drops it.
  QCOMPARE(ErrorOf([&] { Add(ds, 1101, QStringLiteral("dup")); }),
           QStringLiteral("Key violation."));
  ds.Cancel();
  QCOMPARE(ds.RecordCount(), 2);

  QVERIFY(ds.Locate(QStringLiteral("CODIGO"), 1102));
  ds.Edit();
  ds.FieldByName(QStringLiteral("CODIGO")).SetAsInteger(1101);
  // An edit is checked the same way and stays in Edit, so the key can be set back.
  QCOMPARE(ErrorOf([&] { ds.Post(); }), QStringLiteral("Key violation."));
  ds.FieldByName(QStringLiteral("CODIGO")).SetAsInteger(1102);  // its own key is fine
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("B"));
  ds.Post();

  // The freed key can be taken once its row moved away or went.
  ds.Delete();
  // Delete freed 1102, so this Add goes through without error.
  Add(ds, 1102, QStringLiteral("again"));

  // A unique index over data that already repeats is refused and not kept.
  ds.AddIndex(QStringLiteral("IND_NOME"), QStringLiteral("DESCRICAO"));
  Add(ds, 1103, QStringLiteral("a"));
  QCOMPARE(ErrorOf([&] {
             // Re-adding IND_NOME as unique fails on the two 'a' rows; the earlier non-unique
             // definition remains, so two indexes stay and the last still has no options.
             ds.AddIndex(QStringLiteral("IND_NOME"), QStringLiteral("DESCRICAO"), ixUnique);
           }),
           QStringLiteral("Key violation."));
  QCOMPARE(ds.IndexDefs().size(), std::size_t(2));
  QCOMPARE(ds.IndexDefs().back().Options, TIndexOptions(0));
}

void tst_ClientDataSet::locate_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QVariant>("value");
  QTest::addColumn<bool>("caseInsensitive");
  QTest::addColumn<int>("found");  // code of the row found, 0: none

  // Rows are 5102 Venda, 1102 COMPRA and 1101 Compra; the cursor is parked on 5102, last in CODIGO
  // order, and a miss must leave it there.
  QTest::newRow("text, same case") << "DESCRICAO" << QVariant("Venda") << false << 5102;
  QTest::newRow("text, other case, ignoring") << "DESCRICAO" << QVariant("VENDA") << true << 5102;
  QTest::newRow("text, other case, exact") << "DESCRICAO" << QVariant("VENDA") << false << 0;
  // The text is converted to the field's integer type before comparing.
  QTest::newRow("integer given as text") << "CODIGO" << QVariant("1101") << true << 1101;
  // Ignoring case, both 1101 Compra and 1102 COMPRA match; in CODIGO order 1101 comes first.
  QTest::newRow("first of equal rows in index order")
      << "DESCRICAO" << QVariant("compra") << true << 1101;
  QTest::newRow("missing") << "CODIGO" << QVariant(9999) << false << 0;
  // A value that cannot convert to integer finds nothing rather than throwing.
  QTest::newRow("value the field cannot hold") << "CODIGO" << QVariant("abc") << false << 0;
}

void tst_ClientDataSet::locate() {
  QFETCH(QString, field);
  QFETCH(QVariant, value);
  QFETCH(bool, caseInsensitive);
  QFETCH(int, found);
  TClientDataSet ds;
  Define(ds);
  ds.CreateDataSet();
  // With the order set before the rows are added, Last lands on 5102, which is the expected row
  // when nothing is found.
  ds.SetIndexFieldNames(QStringLiteral("CODIGO"));
  Add(ds, 5102, QStringLiteral("Venda"));
  Add(ds, 1102, QStringLiteral("COMPRA"));
  Add(ds, 1101, QStringLiteral("Compra"));
  ds.Last();
  QCOMPARE(ds.Locate(field, value, caseInsensitive), found != 0);
  QCOMPARE(ds.FieldByName(QStringLiteral("CODIGO")).AsInteger(), found ? found : 5102);
}

void tst_ClientDataSet::locateFollowsEditsAndDeletes() {
  TClientDataSet ds;
  Define(ds);
  ds.CreateDataSet();
  // 100 rows, codes 1000 to 1099 with DESCRICAO 'T1000' to 'T1099'.
  for (int c = 1000; c < 1100; ++c) Add(ds, c, QStringLiteral("T%1").arg(c));
  QVERIFY(ds.Locate(QStringLiteral("DESCRICAO"), QStringLiteral("t1050"), true));
  ds.Edit();
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("novo"));
  ds.Post();
  // The search sees the posted new value, not the old one.
  QVERIFY(!ds.Locate(QStringLiteral("DESCRICAO"), QStringLiteral("t1050"), true));
  QVERIFY(ds.Locate(QStringLiteral("DESCRICAO"), QStringLiteral("NOVO"), true));
  QCOMPARE(ds.FieldByName(QStringLiteral("CODIGO")).AsInteger(), 1050);
  ds.Delete();
  // The deleted row no longer answers a search.
  QVERIFY(!ds.Locate(QStringLiteral("DESCRICAO"), QStringLiteral("novo"), true));
  Add(ds, 2000, QStringLiteral("Novo"));
  // A newly added row is found too; 'Novo' matches 'novo' because case is ignored.
  QVERIFY(ds.Locate(QStringLiteral("DESCRICAO"), QStringLiteral("novo"), true));
  QCOMPARE(ds.FieldByName(QStringLiteral("CODIGO")).AsInteger(), 2000);
}

void tst_ClientDataSet::indexOrder() {
  TClientDataSet ds;
  Define(ds);
  // A descending index defined before open; it does not order rows until SetIndexName chooses it.
  ds.AddIndex(QStringLiteral("IND_DESC"), QStringLiteral("CODIGO"), ixDescending);
  ds.CreateDataSet();
  // Ascending by CODIGO, so each posted row takes its sorted place whatever the insertion order.
  ds.SetIndexFieldNames(QStringLiteral("CODIGO"));
  Add(ds, 3, QStringLiteral("c"));
  Add(ds, 1, QStringLiteral("a"));
  QCOMPARE(ds.RecNo(), 1);  // the posted row is current, in its sorted place
  Add(ds, 2, QStringLiteral("b"));
  QCOMPARE(Codes(ds), (QList<int>{1, 2, 3}));

  // An edit of the key moves the row and keeps it current.
  ds.First();
  // Code 1 becomes 4 and the row moves to the end; RecNo 3 shows the cursor followed it.
  ds.Edit();
  ds.FieldByName(QStringLiteral("CODIGO")).SetAsInteger(4);
  ds.Post();
  QCOMPARE(ds.RecNo(), 3);
  QCOMPARE(Codes(ds), (QList<int>{2, 3, 4}));

  // Choosing a named index clears IndexFieldNames, and the descending index reverses the order to
  // 4, 3, 2.
  ds.SetIndexName(QStringLiteral("IND_DESC"));
  QVERIFY(ds.IndexFieldNames().isEmpty());
  QCOMPARE(Codes(ds), (QList<int>{4, 3, 2}));
  // An unknown field throws and leaves the named index in force.
  QCOMPARE(ErrorOf([&] { ds.SetIndexFieldNames(QStringLiteral("NADA")); }),
           QStringLiteral("Field 'NADA' not found"));
  QCOMPARE(ds.IndexName(), QStringLiteral("IND_DESC"));  // unchanged by the failure

  // Eof/Bof as a loop sees them.
  ds.Last();
  // Eof is already true on the last row, not only after stepping past it; Next there does not
  // move, so CODIGO stays 2.
  QVERIFY(ds.Eof());
  ds.Next();
  QVERIFY(ds.Eof());
  QCOMPARE(ds.FieldByName(QStringLiteral("CODIGO")).AsInteger(), 2);
  ds.First();
  QVERIFY(ds.Bof() && !ds.Eof());

  // Filters are kept as properties; an expression is refused rather than ignored.
  ds.SetFilter(QStringLiteral("CODIGO > 2"));
  QCOMPARE(ErrorOf([&] { ds.SetFiltered(true); }),
           QStringLiteral("Filter expressions are not supported"));
  // Both are cleared so the dataset ends unfiltered.
  ds.SetFilter(QString());
  ds.SetFiltered(false);
}

void tst_ClientDataSet::changeLog() {
  TClientDataSet ds;
  Define(ds);
  ds.CreateDataSet();
  ds.SetLogChanges(false);  // rows final at once, as in the amendment lists
  Add(ds, 1, QStringLiteral("um"));
  Add(ds, 2, QStringLiteral("dois"));
  Add(ds, 3, QStringLiteral("três"));
  // With logging off, posts are not logged, so the count is 0.
  QCOMPARE(ds.ChangeCount(), 0);
  ds.SetLogChanges(true);

  QVERIFY(ds.Locate(QStringLiteral("CODIGO"), 1));
  ds.Edit();
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("UM"));
  ds.Post();
  ds.Edit();  // a second edit of the same row stays one change with its first original
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("Um"));
  ds.Post();
  // OldValue gives the value from before the first logged edit, 'um', not the intermediate 'UM'.
  QCOMPARE(ds.FieldByName(QStringLiteral("DESCRICAO")).OldValue().toString(), QStringLiteral("um"));
  QVERIFY(ds.Locate(QStringLiteral("CODIGO"), 2));
  ds.Delete();
  Add(ds, 4, QStringLiteral("quatro"));
  Add(ds, 5, QStringLiteral("cinco"));
  ds.Delete();  // an insert deleted again leaves nothing to write
  QVERIFY(ds.Locate(QStringLiteral("CODIGO"), 3));
  ds.Edit();
  ds.Post();  // nothing changed: nothing logged

  // Three entries: the modify of 1, the delete of 2 and the insert of 4; rows 5 and 3 leave none.
  const auto delta = ds.Delta();
  QCOMPARE(delta.size(), std::size_t(3));
  QCOMPARE(delta[0].UpdateKind, TUpdateKind::Modify);
  QCOMPARE(delta[0].OldValue(QStringLiteral("DESCRICAO")).toString(), QStringLiteral("um"));
  QCOMPARE(delta[0].NewValue(QStringLiteral("DESCRICAO")).toString(), QStringLiteral("Um"));
  // Changed takes a field position: 0 is CODIGO, unchanged, 1 is DESCRICAO.
  QVERIFY(!delta[0].Changed(0) && delta[0].Changed(1));
  QCOMPARE(delta[1].UpdateKind, TUpdateKind::Delete);
  QCOMPARE(delta[1].OldValue(QStringLiteral("CODIGO")).toInt(), 2);
  QCOMPARE(delta[2].UpdateKind, TUpdateKind::Insert);
  QCOMPARE(delta[2].NewValue(QStringLiteral("CODIGO")).toInt(), 4);

  // Every logged change is reverted: row 1 back to 'um', row 2 restored and row 4 removed.
  ds.CancelUpdates();
  QCOMPARE(ds.ChangeCount(), 0);
  QCOMPARE(Codes(ds), (QList<int>{1, 2, 3}));
  QVERIFY(ds.Locate(QStringLiteral("CODIGO"), 1));
  QCOMPARE(ds.FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("um"));

  ds.Edit();
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("UM"));
  ds.Post();
  // The current values are kept and the log emptied.
  ds.MergeChangeLog();
  QCOMPARE(ds.ChangeCount(), 0);
  QCOMPARE(ds.FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("UM"));

  // Without a provider there is nowhere to apply to; an empty log is no error.
  QCOMPARE(ds.ApplyUpdates(-1), 0);
  ds.Edit();
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("x"));
  // ApplyUpdates posts the pending edit first, then finds no provider and throws.
  QCOMPARE(ErrorOf([&] { ds.ApplyUpdates(0); }), QStringLiteral("Missing data provider"));
  QCOMPARE(ds.State(), TDataSetState::Browse);  // the pending edit was posted first
}

void tst_ClientDataSet::closeAndReopenKeepFieldsAndAttributes() {
  TClientDataSet ds;
  Define(ds);
  // Attributes given before the first open, as the modules do at creation.
  ds.FieldAttributes(QStringLiteral("codigo")).DisplayFormat = QStringLiteral("###,##0");
  ds.CreateDataSet();
  // The pointer is kept across Close and Open; the checks below rely on the dataset reusing the
  // same TField.
  TField* codigo = &ds.FieldByName(QStringLiteral("CODIGO"));
  QCOMPARE(codigo->DisplayFormat(), QStringLiteral("###,##0"));
  Add(ds, 1101, QStringLiteral("a"));
  codigo->SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);

  ds.Close();
  QVERIFY(!ds.Active() && ds.IsEmpty());
  // The field object outlives Close but refuses to read values.
  QCOMPARE(ErrorOf([&] { codigo->AsInteger(); }),
           QStringLiteral("Cannot perform this operation on a closed dataset"));
  ds.Open();  // field definitions alone: open and empty
  QVERIFY(ds.Active() && ds.IsEmpty());
  QCOMPARE(&ds.FieldByName(QStringLiteral("CODIGO")), codigo);  // same object after reopen
  QCOMPARE(codigo->ProviderFlags(), TProviderFlags(pfInUpdate | pfInWhere | pfInKey));

  // A second fill starts from scratch.
  Add(ds, 1, QStringLiteral("a"));
  // Rows and change log go together, so the next Add is the only row.
  ds.EmptyDataSet();
  QVERIFY(ds.IsEmpty());
  QCOMPARE(ds.ChangeCount(), 0);
  Add(ds, 2, QStringLiteral("b"));
  QCOMPARE(ds.RecordCount(), 1);

  // After-close handlers may clear filter and order even while closed.
  ds.SetIndexFieldNames(QStringLiteral("DESCRICAO"));
  ds.AfterClose = [](TClientDataSet& d) {
    d.SetFilter(QString());
    d.SetFiltered(false);
    d.SetIndexFieldNames(QString());
  };
  // AfterClose runs once the dataset is closed, and the setters still work in that state.
  ds.Close();
  QVERIFY(ds.IndexFieldNames().isEmpty());
}

void tst_ClientDataSet::fieldConversions() {
  TClientDataSet ds;
  // Fields defined directly: a 4-character text, a date-time and a SmallInt beside the integer.
  ds.FieldDefs.Add(QStringLiteral("I"), TFieldType::Integer);
  ds.FieldDefs.Add(QStringLiteral("S"), TFieldType::String, 4);
  ds.FieldDefs.Add(QStringLiteral("D"), TFieldType::DateTime);
  ds.FieldDefs.Add(QStringLiteral("SI"), TFieldType::SmallInt);
  ds.CreateDataSet();
  ds.Append();
  // Lookup ignores case: 'i' finds the field defined as 'I'.
  TField& i = ds.FieldByName(QStringLiteral("i"));
  TField& s = ds.FieldByName(QStringLiteral("S"));
  TField& d = ds.FieldByName(QStringLiteral("D"));

  i.SetAsString(QStringLiteral(" 1 "));  // the first digit of a code, as text
  // Surrounding spaces are dropped before parsing.
  QCOMPARE(i.Value(), QVariant(1));
  i.SetAsString(QString());  // an empty user code stores null
  QVERIFY(i.IsNull());
  // A null integer reads as 0.
  QCOMPARE(i.AsInteger(), 0);
  QCOMPARE(ErrorOf([&] { i.SetAsString(QStringLiteral("ADM")); }),
           QStringLiteral("'ADM' is not a valid integer value"));
  // The SmallInt field refuses 40000; only that some message comes back is checked.
  QVERIFY(!ErrorOf([&] { ds.FieldByName(QStringLiteral("SI")).SetAsInteger(40000); }).isEmpty());

  // An integer written to a text field is stored as its digits and reads back as the number.
  s.SetAsInteger(1101);
  QCOMPARE(s.AsString(), QStringLiteral("1101"));
  QCOMPARE(s.AsInteger(), 1101);
  s.SetAsString(QString());
  QVERIFY(!s.IsNull());  // an empty text is a value in a text field

  const QDateTime now(QDate(2022, 6, 1), QTime(14, 5, 9));
  d.SetAsDateTime(now);
  QCOMPARE(d.AsDateTime(), now);
  // A time alone is stored on 1899-12-30 with that time, as the check below shows.
  d.SetValue(now.time());  // a time of day only
  QCOMPARE(d.AsDateTime(), QDateTime(QDate(1899, 12, 30), now.time()));
  // A date alone is stored at midnight.
  d.SetValue(now.date());
  QCOMPARE(d.AsDateTime(), QDateTime(now.date(), QTime(0, 0)));
  d.Clear();
  QVERIFY(d.IsNull());
  // A null date-time reads back as an invalid QDateTime.
  QVERIFY(!d.AsDateTime().isValid());
}

void tst_ClientDataSet::displayText() {
  TClientDataSet ds;
  ds.FieldDefs.Add(QStringLiteral("CODIGO"), TFieldType::Integer);
  ds.FieldDefs.Add(QStringLiteral("CFA_CODIGO"), TFieldType::String, 4);
  ds.CreateDataSet();
  ds.FieldByName(QStringLiteral("CODIGO")).SetDisplayFormat(QStringLiteral("###,##0"));
  ds.FieldByName(QStringLiteral("CFA_CODIGO")).SetEditMask(QStringLiteral("0\\.000;0;_"));
  ds.Append();
  // A null field shows empty text, not a formatted 0.
  QCOMPARE(ds.FieldByName(QStringLiteral("CODIGO")).DisplayText(), QString());
  ds.FieldByName(QStringLiteral("CODIGO")).SetAsInteger(1101);
  ds.FieldByName(QStringLiteral("CFA_CODIGO")).SetAsString(QStringLiteral("5102"));
  ds.Post();
  // The format groups thousands with the pt-BR '.', while AsString keeps the plain digits.
  QCOMPARE(ds.FieldByName(QStringLiteral("CODIGO")).DisplayText(), QStringLiteral("1.101"));
  QCOMPARE(ds.FieldByName(QStringLiteral("CODIGO")).AsString(), QStringLiteral("1101"));
  // The mask puts a dot after the first digit on display only; the stored value has none, as
  // AsString shows.
  QCOMPARE(ds.FieldByName(QStringLiteral("CFA_CODIGO")).DisplayText(), QStringLiteral("5.102"));
  QCOMPARE(ds.FieldByName(QStringLiteral("CFA_CODIGO")).AsString(), QStringLiteral("5102"));
  // A short value leaves the mask's blank character.
  QCOMPARE(ds.FieldByName(QStringLiteral("CFA_CODIGO")).FormatValue(QStringLiteral("51")),
           QStringLiteral("5.1__"));
}

namespace {

// A source of our own: two rows on open; of a change log it writes the rows whose CODIGO is
// even and refuses the others.
struct EvenSource : TDataSource {
  // Counts calls so the test can tell whether the source was asked at all.
  int applies = 0;
  // Ignores its argument and returns two rows with CODIGO required and DESCRICAO 500 long; the
  // dataset takes its fields from these definitions, since the test defines none.
  TDataPacket GetRecords(const QString&) override {
    TDataPacket p;
    p.Fields.push_back({QStringLiteral("CODIGO"), TFieldType::Integer, 0, 0, true, {}, {}});
    p.Fields.push_back({QStringLiteral("DESCRICAO"), TFieldType::String, 500, 0, false, {}, {}});
    p.Rows = {{1101, QStringLiteral("Compra")}, {5102, QStringLiteral("Venda")}};
    return p;
  }
  TApplyResult ApplyUpdates(TClientDataSet& ds, int) override {
    ++applies;
    TApplyResult r;
    // Each delta row is judged on its new CODIGO; written rows are reported by RecordId and the
    // rest counted as errors.
    for (const TUpdateRow& row : ds.Delta()) {
      if (row.NewValue(QStringLiteral("CODIGO")).toInt() % 2 == 0)
        r.Written.push_back(row.RecordId);
      else
        ++r.Errors;
    }
    return r;
  }
};

}  // namespace

// The dataset takes its rows from the source and drops from its log only the rows the source
// names as written.
void tst_ClientDataSet::dataSourceFillsAndNamesTheRowsWritten() {
  EvenSource source;
  TClientDataSet ds;
  ds.SetProvider(&source);
  // Open with a provider fills the rows from GetRecords.
  ds.Open();
  QCOMPARE(Codes(ds), (QList<int>{1101, 5102}));
  // Each code goes up by one: 1101 to 1102, even and written, and 5102 to 5103, odd and refused.
  for (ds.First(); !ds.Eof(); ds.Next()) {
    ds.Edit();
    ds.FieldByName(QStringLiteral("CODIGO"))
        .SetAsInteger(ds.FieldByName(QStringLiteral("CODIGO")).AsInteger() + 1);
    ds.Post();
  }
  QCOMPARE(ds.ChangeCount(), 2);
  // One refused row gives a result of 1, and only 5103 stays in the log.
  QCOMPARE(ds.ApplyUpdates(-1), 1);
  QCOMPARE(ds.ChangeCount(), 1);
  QCOMPARE(ds.Delta().front().NewValue(QStringLiteral("CODIGO")).toInt(), 5103);
  // Nothing pending: the source is not asked.
  ds.CancelUpdates();
  // CancelUpdates emptied the log, so ApplyUpdates returns 0 without calling the source, leaving
  // applies at 1.
  QCOMPARE(ds.ApplyUpdates(-1), 0);
  QCOMPARE(source.applies, 1);
}

// Builds main without a GUI application object; the moc include below supplies the Q_OBJECT code.
QTEST_GUILESS_MAIN(tst_ClientDataSet)
#include "tst_ClientDataSet.moc"
