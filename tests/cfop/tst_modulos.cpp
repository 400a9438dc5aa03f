// The two CFOP data modules against the real server, each test on a fresh database.
#include <QtTest>

#include "DialogWatch.h"
#include "OlderState.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"
#include "assistant/sca_AgenteErro.h"
#include "cfop/AtualizacaoCFOP.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Clock.h"

namespace {

// Fixed clock value installed by init. Inserts and amendments are expected to store its date as
// "15/06/2022 00:00:00" and its time on the 1899-12-30 base as "30/12/1899 10:20:30".
const QDateTime kAgora(QDate(2022, 6, 15), QTime(10, 20, 30));

// Builds an INSERT for one group row. pk and pai are inserted as bare numbers; pai is the parent
// row's primary key, not its code, so Grupo(1, "1000", 1) makes a top group that points to itself.
// The first digit comes from the code's first character, e.g. "6100" gives 6. Operation 'E', type
// 'DE', inclusion user 7 and the inclusion date and time are fixed.
QString Grupo(int pk, const QString& codigo, int pai, const QString& titulo = QStringLiteral("X")) {
  return QStringLiteral(
             "INSERT INTO SCA_CFOPSINTETICO (CFS_PK_CFOPSINTETICO, CFS_CODIGO, CFS_CODIGO_PAI, "
             "CFS_DESCRICAO, CFS_PRIMEIRO_DIGITO, CFS_OPERACAO, CFS_TIPO_CFOP, "
             "CFS_CODIGO_USUARIO_INC, CFS_DT_INCLUSAO, CFS_HR_INCLUSAO) VALUES (%1, '%2', %3, "
             "'%4', "
             "%5, 'E', 'DE', 7, '2015-03-02', '1899-12-30 09:30:00')")
      .arg(pk)
      .arg(codigo)
      .arg(pai)
      .arg(titulo)
      .arg(codigo.left(1));
}

// A detail code as an older suite left it: active, PIS "S" and COFINS "N".
QString Detalhe(int pk, const QString& codigo, int grupo) {
  // grupo is the primary key of the owning group row, not its code. The first-digit column is
  // taken from the code's first character, the same way as in Grupo.
  return QStringLiteral(
             "INSERT INTO SCA_CFOPANALITICO (CFA_PK_CFOPANALITICO, CFA_CODIGO, "
             "CFA_CODIGO_CFOPSINTETICO, CFA_DESCRICAO, CFA_ATIVO, CFA_ABREVIATURA, "
             "CFA_PRIMEIRO_DIGITO, CFA_OPERACAO, CFA_TIPO_CFOP, CFA_IPI_FEDERAL, CFA_PIS_FEDERAL, "
             "CFA_COFINS_FEDERAL, CFA_VENDA, CFA_CODIGO_USUARIO_INC, CFA_DT_INCLUSAO, "
             "CFA_HR_INCLUSAO, CFA_NAO_GERA_FINANCEIRO, CFA_INDUSTRIALIZACAO) VALUES (%1, '%2', "
             "%3, 'nota antiga', 'S', 'titulo antigo', %4, 'E', 'DE', 'S', 'S', 'N', 'S', 7, "
             "'2015-03-02', '1899-12-30 09:30:00', 'S', 'N')")
      .arg(pk)
      .arg(codigo)
      .arg(grupo)
      .arg(codigo.left(1));
}

// Opens its own connection and runs one query. It returns only the first row, one string per
// column with NULL shown as "<null>". A query with no rows returns an empty list. The transaction
// is committed before returning, so each call stands alone.
QStringList Linha(TestDatabase& db, const QString& sql) {
  auto c = db.Connect();
  c.q->SetSQL(sql);
  c.q->Open();
  QStringList out;
  if (!c.q->Eof())
    for (const FbField& f : c.q->Fields())
      out << (f.IsNull() ? QStringLiteral("<null>") : f.AsString());
  c.q->Close();
  c.tr->Commit();
  return out;
}

}  // namespace

// Each test builds a fresh TestDatabase and general module through Preparar, and cleanup releases
// both. The CFOP modules are created as locals inside each test.
class TstModulos : public QObject {
  Q_OBJECT
  std::unique_ptr<TestDatabase> tdb_;
  // DM_GERAL is pointed at this object during a test; cleanup clears the global before resetting
  // it.
  std::unique_ptr<TDM_GERAL> dm_;

  // largas: the description columns already widened, as after the program's first commit.
  void Preparar(const QStringList& dados, bool largas = true) {
    tdb_ = std::make_unique<TestDatabase>();
    if (largas) tdb_->Exec(ColunasLargas());
    if (!dados.isEmpty()) tdb_->Exec(dados);
    // With both generators at 100, the first row a module inserts gets key 101 and the next gets
    // 102, as insertGroups expects.
    tdb_->Exec(QStringList{QStringLiteral("SET GENERATOR GEN_CFS_PK_CFOPSINTETICO TO 100"),
                           QStringLiteral("SET GENERATOR GEN_CFA_PK_CFOPANALITICO TO 100")});
    dm_ = std::make_unique<TDM_GERAL>();
    DM_GERAL = dm_.get();
    dm_->glst_Caminho_BD = tdb_->Path();
    dm_->AbrirTransacaoIBX();
  }

