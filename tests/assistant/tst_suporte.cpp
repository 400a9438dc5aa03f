/*
 * Tests the support agent end to end. It checks the plain-text report formatters, the subject and
 * recipients chosen per event kind and release environment, and the gate that decides whether a
 * report may leave. It also checks how Montar_Relatorio builds a report from the database and
 * process globals, and how the report is delivered over implicit TLS to a local SMTP server. init
 * resets process state and pins the clock at 07/04/2022 09:08:07, so dates and the log name
 * 07042022.TXT are fixed. cleanup reverses the clock, the DM_GERAL global and the SMTP connection,
 * then empties the two tables the tests write. The database lives for the whole run; the
 * environment, data module and agent are rebuilt for each test.
 */
#include <QTest>
#include <memory>

#include "ClosedPort.h"
#include "DialogWatch.h"
#include "MimeTeste.h"
#include "SmtpTestServer.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"
#include "assistant/sca_AgenteErro.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "db/SCA_DMGERAL.h"
#include "db/UGE_SERVIDOR_REDE.h"
#include "mail/UGE_Email.h"
#include "platform/Clock.h"

namespace {

// Dash rules of 71 and 73 characters: every report opens with the 71-wide rule and the 73-wide one
// separates its sections.
const QString kT71(71, u'-');
const QString kT73(73, u'-');

// Joins with CRLF but adds no trailing break, so Linhas({"a", "b"}) gives "a\r\nb"; callers append
// any final break themselves.
QString Linhas(const QStringList& l) { return l.join(QStringLiteral("\r\n")); }

// The system block of a record with every switch off and no bar-code option.
QString BlocoPadrao(const QString& codigoBarras = QStringLiteral("NAO")) {
  // Each configuration entry carries its own "\n", and the CRLF join then produces "\n\r\n"
  // endings. The leading empty element makes the block start with "\r\n", and one more CRLF is
  // appended after the last entry.
  return QStringList{
             "",
             kT73,
             "MODULOS INSTALADOS",
             kT73,
             "QNR",
             "SFT",
             "SGF",
             "SCF",
             "SCG",
             "UTI",
             "ETQ",
             "",
             kT73,
             "CONFIGURACOES",
             kT73,
             "EMPRESAS..................................: 0\n",
             "ESTABELECIMENTOS..........................: 0\n",
             "UTILIZA SALDO PARCIAL.....................: NAO\n",
             "UTILIZA COMPENSACAO SALDO.................: NAO\n",
             "EMITE NOTA FISCAL POR PED.................: NAO\n",
             "IMPRIME PEDIDO COMPLETO COM ECF...........: NAO\n",
             "COMPENSA SALDO ITEM BASE COMPOSICAO.......: NAO\n",
             "UTILIZA CLIENTE AVALISTA..................: NAO\n",
             "INFORMA SE PEDIDO ATUALIZA ESTOQUE........: NAO\n",
             "ESCOLHE SE COMPENSACAO ATUALIZA FINANCEIRO: NAO\n",
             "CONTROLA SALDO PARCIAL (FISICA/JURIDICA)..: NAO\n",
             "COMPENSACAO DE SALDO POR ITEM.............: NAO\n",
             "PERMITE CODIGO DE BARRAS FORA DO PADRAO...: " + codigoBarras + "\n",
             kT73,
             "VERSAO DO SISTEMA.........................: 2067\n",
             "SVN.......................................: 19540\n",
             "FDB.......................................: 2357\n",
         }
             .join(QStringLiteral("\r\n")) +
         QStringLiteral("\r\n");
}

// Stands in for the agent's server: the account keeps its host name and port, the connection
// goes to the loopback.
struct ServidorDoAgente : SmtpTestServer {
  // Logs in with the agent's own account and host name and offers LOGIN and PLAIN. The constructor
  // then points the client's CA file at the test server's CA so the implicit TLS handshake
  // succeeds.
  ServidorDoAgente()
      : SmtpTestServer(Tls::Implicit, QStringLiteral("agente@quenar.example"),
                       QStringLiteral("brolix7086"),
                       {QStringLiteral("LOGIN"), QStringLiteral("PLAIN")},
                       QStringLiteral("smtp.quenar.example")) {
    ConexaoSMTP().ArquivoCA = CaFile();
    // Redirects the agent's host on port 465 to the loopback port this server listens on, so the
    // address the agent dials stays unchanged.
    ConexaoSMTP().Desvios = {QStringLiteral("smtp.quenar.example:465:127.0.0.1:%1").arg(Port())};
  }
};

}  // namespace

