// What the window shows of F6 before it runs (counts, marks, the filter) and after (the written
// counts, the journal), on real widgets against fresh databases.

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QUrl>

#include "JanelaTeste.h"
#include "OlderState.h"
#include "ProgramaTeste.h"
#include "cfop/CfopRegras.h"
#include "cfop/CfopTabela.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/dataset/DataSetTableModel.h"

namespace {

QString Br(int codigo) {
  return QStringLiteral("%1.%2").arg(codigo / 1000).arg(codigo % 1000, 3, 10, QLatin1Char('0'));
}

const CfopLinha& Amendado(std::span<const CfopLinha> tabela, int codigo) {
  for (const CfopLinha& l : tabela)
    if (l.codigo == codigo) return l;
  static const CfopLinha nenhuma{0, "", nullptr};
  return nenhuma;
}

// Whether the older state's row (as SeedOlderState writes it) differs from the amendment.
bool Difere(const CfopLinha& l) {
  const QString codigo = QString::number(l.codigo);
  const QString operacao = l.codigo / 1000 <= 3 ? QStringLiteral("E") : QStringLiteral("S");
  return TituloAntigo(l.Descricao(), 100) != l.Descricao().trimmed() ||
         (l.descricao_completa &&
          TituloAntigo(l.DescricaoCompleta(), 1000) != l.DescricaoCompleta().trimmed()) ||
         CfopRegras::Retorna_Tipo_CFOP(codigo) != QStringLiteral("DE") ||
         CfopRegras::Retorna_Operacao_CFOP(codigo) != operacao;
}

// A database in the older state where one group and one detail code that differed now hold
// the amended title, type and operation (and note): the update would still rewrite them,
// changing nothing.
struct Cenario {
  OlderState antes;
  int grupoAtualizado = 0, detalheAtualizado = 0;
  // Present codes the amendment changes (the detail code's title among them).
  int grupoAlterado = 0, detalheAlterado = 0;
};

Cenario Preparar(TestDatabase& banco) {
  Cenario c;
  c.antes = SeedOlderState(banco.Path());
  // Widened first: an amended note may not fit the older column.
  banco.Exec(ColunasLargas());
  for (int codigo : c.antes.gruposPresentes) {
    if (!Difere(Amendado(CfopTabela::Sinteticos(), codigo))) continue;
    (c.grupoAtualizado ? c.grupoAlterado : c.grupoAtualizado) = codigo;
    if (c.grupoAlterado) break;
  }
  for (int codigo : c.antes.analiticosPresentes) {
    const QString titulo = Amendado(CfopTabela::Analiticos(), codigo).Descricao();
    if (TituloAntigo(titulo, 100) == titulo) continue;
    (c.detalheAtualizado ? c.detalheAlterado : c.detalheAtualizado) = codigo;
    if (c.detalheAlterado) break;
  }
  TestDatabase::Connection con = banco.Connect();
  FbQuery& q = *con.q;
  auto escrever = [&q](const QString& sql, int codigo, const CfopLinha& l) {
    const QString cod = QString::number(codigo);
    q.SetSQL(sql);
    // As the window's lists hold them.
    q.ParamByName(QStringLiteral("TITULO")).Value =
        CfopRegras::Normalizar_Aspas(l.Descricao()).trimmed();
    if (l.descricao_completa)
      q.ParamByName(QStringLiteral("NOTA")).Value =
          CfopRegras::Normalizar_Aspas(l.DescricaoCompleta()).trimmed();
    q.ParamByName(QStringLiteral("TIPO")).Value = CfopRegras::Retorna_Tipo_CFOP(cod);
    q.ParamByName(QStringLiteral("OPER")).Value = CfopRegras::Retorna_Operacao_CFOP(cod);
    q.ParamByName(QStringLiteral("COD")).Value = cod;
    q.ExecSQL();
  };
  escrever(QStringLiteral("UPDATE SCA_CFOPSINTETICO SET CFS_DESCRICAO = :TITULO, CFS_TIPO_CFOP = "
                          ":TIPO, CFS_OPERACAO = :OPER WHERE CFS_CODIGO = :COD"),
           c.grupoAtualizado, Amendado(CfopTabela::Sinteticos(), c.grupoAtualizado));
  escrever(QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_ABREVIATURA = :TITULO, CFA_DESCRICAO "
                          "= :NOTA, CFA_TIPO_CFOP = :TIPO, CFA_OPERACAO = :OPER WHERE "
                          "CFA_CODIGO = :COD"),
           c.detalheAtualizado, Amendado(CfopTabela::Analiticos(), c.detalheAtualizado));
  con.tr->Commit();
  con.db->Close();
  return c;
}

