// The journal's file on its own, no server: cells, check values, the reader's refusals, a
// last line cut short and a disk that fills up.
#include <QProcess>
#include <QtTest>

#include "cfop/DiarioCFOP.h"
#include "platform/Win1252.h"

using namespace Diario;

namespace {

// Start time used in every identification the tests write, and the value Ler must return in the
// identification it reads.
const QDateTime kInicio(QDate(2022, 9, 1), QTime(10, 0));

// A line as the program writes it: its check value and CR LF added.
QByteArray Linha(const QString& semVerificacao) {
  // The check value covers the text including this trailing separator and is appended as the last
  // cell. The line then gets CR LF and is encoded, like a line the reader accepts.
  QString t = semVerificacao + u';';
  t += Verificacao(t);
  return Win1252::Encode(t + QStringLiteral("\r\n"));
}

// The first two lines of a journal of version 2.
QByteArray Inicio() {
  // Only the identification line gets a check value; the titles line is encoded bare.
  return Linha(QStringLiteral("Diário de gravação do CFOP;versão 2;atualização;2022-09-01 "
                              "10:00:00;srv:/b.FDB;/dados/B.FDB;2020-01-02 03:04:05.1234")) +
         Win1252::Encode(Cabecalho().join(u';') + QStringLiteral("\r\n"));
}

// An "antes" line of a group code, every value NULL but the cell given.
QByteArray Antes(const QString& chave, const QString& codigo, int coluna = -1,
                 const QString& celula = {}) {
  // One empty string per cell up to the message. An empty cell reads back as NULL, since empty
  // text is written as two quotes; Linha adds the check value as one more cell.
  QStringList c(kMensagem + 1);
  c[kSituacao] = kAntes;
  c[kTabela] = Sintetico().nome;
  c[kAcao] = kAlterado;
  c[kChave] = chave;
  c[kCodigo] = codigo;
  // With the default coluna of -1, every value stays NULL.
  if (coluna >= 0) c[coluna] = celula;
  return Linha(c.join(u';'));
}

// An altered detail row with key 7, a title change and an earlier alteration stamp: the base
// record that the round-trip tests vary.
Registro Detalhe(const QString& codigo) {
  Registro r;
  r.situacao = kAntes;
  r.tabela = Analitico().nome;
  r.acao = kAlterado;
  r.chave = 7;
  r.codigo = codigo;
  r.anterior[Descricao] = QStringLiteral("VENDA DE MERCADORIA");
  r.novo[Descricao] = QStringLiteral("VENDA DE MERCADORIA ADQUIRIDA");
  r.anterior[DataAlt] = QStringLiteral("2015-03-02 09:30:00.1234");
  return r;
}

// Fields in order: operation, start, database as connected, file path on the server, creation
// stamp.
Identificacao Id(const QString& banco = QStringLiteral("srv:/b.FDB")) {
  return {kAtualizacao, kInicio, banco, QStringLiteral("/dados/B.FDB"),
          QStringLiteral("2020-01-02 03:04:05.1234")};
}

QString Escrever(const QString& pasta, const std::vector<Registro>& registros,
                 const Identificacao& id = Id()) {
  // The Arquivo picks the final file name itself, so callers use Caminho() and not a path they
  // build.
  Arquivo a(pasta, QStringLiteral("X"), id);
  for (const Registro& r : registros) a.Gravar(r);
  // Called before the path is returned, so Ler sees every line the loop wrote.
  a.Sincronizar();
  return a.Caminho();
}

QByteArray Conteudo(const QString& caminho) {
  QFile f(caminho);
  // Returns an empty array when the file cannot be opened, which makes later comparisons fail.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Substituir(const QString& caminho, const QByteArray& dados) {
  QFile f(caminho);
  // A failing QVERIFY here returns only from this helper; the calling test keeps running with
  // whatever the file holds.
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(dados), dados.size());
}