// Test cases share one database file; the environment, data module and agent are per-test members,
// so each test starts from a fresh agent.
class TstSuporte : public QObject {
  Q_OBJECT
  std::unique_ptr<TestDatabase> banco;
  // Process environment holding the geral globals the agent reads: module, environment, user,
  // master company code and executable path.
  std::unique_ptr<TestEnvironment> amb;
  // Data module that the tests attach to DM_GERAL only when company data should be read.
  std::unique_ptr<TDM_GERAL> dm;
  // Agent under test; it is destroyed before dm and amb in cleanup.
  std::unique_ptr<TAgenteSuporte> suporte;

 private slots:
  // The fields are padded with blanks, tabs and CRLF to show which ones the formatter trims. Most
  // are trimmed, but Evento, Estacao and Informacoes come out verbatim. The VERSAO line comes from
  // the build, not from d.
  void textoRelatorio() {
    TDadosRelatorio d;
    d.Evento = QStringLiteral(" *** EVENTO ");
    d.Momento = QDateTime(QDate(2022, 4, 7), QTime(9, 8, 7));
    d.RazaoSocial = QStringLiteral(" LOJA DO ZE LTDA ");
    d.NomeFantasia = QStringLiteral("\tLOJA\r\n");
    d.CNPJ = QStringLiteral(" 12.345.678/0001-90");
    d.Telefone = QStringLiteral("(11) 5555-0000 ");
    d.Email = QStringLiteral(" loja@loja.example ");
    d.Estacao = QStringLiteral(" CAIXA01 ");
    d.IP = QStringLiteral(" 10.0.0.5 ");
    d.HD = QStringLiteral(" HD-123 ");
    d.Modulo = QStringLiteral(" SFT ");
    d.Ambiente = QStringLiteral(" P ");
    d.Usuario = QStringLiteral(" ANA ");
    d.CaminhoBanco = QStringLiteral(" SERVIDOR:QUENAR ");
    d.Informacoes = QStringLiteral(" Column unknown\r\nX ");
    QCOMPARE(Texto_Relatorio_Suporte(d), Linhas({kT71,
                                                 "EVENTO.......:  *** EVENTO ",
                                                 "DATA.........: 07/04/2022",
                                                 "HORA.........: 09:08:07",
                                                 "RAZAO SOCIAL.: LOJA DO ZE LTDA",
                                                 "NOME FANTASIA: LOJA",
                                                 "CNPJ.........: 12.345.678/0001-90",
                                                 "TELEFONE.....: (11) 5555-0000",
                                                 "E-MAIL.......: loja@loja.example",
                                                 "ESTACAO......:  CAIXA01 ",
                                                 "IP...........: 10.0.0.5",
                                                 "HD...........: HD-123",
                                                 "MODULO.......: SFT",
                                                 "AMBIENTE.....: P",
                                                 "VERSAO.......: Versão: 2.067.r009 - SVN: 19540",
                                                 "USUARIO......: ANA",
                                                 "CAMINHO BANCO: SERVIDOR:QUENAR",
                                                 kT73,
                                                 "INFORMACOES ADICIONAIS: ",
                                                 " Column unknown\r\nX "}));
    // The fallback text inserts a marker line after the rule. It drops IP, HD, module, environment
    // and database path, but keeps the same trimming rules.
    QCOMPARE(Texto_Relatorio_Reserva(d),
             Linhas({kT71, "************** falha na mensagem padrao", "EVENTO.......:  *** EVENTO ",
                     "DATA.........: 07/04/2022", "HORA.........: 09:08:07",
                     "RAZAO SOCIAL.: LOJA DO ZE LTDA", "NOME FANTASIA: LOJA",
                     "CNPJ.........: 12.345.678/0001-90", "TELEFONE.....: (11) 5555-0000",
                     "E-MAIL.......: loja@loja.example", "ESTACAO......:  CAIXA01 ",
                     "VERSAO.......: Versão: 2.067.r009 - SVN: 19540", "USUARIO......: ANA", kT73,
                     "INFORMACOES ADICIONAIS: ", " Column unknown\r\nX "}));
  }

