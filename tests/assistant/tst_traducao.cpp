/*
 * Tests how raw error texts become user messages. Traduzir_Erro matches a table of rows by
 * case-sensitive substring; the first matching row wins, an unknown text passes through, and an
 * empty or blank text gets a fixed prefix. The result also carries Escape, Acao and Reconectar
 * flags, and Exibicao_Erro decides whether a translated error is shown never, only under debug, or
 * always. The later tests drive TratarErro with a real assistant window. init installs the agent,
 * sets the window and turns debug off, and DialogWatch answers each expected window and records
 * its kind, title, text and detail. cleanup removes the support and error agents before freeing
 * the window.
 */
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "DialogWatch.h"
#include "TestEnvironment.h"
#include "assistant/sca_AgenteErro.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

namespace {

// The generic database text; row 23 maps to it, and the user-limit path shows it as its second
// window.
const QString kPadrao = QStringLiteral(
    "Ocorreu um erro ao acessar o banco de dados. Verifique com o administrador do sistema.");

// One translation row: its number, the fragments that select it, and the text shown to the user.
struct Linha {
  int numero;
  QStringList fragmentos;
  // Texts containing %RAW% echo the incoming message; row 22 consists only of it, so it passes the
  // message through unchanged.
  QString texto;  // "%RAW%" stands for the raw message
};

// The table as the users read it; every fragment of every row is tried.
const QList<Linha> kTabela{
    {1,
     {"violation of PRIMARY", "-1605", "Duplicate value in index", "Key violation.",
      "unique index"},
     "Registro já existe"},
    {2,
     {"lock conflict on", "Conflicting record lock", "Não foi possível atualizar;"},
     "Outro usuário está acessando este registro no momento, aguarde alguns instantes e tente "
     "novamente."},
    {3,
     {"violation of FOREIGN"},
     "Violação de chave estrangeira. Você está tentando digitar um código que ainda não foi "
     "cadastrado ou alterar/excluir um registro que está sendo utilizado em outra tabela."},
    {4,
     {"validation error", "CHECK"},
     "Erro ao validar campo obrigatório, provavelmente erro no preechimento do campo. Exemplo: "
     "campos referente a valores não podem ser branco."},
    {5, {"must have a value"}, "Um valor para o campo é obrigatório nesta tabela."},
    {6, {"empty dataset"}, "Operação de exclusão não pode ser realizada em uma tabela vazia."},
    {7, {"Minimum validity check"}, "O Valor digitado não pode ser menor que zero."},
    {8,
     {"is not a valid floating point", "is not a valid integer value", "Invalid input value"},
     "Valor inválido - redigite.\r\n%RAW%"},
    {9,
     {"cannot be modified"},
     "Este campo/registro não pode ser alterado. Pressione a tecla \"Esc\" para cancelar."},
    {10,
     {"Master has detail records. Cannot delete or modify", "delete or change record."},
     "Não foi possível excluir este registro. Existem registros relacionados na Tabela: "},
    {11,
     {"Field value required."},
     "O(s) campo(s) que está(ão) em branco deve(m) ser informado(s)."},
    {12, {"is not a valid date"}, "Data inválida"},
    {13, {"data obrigatória"}, "Esta data deve ser informada"},
    {14,
     {"is not a valid value for field"},
     "Este valor deve estar entre \"0\" e \"999999999,99\""},
    {15, {"general SQL error"}, "Erro na execução do comando SQL."},
    {16, {"Dataset not in edit or insert mode"}, "Este registro não está em modo de edição."},
    {17, {"Value must be between 1 and 9999"}, "O número da página deve estar entre 1 e 9999."},
    {18,
     {"File is locked.", "Record locked by another user.", "deadlock"},
     "Este registro não pode ser alterado. Já que está sendo utilizado por outro usuário."},
    {19, {"Minimum vakidity"}, "O valor mínimo para este campo não pode ser menor que Zero"},
    {20, {"List index out of bounds"}, "Não foi selecionado nenhum registro."},
    {21, {"Cannot write to Engine configuration file."}, "Erro ao tentar atualizar o BDE."},
    {22,
     {"Invalid file name", "Lock time out", "Database name", "Failed to",
      "Unable to complete network ", "I/O error for"},
     "%RAW%"},
    {23, {"user count"}, kPadrao},
    {24,
     {"database might be in use"},
     "A operação de restauração dos dados, não poderá ser realizada agora. O Banco de Dados está "
     "sendo utilizado neste momento."},
    {25, {"free disk space"}, "Não existe espaço disponível no Drive"},
    {26,
     {"Class not registered"},
     "Atenção!\r\nUm componente externo ao sistema, necessário para execução\r\ndesta opção, não "
     "está instalado no windows.\r\nExemplo:\r\nPara geração de arquivos no formato \"xls\" é "
     "necessário\r\nque o aplicativo \"Excel\" esteja instalado."},
    {27,
     {"cannot open backup file"},
     "Não foi possível realizar a copia de segurança no diretório C:\\ZENT\\QUENAR\\BACK"},
    {28, {"Cannot focus a disabled"}, "Não foi possível setar o foco no campo definido."},
    {29, {"Operação de Ponto Flutuante inválido"}, "Valor maior que o permitido."},
    {30, {"No space left on device"}, "Sem Espaço no Dispositivo. Verifique se o Disco está Cheio"},
    {31,
     {"Column unknown"},
     "Atenção!\r\nExiste campo referenciado no sistema que não existe no banco de dados. O Banco "
     "de "
     "Dados pode estar desatualizado.\r\nNotifique o Suporte."},
    {32, {"internal Firebird consistency check"}, "Banco de Dados corrompido. Contate o Suporte."},
    {33,
     {"não é um valor de ponto flutuante válido para o campo"},
     "O Valor informado é inválido.\r\nCorrija o Valor informado observando o padrão brasileiro "
     "para "
     "Valores (1500,00 - 50,00 - 5,325 - etc)"},
};

}  // namespace

