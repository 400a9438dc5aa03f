// Sending e-mail through a real SMTP server on loopback, and the external program's route.
#include <curl/curl.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "ClosedPort.h"
#include "DialogWatch.h"
#include "EntradaPostada.h"
#include "MimeTeste.h"
#include "SmtpTestServer.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "db/SCA_DMGERAL.h"
#include "mail/UGE_Email.h"
#include "mail/UGE_EmailConfirmacao.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "util/UGE_SISTEMA.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <winternl.h>
#endif
#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using Tls = SmtpTestServer::Tls;

namespace {

// Default account login; the server checks it as authLogin whenever the default login (not SASL)
// is used, and the external route receives it in two argument positions.
const QString kUsuario = QStringLiteral("conta@loja.com.br");
// Default account password. Its space shows up in the external program's arguments, where spaces
// travel as "%)".
const QString kSenha = QStringLiteral("s3nh@ secreta");

// A complete e-mail for the server's "localhost" certificate; the port decides TLS.
TEmail Email(int porta) {
  // Fields not set here, such as UsarSSL, keep TEmail's own defaults; tests that need TLS or
  // authentication set them.
  TEmail e;
  // "localhost" is the name in the test server's certificate. Apontar redirects this host and the
  // chosen port to the server's real loopback port, so verification still checks this name.
  e.ServidorSMTP = QStringLiteral("localhost");
  // The port only tells the client which TLS behaviour to use (465 implicit, 587/25/2525 STARTTLS
  // when offered). The connection goes wherever Apontar's redirect for that port points.
  e.PortaServidor = porta;
  e.Usuario = kUsuario;
  e.Senha = kSenha;
  e.EMailRemetente = QStringLiteral("loja@loja.com.br");
  e.NomeRemetente = QStringLiteral("Loja Exemplo");
  e.Destinatarios = {QStringLiteral("cliente@exemplo.com.br")};
  e.Assunto = QStringLiteral("Pedido 42");
  // Each line reaches the server ended by CRLF, as "Olá,\r\nsegue o pedido.\r\n".
  e.Mensagem = {QStringLiteral("Olá,"), QStringLiteral("segue o pedido.")};
  return e;
}

// Sends to the server as if it listened on porta of "localhost", trusting its certificate.
void Apontar(const SmtpTestServer& s, int porta) {
  // ConexaoSMTP() is shared connection state returned by reference. cleanup resets it after every
  // test, so this CA file and the redirects never reach the next test.
  ConexaoSMTP().ArquivoCA = s.CaFile();
  ConexaoSMTP().Desvios = {QStringLiteral("localhost:%1:127.0.0.1:%2").arg(porta).arg(s.Port())};
}

// Returns the thrown Exception's message, or an empty string when nothing was thrown. The return
// value of EnviarEmail is ignored, so a send that returns false without throwing also yields an
// empty string.
QString Falha(TEmail& e) {
  try {
    EnviarEmail(e);
  } catch (const Exception& erro) {
    return erro.Message();
  }
  return QString();
}

// The e-mail client's own code of a refused send (CURLE_OK when it went).
int CodigoDaFalha(TEmail& e) {
  try {
    EnviarEmail(e);
  } catch (const EErroEnvioEmail& erro) {
    return erro.CodigoCliente();
  }
  // Reached whenever no exception came out, whatever EnviarEmail returned.
  return CURLE_OK;
}

// The fifteen fields ConfirmarEnvio carries into the window and back, by name.
QVariantMap Campos(const TEmail& e) {
  // The keys match the other overload one for one, so Diferencas can compare an e-mail with the
  // confirmation window field by field. UsarSSL, ExibirConfirmacao and FormatoMensagem are not
  // among them, so they are never compared.
  return {{"ServidorSMTP", e.ServidorSMTP},
          {"PortaServidor", e.PortaServidor},
          {"Usuario", e.Usuario},
          {"Senha", e.Senha},
          {"EMailRemetente", e.EMailRemetente},
          {"NomeRemetente", e.NomeRemetente},
          {"Destinatarios", e.Destinatarios},
          {"Assunto", e.Assunto},
          {"Mensagem", e.Mensagem},
          {"Anexos", e.Anexos},
          {"RequerAutenticacao", e.RequerAutenticacao},
          {"ConfirmacaoLeitura", e.ConfirmacaoLeitura},
          {"MenssagemOculta", e.MenssagemOculta},
          {"UsuarioSaida", e.UsuarioSaida},
          {"SenhaSaida", e.SenhaSaida}};
}

QVariantMap Campos(Tfrm_ConfirmacaoEnvioEmail& f) {
  // Reads the window through its accessors. It is called inside the dialog callback before any
  // edit, so it captures what the window loaded from the e-mail.
  return {{"ServidorSMTP", f.ServidorSMTP()},
          {"PortaServidor", f.PortaServidor()},
          {"Usuario", f.Usuario()},
          {"Senha", f.Senha()},
          {"EMailRemetente", f.EMailRemetente()},
          {"NomeRemetente", f.NomeRemetente()},
          {"Destinatarios", f.Destinatarios()},
          {"Assunto", f.Assunto()},
          {"Mensagem", f.Mensagem()},
          {"Anexos", f.Anexos()},
          {"RequerAutenticacao", f.RequerAutenticacao()},
          {"ConfirmacaoLeitura", f.ConfirmacaoLeitura()},
          {"MenssagemOculta", f.MenssagemOculta()},
          {"UsuarioSaida", f.UsuarioSaida()},
          {"SenhaSaida", f.SenhaSaida()}};
}

// One line per field that differs; empty when all agree.
QString Diferencas(const QVariantMap& obtido, const QVariantMap& esperado) {
  QString texto;
  // Only keys of esperado are visited, so extra keys in obtido are ignored. A key missing from
  // obtido yields an invalid QVariant, which counts as a difference unless the expected value is
  // also invalid.
  for (auto it = esperado.cbegin(); it != esperado.cend(); ++it)
    if (obtido.value(it.key()) != it.value())
      texto += QStringLiteral("\n%1: %2, esperado %3")
                   .arg(it.key(), QDebug::toString(obtido.value(it.key())),
                        QDebug::toString(it.value()));
  // Each difference begins with a newline, so the QVERIFY2 message lists one field per line.
  return texto;
}

// The arguments the stand-in for the e-mail program wrote, once it has run.
QStringList ArgumentosRecebidos(const QString& arquivo) {
  QStringList argumentos;
  // QTRY_VERIFY_WITH_TIMEOUT returns from its enclosing function when it fails, so it sits in a
  // void lambda. On a 10-second timeout the test is marked failed and this function still goes on
  // to return a list.
  [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arquivo), 10000); }();
  QFile f(arquivo);
  // A missing or unreadable file gives an empty list, which the caller's QCOMPARE then reports.
  if (!f.open(QIODevice::ReadOnly)) return argumentos;
  // Every argument is followed by a NUL, so splitting leaves one trailing empty element: "a\0b\0"
  // gives ["a","b",""], and after removeLast ["a","b"].
  QList<QByteArray> recebidos = f.readAll().split('\0');
  recebidos.removeLast();
  for (const QByteArray& a : recebidos) argumentos << QString::fromUtf8(a);
  return argumentos;
}