// Returns the reader's message, or "(aceito)" when Ler throws nothing, so a wrongly accepted file
// fails the caller's startsWith check with a readable message.
QString Recusa(const QString& caminho) {
  try {
    Ler(caminho);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("(aceito)");
}

}  // namespace

class TstDiarioFormato : public QObject {
  Q_OBJECT
  QTemporaryDir pasta_;
  // Counts files made by Novo so each gets its own name (d1.csv, d2.csv, ...) inside pasta_, which
  // lives as long as the test object.
  int arquivos_ = 0;

  QString Novo(const QByteArray& dados) {
    const QString caminho = pasta_.filePath(QStringLiteral("d%1.csv").arg(++arquivos_));
    Substituir(caminho, dados);
    return caminho;
  }

 private slots:
  // Each value comes back as it went, and a spreadsheet opening the file shows every one of
  // them as text instead of running it.
  void celulas_data() {
    QTest::addColumn<QString>("valor");
    QTest::addColumn<bool>("nulo");
    QTest::addColumn<QString>("celula");
    QTest::newRow("plain") << "VENDA" << false << "VENDA";
    // NULL is written as an empty cell and empty text as two quotes, so the two stay apart when
    // read back.
    QTest::newRow("NULL") << "" << true << "";
    QTest::newRow("empty text") << "" << false << "\"\"";
    // A value starting with =, +, -, @, tab or CR gets a leading apostrophe and is quoted; reading
    // removes the apostrophe again.
    QTest::newRow("=") << "=1+1" << false << "\"'=1+1\"";
    QTest::newRow("+") << "+55" << false << "\"'+55\"";
    QTest::newRow("-") << "-3" << false << "\"'-3\"";
    QTest::newRow("@") << "@x" << false << "\"'@x\"";
    QTest::newRow("tab first") << "\tx" << false << "\"'\tx\"";
    QTest::newRow("CR first") << "\rx" << false << "\"'\rx\"";
    // A leading apostrophe is itself prefixed, so reading, which strips one apostrophe, gives back
    // "'a".
    QTest::newRow("apostrophe") << "'a" << false << "\"''a\"";
    QTest::newRow("two apostrophes") << "''" << false << "\"'''\"";
    // An apostrophe that is not the first character needs no marking.
    QTest::newRow("apostrophe inside") << "d'agua" << false << "d'agua";
    // The value starts with a quote, not with =, so it gets no apostrophe; its inner quotes are
    // doubled inside the quoted cell.
    QTest::newRow("formula in quotes") << "\"=1\"" << false << "\"\"\"=1\"\"\"";
    QTest::newRow("semicolon") << ";" << false << "\";\"";
    QTest::newRow("quotes") << "a \"b\"" << false << "\"a \"\"b\"\"\"";
    // A CR LF inside a value stays inside quotes, which is how a record can span several physical
    // lines.
    QTest::newRow("CR LF inside") << "linha 1\r\nlinha 2" << false << "\"linha 1\r\nlinha 2\"";
    // Quoting keeps blanks at the ends from being lost.
    QTest::newRow("blanks at the ends") << " x " << false << "\" x \"";
    // Characters inside the Windows-1252 code page are written unquoted as they are.
    QTest::newRow("Windows-1252") << "AÇÃO € ‰" << false << "AÇÃO € ‰";
  }
  void celulas() {
    QFETCH(QString, valor);
    QFETCH(bool, nulo);
    QFETCH(QString, celula);
    // Valor() is NULL, while Valor with an empty string is empty text; the "NULL" and "empty text"
    // rows differ only in this.
    const Valor v = nulo ? Valor() : Valor(valor);
    QCOMPARE(Celula(v), celula);

    // Beyond the cell format, the value is put through a whole file: as a previous value, as a new
    // value and as the message.
    Registro r = Detalhe(QStringLiteral("5102"));
    r.anterior[Descricao] = v;
    r.novo[DescricaoCompleta] = v;
    r.mensagem = valor;
    QTemporaryDir pasta;
    const Lido lido = Ler(Escrever(pasta.path(), {r}));
    QCOMPARE(int(lido.registros.size()), 1);
    QCOMPARE(lido.registros[0].anterior, r.anterior);
    QCOMPARE(lido.registros[0].novo, r.novo);
    // The message is plain text, so the NULL row reads back as an empty message.
    QCOMPARE(lido.registros[0].mensagem, valor);
  }