// A grid's rows as shown: code -> mark.
QMap<QString, QString> Marcas(QTableView* grade) {
  QMap<QString, QString> r;
  QAbstractItemModel* m = grade->model();
  for (int i = 0; i < m->rowCount(); ++i)
    r.insert(m->index(i, 1).data().toString(), m->index(i, 0).data().toString());
  return r;
}

// The grid row showing a code (-1: none).
int LinhaDoCodigo(QTableView* grade, const QString& codigo) {
  QAbstractItemModel* m = grade->model();
  for (int i = 0; i < m->rowCount(); ++i)
    if (m->index(i, 1).data().toString() == codigo) return i;
  return -1;
}

int Numero(const QString& texto, const QString& rotulo) {
  const QRegularExpression re(QRegularExpression::escape(rotulo) + QStringLiteral(": (\\d+)"));
  const QRegularExpressionMatch m = re.match(texto);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace

// Takes the URL the window asks the desktop to open, instead of the desktop.
class Abridor : public QObject {
  Q_OBJECT
 public:
  Abridor() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "abrir"); }
  ~Abridor() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  QList<QUrl> abertos;
 public slots:
  void abrir(const QUrl& url) { abertos << url; }
};

class TstPlanoJanela : public QObject {
  Q_OBJECT
  QTemporaryDir pasta_;