  void informacoesSistema() {
    // A default configuration with the second argument false renders exactly the block that
    // BlocoPadrao builds.
    QCOMPARE(Informacoes_Sistema(TConfiguracaoSistema(), false), BlocoPadrao());
    TConfiguracaoSistema c;
    // One installed module replaces the default list of seven module codes under the MODULOS
    // INSTALADOS heading.
    c.ModulosInstalados = QStringList{QStringLiteral("SFT - FATURAMENTO")};
    c.Empresas = 3;
    c.Estabelecimentos = 12;
    c.UtilizaSaldoParcial = true;
    c.CompensacaoSaldoPorItem = true;
    // Passing true turns the bar-code line to SIM even though no flag in c controls it, as the
    // last check shows.
    const QString b = Informacoes_Sistema(c, true);
    QVERIFY(b.contains(QStringLiteral("\r\nMODULOS INSTALADOS\r\n") + kT73 +
                       QStringLiteral("\r\nSFT - FATURAMENTO\r\n\r\n")));
    // Counts print as plain numbers, and true flags print as SIM while untouched ones stay NAO.
    QVERIFY(
        b.contains(QStringLiteral("\r\nEMPRESAS..................................: 3\n\r\n"
                                  "ESTABELECIMENTOS..........................: 12\n\r\n"
                                  "UTILIZA SALDO PARCIAL.....................: SIM\n\r\n"
                                  "UTILIZA COMPENSACAO SALDO.................: NAO\n\r\n")));
    QVERIFY(
        b.contains(QStringLiteral("COMPENSACAO DE SALDO POR ITEM.............: SIM\n\r\n"
                                  "PERMITE CODIGO DE BARRAS FORA DO PADRAO...: SIM\n\r\n")));
  }

  // Rows pair an event kind with environment and module, and give the expected subject and
  // recipients. Only the corruption kind goes to the database support pair. Version updates go to
  // one mailbox, which depends on the environment.
  void evento_data() {
    QTest::addColumn<int>("evento");
    QTest::addColumn<QString>("ambiente");
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("assunto");
    QTest::addColumn<QStringList>("destinatarios");
    const QStringList banco{"banco.suporte1@quenar.example", "banco.suporte2@quenar.example"};
    const QStringList geral{"suporte1@quenar.example", "suporte2@quenar.example"};
    using E = TEventoSuporte;
    // Only this kind routes to the database support addresses; the other error kinds share the
    // general pair.
    QTest::newRow("corrompido") << int(E::esBancoCorrompido) << "P"
                                << "SFT"
                                << "*** BANCO DE DADOS CORROMPIDO" << banco;
    QTest::newRow("grave") << int(E::esErroGrave) << "P"
                           << "SFT"
                           << "*** ERRO GRAVE OCORREU NO CLIENTE" << geral;
    QTest::newRow("campo") << int(E::esCampoInexistente) << "P"
                           << "QNR"
                           << "*** CAMPO NAO EXISTE NO BANCO DE DADOS" << geral;
    QTest::newRow("sql") << int(E::esComandoSQL) << "P"
                         << "SFT"
                         << "*** COMANDO SQL EXECUTADO (ROTINA ESPECIAL 0)" << geral;
    QTest::newRow("monitorado") << int(E::esMonitorado) << "P"
                                << "SFT"
                                << "*** EVENTO MONITORADO OCORREU NO CLIENTE" << geral;
    // Only a to z become capitals: the ã stays small.
    QTest::newRow("versão") << int(E::esAtualizacaoVersao) << "P"
                            << "SFT"
                            << "*** ATUALIZACAO DE VERSAO - LOJA (VERSãO: 2.067.R009 - SVN: 19540)"
                            << QStringList{"versao@quenar.example"};
    // In environment T with module QNR, the subject gains the test prefix and the new-menu suffix,
    // and the mail goes to the test mailbox.
    QTest::newRow("versão em teste com menu novo")
        << int(E::esAtualizacaoVersao) << "T"
        << "QNR"
        << "*** TESTE DE ATUALIZACAO DE VERSAO - LOJA (VERSãO: 2.067.R009 - SVN: 19540) *** NOVO "
           "MENU ***"
        << QStringList{"teste.versao@quenar.example"};
  }
  void evento() {
    QFETCH(int, evento);
    QFETCH(QString, ambiente);
    QFETCH(QString, modulo);
    QFETCH(QString, assunto);
    QFETCH(QStringList, destinatarios);
    const auto e = TEventoSuporte(evento);
    // The trade name is passed padded as " LOJA ", and the expected subject shows it trimmed.
    QCOMPARE(Texto_Evento_Suporte(e, ambiente, QStringLiteral(" LOJA "), modulo), assunto);
    QCOMPARE(Destinatarios_Suporte(e, ambiente), destinatarios);
  }