  // Keys and user codes at the ends of 32 bits, negative ones too.
  void inteiros_data() {
    QTest::addColumn<int>("numero");
    // A negative number starts with '-', so it is written as a quoted cell with an apostrophe,
    // like "'-3".
    QTest::newRow("-3") << -3;
    QTest::newRow("min") << std::numeric_limits<int>::min();
    QTest::newRow("max") << std::numeric_limits<int>::max();
  }
  void inteiros() {
    QFETCH(int, numero);
    Registro r = Detalhe(QStringLiteral("5102"));
    r.chave = numero;
    r.anterior[UsuarioInc] = QString::number(numero);
    QTemporaryDir pasta;
    const Lido lido = Ler(Escrever(pasta.path(), {r}));
    QCOMPARE(int(lido.registros.size()), 1);
    // The key reads back as an optional int holding the same number.
    QCOMPARE(lido.registros[0].chave, std::optional<int>(numero));
    // The user code is stored as a value but parsed as a 32-bit integer, so both ends of the range
    // must survive reading.
    QCOMPARE(lido.registros[0].anterior[UsuarioInc], r.anterior[UsuarioInc]);
  }

  // A message (the server's, the system's) may hold what Windows-1252 cannot: the line is
  // still written, the character named.
  void mensagemForaDoWindows1252() {
    Registro r = Detalhe(QStringLiteral("5102"));
    r.situacao = kErro;
    r.mensagem = QStringLiteral("falha → ok 😀");
    QTemporaryDir pasta;
    // An ordinary line is written first, so the test also shows that the line with the odd message
    // does not spoil the one before it.
    const Lido lido = Ler(Escrever(pasta.path(), {Detalhe(QStringLiteral("5102")), r}));
    QCOMPARE(int(lido.registros.size()), 2);
    // Each character outside the code page is replaced by its code point in hex, as <U+2192> for
    // the arrow; characters that fit stay as they are.
    QCOMPARE(lido.registros[1].mensagem, QStringLiteral("falha <U+2192> ok <U+1F600>"));
  }

  // The first line's cells are quoted as values are: whatever the path holds, the journal
  // stays readable.
  void identificacao_data() {
    QTest::addColumn<QString>("banco");
    QTest::addColumn<QString>("arquivo");
    QTest::addColumn<QString>("lido");
    QTest::newRow("plain") << "srv:/dados/QUENAR.FDB"
                           << "/dados/QUENAR.FDB"
                           << "srv:/dados/QUENAR.FDB";
    QTest::newRow("semicolon") << "srv:/dados;2024/Q.FDB"
                               << "/dados;2024/Q.FDB"
                               << "srv:/dados;2024/Q.FDB";
    QTest::newRow("quotes") << "srv:/\"x\"/Q.FDB"
                            << "/\"x\"/Q.FDB"
                            << "srv:/\"x\"/Q.FDB";
    // Values with a leading = or - come back unchanged, like any other cell.
    QTest::newRow("formula") << "=srv:/Q.FDB"
                             << "-Q.FDB"
                             << "=srv:/Q.FDB";
    // The database name reads back with <U+...> in place of each character the code page lacks.
    QTest::newRow("outside Windows-1252") << "srv:/банк.FDB"
                                          << "/банк.FDB"
                                          << "srv:/<U+0431><U+0430><U+043D><U+043A>.FDB";
  }
  void identificacao() {
    QFETCH(QString, banco);
    QFETCH(QString, arquivo);
    QFETCH(QString, lido);
    Identificacao id = Id(banco);
    id.arquivoNoServidor = arquivo;
    QTemporaryDir pasta;
    const Lido l = Ler(Escrever(pasta.path(), {Detalhe(QStringLiteral("5102"))}, id));
    QCOMPARE(l.versao, 2);
    QCOMPARE(l.id.operacao, kAtualizacao);
    QCOMPARE(l.id.inicio, kInicio);
    QCOMPARE(l.id.banco, lido);
    // The server path is expected back as Legivel renders it.
    QCOMPARE(l.id.arquivoNoServidor, Legivel(arquivo));
    QCOMPARE(l.id.criacao, id.criacao);
    QCOMPARE(int(l.registros.size()), 1);
  }

