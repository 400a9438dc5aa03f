/*
 * Tests how the error agent handles a lost database connection. It asks whether to reconnect,
 * retries, and then either restores the session or throws EAbort and requests termination. The
 * shared module DM_GERAL reaches the server through a TcpRelay, so Perder can cut the traffic and
 * a scripted answer can restore it mid-dialog. DialogWatch answers each box in order and records
 * the texts. init builds the relay, environment, module and agent window, then opens the
 * connection through the relay's port; cleanup removes the agents and frees everything in reverse.
 * Other tests feed real server error texts to Traduzir_Erro and TratarErro.
 */
#include <unistd.h>

#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <memory>

#include "DialogWatch.h"
#include "TcpRelay.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"
#include "assistant/sca_AgenteErro.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

namespace {
// The first question after a loss.
const QString kPergunta =
    QStringLiteral("A conexão com o Banco de Dados foi perdida. Deseja tentar Reconectar ?");
// The question asked again after each failed attempt.
const QString kFalhou = QStringLiteral(
    "Falha durante tentativa de Reconexão com Banco de Dados. Deseja tentar Reconectar ?");
// Shown only when the client's wording reports a refused connection, so the tests allow it rather
// than expect it.
const QString kParado =
    QStringLiteral("O Servidor de Banco de Dados FIREBIRD parece estar Parado ou Inacessível");
// The notice shown once the connection is back.
const QString kVoltou = QStringLiteral("A Conexão com o Banco de Dados foi reestabelecida");
// Notices go to stderr while it lives (as in an unattended run), and what was written there
// is kept.
class SemJanela {
 public:
  SemJanela() {
    arquivo_.open();
    // Flushes anything buffered so it reaches the old stderr before descriptor 2 is pointed at the
    // file.
    std::fflush(stderr);
    // Keeps a copy of the real stderr so Encerrar can put it back.
    salvo_ = dup(2);
    dup2(arquivo_.handle(), 2);
    SetNoticesToStderr(true);
  }
  ~SemJanela() { Encerrar(); }
  QString Escrito() {
    // Ends the redirection before reading, so everything flushed is already in the file.
    Encerrar();
    arquivo_.seek(0);
    return QString::fromLocal8Bit(arquivo_.readAll());
  }

 private:
  void Encerrar() {
    // A negative value means the redirection has already ended, so the destructor that runs after
    // Escrito does nothing.
    if (salvo_ < 0) return;
    SetNoticesToStderr(false);
    std::fflush(stderr);
    dup2(salvo_, 2);
    close(salvo_);
    salvo_ = -1;
  }
  QTemporaryFile arquivo_;
  int salvo_ = -1;
};

}  // namespace

// The shared module reaches the server through a relay that the test cuts and restores.
class TstReconexao : public QObject {
  Q_OBJECT
  std::unique_ptr<TestDatabase> banco;
  std::unique_ptr<TcpRelay> relay;
  std::unique_ptr<TestEnvironment> amb;
  std::unique_ptr<TDM_GERAL> dm;
  std::unique_ptr<Tfrm_AgenteErro> janela;

  // The text the module gets once the connection is gone.
  QString Perder() {
    // After the cut, the query fails and its exception text is returned. If the query still
    // succeeds, the text is empty.
    relay->Cut();
    try {
      DM_GERAL->SelecaoIBX(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), true, true);
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }

