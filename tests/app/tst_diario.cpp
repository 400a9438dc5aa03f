// The journal of the update and the way back: the real executable on fresh databases, and
// the journal's file format on its own.

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "JanelaTeste.h"
#include "OlderState.h"
#include "ProgramaTeste.h"
#include "cfop/DiarioCFOP.h"
#include "platform/Win1252.h"

namespace {

// Every column of both tables (the widths apart: they stay widened).
QByteArray Soma(TestDatabase& banco) {
  // Unlike the sum used elsewhere, this one leaves out the description width, because an undo
  // leaves the column widened.
  QCryptographicHash h(QCryptographicHash::Sha256);
  TestDatabase::Connection c = banco.Connect();
  for (const char* sql : {"SELECT * FROM SCA_CFOPSINTETICO ORDER BY CFS_PK_CFOPSINTETICO",
                          "SELECT * FROM SCA_CFOPANALITICO ORDER BY CFA_PK_CFOPANALITICO"}) {
    c.q->SetSQL(QString::fromLatin1(sql));
    for (c.q->Open(); !c.q->Eof(); c.q->Next())
      for (const FbField& f : c.q->Fields())
        h.addData((f.AsString() + u'|' + QString::number(f.SubMillisecond()) + u'|').toUtf8());
    c.q->Close();
  }
  c.tr->Commit();
  c.db->Close();
  return h.result();
}

// Example: 1001 gives "1.001", because the remainder is padded to three digits.
QString Br(int codigo) {
  return QStringLiteral("%1.%2").arg(codigo / 1000).arg(codigo % 1000, 3, 10, QLatin1Char('0'));
}

// The journal a run named on stderr.
QString CaminhoDiario(const QString& err) {
  // Multiline mode lets the pattern match the journal line anywhere in stderr. Without such a
  // line, the result is an empty string.
  static const QRegularExpression re(QStringLiteral("^Diário: (.+)$"),
                                     QRegularExpression::MultilineOption);
  return re.match(err).captured(1).trimmed();
}

QByteArray LerArquivo(const QString& caminho) {
  QFile f(caminho);
  // A file that cannot be opened reads as an empty array, so callers see no contents rather than
  // an error.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A journal line with its check value, as the program writes it.
QByteArray Linha(const QByteArray& semVerificacao) {
  // The separator goes on before the check value is computed, so the value covers the text up to
  // and including the final semicolon.
  QString t = Win1252::Decode(semVerificacao) + u';';
  t += Diario::Verificacao(t);
  // The line is encoded in Windows-1252 and ends in CRLF, as the journal stores it on disk.
  return Win1252::Encode(t + QStringLiteral("\r\n"));
}

// Starts the program and reads its stderr until it says marca (a row under way); what it
// said so far.
QString Ate(QProcess& p, const QStringList& argumentos, const QString& marca) {
  // The read channel is set to stderr, because progress and the journal path are printed there.
  p.setProcessEnvironment(SemTela());
  p.setReadChannel(QProcess::StandardError);
  p.start(QStringLiteral(QUENAR_PROGRAMA), argumentos);
  QByteArray err;
  // A program that never started gives an empty string, which contains no marker for the caller to
  // find.
  if (!p.waitForStarted()) return {};
  // Reading stops once the marker has arrived, or once 60 s pass with no new output. The process
  // keeps running, and the caller kills it or waits for it.
  while (!err.contains(marca.toUtf8()) && p.waitForReadyRead(60000))
    err += p.readAllStandardError();
  return QString::fromUtf8(err);
}

void Gravar(const QString& caminho, const QByteArray& dados) {
  QFile f(caminho);
  // Truncate drops any old contents, so a shorter text replaces the file completely.
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(dados);
}

}  // namespace

class TstDiario : public QObject {
  Q_OBJECT
  QTemporaryDir pasta_;
  // Numbers the subfolders, one per configuration file.
  int inis_ = 0;

  // A configuration file in a folder of its own: the journals go beside it.
  QString Ini(const QString& caminhoBanco) {
    // Journals go into DIARIO_CFOP beside the configuration file. A folder for each file keeps
    // each run's journals apart, so a count of them sees only that run's.
    QDir(pasta_.path()).mkpath(QString::number(++inis_));
    const QString nome = pasta_.filePath(QStringLiteral("%1/QUENAR.INI").arg(inis_));
    // QVERIFY returns void on failure, so it runs inside a lambda in this method that returns a
    // QString.
    [&] { QVERIFY(TestEnvironment::WriteIni(nome, caminhoBanco)); }();
    return nome;
  }