// The translator tests are pure functions, while the handler tests share the agent, window and
// environment that init builds.
class TstTraducao : public QObject {
  Q_OBJECT
  std::unique_ptr<TestEnvironment> amb;
  std::unique_ptr<Tfrm_AgenteErro> janela;

 private slots:
  // Each fragment is wrapped in "antes " and " depois" to prove matching works on substrings. For
  // example, "deadlock" becomes "antes deadlock depois" and expects row 18. %RAW% is replaced by
  // the whole wrapped message, not by the fragment.
  void tabela_data() {
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<int>("linha");
    QTest::addColumn<QString>("esperada");
    for (const Linha& l : kTabela)
      for (const QString& f : l.fragmentos) {
        const QString msg = QStringLiteral("antes ") + f + QStringLiteral(" depois");
        QString esperada = l.texto;
        esperada.replace(QStringLiteral("%RAW%"), msg);
        QTest::addRow("%d: %s", l.numero, qPrintable(f)) << msg << l.numero << esperada;
      }
    // kTabela is zero-based, so index 17 is row 18.
    QTest::newRow("somente o fragmento") << "deadlock" << 18 << QString(kTabela[17].texto);
    // Case-sensitive: a capital first letter misses row 1 and falls through.
    QTest::newRow("maiúscula") << "Violation of PRIMARY KEY constraint" << 0
                               << "Violation of PRIMARY KEY constraint";
    // Matching is case-sensitive, so the uppercase text finds no row and comes back unchanged as
    // row 0.
    QTest::newRow("minúscula") << "DEADLOCK" << 0 << "DEADLOCK";
    // First match wins: rows 2 and 18 both match.
    QTest::newRow("primeira linha vence")
        << "lock conflict on no wait transaction\r\ndeadlock" << 2 << QString(kTabela[1].texto);
    // An unknown text returns row 0 with the message itself as the user text.
    QTest::newRow("desconhecida") << "qualquer coisa" << 0 << "qualquer coisa";
    // An empty text gets the fixed unknown-error prefix. A text of only blanks takes the same path
    // but keeps its raw characters after "Msg : ".
    QTest::newRow("vazia") << "" << 0
                           << "Erro Desconhecido. Contate o Suporte. Detalhes: \r\n Msg : ";
    QTest::newRow("brancos")
        << " \r\n\t" << 0 << "Erro Desconhecido. Contate o Suporte. Detalhes: \r\n Msg :  \r\n\t";
    // The edit-mode text wins over any row.
    QTest::newRow("modo de edição depois de outra linha")
        << "lock conflict on x. Dataset not in edit or insert mode" << 2
        << "Este registro não está em modo de edição.";
  }
  // Each row is checked for row number and user text, and for the flags derived from them.
  void tabela() {
    QFETCH(QString, mensagem);
    QFETCH(int, linha);
    QFETCH(QString, esperada);
    const TTraducaoErro t = Traduzir_Erro(mensagem);
    QCOMPARE(t.Linha, linha);
    QCOMPARE(t.MensagemUsuario, esperada);
    // Escape is set whenever the edit-mode text appears, even when an earlier row supplies the row
    // number.
    QCOMPARE(t.Escape, mensagem.contains(QStringLiteral("Dataset not in edit or insert mode")));
    // Only rows 23, 31 and 32 carry an action: user limit, missing field and database corruption;
    // every other row, including 0, carries none.
    const TAcaoErro acao = linha == 23   ? TAcaoErro::LimiteUsuarios
                           : linha == 31 ? TAcaoErro::CampoInexistente
                           : linha == 32 ? TAcaoErro::BancoCorrompido
                                         : TAcaoErro::Nenhuma;
    QCOMPARE(t.Acao, acao);
  }

