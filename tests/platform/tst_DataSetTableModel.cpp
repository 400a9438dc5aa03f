// The read-only grid model over a client dataset.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "platform/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetTableModel.h"

class tst_DataSetTableModel : public QObject {
  Q_OBJECT
 private slots:
  void followsTheDataSetReadOnly();
};

namespace {

// Appends one record and posts it at once.
void Add(TClientDataSet& ds, int codigo, const QString& descricao) {
  ds.Append();
  ds.FieldByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(descricao);
  ds.Post();
}

}  // namespace

void tst_DataSetTableModel::followsTheDataSetReadOnly() {
  // Brazilian settings make "." the thousands separator, so 1101 shows as "1.101".
  SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)));

  TClientDataSet ds;
  ds.FieldDefs.Add(QStringLiteral("CODIGO"), TFieldType::Integer, 0, true);
  ds.FieldDefs.Add(QStringLiteral("DESCRICAO"), TFieldType::String, 500);
  ds.FieldAttributes(QStringLiteral("CODIGO")).DisplayFormat = QStringLiteral("###,##0");
  // The model is built and given its columns before the dataset is created, and shows 0 rows while
  // it is closed.
  TDataSetTableModel model(&ds);
  // The tester checks the model's consistency after every change made in this test.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
  model.AddColumn(QStringLiteral("CODIGO"), QStringLiteral("Código"), Qt::AlignCenter);
  model.AddColumn(QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"));
  QCOMPARE(model.rowCount(), 0);

  ds.CreateDataSet();
  // The index on CODIGO orders the rows by code, so 1101 is row 0 although it was added second.
  ds.SetIndexFieldNames(QStringLiteral("CODIGO"));
  Add(ds, 5102, QStringLiteral("Venda"));
  Add(ds, 1101, QStringLiteral("Compra"));
  QCOMPARE(model.rowCount(), 2);
  QCOMPARE(model.columnCount(), 2);
  QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("1.101"));
  QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("Venda"));
  QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
  QCOMPARE(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
  QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
           int(Qt::AlignCenter));

  // Read-only: no editable flag, setData refused.
  QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
  QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("x")));

  // Follows edits, moves and deletes; exposes the current row.
  QSignalSpy current(&model, &TDataSetTableModel::currentRowChanged);
  // Locate makes 5102 the current record, which is row 1, and the signal carries that row.
  QVERIFY(ds.Locate(QStringLiteral("CODIGO"), 5102));
  QCOMPARE(model.CurrentRow(), 1);
  QCOMPARE(current.last().at(0).toInt(), 1);
  ds.Edit();
  ds.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("VENDA"));
  ds.Post();
  QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("VENDA"));
  ds.Edit();
  // The new code 1000 sorts first, so the edited record moves to row 0 and stays current.
  ds.FieldByName(QStringLiteral("CODIGO")).SetAsInteger(1000);
  ds.Post();
  QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("1.000"));
  QCOMPARE(model.CurrentRow(), 0);
  // Delete removes the current record, 1000, and leaves only 5102.
  ds.Delete();
  QCOMPARE(model.rowCount(), 1);

  // Closing the dataset empties the model and leaves no current row.
  ds.Close();
  QCOMPARE(model.rowCount(), 0);
  QCOMPARE(model.CurrentRow(), -1);
}

QTEST_MAIN(tst_DataSetTableModel)
#include "tst_DataSetTableModel.moc"