  // The corruption report is released only when the debug mode is off, USERDOMAIN is not the
  // developer's domain, and the environment is not exactly "T". A lowercase "t" leaves the gate
  // open.
  void portao_data() {
    QTest::addColumn<bool>("depuracao");
    QTest::addColumn<QString>("dominio");
    QTest::addColumn<QString>("ambiente");
    QTest::addColumn<bool>("liberado");
    QTest::newRow("cliente") << false << "LOJA"
                             << "P" << true;
    QTest::newRow("depurador") << true << "LOJA"
                               << "P" << false;
    QTest::newRow("estação do desenvolvedor") << false << "zentravista"
                                              << "P" << false;
    QTest::newRow("ambiente de teste") << false << "LOJA"
                                       << "T" << false;
    QTest::newRow("t minúsculo") << false << "LOJA"
                                 << "t" << true;
  }
  void portao() {
    QFETCH(bool, depuracao);
    QFETCH(QString, dominio);
    QFETCH(QString, ambiente);
    QFETCH(bool, liberado);
    // The environment and the debug override are set before Relatorio_Liberado runs, because the
    // gate reads them as process-wide state.
    amb->geral.glst_Ambiente_Liberacao = ambiente;
    Fixar_Modo_Depuracao(depuracao);
    // USERDOMAIN is saved and restored around the calls, and debug mode is cleared, before any
    // comparison; a failing check therefore cannot leak state into later rows.
    const QByteArray antes = qgetenv("USERDOMAIN");
    qputenv("USERDOMAIN", dominio.toUtf8());
    const bool corrompido = TAgenteSuporte::Relatorio_Liberado(TEventoSuporte::esBancoCorrompido);
    const bool versao = TAgenteSuporte::Relatorio_Liberado(TEventoSuporte::esAtualizacaoVersao);
    qputenv("USERDOMAIN", antes);
    Fixar_Modo_Depuracao(std::nullopt);
    QCOMPARE(corrompido, liberado);
    // Version updates pass the gate in every row, whatever the debug mode, domain or environment.
    QVERIFY(versao);
  }

  // Company data from the database.
  void initTestCase() { banco = std::make_unique<TestDatabase>(); }
  // Dropping the database here ends its lifetime after the last test.
  void cleanupTestCase() { banco.reset(); }
  // Process globals are reset before the new environment is built, so nothing from the previous
  // test survives. The clock is pinned so DATA and HORA read 07/04/2022 and 09:08:07.
  void init() {
    ResetProcessState();
    amb = std::make_unique<TestEnvironment>();
    dm = std::make_unique<TDM_GERAL>();
    suporte = std::make_unique<TAgenteSuporte>();
    Clock::SetNow(QDateTime(QDate(2022, 4, 7), QTime(9, 8, 7)));
  }
  // DM_GERAL is cleared before dm is freed, so the global never points at a destroyed module. The
  // SMTP connection goes back to defaults to drop the CA file and redirections. Only then are the
  // objects released, and the two tables written by tests are emptied.
  void cleanup() {
    Clock::SetNow(std::nullopt);
    DM_GERAL = nullptr;
    ConexaoSMTP() = TConexaoSMTP();
    suporte.reset();
    dm.reset();
    amb.reset();
    banco->Exec(QStringList{QStringLiteral("DELETE FROM SCA_EMPRESA"),
                            QStringLiteral("DELETE FROM SCA_MENU_DINAMICO")});
  }