  // Reconnection is requested for the listed lowercase phrases found anywhere in the text.
  // "Connection refused" with a capital C does not match.
  void conexao_data() {
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<bool>("reconectar");
    QTest::newRow("escrita") << "Error writing data to the connection." << true;
    QTest::newRow("recusada") << "x connection refused y" << true;
    QTest::newRow("perdida") << "connection lost to database" << true;
    QTest::newRow("indisponível") << "unavailable database" << true;
    QTest::newRow("recusada com maiúscula") << "Connection refused" << false;
    QTest::newRow("leitura") << "Error reading data from the connection." << true;
    QTest::newRow("encerrada pelo servidor")
        << "connection shutdown\n-Killed by database administrator." << true;
  }
  void conexao() {
    QFETCH(QString, mensagem);
    QFETCH(bool, reconectar);
    QCOMPARE(Traduzir_Erro(mensagem).Reconectar, reconectar);
  }

  // The OS-call text is hidden only when it is the whole message, since the same sentence with a
  // trailing period shows. comctl32 hides on a substring. Access violations and disabled-focus
  // errors show only under debug.
  void exibicao_data() {
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<int>("exibicao");
    const int nunca = int(TExibicaoErro::Nunca), depuracao = int(TExibicaoErro::SoDepuracao),
              sempre = int(TExibicaoErro::Sempre);
    QTest::newRow("SO pt") << "Uma chamada a uma função do SO falhou" << nunca;
    QTest::newRow("SO en") << "A call to an OS function failed" << nunca;
    QTest::newRow("SO com mais texto") << "A call to an OS function failed." << sempre;
    QTest::newRow("comctl32") << "Erro em comctl32.dll ao desenhar" << nunca;
    QTest::newRow("violação de acesso") << "Access violation at address 0040A1B2" << depuracao;
    QTest::newRow("foco") << "Cannot focus a disabled or invisible window" << depuracao;
    QTest::newRow("comum") << "qualquer" << sempre;
  }
  void exibicao() {
    QFETCH(QString, mensagem);
    QFETCH(int, exibicao);
    // Exibicao_Erro receives both the translated and the raw text, so rows that rewrite the
    // message still decide on the original.
    QCOMPARE(int(Exibicao_Erro(Traduzir_Erro(mensagem).MensagemUsuario, mensagem)), exibicao);
  }

  // The handler with an agent and the assistant window.
  void init() {
    // Process state is reset before the environment and window are created. The window goes into
    // the frm_AgenteErro global before the agent is installed.
    ResetProcessState();
    amb = std::make_unique<TestEnvironment>();
    janela = std::make_unique<Tfrm_AgenteErro>();
    frm_AgenteErro = janela.get();
    Instalar_AgenteErro();
    Fixar_Modo_Depuracao(false);
  }
  // Both agents are removed before the window they may reference is freed. Debug goes back to its
  // default so later tests see the real mode.
  void cleanup() {
    Remover_AgenteSuporte();
    Remover_AgenteErro();
    Fixar_Modo_Depuracao(std::nullopt);
    janela.reset();
    amb.reset();
  }