#ifdef Q_OS_LINUX
// A tracer attached to this process while the object lives, as a debugger would be.
class Depurador {
 public:
  // Forks a child that attaches to this process with ptrace and stays attached until the
  // destructor kills it. A pipe carries one byte back telling whether the attach worked; Ativo
  // reports that byte.
  Depurador() {
    const pid_t pai = getpid();
    // With the Yama restriction a child may not trace its parent. Allowing any tracer lifts that
    // restriction for this process.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    int canal[2];
    // If the pipe cannot be made, no child exists: filho_ stays -1, ativo_ stays false, and the
    // destructor does nothing.
    if (pipe(canal) != 0) return;
    filho_ = fork();
    if (filho_ == 0) {
      close(canal[0]);
      // PTRACE_SEIZE attaches without stopping the process, so the tests keep running while
      // traced.
      const char pronto = ptrace(PTRACE_SEIZE, pai, nullptr, nullptr) == 0 ? '1' : '0';
      // Any failed attach or write ends the child at once. The parent then reads '0' or end of
      // file and is not active.
      if (write(canal[1], &pronto, 1) != 1 || pronto != '1') _exit(1);
      // Hands every signal on, as a debugger that is only watching.
      for (;;) {
        int estado = 0;
        // __WALL also waits for the traced process's threads. The wait fails once the process is
        // gone or no longer traced, and the child then exits.
        if (waitpid(pai, &estado, __WALL) < 0) _exit(0);
        // The stop signal is passed back on PTRACE_CONT, so the traced process gets each signal as
        // if untraced.
        if (WIFSTOPPED(estado))
          ptrace(PTRACE_CONT, pai, nullptr, reinterpret_cast<void*>(long(WSTOPSIG(estado))));
      }
    }
    // Closing the parent's write end means the read below sees end of file if the child dies
    // without writing, instead of blocking forever.
    close(canal[1]);
    char pronto = '0';
    // Short-circuiting skips the read when fork failed (filho_ is -1).
    ativo_ = filho_ > 0 && read(canal[0], &pronto, 1) == 1 && pronto == '1';
    close(canal[0]);
  }
  // The child returns only through _exit, so filho_ here is either the child's pid or a fork
  // failure. Killing the tracer ends the trace, and waitpid reaps the child.
  ~Depurador() {
    if (filho_ <= 0) return;
    kill(filho_, SIGKILL);
    waitpid(filho_, nullptr, 0);
  }
  bool Ativo() const { return ativo_; }

 private:
  pid_t filho_ = -1;
  bool ativo_ = false;
};
#elif defined(Q_OS_WIN)
// What a debugger attached to this process marks in it (the flag IsDebuggerPresent reads),
// while the object lives.
class Depurador {
 public:
  // Reads this process's environment block and sets its BeingDebugged byte, keeping the previous
  // value for the destructor. Any failed query leaves peb_ null, so Ativo is false and nothing is
  // restored.
  Depurador() {
    PROCESS_BASIC_INFORMATION info{};
    // NtQueryInformationProcess returns a nonzero NTSTATUS on failure.
    if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &info,
                                  sizeof info, nullptr) != 0 ||
        !info.PebBaseAddress)
      return;
    peb_ = info.PebBaseAddress;
    // Saved so the destructor puts back the earlier state rather than clearing the flag.
    antes_ = peb_->BeingDebugged;
    peb_->BeingDebugged = TRUE;
  }
  ~Depurador() {
    if (peb_) peb_->BeingDebugged = antes_;
  }
  bool Ativo() const { return peb_ != nullptr; }

 private:
  PPEB peb_ = nullptr;
  BYTE antes_ = 0;
};

// Wine's Schannel checks no server certificate against the system's store by itself.
bool SobWine() { return GetProcAddress(GetModuleHandleW(L"ntdll"), "wine_get_version"); }
#endif

}  // namespace

// QtTest runs the private slots as test functions in declaration order. Each *_data slot feeds
// rows to the slot of the same name, and init and cleanup wrap every test function.
class TstEmail : public QObject {
  Q_OBJECT

 private slots:
  void init() { ResetProcessState(); }
  // DM_GERAL is pointed at stack objects inside the database tests; clearing it keeps it from
  // outliving them. ConexaoSMTP loses the CA file and redirects set by Apontar.
  void cleanup() {
    ConexaoSMTP() = TConexaoSMTP();
    DM_GERAL = nullptr;
  }

  void validacao_data();
  void validacao();
  void validacaoEmOrdem();
  void tlsEAutenticacao_data();
  void tlsEAutenticacao();
  void semTlsNoServidor_data();
  void semTlsNoServidor();
  void servidorSemAutenticacao_data();
  void servidorSemAutenticacao();
  void enderecoIPv6_data();
  void enderecoIPv6();
  void mensagemCompleta();
  void formato_data();
  void formato();
  void certificadoNaoConfiavel();
  void portaRecusada();
  void segundaTentativa_data();
  void segundaTentativa();
  void saslSoComOsDoisCampos_data();
  void saslSoComOsDoisCampos();
  void portaPelosBits_data();
  void portaPelosBits();
  void confirmacao_data();
  void confirmacao();
  void confirmacaoLevaETrazOsCampos_data();
  void confirmacaoLevaETrazOsCampos();
  void contaAgente();
  void rotaDoBanco();
  void rotaExterna();
  void depuracaoPerguntaDestino_data();
  void depuracaoPerguntaDestino();
  void depuracaoNaRotaExterna();
  void entradaDuranteEnvioIgnorada();
};

// Each row names the field to spoil, the value to put there, and the exact message expected.
// Values of only spaces or tabs count as missing.
void TstEmail::validacao_data() {
  QTest::addColumn<QString>("campo");
  QTest::addColumn<QString>("valor");
  QTest::addColumn<QString>("mensagem");
  QTest::newRow("servidor") << "ServidorSMTP"
                            << " "
                            << "O Nome ou Ip do Servidor SMTP deve ser informado!";
  QTest::newRow("usuario") << "Usuario"
                           << ""
                           << "O Nome do Usuário ou Login da Conta deve ser informado!";
  QTest::newRow("senha") << "Senha"
                         << ""
                         << "O Senha do Usuário deve ser informado!";
  QTest::newRow("email remetente")
      << "EMailRemetente"
      << ""
      << "O e-mail de Origem, ou seja, o e-mail do emissor deve ser informado!";
  QTest::newRow("nome remetente") << "NomeRemetente"
                                  << "\t"
                                  << "O Nome de Origem, ou seja, o Nome que identifica o e-mail "
                                     "do emissor deve ser informado!";
  // An empty value becomes an empty recipient list in validacao, not a list holding one empty
  // string.
  QTest::newRow("sem destinatarios") << "Destinatarios"
                                     << ""
                                     << "O E-mail de Destino deve ser informado!";
  QTest::newRow("assunto em branco") << "Assunto"
                                     << "   "
                                     << "O Assunto da Mensagem deve ser informado!";
  // The value is ignored; validacao fills the body with empty and blank lines only.
  QTest::newRow("mensagem de linhas vazias") << "Mensagem"
                                             << ""
                                             << "O Corpo da Mensagem deve ser informado!";
  // The next ones pass validation and fail before any connection (nothing listens).
  QTest::newRow("destinatario sem ponto") << "Destinatarios"
                                          << "cliente@exemplo"
                                          << "Email inválido!";
  // "Cc" rows append a second recipient after the valid one, so every address in the list is
  // checked, not just the first.
  QTest::newRow("copia sem arroba") << "Cc"
                                    << "cliente.exemplo.com"
                                    << "Email inválido!";
  // A line break would end the SMTP command and start another.
  QTest::newRow("copia com quebra de linha") << "Cc"
                                             << "um@exemplo.com\r\nRSET"
                                             << "Email inválido!";
  QTest::newRow("anexo ausente") << "Anexos"
                                 << "/nao/existe/nota.xml"
                                 << "O Anexo: /nao/existe/nota.xmlnão foi encontrado!";
}

void TstEmail::validacao() {
  QFETCH(QString, campo);
  QFETCH(QString, valor);
  QFETCH(QString, mensagem);
  TEmail e = Email(1);
  e.UsarSSL = true;
  e.ServidorSMTP = QStringLiteral("127.0.0.1");
  if (campo == "ServidorSMTP") e.ServidorSMTP = valor;
  if (campo == "Usuario") e.Usuario = valor;
  if (campo == "Senha") e.Senha = valor;
  if (campo == "EMailRemetente") e.EMailRemetente = valor;
  if (campo == "NomeRemetente") e.NomeRemetente = valor;
  // An empty value leaves no recipient at all rather than one empty address.
  if (campo == "Destinatarios")
    e.Destinatarios = valor.isEmpty() ? QStringList() : QStringList{valor};
  if (campo == "Cc") e.Destinatarios << valor;
  if (campo == "Assunto") e.Assunto = valor;
  // Three lines that are empty or only spaces count as no body.
  if (campo == "Mensagem") e.Mensagem = {QString(), QStringLiteral("  "), QString()};
  if (campo == "Anexos") e.Anexos = {valor};
  QCOMPARE(Falha(e), mensagem);
}