  // The company is picked by master code. With master 7, FILIAL and MATRIZ both carry 7, but
  // MATRIZ, the one of type M, wins. With code 0 the type-M row wins, even though its master code
  // is 9. With no row matching 5, FILIAL is expected although it was inserted second. A blank
  // trade name falls back to the company name, NULL columns read as empty, and an empty table
  // gives five empty fields.
  void empresa_data() {
    QTest::addColumn<int>("master");
    QTest::addColumn<QStringList>("linhas");  // SCA_EMPRESA rows as VALUES lists
    QTest::addColumn<QStringList>("lidos");   // name, trade name, CNPJ, phone, e-mail
    const QString cols = QStringLiteral(
        "(EMP_CODIGO, EMP_CODIGO_EMPRESAMASTER, EMP_TIPO, EMP_NOME, EMP_NOME_FANTASIA, EMP_CNPJ, "
        "EMP_FONE, EMP_EMAIL) VALUES ");
    const QStringList duas{cols + "(1, 7, 'F', 'FILIAL LTDA', 'FILIAL', '2', '22', 'f@x.example')",
                           cols + "(2, 7, 'M', 'MATRIZ LTDA', 'MATRIZ', '1', '11', 'm@x.example')",
                           cols + "(3, 9, 'M', 'OUTRA LTDA', 'OUTRA', '3', '33', 'o@x.example')"};
    QTest::newRow("do código master")
        << 7 << duas << QStringList{"MATRIZ LTDA", "MATRIZ", "1", "11", "m@x.example"};
    QTest::newRow("código zero: a do tipo M")
        << 0 << QStringList{duas[0], duas[2]}
        << QStringList{"OUTRA LTDA", "OUTRA", "3", "33", "o@x.example"};
    QTest::newRow("sem a do código: a primeira")
        << 5 << QStringList{duas[2], duas[0]}
        << QStringList{"FILIAL LTDA", "FILIAL", "2", "22", "f@x.example"};
    QTest::newRow("fantasia em branco")
        << 7 << QStringList{cols + "(1, 7, 'M', 'SO RAZAO', '  ', NULL, NULL, NULL)"}
        << QStringList{"SO RAZAO", "SO RAZAO", "", "", ""};
    QTest::newRow("tabela vazia") << 7 << QStringList() << QStringList{"", "", "", "", ""};
  }
  void empresa() {
    QFETCH(int, master);
    QFETCH(QStringList, linhas);
    QFETCH(QStringList, lidos);
    // Each data row is a full column-list-plus-VALUES suffix, so the INSERT prefix is the only
    // thing added here.
    for (const QString& l : linhas) banco->Exec(QStringLiteral("INSERT INTO SCA_EMPRESA ") + l);
    // Pointing DM_GERAL at the data module and the test database path is what makes
    // Montar_Relatorio read SCA_EMPRESA at all.
    DM_GERAL = dm.get();
    DM_GERAL->glst_Caminho_BD = banco->Path();
    amb->geral.glin_Codigo_Empresa_Master = master;
    // Only the report's data is compared; the event kind and information text do not affect the
    // company lookup.
    const TDadosRelatorio d =
        suporte->Montar_Relatorio(TEventoSuporte::esErroGrave, QStringLiteral("x")).Dados;
    QCOMPARE((QStringList{d.RazaoSocial, d.NomeFantasia, d.CNPJ, d.Telefone, d.Email}), lidos);
  }

  // Without DM_GERAL set, the company name becomes INDEFINIDO, and the body still ends with the
  // default system block.
  void semBanco() {
    const TRelatorioSuporte r =
        suporte->Montar_Relatorio(TEventoSuporte::esErroGrave, QStringLiteral("x"));
    QCOMPARE(r.Dados.RazaoSocial, QStringLiteral("INDEFINIDO"));
    QVERIFY(r.Corpo.endsWith(BlocoPadrao()));
  }