 private slots:
  // Applied then undone: both tables as before in every column, the included rows gone, the
  // columns still wide; a second undo finds nothing left to do.
  void aplicarEDesfazer() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    const QString ini = Ini(banco.Path());
    const QByteArray soma = Soma(banco);
    const QMap<QString, QString> conteudo = Conteudo(banco);

    // The dry run names the title each altered code has now.
    const Saida simulada = Rodar({"--simular", "--detalhes", "--ini", ini});
    QCOMPARE(simulada.codigo, 0);
    // The two digit groups rebuild the stored code ("5.102" becomes "5102"), and the text in
    // parentheses is the title the row holds now.
    static const QRegularExpression alterar(
        QStringLiteral("^Alterar (\\d)\\.(\\d{3}) - .+ \\(era: (.*)\\)$"),
        QRegularExpression::MultilineOption);
    int linhas = 0;
    for (auto it = alterar.globalMatch(simulada.out); it.hasNext(); ++linhas) {
      const QRegularExpressionMatch m = it.next();
      const QString codigo = m.captured(1) + m.captured(2);
      // Detail rows keep the title before the first '|' of their value. A code with no detail row
      // is looked up as a group, whose value is compared whole.
      const QString titulo = conteudo.contains(u'A' + codigo)
                                 ? conteudo.value(u'A' + codigo).section(u'|', 0, 0)
                                 : conteudo.value(u'S' + codigo);
      QCOMPARE(m.captured(3), titulo);
    }
    // Requiring more than 100 matching lines keeps the loop from passing when none matched. The
    // equality below shows every Alterar line has this form.
    QVERIFY(linhas > 100);
    QCOMPARE(linhas, int(simulada.out.count(QStringLiteral("Alterar "))));

    const Saida aplicada = Rodar({"--aplicar", "--ini", ini});
    QCOMPARE(aplicada.codigo, 0);
    const QString diario = CaminhoDiario(aplicada.err);
    // The journal has to lie in DIARIO_CFOP beside the configuration file, and its name begins
    // with CFOP_.
    QVERIFY2(
        diario.startsWith(QFileInfo(ini).absolutePath() + QStringLiteral("/DIARIO_CFOP/CFOP_")),
        qPrintable(aplicada.err.right(500)));
    // The file name carries the database's base name.
    QVERIFY(QFileInfo(diario).fileName().contains(QFileInfo(banco.Path()).baseName()));
    QVERIFY(Soma(banco) != soma);

    const int incluidos = int(antes.gruposFaltando.size() + antes.analiticosFaltando.size());
    const int alterados = int(antes.gruposPresentes.size() + antes.analiticosPresentes.size());
    // The undo restores every row that was altered and deletes every row that was included, with
    // nothing unchanged and nothing left.
    const Saida desfeita = Rodar({"--desfazer", diario, "--ini", ini});
    QVERIFY2(desfeita.codigo == 0, qPrintable(desfeita.out + desfeita.err));
    QCOMPARE(desfeita.out.trimmed(),
             QStringLiteral("Restaurados: %1\nExcluídos: %2\nSem alteração: 0\nDeixados: 0")
                 .arg(alterados)
                 .arg(incluidos));
    QCOMPARE(Soma(banco), soma);
    // The codes and titles match exactly, so included rows are gone and altered ones have their
    // old values.
    QCOMPARE(Conteudo(banco), conteudo);
    QCOMPARE(
        LarguraColuna(banco, QStringLiteral("SCA_CFOPANALITICO"), QStringLiteral("CFA_DESCRICAO")),
        5000);
    // The undo keeps its own journal, which cannot be undone in turn.
    const QString proprio = CaminhoDiario(desfeita.err);
    // The undo writes its own journal, ending in _DESFAZER.csv, with the operation recorded in its
    // header.
    QVERIFY(proprio.endsWith(QStringLiteral("_DESFAZER.csv")));
    QCOMPARE(Diario::Ler(proprio).id.operacao, Diario::kDesfazer);

