// The program run by a script: the real executable, without any display, on fresh databases.

#include <unistd.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>

#include "ClosedPort.h"
#include "JanelaTeste.h"
#include "OlderState.h"
#include "ProgramaTeste.h"

namespace {

// Every column of both tables, and the widths the update changes.
QByteArray Soma(TestDatabase& banco) {
  // The hash covers every column of both tables plus the description width, so any write by a run
  // or any widening of that column changes the result.
  QCryptographicHash h(QCryptographicHash::Sha256);
  TestDatabase::Connection c = banco.Connect();
  // Ordering by primary key makes the hash depend only on the rows' contents, never on the order
  // the server happens to return them.
  for (const char* sql : {"SELECT * FROM SCA_CFOPSINTETICO ORDER BY CFS_PK_CFOPSINTETICO",
                          "SELECT * FROM SCA_CFOPANALITICO ORDER BY CFA_PK_CFOPANALITICO"}) {
    c.q->SetSQL(QString::fromLatin1(sql));
    for (c.q->Open(); !c.q->Eof(); c.q->Next())
      for (const FbField& f : c.q->Fields()) h.addData((f.AsString() + u'|').toUtf8());
    c.q->Close();
  }
  // Committing and closing ends this connection's transaction, so it holds no table when the
  // program runs afterwards.
  c.tr->Commit();
  c.db->Close();
  // The width goes in after the rows, so a run that only widened the column still yields a
  // different sum.
  h.addData(QByteArray::number(
      LarguraColuna(banco, QStringLiteral("SCA_CFOPANALITICO"), QStringLiteral("CFA_DESCRICAO"))));
  return h.result();
}

// A code as the program shows it with Brazilian settings: 1.101.
QString Br(int codigo) {
  // The remainder is padded to three digits: 5102 gives "5.102" and 1001 gives "1.001", not "1.1".
  return QStringLiteral("%1.%2").arg(codigo / 1000).arg(codigo % 1000, 3, 10, QLatin1Char('0'));
}

// The four summary lines.
QString Resumo(const QString& saida) {
  // The pattern spans exactly the four labelled lines, with the indent before Erros, so one
  // comparison checks all four counts together.
  static const QRegularExpression re(
      QStringLiteral("Registros: \\d+\\nIncluídos: \\d+\\nAlterados: \\d+\\n    Erros: \\d+"));
  // With no match, captured() returns an empty string, so a missing summary fails the caller's
  // comparison instead of crashing.
  return re.match(saida).captured();
}

}  // namespace

class TstAutomatico : public QObject {
  Q_OBJECT
  QTemporaryDir pasta_;
  // Counts the configuration files written so far, giving each one a distinct name (1.INI, 2.INI,
  // and so on) inside the temporary folder.
  int inis_ = 0;

  QString Ini(const QString& caminhoBanco) {
    const QString nome = pasta_.filePath(QStringLiteral("%1.INI").arg(++inis_));
    // QVERIFY returns void on failure, so it sits in a lambda. A write failure is recorded, but
    // only the lambda returns, and the name is still handed back.
    [&] { QVERIFY(TestEnvironment::WriteIni(nome, caminhoBanco)); }();
    return nome;
  }

 private slots:
  // The dry run counts what the update then does, and leaves the database as it was.
  void simularEAplicar() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    const QString ini = Ini(banco.Path());
    // Taken before any run, so each later comparison with it shows whether that run wrote
    // anything.
    const QByteArray soma = Soma(banco);