  // Killed or out of space at any byte of its last line: the journal ends with the line
  // before it, and every earlier line is read as written.
  void ultimaLinhaCortada() {
    std::vector<Registro> registros;
    for (const char* codigo : {"5101", "5102", "5103", "5104"})
      registros.push_back(Detalhe(QString::fromLatin1(codigo)));
    registros[1].novo[DescricaoCompleta] = QStringLiteral("nota\r\nem duas linhas");
    Registro& ultimo = registros.back();
    // The last line mixes a separator, quotes, inner CR LFs (one at the very end of a cell), a
    // leading '-' and a leading '=', so a cut can stop inside quotes, after an inner CR LF or
    // inside an apostrophe prefix.
    ultimo.anterior[Descricao] = QStringLiteral("VENDA; \"ESPECIAL\"");
    ultimo.novo[DescricaoCompleta] = QStringLiteral("-linha 1\r\nlinha \"2\"\r\n");
    ultimo.mensagem = QStringLiteral("=ok");
    QTemporaryDir pasta;
    const QString caminho = Escrever(pasta.path(), registros);
    const QByteArray inteiro = Conteudo(caminho);
    const Lido todo = Ler(caminho);
    QCOMPARE(int(todo.registros.size()), 4);
    QCOMPARE(todo.linhaCortada, 0);
    const int linha = todo.registros.back().linha;
    QCOMPARE(linha, 7);
    // Only the fourth record has code 5104, so this finds the CR LF ending the third record;
    // adding 2 gives the first byte of the last line.
    const qsizetype inicio = inteiro.indexOf("\r\nantes;SCA_CFOPANALITICO;alterado;7;5104;") + 2;

    // Tries every length from none of the last line up to one byte short of it.
    for (qsizetype n = inicio; n < inteiro.size(); ++n) {
      Substituir(caminho, inteiro.left(n));
      Lido lido;
      try {
        lido = Ler(caminho);
      } catch (const Exception& e) {
        QFAIL(qPrintable(QStringLiteral("cut at byte %1: %2").arg(n).arg(e.Message())));
      }
      QCOMPARE(lido.linhaCortada, n == inicio ? 0 : linha);
      // The first three records must read back whole, field by field, at every cut.
      QCOMPARE(int(lido.registros.size()), 3);
      for (int i = 0; i < 3; ++i) {
        QCOMPARE(lido.registros[std::size_t(i)].anterior, registros[std::size_t(i)].anterior);
        QCOMPARE(lido.registros[std::size_t(i)].novo, registros[std::size_t(i)].novo);
      }
    }
  }