  // A code missing from the list stops the whole run with qFatal instead of failing just one test.
  static void Posicionar(TClientDataSet* lista, int codigo) {
    if (!lista->Locate(QStringLiteral("CODIGO"), codigo)) qFatal("code %d not in the list", codigo);
  }
  // The change list is filled only if it is not already active, so repeated calls in one test
  // reuse it. The list is then positioned on the code and that one row is applied. Tests expect
  // "A" when an existing row is amended, "I" when a row is inserted, and "C" when nothing is done.
  static QString Aplicar(TDM_CFOPSINTETICO& m, int codigo) {
    if (!m.CDS_CFOPSINTETICO_ALTERACOES->Active()) m.Cadastrar_Alteracoes_CFOP_AnexoII();
    Posicionar(m.CDS_CFOPSINTETICO_ALTERACOES, codigo);
    return m.Modificar_CFOP_Sintetico_AnexoII();
  }
  // The same steps for the detail module and its change list.
  static QString Aplicar(TDM_CFOPANALITICO& m, int codigo) {
    if (!m.CDS_CFOPANALITICO_ALTERACOES->Active()) m.Cadastrar_Alteracoes_CFOP_AnexoII();
    Posicionar(m.CDS_CFOPANALITICO_ALTERACOES, codigo);
    return m.Modificar_CFOP_Analitico_AnexoII();
  }

 private slots:
  // Each test starts from reset process state with the clock frozen at kAgora.
  void init() {
    ResetProcessState();
    Clock::SetNow(kAgora);
  }
  // The global is cleared before the module it points to is destroyed, then the database is
  // released and the real clock restored.
  void cleanup() {
    DM_GERAL = nullptr;
    dm_.reset();
    tdb_.reset();
    Clock::SetNow(std::nullopt);
  }

  void listsFilledOnceAndNormalised();
  void amendExistingGroup();
  void insertGroups();
  void insertGroupWithoutTopIsNotDone();
  void seedBaseGroups();
  void insertDetailCodes_data();
  void insertDetailCodes();
  void amendExistingDetailKeepsFlags();
  void cofinsFollowsPis();
  void detailWithoutGroupIsNotDone();
  void validationRules_data();
  void validationRules();
  void validarFormats();
  void analyticOrdering();
  void deleteGuards();
  void rejectedRowAbortsAndStaysInEdit();
  void concurrentChangeNotOverwritten();
  void refusedCommitFailsThePost();
  void widenedColumnsTakeLongTexts();
};

// The lists are filled twice, so the expected counts of 78 groups and 618 details show that a
// second call adds no duplicate rows. After filling, the cursor sits on the first row (1000 and
// 1101). The long text of 1117 must contain straight quotes and neither typographic quote U+201C
// nor U+201D.
void TstModulos::listsFilledOnceAndNormalised() {
  Preparar({});
  TDM_CFOPSINTETICO s;
  TDM_CFOPANALITICO a;
  for (int i = 0; i < 2; ++i) {
    s.Cadastrar_Alteracoes_CFOP_AnexoII();
    a.Cadastrar_Alteracoes_CFOP_AnexoII();
  }
  QCOMPARE(s.CDS_CFOPSINTETICO_ALTERACOES->RecordCount(), 78);
  QCOMPARE(a.CDS_CFOPANALITICO_ALTERACOES->RecordCount(), 618);
  QCOMPARE(s.CDS_CFOPSINTETICO_ALTERACOES->FieldByName(QStringLiteral("CODIGO")).AsInteger(), 1000);
  QCOMPARE(a.CDS_CFOPANALITICO_ALTERACOES->FieldByName(QStringLiteral("CODIGO")).AsInteger(), 1101);
  QVERIFY(a.CDS_CFOPANALITICO_ALTERACOES->Locate(QStringLiteral("CODIGO"), 1117));
  const QString nota =
      a.CDS_CFOPANALITICO_ALTERACOES->FieldByName(QStringLiteral("DESCRICAO_COMPLETA")).AsString();
  QVERIFY(nota.contains(QStringLiteral("código \"1.922 - Lançamento")));
  QVERIFY(!nota.contains(QChar(0x201C)) && !nota.contains(QChar(0x201D)));
}