  bool Vivo() {
    try {
      // Any Exception counts as a dead connection.
      return DM_GERAL->SelecaoIBX(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), true, true);
    } catch (const Exception&) {
      return false;
    }
  }

 private slots:
  // One database serves the whole test case. Each test only opens a new connection to it.
  void initTestCase() { banco = std::make_unique<TestDatabase>(); }
  void cleanupTestCase() { banco.reset(); }

  void init() {
    ResetProcessState();
    relay = std::make_unique<TcpRelay>();
    amb = std::make_unique<TestEnvironment>();
    dm = std::make_unique<TDM_GERAL>();
    // Points the global module at the instance this test owns.
    DM_GERAL = dm.get();
    QString caminho = banco->Path();
    caminho.replace(QStringLiteral("127.0.0.1:"),
                    QStringLiteral("127.0.0.1/%1:").arg(relay->Port()));
    DM_GERAL->glst_Caminho_BD = caminho;
    DM_GERAL->DB_GERAL->Open();
    QVERIFY(Vivo());
    janela = std::make_unique<Tfrm_AgenteErro>();
    // The global window must be set before the agent is installed.
    frm_AgenteErro = janela.get();
    Instalar_AgenteErro();
  }
  void cleanup() {
    // The support agent is installed only by bancoCorrompidoEncerra. It is removed before the
    // error agent.
    Remover_AgenteSuporte();
    Remover_AgenteErro();
    janela.reset();
    dm.reset();
    amb.reset();
    relay.reset();
  }

  void textoDaConexaoPerdida() {
    const QString texto = Perder();
    // The real text from a cut connection must be classed as reconnectable. On failure, the text
    // is printed.
    QVERIFY2(Traduzir_Erro(texto).Reconectar, qPrintable(texto));
  }

  void desisteDepoisDeTentativas_data() {
    QTest::addColumn<int>("sins");
    QTest::newRow("nenhum") << 0;
    QTest::newRow("quatro") << 4;
  }
  void desisteDepoisDeTentativas() {
    QFETCH(int, sins);
    const QString texto = Perder();
    // The first question and one after each attempt; the notice on a refused connection
    // depends on the client's wording.
    DialogWatch dialogos;
    // The first question and each of the sins failed attempts get Yes, then the next question gets
    // No. With sins = 0: Yes, one attempt fails, No. That makes 2 questions, 1 of them kFalhou.
    dialogos.ExpectTimes(sins + 1, DialogWatch::Yes).Expect(DialogWatch::No);
    dialogos.Allow(kParado, DialogWatch::Close);
    QVERIFY_THROWS_EXCEPTION(EAbort, TratarErro(AgenteErro, texto));
    QVERIFY(dialogos.Done());
    // Refusing to reconnect ends in EAbort and a request to end the program.
    QVERIFY(TerminationRequested());
    QCOMPARE(dialogos.Count(QStringLiteral("question")), sins + 2);
    QCOMPARE(dialogos.Texts().first(), kPergunta);
    QCOMPARE(dialogos.Texts().count(kFalhou), sins + 1);
  }

  void naoQuerReconectar() {
    const QString texto = Perder();
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::No);
    QVERIFY_THROWS_EXCEPTION(EAbort, TratarErro(AgenteErro, texto));
    QCOMPARE(dialogos.Texts(), QStringList{kPergunta});
    QVERIFY(TerminationRequested());
  }

  // Unattended, the question prints itself and is answered No: no box ever opens.
  void semJanelaRespondeNao() {
    const QString texto = Perder();
    DialogWatch dialogos;  // fails the test on any window
    // Declared after the watcher so it is destroyed first, putting stderr back while the watcher
    // still runs.
    SemJanela semJanela;
    QVERIFY_THROWS_EXCEPTION(EAbort, TratarErro(AgenteErro, texto));
    const QString escrito = semJanela.Escrito();
    QVERIFY(dialogos.Seen().isEmpty());
    QVERIFY2(escrito.contains(kPergunta + QStringLiteral("\nResposta: Não")), qPrintable(escrito));
    // Answering No means no attempt is made, so the failure question never appears.
    QVERIFY(!escrito.contains(kFalhou));
  }

  void reconectaNaSegundaTentativa() {
    const QString texto = Perder();
    DialogWatch dialogos;
    // The second Yes restores the relay before the second attempt. The first attempt fails and the
    // second succeeds, then the success notice is closed.
    dialogos.Expect(DialogWatch::Yes)
        .Expect(DialogWatch::Yes, [this](QWidget*) { relay->Restore(); })
        .Expect(DialogWatch::Close);
    dialogos.Allow(kParado, DialogWatch::Close);
    TratarErro(AgenteErro, texto);
    QVERIFY(dialogos.Done());
    QCOMPARE(dialogos.Count(QStringLiteral("question")), 2);
    QCOMPARE(dialogos.Texts().last(), kVoltou);
    QCOMPARE(dialogos.Seen().last().detail, QString());
    QVERIFY(DM_GERAL->TR_GERAL->Active());
    QVERIFY(Vivo());
  }

  // The server ends the attachment (here another connection removes it, as an administrator
  // would): the next request gets "connection shutdown" and the reconnection is offered.
  // Straight to the server: the relay plays no part here.
  void conexaoEncerradaPeloServidor() {
    // Reopens straight to the server, without the relay.
    DM_GERAL->DB_GERAL->Close();
    DM_GERAL->glst_Caminho_BD = banco->Path();
    DM_GERAL->DB_GERAL->Open();
    QVERIFY(DM_GERAL->SelecaoIBX(
        QStringLiteral("SELECT CURRENT_CONNECTION AS ID FROM RDB$DATABASE"), true, true));
    const QString id = DM_GERAL->QR_GERAL->FieldByName(QStringLiteral("ID")).AsString();
    DM_GERAL->QR_GERAL->Close();
    // Removing the row from the monitoring table ends that attachment from another connection.
    banco->Exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ") + id);
    QString texto;
    try {
      DM_GERAL->SelecaoIBX(QStringLiteral("SELECT 1 FROM RDB$DATABASE"), true, true);
    } catch (const Exception& e) {
      texto = e.Message();
    }
    QVERIFY2(texto.contains(QStringLiteral("connection shutdown")), qPrintable(texto));
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Yes).Expect(DialogWatch::Close);
    TratarErro(AgenteErro, texto);
    QVERIFY(dialogos.Done());
    QCOMPARE(dialogos.Texts(), (QStringList{kPergunta, kVoltou}));
    QVERIFY(Vivo());
  }

  // Connected again but the transaction refused: its box once per attempt, then the
  // question after a failed attempt.
  void inicioDaTransacaoRecusado() {
    const QString texto = Perder();
    relay->Restore();
    // Read committed and concurrency together: the server refuses to start it.
    DM_GERAL->TR_GERAL->Params << QStringLiteral("concurrency");
    DialogWatch dialogos;
    // The first Yes leads to a failed attempt. Ok closes the transaction's error box, and the No
    // on kFalhou ends with EAbort.
    dialogos.Expect(DialogWatch::Yes).Expect(DialogWatch::Ok).Expect(DialogWatch::No);
    QVERIFY_THROWS_EXCEPTION(EAbort, TratarErro(AgenteErro, texto));
    QVERIFY(dialogos.Done());
    QCOMPARE(
        dialogos.Texts(),
        (QStringList{kPergunta,
                     QStringLiteral("Erro ao tentar conectar com o Servidor de Banco de Dados"),
                     kFalhou}));
    // The attachment came back; only the transaction failed to start.
    QVERIFY(DM_GERAL->DB_GERAL->Connected());
    QVERIFY(!DM_GERAL->TR_GERAL->Active());
  }

  // The row's own text never shows: only the notice of the reconnection.
  void linhaEConexaoPerdida() {
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Yes).Expect(DialogWatch::Close);
    // The text holds both a lock conflict and a lost connection. The reconnection is handled, and
    // the lock text is only translated into the user message.
    TratarErro(AgenteErro,
               QStringLiteral("lock conflict on no wait transaction\nconnection lost to database"));
    QCOMPARE(dialogos.Texts(), (QStringList{kPergunta, kVoltou}));
    QCOMPARE(AgenteErro->lcst_Mensagem_Usuario,
             QStringLiteral("Outro usuário está acessando este registro no momento, aguarde "
                            "alguns instantes e tente novamente."));
    QVERIFY(Vivo());
  }

  void bancoCorrompidoEncerra() {
    Instalar_AgenteSuporte();
    amb->geral.glst_Ambiente_Liberacao = QStringLiteral("T");  // no report leaves the test
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Ok);
    // The consistency-check text shows one warning, disconnects, then aborts.
    QVERIFY_THROWS_EXCEPTION(
        EAbort, TratarErro(AgenteErro, QStringLiteral("internal Firebird consistency check")));
    QVERIFY(dialogos.Done());
    QVERIFY(dialogos.Texts()[0].startsWith(QStringLiteral("ATENÇÃO!\r\n")));
    QVERIFY(!DM_GERAL->DB_GERAL->Connected());
    QVERIFY(!DM_GERAL->TR_GERAL->Active());
    QVERIFY(TerminationRequested());
  }

  // The real text of a lock conflict between two connections.
  void conflitoDeBloqueio() {
    banco->Exec(QStringLiteral("INSERT INTO SCA_MENU_DINAMICO VALUES (1, 1)"));
    auto outra = banco->Connect();
    // The other connection updates the row and keeps it uncommitted, so this update conflicts with
    // it.
    outra.q->SetSQL(QStringLiteral("UPDATE SCA_MENU_DINAMICO SET MSE_CODIGO_OPCAO = 2"));
    outra.q->ExecSQL();
    QString texto;
    try {
      DM_GERAL->SelecaoIBX(QStringLiteral("UPDATE SCA_MENU_DINAMICO SET MSE_CODIGO_OPCAO = 3"),
                           false, true);
    } catch (const Exception& e) {
      texto = e.Message();
    }
    // Releases the row so the test data is left unlocked.
    outra.tr->Rollback();
    QVERIFY2(texto.contains(QStringLiteral("deadlock")) &&
                 texto.contains(QStringLiteral("update conflicts with concurrent update")),
             qPrintable(texto));
    const TTraducaoErro t = Traduzir_Erro(texto);
    QCOMPARE(t.MensagemUsuario,
             QStringLiteral("Este registro não pode ser alterado. Já que está sendo utilizado por "
                            "outro usuário."));
    // A lock conflict is not treated as a lost connection.
    QVERIFY(!t.Reconectar);
  }
};

QTEST_MAIN(TstReconexao)
#include "tst_reconexao.moc"