    const Saida segunda = Rodar({"--desfazer", diario, "--ini", ini});
    QCOMPARE(segunda.codigo, 0);
    // Run a second time, the undo finds each row already as recorded and counts all of them as
    // unchanged.
    QVERIFY(segunda.out.startsWith(
        QStringLiteral("Restaurados: 0\nExcluídos: 0\nSem alteração: %1\nDeixados: 0")
            .arg(alterados + incluidos)));
    // A journal that records an undo is refused with status 2, and the tables stay as they were.
    const Saida deDesfazer = Rodar({"--desfazer", proprio, "--ini", ini});
    QCOMPARE(deDesfazer.codigo, 2);
    QVERIFY(deDesfazer.err.contains(QStringLiteral("registra um desfazer")));
    QCOMPARE(Soma(banco), soma);
  }

  // The window names the journal after the summary lines.
  void janelaMostraDiario() {
    TestDatabase banco;
    SeedOlderState(banco.Path());
    TestEnvironment ambiente(banco.Path());
    Tfrm_Altera_CFOP janela;
    QVERIFY(janela.Preparada());
    DialogWatch dialogos;
    // The first dialog is answered Yes and the second one OK; the window's summary is the second
    // text.
    dialogos.Expect(DialogWatch::Yes).Expect(DialogWatch::Ok);
    janela.btn_IncluirClick(&janela);
    QVERIFY(dialogos.Done());
    // DotMatchesEverything lets the middle lines be skipped. A blank line separates the counts
    // from the journal path, which ends the text.
    static const QRegularExpression resumo(
        QStringLiteral("Registros: 696\n.*\n    Erros: 0\n\nDiário: (.+)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = resumo.match(dialogos.FullTexts()[1].trimmed());
    QVERIFY2(m.hasMatch(), qPrintable(dialogos.FullTexts()[1]));
    // The path shown in the dialog is the one the window itself holds.
    QCOMPARE(m.captured(1), janela.CaminhoDiario());
    QVERIFY(QFileInfo(m.captured(1)).isFile());
    QCOMPARE(QFileInfo(m.captured(1)).dir().dirName(), QStringLiteral("DIARIO_CFOP"));
  }

  // Rows another workstation changed after the update stay as that workstation left them.
  void linhaEditadaDepois() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    const QString ini = Ini(banco.Path());
    const QMap<QString, QString> conteudo = Conteudo(banco);
    const Saida aplicada = Rodar({"--aplicar", "--ini", ini});
    QCOMPARE(aplicada.codigo, 0);

    // An altered detail whose abbreviation another workstation edits after the update.
    const int alterado = antes.analiticosPresentes.at(3);
    // A new detail code under a group the run included too: the group stays with it.
    int incluido = 0;
    // Takes the first missing detail whose group also went missing: 5102 belongs to group 5100
    // (5102 / 100 * 100).
    for (int c : antes.analiticosFaltando)
      if (!incluido && antes.gruposFaltando.contains(c / 100 * 100)) incluido = c;
    QVERIFY(incluido);
    const int grupoIncluido = incluido / 100 * 100;
    const int grupo = antes.gruposPresentes.at(1);
    // Three edits after the update: a detail's abbreviation, the included detail's active flag and
    // date, and a present group's type.
    banco.Exec(QStringList{
        QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_ABREVIATURA = 'TEXTO DO CONTADOR' "
                       "WHERE CFA_CODIGO = '%1'")
            .arg(alterado),
        QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_ATIVO = 'S', CFA_DT_ALTERACAO = "
                       "CURRENT_DATE WHERE CFA_CODIGO = '%1'")
            .arg(incluido),
        QStringLiteral("UPDATE SCA_CFOPSINTETICO SET CFS_TIPO_CFOP = 'FP' WHERE CFS_CODIGO = '%1'")
            .arg(grupo)});
    const QMap<QString, QString> editado = Conteudo(banco);