// The group 1100 is seeded with an old title. After the amendment, the key, code, parent, first
// digit and inclusion audit columns must equal the snapshot taken before. The description, type
// and operation take the new values, the alteration user stays NULL, and the alteration date and
// time come from kAgora.
void TstModulos::amendExistingGroup() {
  Preparar({Grupo(1, QStringLiteral("1000"), 1),
            Grupo(2, QStringLiteral("1100"), 1, QStringLiteral("TITULO ANTIGO"))});
  TDM_CFOPSINTETICO s;
  // Ordering by the code constant; the call returns true here because the table has rows.
  QVERIFY(s.SelecionarCFOPSintetico(QString(), s.lcst_Campo_Codigo));
  const QStringList antes = Linha(
      *tdb_,
      QStringLiteral(
          "SELECT CFS_PK_CFOPSINTETICO, CFS_CODIGO, CFS_CODIGO_PAI, CFS_PRIMEIRO_DIGITO, "
          "CFS_CODIGO_USUARIO_INC, CFS_DT_INCLUSAO, CFS_HR_INCLUSAO FROM SCA_CFOPSINTETICO WHERE "
          "CFS_CODIGO = '1100'"));
  QCOMPARE(Aplicar(s, 1100), QStringLiteral("A"));
  QCOMPARE(
      Linha(*tdb_,
            QStringLiteral(
                "SELECT CFS_PK_CFOPSINTETICO, CFS_CODIGO, CFS_CODIGO_PAI, CFS_PRIMEIRO_DIGITO, "
                "CFS_CODIGO_USUARIO_INC, CFS_DT_INCLUSAO, CFS_HR_INCLUSAO FROM SCA_CFOPSINTETICO "
                "WHERE CFS_CODIGO = '1100'")),
      antes);
  QCOMPARE(Linha(*tdb_,
                 QStringLiteral(
                     "SELECT CFS_DESCRICAO, CFS_TIPO_CFOP, CFS_OPERACAO, CFS_CODIGO_USUARIO_ALT, "
                     "CFS_DT_ALTERACAO, CFS_HR_ALTERACAO FROM SCA_CFOPSINTETICO WHERE CFS_CODIGO = "
                     "'1100'")),
           (QStringList{QStringLiteral("COMPRAS PARA INDUSTRIALIZAÇÃO, PRODUÇÃO RURAL, "
                                       "COMERCIALIZAÇÃO OU PRESTAÇÃO DE SERVIÇOS"),
                        "DE", "E", "<null>", "15/06/2022 00:00:00", "30/12/1899 10:20:30"}));
}

// Starts from an empty table. 1000 gets key 101 and also parent 101, its own key, as a top group.
// 1250 gets key 102 with parent 101, the top group for its first digit. The inclusion user is 0. A
// 6xxx group is expected with type "FE" and operation "S".
void TstModulos::insertGroups() {
  Preparar({});
  TDM_CFOPSINTETICO s;
  // The return value is ignored because the table is empty.
  s.SelecionarCFOPSintetico(QString(), QString());
  QCOMPARE(Aplicar(s, 1000), QStringLiteral("I"));
  QCOMPARE(Aplicar(s, 1250), QStringLiteral("I"));
  QCOMPARE(Linha(*tdb_, QStringLiteral("SELECT CFS_PK_CFOPSINTETICO, CFS_CODIGO_PAI, "
                                       "CFS_PRIMEIRO_DIGITO, CFS_CODIGO_USUARIO_INC, "
                                       "CFS_TIPO_CFOP, CFS_OPERACAO, CFS_DT_INCLUSAO, "
                                       "CFS_HR_INCLUSAO FROM SCA_CFOPSINTETICO WHERE CFS_CODIGO = "
                                       "'1000'")),
           (QStringList{"101", "101", "1", "0", "DE", "E", "15/06/2022 00:00:00",
                        "30/12/1899 10:20:30"}));
  QCOMPARE(Linha(*tdb_, QStringLiteral("SELECT CFS_PK_CFOPSINTETICO, CFS_CODIGO_PAI FROM "
                                       "SCA_CFOPSINTETICO WHERE CFS_CODIGO = '1250'")),
           (QStringList{"102", "101"}));
  QCOMPARE(Aplicar(s, 6000), QStringLiteral("I"));
  QCOMPARE(Linha(*tdb_, QStringLiteral("SELECT CFS_TIPO_CFOP, CFS_OPERACAO FROM "
                                       "SCA_CFOPSINTETICO WHERE CFS_CODIGO = '6000'")),
           (QStringList{"FE", "S"}));
}

// Only top group 1000 exists, so 3250 has no 3000 to hang from. The result is "C", the table still
// has one row, and the dataset holds one record and is back in Browse rather than left mid-insert.
void TstModulos::insertGroupWithoutTopIsNotDone() {
  Preparar({Grupo(1, QStringLiteral("1000"), 1)});
  TDM_CFOPSINTETICO s;
  s.SelecionarCFOPSintetico(QString(), QString());
  QCOMPARE(Aplicar(s, 3250), QStringLiteral("C"));
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT COUNT(*) FROM SCA_CFOPSINTETICO")),
           QStringLiteral("1"));
  QCOMPARE(s.CDS_CFOPSINTETICO->RecordCount(), 1);
  QCOMPARE(s.CDS_CFOPSINTETICO->State(), TDataSetState::Browse);
}