  // The whole body for one fixture company, and for an empty company table.
  void corpo_data() {
    // The two rows share one expectation, with the company lines emptied and the bar-code switch
    // set to NAO when the table stays empty.
    QTest::addColumn<bool>("comEmpresa");
    QTest::newRow("empresa") << true;
    QTest::newRow("tabela vazia") << false;
  }
  // The company row goes in together with menu entry (7, 1604) for master code 7. In that row the
  // expected system block shows the bar-code line as SIM.
  void corpo() {
    QFETCH(bool, comEmpresa);
    if (comEmpresa)
      banco->Exec(QStringList{
          QStringLiteral("INSERT INTO SCA_EMPRESA (EMP_CODIGO, EMP_CODIGO_EMPRESAMASTER, "
                         "EMP_TIPO, EMP_NOME, EMP_NOME_FANTASIA, EMP_CNPJ, EMP_FONE, EMP_EMAIL) "
                         "VALUES (1, 7, 'M', 'LOJA DO ZE LTDA', 'LOJA', '12.345.678/0001-90', "
                         "'(11) 5555-0000', 'loja@loja.example')"),
          QStringLiteral("INSERT INTO SCA_MENU_DINAMICO VALUES (7, 1604)")});
    DM_GERAL = dm.get();
    DM_GERAL->glst_Caminho_BD = banco->Path();
    amb->geral.glin_Codigo_Empresa_Master = 7;
    amb->geral.glst_ModuloAtivo = QStringLiteral("SFT");
    amb->geral.glst_Ambiente_Liberacao = QStringLiteral("P");
    amb->geral.glst_Nome_Usuario = QStringLiteral("ANA");
    *amb->geral.glsl_Forms_Executados = QStringList{"frm_Pedido", "frm_Cliente"};
    suporte->Configuracao.HD = QStringLiteral("HD-123");
    const TRelatorioSuporte r = suporte->Montar_Relatorio(
        TEventoSuporte::esCampoInexistente, QStringLiteral("Column unknown\r\nCFA_XYZ"));
    // ESTACAO and IP come from the running machine, so the expectation calls the same helpers
    // rather than fixing values.
    const QString esperado =
        Linhas({kT71,
                "EVENTO.......: *** CAMPO NAO EXISTE NO BANCO DE DADOS",
                "DATA.........: 07/04/2022",
                "HORA.........: 09:08:07",
                comEmpresa ? "RAZAO SOCIAL.: LOJA DO ZE LTDA" : "RAZAO SOCIAL.: ",
                comEmpresa ? "NOME FANTASIA: LOJA" : "NOME FANTASIA: ",
                comEmpresa ? "CNPJ.........: 12.345.678/0001-90" : "CNPJ.........: ",
                comEmpresa ? "TELEFONE.....: (11) 5555-0000" : "TELEFONE.....: ",
                comEmpresa ? "E-MAIL.......: loja@loja.example" : "E-MAIL.......: ",
                "ESTACAO......: " + Retorna_Nome_Computador(),
                "IP...........: " + Retorna_IP_Local(),
                "HD...........: HD-123",
                "MODULO.......: SFT",
                "AMBIENTE.....: P",
                "VERSAO.......: Versão: 2.067.r009 - SVN: 19540",
                "USUARIO......: ANA",
                "CAMINHO BANCO: " + banco->Path(),
                kT73,
                "INFORMACOES ADICIONAIS: ",
                "Column unknown\r\nCFA_XYZ\r\n\r\nLISTA DE FORMULARIOS EXECUTADOS PELO "
                "USUARIO:\r\nfrm_Pedido\r\nfrm_Cliente\r\n"}) +
        BlocoPadrao(comEmpresa ? QStringLiteral("SIM") : QStringLiteral("NAO"));
    QCOMPARE(r.Corpo, esperado);
    // The attachment is the day's error log under the executable path: LOGERRO, then the pinned
    // date as ddMMyyyy plus .TXT.
    QCOMPARE(r.Anexo, amb->geral.glst_Caminho_EXE + QStringLiteral("LOGERRO") + QDir::separator() +
                          QStringLiteral("07042022.TXT"));
  }

