// The update window on real widgets against fresh databases on the local server.

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include "EntradaPostada.h"
#include "JanelaTeste.h"
#include "OlderState.h"
#include "app/QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "app/ufrm_QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FormatSettings.h"
#include "platform/dataset/DataSetTableModel.h"

namespace {

const QString kSucesso = QStringLiteral("Processo de atualização finalizado com sucesso.");
const QString kFalhaAtualizacao =
    QStringLiteral("Ocorreu um erro no processo de atualização do CFOP.");

QString Resumo(int total, int incluidos, int alterados, int erros) {
  return QStringLiteral("Registros: %1\nIncluídos: %2\nAlterados: %3\n    Erros: %4")
      .arg(total)
      .arg(incluidos)
      .arg(alterados)
      .arg(erros);
}

// F6 as a person presses it: anywhere in the active window.
void Pressionar(Tfrm_Altera_CFOP& janela, QWidget* onde, Qt::KeyboardModifiers mods) {
  janela.show();
  janela.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&janela));
  QTest::keyClick(onde, Qt::Key_F6, mods);
}

// "A1101" rows keep only title and note, for comparing with Esperado.
QString TextosAnalitico(const QString& linha) { return linha.section(u'|', 0, 1); }

}  // namespace

class TstAlteraCfop : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ResetProcessState();
    Clock::SetNow(QDateTime(QDate(2022, 9, 1), QTime(10, 0)));
    // Brazilian number settings: the code column shows 1.101.
    SetFormatSettings(TFormatSettings::FromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil)));
  }

  void atualizaEstadoAntigo() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    // Audit times another tool wrote to the 1/10000 s: the rows must still be found.
    banco.Exec(QStringList{
        QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_DT_INCLUSAO = '2015-03-02 "
                       "00:00:00.0001', CFA_HR_INCLUSAO = '1899-12-30 09:30:00.1234' WHERE "
                       "CFA_CODIGO = '%1'")
            .arg(antes.analiticosPresentes.first()),
        QStringLiteral("UPDATE SCA_CFOPSINTETICO SET CFS_HR_INCLUSAO = '1899-12-30 "
                       "09:30:00.5679' WHERE CFS_CODIGO = '%1'")
            .arg(antes.gruposPresentes.last())});
    TestEnvironment ambiente(banco.Path());
    Tfrm_Altera_CFOP janela;

    // Prepared: both lists shown from their first row, the code in d.ddd notation.
    QVERIFY(janela.DS_CFOPSINTETICO && janela.DS_CFOPANALITICO);
    QCOMPARE(janela.DS_CFOPSINTETICO->rowCount(), 78);
    QCOMPARE(janela.DS_CFOPANALITICO->rowCount(), 618);
    QCOMPARE(janela.DS_CFOPSINTETICO->CurrentRow(), 0);
    QCOMPARE(janela.DS_CFOPANALITICO->CurrentRow(), 0);
    QCOMPARE(janela.DS_CFOPSINTETICO->index(0, 0).data().toString(), QStringLiteral("1.000"));
    QCOMPARE(janela.DS_CFOPANALITICO->index(0, 0).data().toString(), QStringLiteral("1.101"));

    const int incluidos = int(antes.gruposFaltando.size() + antes.analiticosFaltando.size());
    const int alterados = int(antes.gruposPresentes.size() + antes.analiticosPresentes.size());
    QCOMPARE(incluidos + alterados, 696);
    // Every row is told; the panel follows at most about 30 times a second, never ahead.
    QStringList codigos, paineis;
    connect(&janela, &Tfrm_Altera_CFOP::progressoPintado, this,
            [&](int linha, int linhas, const QString& codigo) {
              QVERIFY(janela.pnl_Progresso->isVisible());
              QVERIFY(janela.pgb_Progresso->value() <= linha);
              QCOMPARE(janela.pgb_Progresso->maximum(), linhas);
              codigos << codigo;
              if (paineis.value(paineis.size() - 1) != janela.lbl_Progresso->text())
                paineis << janela.lbl_Progresso->text();
            });
    auto dialogos = std::make_unique<DialogWatch>();
    dialogos->Expect(DialogWatch::Yes).Expect(DialogWatch::Ok);
    Pressionar(janela, janela.dbgrid_CFOPAnalitico, Qt::NoModifier);
    QVERIFY(dialogos->Done());
    QVERIFY(dialogos->FullTexts()[1].contains(kSucesso));
    QVERIFY2(dialogos->FullTexts()[1].contains(Resumo(696, incluidos, alterados, 0)),
             qPrintable(dialogos->FullTexts()[1]));
    QCOMPARE(codigos.size(), 696);
    QCOMPARE(codigos[78], QStringLiteral("1.101"));
    QCOMPARE(paineis.first(), QStringLiteral("1 de 696 — CFOP 1.000"));
    QCOMPARE(paineis.last(), QStringLiteral("696 de 696 — CFOP 7.949"));
    QVERIFY(janela.pnl_Progresso->isHidden());
    disconnect(&janela, &Tfrm_Altera_CFOP::progressoPintado, this, nullptr);
    QCOMPARE(dialogos->Seen()[1].cursor, Qt::WaitCursor);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(janela.DS_CFOPSINTETICO->CurrentRow(), 0);
    QCOMPARE(janela.DS_CFOPANALITICO->CurrentRow(), 0);
    QVERIFY(!TerminationRequested());

    // Every code holds the amended texts; the new detail codes hang from their group and
    // start inactive.
    const QMap<QString, QString> esperado = Esperado(janela);
    const QMap<QString, QString> depois = Conteudo(banco);
    QCOMPARE(depois.size(), 696);
    for (auto it = esperado.cbegin(); it != esperado.cend(); ++it) {
      const QString linha = depois.value(it.key());
      if (it.key().startsWith(u'S'))
        QCOMPARE(linha, it.value());
      else
        QCOMPARE(TextosAnalitico(linha), it.value());
    }
    for (int codigo : antes.analiticosFaltando) {
      const QStringList campos = depois.value(QStringLiteral("A%1").arg(codigo)).split(u'|');
      QCOMPARE(campos.value(2), QStringLiteral("N"));
      QCOMPARE(campos.value(3), QString::number(codigo / 100 * 100));
    }

    // A second run finds every code and leaves the texts as they are.
    dialogos = std::make_unique<DialogWatch>();
    dialogos->Expect(DialogWatch::Yes).Expect(DialogWatch::Ok);
    Pressionar(janela, janela.DBGrid1, Qt::NoModifier);
    QVERIFY(dialogos->Done());
    QVERIFY2(dialogos->FullTexts()[1].contains(Resumo(696, 0, 696, 0)),
             qPrintable(dialogos->FullTexts()[1]));
    QCOMPARE(Conteudo(banco), depois);
  }

  // One question by today's date; every way of starting the update asks it, and No leaves
  // the database alone.
  // A click on F6 and a close request that arrive while the update runs are dropped, never
  // delivered afterwards; the run goes on to its last row and the window stays open, saying
  // why it did not close.
  void entradaDuranteAtualizacaoIgnorada() {
    TestDatabase banco;
    SeedOlderState(banco.Path());
    TestEnvironment ambiente(banco.Path());
    Tfrm_Altera_CFOP janela;
    janela.show();
    QVERIFY(QTest::qWaitForWindowExposed(&janela));
    // The same click while nothing runs does reach the button.
    {
      DialogWatch ocioso;
      ocioso.Expect(DialogWatch::No);
      PostarEntrada(janela, *janela.btn_Incluir, false);
      QVERIFY(ocioso.Wait());
    }

    int ultima = 0, depois = 0;
    QString painel;
    connect(&janela, &Tfrm_Altera_CFOP::progressoPintado, this,
            [&](int linha, int, const QString&) {
              ultima = linha;
              if (linha == 5) PostarEntrada(janela, *janela.btn_Incluir, true);
              if (linha <= 5) return;
              ++depois;
              painel = janela.lbl_Progresso->text();
            });
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Yes).Expect(DialogWatch::Ok);
    janela.btn_Incluir->click();
    disconnect(&janela, &Tfrm_Altera_CFOP::progressoPintado, this, nullptr);
    // A click delivered late would ask a second question: the watch fails on any window now.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(dialogos.Done());
    QCOMPARE(dialogos.Seen().size(), 2);
    QVERIFY(dialogos.FullTexts()[1].contains(kSucesso));
    QCOMPARE(ultima, 696);
    QCOMPARE(depois, 691);
    QVERIFY(janela.isVisible());
    QCOMPARE(painel, QStringLiteral("696 de 696 — CFOP 7.949 — aguarde o fim da atualização para "
                                    "fechar a janela."));
  }

  void perguntaConformeData_data() {
    QTest::addColumn<QDate>("hoje");
    QTest::addColumn<int>("modificadores");
    QTest::addColumn<QString>("pergunta");
    const QString antes = QStringLiteral(
        "Atenção!\nAs alterações serão necessárias somente à partir de 01/06/2022. Só realize "
        "essas alterações se realmente aproximar o prazo para entrar em vigor as informações. "
        "Confirma?");
    const QString durante = QStringLiteral("Confirma a atualização das informações do CFOP?");
    const QString depois = QStringLiteral(
        "Atenção!\nAs alterações aqui contidas terão validade somente até 02/04/2023. Se "
        "realizar essas alterações, elas não terão mais validade para o cadastro do CFOP. "
        "Confirma?");
    QTest::newRow("31/05/2022 F6") << QDate(2022, 5, 31) << int(Qt::NoModifier) << antes;
    QTest::newRow("01/06/2022 Shift+F6") << QDate(2022, 6, 1) << int(Qt::ShiftModifier) << durante;
    QTest::newRow("02/04/2023 Ctrl+F6") << QDate(2023, 4, 2) << int(Qt::ControlModifier) << durante;
    QTest::newRow("03/04/2023 button") << QDate(2023, 4, 3) << -1 << depois;
  }
  void perguntaConformeData() {
    QFETCH(QDate, hoje);
    QFETCH(int, modificadores);
    QFETCH(QString, pergunta);
    // US settings: the bounds must not be read as month/day.
    SetFormatSettings(
        TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    Clock::SetNow(QDateTime(hoje, QTime(23, 59)));
    TestDatabase banco;
    TestEnvironment ambiente(banco.Path());
    Tfrm_Altera_CFOP janela;
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::No);
    if (modificadores < 0) {
      janela.show();
      QTest::mouseClick(janela.btn_Incluir, Qt::LeftButton);
    } else {
      Pressionar(janela, janela.dbgrid_CFOPAnalitico,
                 Qt::KeyboardModifiers::fromInt(modificadores));
    }
    QVERIFY(dialogos.Done());
    QCOMPARE(dialogos.Texts(), QStringList{pergunta});
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(Conteudo(banco).isEmpty());
  }

  // Qt's own buttons speak the workstation's language; the system's texts stay as they are.
  // A language Qt has no translation for keeps Qt's English, without complaint.
  void textosDoQtNoIdioma_data() {
    QTest::addColumn<QLocale>("local");
    QTest::addColumn<bool>("traduzido");
    QTest::newRow("pt_BR") << QLocale(QLocale::Portuguese, QLocale::Brazil) << true;
    QTest::newRow("el_GR, no translation") << QLocale(QLocale::Greek, QLocale::Greece) << false;
  }
  void textosDoQtNoIdioma() {
    QFETCH(QLocale, local);
    QFETCH(bool, traduzido);
    TestDatabase banco;
    TestEnvironment ambiente(banco.Path());
    Tfrm_Altera_CFOP janela;
    const std::unique_ptr<QTranslator> traducao = InstalarTraducaoQt(local);
    QCOMPARE(bool(traducao), traduzido);
    const auto doQt = [&traducao](const char* texto) {
      return traducao ? traducao->translate("QPlatformTheme", texto) : QString::fromLatin1(texto);
    };
    // Otherwise the comparisons below would pass with the English texts too.
    if (traduzido) QVERIFY(doQt("&Yes") != QStringLiteral("&Yes"));

    QStringList pergunta;
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::No, [&pergunta](QWidget* w) {
      auto* box = static_cast<QMessageBox*>(w);
      pergunta << box->windowTitle() << box->text() << box->button(QMessageBox::Yes)->text()
               << box->button(QMessageBox::No)->text();
    });
    janela.btn_IncluirClick(&janela);
    QCOMPARE(pergunta,
             (QStringList{QStringLiteral("Confirmação"),
                          QStringLiteral("Confirma a atualização das informações do CFOP?"),
                          doQt("&Yes"), doQt("&No")}));
    QVERIFY(Conteudo(banco).isEmpty());

    QString ok;
    dialogos.Expect([&ok](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) {
        w->close();
        return;
      }
      ok = box->button(QMessageBox::Ok)->text();
      box->button(QMessageBox::Ok)->click();
    });
    ShowMessageBox(QStringLiteral("Aviso"));
    QVERIFY(dialogos.Done());
    QCOMPARE(ok, doQt("OK"));
  }

  void listasFechadasResumoZerado() {
    TestDatabase banco;
    TestEnvironment ambiente(banco.Path());
    Tfrm_Altera_CFOP janela;
    janela.ModuloSintetico()->CDS_CFOPSINTETICO_ALTERACOES->Close();
    janela.ModuloAnalitico()->CDS_CFOPANALITICO_ALTERACOES->Close();
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Yes).Expect(DialogWatch::Ok);
    janela.btn_IncluirClick(&janela);
    QVERIFY(dialogos.Done());
    QVERIFY(dialogos.FullTexts()[1].contains(Resumo(0, 0, 0, 0)));
    QVERIFY(Conteudo(banco).isEmpty());
  }

  // A table that could not be loaded: the window opens with what it built, and F6 then
  // writes nothing rather than report a half update as a success.
  void preparacaoIncompletaNaoAtualiza() {
    TestDatabase banco;
    banco.Exec(QStringLiteral("ALTER TABLE SCA_CFOPSINTETICO DROP CFS_HR_ALTERACAO"));
    TestEnvironment ambiente(banco.Path());
    DialogWatch criacao;
    criacao.Expect(DialogWatch::Ok);
    Tfrm_Altera_CFOP janela;
    QVERIFY(criacao.Done());
    QVERIFY2(criacao.FullTexts()[0].contains(QStringLiteral("CFS_HR_ALTERACAO")),
             qPrintable(criacao.FullTexts()[0]));
    QVERIFY(janela.ModuloAnalitico());
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Ok);
    janela.btn_IncluirClick(&janela);
    QVERIFY(dialogos.Done());
    QVERIFY(dialogos.FullTexts()[0].startsWith(kFalhaAtualizacao));
    QVERIFY(Conteudo(banco).isEmpty());
  }

  // The database refuses one detail row: the run stops there, keeps what it committed and
  // ends the program; once the row is accepted a new run completes.
  void linhaRecusadaInterrompe() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    const int bloqueado = antes.analiticosPresentes.at(antes.analiticosPresentes.size() / 2);
    const QMap<QString, QString> original = Conteudo(banco);
    RecusarCodigo(banco, bloqueado);
    QMap<QString, QString> esperado;
    {
      TestEnvironment ambiente(banco.Path());
      Tfrm_Altera_CFOP janela;
      esperado = Esperado(janela);
      DialogWatch dialogos;
      dialogos.Expect(DialogWatch::Yes).Expect(DialogWatch::Ok);
      try {
        janela.btn_IncluirClick(&janela);
        QFAIL("the update should end with the silent abort");
      } catch (const EAbort&) {
      }
      QVERIFY(dialogos.Done());
      // The code as the grid shows it, the table, the server's words and what went before.
      const QString aviso = dialogos.FullTexts()[1];
      QVERIFY(aviso.contains(kFalhaAtualizacao));
      const QString codigo = FormatFloat(QStringLiteral("###,##0"), bloqueado);
      QVERIFY2(aviso.contains(QStringLiteral("CFOP %1 na tabela SCA_CFOPANALITICO").arg(codigo)),
               qPrintable(aviso));
      QVERIFY(aviso.contains(kRecusaDaEmpresa));
      int antesIncluidos = int(antes.gruposFaltando.size());
      int antesAlterados = int(antes.gruposPresentes.size());
      for (int c : antes.analiticosFaltando) antesIncluidos += c < bloqueado;
      for (int c : antes.analiticosPresentes) antesAlterados += c < bloqueado;
      QVERIFY2(aviso.contains(QStringLiteral("Gravados antes da interrupção: %1 (%2 incluídos, %3 "
                                             "alterados)")
                                  .arg(antesIncluidos + antesAlterados)
                                  .arg(antesIncluidos)
                                  .arg(antesAlterados)),
               qPrintable(aviso));
      QVERIFY(!aviso.contains(QStringLiteral("Operation aborted")));
      QVERIFY(janela.pnl_Progresso->isHidden());
      QVERIFY(TerminationRequested());
      QVERIFY(!QApplication::overrideCursor());
      QCOMPARE(janela.DS_CFOPANALITICO->CurrentRow(), 0);
      QCOMPARE(janela.DS_CFOPSINTETICO->CurrentRow(), 0);
    }

    const QMap<QString, QString> meio = Conteudo(banco);
    for (auto it = esperado.cbegin(); it != esperado.cend(); ++it) {
      const bool aplicado = it.key().startsWith(u'S') || it.key().mid(1).toInt() < bloqueado;
      const QString agora = meio.value(it.key());
      const QString valor = it.key().startsWith(u'S') ? agora : TextosAnalitico(agora);
      if (aplicado)
        QCOMPARE(valor, it.value());
      else
        QCOMPARE(agora, original.value(it.key()));
    }

    AceitarCodigos(banco);
    TestEnvironment ambiente(banco.Path());
    Tfrm_Altera_CFOP janela;
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Yes).Expect(DialogWatch::Ok);
    janela.btn_IncluirClick(&janela);
    QVERIFY(dialogos.Done());
    QVERIFY2(dialogos.FullTexts()[1].contains(QStringLiteral("Registros: 696")) &&
                 dialogos.FullTexts()[1].contains(QStringLiteral("    Erros: 0")),
             qPrintable(dialogos.FullTexts()[1]));
    QCOMPARE(Conteudo(banco).size(), 696);
  }
};

int main(int argc, char** argv) {
  // The program's own application object, so the message loop's guard is the real one.
  TApplication app(argc, argv);
  TstAlteraCfop teste;
  return QTest::qExec(&teste, argc, argv);
}

#include "tst_altera_cfop.moc"