  // An empty notice means no window is expected. The detail is the raw text behind the details
  // button; it is empty for unknown messages, for pass-through rows and for debug-only errors
  // shown raw.
  void aviso_data() {
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<bool>("depuracao");
    QTest::addColumn<QString>("aviso");  // empty: nothing shown
    QTest::addColumn<QString>("detalhe");
    QTest::newRow("desconhecida") << "algo estranho" << false << "algo estranho"
                                  << "";
    QTest::newRow("desconhecida com brancos") << " algo estranho\r\n"
                                              << false << " algo estranho\r\n"
                                              << "";
    QTest::newRow("vazia") << "" << false
                           << "Erro Desconhecido. Contate o Suporte. Detalhes: \r\n Msg : "
                           << "";
    // Row 8 embeds the raw text in the notice and also offers it as the detail.
    QTest::newRow("linha 8") << "'x' is not a valid integer value" << false
                             << "Valor inválido - redigite.\r\n'x' is not a valid integer value"
                             << "'x' is not a valid integer value";
    QTest::newRow("linha 1") << "violation of PRIMARY or UNIQUE KEY" << false
                             << "Registro já existe"
                             << "violation of PRIMARY or UNIQUE KEY";
    // Texts classed as never shown produce no window at all.
    QTest::newRow("chamada ao SO") << "A call to an OS function failed" << false << ""
                                   << "";
    QTest::newRow("violação sem depurador") << "Access violation at address 0" << false << ""
                                            << "";
    // Under debug, the access violation appears raw as the notice, since no row translates it, so
    // no detail is offered.
    QTest::newRow("violação com depurador")
        << "Access violation at address 0" << true << "Access violation at address 0"
        << "";
    QTest::newRow("foco sem depurador")
        << "Cannot focus a disabled or invisible window" << false << ""
        << "";
    QTest::newRow("foco com depurador") << "Cannot focus a disabled or invisible window" << true
                                        << "Não foi possível setar o foco no campo definido."
                                        << "Cannot focus a disabled or invisible window";
    // Without a support sender rows 31 and 32 end the handling quietly.
    QTest::newRow("campo inexistente sem remetente") << "Column unknown X" << false << ""
                                                     << "";
    QTest::newRow("banco corrompido sem remetente")
        << "internal Firebird consistency check" << false << ""
        << "";
  }
  // The Expect callback runs while the window is up, so it can read the details button's
  // visibility before the watcher closes the window.
  void aviso() {
    QFETCH(QString, mensagem);
    QFETCH(bool, depuracao);
    QFETCH(QString, aviso);
    QFETCH(QString, detalhe);
    Fixar_Modo_Depuracao(depuracao);
    DialogWatch dialogos;
    bool botaoDetalhes = false;
    if (!aviso.isEmpty())
      dialogos.Expect(DialogWatch::Close, [&](QWidget* w) {
        botaoDetalhes = static_cast<Tfrm_AgenteErro*>(w)->btn_Detalhes->isVisibleTo(w);
      });
    TratarErro(AgenteErro, mensagem);
    QVERIFY(dialogos.Done());
    if (!aviso.isEmpty()) {
      QCOMPARE(dialogos.Seen()[0].kind, QStringLiteral("Tfrm_AgenteErro"));
      QCOMPARE(dialogos.Seen()[0].title, QStringLiteral("Assistente do Sistema"));
      QCOMPARE(dialogos.Seen()[0].text, aviso);
      QCOMPARE(dialogos.Seen()[0].detail, detalhe);
      QCOMPARE(botaoDetalhes, !detalhe.isEmpty());
      // The agent keeps the last text it showed, and this must equal the notice.
      QCOMPARE(AgenteErro->lcst_Mensagem_Usuario, aviso);
    }
    // Logged whatever was shown (an empty first message equals the empty last one).
    if (!mensagem.isEmpty()) QCOMPARE(AgenteErro->lcst_Ultimo_Erro_Gravado, mensagem);
  }