// Starts with 1000 present and expects 19 groups after seeding, while the existing 1000 keeps its
// own description. Seeded groups point to their top group (5150 to 5000), and a top group such as
// 6000 points to its own key.
void TstModulos::seedBaseGroups() {
  Preparar({Grupo(1, QStringLiteral("1000"), 1, QStringLiteral("JA EXISTIA"))});
  TDM_CFOPSINTETICO s;
  s.IncluirCFOPSintetico();
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT COUNT(*) FROM SCA_CFOPSINTETICO")),
           QStringLiteral("19"));
  QCOMPARE(Linha(*tdb_, QStringLiteral("SELECT CFS_DESCRICAO FROM SCA_CFOPSINTETICO WHERE "
                                       "CFS_CODIGO = '1000'")),
           QStringList{QStringLiteral("JA EXISTIA")});
  QCOMPARE(Linha(*tdb_, QStringLiteral("SELECT P.CFS_CODIGO, S.CFS_PRIMEIRO_DIGITO, "
                                       "S.CFS_DESCRICAO FROM SCA_CFOPSINTETICO S JOIN "
                                       "SCA_CFOPSINTETICO P ON P.CFS_PK_CFOPSINTETICO = "
                                       "S.CFS_CODIGO_PAI WHERE S.CFS_CODIGO = '5150'")),
           (QStringList{"5000", "5",
                        QStringLiteral("TRANSFERÊNCIAS DE PRODUÇÃO PROÓPRIA OU DE "
                                       "TERCEIROS")}));
  QCOMPARE(Linha(*tdb_, QStringLiteral("SELECT CFS_CODIGO_PAI FROM SCA_CFOPSINTETICO WHERE "
                                       "CFS_CODIGO = '6000'")),
           Linha(*tdb_, QStringLiteral("SELECT CFS_PK_CFOPSINTETICO FROM SCA_CFOPSINTETICO WHERE "
                                       "CFS_CODIGO = '6000'")));
}

// Each row gives a detail code, the code of its group, and the type and operation expected for
// that first digit: 1 gives DE/E, 6 gives FE/S and 3 gives FP/E.
void TstModulos::insertDetailCodes_data() {
  QTest::addColumn<int>("codigo");
  QTest::addColumn<QString>("grupo");
  QTest::addColumn<QString>("tipo");
  QTest::addColumn<QString>("operacao");
  QTest::newRow("1159 under 1100") << 1159 << "1100"
                                   << "DE"
                                   << "E";
  QTest::newRow("6107 other states") << 6107 << "6100"
                                     << "FE"
                                     << "S";
  QTest::newRow("3930 abroad") << 3930 << "3900"
                               << "FP"
                               << "E";
}

// Seeds the top group X000 (key 1), the real group (key 2) and a sibling X150 (key 3), so the
// detail must land on key 2 and not on X150. The expected first digit is codigo / 1000, e.g. 6107
// / 1000 = 6. New details are expected inactive, with PIS and COFINS "N", purchase and
// industrialisation "S", ". " as the register value, DIFAL "S" and no note.
void TstModulos::insertDetailCodes() {
  QFETCH(int, codigo);
  QFETCH(QString, grupo);
  QFETCH(QString, tipo);
  QFETCH(QString, operacao);
  Preparar({Grupo(1, grupo.left(1) + QStringLiteral("000"), 1), Grupo(2, grupo, 1),
            Grupo(3, grupo.left(1) + QStringLiteral("150"), 1)});
  TDM_CFOPANALITICO a;
  a.SelecionarCFOPAnalitico(QString(), a.lcst_Campo_Codigo);
  QCOMPARE(Aplicar(a, codigo), QStringLiteral("I"));
  QCOMPARE(
      Linha(*tdb_,
            QStringLiteral(
                "SELECT CFA_CODIGO_CFOPSINTETICO, CFA_ATIVO, CFA_PIS_FEDERAL, CFA_COFINS_FEDERAL, "
                "CFA_TIPO_CFOP, CFA_OPERACAO, CFA_PRIMEIRO_DIGITO, CFA_CODIGO_USUARIO_INC, "
                "CFA_COMPRA, CFA_INDUSTRIALIZACAO, CFA_CAD_A_SER_UTILIZADO, "
                "CFA_CALCULA_DIFAL_NCONTR, CFA_OBSERVACAO_NOTAFISCAL FROM SCA_CFOPANALITICO "
                "WHERE CFA_CODIGO = '%1'")
                .arg(codigo)),
      (QStringList{"2", "N", "N", "N", tipo, operacao, QString::number(codigo / 1000), "0", "S",
                   "S", ". ", "S", "<null>"}));
}