    const Saida s = Rodar({"--desfazer", CaminhoDiario(aplicada.err), "--ini", ini});
    // Exit status 1 marks an undo that left some rows as they were.
    QVERIFY2(s.codigo == 1, qPrintable(s.out + s.err));
    // Four rows are left: the three edited rows, plus the included group, which still holds the
    // included detail.
    QVERIFY(s.out.contains(QStringLiteral("Deixados: 4\n")));
    QVERIFY2(s.out.contains(QStringLiteral("Deixado: CFOP %1 (SCA_CFOPANALITICO): alterado depois "
                                           "da atualização (CFA_ABREVIATURA)")
                                .arg(Br(alterado))),
             qPrintable(s.out));
    QVERIFY(s.out.contains(QStringLiteral("Deixado: CFOP %1 (SCA_CFOPANALITICO): alterado depois "
                                          "da atualização (CFA_ATIVO, CFA_DT_ALTERACAO)")
                               .arg(Br(incluido))));
    QVERIFY(s.out.contains(QStringLiteral("Deixado: CFOP %1 (SCA_CFOPSINTETICO): alterado depois "
                                          "da atualização (CFS_TIPO_CFOP)")
                               .arg(Br(grupo))));
    // The included group cannot be deleted while a detail row under it remains, so the message
    // names that detail.
    QVERIFY(s.out.contains(QStringLiteral("Deixado: CFOP %1 (SCA_CFOPSINTETICO): o CFOP analítico "
                                          "%2 pertence a este grupo")
                               .arg(Br(grupoIncluido), Br(incluido))));
    const QMap<QString, QString> depois = Conteudo(banco);
    const QStringList deixados{
        QStringLiteral("A%1").arg(alterado), QStringLiteral("A%1").arg(incluido),
        QStringLiteral("S%1").arg(grupo), QStringLiteral("S%1").arg(grupoIncluido)};
    // Each row that was left keeps exactly the values the edits gave it.
    for (const QString& c : deixados) QCOMPARE(depois.value(c), editado.value(c));
    // Everything else is back.
    QMap<QString, QString> resto = depois, esperado = conteudo;
    for (const QString& c : deixados) {
      resto.remove(c);
      esperado.remove(c);
    }
    QCOMPARE(resto, esperado);
  }

  // Killed mid-run: every row the database shows written has its before-image in the journal,
  // and undoing that journal brings the tables back.
  void mortoNoMeio() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    const QString ini = Ini(banco.Path());
    const QByteArray soma = Soma(banco);
    const QMap<QString, QString> conteudo = Conteudo(banco);

    QProcess p;
    // Waits until the progress line names the present detail at index 200, so the run is killed
    // partway through the rows.
    Ate(p, {"--aplicar", "--ini", ini}, "/696 CFOP " + Br(antes.analiticosPresentes.at(200)));
    p.kill();
    QVERIFY(p.waitForFinished());
    // kill() ends the process at once, so it exits as a crash without running any cleanup.
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);

    const QStringList diarios =
        QDir(QFileInfo(ini).absolutePath() + QStringLiteral("/DIARIO_CFOP")).entryList(QDir::Files);
    // The folder of this configuration file has only this run's journal, so it is the only file
    // there.
    QCOMPARE(diarios.size(), 1);
    const QString diario =
        QFileInfo(ini).absolutePath() + QStringLiteral("/DIARIO_CFOP/") + diarios.first();
    // Only before-images are kept, keyed by 'S' or 'A' plus the code, as in Conteudo.
    QMap<QString, Diario::Registro> antesDe;
    for (const Diario::Registro& r : Diario::Ler(diario).registros)
      if (r.situacao == Diario::kAntes)
        antesDe.insert((r.tabela == QLatin1String("SCA_CFOPSINTETICO") ? u'S' : u'A') + r.codigo,
                       r);

    int escritos = 0;
    TestDatabase::Connection c = banco.Connect();
    for (const char* sql : {"SELECT 'S' || CFS_CODIGO, CFS_DT_ALTERACAO FROM SCA_CFOPSINTETICO",
                            "SELECT 'A' || CFA_CODIGO, CFA_DT_ALTERACAO FROM SCA_CFOPANALITICO"}) {
      c.q->SetSQL(QString::fromLatin1(sql));
      for (c.q->Open(); !c.q->Eof(); c.q->Next()) {
        // The code is trimmed before lookup, so it matches the map's keys.
        const QString codigo = c.q->Fields().at(0).AsString().trimmed();
        const bool incluido = !conteudo.contains(codigo);
        // A row that was present before counts as written only if it now carries an alteration
        // date. Codes the seed lacked were included by this run.
        if (!incluido && c.q->Fields().at(1).IsNull()) continue;
        ++escritos;
        // Every row the database shows as written needs a before-image, so the journal record must
        // have preceded the write.
        QVERIFY2(antesDe.contains(codigo), qPrintable(codigo));
        const Diario::Registro& r = antesDe.value(codigo);
        QCOMPARE(r.acao, incluido ? Diario::kIncluido : Diario::kAlterado);
        // For altered rows the recorded description equals the title the row had before the run.
        if (!incluido)
          QCOMPARE(*r.anterior[Diario::Descricao], conteudo.value(codigo).section(u'|', 0, 0));
      }
      c.q->Close();
    }
    c.tr->Commit();
    c.db->Close();
    // The run wrote more than 200 rows and stopped before all 696, so the kill really fell partway
    // through.
    QVERIFY2(escritos > 200 && escritos < 696, qPrintable(QString::number(escritos)));

    const Saida s = Rodar({"--desfazer", diario, "--ini", ini});
    QVERIFY2(s.codigo == 0, qPrintable(s.out + s.err));
    QCOMPARE(Soma(banco), soma);
  }

  // A run killed half-way, a second run that completes, then the first journal undone: the
  // second run rewrote every row the first one wrote, so the tables stay as it left them.
  void mortoRefeitoEDesfeito() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    const QString ini = Ini(banco.Path());
    QProcess p;
    const QString err =
        Ate(p, {"--aplicar", "--ini", ini}, "/696 CFOP " + Br(antes.analiticosPresentes.at(200)));
    p.kill();
    QVERIFY(p.waitForFinished());
    const QString primeiro = CaminhoDiario(err);
    QVERIFY(QFileInfo(primeiro).isFile());

    // The second complete run writes every row again, over the ones the first run had written.
    const Saida refeita = Rodar({"--aplicar", "--ini", ini});
    QCOMPARE(refeita.codigo, 0);
    const QByteArray depoisDaSegunda = Soma(banco);
    const Saida s = Rodar({"--desfazer", primeiro, "--ini", ini});
    // Undoing the first journal restores and deletes nothing: each row now differs from what the
    // first run wrote, so the undo leaves it and reports status 1.
    QVERIFY2(s.codigo == 1, qPrintable(s.out + s.err));
    QVERIFY2(s.out.startsWith(QStringLiteral("Restaurados: 0\nExcluídos: 0\n")), qPrintable(s.out));
    QCOMPARE(Soma(banco), depoisDaSegunda);
  }

  // One writer at a time: a second update or an undo started while an update runs is refused
  // before writing anything, and the first one completes.
  void umaEscritaPorVez_data() {
    QTest::addColumn<bool>("desfazer");
    QTest::newRow("a second update") << false;
    QTest::newRow("an undo") << true;
  }
  void umaEscritaPorVez() {
    QFETCH(bool, desfazer);
    TestDatabase banco;
    SeedOlderState(banco.Path());
    const QString ini = Ini(banco.Path());
    QString diarioAnterior;
    // The undo case needs a journal from an earlier application, made before the slow trigger
    // exists.
    if (desfazer) {
      const Saida aplicada = Rodar({"--aplicar", "--ini", ini});
      QCOMPARE(aplicada.codigo, 0);
      diarioAnterior = CaminhoDiario(aplicada.err);
    }
    // Each detail row takes a little work of the server, so the first run still holds the
    // tables when the second one starts, however fast the machine.
    banco.Exec(QStringLiteral(
        "CREATE TRIGGER T_LENTO FOR SCA_CFOPANALITICO BEFORE INSERT OR UPDATE AS DECLARE I "
        "INTEGER = 0; BEGIN WHILE (I < 40000) DO I = I + 1; END"));
    QProcess primeira;
    // Waits until the first run reports its hundredth row, so it is surely holding the tables.
    Ate(primeira, {"--aplicar", "--ini", ini}, QStringLiteral("100/696 CFOP "));
    const Saida segunda = Rodar(desfazer ? QStringList{"--desfazer", diarioAnterior, "--ini", ini}
                                         : QStringList{"--aplicar", "--ini", ini});
    // The first run has up to 120 s to finish, despite the trigger.
    QVERIFY(primeira.waitForFinished(120000));
    QCOMPARE(primeira.exitCode(), 0);
    QVERIFY2(segunda.codigo == 2, qPrintable(segunda.err));
    QVERIFY2(segunda.err.contains(QStringLiteral("em uso por outra atualização")),
             qPrintable(segunda.err));
    // A refused undo may still print a summary with nothing restored; a refused update prints
    // nothing.
    QVERIFY(segunda.out.isEmpty() || segunda.out.contains(QStringLiteral("Restaurados: 0")));
    // Nothing of the second one: the first run's journal is the only one with rows written.
    const Saida simulada = Rodar({"--simular", "--ini", ini});
    QVERIFY(simulada.out.contains(QStringLiteral("Já atualizados: 696")));
  }

  // No journal, no update: the run stops before its first row and says where and why.
  void pastaSemDiario() {
    TestDatabase banco;
    SeedOlderState(banco.Path());
    const QString ini = Ini(banco.Path());
    const QByteArray soma = Soma(banco);
    // A file where the folder should be: not even root can make it.
    const QString pasta = QFileInfo(ini).absolutePath() + QStringLiteral("/DIARIO_CFOP");
    // A plain file with the folder's name blocks creating the folder, even for root.
    Gravar(pasta, "x");

    const Saida s = Rodar({"--aplicar", "--ini", ini});
    QCOMPARE(s.codigo, 2);
    QVERIFY2(s.err.contains(QStringLiteral("Não foi possível gravar o diário %1/CFOP_").arg(pasta)),
             qPrintable(s.err.right(600)));
    QVERIFY(s.err.contains(QStringLiteral("a pasta não pôde ser criada")));
    QVERIFY(s.err.contains(QStringLiteral("Nada foi gravado no banco de dados.")));
    QVERIFY(s.out.isEmpty());
    QCOMPARE(Soma(banco), soma);
    // The width is still 1000, so the journal is opened before the column is widened.
    QCOMPARE(
        LarguraColuna(banco, QStringLiteral("SCA_CFOPANALITICO"), QStringLiteral("CFA_DESCRICAO")),
        1000);
  }

  // The journal names the database as its server does: reached by another path to the same
  // file it is the same database, and another database is refused before anything is written.
  void bancoPeloServidor() {
    TestDatabase banco;
    SeedOlderState(banco.Path());
    const QByteArray soma = Soma(banco);
    const Saida aplicada = Rodar({"--aplicar", "--ini", Ini(banco.Path())});
    QCOMPARE(aplicada.codigo, 0);
    const QString diario = CaminhoDiario(aplicada.err);
    // The server's part of the path is dropped up to the first ':': "srv:/a/b.FDB" gives
    // "/a/b.FDB".
    const QString arquivo = banco.Path().mid(banco.Path().indexOf(u':') + 1);
    const Diario::Lido lido = Diario::Ler(diario);
    QCOMPARE(lido.id.banco, banco.Path());
    QCOMPARE(lido.id.arquivoNoServidor, arquivo);
    // The journal also records the database's creation value, which appears in the refusal
    // message.
    QVERIFY(!lido.id.criacao.isEmpty());

    TestDatabase outro;
    const QByteArray somaOutro = Soma(outro);
    // A journal from one database is refused for another with status 2 before anything changes
    // there.
    const Saida recusada = Rodar({"--desfazer", diario, "--ini", Ini(outro.Path())});
    QCOMPARE(recusada.codigo, 2);
    QVERIFY2(recusada.err.contains(QStringLiteral("é do banco de dados %1 (no servidor, %2, criado "
                                                  "em %3), e a configuração aponta para %4")
                                       .arg(banco.Path(), arquivo, lido.id.criacao, outro.Path())),
             qPrintable(recusada.err));
    QVERIFY(recusada.err.contains(QStringLiteral("Nada foi alterado.")));
    QCOMPARE(Soma(outro), somaOutro);

    // "/./" spells the same file by a different path, which the server resolves to the same file,
    // so the undo goes ahead.
    const QString outroCaminho = TestDatabase::Server() + u':' + QFileInfo(arquivo).path() +
                                 QStringLiteral("/./") + QFileInfo(arquivo).fileName();
    const Saida desfeita = Rodar({"--desfazer", diario, "--ini", Ini(outroCaminho)});
    QVERIFY2(desfeita.codigo == 0, qPrintable(desfeita.out + desfeita.err));
    QCOMPARE(Soma(banco), soma);
  }

  // A journal edited by hand is refused with its line, before any row is touched.
  void diarioEstragado() {
    TestDatabase banco;
    SeedOlderState(banco.Path());
    const QString ini = Ini(banco.Path());
    const Saida aplicada = Rodar({"--aplicar", "--ini", ini});
    QCOMPARE(aplicada.codigo, 0);
    const QByteArray soma = Soma(banco);
    const QString diario = CaminhoDiario(aplicada.err);
    // Splitting on '\n' leaves each '\r' at the end of its piece, so the join below puts the CRLF
    // endings back.
    QList<QByteArray> linhas = LerArquivo(diario).split('\n');
    QList<QByteArray> celulas = linhas[40].split(';');
    celulas[4] = "5949";
    linhas[40] = celulas.join(';');
    Gravar(diario, linhas.join('\n'));

    const Saida s = Rodar({"--desfazer", diario, "--ini", ini});
    QCOMPARE(s.codigo, 2);
    QVERIFY2(s.err.contains(QStringLiteral("Diário inválido (%1), linha 41: a linha foi alterada "
                                           "depois de gravada (verificação não confere)")
                                .arg(diario)),
             qPrintable(s.err));
    QVERIFY(s.out.isEmpty());
    QCOMPARE(Soma(banco), soma);
  }

  // Exact values come back as they went: separators, quotes, line breaks, blanks at the ends,
  // an empty text against NULL, times to 1/10000 s.
  void formatoIdaEVolta() {
    QTemporaryDir pasta;
    Diario::Registro r;
    r.situacao = Diario::kAntes;
    r.tabela = QStringLiteral("SCA_CFOPANALITICO");
    r.acao = Diario::kAlterado;
    r.chave = 7;
    r.codigo = QStringLiteral("5102");
    r.anterior[Diario::Descricao] = QStringLiteral("VENDA; \"ESPECIAL\" ");
    r.novo[Diario::Descricao] = QStringLiteral("VENDA DE MERCADORIA");
    r.anterior[Diario::DescricaoCompleta] = QStringLiteral("linha 1\r\nlinha 2");
    // A null QString records a text that is NULL, which must come back distinct from an empty one.
    r.novo[Diario::DescricaoCompleta] = QString();
    r.anterior[Diario::Cofins] = QStringLiteral("S");
    r.anterior[Diario::UsuarioInc] = QStringLiteral("-3");
    r.anterior[Diario::DataInc] = QStringLiteral("2015-03-02");
    // Four decimal places test times to 1/10000 s.
    r.anterior[Diario::HoraInc] = QStringLiteral("09:30:00.1234");
    r.anterior[Diario::DataAlt] = QStringLiteral("2015-03-02 00:00:00.0001");
    Diario::Registro g = r;
    g.situacao = Diario::kGravado;
    g.mensagem = QStringLiteral("ação; \"ok\"");
    QString caminho;
    {
      Diario::Arquivo a(pasta.path(), QStringLiteral("X"),
                        {Diario::kAtualizacao, QDateTime(QDate(2022, 9, 1), QTime(10, 0)),
                         QStringLiteral("srv:/a/b.FDB")});
      a.Gravar(r);
      a.Gravar(g);
      a.Sincronizar();
      caminho = a.Caminho();
    }
    // The name is built from the header's date and time plus the given suffix.
    QCOMPARE(QFileInfo(caminho).fileName(), QStringLiteral("CFOP_20220901_100000_X.csv"));
    const Diario::Lido lido = Diario::Ler(caminho);
    QCOMPARE(lido.id.banco, QStringLiteral("srv:/a/b.FDB"));
    QCOMPARE(int(lido.registros.size()), 2);
    QCOMPARE(lido.registros[0].linha, 3);
    QCOMPARE(lido.registros[1].linha, 5);  // the line break inside the note
    for (const Diario::Registro& l : lido.registros) {
      QCOMPARE(l.chave, r.chave);
      QCOMPARE(l.anterior, r.anterior);
      QCOMPARE(l.novo, r.novo);
    }
    QCOMPARE(lido.registros[1].mensagem, g.mensagem);
    // Windows-1252 on disk.
    QVERIFY(LerArquivo(caminho).contains(Win1252::Encode(QStringLiteral("Situação;Tabela"))));
  }

  void linhasRecusadas_data() {
    QTest::addColumn<int>("linha");
    QTest::addColumn<QByteArray>("texto");
    QTest::addColumn<QString>("motivo");
    // 22 separators make up the rest of a full line: five cells, 22 more separators, the one Linha
    // adds and the check value give 29 cells.
    const QByteArray v(22, ';');
    const QByteArray outra = Linha("antes;SCA_CFOPSINTETICO;alterado;2;2000;" + v);
    QTest::newRow("not a journal") << 1 << QByteArray("a;b;c\r\n") << "não é um diário";
    QTest::newRow("unknown situation")
        << 3 << Linha("talvez;SCA_CFOPSINTETICO;alterado;1;1000;" + v) << "situação desconhecida";
    QTest::newRow("unknown table")
        << 3 << Linha("antes;SCA_OUTRA;alterado;1;1000;" + v) << "tabela desconhecida";
    // "antes;SCA_CFOPSINTETICO;alterado" plus Linha's separator and check value gives 4 cells.
    QTest::newRow("cells missing")
        << 3 << Linha("antes;SCA_CFOPSINTETICO;alterado") + outra << "4 colunas em vez de 29";
    QTest::newRow("code") << 3 << Linha("antes;SCA_CFOPSINTETICO;alterado;1;10A0;" + v)
                          << "código de CFOP inválido";
    // Twelve separators put the invalid date in a date or time column.
    QTest::newRow("date") << 3
                          << Linha("antes;SCA_CFOPSINTETICO;alterado;1;1000;" +
                                   QByteArray(12, ';') + "31/02/2022" + QByteArray(10, ';'))
                          << "não é data nem hora";
    // The eighth cell holds a value, and that column does not exist for a group row.
    QTest::newRow("note of a group")
        << 3 << Linha("antes;SCA_CFOPSINTETICO;alterado;1;1000;;;x" + QByteArray(20, ';'))
        << "não tem a coluna";
    QTest::newRow("outcome without its line")
        << 3 << Linha("gravado;SCA_CFOPSINTETICO;alterado;1;1000;" + v) << "não tem a linha";
    QTest::newRow("twice") << 4
                           << Linha("antes;SCA_CFOPSINTETICO;alterado;1;1000;" + v) +
                                  Linha("antes;SCA_CFOPSINTETICO;alterado;1;1000;" + v)
                           << "já aparece na linha 3";
    // The unclosed quote runs on through the line after it to the end of the file.
    QTest::newRow("open quote") << 3
                                << Linha("antes;SCA_CFOPSINTETICO;alterado;1;1000;\"abc;" + v) +
                                       outra
                                << "aspas sem fechamento";
  }
  void linhasRecusadas() {
    QFETCH(int, linha);
    QFETCH(QByteArray, texto);
    QFETCH(QString, motivo);
    QTemporaryDir pasta;
    QString caminho;
    {
      // Only a journal with its header is written; destroying the Arquivo finishes the file.
      Diario::Arquivo a(pasta.path(), QStringLiteral("X"),
                        {Diario::kAtualizacao, QDateTime(QDate(2022, 9, 1), QTime(10, 0)),
                         QStringLiteral("srv:/b.FDB")});
      caminho = a.Caminho();
    }
    QByteArray dados = LerArquivo(caminho);
    if (linha == 1) dados.clear();
    Gravar(caminho, dados + texto);
    // Reading must throw; QFAIL catches a reader that accepts the file.
    try {
      Diario::Ler(caminho);
      QFAIL("accepted");
    } catch (const Exception& e) {
      // The message has to name both the line number and the reason.
      QVERIFY2(e.Message().contains(QStringLiteral("linha %1: ").arg(linha)),
               qPrintable(e.Message()));
      QVERIFY2(e.Message().contains(motivo), qPrintable(e.Message()));
    }
  }
};

// QTEST_MAIN creates a GUI application here, because janelaMostraDiario opens the window.
QTEST_MAIN(TstDiario)
#include "tst_diario.moc"
