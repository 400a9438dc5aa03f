#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "PeImage.h"
#include "platform/Exceptions.h"
#include "platform/Process.h"
#include "util/UGE_SISTEMA.h"

namespace {

// Absolute before any test changes the current folder (a Windows build has the build
// machine's path, without a drive).
const QString kEco = QFileInfo(QStringLiteral(QUENAR_ECO_ARGS)).absoluteFilePath();
// A copy of it under another name: Windows starts only a name that ends in .exe.
#ifdef Q_OS_WIN
const QString kCopia = QStringLiteral("eco.exe");
#else
const QString kCopia = QStringLiteral("eco");
#endif

// What the helper program recorded: its folder and its arguments.
struct Eco {
  QString pasta;
  QStringList args;
};

Eco EsperarEco(const QString& saida) {
  Eco eco;
  // Started detached: wait for its record (renamed into place whole), bounded.
  (void)QTest::qWaitFor([&saida] { return QFile::exists(saida); }, 10000);
  QFile f(saida);
  if (!f.open(QIODevice::ReadOnly)) return eco;
  const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
  eco.pasta = o.value("pasta").toString();
  for (const auto& a : o.value("args").toArray()) eco.args << a.toString();
  return eco;
}

void Copiar(const QString& de, const QString& para) {
  QVERIFY(QFile::copy(de, para));
  QVERIFY(QFile::setPermissions(para, QFile::permissions(de)));
}

QByteArray Ler(const QString& arquivo) {
  QFile f(arquivo);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TstUtilProgramas : public QObject {
  Q_OBJECT

  QTemporaryDir tmp_;
  QString saida_;
  int casos_ = 0;

 private slots:
  void init() {
    // A file of its own per case: a program an earlier case started detached may still write.
    saida_ = tmp_.filePath(QStringLiteral("eco_%1.json").arg(++casos_));
    qputenv("QUENAR_ECO_SAIDA", QFile::encodeName(saida_));
    QDir::setCurrent(tmp_.path());  // where a second command would leave its mark
  }

  // A command line reaches the program as its words; nothing in it runs as a command.
  void linhaDeComandoSemShell_data() {
    QTest::addColumn<QString>("resto");
    QTest::addColumn<QStringList>("args");
#ifdef Q_OS_WIN
    // Split as the Windows C run-time splits; cmd's own signs are plain characters.
    QTest::newRow("brancos e aspas") << "\"com espaço\" \"aspas \\\"duplas\\\"\" a\\\"b"
                                     << QStringList{"com espaço", "aspas \"duplas\"", "a\"b"};
    QTest::newRow("barras antes de aspas")
        << "\"C:\\pasta\\\\\" x\\y" << QStringList{"C:\\pasta\\", "x\\y"};
    QTest::newRow("e comercial") << "x && type nul > MARCA"
                                 << QStringList{"x", "&&", "type", "nul", ">", "MARCA"};
    QTest::newRow("variáveis e circunflexo")
        << "%COMSPEC% \"%PATH%\" ^& x" << QStringList{"%COMSPEC%", "%PATH%", "^&", "x"};
    QTest::newRow("redireção e pipe")
        << "a > MARCA | x" << QStringList{"a", ">", "MARCA", "|", "x"};
#else
    QTest::newRow("brancos e aspas") << "\"com espaço\" 'aspas \"duplas\"' \"a \\\"b\\\"\""
                                     << QStringList{"com espaço", "aspas \"duplas\"", "a \"b\""};
    QTest::newRow("ponto e vírgula") << "a;touch MARCA" << QStringList{"a;touch", "MARCA"};
    QTest::newRow("e comercial") << "x && touch MARCA" << QStringList{"x", "&&", "touch", "MARCA"};
    QTest::newRow("substituição") << "\"$(touch MARCA)\" $(touch MARCA)"
                                  << QStringList{"$(touch MARCA)", "$(touch", "MARCA)"};
    QTest::newRow("crases") << "`touch MARCA` '`touch MARCA`'"
                            << QStringList{"`touch", "MARCA`", "`touch MARCA`"};
    QTest::newRow("redireção e pipe")
        << "a > MARCA | touch MARCA" << QStringList{"a", ">", "MARCA", "|", "touch", "MARCA"};
#endif
  }
  void linhaDeComandoSemShell() {
    QFETCH(QString, resto);
    QFETCH(QStringList, args);
    TUtil_Sistema::dgCreateProcess(Process::QuoteArgument(kEco) + " " + resto, true);
    const Eco eco = EsperarEco(saida_);
    QCOMPARE(eco.args, args);
    QCOMPARE(QDir(eco.pasta).canonicalPath(), QDir(tmp_.path()).canonicalPath());
    QVERIFY(!QFile::exists(tmp_.filePath("MARCA")));
  }

  // Started in its own folder, the parameters appended to the quoted path.
  void executarAplicativo() {
    const QString pasta = tmp_.filePath("pasta com espaço");
    QDir().mkpath(pasta);
    const QString programa = pasta + u'/' + kCopia;
    Copiar(kEco, programa);
#ifdef Q_OS_WIN
    QVERIFY(TUtil_Sistema::Executar_Aplicativo(programa, " -a \"b c\"", 1));
#else
    QVERIFY(TUtil_Sistema::Executar_Aplicativo(programa, " -a 'b c'", 1));
#endif
    const Eco eco = EsperarEco(saida_);
    QCOMPARE(eco.args, (QStringList{"-a", "b c"}));
    QCOMPARE(QDir(eco.pasta).canonicalPath(), QDir(pasta).canonicalPath());
    QVERIFY(TUtil_Sistema::Executar_Aplicativo(tmp_.filePath("não existe"), "", 1));
  }

  // The settings file: CONFIG keys only on a new file, Booleans as 1/0, other keys kept,
  // Windows-1252 with CR LF; then the program starts, even from a folder with blanks.
  void manutencao() {
    const QString pasta = tmp_.filePath("Manutenção do banco") + "/";
    QDir().mkpath(pasta);
    const auto executar = [&](bool backup) {
      TUtil_Sistema::ExecutarProjetoManutencao(pasta, "C:\\Backups\\", "C:\\Dados\\QUENAR.FDB",
                                               "Quenar", backup, false, true, "7", "SCA_LOG",
                                               "GEN_LOG", "LOG_CODIGO", "LOG_DATA", "LOG_HORA",
                                               "LOG_USUARIO", "LOG_DESCRIÇÃO");
    };
    try {
      executar(true);
      QFAIL("the missing program was not reported");
    } catch (const Exception& e) {
      QCOMPARE(e.Message(), "O Aplicativo " + pasta + "MANUTENCAOGDB.EXE" +
                                " não foi instalado. Contate o Suporte!");
    }
    QVERIFY(!QFile::exists(pasta + "MANUTENCAOGDB.INI"));

    Copiar(kEco, pasta + "MANUTENCAOGDB.EXE");
    executar(true);
    const QByteArray novo =
        "[CONFIG]\r\nCaminhoBackups=C:\\Backups\\\r\nCaminhoGDB=C:\\Dados\\QUENAR.FDB\r\n"
        "NomeProjeto=Quenar\r\nHabilitar Backup=1\r\nHabilitar Restore=0\r\n"
        "Habilitar Manutencao=1\r\nExecucao Automatica=1\r\n\r\n[LOG]\r\nTabela=SCA_LOG\r\n"
        "Generator=GEN_LOG\r\nCampo Codigo=LOG_CODIGO\r\nCampo Data=LOG_DATA\r\n"
        "Campo Hora=LOG_HORA\r\nCampo Usuario=LOG_USUARIO\r\nCampo "
        "Descricao=LOG_DESCRI\xc7\xc3O\r\n"
        "Codigo Usuario=7\r\n";
    QCOMPARE(Ler(pasta + "MANUTENCAOGDB.INI"), novo);
    const Eco eco = EsperarEco(saida_);
    QCOMPARE(eco.args, QStringList{});

    // An existing file: the paths its owner set stay, the switches are rewritten.
    QFile ini(pasta + "MANUTENCAOGDB.INI");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[config]\r\ncaminhogdb=D:\\Outro.FDB\r\nHabilitar Backup=1\r\nExtra=mantido\r\n");
    ini.close();
    executar(false);
    const QByteArray existente =
        "[config]\r\ncaminhogdb=D:\\Outro.FDB\r\nHabilitar Backup=0\r\nExtra=mantido\r\n"
        "Habilitar Restore=0\r\nHabilitar Manutencao=1\r\nExecucao Automatica=1\r\n\r\n[LOG]\r\n";
    QVERIFY2(Ler(pasta + "MANUTENCAOGDB.INI").startsWith(existente),
             Ler(pasta + "MANUTENCAOGDB.INI").constData());
  }

  void versao_data() {
    QTest::addColumn<QByteArray>("conteudo");
    QTest::addColumn<QString>("versao");
    using V = std::array<quint16, 4>;
    QTest::newRow("1.2.0.15") << PeImage::Build(V{1, 2, 0, 15}) << "01.02.00.15";
    QTest::newRow("10.0.3.7") << PeImage::Build(V{10, 0, 3, 7}, true) << "10.00.03.07";
    QTest::newRow("acima de 99") << PeImage::Build(V{100, 2, 65535, 0}) << "100.02.65535.00";
    QTest::newRow("sem versão") << PeImage::Build(std::nullopt) << "";
    QTest::newRow("truncado") << PeImage::Build(V{1, 0, 0, 0}).left(0x250) << "";
    QTest::newRow("texto") << QByteArray("MZ isto não é um executável") << "";
    QTest::newRow("vazio") << QByteArray() << "";
  }
  void versao() {
    QFETCH(QByteArray, conteudo);
    QFETCH(QString, versao);
    const QString arquivo = tmp_.filePath("prog.exe");
    QFile f(arquivo);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(conteudo);
    f.close();
    QCOMPARE(TUtil_Sistema::ObterVersion_DLL_EXE(arquivo), versao);
    QCOMPARE(TUtil_Sistema::ObterVersion_DLL_EXE(tmp_.filePath("ausente.exe")), QString());
    QCOMPARE(TUtil_Sistema::ObterVersion_DLL_EXE(tmp_.path()), QString());
  }

  void teclado() {
    TUtil_Sistema util;
    util.TravaTeclado();
    util.DestravaTeclado();
    QVERIFY(!util.xBlockInput);  // never resolved: input stays as it is
  }
};

QTEST_GUILESS_MAIN(TstUtilProgramas)
#include "tst_util_programas.moc"