// The detail 5102 is seeded as in Detalhe. After the amendment, the key, group, active flag, first
// digit, IPI, PIS, sale, financial and industrialisation flags and inclusion audit must be
// unchanged. Abbreviation, description, type, operation, COFINS and alteration date take new
// values. COFINS ends "S" with PIS "S", in line with cofinsFollowsPis.
void TstModulos::amendExistingDetailKeepsFlags() {
  Preparar({Grupo(1, QStringLiteral("5000"), 1), Grupo(2, QStringLiteral("5100"), 1),
            Detalhe(1, QStringLiteral("5102"), 2)});
  const QString colunasFixas = QStringLiteral(
      "SELECT CFA_PK_CFOPANALITICO, CFA_CODIGO_CFOPSINTETICO, CFA_ATIVO, CFA_PRIMEIRO_DIGITO, "
      "CFA_IPI_FEDERAL, CFA_PIS_FEDERAL, CFA_VENDA, CFA_NAO_GERA_FINANCEIRO, "
      "CFA_INDUSTRIALIZACAO, CFA_CODIGO_USUARIO_INC, CFA_DT_INCLUSAO, CFA_HR_INCLUSAO FROM "
      "SCA_CFOPANALITICO WHERE CFA_CODIGO = '5102'");
  const QStringList antes = Linha(*tdb_, colunasFixas);
  TDM_CFOPANALITICO a;
  a.SelecionarCFOPAnalitico(QString(), a.lcst_Campo_Codigo);
  QCOMPARE(Aplicar(a, 5102), QStringLiteral("A"));
  QCOMPARE(Linha(*tdb_, colunasFixas), antes);
  const QStringList depois = Linha(
      *tdb_,
      QStringLiteral(
          "SELECT CFA_ABREVIATURA, CFA_DESCRICAO, CFA_TIPO_CFOP, CFA_OPERACAO, CFA_COFINS_FEDERAL, "
          "CFA_DT_ALTERACAO FROM SCA_CFOPANALITICO WHERE CFA_CODIGO = '5102'"));
  QVERIFY(
      depois.at(0).startsWith(QStringLiteral("Venda de mercadoria adquirida ou recebida de "
                                             "terceiros, ou qualquer venda de mercadoria "
                                             "efetuada pelo MEI")));
  QVERIFY(depois.at(1).startsWith(QStringLiteral("Classificam-se neste código")));
  QCOMPARE(depois.mid(2), (QStringList{"DE", "S", "S", "15/06/2022 00:00:00"}));
}

// PIS is forced to "N" in the database. COFINS is then edited to "S" through the dataset and
// posted, and the stored value must still be "N": on post the module brings COFINS into line with
// PIS.
void TstModulos::cofinsFollowsPis() {
  Preparar({Grupo(1, QStringLiteral("5000"), 1), Grupo(2, QStringLiteral("5100"), 1),
            Detalhe(1, QStringLiteral("5102"), 2),
            QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_PIS_FEDERAL = 'N'")});
  TDM_CFOPANALITICO a;
  a.SelecionarCFOPAnalitico(QString(), a.lcst_Campo_Codigo);
  a.CDS_CFOPANALITICO->Edit();
  a.CDS_CFOPANALITICO->FieldByName(a.lcst_Campo_COFINS_Federal).SetAsString(QStringLiteral("S"));
  a.CDS_CFOPANALITICO->Post();
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT CFA_COFINS_FEDERAL FROM SCA_CFOPANALITICO")),
           QStringLiteral("N"));
}

// Only the top group and 1150 exist, so the detail has no group. Neither the table nor the dataset
// may gain a row.
void TstModulos::detailWithoutGroupIsNotDone() {
  Preparar({Grupo(1, QStringLiteral("1000"), 1), Grupo(2, QStringLiteral("1150"), 1)});
  TDM_CFOPANALITICO a;
  a.SelecionarCFOPAnalitico(QString(), a.lcst_Campo_Codigo);
  // 1151 belongs to 1100 (first two digits and "00"), not to 1150.
  QCOMPARE(Aplicar(a, 1151), QStringLiteral("C"));
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT COUNT(*) FROM SCA_CFOPANALITICO")),
           QStringLiteral("0"));
  QCOMPARE(a.CDS_CFOPANALITICO->RecordCount(), 0);
}

// An empty expected message means the code is accepted. " 7900 " with spaces is accepted, so the
// input is trimmed. "1A00" is accepted as a group because its second digit is not checked. An
// empty code fails on the first digit. For details, "1X01" gets the same second-digit message as
// "1001".
void TstModulos::validationRules_data() {
  QTest::addColumn<bool>("sintetico");
  QTest::addColumn<QString>("conta");
  QTest::addColumn<QString>("mensagem");
  const QString primeiro = QStringLiteral(
      "O primeiro dígito do CFOP deve ser igual a \"1\",\"2\",\"3\",\"5\",\"6\" ou \"7\"");
  QTest::newRow("S 1000") << true << "1000"
                          << "";
  QTest::newRow("S 1150") << true << "1150"
                          << "";
  QTest::newRow("S 7900") << true << " 7900 "
                          << "";
  QTest::newRow("S 4100") << true << "4100" << primeiro;
  QTest::newRow("S 1120") << true << "1120"
                          << "O terceiro dígito do CFOP deve ser igual a \"0\" ou \"5\".";
  QTest::newRow("S 1151") << true << "1151"
                          << "O quarto dígito do CFOP deve ser igual a \"0\".";
  QTest::newRow("S 1A00 second not read") << true << "1A00"
                                          << "";
  QTest::newRow("S empty") << true << "" << primeiro;
  QTest::newRow("A 1101") << false << "1101"
                          << "";
  QTest::newRow("A 1100") << false << "1100"
                          << "";
  QTest::newRow("A 1001") << false << "1001"
                          << "O segundo dígito do CFOP deve ser diferente de \"0\".";
  QTest::newRow("A 1150") << false << "1150"
                          << "O quarto dígito do CFOP deve ser diferente de \"0\".";
  QTest::newRow("A 4101") << false << "4101" << primeiro;
  QTest::newRow("A 1X01 reading stops") << false << "1X01"
                                        << "O segundo dígito do CFOP deve ser diferente de \"0\".";
}