 private slots:
  void init() {
    ResetProcessState();
    Clock::SetNow(QDateTime(QDate(2022, 9, 1), QTime(10, 0)));
    // Brazilian number settings, as the dry run writes codes: 1.101.
    SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)));
  }

  // The counts and every row's mark are what the dry run prints for the same database; the
  // list's columns stay as they were, behind the mark column.
  void contagensEMarcasComoSimulacao() {
    TestDatabase banco;
    const Cenario c = Preparar(banco);
    const QString ini = pasta_.filePath(QStringLiteral("simular.ini"));
    QVERIFY(TestEnvironment::WriteIni(ini, banco.Path()));
    const Saida simulada = Rodar(
        {QStringLiteral("--simular"), QStringLiteral("--detalhes"), QStringLiteral("--ini"), ini});
    QCOMPARE(simulada.codigo, 0);
    const int incluidos = Numero(simulada.out, QStringLiteral("Incluídos"));
    const int alterados = Numero(simulada.out, QStringLiteral("Alterados"));
    const int jaAtualizados = Numero(simulada.out, QStringLiteral("Já atualizados"));
    QVERIFY(jaAtualizados >= 2);
    QStringList mudancas;
    for (const QString& linha : simulada.out.split(u'\n'))
      if (linha.startsWith(QLatin1String("Incluir ")) ||
          linha.startsWith(QLatin1String("Alterar ")))
        mudancas << linha.section(QStringLiteral(" - "), 0, 0);

    TestEnvironment ambiente(banco.Path());
    Tfrm_Altera_CFOP janela;
    QVERIFY(janela.Preparada());
    QVERIFY(janela.pnl_Plano->isVisibleTo(&janela));
    QCOMPARE(janela.lbl_Plano->text(),
             QStringLiteral("A incluir: %1   ·   A alterar: %2   ·   Já atualizados: %3")
                 .arg(incluidos)
                 .arg(alterados - jaAtualizados)
                 .arg(jaAtualizados));
    QVERIFY(janela.lbl_Legenda->text().contains(QStringLiteral("= já atualizado")));

    // Every row changed, in the dry run's order (groups first), and nothing else.
    QStringList marcadas;
    for (QTableView* grade : {janela.DBGrid1, janela.dbgrid_CFOPAnalitico}) {
      QAbstractItemModel* m = grade->model();
      for (int i = 0; i < m->rowCount(); ++i) {
        const QString marca = m->index(i, 0).data().toString();
        const QString codigo = m->index(i, 1).data().toString();
        if (marca == QStringLiteral("+"))
          marcadas << QStringLiteral("Incluir ") + codigo;
        else if (marca == QStringLiteral("≠"))
          marcadas << QStringLiteral("Alterar ") + codigo;
        else
          QVERIFY2(marca == QStringLiteral("="), qPrintable(codigo + u' ' + marca));
      }
    }
    QCOMPARE(marcadas, mudancas);

    const QMap<QString, QString> grupos = Marcas(janela.DBGrid1);
    const QMap<QString, QString> detalhes = Marcas(janela.dbgrid_CFOPAnalitico);
    QCOMPARE(grupos.value(Br(c.grupoAtualizado)), QStringLiteral("="));
    QCOMPARE(grupos.value(Br(c.antes.gruposFaltando.first())), QStringLiteral("+"));
    QCOMPARE(grupos.value(Br(c.grupoAlterado)), QStringLiteral("≠"));
    QCOMPARE(detalhes.value(Br(c.detalheAtualizado)), QStringLiteral("="));
    QCOMPARE(detalhes.value(Br(c.antes.analiticosFaltando.first())), QStringLiteral("+"));
    QCOMPARE(detalhes.value(Br(c.detalheAlterado)), QStringLiteral("≠"));

    // A row to rewrite tells the title the database holds now, on every cell; others do not.
    QVERIFY(c.detalheAlterado != 0);
    const QString titulo = Amendado(CfopTabela::Analiticos(), c.detalheAlterado).Descricao();
    QAbstractItemModel* m = janela.dbgrid_CFOPAnalitico->model();
    const int alterada = LinhaDoCodigo(janela.dbgrid_CFOPAnalitico, Br(c.detalheAlterado));
    for (int coluna = 0; coluna < m->columnCount(); ++coluna)
      QVERIFY(m->index(alterada, coluna)
                  .data(Qt::ToolTipRole)
                  .toString()
                  .contains(QStringLiteral("Título atual no banco:\n") + TituloAntigo(titulo, 100) +
                            u'\n'));
    for (int codigo : {c.detalheAtualizado, c.antes.analiticosFaltando.first()})
      QVERIFY(!m->index(LinhaDoCodigo(janela.dbgrid_CFOPAnalitico, Br(codigo)), 2)
                   .data(Qt::ToolTipRole)
                   .toString()
                   .contains(QStringLiteral("Título atual")));

    // The list's columns keep their titles and widths; the mark column comes first, narrow.
    struct Coluna {
      QTableView* grade;
      QStringList titulos;
      QList<int> larguras;
    };
    for (const Coluna& col : {Coluna{janela.DBGrid1, {"Código", "Descrição"}, {50, 690}},
                              Coluna{janela.dbgrid_CFOPAnalitico,
                                     {"Código", "Descrição", "Descrição Completa"},
                                     {50, 550, 10000}}}) {
      QCOMPARE(col.grade->model()->columnCount(), col.titulos.size() + 1);
      QVERIFY(col.grade->columnWidth(0) <= 24);
      for (int i = 0; i < col.titulos.size(); ++i) {
        QCOMPARE(col.grade->model()->headerData(i + 1, Qt::Horizontal).toString(), col.titulos[i]);
        QCOMPARE(col.grade->columnWidth(i + 1), col.larguras[i]);
      }
    }
    QCOMPARE(janela.DS_CFOPSINTETICO->columnCount(), 2);
    QCOMPARE(janela.DS_CFOPANALITICO->columnCount(), 3);
    QCOMPARE(janela.DS_CFOPANALITICO->DataSet(),
             janela.ModuloAnalitico()->CDS_CFOPANALITICO_ALTERACOES);
  }

  // The check box hides exactly the rows already up to date, in both grids, and the lists'
  // cursor still follows the grids (and the grids the lists) across the hidden rows.
  void somenteOQueMuda() {
    TestDatabase banco;
    const Cenario c = Preparar(banco);
    TestEnvironment ambiente(banco.Path());
    Tfrm_Altera_CFOP janela;
    QVERIFY(janela.Preparada());
    const QMap<QString, QString> todosGrupos = Marcas(janela.DBGrid1);
    const QMap<QString, QString> todosDetalhes = Marcas(janela.dbgrid_CFOPAnalitico);

    QCOMPARE(todosGrupos.value(Br(c.grupoAtualizado)), QStringLiteral("="));
    QCOMPARE(todosDetalhes.value(Br(c.detalheAtualizado)), QStringLiteral("="));

    janela.chk_SomenteMudancas->setChecked(true);
    auto semAtualizados = [](QMap<QString, QString> marcas) {
      marcas.removeIf([](const auto& it) { return it.value() == QStringLiteral("="); });
      return marcas;
    };
    QCOMPARE(Marcas(janela.DBGrid1), semAtualizados(todosGrupos));
    QCOMPARE(Marcas(janela.dbgrid_CFOPAnalitico), semAtualizados(todosDetalhes));

    // The row after the hidden one, picked in the grid, is the list's current row.
    TClientDataSet* lista = janela.ModuloAnalitico()->CDS_CFOPANALITICO_ALTERACOES;
    QTableView* grade = janela.dbgrid_CFOPAnalitico;
    const int escondida = LinhaDoCodigo(janela.dbgrid_CFOPAnalitico, Br(c.detalheAtualizado));
    QCOMPARE(escondida, -1);
    const QStringList codigos = todosDetalhes.keys();
    QString seguinte;
    for (qsizetype i = codigos.indexOf(Br(c.detalheAtualizado)) + 1; seguinte.isEmpty(); ++i)
      if (todosDetalhes.value(codigos.at(i)) != QStringLiteral("=")) seguinte = codigos.at(i);
    grade->selectRow(LinhaDoCodigo(grade, seguinte));
    QCOMPARE(lista->CurrentRow(), codigos.indexOf(seguinte));
    // And a list row moved by code shows in the grid.
    lista->SetRecNo(int(codigos.indexOf(Br(c.detalheAlterado))) + 1);
    QCOMPARE(grade->model()->index(grade->currentIndex().row(), 1).data().toString(),
             Br(c.detalheAlterado));

    janela.chk_SomenteMudancas->setChecked(false);
    QCOMPARE(Marcas(janela.DBGrid1), todosGrupos);
    QCOMPARE(Marcas(janela.dbgrid_CFOPAnalitico), todosDetalhes);
  }

  // After F6 the line holds what was written, in the summary's words, and names the journal,
  // which the button opens; the marks then say another F6 would change nothing.
  void aposAtualizar() {
    TestDatabase banco;
    Preparar(banco);
    TestEnvironment ambiente(banco.Path());
    Tfrm_Altera_CFOP janela;
    QVERIFY(janela.Preparada());
    const Plano antes = janela.Sessao().PlanoAtual();

    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Yes).Expect(DialogWatch::Ok);
    janela.show();
    janela.btn_Incluir->click();
    QVERIFY(dialogos.Done());
    const QString resumo = dialogos.FullTexts()[1];
    QCOMPARE(Numero(resumo, QStringLiteral("Incluídos")), antes.incluir);
    QCOMPARE(Numero(resumo, QStringLiteral("Alterados")), antes.alterar);
    QCOMPARE(
        janela.lbl_Plano->text(),
        QStringLiteral("Incluídos: %1   ·   Alterados: %2").arg(antes.incluir).arg(antes.alterar));

    const QString diario = janela.CaminhoDiario();
    QVERIFY(QFileInfo(diario).isFile());
    QVERIFY(janela.lbl_Diario->isVisible());
    QVERIFY(janela.lbl_Diario->text().startsWith(QStringLiteral("Diário: ")));
    QCOMPARE(janela.lbl_Diario->toolTip(), diario);
    QVERIFY(janela.btn_AbrirDiario->isVisible());
    QVERIFY(!janela.lbl_Legenda->isVisible());
    Abridor abridor;
    janela.btn_AbrirDiario->click();
    QCOMPARE(abridor.abertos, QList<QUrl>{QUrl::fromLocalFile(diario)});

    for (QTableView* grade : {janela.DBGrid1, janela.dbgrid_CFOPAnalitico})
      for (const QString& marca : Marcas(grade)) QCOMPARE(marca, QStringLiteral("="));
    janela.chk_SomenteMudancas->setChecked(true);
    QCOMPARE(janela.DBGrid1->model()->rowCount(), 0);
    QCOMPARE(janela.dbgrid_CFOPAnalitico->model()->rowCount(), 0);
  }
};

QTEST_MAIN(TstPlanoJanela)
#include "tst_plano_janela.moc"