  // A line that is whole but wrong stops the reader with its number, wherever it stands.
  void recusadas_data() {
    QTest::addColumn<QByteArray>("dados");
    QTest::addColumn<int>("linha");
    QTest::addColumn<QString>("motivo");
    const QString alterada =
        QStringLiteral("a linha foi alterada depois de gravada (verificação não confere)");
    // Two valid group lines; cases put them before or after the faulty line to show that position
    // does not matter.
    const QByteArray ok = Antes(QStringLiteral("1"), QStringLiteral("1000"));
    const QByteArray outra = Antes(QStringLiteral("2"), QStringLiteral("2000"));

    QByteArray banco = Inicio();
    // Changes the identification line without recomputing its check value.
    banco.replace("srv:/b.FDB", "srv:/c.FDB");
    QTest::newRow("header edited") << banco << 1 << alterada;
    // The first line without its CR LF counts as interrupted, not as edited.
    QTest::newRow("header cut") << Inicio().left(60) << 1 << "a gravação foi interrompida";
    QTest::newRow("titles cut") << Inicio().left(Inicio().indexOf("\r\n") + 60) << 2
                                << "a gravação foi interrompida";
    QByteArray editada = Antes(QStringLiteral("1"), QStringLiteral("1000"), Coluna(Tipo, false),
                               QStringLiteral("DE"));
    // Edits the cell after the check value was computed, so the line is whole but its check value
    // no longer matches.
    editada.replace(";DE;", ";FE;");
    // Even as the last line, complete with CR LF, an edited line is refused rather than taken as a
    // cut line.
    QTest::newRow("last line edited") << Inicio() + ok + editada << 4 << alterada;
    QByteArray semVerificacao = ok;
    // Dropping the last 11 bytes takes off the CR LF and the final cell with its separator. The
    // restored CR LF keeps the line whole, so it has 28 cells where 29 are expected.
    semVerificacao.chop(11);
    QTest::newRow("check value removed")
        << Inicio() + semVerificacao + "\r\n" + outra << 3 << "28 colunas em vez de 29";
    // Three cells plus the check value make the 4 cells reported.
    QTest::newRow("cells missing in the middle")
        << Inicio() + Linha(QStringLiteral("antes;SCA_CFOPSINTETICO;alterado")) + ok << 3
        << "4 colunas em vez de 29";
    QTest::newRow("quotes left open in the middle")
        << Inicio() +
               Antes(QStringLiteral("2"), QStringLiteral("2000"), Coluna(Descricao, false),
                     QStringLiteral("\"VENDA")) +
               ok + outra
        << 3 << "aspas sem fechamento";
    // 2147483648 is one more than the largest 32-bit int.
    QTest::newRow("key beyond 32 bits")
        << Inicio() + Antes(QStringLiteral("2147483648"), QStringLiteral("1000")) << 3
        << "chave inválida \"2147483648\"";
    QTest::newRow("negative key beyond 32 bits")
        << Inicio() + ok + Antes(QStringLiteral("\"'-2147483649\""), QStringLiteral("2000")) << 4
        << "chave inválida \"-2147483649\"";
    QTest::newRow("user beyond 32 bits")
        << Inicio() + Antes(QStringLiteral("1"), QStringLiteral("1000"), Coluna(UsuarioInc, false),
                            QStringLiteral("4294967296"))
        << 3
        << "\"4294967296\" não é um número inteiro de 32 bits em \"Usuário inclusão anterior\"";
  }
  void recusadas() {
    QFETCH(QByteArray, dados);
    QFETCH(int, linha);
    QFETCH(QString, motivo);
    const QString caminho = Novo(dados);
    const QString erro = Recusa(caminho);
    // The message must open with the file in native separators and the line number, whatever
    // follows.
    QVERIFY2(erro.startsWith(QStringLiteral("Diário inválido (%1), linha %2: ")
                                 .arg(QDir::toNativeSeparators(caminho))
                                 .arg(linha)),
             qPrintable(erro));
    QVERIFY2(erro.contains(motivo), qPrintable(erro));
  }