// The rules are run on a fresh database; each row checks a single string result.
void TstModulos::validationRules() {
  QFETCH(bool, sintetico);
  QFETCH(QString, conta);
  QFETCH(QString, mensagem);
  Preparar({});
  if (sintetico) {
    TDM_CFOPSINTETICO s;
    QCOMPARE(s.RegraValidacaoCFOPSintetico(conta), mensagem);
  } else {
    TDM_CFOPANALITICO a;
    QCOMPARE(a.RegraValidacaoCFOPAnalitica(conta), mensagem);
  }
}

// In these calls, a first flag of 'S' gives the dotted form "1.150" and 'N' gives the plain code.
void TstModulos::validarFormats() {
  Preparar({Grupo(1, QStringLiteral("1000"), 1), Grupo(2, QStringLiteral("1150"), 1)});
  TDM_CFOPSINTETICO s;
  QCOMPARE(s.ValidarCFOPSintetico(QStringLiteral("1150"), 'S', 'N'), QStringLiteral("1.150"));
  QCOMPARE(s.ValidarCFOPSintetico(QStringLiteral("1150"), 'N', 'S'), QStringLiteral("1150"));
  TDM_CFOPANALITICO a;
  QCOMPARE(a.ValidarCFOPAnalitico(QStringLiteral("1151"), 'S', 'S'), QStringLiteral("1.151"));
  // Non-digits where the parent is read: an error result, never a wrong parent.
  QVERIFY(a.ValidarCFOPAnalitico(QStringLiteral("11A1"), 'N', 'N')
              .startsWith(QStringLiteral("O terceiro e o quarto")));
  // frm_AgenteErro points at a local window only while the call that warns runs. It is cleared
  // before the window goes out of scope. DialogWatch expects exactly one dialog and closes it.
  Tfrm_AgenteErro janela;
  frm_AgenteErro = &janela;
  DialogWatch dialogos;
  dialogos.Expect(DialogWatch::Close);
  // 1101 needs group 1100, and only 1000 and 1150 exist. With these flags the result is empty and
  // the reason appears in a dialog instead.
  QCOMPARE(a.ValidarCFOPAnalitico(QStringLiteral("1101"), 'N', 'S'), QString());
  frm_AgenteErro = nullptr;
  QVERIFY(dialogos.Done());
  const QString aviso = dialogos.FullTexts()[0];
  QVERIFY2(
      aviso.contains(QStringLiteral("CFOP Sintético não encontrada para esse CFOP Analítico.")),
      qPrintable(aviso));
}

// 1102's description is set to 'A', so it sorts ahead of 1101's "nota antiga". An empty order
// argument orders by description and puts 1102 first. Any non-empty argument, even "qualquer",
// orders by code and puts 1101 first. A filter that matches nothing makes the call return false.
void TstModulos::analyticOrdering() {
  Preparar({Grupo(1, QStringLiteral("1000"), 1), Grupo(2, QStringLiteral("1100"), 1),
            Detalhe(1, QStringLiteral("1101"), 2), Detalhe(2, QStringLiteral("1102"), 2),
            QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_DESCRICAO = 'A' WHERE CFA_CODIGO = "
                           "'1102'")});
  TDM_CFOPANALITICO a;
  QVERIFY(a.SelecionarCFOPAnalitico(QString(), QString()));
  QVERIFY(a.CDS_CFOPANALITICO->CommandText.endsWith(QStringLiteral(" ORDER BY CFA_DESCRICAO")));
  QCOMPARE(a.CDS_CFOPANALITICO->FieldByName(a.lcst_Campo_Codigo).AsString(),
           QStringLiteral("1102"));
  QVERIFY(a.SelecionarCFOPAnalitico(QString(), QStringLiteral("qualquer")));
  QVERIFY(a.CDS_CFOPANALITICO->CommandText.endsWith(QStringLiteral(" ORDER BY CFA_CODIGO")));
  QCOMPARE(a.CDS_CFOPANALITICO->FieldByName(a.lcst_Campo_Codigo).AsString(),
           QStringLiteral("1101"));
  QVERIFY(!a.SelecionarCFOPAnalitico(QStringLiteral(" WHERE CFA_CODIGO = '9999'"), QString()));
}

