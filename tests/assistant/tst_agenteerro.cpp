/*
 * Tests the error assistant window by showing it through MostraErro and driving it from inside its
 * own modal loop. Each test hands DialogWatch a callback that runs once the window is up; the
 * callback reads or clicks widgets and records what it saw. The test checks the record only after
 * MostraErro returns. init creates a fresh window and points the global frm_AgenteErro at it, and
 * cleanup destroys the watcher and then the window. Between them the tests cover the sizes with
 * and without details, toggling and reopening, a call made while the window is already open, keys,
 * a missing window, and TratarErro leaving no trace.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

#include "DialogWatch.h"
#include "TestEnvironment.h"
#include "assistant/sca_AgenteErro.h"
#include "platform/Exceptions.h"

namespace {

// What a modal callback saw; the window is closed before anything is checked, so a
// failed check never leaves a modal loop running.
struct Visto {
  bool aberta = false;
  QString titulo, aviso, detalhe;
  bool botaoDetalhes = false;
  QSize tamanho;
  bool focoFechar = false;
};

// Called inside the callback while the modal loop still runs; frameGeometry includes the window
// frame, so the sizes compared below are outer sizes.
Visto Ler(Tfrm_AgenteErro* f) {
  Visto v;
  v.aberta = f->isVisible();
  v.titulo = f->windowTitle();
  v.aviso = f->lbl_Aviso->text();
  v.detalhe = f->mem_Detalhe->toPlainText();
  v.botaoDetalhes = f->btn_Detalhes->isVisibleTo(f);
  v.tamanho = f->frameGeometry().size();
  v.focoFechar = f->focusWidget() == f->btn_Fechar;
  return v;
}

}  // namespace

class TstAgenteErro : public QObject {
  Q_OBJECT
  std::unique_ptr<Tfrm_AgenteErro> janela;
  std::unique_ptr<DialogWatch> dialogos;

  // Runs fn on the assistant once its modal loop is up, then makes sure it closes.
  void Responder(std::function<void(Tfrm_AgenteErro*)> fn) {
    // The cast guards against a different modal showing up, in which case fn is skipped. Whatever
    // is showing is still closed, so MostraErro returns even when fn fails partway or never clicks
    // Fechar.
    dialogos->Expect([fn](QWidget* w) {
      auto* f = qobject_cast<Tfrm_AgenteErro*>(w);
      if (f) fn(f);
      if (w->isVisible()) w->close();
    });
  }

 private slots:
  void init() {
    ResetProcessState();
    dialogos = std::make_unique<DialogWatch>();
    janela = std::make_unique<Tfrm_AgenteErro>();
    frm_AgenteErro = janela.get();
  }
  void cleanup() {
    dialogos.reset();
    janela.reset();
    QVERIFY(frm_AgenteErro == nullptr);  // the window clears the global when it goes
  }

  // Empty, blank-only and line-break-only details must all count as no details: no Detalhes button
  // and the 500x220 collapsed size.
  void semDetalhes_data() {
    QTest::addColumn<QString>("detalhe");
    QTest::newRow("vazio") << QString();
    QTest::newRow("brancos") << QStringLiteral("   ");
    QTest::newRow("quebras") << QStringLiteral("\r\n  \r\n\t");
  }
  void semDetalhes() {
    QFETCH(QString, detalhe);
    Visto v;
    Responder([&](Tfrm_AgenteErro* f) { v = Ler(f); });
    MostraErro(QStringLiteral("Aviso curto."), detalhe);
    QVERIFY(v.aberta);
    QCOMPARE(v.titulo, QStringLiteral("Assistente do Sistema"));
    QCOMPARE(v.aviso, QStringLiteral("Aviso curto."));
    QVERIFY(!v.botaoDetalhes);
    QCOMPARE(v.tamanho, QSize(500, 220));
    QVERIFY(v.focoFechar);
    QVERIFY(!janela->isVisible());
  }

  void detalhesAlternam() {
    struct Estado {
      int altura;
      bool painel;
      QString rotulo, dica;
    };
    std::vector<Estado> estados;
    Visto v;
    Responder([&](Tfrm_AgenteErro* f) {
      v = Ler(f);
      auto anota = [&] {
        estados.push_back({f->frameGeometry().height(), f->pnl_Detalhe->isVisible(),
                           f->btn_Detalhes->text(), f->btn_Detalhes->toolTip()});
      };
      anota();
      f->btn_Detalhes->click();
      anota();
      f->grab().save(QStringLiteral(QUENAR_SCREENSHOT_DIR "/assistente_expandido.png"));
      f->btn_Detalhes->click();
      anota();
      f->btn_Fechar->click();
    });
    // The detail uses \r\n line breaks, yet the memo's plain text splits on \n into 4 lines, so
    // each break becomes one line.
    MostraErro(QStringLiteral("Processo de atualização finalizado com sucesso."),
               QStringLiteral("Registros: 696\r\nIncluídos: 12\r\nAlterados: 684\r\n    Erros: 0"));
    QVERIFY(v.botaoDetalhes);
    QCOMPARE(v.detalhe.split(u'\n').size(), 4);
    QCOMPARE(estados.size(), size_t(3));
    const QString exibir = QStringLiteral("Exibir os Detalhes da Mensagem atual");
    const QString ocultar = QStringLiteral("Ocultar os Detalhes da Mensagem atual");
    // Traced states: 220 high and collapsed at first, 365 high with the panel after one click, and
    // back to 220 after the second click. The label and tooltip swap along with the height.
    QCOMPARE(estados[0].altura, 220);
    QVERIFY(!estados[0].painel);
    QCOMPARE(estados[0].rotulo, QStringLiteral("&Detalhes >>"));
    QCOMPARE(estados[0].dica, exibir);
    QCOMPARE(estados[1].altura, 365);
    QVERIFY(estados[1].painel);
    QCOMPARE(estados[1].rotulo, QStringLiteral("<< &Detalhes"));
    QCOMPARE(estados[1].dica, ocultar);
    QCOMPARE(estados[2].altura, 220);
    QVERIFY(!estados[2].painel);
    QCOMPARE(estados[2].rotulo, QStringLiteral("&Detalhes >>"));
    QCOMPARE(estados[2].dica, exibir);
    QVERIFY(!janela->isVisible());
  }

  // The first call is left expanded on purpose. The second call must still open collapsed at
  // 500x220 with the "&Detalhes >>" label, so the expanded state does not carry over.
  void reabreRecolhida() {
    bool expandiu = false;
    Responder([&](Tfrm_AgenteErro* f) {
      f->btn_Detalhes->click();
      expandiu = f->pnl_Detalhe->isVisible();
      f->btn_Fechar->click();
    });
    MostraErro(QStringLiteral("Primeiro"), QStringLiteral("detalhe"));
    QVERIFY(expandiu);
    Visto v;
    bool painel = true;
    QString rotulo;
    Responder([&](Tfrm_AgenteErro* f) {
      v = Ler(f);
      painel = f->pnl_Detalhe->isVisible();
      rotulo = f->btn_Detalhes->text();
    });
    MostraErro(QStringLiteral("Segundo"), QStringLiteral("outro detalhe"));
    QCOMPARE(v.tamanho, QSize(500, 220));
    QVERIFY(!painel);
    QCOMPARE(rotulo, QStringLiteral("&Detalhes >>"));
    QCOMPARE(v.aviso, QStringLiteral("Segundo"));
  }

  // A MostraErro call made while the window is already modal must return at once instead of
  // opening a nested loop. It replaces the title, notice and detail in place, keeps the expanded
  // 365 height, and leaves the same window as the active modal.
  void chamadaComJanelaAberta() {
    Visto depois;
    bool voltou = false;
    QWidget* modalDepois = nullptr;
    Responder([&](Tfrm_AgenteErro* f) {
      f->btn_Detalhes->click();
      // Would block here if it opened a second loop; the guard then closes the window.
      frm_AgenteErro->MostraErro(QStringLiteral("Outro título"), QStringLiteral("Aviso novo"),
                                 QStringLiteral("Detalhe novo"));
      voltou = true;
      depois = Ler(f);
      modalDepois = QApplication::activeModalWidget();
      f->btn_Fechar->click();
    });
    MostraErro(QStringLiteral("Aviso antigo"), QStringLiteral("Detalhe antigo"));
    QVERIFY(voltou);
    QVERIFY(depois.aberta);
    QCOMPARE(depois.titulo, QStringLiteral("Outro título"));
    QCOMPARE(depois.aviso, QStringLiteral("Aviso novo"));
    QCOMPARE(depois.detalhe, QStringLiteral("Detalhe novo"));
    QCOMPARE(depois.tamanho.height(), 365);  // the state is left as it was
    QCOMPARE(modalDepois, janela.get());
  }

  void teclas() {
    // escFechou starts true, so the check below fails unless the Escape key was actually seen to
    // leave the window open.
    bool escFechou = true, altDAbriu = false, enterFechou = false;
    Responder([&](Tfrm_AgenteErro* f) {
      QTest::keyClick(f, Qt::Key_Escape);
      escFechou = !f->isVisible();
      QTest::keyClick(f, Qt::Key_D, Qt::AltModifier);
      // The condition is also true once the window has closed, so a stray close ends the wait
      // early instead of spending the full 2000 ms.
      QTRY_VERIFY_WITH_TIMEOUT(f->pnl_Detalhe->isVisible() || !f->isVisible(), 2000);
      altDAbriu = f->pnl_Detalhe->isVisible();
      QTest::keyClick(f, Qt::Key_Return);
      enterFechou = !f->isVisible();
    });
    MostraErro(QStringLiteral("Teclas"), QStringLiteral("detalhe"));
    QVERIFY(!escFechou);
    QVERIFY(altDAbriu);
    QVERIFY(enterFechou);
  }

  // With the window destroyed, both MostraErro overloads must return without blocking and without
  // showing any top-level widget.
  void semJanela() {
    janela.reset();
    MostraErro(QStringLiteral("ninguém vê"), QStringLiteral("nada"));
    MostraErro(QStringLiteral("Título"), QStringLiteral("ninguém vê"), QStringLiteral("nada"));
    const auto janelas = QApplication::topLevelWidgets();
    QVERIFY(
        std::none_of(janelas.cbegin(), janelas.cend(), [](QWidget* w) { return w->isVisible(); }));
  }

  // No agent in this program: whatever the window's state, a call leaves no trace.
  void tratarErroSemEfeito_data() {
    QTest::addColumn<bool>("comAgente");
    QTest::addColumn<bool>("comJanela");
    QTest::newRow("programa novo") << false << true;
    QTest::newRow("sem agente nem janela") << false << false;
    QTest::newRow("agente sem janela") << true << false;
  }
  // "No trace" is checked three ways: no dialog seen, an unchanged listing of the current
  // directory, and no LOGERRO folder beside the executable. The third row sets the global agent
  // pointer while the window is gone.
  void tratarErroSemEfeito() {
    QFETCH(bool, comAgente);
    QFETCH(bool, comJanela);
    QVERIFY(AgenteErro == nullptr && AgenteSuporte == nullptr);
    TAgenteErro agente;
    if (comAgente) AgenteErro = &agente;
    if (!comJanela) janela.reset();
    const QStringList antes = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    TratarErro(&agente, QStringLiteral("lock conflict on no wait transaction"));
    if (janela) janela->ManipularErro(nullptr, Exception(QStringLiteral("falhou")));
    // Flushes anything the two calls queued, so a window opened later by a posted event would
    // still be caught by the check that follows.
    QCoreApplication::processEvents();  // nothing queued opens a window either
    AgenteErro = nullptr;
    QVERIFY(dialogos->Seen().isEmpty());
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), antes);
    QVERIFY(!QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/LOGERRO")).exists());
  }
};

QTEST_MAIN(TstAgenteErro)
#include "tst_agenteerro.moc"