  // Journals as each version wrote them. Version 1 had no check values and no apostrophe
  // before a formula: its cells are taken as they stand.
  void versoesGravadas() {
    // The version 1 first line has five cells and no check value. After "=1+1" come 21 separators,
    // giving the 28 cells of a record.
    const QString v1 = QStringLiteral(
                           "Diário de gravação do CFOP;versão 1;atualização;2022-09-01 "
                           "10:00:00;srv:/b.FDB\r\n") +
                       CabecalhoVersao1().join(u';') +
                       QStringLiteral("\r\nantes;SCA_CFOPANALITICO;alterado;7;5102;\"'a;b\";=1+1") +
                       QString(21, u';') + QStringLiteral("\r\n");
    const Lido l1 = Ler(Novo(Win1252::Encode(v1)));
    QCOMPARE(l1.versao, 1);
    QCOMPARE(l1.id.banco, QStringLiteral("srv:/b.FDB"));
    QVERIFY(l1.id.arquivoNoServidor.isEmpty());
    QCOMPARE(int(l1.registros.size()), 1);
    // Version 1 cells are taken literally: the apostrophe stays and "=1+1" is read as written.
    QCOMPARE(l1.registros[0].anterior[Descricao], Valor(QStringLiteral("'a;b")));
    QCOMPARE(l1.registros[0].novo[Descricao], Valor(QStringLiteral("=1+1")));

    // The check values are given as literal text, so the reader is tested against a file it did
    // not write.
    const QString v2 =
        QStringLiteral(
            "Diário de gravação do CFOP;versão 2;atualização;2022-09-01 "
            "10:00:00;srv:/b.FDB;/dados/B.FDB;2020-01-02 03:04:05.1234;b56a4d0f\r\n") +
        Cabecalho().join(u';') +
        QStringLiteral("\r\nantes;SCA_CFOPANALITICO;alterado;7;5102;\"'=1+1\";VENDA") +
        QString(21, u';') + QStringLiteral("ok;c2bad4d6\r\n");
    const Lido l2 = Ler(Novo(Win1252::Encode(v2)));
    QCOMPARE(l2.versao, 2);
    QCOMPARE(l2.id.arquivoNoServidor, QStringLiteral("/dados/B.FDB"));
    QCOMPARE(l2.id.criacao, QStringLiteral("2020-01-02 03:04:05.1234"));
    // In version 2, the apostrophe in front of a formula is removed on reading.
    QCOMPARE(l2.registros[0].anterior[Descricao], Valor(QStringLiteral("=1+1")));
    QCOMPARE(l2.registros[0].mensagem, QStringLiteral("ok"));
  }

  // The database is the one its server names, however it was reached.
  void mesmoBanco_data() {
    QTest::addColumn<QString>("diarioBanco");
    QTest::addColumn<QString>("diarioArquivo");
    QTest::addColumn<QString>("diarioCriacao");
    QTest::addColumn<QString>("banco");
    QTest::addColumn<QString>("arquivo");
    QTest::addColumn<QString>("criacao");
    QTest::addColumn<bool>("mesmo");
    const QString c1 = QStringLiteral("2020-01-02 03:04:05.1234");
    const QString c2 = QStringLiteral("2020-01-02 03:04:05.1235");
    // Different connection names and ports, but the same server path and creation stamp, count as
    // the same database.
    QTest::newRow("another name and port") << "127.0.0.1:/dados/Q.FDB"
                                           << "/dados/Q.FDB" << c1 << "servidor/3051:QUENAR"
                                           << "/dados/Q.FDB" << c1 << true;
    // Server paths that differ only in case count as the same.
    QTest::newRow("name in another case (Windows server)")
        << "srv:C:\\Dados\\Q.FDB"
        << "C:\\DADOS\\Q.FDB" << c1 << "srv:c:\\dados\\q.fdb"
        << "C:\\Dados\\Q.FDB" << c1 << true;
    // The same path with another creation stamp is not the same database.
    QTest::newRow("recreated at the same path") << "srv:/dados/Q.FDB"
                                                << "/dados/Q.FDB" << c1 << "srv:/dados/Q.FDB"
                                                << "/dados/Q.FDB" << c2 << false;
    QTest::newRow("a copy of the file") << "srv:/dados/Q.FDB"
                                        << "/dados/Q.FDB" << c1 << "srv:/copia/Q.FDB"
                                        << "/copia/Q.FDB" << c1 << false;
    // A journal without server path and creation stamp falls back on the connection name; here
    // case alone differs and the test expects a match.
    QTest::newRow("version 1, same path") << "srv:/dados/q.fdb"
                                          << ""
                                          << ""
                                          << "srv:/dados/Q.FDB"
                                          << "/dados/Q.FDB" << c1 << true;
    // Without a server path, a different connection name is a different database.
    QTest::newRow("version 1, another path") << "srv:/dados/Q.FDB"
                                             << ""
                                             << ""
                                             << "localhost:/dados/Q.FDB"
                                             << "/dados/Q.FDB" << c1 << false;
  }
  void mesmoBanco() {
    QFETCH(QString, diarioBanco);
    QFETCH(QString, diarioArquivo);
    QFETCH(QString, diarioCriacao);
    QFETCH(QString, banco);
    QFETCH(QString, arquivo);
    QFETCH(QString, criacao);
    QFETCH(bool, mesmo);
    // The first identification is the journal's, written by an update; the second is the
    // connection now, for an undo.
    QCOMPARE(MesmoBanco({kAtualizacao, kInicio, diarioBanco, diarioArquivo, diarioCriacao},
                        {kDesfazer, kInicio, banco, arquivo, criacao}),
             mesmo);
  }