// Three deletions are tried in order. 1100 still has detail 1101, so it is refused with a message
// naming the analytic table. 1000 still has 1100 as a child, so it is refused naming the synthetic
// table; its pointer to itself alone does not block it. 2000 points only to itself and is deleted
// with no dialog expected.
void TstModulos::deleteGuards() {
  Preparar({Grupo(1, QStringLiteral("1000"), 1), Grupo(2, QStringLiteral("1100"), 1),
            Grupo(3, QStringLiteral("2000"), 3), Detalhe(1, QStringLiteral("1101"), 2)});
  Tfrm_AgenteErro janela;
  frm_AgenteErro = &janela;
  TDM_CFOPSINTETICO s;
  s.SelecionarCFOPSintetico(QString(), QString());
  struct Caso {
    QString codigo;
    QString tabela;  // empty: deleted
  };
  for (const Caso& caso : {Caso{QStringLiteral("1100"), QStringLiteral("CFOP Analítico")},
                           Caso{QStringLiteral("1000"), QStringLiteral("CFOP Sintético")},
                           Caso{QStringLiteral("2000"), QString()}}) {
    QVERIFY(s.CDS_CFOPSINTETICO->Locate(s.lcst_Campo_Codigo, caso.codigo));
    // A fresh watcher per case. Where no dialog is expected, nothing is set on it.
    DialogWatch dialogos;
    if (caso.tabela.isEmpty()) {
      s.CDS_CFOPSINTETICO->Delete();
    } else {
      dialogos.Expect(DialogWatch::Close);
      // A refused delete shows its warning and then throws EAbort, which is why the dialog is
      // checked after the throw.
      QVERIFY_THROWS_EXCEPTION(EAbort, s.CDS_CFOPSINTETICO->Delete());
      QVERIFY(dialogos.Done());
      const QString aviso = dialogos.FullTexts()[0];
      QVERIFY2(aviso.contains(QStringLiteral("Existem registros relacionados na Tabela: ") +
                              caso.tabela + QLatin1Char('.')),
               qPrintable(aviso));
    }
  }
  frm_AgenteErro = nullptr;
  // LIST over an ordered subquery gives a fixed order, so the codes left compare as one string.
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT LIST(CFS_CODIGO) FROM (SELECT CFS_CODIGO FROM "
                                       "SCA_CFOPSINTETICO ORDER BY CFS_CODIGO)")),
           QStringLiteral("1000,1100"));
}

// 1101 is amended first. Another connection then updates 1102 without committing, so the module's
// write of 1102 fails with EAbort. The dataset is left in Edit on 1102, not moved on. After the
// other side rolls back, 1101 keeps its new abbreviation and 1102 keeps "titulo antigo".
void TstModulos::rejectedRowAbortsAndStaysInEdit() {
  Preparar({Grupo(1, QStringLiteral("1000"), 1), Grupo(2, QStringLiteral("1100"), 1),
            Detalhe(1, QStringLiteral("1101"), 2), Detalhe(2, QStringLiteral("1102"), 2)});
  TDM_CFOPANALITICO a;
  a.SelecionarCFOPAnalitico(QString(), a.lcst_Campo_Codigo);
  QCOMPARE(Aplicar(a, 1101), QStringLiteral("A"));
  auto outro = tdb_->Connect();
  outro.q->SetSQL(
      QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_ATIVO = 'N' WHERE CFA_CODIGO = '1102'"));
  outro.q->ExecSQL();
  QVERIFY_THROWS_EXCEPTION(EAbort, Aplicar(a, 1102));
  QCOMPARE(a.CDS_CFOPANALITICO->State(), TDataSetState::Edit);
  QCOMPARE(a.CDS_CFOPANALITICO->FieldByName(a.lcst_Campo_Codigo).AsString(),
           QStringLiteral("1102"));
  outro.tr->Rollback();
  QVERIFY(tdb_->Scalar(QStringLiteral("SELECT CFA_ABREVIATURA FROM SCA_CFOPANALITICO WHERE "
                                      "CFA_CODIGO = '1101'"))
              .startsWith(QStringLiteral("Compra para industrialização")));
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT CFA_ABREVIATURA FROM SCA_CFOPANALITICO WHERE "
                                       "CFA_CODIGO = '1102'")),
           QStringLiteral("titulo antigo"));
}

// The description is changed directly in the database after the module has loaded its rows.
// Applying 1100 must throw EAbort and leave the other user's text in place rather than overwrite
// it.
void TstModulos::concurrentChangeNotOverwritten() {
  Preparar({Grupo(1, QStringLiteral("1000"), 1),
            Grupo(2, QStringLiteral("1100"), 1, QStringLiteral("ANTIGO"))});
  TDM_CFOPSINTETICO s;
  s.SelecionarCFOPSintetico(QString(), QString());
  tdb_->Exec(
      QStringLiteral("UPDATE SCA_CFOPSINTETICO SET CFS_DESCRICAO = 'DE OUTRO USUARIO' "
                     "WHERE CFS_CODIGO = '1100'"));
  QVERIFY_THROWS_EXCEPTION(EAbort, Aplicar(s, 1100));
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT CFS_DESCRICAO FROM SCA_CFOPSINTETICO WHERE "
                                       "CFS_CODIGO = '1100'")),
           QStringLiteral("DE OUTRO USUARIO"));
}