// From an empty e-mail, each field filled in turn uncovers the next message, in order.
void TstEmail::validacaoEmOrdem() {
  // Starts from an empty TEmail and walks the validation order: server, user, password, sender
  // address, sender name, recipient, subject, body. The message is checked before each field is
  // filled, so the first check has everything empty.
  TEmail e;
  // The lambdas capture e by reference, so each fill is seen by the next Falha call. The last step
  // fills nothing, leaving the body empty for the final message.
  const std::pair<const char*, std::function<void()>> passos[] = {
      {"O Nome ou Ip do Servidor SMTP deve ser informado!",
       [&] { e.ServidorSMTP = QStringLiteral("127.0.0.1"); }},
      {"O Nome do Usuário ou Login da Conta deve ser informado!",
       [&] { e.Usuario = QStringLiteral("u"); }},
      {"O Senha do Usuário deve ser informado!", [&] { e.Senha = QStringLiteral("s"); }},
      {"O e-mail de Origem, ou seja, o e-mail do emissor deve ser informado!",
       [&] { e.EMailRemetente = QStringLiteral("loja@quenar.example"); }},
      {"O Nome de Origem, ou seja, o Nome que identifica o e-mail do emissor deve ser informado!",
       [&] { e.NomeRemetente = QStringLiteral("Loja"); }},
      {"O E-mail de Destino deve ser informado!",
       [&] { e.Destinatarios = {QStringLiteral("cliente@quenar.example")}; }},
      {"O Assunto da Mensagem deve ser informado!", [&] { e.Assunto = QStringLiteral("a"); }},
      {"O Corpo da Mensagem deve ser informado!", [] {}},
  };
  for (const auto& [mensagem, preencher] : passos) {
    QCOMPARE(Falha(e), QString::fromUtf8(mensagem));
    preencher();
  }
}

// Columns: the server's TLS mode, the port the client believes it uses, the AUTH mechanisms
// offered, whether the outgoing fields are set (SASL), and the mechanism and login the server must
// see.
void TstEmail::tlsEAutenticacao_data() {
  QTest::addColumn<int>("tls");
  QTest::addColumn<int>("porta");
  QTest::addColumn<QStringList>("oferecidos");
  QTest::addColumn<bool>("sasl");
  QTest::addColumn<QString>("mecanismo");
  QTest::addColumn<QString>("login");
  const QStringList ambos{QStringLiteral("LOGIN"), QStringLiteral("PLAIN")};
  const QStringList todos{QStringLiteral("CRAM-MD5"), QStringLiteral("LOGIN"),
                          QStringLiteral("PLAIN")};
  // Without SASL the default login always uses LOGIN, even when CRAM-MD5 or PLAIN is offered.
  QTest::newRow("465 implicito, login padrao")
      << int(Tls::Implicit) << 465 << ambos << false << "LOGIN" << kUsuario;
  QTest::newRow("587 STARTTLS, login padrao")
      << int(Tls::StartTls) << 587 << ambos << false << "LOGIN" << kUsuario;
  QTest::newRow("587 STARTTLS, login padrao com CRAM-MD5 oferecido")
      << int(Tls::StartTls) << 587 << todos << false << "LOGIN" << kUsuario;
  // SASL takes the first the server offers of CRAM-MD5, LOGIN, PLAIN.
  QTest::newRow("25 STARTTLS, sasl com CRAM-MD5, LOGIN e PLAIN")
      << int(Tls::StartTls) << 25 << todos << true << "CRAM-MD5"
      << "saida";
  QTest::newRow("25 STARTTLS, sasl com LOGIN e PLAIN")
      << int(Tls::StartTls) << 25 << ambos << true << "LOGIN"
      << "saida";
  QTest::newRow("2525 STARTTLS, sasl com LOGIN apenas")
      << int(Tls::StartTls) << 2525 << QStringList{QStringLiteral("LOGIN")} << true << "LOGIN"
      << "saida";
  QTest::newRow("465 implicito, sasl com PLAIN apenas")
      << int(Tls::Implicit) << 465 << QStringList{QStringLiteral("PLAIN")} << true << "PLAIN"
      << "saida";
  // With CRAM-MD5 and PLAIN offered and LOGIN absent, SASL still picks CRAM-MD5, the first of its
  // preference list.
  QTest::newRow("2525 STARTTLS, sasl com CRAM-MD5 e PLAIN")
      << int(Tls::StartTls) << 2525 << QStringList{QStringLiteral("CRAM-MD5"), "PLAIN"} << true
      << "CRAM-MD5"
      << "saida";
}

void TstEmail::tlsEAutenticacao() {
  QFETCH(int, tls);
  QFETCH(int, porta);
  QFETCH(QStringList, oferecidos);
  QFETCH(bool, sasl);
  QFETCH(QString, mecanismo);
  QFETCH(QString, login);
  // The server expects the outgoing credentials in SASL rows and the account's own credentials
  // otherwise.
  const QString usuario = sasl ? QStringLiteral("saida") : kUsuario;
  const QString senha = sasl ? QStringLiteral("senha de saída") : kSenha;
  // Over STARTTLS the server takes AUTH only after it.
  SmtpTestServer s(Tls(tls), usuario, senha, oferecidos);
  Apontar(s, porta);
  TEmail e = Email(porta);
  e.UsarSSL = true;
  e.RequerAutenticacao = true;
  if (sasl) {
    e.UsuarioSaida = usuario;
    e.SenhaSaida = senha;
  }
  // EnviarEmail returns true on a completed send.
  QVERIFY(EnviarEmail(e));
  const auto recebidas = s.WaitForMessages(1);
  QCOMPARE(recebidas.size(), 1);
  QVERIFY(recebidas[0].tls);
  QCOMPARE(recebidas[0].authMechanism, mecanismo);
  QCOMPARE(recebidas[0].authLogin, login);
  QCOMPARE(recebidas[0].mailFrom, QStringLiteral("loja@loja.com.br"));
  QCOMPARE(s.Commands().count(QStringLiteral("AUTH")), 1);  // one login, never a second try
}

// A server without STARTTLS: with SSL on and a login to send, the send fails before any
// credential leaves; without a login STARTTLS is taken only when offered.
void TstEmail::semTlsNoServidor_data() {
  // erro is the client's code as CodigoDaFalha returns it; CURLE_OK means the message went.
  QTest::addColumn<int>("porta");
  QTest::addColumn<bool>("ssl");
  QTest::addColumn<bool>("autenticacao");
  QTest::addColumn<bool>("sasl");
  QTest::addColumn<int>("erro");
  const int semStartTls = int(CURLE_USE_SSL_FAILED);
  // Port 465 with SSL off does not force TLS: the login goes in plain text because SSL was not
  // chosen.
  QTest::newRow("465 sem SSL: login às claras, como escolhido")
      << 465 << false << true << false << int(CURLE_OK);
  QTest::newRow("2525 sem login: STARTTLS so quando oferecido")
      << 2525 << true << false << false << int(CURLE_OK);
  QTest::newRow("587 sem login: STARTTLS so quando oferecido")
      << 587 << true << false << false << int(CURLE_OK);
  QTest::newRow("2525 com login: exige STARTTLS") << 2525 << true << true << false << semStartTls;
  QTest::newRow("587 com login: exige STARTTLS") << 587 << true << true << false << semStartTls;
  QTest::newRow("587 com SASL: exige STARTTLS") << 587 << true << true << true << semStartTls;
  QTest::newRow("25 com SASL: exige STARTTLS") << 25 << true << true << true << semStartTls;
}