  // No DM_GERAL is attached, so the trade name is empty and the subject shows two blanks after the
  // dash. Module QNR adds the new-menu suffix and a closing note to the information text.
  void versaoComMenuNovo() {
    amb->geral.glst_ModuloAtivo = QStringLiteral("QNR");
    const TRelatorioSuporte r =
        suporte->Montar_Relatorio(TEventoSuporte::esAtualizacaoVersao, QStringLiteral("info"));
    // No company read: the trade name stays empty.
    QCOMPARE(r.Dados.Evento, QStringLiteral("*** ATUALIZACAO DE VERSAO -  (VERSãO: 2.067.R009 - "
                                            "SVN: 19540) *** NOVO MENU ***"));
    QCOMPARE(r.Dados.Informacoes,
             QStringLiteral("info\r\n*** ESTA UTILIZANDO O NOVO MENU DO SISTEMA ***"));
  }
  // Runs with and without the day's log file, to check that the attachment is added only when the
  // file exists.
  void envio_data() {
    QTest::addColumn<bool>("comLog");
    QTest::newRow("com o log do dia") << true;
    QTest::newRow("sem log") << false;
  }
  // The server is built first, so its CA and redirection are already in ConexaoSMTP when the agent
  // sends. Debug off and environment P open the gate.
  void envio() {
    QFETCH(bool, comLog);
    ServidorDoAgente smtp;
    Fixar_Modo_Depuracao(false);
    amb->geral.glst_Ambiente_Liberacao = QStringLiteral("P");
    // The log holds a byte above 0x7F, so the attachment check proves the file travels as raw
    // bytes and is not converted as text.
    const QByteArray log = "09:08:07 LOJA linha do log \xE7\r\n";
    if (comLog) {
      QVERIFY(QDir().mkpath(amb->Path(QStringLiteral("LOGERRO"))));
      QFile f(amb->Path(QStringLiteral("LOGERRO/07042022.TXT")));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(log);
    }
    suporte->Enviar_Relatorio_Suporte(TEventoSuporte::esCampoInexistente,
                                      QStringLiteral("Column unknown"));
    Fixar_Modo_Depuracao(std::nullopt);
    // Only one message is expected: one send gives one message carrying both recipients.
    const auto recebidas = smtp.WaitForMessages(1);
    QCOMPARE(recebidas.size(), 1);
    QVERIFY(recebidas[0].tls);
    QCOMPARE(recebidas[0].mailFrom, QStringLiteral("agente@quenar.example"));
    QCOMPARE(recebidas[0].rcptTo,
             (QStringList{"suporte1@quenar.example", "suporte2@quenar.example"}));
    const ParteMime msg = ParteMime::Ler(recebidas[0].data);
    QCOMPARE(DecodificarCabecalho(msg.Cabecalho("subject")),
             QStringLiteral("*** CAMPO NAO EXISTE NO BANCO DE DADOS"));
    // The body is always the first MIME part; the log becomes a second part only when it exists.
    QCOMPARE(msg.partes.size(), comLog ? 2 : 1);
    const QString corpo = QString::fromUtf8(msg.partes[0].Decodificado());
    QVERIFY(corpo.startsWith(QString(71, u'-') +
                             QStringLiteral("\r\nEVENTO.......: *** CAMPO NAO EXISTE NO BANCO DE "
                                            "DADOS\r\nDATA.........: 07/04/2022\r\n")));
    // The report's lone line feeds become line breaks of the body.
    QVERIFY(corpo.contains(QStringLiteral("INFORMACOES ADICIONAIS: \r\nColumn unknown\r\n") + kT73 +
                           QStringLiteral("\r\nMODULOS INSTALADOS\r\n")));
    // The block's "\n\r\n" endings arrive as two CRLF breaks once the lone line feeds are
    // converted.
    QVERIFY(
        corpo.contains(QStringLiteral("EMPRESAS..................................: 0\r\n\r\n"
                                      "ESTABELECIMENTOS")));
    QVERIFY(
        corpo.endsWith(QStringLiteral("FDB.......................................: 2357\r\n\r\n")));
    if (comLog) {
      // The attachment's filename parameter is the bare file name, without the LOGERRO folder.
      QCOMPARE(msg.partes[1].Parametro("content-disposition", "filename"),
               QByteArray("07042022.TXT"));
      QCOMPARE(msg.partes[1].Decodificado(), log);
    }
  }

