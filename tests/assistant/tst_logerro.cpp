/*
 * Tests Gravar_Log_Erro, which appends one line per error to a file named after the day inside the
 * environment's LOGERRO folder, while Clock::SetNow pins the time. Each test gets a fresh
 * TestEnvironment and TAgenteErro from init, fills the environment's company, module, user and
 * executed-forms fields, writes, then reads the file back as raw bytes. The checks cover
 * fixed-width columns, cutting and trimming, line breaks, characters outside WIN1252, skipped
 * repeats, the enable key, a missing configuration, a failure notice shown once, and the change of
 * file at midnight.
 */
#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

#include "DialogWatch.h"
#include "TestEnvironment.h"
#include "assistant/sca_AgenteErro.h"
#include "db/UGE_SERVIDOR_REDE.h"
#include "platform/Clock.h"

#ifndef _WIN32
#include <unistd.h>
#endif

class TstLogErro : public QObject {
  Q_OBJECT
  std::unique_ptr<TestEnvironment> amb;
  // Keeps state between calls: the last message written and whether the failure notice was already
  // shown.
  std::unique_ptr<TAgenteErro> agente;

  QString Arquivo(const char* nome) const {
    return amb->Path(QStringLiteral("LOGERRO/") + QLatin1String(nome));
  }
  // Returns an empty array when the file cannot be opened, so a missing file never matches an
  // expected line.
  QByteArray Ler(const char* nome) const {
    QFile f(Arquivo(nome));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static QByteArray Computador() {
    // Cut or space-padded to exactly 15 characters, the width of the computer column. For example,
    // "PC" becomes "PC" followed by 13 blanks.
    return Retorna_Nome_Computador().left(15).leftJustified(15).toLatin1();
  }

 private slots:
  void init() {
    // Clears process-wide state before the new environment is built, so no test sees globals left
    // by the previous one.
    ResetProcessState();
    amb = std::make_unique<TestEnvironment>();
    agente = std::make_unique<TAgenteErro>();
    // The fixed time gives both the file name 07042022.TXT and the "09:08:07 " prefix of every
    // line.
    Clock::SetNow(QDateTime(QDate(2022, 4, 7), QTime(9, 8, 7)));
  }
  void cleanup() {
    // Returns the clock to real time before the agent and the environment are freed.
    Clock::SetNow(std::nullopt);
    agente.reset();
    amb.reset();
  }

  void linha_data() {
    QTest::addColumn<QString>("empresa");
    QTest::addColumn<QString>("modulo");
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QStringList>("forms");
    QTest::addColumn<QString>("mensagem");
    QTest::addColumn<QByteArray>("esperada");  // %C: the computer's name in 15 columns
    // Short values are padded. With no forms executed, the form column holds "Sem registro do
    // formulario".
    QTest::newRow("curtos")
        << QStringLiteral("LOJA") << QStringLiteral("QNR") << QStringLiteral("ANA") << QStringList{}
        << QStringLiteral("falhou")
        << QByteArray(
               "09:08:07 LOJA                           %C QNR ANA             Sem reg"
               "istro do formulario                         falhou\r\n");
    // The company is cut to 30 characters, the module to 3 and the user to 15, and only the last
    // executed form is written. The message is trimmed. Only CRLF pairs become spaces; a lone CR
    // or LF stays as it is.
    QTest::newRow("cortes")
        << QStringLiteral("EMPRESA DE TESTE COM UM NOME MUITO LONGO") << QStringLiteral("ABCD")
        << QStringLiteral("USUARIO COM NOME LONGO")
        << QStringList{QStringLiteral("frm_Primeiro"), QStringLiteral("frm_Ultimo")}
        << QStringLiteral("  linha 1\r\nlinha 2\rlinha 3\nfim  ")
        << QByteArray(
               "09:08:07 EMPRESA DE TESTE COM UM NOME M %C ABC USUARIO COM NOM frm_Ult"
               "imo                                         linha 1 linha 2\rlinha 3\n"
               "fim\r\n");
    // Leading blanks go before the cut, so the 30 columns end in a blank. An empty module leaves 3
    // blanks, and the user, the form and the message are trimmed.
    QTest::newRow("corte em branco")
        << QStringLiteral("  ABCDEFGHIJKLMNOPQRSTUVWXYZ012 X") << QStringLiteral("")
        << QStringLiteral("\tANA\r\n") << QStringList{QStringLiteral(" frm ")}
        << QStringLiteral("\r\n\r\nx\r\n")
        << QByteArray(
               "09:08:07 ABCDEFGHIJKLMNOPQRSTUVWXYZ012  %C     ANA             frm    "
               "                                            x\r\n");
    // Characters in WIN1252 become their single byte (Ç, Ú, ç, €). Any other character is written
    // as <U+hex>.
    QTest::newRow("fora do WIN1252")
        << QStringLiteral("AÇÚCAR ☃") << QStringLiteral("QNR") << QStringLiteral("ANA")
        << QStringList{} << QStringLiteral("erro ç € ☃ 😀")
        << QByteArray(
               "09:08:07 A\xC7\xDA"
               "CAR <U+2603>                %C QNR ANA             "
               "Sem registro do formulario                         erro \xE7 \x80"
               " <U+2603> <U+1F600>\r\n");
  }
  void linha() {
    QFETCH(QString, empresa);
    QFETCH(QString, modulo);
    QFETCH(QString, usuario);
    QFETCH(QStringList, forms);
    QFETCH(QString, mensagem);
    QFETCH(QByteArray, esperada);
    amb->geral.glst_Nome_Empresa_Master = empresa;
    amb->geral.glst_ModuloAtivo = modulo;
    amb->geral.glst_Nome_Usuario = usuario;
    *amb->geral.glsl_Forms_Executados = forms;
    Gravar_Log_Erro(agente.get(), mensagem);
    // The placeholder is replaced here because the machine's name differs on each host.
    QCOMPARE(Ler("07042022.TXT"), esperada.replace("%C", Computador()));
    // After a successful write, no failure is flagged.
    QVERIFY(!agente->lcbo_Falha_Log_Exibida);
  }

  void colunas() {
    amb->geral.glst_Nome_Empresa_Master = QStringLiteral("E");
    Gravar_Log_Erro(agente.get(), QStringLiteral("M"));
    const QByteArray l = Ler("07042022.TXT");
    // 1-based columns 10, 41, 57, 61, 77 and 128 start the fields.
    QCOMPARE(l.at(9), 'E');
    QCOMPARE(l.mid(40, 15), Computador());
    // No forms have run, so the form column holds the placeholder text.
    QCOMPARE(l.mid(76, 26), QByteArray("Sem registro do formulario"));
    QCOMPARE(l.mid(127), QByteArray("M\r\n"));
  }

  void repeticao() {
    // A message equal to the one just written is skipped. The last "A" follows "B", so it is
    // written again.
    for (const char* m : {"A", "A", "B", "A"}) Gravar_Log_Erro(agente.get(), QLatin1String(m));
    const QList<QByteArray> linhas = Ler("07042022.TXT").split('\n');
    QCOMPARE(linhas.size(), 4);  // three lines and the empty rest
    QVERIFY(linhas[0].endsWith(" A\r"));
    QVERIFY(linhas[1].endsWith(" B\r"));
    QVERIFY(linhas[2].endsWith(" A\r"));
  }

  void chave_data() {
    QTest::addColumn<QString>("valor");
    QTest::addColumn<bool>("grava");
    // Only the exact upper-case "N" turns logging off.
    QTest::newRow("N") << "N" << false;
    QTest::newRow("n") << "n" << true;
    QTest::newRow("vazio") << "" << true;
    QTest::newRow("S") << "S" << true;
    QTest::newRow("NAO") << "NAO" << true;
  }
  void chave() {
    QFETCH(QString, valor);
    QFETCH(bool, grava);
    amb->ini.CF_INI_GER_Ativar_Log_Erros = valor;
    Gravar_Log_Erro(agente.get(), QStringLiteral("x"));
    QCOMPARE(QFile::exists(Arquivo("07042022.TXT")), grava);
    // When logging is off, the folder is not created either.
    QCOMPARE(QDir(amb->Path(QStringLiteral("LOGERRO"))).exists(), grava);
  }

  void semConfiguracao() {
    // Without the configuration object, nothing is written and no folder is made.
    QuenarINI = nullptr;
    Gravar_Log_Erro(agente.get(), QStringLiteral("x"));
    QVERIFY(!QDir(amb->Path(QStringLiteral("LOGERRO"))).exists());
  }

  void falhaUmaVez_data() {
    QTest::addColumn<bool>("somenteLeitura");
    // A plain file named LOGERRO keeps the folder from being created.
    QTest::newRow("arquivo no lugar da pasta") << false;
    QTest::newRow("pasta somente leitura") << true;
  }
  void falhaUmaVez() {
    QFETCH(bool, somenteLeitura);
    const QString logerro = amb->Path(QStringLiteral("LOGERRO"));
    if (somenteLeitura) {
#ifdef _WIN32
      QSKIP("Windows ignores the read-only attribute of a folder");
#else
      // Permission bits do not stop root, so the write would succeed.
      if (geteuid() == 0) QSKIP("root writes into read-only folders");
#endif
      QVERIFY(QDir().mkpath(logerro));
      QVERIFY(QFile::setPermissions(logerro, QFile::ReadOwner | QFile::ExeOwner));
    } else {
      QFile f(logerro);
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    {
      DialogWatch dialogos;
      dialogos.Expect(DialogWatch::Ok);  // once, not for the second line
      Gravar_Log_Erro(agente.get(), QStringLiteral("primeira"));
      Gravar_Log_Erro(agente.get(), QStringLiteral("segunda"));
      QVERIFY(dialogos.Done());
      // The header is 32 characters long, so the size check on the next line proves some reason
      // text follows it.
      QVERIFY(dialogos.Texts()[0].startsWith(QStringLiteral("Falha ao gravar o Log de Erros\r\n")));
      QVERIFY(dialogos.Texts()[0].size() > 32);  // the reason follows
    }
    QVERIFY(agente->lcbo_Falha_Log_Exibida);
    // The message is recorded even though the write failed, so the repeat check still applies.
    QCOMPARE(agente->lcst_Ultimo_Erro_Gravado, QStringLiteral("segunda"));
    // Gives write permission back before the environment is torn down.
    QFile::setPermissions(logerro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // The file is chosen by the time of each write. The line before midnight stays in the old day's
  // file, the next line opens a new file, and neither line is duplicated.
  void meiaNoite() {
    Clock::SetNow(QDateTime(QDate(2022, 4, 7), QTime(23, 59, 59)));
    Gravar_Log_Erro(agente.get(), QStringLiteral("antes"));
    Clock::SetNow(QDateTime(QDate(2022, 4, 8), QTime(0, 0, 1)));
    Gravar_Log_Erro(agente.get(), QStringLiteral("depois"));
    const QByteArray ontem = Ler("07042022.TXT"), hoje = Ler("08042022.TXT");
    QVERIFY(ontem.startsWith("23:59:59 ") && ontem.endsWith(" antes\r\n"));
    QVERIFY(hoje.startsWith("00:00:01 ") && hoje.endsWith(" depois\r\n"));
    QCOMPARE(ontem.count('\n') + hoje.count('\n'), 2);
  }
};

QTEST_MAIN(TstLogErro)
#include "tst_logerro.moc"