// Columns are not pre-widened here. The module widens CFA_DESCRICAO through its own connection,
// which the uncommitted update below then conflicts with at commit time.
void TstModulos::refusedCommitFailsThePost() {
  Preparar({Grupo(1, QStringLiteral("1000"), 1),
            Grupo(2, QStringLiteral("1100"), 1, QStringLiteral("ANTIGO")),
            Detalhe(1, QStringLiteral("1101"), 2)},
           false);
  QVERIFY(dm_->SelecaoIBX(QStringLiteral("ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN CFA_DESCRICAO "
                                         "TYPE DOM_DESCRICAO_5000"),
                          false, true));
  TDM_CFOPSINTETICO s;
  s.SelecionarCFOPSintetico(QString(), QString());
  // Another workstation using the altered table makes the commit itself fail.
  auto outro = tdb_->Connect();
  outro.q->SetSQL(QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_ATIVO = 'N'"));
  outro.q->ExecSQL();
  // The commit failure is reported in a dialog starting with "Erro ao tentar Fechar a Transação.
  // ". EAbort follows, and the dataset stays in Edit.
  DialogWatch dialogos;
  dialogos.Expect(DialogWatch::Close);
  QVERIFY_THROWS_EXCEPTION(EAbort, Aplicar(s, 1100));
  QVERIFY(dialogos.Done());
  const QString aviso = dialogos.FullTexts()[0];
  QVERIFY2(aviso.startsWith(QStringLiteral("Erro ao tentar Fechar a Transação. ")),
           qPrintable(aviso));
  QCOMPARE(s.CDS_CFOPSINTETICO->State(), TDataSetState::Edit);
  // Once the other transaction rolls back, the stored description is still the old one.
  outro.tr->Rollback();
  const QString sql =
      QStringLiteral("SELECT CFS_DESCRICAO FROM SCA_CFOPSINTETICO WHERE CFS_CODIGO = '1100'");
  QCOMPARE(tdb_->Scalar(sql), QStringLiteral("ANTIGO"));
  // The change is still pending, not taken for stored: posting again writes it.
  s.CDS_CFOPSINTETICO->Post();
  QVERIFY(tdb_->Scalar(sql).startsWith(QStringLiteral("COMPRAS PARA INDUSTRIALIZAÇÃO")));
}

// Starts without pre-widening and widens the three description columns through the general module.
// Both lists are then filled, and every row is applied. Groups are applied before details because
// a detail whose group is missing is not done (see detailWithoutGroupIsNotDone).
void TstModulos::widenedColumnsTakeLongTexts() {
  Preparar({}, false);
  QVERIFY(dm_->SelecaoIBX(QStringLiteral("ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN CFA_DESCRICAO "
                                         "TYPE DOM_DESCRICAO_5000"),
                          false, true));
  QVERIFY(dm_->SelecaoIBX(QStringLiteral("ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN "
                                         "CFA_ABREVIATURA TYPE DOM_DESCRICAO_500"),
                          false, true));
  QVERIFY(dm_->SelecaoIBX(QStringLiteral("ALTER TABLE SCA_CFOPSINTETICO ALTER COLUMN CFS_DESCRICAO "
                                         "TYPE DOM_DESCRICAO_500"),
                          false, true));
  TDM_CFOPSINTETICO s;
  TDM_CFOPANALITICO a;
  s.SelecionarCFOPSintetico(QString(), QString());
  a.SelecionarCFOPAnalitico(QString(), a.lcst_Campo_Codigo);
  // Counters filled by ClassificarResultado from each result letter; the loop increments total
  // once per row.
  ContadoresAtualizacao c;
  s.Cadastrar_Alteracoes_CFOP_AnexoII();
  a.Cadastrar_Alteracoes_CFOP_AnexoII();
  // Each module writes its own list, one commit per row.
  TClientDataSet* grupos = s.CDS_CFOPSINTETICO_ALTERACOES;
  for (grupos->First(); !grupos->Eof(); grupos->Next(), ++c.total)
    ClassificarResultado(s.Modificar_CFOP_Sintetico_AnexoII(), c);
  TClientDataSet* detalhes = a.CDS_CFOPANALITICO_ALTERACOES;
  for (detalhes->First(); !detalhes->Eof(); detalhes->Next(), ++c.total)
    ClassificarResultado(a.Modificar_CFOP_Analitico_AnexoII(), c);
  // 696 is the 78 groups plus the 618 details from listsFilledOnceAndNormalised, all expected as
  // inserts with no errors.
  QCOMPARE(c.total, 696);
  QCOMPARE(c.incluidos, 696);
  QCOMPARE(c.erros, 0);
  // The longest texts stored, 1096 and 307 characters, fit only in the widened columns.
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT MAX(CHAR_LENGTH(CFA_DESCRICAO)) FROM "
                                       "SCA_CFOPANALITICO")),
           QStringLiteral("1096"));
  QCOMPARE(tdb_->Scalar(QStringLiteral("SELECT MAX(CHAR_LENGTH(CFA_ABREVIATURA)) FROM "
                                       "SCA_CFOPANALITICO")),
           QStringLiteral("307"));
  QVERIFY(tdb_->Scalar(QStringLiteral("SELECT MAX(CHAR_LENGTH(CFS_DESCRICAO)) FROM "
                                      "SCA_CFOPSINTETICO"))
              .toInt() > 100);
}

// Expands to the main function that runs every private slot of TstModulos in order, calling init
// and cleanup around each one.
QTEST_MAIN(TstModulos)
#include "tst_modulos.moc"