  // Through the error handler: the missing-field row sends its report once, then shows the
  // row's notice.
  void tratarErroEnviaRelatorio() {
    // The error agent, its window and the support agent are installed here. The scope guard undoes
    // them and the debug override even if a check fails midway.
    ServidorDoAgente smtp;
    Fixar_Modo_Depuracao(false);
    amb->geral.glst_Ambiente_Liberacao = QStringLiteral("P");
    Tfrm_AgenteErro janela;
    frm_AgenteErro = &janela;
    Instalar_AgenteErro();
    Instalar_AgenteSuporte();
    const auto remove = qScopeGuard([] {
      Remover_AgenteSuporte();
      Remover_AgenteErro();
      frm_AgenteErro = nullptr;
      Fixar_Modo_Depuracao(std::nullopt);
    });
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Close);
    // The handler sends the report before showing the notice. The watcher closes the notice, and
    // exactly one message reaches the server.
    TratarErro(AgenteErro, QStringLiteral("Column unknown\r\nCFA_XYZ"));
    QVERIFY(dialogos.Done());
    const auto recebidas = smtp.Messages();
    QCOMPARE(recebidas.size(), 1);
    QCOMPARE(DecodificarCabecalho(ParteMime::Ler(recebidas[0].data).Cabecalho("subject")),
             QStringLiteral("*** CAMPO NAO EXISTE NO BANCO DE DADOS"));
    // The notice shown is the missing-field row's text, which begins with this greeting.
    QVERIFY(dialogos.Texts()[0].startsWith(QStringLiteral("Atenção!\r\nExiste campo")));
  }

  // Environment T blocks the corruption report. The version update still passes and goes to the
  // test mailbox, so the server holds exactly one message.
  void envioBarrado() {
    ServidorDoAgente smtp;
    amb->geral.glst_Ambiente_Liberacao = QStringLiteral("T");
    suporte->Enviar_Relatorio_Suporte(TEventoSuporte::esBancoCorrompido, QStringLiteral("x"));
    // The version-update kind passes the same gate, to the test mailbox; a send is stored
    // before the server answers it, so only this one is there.
    suporte->Enviar_Relatorio_Suporte(TEventoSuporte::esAtualizacaoVersao, QStringLiteral("x"));
    const auto recebidas = smtp.Messages();
    QCOMPARE(recebidas.size(), 1);
    QCOMPARE(recebidas[0].rcptTo, QStringList{"teste.versao@quenar.example"});
  }

  // Nobody answers: the failure stays inside.
  void falhaDeEnvioEngolida() {
    // ClosedPort provides a port with no listener, and the redirection sends the agent there. The
    // send fails inside Enviar_Relatorio_Suporte without reaching the test. The subject set on
    // Email shows the message was still built.
    ClosedPort fechado;
    ConexaoSMTP().Desvios = {
        QStringLiteral("smtp.quenar.example:465:127.0.0.1:%1").arg(fechado.Port())};
    Fixar_Modo_Depuracao(false);
    amb->geral.glst_Ambiente_Liberacao = QStringLiteral("P");
    suporte->Enviar_Relatorio_Suporte(TEventoSuporte::esErroGrave, QStringLiteral("x"));
    Fixar_Modo_Depuracao(std::nullopt);
    QCOMPARE(suporte->Email.Assunto, QStringLiteral("*** ERRO GRAVE OCORREU NO CLIENTE"));
  }
};

// Generates main, which creates the application object and runs every private slot in declaration
// order.
QTEST_MAIN(TstSuporte)
#include "tst_suporte.moc"