void TstEmail::semTlsNoServidor() {
  QFETCH(int, porta);
  QFETCH(bool, ssl);
  QFETCH(bool, autenticacao);
  QFETCH(bool, sasl);
  QFETCH(int, erro);
  // No TLS at all. The server expects user "saida" only in the rows that log in, and the e-mail is
  // given that same user and password below.
  SmtpTestServer s(Tls::None, autenticacao ? QStringLiteral("saida") : QString(),
                   QStringLiteral("x"));
  Apontar(s, porta);
  TEmail e = Email(porta);
  e.UsarSSL = ssl;
  e.RequerAutenticacao = autenticacao;
  e.Usuario = QStringLiteral("saida");
  e.Senha = QStringLiteral("x");
  if (sasl) {
    e.UsuarioSaida = e.Usuario;
    e.SenhaSaida = e.Senha;
  }
  QCOMPARE(CodigoDaFalha(e), erro);
  // A refused send has ended before the check: nothing can arrive later.
  QCOMPARE(s.Messages().size(), erro == CURLE_OK ? 1 : 0);
  if (erro == CURLE_OK) QVERIFY(!s.Messages()[0].tls);
  // AUTH appears only when the send succeeded and a login was wanted; a refused send never reaches
  // AUTH.
  QCOMPARE(s.Commands().contains(QStringLiteral("AUTH")), erro == CURLE_OK && autenticacao);
}

// A server that offers no AUTH: when the account requires a login nothing is sent (the
// client would go on without logging in); without that requirement the message goes.
void TstEmail::servidorSemAutenticacao_data() {
  QTest::addColumn<int>("tls");
  QTest::addColumn<int>("porta");
  QTest::addColumn<bool>("autenticacao");
  QTest::addColumn<bool>("sasl");
  QTest::newRow("sem TLS, login padrao") << int(Tls::None) << 25 << true << false;
  QTest::newRow("STARTTLS, login padrao") << int(Tls::StartTls) << 587 << true << false;
  QTest::newRow("TLS implicito, SASL") << int(Tls::Implicit) << 465 << true << true;
  QTest::newRow("sem login exigido") << int(Tls::StartTls) << 587 << false << false;
}

void TstEmail::servidorSemAutenticacao() {
  QFETCH(int, tls);
  QFETCH(int, porta);
  QFETCH(bool, autenticacao);
  QFETCH(bool, sasl);
  // offerAuth false makes the server advertise no AUTH in its EHLO reply.
  SmtpTestServer::Options opcoes;
  opcoes.tls = Tls(tls);
  opcoes.offerAuth = false;
  SmtpTestServer s(opcoes);
  Apontar(s, porta);
  TEmail e = Email(porta);
  // SSL is on exactly when the server has some TLS mode, so only the missing AUTH decides the
  // outcome.
  e.UsarSSL = Tls(tls) != Tls::None;
  e.RequerAutenticacao = autenticacao;
  if (sasl) {
    e.UsuarioSaida = QStringLiteral("saida");
    e.SenhaSaida = QStringLiteral("x");
  }
  if (autenticacao) {
    QCOMPARE(Falha(e), QStringLiteral("O Servidor SMTP não oferece autenticação (AUTH), que a "
                                      "conta requer: o e-mail não foi enviado."));
    // The client stopped before MAIL: the server never had a message to take.
    QVERIFY(s.Commands().contains(QStringLiteral("EHLO")));
    QVERIFY(!s.Commands().contains(QStringLiteral("MAIL")));
  } else {
    QVERIFY(EnviarEmail(e));
    QCOMPARE(s.WaitForMessages(1).size(), 1);
  }
}

// A bare IPv6 address reaches the server on the IPv6 loopback.
void TstEmail::enderecoIPv6_data() {
  QTest::addColumn<QString>("servidor");
  QTest::newRow("sem colchetes") << "::1";
  QTest::newRow("com colchetes") << "[::1]";
}

void TstEmail::enderecoIPv6() {
  QFETCH(QString, servidor);
  // Probes whether ::1 can be bound. The probe is closed before the real server binds so the two
  // do not compete for the address.
  QTcpServer sonda;
  if (!sonda.listen(QHostAddress::LocalHostIPv6)) QSKIP("this machine has no IPv6 loopback");
  sonda.close();
  SmtpTestServer::Options opcoes;
  opcoes.address = QStringLiteral("::1");
  SmtpTestServer s(opcoes);
  // No Apontar here: the client is given the server's real port and the IPv6 address directly, so
  // both the bare and the bracketed forms must reach it.
  TEmail e = Email(s.Port());
  e.ServidorSMTP = servidor;
  QCOMPARE(Falha(e), QString());
  const auto recebidas = s.WaitForMessages(1);
  QCOMPARE(recebidas.size(), 1);
  QCOMPARE(recebidas[0].rcptTo, QStringList{QStringLiteral("cliente@exemplo.com.br")});
}

void TstEmail::mensagemCompleta() {
  // STARTTLS on 587, with RequerAutenticacao not set, so no AUTH is expected.
  SmtpTestServer s(Tls::StartTls);
  Apontar(s, 587);
  QTemporaryDir pasta;
  // A 14-byte pattern with control and high bytes, repeated 300 times into 4200 bytes. The
  // comparison after decoding shows that the attachment encoding keeps every byte.
  const QByteArray binario = QByteArray("PK\x03\x04\x00\xff\r\n\x80 fim", 14).repeated(300);
  const QByteArray texto = "linha 1\r\nlinha 2 com acentuação\r\n";
  const QString nota = pasta.filePath(QStringLiteral("nota.zip"));
  // The accent and the space in this name test the encoded filename parameter, which is decoded
  // again below.
  const QString relatorio = pasta.filePath(QStringLiteral("relatório mensal.txt"));
  for (const auto& [caminho, dados] : {std::pair{nota, binario}, std::pair{relatorio, texto}}) {
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(dados);
  }
  TEmail e = Email(587);
  e.UsarSSL = true;
  e.NomeRemetente = QStringLiteral("Loja São João");
  // The subject carries CRLF and a fake header line, which must stay inside the encoded subject
  // and not become a header.
  e.Assunto = QStringLiteral("Relatório de vendas: março\r\nBcc: intruso@fora.com");
  // The first entry holds two addresses in one string and goes to To as written; the later entry
  // goes to Cc. Both are split into separate envelope recipients.
  e.Destinatarios = {QStringLiteral("um@a.com.br, Dois <dois@b.com.br>"),
                     QStringLiteral("tres@c.com.br")};
  // Hidden copies, one per line, are added only to the envelope; no Bcc header is written.
  e.MenssagemOculta = QStringLiteral("oculto1@d.com.br\r\noculto2@e.com.br");
  // A read receipt adds Disposition-Notification-To with the sender's address.
  e.ConfirmacaoLeitura = true;
  e.Anexos = {nota, relatorio};
  QVERIFY(EnviarEmail(e));
  const auto recebidas = s.WaitForMessages(1);
  QCOMPARE(recebidas.size(), 1);
  const auto& m = recebidas[0];
  QCOMPARE(m.rcptTo, (QStringList{"um@a.com.br", "dois@b.com.br", "tres@c.com.br",
                                  "oculto1@d.com.br", "oculto2@e.com.br"}));
  QVERIFY(m.authMechanism.isEmpty());

  const ParteMime msg = ParteMime::Ler(m.data);
  QCOMPARE(DecodificarCabecalho(msg.Cabecalho("from")),
           QStringLiteral("Loja São João <loja@loja.com.br>"));
  QCOMPARE(msg.Cabecalho("to"), QByteArray("um@a.com.br, Dois <dois@b.com.br>"));
  QCOMPARE(msg.Cabecalho("cc"), QByteArray("tres@c.com.br"));
  QVERIFY(!msg.cabecalhos.contains("bcc"));
  // A line break in the subject stays inside the subject.
  QCOMPARE(DecodificarCabecalho(msg.Cabecalho("subject")),
           QStringLiteral("Relatório de vendas: março\r\nBcc: intruso@fora.com"));
  QCOMPARE(msg.Cabecalho("disposition-notification-to"), QByteArray("loja@loja.com.br"));
  QCOMPARE(msg.Cabecalho("x-priority"), QByteArray("2"));
  QVERIFY(!msg.Cabecalho("date").isEmpty());
  QVERIFY(msg.Cabecalho("content-type").startsWith("multipart/mixed"));

  // Three parts: the text body first, then the attachments in the order given.
  QCOMPARE(msg.partes.size(), 3);
  const ParteMime& corpo = msg.partes[0];
  QCOMPARE(corpo.Cabecalho("content-type"), QByteArray("text/plain; charset=UTF-8"));
  QCOMPARE(QString::fromUtf8(corpo.Decodificado()), QStringLiteral("Olá,\r\nsegue o pedido.\r\n"));
  QCOMPARE(msg.partes[1].Parametro("content-disposition", "filename"), QByteArray("nota.zip"));
  QCOMPARE(msg.partes[1].Decodificado(), binario);
  QCOMPARE(DecodificarCabecalho(msg.partes[2].Parametro("content-disposition", "filename")),
           QStringLiteral("relatório mensal.txt"));
  QCOMPARE(msg.partes[2].Decodificado(), texto);
}