    const Saida simulada = Rodar(
        {QStringLiteral("--simular"), QStringLiteral("--detalhes"), QStringLiteral("--ini"), ini});
    QCOMPARE(simulada.codigo, 0);
    QCOMPARE(Soma(banco), soma);
    // Rows the seed left out are counted as inclusions and rows it kept as alterations: with 3
    // groups and 40 details missing, Incluídos is expected to be 43.
    const int incluidos = int(antes.gruposFaltando.size() + antes.analiticosFaltando.size());
    const int alterados = int(antes.gruposPresentes.size() + antes.analiticosPresentes.size());
    const QString esperado =
        QStringLiteral("Registros: 696\nIncluídos: %1\nAlterados: %2\n    Erros: 0")
            .arg(incluidos)
            .arg(alterados);
    QCOMPARE(Resumo(simulada.out), esperado);
    // Reads the number that follows the label; the dry run reports rows that already hold the new
    // values.
    const int jaAtualizados =
        simulada.out.section(QStringLiteral("Já atualizados: "), 1).trimmed().toInt();
    // At least one present row must still need a change, so the Alterar count below cannot be
    // trivially zero.
    QVERIFY(jaAtualizados < alterados);
    QCOMPARE(int(simulada.out.count(QStringLiteral("Incluir "))), incluidos);
    // Rows already up to date are counted as altered in the summary but get no Alterar detail
    // line, hence the subtraction.
    QCOMPARE(int(simulada.out.count(QStringLiteral("Alterar "))), alterados - jaAtualizados);
    // The first missing detail code must appear in the dot notation that Br builds, followed by
    // the dash before its title.
    QVERIFY(simulada.out.contains(
        QStringLiteral("Incluir %1 - ").arg(Br(antes.analiticosFaltando.first()))));

    const Saida aplicada = Rodar({QStringLiteral("--aplicar"), QStringLiteral("--ini"), ini});
    QCOMPARE(aplicada.codigo, 0);
    QCOMPARE(Resumo(aplicada.out), esperado);
    // Each of the 696 rows gets one progress line at a line start on stderr, so the count proves
    // one line per row and no repeats.
    QCOMPARE(int(aplicada.err.count(QRegularExpression(QStringLiteral("^\\d+/696 CFOP "),
                                                       QRegularExpression::MultilineOption))),
             696);
    // The last progress line names the highest code, 7.949, which shows the run reached the end.
    QVERIFY(aplicada.err.contains(QStringLiteral("696/696 CFOP 7.949\n")));
    // After the update both tables together hold all 696 codes.
    QCOMPARE(Conteudo(banco).size(), 696);
    // Applying widens the description column to 5000, which the dry run left unchanged, as the
    // equal sum above showed.
    QCOMPARE(
        LarguraColuna(banco, QStringLiteral("SCA_CFOPANALITICO"), QStringLiteral("CFA_DESCRICAO")),
        5000);