  // With lcbo_Tratar_Mensagens off, no window appears, even for a reconnect text. Each error is
  // still logged, and the LOGERRO folder is created.
  void somenteRegistra() {
    AgenteErro->lcbo_Tratar_Mensagens = false;
    DialogWatch dialogos;  // none
    TratarErro(AgenteErro, QStringLiteral("connection lost to database"));
    TratarErro(AgenteErro, QStringLiteral("violation of PRIMARY"));
    QCOMPARE(AgenteErro->lcst_Ultimo_Erro_Gravado, QStringLiteral("violation of PRIMARY"));
    QVERIFY(QDir(amb->Path(QStringLiteral("LOGERRO"))).exists());
  }

  // A shown, active host window with a focused line edit receives the Escape that the handler
  // generates for the edit-mode error.
  void escape() {
    QWidget hospedeiro;
    auto* campo = new QLineEdit(&hospedeiro);
    hospedeiro.show();
    QApplication::setActiveWindow(&hospedeiro);
    campo->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), campo);
    // Counts Escape presses and releases reaching the line edit; it returns false so the events
    // still reach the widget.
    struct Contador : QObject {
      int descidas = 0, subidas = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        auto* k = e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease
                      ? static_cast<QKeyEvent*>(e)
                      : nullptr;
        if (k && k->key() == Qt::Key_Escape) (e->type() == QEvent::KeyPress ? descidas : subidas)++;
        return false;
      }
    } contador;
    campo->installEventFilter(&contador);
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Close);
    TratarErro(AgenteErro, QStringLiteral("Dataset not in edit or insert mode"));
    QVERIFY(dialogos.Done());
    QCOMPARE(dialogos.Texts(),
             QStringList{QStringLiteral("Este registro não está em modo de edição.")});
    // One press and no release show that the handler delivers only a key press to the focused
    // widget, after the notice.
    QCOMPARE(contador.descidas, 1);
    QCOMPARE(contador.subidas, 0);
  }

  // The user limit shows two windows: the specific notice with the raw text as detail, then the
  // generic database text. Finally it asks the application to terminate.
  void limiteUsuarios() {
    DialogWatch dialogos;
    dialogos.ExpectTimes(2, DialogWatch::Close);
    TratarErro(AgenteErro, QStringLiteral("maximum user count exceeded"));
    QVERIFY(dialogos.Done());
    QCOMPARE(dialogos.Texts(),
             (QStringList{QStringLiteral("O Número máximo de usuários conectados foi excedido. "
                                         "Entre em contato com o administrador do sistema."),
                          kPadrao}));
    QCOMPARE(dialogos.Seen()[0].detail, QStringLiteral("maximum user count exceeded"));
    QVERIFY(TerminationRequested());
  }

  // With a sender whose gate is closed: nothing is sent, the notice still shows.
  void campoInexistenteComRemetente() {
    // Installing the support agent gives the handler a sender. Environment T then keeps the gate
    // closed for the missing-field report.
    Instalar_AgenteSuporte();
    amb->geral.glst_Ambiente_Liberacao = QStringLiteral("T");
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Close);
    TratarErro(AgenteErro, QStringLiteral("Column unknown\r\nCFA_XYZ"));
    QVERIFY(dialogos.Done());
    // kTabela[30] is row 31, the missing-field notice.
    QCOMPARE(dialogos.Texts(), QStringList{kTabela[30].texto});
  }

  // Without the database module the corruption box comes, then the notice.
  void bancoCorrompidoSemModulo() {
    // Environment T with the support agent installed; this test expects an OK box before the row's
    // notice.
    Instalar_AgenteSuporte();
    amb->geral.glst_Ambiente_Liberacao = QStringLiteral("T");
    DialogWatch dialogos;
    // The box is answered with OK and the notice is then closed, in this order.
    dialogos.Expect(DialogWatch::Ok).Expect(DialogWatch::Close);
    TratarErro(AgenteErro, QStringLiteral("internal Firebird consistency check (x)"));
    QVERIFY(dialogos.Done());
    QCOMPARE(dialogos.Seen()[0].kind, QStringLiteral("box"));
    // The box quotes the internal error text with its doubled apostrophe exactly as written.
    QCOMPARE(dialogos.Seen()[0].text,
             QStringLiteral(
                 "ATENÇÃO!\r\n\r\n*** internal gds software consistency check (can''t continue "
                 "after bugcheck) ***\r\n\r\nEssa mensagem indica que o banco de dados está com "
                 "inconsistência nas informações,\r\nsendo necessário a restauração e "
                 "re-indexação de todos os registros presentes\r\nna base de dados para que o "
                 "acesso as informações seja normalizado.\r\n\r\nÉ importante ressaltar que essa "
                 "mensagem só ocorre nas seguintes situações:\r\n1 - Computador onde se encontra "
                 "a base de dados é desligado subitamente.\r\n2 - Gerenciador do banco de dados "
                 "(firebird) sendo paralizado de forma forçada.\r\n3 - Instabilidade ou quedas "
                 "constantes de energia, ocasionando assim,\r\n      perda de conexão com o banco "
                 "de dados.\r\n4 - Problemas no disco (HD) do computador, relacionados com setores "
                 "defeituosos.\r\n5 - Cópia do arquivo do banco de dados (arquivo.fdb) enquanto "
                 "está sendo utilizado.\r\n6 - Problema geral no hardware do computador.\r\n\r\n"
                 "Contate o Suporte o mais breve possível e mantenha os últimos backups do\r\n"
                 "banco de dados disponíveis, caso seja necessário."));
    QCOMPARE(dialogos.Seen()[1].text,
             QStringLiteral("Banco de Dados corrompido. Contate o Suporte."));
  }

  // A host that removes the agent while one of the handler's windows is up: the handling
  // ends there, nothing else is shown.
  void agenteRemovidoDuranteJanela_data() {
    // One row removes the agent during the user-limit notice. In the other, a file named LOGERRO
    // blocks the log folder, the logging failure raises a box, and the agent is removed during
    // that box.
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<bool>("falhaDoLog");
    QTest::addColumn<QString>("tipo");
    QTest::newRow("aviso da linha 23")
        << "maximum user count exceeded" << false << "Tfrm_AgenteErro";
    QTest::newRow("caixa da falha do log") << "algo estranho" << true << "box";
  }
  void agenteRemovidoDuranteJanela() {
    QFETCH(QString, mensagem);
    QFETCH(bool, falhaDoLog);
    QFETCH(QString, tipo);
    if (falhaDoLog) {
      // Creating a plain file where the folder should go makes the handler's folder creation fail.
      QFile bloqueio(amb->Path(QStringLiteral("LOGERRO")));  // a file where the folder goes
      QVERIFY(bloqueio.open(QIODevice::WriteOnly));
    }
    // An application-wide filter removes the error agent when any top-level window is shown,
    // mimicking a host that tears the agent down mid-handling.
    struct Remove : QObject {
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
          Remover_AgenteErro();
        return false;
      }
    } remove;
    qApp->installEventFilter(&remove);
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Close);
    TratarErro(AgenteErro, mensagem);
    // The filter is removed before the checks, so later windows do not trigger another removal.
    qApp->removeEventFilter(&remove);
    QVERIFY(AgenteErro == nullptr);
    QVERIFY(dialogos.Done());
    // Only the first window appears, which shows the handler stops once its agent is gone.
    QCOMPARE(dialogos.Seen().size(), 1);
    QCOMPARE(dialogos.Seen()[0].kind, tipo);
  }

  // Installing twice keeps the same instance, and removing it clears the global. Calling the
  // handler afterwards with the old pointer must show nothing and must not touch the freed agent.
  void agenteInstalado() {
    QVERIFY(AgenteErro != nullptr);
    QVERIFY(AgenteErro->lcbo_Tratar_Mensagens);
    TAgenteErro* antes = AgenteErro;
    Instalar_AgenteErro();
    QCOMPARE(AgenteErro, antes);  // one instance
    Remover_AgenteErro();
    QVERIFY(AgenteErro == nullptr);
    DialogWatch dialogos;                       // none
    TratarErro(antes, QStringLiteral("algo"));  // freed agent, never touched
  }
};

QTEST_MAIN(TstTraducao)
#include "tst_traducao.moc"