// "T" gives the text as UTF-8 plain text. "t" and an empty format give HTML in Latin-1, where €
// has no byte and becomes a numeric character reference. The letter's case matters.
void TstEmail::formato_data() {
  QTest::addColumn<QString>("formato");
  QTest::addColumn<QByteArray>("tipo");
  QTest::addColumn<QByteArray>("corpo");
  QTest::newRow("T") << "T" << QByteArray("text/plain; charset=UTF-8")
                     << QByteArray("<b>Pre\xc3\xa7o</b> 10 \xe2\x82\xac\r\n");
  QTest::newRow("t") << "t" << QByteArray("text/html; charset=iso-8859-1")
                     << QByteArray("<b>Pre\xe7o</b> 10 &#8364;\r\n");
  QTest::newRow("vazio") << "" << QByteArray("text/html; charset=iso-8859-1")
                         << QByteArray("<b>Pre\xe7o</b> 10 &#8364;\r\n");
}

void TstEmail::formato() {
  QFETCH(QString, formato);
  QFETCH(QByteArray, tipo);
  QFETCH(QByteArray, corpo);
  // A default server: no TLS, which the check below confirms.
  SmtpTestServer s;
  Apontar(s, 25);
  TEmail e = Email(25);
  e.FormatoMensagem = formato;
  e.Mensagem = {QStringLiteral("<b>Preço</b> 10 €")};
  QVERIFY(EnviarEmail(e));
  const auto recebidas = s.WaitForMessages(1);
  QCOMPARE(recebidas.size(), 1);
  QVERIFY(!recebidas[0].tls);
  // partes.value(0) yields an empty part when none exists, so a malformed message fails the
  // comparisons instead of crashing.
  const ParteMime parte = ParteMime::Ler(recebidas[0].data).partes.value(0);
  QCOMPARE(parte.Cabecalho("content-type"), tipo);
  QCOMPARE(parte.Decodificado(), corpo);
}

void TstEmail::certificadoNaoConfiavel() {
#ifdef Q_OS_WIN
  if (SobWine()) QSKIP("Wine's Schannel accepts any server certificate");
#endif
  SmtpTestServer s(Tls::Implicit);
  Apontar(s, 465);
  ConexaoSMTP().ArquivoCA.clear();  // the system's store does not know this certificate
  TEmail e = Email(465);
  e.UsarSSL = true;
  // Verification fails at the TLS handshake, so no message can reach the server.
  QCOMPARE(CodigoDaFalha(e), int(CURLE_PEER_FAILED_VERIFICATION));
  QVERIFY(s.Messages().isEmpty());
}

void TstEmail::portaRecusada() {
  // ClosedPort supplies a host and port where nothing listens.
  const ClosedPort fechada;
  TEmail e = Email(fechada.Port());
  e.ServidorSMTP = fechada.Host();
  e.UsarSSL = true;  // one more attempt, and still quick
  QElapsedTimer relogio;
  relogio.start();
  QCOMPARE(CodigoDaFalha(e), int(CURLE_COULDNT_CONNECT));
  // Both attempts together must finish well within 20 seconds.
  QVERIFY(relogio.elapsed() < 20000);
}

// A connection the server drops at once: tried once more only with SSL on.
void TstEmail::segundaTentativa_data() {
  QTest::addColumn<bool>("ssl");
  QTest::newRow("com SSL: outra tentativa") << true;
  QTest::newRow("sem SSL: o erro do cliente") << false;
}

void TstEmail::segundaTentativa() {
  QFETCH(bool, ssl);
  // The trailing true makes the server drop a connection at once. With SSL on, the message still
  // arrives, so only the first connection is dropped and the retry is served.
  SmtpTestServer s(SmtpTestServer::Tls::None, {}, {}, {QStringLiteral("LOGIN")},
                   QStringLiteral("localhost"), true);
  Apontar(s, 25);
  TEmail e = Email(25);
  e.UsarSSL = ssl;
  const int erro = CodigoDaFalha(e);
  if (ssl) {
    QCOMPARE(erro, int(CURLE_OK));
    QCOMPARE(s.Messages().size(), 1);
  } else {
    // Without SSL the client's own error comes back after a single attempt, and nothing was
    // stored.
    QVERIFY(erro != CURLE_OK);
    QCOMPARE(s.Messages().size(), 0);
  }
}

// SASL needs both outgoing fields; with one missing or blank the default login goes, with the
// account's own user and password.
void TstEmail::saslSoComOsDoisCampos_data() {
  QTest::addColumn<QString>("usuarioSaida");
  QTest::addColumn<QString>("senhaSaida");
  QTest::addColumn<bool>("sasl");
  QTest::newRow("os dois") << "saida"
                           << "senha de saída" << true;
  QTest::newRow("so o usuario") << "saida"
                                << "" << false;
  QTest::newRow("so a senha") << ""
                              << "senha de saída" << false;
  QTest::newRow("usuario em branco") << "  "
                                     << "senha de saída" << false;
  QTest::newRow("senha em branco") << "saida"
                                   << " \t" << false;
}

void TstEmail::saslSoComOsDoisCampos() {
  QFETCH(QString, usuarioSaida);
  QFETCH(QString, senhaSaida);
  QFETCH(bool, sasl);
  const QString login = sasl ? usuarioSaida : kUsuario;
  // The server expects the outgoing credentials only when both fields are non-blank; otherwise it
  // expects the account's own.
  SmtpTestServer s(Tls::None, login, sasl ? senhaSaida : kSenha);
  Apontar(s, 25);
  TEmail e = Email(25);
  e.RequerAutenticacao = true;
  e.UsuarioSaida = usuarioSaida;
  e.SenhaSaida = senhaSaida;
  QCOMPARE(Falha(e), QString());
  // Messages() without waiting is enough: Falha has returned, so the server already stored the
  // message.
  const auto recebidas = s.Messages();
  QCOMPARE(recebidas.size(), 1);
  QCOMPARE(recebidas[0].authLogin, login);
}

// The port is the low 16 bits of PortaServidor; none (0) is 25.
void TstEmail::portaPelosBits_data() {
  QTest::addColumn<int>("porta");
  QTest::addColumn<int>("usada");
  // Worked cases: 0 has low bits 0 and uses 25; 65536 has low bits 0 and also uses 25; 65536 +
  // 2525 = 68061 has low bits 2525.
  QTest::newRow("0") << 0 << 25;
  QTest::newRow("65536, baixo 0") << 65536 << 25;
  QTest::newRow("65536 + 2525") << 65536 + 2525 << 2525;
}

void TstEmail::portaPelosBits() {
  QFETCH(int, porta);
  QFETCH(int, usada);
  SmtpTestServer s;
  // The redirect matches only the port actually used. Connecting on any other port would miss the
  // redirect, and the message count would be 0.
  Apontar(s, usada);
  TEmail e = Email(porta);
  QCOMPARE(Falha(e), QString());
  QCOMPARE(s.Messages().size(), 1);
}

void TstEmail::confirmacao_data() {
  QTest::addColumn<bool>("confirma");
  // false presses btnFechar (closing without sending); true presses btnSim.
  QTest::newRow("F12 - Nao") << false;
  QTest::newRow("F11 - Sim") << true;
}