    const Saida segunda = Rodar({QStringLiteral("--aplicar"), QStringLiteral("--ini"), ini});
    QCOMPARE(segunda.codigo, 0);
    // A second application includes nothing and counts every row as altered, because rows already
    // holding the new values still count as alterations.
    QCOMPARE(Resumo(segunda.out), QStringLiteral("Registros: 696\nIncluídos: 0\nAlterados: "
                                                 "696\n    Erros: 0"));
    const Saida depois = Rodar({QStringLiteral("--simular"), QStringLiteral("--ini"), ini});
    // After two applications the dry run finds every one of the 696 rows already up to date.
    QVERIFY(depois.out.contains(QStringLiteral("Já atualizados: 696")));
  }

  // The database refuses a detail row: the run stops there with the server's words.
  void linhaRecusada() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    // The code is taken from the middle of the present detail codes, so some rows come before it
    // and some after.
    const int bloqueado = antes.analiticosPresentes.at(antes.analiticosPresentes.size() / 2);
    const QString linhaAntes = Conteudo(banco).value(QStringLiteral("A%1").arg(bloqueado));
    // Sets up the database to refuse the row with this code, as the comment above the method says.
    RecusarCodigo(banco, bloqueado);
    const Saida s =
        Rodar({QStringLiteral("--aplicar"), QStringLiteral("--ini"), Ini(banco.Path())});
    // Exit status 1 marks a run that stopped on a row. The tail of stderr is printed on failure to
    // show where it stopped.
    QVERIFY2(s.codigo == 1, qPrintable(s.err.right(800)));
    QVERIFY(s.err.contains(QStringLiteral("Ocorreu um erro no processo de atualização do CFOP.")));
    QVERIFY2(
        s.err.contains(QStringLiteral("CFOP %1 na tabela SCA_CFOPANALITICO").arg(Br(bloqueado))),
        qPrintable(s.err.right(800)));
    QVERIFY(s.err.contains(kRecusaDaEmpresa));
    // An interrupted run prints no summary on stdout.
    QVERIFY(s.out.isEmpty());
    const QMap<QString, QString> depois = Conteudo(banco);
    // The refused row keeps exactly the contents it had before the run.
    QCOMPARE(depois.value(QStringLiteral("A%1").arg(bloqueado)), linhaAntes);
    // Rows before it were written, the ones after it were not.
    const QString alterados = QStringLiteral(
        "SELECT COUNT(*) FROM SCA_CFOPANALITICO WHERE CFA_DT_ALTERACAO IS NOT NULL AND "
        "CFA_CODIGO %1 '%2'");
    // Codes are compared as text, in the same quoted form the table stores. No row at or after the
    // refused code carries an alteration date, so the run stopped at that row.
    QCOMPARE(banco.Scalar(alterados.arg(QLatin1String(">=")).arg(bloqueado)), QStringLiteral("0"));
    // Index size/2 has exactly size/2 present codes before it: with 9 codes the index is 4, and 4
    // rows must carry an alteration date.
    QCOMPARE(banco.Scalar(alterados.arg(QLatin1String("<")).arg(bloqueado)).toInt(),
             int(antes.analiticosPresentes.size() / 2));
  }

  // Another connection holds a CFOP table when the run reserves them: nothing is written, the
  // notice names the table and says what to do.
  void tabelasEmUso_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("quem");
    QTest::addColumn<QString>("fazer");
    // The other connection holds the lock through an uncommitted statement. Updating a column to
    // itself takes the table without changing any value.
    QTest::newRow("a workstation's open transaction")
        << QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_ATIVO = CFA_ATIVO")
        << QStringLiteral(
               "em uso por outra atualização do CFOP ou por outra estação que alterou "
               "um CFOP e ainda não concluiu (tabela SCA_CFOPANALITICO)")
        << QStringLiteral("conclua a alteração nas outras estações");
    // Another workstation including a code the amendment includes too: the run does not
    // start, rather than fail on that row with "Registro já existe".
    QTest::newRow("a workstation's uncommitted inclusion")
        << QStringLiteral(
               "INSERT INTO SCA_CFOPSINTETICO (CFS_PK_CFOPSINTETICO, CFS_CODIGO, CFS_CODIGO_PAI, "
               "CFS_DESCRICAO, CFS_PRIMEIRO_DIGITO, CFS_CODIGO_USUARIO_INC, CFS_DT_INCLUSAO, "
               "CFS_HR_INCLUSAO) VALUES (-7, '7950', -7, 'OUTRA ESTACAO', 7, 0, CURRENT_DATE, "
               "CURRENT_TIMESTAMP)")
        << QStringLiteral("em uso por outra atualização do CFOP ou por outra estação que alterou "
                          "um CFOP e ainda não concluiu (tabela SCA_CFOPSINTETICO)")
        << QStringLiteral("conclua a alteração nas outras estações");
    // An uncommitted ALTER of the same column, as another update's run would leave it, is reported
    // with a different notice and a different instruction.
    QTest::newRow("another update's column changes")
        << QStringLiteral(
               "ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN CFA_DESCRICAO TYPE "
               "DOM_DESCRICAO_5000")
        << QStringLiteral("em uso por outra atualização do CFOP (tabela SCA_CFOPANALITICO)")
        << QStringLiteral("Aguarde o fim da outra atualização");
  }
  void tabelasEmUso() {
    QFETCH(QString, sql);
    QFETCH(QString, quem);
    QFETCH(QString, fazer);
    TestDatabase banco;
    SeedOlderState(banco.Path());
    const QByteArray soma = Soma(banco);
    // This connection is opened before the program starts and stays open throughout its run, so
    // the lock from its statement holds during the reservation.
    TestDatabase::Connection outra = banco.Connect();
    outra.q->SetSQL(sql);
    // ExecSQL runs the statement without committing. The rollback after the run undoes it, so the
    // sum taken below sees only what the program did.
    outra.q->ExecSQL();
    const Saida s =
        Rodar({QStringLiteral("--aplicar"), QStringLiteral("--ini"), Ini(banco.Path())});
    outra.tr->Rollback();
    outra.db->Close();
    // Exit status 2 marks a run refused before it wrote any row.
    QVERIFY2(s.codigo == 2, qPrintable(s.err.right(800)));
    QVERIFY2(s.err.contains(quem), qPrintable(s.err.right(800)));
    QVERIFY(s.err.contains(fazer));
    QVERIFY(s.err.contains(QStringLiteral("Nenhum CFOP foi gravado.")));
    // The server's own words reach the notice (and, for the refused commit, its box).
    QVERIFY(s.err.contains(QStringLiteral("Mensagem do banco de dados:")));
    // The refusal must come from the reservation, not from a failed connection or a failed write
    // of a row.
    QVERIFY(!s.err.contains(QStringLiteral("Falha durante tentativa de Conexão")));
    QVERIFY(!s.err.contains(QStringLiteral("Não foi possível gravar o CFOP")));
    QVERIFY(s.out.isEmpty());
    // Equal sums prove that no row and no column width changed.
    QCOMPARE(Soma(banco), soma);
  }

  // Also with a display named that nobody answers (a stale DISPLAY under ssh or cron).
  void servidorInacessivel() {
    QProcessEnvironment env = SemTela();
    // The display is one that nobody answers, so the program must neither wait on it nor abort for
    // it.
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
    // Provides a host and port where nothing answers a connection.
    const ClosedPort fechado(3050);
    QElapsedTimer relogio;
    relogio.start();
    // The database path in the configuration file names the host and port of fechado, so the
    // connection attempt has nowhere to go.
    const Saida s = Rodar({QStringLiteral("--aplicar"), QStringLiteral("--ini"),
                           Ini(fechado.Host() + QStringLiteral("/3050:") + TestDatabase::Folder() +
                               QStringLiteral("/NENHUM.FDB"))},
                          env);
    QCOMPARE(s.codigo, 2);
    // The run must give up and report within 15 seconds rather than hang on the unanswered
    // connection.
    QVERIFY(relogio.elapsed() < 15000);
    QVERIFY(
        s.err.contains(fechado.Host() + QStringLiteral(" - Porta 3050 ) não está respondendo")));
    QVERIFY(
        s.err.contains(QStringLiteral("Falha durante tentativa de Conexão com o Banco de Dados.")));
    QVERIFY(s.out.isEmpty());
  }

  // A file named by --ini that cannot give the database path is refused before any
  // connection, naming the file and the reason: never the default database.
  void iniRecusado_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QByteArray>("conteudo");
    QTest::addColumn<QString>("motivo");
    const QString semCaminho = QStringLiteral(
        "não informa o caminho do banco de dados (\"Caminho do Banco de Dados\" na seção "
        "[CONFIGURACOES])");
    // Uninitialized is used because every byte is overwritten by the loop below.
    QByteArray aleatorio(4096, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failure can be reproduced.
    QRandomGenerator gerador(18);
    for (char& c : aleatorio) c = char(gerador.bounded(256));
    QTest::newRow("empty") << "arquivo" << QByteArray() << "está vazio";
    // Lines that hold only blanks and CRLF are treated the same as an empty file.
    QTest::newRow("blank lines") << "arquivo" << QByteArray("\r\n  \r\n") << "está vazio";
    QTest::newRow("random bytes") << "arquivo" << aleatorio << semCaminho;
    QTest::newRow("no path") << "arquivo"
                             << QByteArray("[CONFIGURACOES]\r\nArquivo CONEMB=C:\\CONEMB\r\n")
                             << semCaminho;
    QTest::newRow("empty path") << "arquivo"
                                << QByteArray("[CONFIGURACOES]\r\nCaminho do Banco de Dados=  \r\n")
                                << semCaminho;
    // For this row no file is written; the path is created as a folder instead.
    QTest::newRow("a folder") << "pasta" << QByteArray() << "é uma pasta, não um arquivo";
    QTest::newRow("no read permission")
        << "sem leitura" << QByteArray("[CONFIGURACOES]\r\nCaminho do Banco de Dados=x:/Y.FDB\r\n")
        << "não pode ser lido: sem permissão de leitura";
  }
  void iniRecusado() {
    QFETCH(QString, caso);
    QFETCH(QByteArray, conteudo);
    QFETCH(QString, motivo);
    // The data tag becomes part of the name, with blanks replaced: "blank lines" gives
    // RECUSADO_blank_lines.INI, so each row gets its own path.
    const QString caminho = pasta_.filePath(
        QStringLiteral("RECUSADO_%1.INI").arg(QTest::currentDataTag()).replace(u' ', u'_'));
    if (caso == QLatin1String("pasta")) {
      QVERIFY(QDir().mkpath(caminho));
    } else {
      QFile f(caminho);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(conteudo);
      f.close();
      if (caso == QLatin1String("sem leitura")) {
        // Root can read the file whatever its permissions, so the row could not fail as expected;
        // the folder row still covers a path that cannot be read.
        if (geteuid() == 0) QSKIP("root reads any file: the folder row covers an unreadable path");
        // Keeping only the owner's write permission takes away every read permission.
        QVERIFY(f.setPermissions(QFileDevice::WriteOwner));
      }
    }
    const Saida s = Rodar({QStringLiteral("--aplicar"), QStringLiteral("--ini"), caminho});
    QCOMPARE(s.codigo, 2);
    // The message names the full path and then the reason, on the next line, ending with a full
    // stop.
    QVERIFY2(s.err.contains(QStringLiteral("Arquivo de configuração recusado: ") + caminho +
                            QStringLiteral("\nO arquivo ") + motivo + u'.'),
             qPrintable(s.err));
    // Nothing was tried: no connection, no fall-back to the default database.
    QVERIFY2(!s.err.contains(QStringLiteral("Falha durante tentativa de Conexão")),
             qPrintable(s.err));
    QVERIFY(s.out.isEmpty());
  }

  // Scripts read codes in CFOP notation whatever the locale.
  void notacaoCfopEmQualquerLocal() {
    TestDatabase banco;
    SeedOlderState(banco.Path());
    QProcessEnvironment env = SemTela();
    // LC_ALL overrides the other locale variables, so under the C locale nothing supplies the
    // Brazilian separators.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    const Saida s = Rodar({QStringLiteral("--simular"), QStringLiteral("--detalhes"),
                           QStringLiteral("--ini"), Ini(banco.Path())},
                          env);
    QCOMPARE(s.codigo, 0);
    // The argument is regex text, dropped into the pattern as it is, so callers write the dot and
    // the digit classes escaped.
    const auto linhas = [&s](const char* codigo) {
      return s.out.count(
          QRegularExpression(QStringLiteral("^(Alterar|Incluir) %1 - ").arg(QLatin1String(codigo)),
                             QRegularExpression::MultilineOption));
    };
    // At least one code must be printed as digit, dot, three digits, and none with a comma below.
    QVERIFY2(linhas("\\d\\.\\d{3}") > 0, qPrintable(s.out));
    QCOMPARE(linhas("\\d,\\d{3}"), 0);
  }

  // No display for the window, or a platform that does not exist: a message saying so and
  // the status of a failed start, not Qt's abort.
  void semPlataforma_data() {
    QTest::addColumn<QStringList>("argumentos");
    // An empty value leaves the variable unset in the environment from SemTela.
    QTest::addColumn<QString>("plataforma");  // QT_QPA_PLATFORM; empty: unset
    // Naming a real platform with no display must fail in the same way as naming one that does not
    // exist.
    QTest::newRow("-platform xcb sem display") << QStringList{"-platform", "xcb"} << "";
    QTest::newRow("-platform inexistente") << QStringList{"-platform", "nosuch"} << "";
    QTest::newRow("QT_QPA_PLATFORM inexistente") << QStringList{} << "nosuch";
  }
  void semPlataforma() {
    QFETCH(QStringList, argumentos);
    QFETCH(QString, plataforma);
    QProcessEnvironment env = SemTela();
    if (!plataforma.isEmpty()) env.insert(QStringLiteral("QT_QPA_PLATFORM"), plataforma);
    const Saida s = Rodar(argumentos, env);
    // Instead of Qt's abort, the program reports a failed start with exit status 2 and this
    // message.
    QCOMPARE(s.codigo, 2);
    QVERIFY2(s.err.contains(QStringLiteral(
                 "Não foi possível abrir a janela: nenhuma tela (display) ou plataforma gráfica "
                 "pôde ser aberta.\nA janela precisa de uma tela; --aplicar e --simular não "
                 "precisam de nenhuma.")),
             qPrintable(s.err));
    QVERIFY(s.out.isEmpty());
  }

  void opcoes_data() {
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<int>("codigo");
    // Every row with status 64 is a usage error; in each of them the usage text goes to stderr.
    QTest::newRow("unknown") << QStringList{"--depressa"} << 64;
    QTest::newRow("both modes") << QStringList{"--aplicar", "--simular"} << 64;
    QTest::newRow("--ini without a file") << QStringList{"--simular", "--ini"} << 64;
    QTest::newRow("--detalhes alone") << QStringList{"--detalhes"} << 64;
    QTest::newRow("--ini names no file")
        << QStringList{"--aplicar", "--ini", "/nao/existe.ini"} << 64;
    // --desfazer requires a journal path after it, and it cannot be combined with --aplicar.
    QTest::newRow("--desfazer without a journal") << QStringList{"--desfazer"} << 64;
    QTest::newRow("--desfazer with --aplicar")
        << QStringList{"--aplicar", "--desfazer", "x.csv"} << 64;
    QTest::newRow("--desfazer names no file") << QStringList{"--desfazer", "/nao/existe.csv"} << 64;
    QTest::newRow("help") << QStringList{"--help"} << 0;
    // Qt's own options are consumed by Qt and do not count as unknown, so --help still prints the
    // usage text and exits with 0.
    QTest::newRow("Qt's own options stay Qt's")
        << QStringList{"-platform", "offscreen", "-style=fusion", "--help"} << 0;
  }
  void opcoes() {
    QFETCH(QStringList, argumentos);
    QFETCH(int, codigo);
    const Saida s = Rodar(argumentos);
    QCOMPARE(s.codigo, codigo);
    // The usage text goes to stdout for help and to stderr for errors, so the stream is chosen by
    // the expected status.
    QVERIFY((codigo ? s.err : s.out).contains(QStringLiteral("Uso: QUENAR_CFOP_AJUSTE_ANEXOII")));
    // Rows naming a missing file must also name that file in the message, besides showing the
    // usage text.
    if (argumentos.contains(QStringLiteral("/nao/existe.ini")))
      QVERIFY(s.err.contains(
          QStringLiteral("Arquivo de configuração não encontrado: /nao/existe.ini")));
    if (argumentos.contains(QStringLiteral("/nao/existe.csv")))
      QVERIFY(s.err.contains(QStringLiteral("Diário não encontrado: /nao/existe.csv")));
  }
};

// Runs the tests without creating a GUI application in the test process. Each run uses the
// separately built executable.
QTEST_GUILESS_MAIN(TstAutomatico)
#include "tst_automatico.moc"