  // A full disk is named as such, with the file; the journal keeps every line whose write
  // returned, and nothing can follow half a line.
  void discoCheio_data() {
    QTest::addColumn<bool>("porLinha");
    QTest::newRow("line by line") << true;
    QTest::newRow("all lines, then one flush") << false;
  }
  void discoCheio() {
    QFETCH(bool, porLinha);
    QTemporaryDir base;
    const QString ponto = base.filePath(QStringLiteral("disco"));
    QVERIFY(QDir().mkpath(ponto));
    // Mounts a 64 KiB tmpfs so that the disk fills quickly; without the rights to mount, the test
    // is skipped.
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=64k"), QStringLiteral("tmpfs"), ponto}) != 0)
      QSKIP("a small tmpfs cannot be mounted here (needs root)");
    // Declared after a successful mount, so it unmounts only what was mounted, on any exit,
    // including a failed QCOMPARE. It is destroyed before `base`.
    struct Desmontar {
      QString ponto;
      ~Desmontar() { QProcess::execute(QStringLiteral("umount"), {ponto}); }
    } desmontar{ponto};

    QString caminho, erro;
    int entregues = 0;
    try {
      // A path prefix; the file's real name comes from Caminho().
      Arquivo a(ponto + QStringLiteral("/DIARIO_CFOP"), QStringLiteral("X"), Id());
      caminho = a.Caminho();
      // 1000 records of more than 300 bytes each need over 300,000 bytes, far beyond 64 KiB, so
      // some write has to fail.
      for (int n = 0; n < 1000; ++n) {
        Registro r = Detalhe(QString::number(5000 + n));
        r.novo[DescricaoCompleta] = QString(300, u'N');
        a.Gravar(r);
        if (porLinha) {
          a.Descarregar();
          // Counted only after Descarregar returns, so entregues is the number of lines known to
          // be on disk.
          entregues = n + 1;
        }
      }
      // Reached only if no write failed, which the next comparison then catches because erro stays
      // empty.
      a.Sincronizar();
    } catch (const EFalhaDiario& e) {
      erro = e.Message();
    }
    // The message must name the file and the full disk.
    QCOMPARE(erro, QStringLiteral("Não foi possível gravar o diário %1: disco cheio.")
                       .arg(QDir::toNativeSeparators(caminho)));
    const Lido lido = Ler(caminho);
    // No line may be cut, even though the disk filled up mid-write.
    QCOMPARE(lido.linhaCortada, 0);
    if (porLinha)
      QCOMPARE(int(lido.registros.size()), entregues);
    else
      QVERIFY(lido.registros.size() > 50);
    // The last line read is whole, with its full 300-character note.
    QCOMPARE(lido.registros.back().novo[DescricaoCompleta], Valor(QString(300, u'N')));
  }
};

QTEST_GUILESS_MAIN(TstDiarioFormato)
#include "tst_diario_formato.moc"