void TstEmail::confirmacao() {
  QFETCH(bool, confirma);
  SmtpTestServer s;
  Apontar(s, 25);
  TEmail e = Email(25);
  // ExibirConfirmacao makes EnviarEmail show the confirmation window before sending.
  e.ExibirConfirmacao = true;
  bool vista = false;
  DialogWatch dialogos;
  dialogos.Expect([&vista, confirma](QWidget* w) {
    auto* f = qobject_cast<Tfrm_ConfirmacaoEnvioEmail*>(w);
    // Checks that the window shown is the global instance, not some other window of the same
    // class.
    vista = f && f == frm_ConfirmacaoEnvioEmail;
    if (!f) {
      // Any other window is closed so it cannot block the send.
      w->close();
      return;
    }
    f->edtAssunto->setText(QStringLiteral("Assunto revisto"));
    (confirma ? f->btnSim : f->btnFechar)->click();
  });
  // Closing the window without confirming makes EnviarEmail return false without throwing.
  QCOMPARE(EnviarEmail(e), confirma);
  QVERIFY(vista);
  // The global instance pointer is cleared once the window is gone, on both paths.
  QVERIFY(frm_ConfirmacaoEnvioEmail == nullptr);
  // Only a confirmed window hands its values back.
  QCOMPARE(e.Assunto, confirma ? QStringLiteral("Assunto revisto") : QStringLiteral("Pedido 42"));
  const auto recebidas = s.Messages();  // stored before the server answered the send
  QCOMPARE(recebidas.size(), confirma ? 1 : 0);
  if (confirma) {
    const ParteMime msg = ParteMime::Ler(recebidas[0].data);
    QCOMPARE(msg.Cabecalho("subject"), QByteArray("Assunto revisto"));
    QCOMPARE(QString::fromUtf8(msg.partes.value(0).Decodificado()),
             QStringLiteral("Olá,\r\nsegue o pedido.\r\n"));
  }
}

// Every field goes into the window and, confirmed, comes back as the user left it, and the
// send uses what came back: attachments, hidden copies, read receipt and login included.
void TstEmail::confirmacaoLevaETrazOsCampos_data() {
  // "Antes" columns are the e-mail's values before the window; "Depois" and the typed fields are
  // what the callback sets in the window. login is what the server must see.
  QTest::addColumn<bool>("autenticacaoAntes");
  QTest::addColumn<bool>("autenticacaoDepois");
  QTest::addColumn<QString>("usuarioSaida");  // typed in the window
  QTest::addColumn<QString>("senhaSaida");
  QTest::addColumn<bool>("leituraAntes");
  QTest::addColumn<QString>("login");  // at the server; empty: none
  // The outgoing user is typed with surrounding spaces: it comes back trimmed and still selects
  // SASL.
  QTest::newRow("liga a autenticacao, SASL") << false << true << " envio@loja.com.br "
                                             << "senha de saída" << false << "envio@loja.com.br";
  // Emptying both outgoing fields falls back to the default login with the trimmed user typed in
  // the window.
  QTest::newRow("apaga o servidor de saida, login padrao") << true << true << ""
                                                           << "" << true << "conta@loja.com.br";
  QTest::newRow("desliga a autenticacao") << true << false << ""
                                          << "" << true << "";
}

void TstEmail::confirmacaoLevaETrazOsCampos() {
  QFETCH(bool, autenticacaoAntes);
  QFETCH(bool, autenticacaoDepois);
  QFETCH(QString, usuarioSaida);
  QFETCH(QString, senhaSaida);
  QFETCH(bool, leituraAntes);
  QFETCH(QString, login);
  QTemporaryDir pasta;
  const QString anexoA = pasta.filePath(QStringLiteral("a.xml"));
  const QString anexoB = pasta.filePath(QStringLiteral("b.pdf"));
  for (const QString& caminho : {anexoA, anexoB}) {
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QFileInfo(caminho).fileName().toUtf8());
  }
  // Mirrors the client's rule that a blank outgoing user means no SASL, so the server is given the
  // right password.
  const bool sasl = !Trim(usuarioSaida).isEmpty();
  SmtpTestServer s(Tls::None, login, sasl ? senhaSaida : QStringLiteral("senha nova"));
  // Redirects port 587, the port typed in the window. Reaching the server proves the send used the
  // window's server and port, not the old ones.
  Apontar(s, 587);

  TEmail e;
  e.ServidorSMTP = QStringLiteral("smtp.antigo.example");
  e.PortaServidor = 2525;
  e.Usuario = QStringLiteral("antigo@loja.com.br");
  e.Senha = QStringLiteral("senha antiga");
  // The surrounding spaces test that the sender address and name come back trimmed.
  e.EMailRemetente = QStringLiteral(" loja@loja.com.br ");
  e.NomeRemetente = QStringLiteral(" Loja Exemplo ");
  e.Destinatarios = {QStringLiteral("antigo@exemplo.com.br")};
  e.Assunto = QStringLiteral("Pedido 42");
  e.Mensagem = {QStringLiteral("Olá,"), QStringLiteral("segue o pedido.")};
  e.Anexos = {anexoB};
  e.RequerAutenticacao = autenticacaoAntes;
  e.ConfirmacaoLeitura = leituraAntes;
  e.MenssagemOculta = QStringLiteral("antigo-oculto@d.com.br");
  e.UsuarioSaida = QStringLiteral("saida antiga");
  e.SenhaSaida = QStringLiteral("senha de saída antiga");
  e.ExibirConfirmacao = true;
  // A snapshot taken before the window, compared with what the window loaded.
  const QVariantMap antes = Campos(e);

  QVariantMap carregados;
  DialogWatch dialogos;
  dialogos.Expect([&](QWidget* w) {
    auto* f = qobject_cast<Tfrm_ConfirmacaoEnvioEmail*>(w);
    if (!f) {
      w->close();
      return;
    }
    // Captured before any edit, so it shows exactly what the window received from the e-mail.
    carregados = Campos(*f);
    f->edtServidorSMTP->setText(QStringLiteral("localhost"));
    f->edtPortaTCP->setValue(587);
    f->edtUsuario->setText(QStringLiteral(" conta@loja.com.br "));
    f->edtSenha->setText(QStringLiteral("senha nova"));
    f->edtAssunto->setText(QStringLiteral("Pedido 43"));
    f->lbDestinatarios->clear();
    f->lbDestinatarios->addItems(
        {QStringLiteral("cliente@exemplo.com.br"), QStringLiteral("copia@exemplo.com.br")});
    // The plain text comes back as lines; the trailing newline adds no empty last line, as the two
    // expected lines show.
    f->mmo_Mensagem->setPlainText(QStringLiteral("Olá,\nsegue o pedido revisto.\n"));
    // The added file joins the one already listed, and the expected result lists anexoA before
    // anexoB.
    f->lbAnexos->addItem(anexoA);
    // click() rather than setChecked so the checkbox's clicked handlers run, as when a user
    // toggles it.
    if (f->ckbAutenticacao->isChecked() != autenticacaoDepois) f->ckbAutenticacao->click();
    f->ckb_ConfirmacaoLeitura->setChecked(!leituraAntes);
    f->mmo_Copia_Oculta->setPlainText(QStringLiteral(" oculto@d.com.br "));
    // Outgoing fields are typed only when authentication stays on.
    if (autenticacaoDepois) {
      f->edt_UsuarioSaida->setText(usuarioSaida);
      f->edt_SenhaSaida->setText(senhaSaida);
    }
    f->btnSim->click();
  });
  // Runs the window through the callback and then the send, keeping any error for later so the
  // field checks run first.
  const QString erro = Falha(e);

  QVERIFY2(Diferencas(carregados, antes).isEmpty(), qPrintable(Diferencas(carregados, antes)));
  const QVariantMap esperados{
      {"ServidorSMTP", "localhost"},
      {"PortaServidor", 587},
      {"Usuario", "conta@loja.com.br"},
      {"Senha", "senha nova"},
      {"EMailRemetente", "loja@loja.com.br"},
      {"NomeRemetente", "Loja Exemplo"},
      {"Destinatarios", QStringList{"cliente@exemplo.com.br", "copia@exemplo.com.br"}},
      {"Assunto", "Pedido 43"},
      {"Mensagem", QStringList{"Olá,", "segue o pedido revisto."}},
      {"Anexos", QStringList{anexoA, anexoB}},
      {"RequerAutenticacao", autenticacaoDepois},
      {"ConfirmacaoLeitura", !leituraAntes},
      {"MenssagemOculta", "oculto@d.com.br"},
      {"UsuarioSaida", Trim(usuarioSaida)},
      {"SenhaSaida", senhaSaida}};
  QVERIFY2(Diferencas(Campos(e), esperados).isEmpty(),
           qPrintable(Diferencas(Campos(e), esperados)));

  QCOMPARE(erro, QString());
  const auto recebidas = s.Messages();
  QCOMPARE(recebidas.size(), 1);
  const auto& m = recebidas[0];
  QCOMPARE(m.authLogin, login);
  QCOMPARE(m.mailFrom, QStringLiteral("loja@loja.com.br"));
  // The envelope holds the window's recipients followed by the hidden copy.
  QCOMPARE(m.rcptTo,
           (QStringList{"cliente@exemplo.com.br", "copia@exemplo.com.br", "oculto@d.com.br"}));
  const ParteMime msg = ParteMime::Ler(m.data);
  QCOMPARE(msg.Cabecalho("from"), QByteArray("Loja Exemplo <loja@loja.com.br>"));
  QCOMPARE(msg.Cabecalho("subject"), QByteArray("Pedido 43"));
  // The receipt header appears only when the window turned the receipt on.
  QCOMPARE(msg.Cabecalho("disposition-notification-to"),
           leituraAntes ? QByteArray() : QByteArray("loja@loja.com.br"));
  QCOMPARE(msg.partes.size(), 3);
  QCOMPARE(QString::fromUtf8(msg.partes[0].Decodificado()),
           QStringLiteral("Olá,\r\nsegue o pedido revisto.\r\n"));
  QCOMPARE(msg.partes[1].Decodificado(), QByteArray("a.xml"));
  QCOMPARE(msg.partes[2].Decodificado(), QByteArray("b.pdf"));
}

