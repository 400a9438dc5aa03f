/*
 * Tests the CSV export Gerar_CSV_DataSet, grid sorting by column with Define_Ordenacao_Grid, and
 * moving through a dataset by key with Posicionar_No_Grid. Exportar drives the export: a 10 ms
 * timer answers whichever message box is modal, records its text, and appends any Exception
 * message after the boxes. Fixture builds the dataset most cases export, with two rows.
 * initTestCase sets the number and date formats that the expected bytes depend on. init deletes
 * the CSV folder under the application directory, so each case starts without earlier files.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetTableModel.h"
#include "util/UGE_SISTEMA.h"

namespace {

// The export writes here; the trailing slash lets a file name be appended directly.
QString PastaCsv() { return QCoreApplication::applicationDirPath() + QStringLiteral("/CSV/"); }

// "<ausente>" tells a missing file apart from an empty one.
QByteArray Ler(const QString& arquivo) {
  QFile f(arquivo);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// Runs the export answering every box it shows (Yes or No to the question) and returns
// their texts, or the error it raised after them.
QStringList Exportar(TClientDataSet* ds, const QString& nome, bool mensagem, bool sim = true) {
  QStringList caixas;
  QTimer timer;
  timer.setInterval(10);
  // Polled every 10 ms while the export runs, so a box is answered shortly after it appears.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // A tick with no modal box does nothing.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    caixas << box->text();
    // A box offering Yes is the overwrite question, answered by sim; any other box is acknowledged
    // with Ok.
    if (box->button(QMessageBox::Yes))
      box->button(sim ? QMessageBox::Yes : QMessageBox::No)->click();
    else
      box->button(QMessageBox::Ok)->click();
  });
  // The timer must be running before the export starts, since the export is waiting on a box when
  // the timer answers it.
  timer.start();
  try {
    TUtil_Sistema::Gerar_CSV_DataSet(ds, nome, mensagem);
  } catch (const Exception& e) {
    // An error is appended after every box text, so its position shows what came before it.
    caixas << QStringLiteral("erro: ") + e.Message();
  }
  return caixas;
}

// Code (shown as 1.101), name, a password field, a hint whose name holds the word in small
// letters, a hidden field, one with a blank label, a note and a date.
std::unique_ptr<TClientDataSet> Fixture() {
  // There are eight fields; the cases expect OCULTO and USR_SENHA to be left out of the file.
  auto ds = std::make_unique<TClientDataSet>();
  ds->FieldDefs.Add("CODIGO", TFieldType::Integer);
  ds->FieldDefs.Add("NOME", TFieldType::String, 60);
  ds->FieldDefs.Add("USR_SENHA", TFieldType::String, 20);
  ds->FieldDefs.Add("dica_senha", TFieldType::String, 20);
  ds->FieldDefs.Add("OCULTO", TFieldType::String, 10);
  ds->FieldDefs.Add("SEM_ROTULO", TFieldType::String, 10);
  ds->FieldDefs.Add("OBS", TFieldType::Memo);
  ds->FieldDefs.Add("DATA", TFieldType::Date);
  ds->CreateDataSet();
  // With the formats from initTestCase, 1101 is shown as 1.101.
  ds->FieldByName("CODIGO").SetDisplayFormat("###,##0");
  ds->FieldByName("CODIGO").SetDisplayLabel("Código");
  ds->FieldByName("OCULTO").SetVisible(false);
  // A label of blanks still keeps its column, with an empty heading.
  ds->FieldByName("SEM_ROTULO").SetDisplayLabel("  ");
  ds->FieldByName("DATA").SetDisplayFormat("dd/mm/yyyy");
  const auto linha = [&](int codigo, const char* nome, const char* obs) {
    ds->Append();
    ds->FieldByName("CODIGO").SetAsInteger(codigo);
    ds->FieldByName("NOME").SetAsString(QString::fromUtf8(nome));
    ds->FieldByName("USR_SENHA").SetAsString("segredo");
    ds->FieldByName("dica_senha").SetAsString("gato");
    ds->FieldByName("OCULTO").SetAsString("x");
    ds->FieldByName("SEM_ROTULO").SetAsString("s");
    ds->FieldByName("OBS").SetAsString(QString::fromUtf8(obs));
    ds->FieldByName("DATA").SetAsDateTime(QDateTime(QDate(2022, 6, 1), QTime(0, 0)));
    ds->Post();
  };
  // The leading and trailing blanks, the ';', the accented letters and the trailing tab test
  // trimming, separator replacement and encoding. The inner newline is kept.
  linha(1101, "  Compra; para industrialização ", "linha 1\nlinha 2\t");
  // An empty note becomes an empty cell.
  linha(5102, "Venda", "");
  return ds;
}

}  // namespace

class TstUtilExportacao : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { TUtil_Sistema::Acerta_Padrao_Data(); }  // 1.101 and dd/mm/yyyy
  void init() { QDir(PastaCsv()).removeRecursively(); }
  void cleanupTestCase() { QDir(PastaCsv()).removeRecursively(); }

  // Header and rows: visible fields, "SENHA" in capitals left out, a blank label keeps its
  // column with an empty heading; display formats, trimmed cells, ';' as '-', no quoting,
  // Windows-1252 and CR LF.
  void arquivoGerado() {
    auto ds = Fixture();
    // Counts cursor moves the views would see; the export must send exactly one.
    int cursores = 0;
    QObject::connect(ds.get(), &TClientDataSet::currentRowChanged, [&] { ++cursores; });
    const QStringList caixas = Exportar(ds.get(), "cfop.csv", true);
    const QString arquivo = QDir::toNativeSeparators(PastaCsv() + "cfop.csv");
    // The success box ends with the native path after a CR LF.
    QCOMPARE(caixas, QStringList{"Arquivo gerado com Sucesso.\r\n" + arquivo});
    // The heading uses display labels, with an empty one for SEM_ROTULO. Row 1 has its name
    // trimmed with ';' turned into '-', and its note keeps the newline but loses the tab.
    const QByteArray esperado =
        "C\xf3"
        "digo;NOME;dica_senha;;OBS;DATA\r\n"
        "1.101;Compra- para industrializa\xe7\xe3o;gato;s;linha 1\nlinha 2;01/06/2022\r\n"
        "5.102;Venda;gato;s;;01/06/2022\r\n";
    QCOMPARE(Ler(arquivo), esperado);
    // The export leaves the cursor past the last row.
    QVERIFY(ds->Eof());
    QVERIFY(!ds->ControlsDisabled());
    QCOMPARE(cursores, 1);  // views were detached: one update when they came back
    // The wait cursor is removed after the export.
    QVERIFY(!QGuiApplication::overrideCursor());
  }

  // vazio empties the dataset, existe creates the file beforehand, sim answers the overwrite
  // question, and gravado says whether a new file must be written.
  void recusasEPergunta_data() {
    QTest::addColumn<bool>("vazio");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<bool>("existe");
    QTest::addColumn<bool>("sim");
    QTest::addColumn<QStringList>("caixas");
    QTest::addColumn<bool>("gravado");
    const QString pergunta =
        "Atenção!\r\nO arquivo anterior [ %1 ] será excluído para geração "
        "do novo arquivo.Confirma ? ";
    // Refused before anything is created, so nothing is read back.
    QTest::newRow("sem registros")
        << true << "a.csv" << false << true
        << QStringList{"Não existem dados para geração do arquivo CSV"} << false;
    QTest::newRow("nome em branco") << false << "   " << false << true
                                    << QStringList{"O nome do arquivo deve ser informado"} << false;
    // The extension check is case-sensitive: ".CSV" is refused.
    QTest::newRow("extensão em maiúsculas")
        << false << "A.CSV" << false << true
        << QStringList{"O nome do arquivo precisa ter a extensão .csv"} << false;
    // Accepted and written with no box at all, since the success message is off in these cases.
    QTest::newRow(".csv no meio") << false << "x.csv.bak" << false << true << QStringList{} << true;
    // Only a name: nothing is written outside the CSV folder, nor in a folder inside it.
    const QStringList pastas{
        "O nome do arquivo não pode conter pastas (\"/\", \"\\\" ou \"..\"): informe somente "
        "o nome do arquivo"};
    QTest::newRow("sobe uma pasta") << false << "../x.csv" << false << true << pastas << false;
    QTest::newRow("subpasta") << false << "a/b.csv" << false << true << pastas << false;
    QTest::newRow("sobe com barra invertida")
        << false << "..\\x.csv" << false << true << pastas << false;
    // Answering No keeps the earlier content.
    QTest::newRow("existe, recusado")
        << false << "b.csv" << true << false << QStringList{pergunta.arg("b.csv")} << false;
    QTest::newRow("existe, aceito")
        << false << "b.csv" << true << true << QStringList{pergunta.arg("b.csv")} << true;
  }
  void recusasEPergunta() {
    QFETCH(bool, vazio);
    QFETCH(QString, nome);
    QFETCH(bool, existe);
    QFETCH(bool, sim);
    QFETCH(QStringList, caixas);
    QFETCH(bool, gravado);
    auto ds = Fixture();
    // Empties the dataset after Fixture added its rows.
    if (vazio) ds->EmptyDataSet();
    const QString arquivo = PastaCsv() + nome;
    if (existe) {
      QDir().mkpath(PastaCsv());
      QFile f(arquivo);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("anterior");
    }
    QCOMPARE(Exportar(ds.get(), nome, false, sim), caixas);
    const QByteArray conteudo = Ler(arquivo);
    // Only the start of the heading is checked, since the rows are covered by arquivoGerado.
    if (gravado)
      QVERIFY(
          conteudo.startsWith("C\xf3"
                              "digo;"));
    else
      QCOMPARE(conteudo, QByteArray(existe ? "anterior" : "<ausente>"));
  }

  // A plain file named CSV takes the folder's place, so creating the path fails.
  void pastaNaoCriada() {
    QFile bloqueio(QCoreApplication::applicationDirPath() + "/CSV");
    QVERIFY(bloqueio.open(QIODevice::WriteOnly));  // a file where the folder should be
    bloqueio.close();
    auto ds = Fixture();
    const QStringList caixas = Exportar(ds.get(), "a.csv", true);
    // Removed before the comparison, because a failing QCOMPARE returns at once and would leave
    // the file behind.
    bloqueio.remove();
    QCOMPARE(caixas, QStringList{"Falha ao criar o caminho para geração do arquivo CSV: " +
                                 QDir::toNativeSeparators(PastaCsv())});
  }

  // A character the file cannot hold: an error naming the row and the field, the previous
  // file kept, no partial one, cursor and views back.
  void caractereForaDaPaginaDeCodigo() {
    auto ds = Fixture();
    // The second row gets a character the output encoding cannot hold; the error names it as
    // record 2.
    ds->Last();
    ds->Edit();
    ds->FieldByName("NOME").SetAsString(QStringLiteral("Venda → exterior"));
    ds->Post();
    QDir().mkpath(PastaCsv());
    QFile f(PastaCsv() + "c.csv");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("anterior");
    f.close();
    const QStringList caixas = Exportar(ds.get(), "c.csv", true);
    QCOMPARE(caixas.size(), 2);
    QCOMPARE(caixas.last(), QStringLiteral("erro: Não foi possível gerar o arquivo CSV: o registro "
                                           "2, campo NOME, contém o caractere \"→\" (U+2192), que "
                                           "o arquivo não comporta."));
    // The earlier file keeps its bytes.
    QCOMPARE(Ler(PastaCsv() + "c.csv"), QByteArray("anterior"));
    // No other file is left in the folder.
    QCOMPARE(QDir(PastaCsv()).entryList(QDir::Files), QStringList{"c.csv"});
    QVERIFY(!ds->ControlsDisabled());
    QVERIFY(!QGuiApplication::overrideCursor());
  }

  // The column's position names the index; the same column again turns it descending.
  void ordenacao() {
    auto ds = Fixture();
    // The column objects come from a table model over the same dataset.
    TDataSetTableModel grade(ds.get());
    grade.AddColumn("CODIGO", "Código");
    grade.AddColumn("NOME", "Nome");
    const auto nomes = [&] {
      QStringList r;
      for (ds->First(); !ds->Eof(); ds->Next()) r << ds->FieldByName("NOME").AsString().trimmed();
      return r;
    };
    const QStringList cresc{"Compra; para industrialização", "Venda"};
    const QStringList desc{"Venda", "Compra; para industrialização"};
    // The first sort on column 0 names the index "0", ascending.
    TUtil_Sistema::Define_Ordenacao_Grid(ds.get(), grade.GridColumn(0));
    QCOMPARE(ds->IndexName(), QStringLiteral("0"));
    QCOMPARE(nomes(), cresc);
    // Sorting again on the same column switches to "0D", descending.
    TUtil_Sistema::Define_Ordenacao_Grid(ds.get(), grade.GridColumn(0));
    QCOMPARE(ds->IndexName(), QStringLiteral("0D"));
    QCOMPARE(nomes(), desc);
    TUtil_Sistema::Define_Ordenacao_Grid(ds.get(), grade.GridColumn(1));
    QCOMPARE(ds->IndexName(), QStringLiteral("1"));
    // Returning from another column starts ascending again, with no carry-over from the earlier
    // descending sort.
    TUtil_Sistema::Define_Ordenacao_Grid(ds.get(), grade.GridColumn(0));
    QCOMPARE(ds->IndexName(), QStringLiteral("0"));
    QCOMPARE(nomes(), cresc);
    // Each sort replaces the index definition, so only one remains.
    QCOMPARE(ds->IndexDefs().size(), std::size_t(1));
  }

  // tecla and modificadores build the key event, campo is the field searched, and atual is the
  // value expected at the cursor afterwards.
  void busca_data() {
    QTest::addColumn<int>("tecla");
    QTest::addColumn<int>("modificadores");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("atual");
    // 'C' moves to the first name starting with C.
    QTest::newRow("letra") << int(Qt::Key_C) << 0 << "NOME"
                           << "Carla";
    // A letter after every name leaves the cursor on the last name in order.
    QTest::newRow("letra depois da última") << int(Qt::Key_Z) << 0 << "NOME"
                                            << "Daniel";
    // A keypad digit searches the COD field: '1' finds 1200.
    QTest::newRow("dígito do teclado numérico")
        << int(Qt::Key_1) << int(Qt::KeypadModifier) << "COD"
        << "1200";
    // The same digit from the main row does not move the cursor, which stays on Ana.
    QTest::newRow("dígito da fileira principal") << int(Qt::Key_1) << 0 << "COD"
                                                 << "Ana";
    QTest::newRow("outra tecla") << int(Qt::Key_Space) << 0 << "NOME"
                                 << "Ana";
  }
  void busca() {
    QFETCH(int, tecla);
    QFETCH(int, modificadores);
    QFETCH(QString, campo);
    QFETCH(QString, atual);
    TClientDataSet ds;
    ds.FieldDefs.Add("NOME", TFieldType::String, 20);
    ds.FieldDefs.Add("COD", TFieldType::String, 4);
    ds.CreateDataSet();
    for (const auto& [nome, cod] :
         {std::pair{"Daniel", "2300"}, {"Ana", "0100"}, {"Carla", "1200"}, {"Bruno", "0500"}}) {
      ds.Append();
      ds.FieldByName("NOME").SetAsString(nome);
      ds.FieldByName("COD").SetAsString(cod);
      ds.Post();
    }
    // Sorted by name, so First lands on Ana, not on Daniel, which was inserted first.
    ds.SetIndexFieldNames("NOME");
    ds.First();
    const QKeyEvent ev(QEvent::KeyPress, tecla, Qt::KeyboardModifiers(modificadores));
    // The Qt key event is converted to a virtual-key code before positioning.
    TUtil_Sistema::Posicionar_No_Grid(TUtil_Sistema::CodigoTeclaVirtual(ev), &ds, campo);
    // The field read back is chosen by whether the expected value starts with a digit.
    const QString valor = ds.FieldByName(atual.front().isDigit() ? "COD" : "NOME").AsString();
    QCOMPARE(valor, atual);
  }
};

// QTEST_MAIN provides the QApplication that message boxes and the override cursor need.
QTEST_MAIN(TstUtilExportacao)
#include "tst_util_exportacao.moc"