void TstEmail::contaAgente() {
  TEmail e;
  e.Destinatarios = {QStringLiteral("suporte@quenar.example")};
  e.MenssagemOculta = QStringLiteral("x@y.com");
  e.ExibirConfirmacao = true;
  // Overwrites the account fields with the fixed agent account. Recipients are kept; the hidden
  // copy, outgoing fields, confirmation and read receipt are cleared.
  DefinirContaAgente(e);
  QCOMPARE(e.ServidorSMTP, QStringLiteral("smtp.quenar.example"));
  QCOMPARE(e.PortaServidor, 465);
  QCOMPARE(e.Usuario, QStringLiteral("agente@quenar.example"));
  QCOMPARE(e.EMailRemetente, e.Usuario);
  QCOMPARE(e.Senha, QStringLiteral("brolix7086"));
  QCOMPARE(e.NomeRemetente, QStringLiteral("Agente QUENAR"));
  QVERIFY(e.RequerAutenticacao && e.UsarSSL && !e.ExibirConfirmacao && !e.ConfirmacaoLeitura);
  QVERIFY(e.MenssagemOculta.isEmpty() && e.UsuarioSaida.isEmpty() && e.SenhaSaida.isEmpty());
  QCOMPARE(e.Destinatarios, QStringList{QStringLiteral("suporte@quenar.example")});

  // Sent through a server standing in for the agent's: TLS from the first byte, default login.
  SmtpTestServer s(Tls::Implicit, e.Usuario, e.Senha);
  Apontar(s, 465);
  // Switched to localhost so the certificate and the 465 redirect apply; every other agent setting
  // stays as set.
  e.ServidorSMTP = QStringLiteral("localhost");
  e.Assunto = QStringLiteral("Relatório");
  e.Mensagem = {QStringLiteral("log")};
  QVERIFY(EnviarEmail(e));
  const auto recebidas = s.WaitForMessages(1);
  QCOMPARE(recebidas.size(), 1);
  QVERIFY(recebidas[0].tls);
  QCOMPARE(recebidas[0].authMechanism, QStringLiteral("LOGIN"));
}

void TstEmail::rotaDoBanco() {
  // Skips the test when the database client is not available.
  SKIP_WITHOUT_FIREBIRD_CLIENT();
  TestDatabase tdb;
  TDM_GERAL dm;
  // DM_GERAL points at this stack object; cleanup clears it before dm is destroyed.
  DM_GERAL = &dm;
  dm.glst_Caminho_BD = tdb.Path();
  TQuenarGeral geral;
  QuenarGeral = &geral;
  geral.glin_Codigo_Empresa_Master = 7;
  // Another company's choice and a blank value keep the built-in client.
  tdb.Exec(QStringList{
      QStringLiteral("INSERT INTO SCA_CONFIGURACAO VALUES (3, 'A')"),
      QStringLiteral("INSERT INTO SCA_CONFIGURACAO VALUES (7, 'I')"),
  });
  SmtpTestServer s;
  Apontar(s, 25);
  TEmail e = Email(25);
  QVERIFY(EnviarEmail(e));
  QCOMPARE(s.WaitForMessages(1).size(), 1);
  // The configuration query is closed again after being read.
  QVERIFY(!dm.QR_GERAL->Active());

  // A company code with no row also keeps the built-in client.
  geral.glin_Codigo_Empresa_Master = 99;  // no row
  QVERIFY(EnviarEmail(e));
  // The server's count is cumulative, so two messages means the second send also went.
  QCOMPARE(s.WaitForMessages(2).size(), 2);
  // QuenarGeral points at a stack object and cleanup does not reset it, so it is cleared here.
  QuenarGeral = nullptr;
}

void TstEmail::rotaExterna() {
  SKIP_WITHOUT_FIREBIRD_CLIENT();
  TestDatabase tdb;
  // The only row, for company 0, selects 'A', which takes the external route.
  tdb.Exec(QStringLiteral("INSERT INTO SCA_CONFIGURACAO VALUES (0, 'A')"));
  TDM_GERAL dm;
  DM_GERAL = &dm;
  dm.glst_Caminho_BD = tdb.Path();
  QTemporaryDir pasta;
  const QString saida = pasta.filePath(QStringLiteral("argumentos"));
  qputenv("QUENAR_EMAIL_ARGUMENTOS", QFile::encodeName(saida));

  TEmail e = Email(465);
  e.Assunto = QStringLiteral("Pedido aprovado");
  e.UsarSSL = true;
  e.Destinatarios = {QStringLiteral("a@b.com"), QStringLiteral("c@d.com")};
  e.Anexos = {QStringLiteral("/tmp/um.pdf")};
  // Quotes and line breaks reach the program as they are.
  e.Mensagem = {QStringLiteral("Olá \"Ana\","), QStringLiteral("segue o pedido d'ela.")};
  // The external route returns false even though the program was started.
  QVERIFY(!EnviarEmail(e));
  QCOMPARE(e.MenssagemOculta, QString());  // "N" went to the program only
  // The configuration query is left closed on this route too.
  QVERIFY(!dm.QR_GERAL->Active());

  const QStringList argumentos = ArgumentosRecebidos(saida);
  const QString destinos = QStringLiteral("a@b.com\r\nc@d.com\r\n");
  // Fifteen arguments. Spaces become "%)", multi-line values are joined with CRLF after every
  // line, the recipients appear twice, and the flags travel as "S" or "N".
  QCOMPARE(argumentos,
           (QStringList{"Pedido%)aprovado", kUsuario, "loja@loja.com.br", "localhost", kUsuario,
                        "s3nh@%)secreta", "465", "N", "S", destinos, destinos, "N",
                        "Olá%)\"Ana\",\r\nsegue%)o%)pedido%)d'ela.\r\n", "N", "/tmp/um.pdf\r\n"}));

  // The same e-mail again, now through the built-in client: no hidden copy "N" to refuse.
  tdb.Exec(QStringLiteral("UPDATE SCA_CONFIGURACAO SET CON_COMPONENTE_EMAIL = 'I'"));
  SmtpTestServer s(Tls::Implicit);
  Apontar(s, 465);
  // The built-in client checks that attachments exist, so a real file replaces the made-up path.
  QTemporaryDir anexos;
  e.Anexos = {anexos.filePath(QStringLiteral("um.pdf"))};
  // The temporary QFile creates an empty file and closes it when destroyed.
  QFile(e.Anexos[0]).open(QIODevice::WriteOnly);
  QVERIFY(EnviarEmail(e));
  const auto recebidas = s.WaitForMessages(1);
  QCOMPARE(recebidas.size(), 1);
  // Only the real recipients reach the envelope; no "N" is treated as a hidden copy.
  QCOMPARE(recebidas[0].rcptTo, (QStringList{"a@b.com", "c@d.com"}));
}

// Under a debugger the destination is asked for; an answer that leaves no recipient at all
// (empty or cancelled, no hidden copy) is an error, never a send reported as done.
void TstEmail::depuracaoPerguntaDestino_data() {
  QTest::addColumn<QString>("resposta");  // "<cancela>": the Cancel button
  QTest::addColumn<QString>("oculta");
  QTest::addColumn<QStringList>("envelope");  // empty: the send fails
  QTest::newRow("dois enderecos") << "teste@a.com, Outro <outro@b.com>"
                                  << "" << QStringList{"teste@a.com", "outro@b.com"};
  QTest::newRow("resposta vazia") << ""
                                  << "" << QStringList{};
  QTest::newRow("cancelada") << "<cancela>"
                             << "" << QStringList{};
  QTest::newRow("cancelada, com copia oculta") << "<cancela>"
                                               << "oculta@a.com" << QStringList{"oculta@a.com"};
}

void TstEmail::depuracaoPerguntaDestino() {
#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
  QSKIP("no debugger stand-in here");
#else
  QFETCH(QString, resposta);
  QFETCH(QString, oculta);
  QFETCH(QStringList, envelope);
  SmtpTestServer s;
  Apontar(s, 25);
  TEmail e = Email(25);
  // This address never reaches validation: the debug question replaces the recipients with the
  // answer.
  e.Destinatarios = {QStringLiteral("nao-e-validado")};
  e.MenssagemOculta = oculta;
  QString pergunta;
  QString erro;
  {
    Depurador depurador;
    if (!depurador.Ativo()) QSKIP("this machine does not let a process be traced");
    DialogWatch dialogos;
    dialogos.Expect([&pergunta, resposta](QWidget* w) {
      // The question dialog is found by the object names of its edit and buttons.
      auto* edit = w->findChild<QLineEdit*>(QStringLiteral("Edit"));
      // Records title, prompt and pre-filled address, joined by "|", to check them once the send
      // is over.
      pergunta = w->windowTitle() + QLatin1Char('|') + w->findChild<QLabel*>()->text() +
                 QLatin1Char('|') + edit->text();
      edit->setText(resposta);
      const bool cancela = resposta == QLatin1String("<cancela>");
      w->findChild<QPushButton*>(cancela ? QStringLiteral("CancelButton")
                                         : QStringLiteral("OKButton"))
          ->click();
    });
    QVERIFY(TUtil_Sistema::IsDebugMode());
    erro = Falha(e);
  }
  QCOMPARE(pergunta, QStringLiteral("Teste Quenar (Modo Debug)|Confirme o e-mail de destino para "
                                    "realizar o teste:|desenvolvimento@quenar.example"));
  if (envelope.isEmpty()) {
    QCOMPARE(erro, QStringLiteral("O E-mail de Destino deve ser informado!"));
    QVERIFY(s.Commands().isEmpty());  // no connection was made
    return;
  }
  QCOMPARE(erro, QString());
  const auto recebidas = s.Messages();
  QCOMPARE(recebidas.size(), 1);
  QCOMPARE(recebidas[0].rcptTo, envelope);
  // The To header equals the typed answer only in rows without a hidden copy.
  if (oculta.isEmpty())
    QCOMPARE(ParteMime::Ler(recebidas[0].data).Cabecalho("to"), resposta.toUtf8());
#endif
}

// On the external route too the destination is asked for under a debugger: the answer goes
// to the program as the recipients, one a line; the caller's e-mail keeps its own.
void TstEmail::depuracaoNaRotaExterna() {
#ifndef Q_OS_LINUX
  QSKIP("the debugger stand-in needs ptrace");
#else
  TestDatabase tdb;
  tdb.Exec(QStringLiteral("INSERT INTO SCA_CONFIGURACAO VALUES (0, 'A')"));
  TDM_GERAL dm;
  DM_GERAL = &dm;
  dm.glst_Caminho_BD = tdb.Path();
  QTemporaryDir pasta;
  const QString saida = pasta.filePath(QStringLiteral("argumentos"));
  qputenv("QUENAR_EMAIL_ARGUMENTOS", QFile::encodeName(saida));
  TEmail e = Email(465);
  e.Destinatarios = {QStringLiteral("a@b.com"), QStringLiteral("c@d.com")};
  QString pergunta;
  {
    Depurador depurador;
    if (!depurador.Ativo()) QSKIP("this machine does not let a process be traced");
    DialogWatch dialogos;
    dialogos.Expect([&pergunta](QWidget* w) {
      auto* edit = w->findChild<QLineEdit*>(QStringLiteral("Edit"));
      pergunta = w->windowTitle() + QLatin1Char('|') + w->findChild<QLabel*>()->text() +
                 QLatin1Char('|') + edit->text();
      edit->setText(QStringLiteral("teste@a.com, outro@b.com"));
      w->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    });
    QVERIFY(!EnviarEmail(e));
  }
  QCOMPARE(pergunta, QStringLiteral("Teste Quenar (Modo Debug)|Confirme o e-mail de destino para "
                                    "realizar o teste:|desenvolvimento@quenar.example"));
  const QStringList argumentos = ArgumentosRecebidos(saida);
  // The same fifteen arguments as on the external route.
  QCOMPARE(argumentos.size(), 15);
  // The two recipient arguments carry the typed answer, with its space encoded, and not the
  // caller's list.
  QCOMPARE(argumentos[9], QStringLiteral("teste@a.com,%)outro@b.com\r\n"));
  QCOMPARE(argumentos[10], argumentos[9]);
  // The caller's recipients are left as they were.
  QCOMPARE(e.Destinatarios, (QStringList{"a@b.com", "c@d.com"}));
#endif
}

// A click and a close request that arrive during a send are dropped, never delivered
// afterwards; events still run during the send and the message goes out.
void TstEmail::entradaDuranteEnvioIgnorada() {
  SmtpTestServer s;
  Apontar(s, 25);
  TEmail e = Email(25);
  QWidget janela;
  QPushButton botao(QStringLiteral("Enviar"), &janela);
  botao.setGeometry(10, 10, 120, 30);
  int cliques = 0;
  connect(&botao, &QPushButton::clicked, this, [&cliques] { ++cliques; });
  janela.show();
  QVERIFY(QTest::qWaitForWindowExposed(&janela));
  bool enviando = false, postadoDurante = false;
  // A zero-delay timer fires only when events are processed. No event loop runs before
  // EnviarEmail, so if postadoDurante is true the input was posted while the send was running.
  QTimer::singleShot(0, this, [&] {
    postadoDurante = enviando;
    PostarEntrada(janela, botao, true);
  });
  enviando = true;
  QVERIFY(EnviarEmail(e));
  enviando = false;
  // Two passes give any input held back during the send a chance to arrive now, which would show
  // up as a click.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QVERIFY(postadoDurante);
  QCOMPARE(cliques, 0);
  // The window is still shown, so the close request was dropped as well.
  QVERIFY(janela.isVisible());
  QCOMPARE(s.WaitForMessages(1).size(), 1);
  // The same click with no send running reaches the button.
  PostarEntrada(janela, botao, false);
  QCoreApplication::processEvents();
  // Outside a send the same click is delivered, proving the earlier one was dropped and not merely
  // lost.
  QCOMPARE(cliques, 1);
}

QTEST_MAIN(TstEmail)
#include "tst_email.moc"
