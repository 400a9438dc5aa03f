// The program block run in-process with the real window: start-up, message loop, shutdown.

#include <QPushButton>
#include <QTimer>

#include "ClosedPort.h"
#include "JanelaTeste.h"
#include "OlderState.h"
#include "app/QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "app/ufrm_QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "platform/Application.h"

namespace {

const QString kFalhaConexao =
    QStringLiteral("Falha durante tentativa de Conexão com o Banco de Dados.");

// Nothing answers on the database port of this address while the tests run.
std::unique_ptr<ClosedPort> g_fechado;

struct Execucao {
  int codigo = -1;
  bool janelaVisivel = false;
  bool loopEncerradoPelaGuarda = false;
  QString pastaExe;
};

using Acao = std::function<void(Tfrm_Altera_CFOP&)>;

// Runs the program against the database (an empty path: no QUENAR.INI anywhere). preparar
// sees the window right after its creation; agir runs on it once the message loop is going.
Execucao Executar(TApplication& app, const QString& caminhoBanco, const Acao& agir = {},
                  const Acao& preparar = {}, const QByteArray& iniSemBanco = {}) {
  // A run ends by requesting termination; that request, still queued, is spent here, where
  // no loop runs, instead of ending the next run's loop at once.
  QCoreApplication::processEvents();
  QTemporaryDir pasta;
  if (!caminhoBanco.isEmpty())
    [&] {
      QVERIFY(
          TestEnvironment::WriteIni(pasta.filePath(QStringLiteral("QUENAR.INI")), caminhoBanco));
    }();
  if (!iniSemBanco.isEmpty()) {
    QFile ini(pasta.filePath(QStringLiteral("QUENAR.INI")));
    [&] { QVERIFY(ini.open(QIODevice::WriteOnly)); }();
    ini.write(iniSemBanco);
  }
  ProgramaOpcoes opcoes;
  opcoes.pastaExe = pasta.path();
  opcoes.pastaSuite = pasta.filePath(QStringLiteral("suite"));
  opcoes.criarJanelaPrincipal = [&] {
    if (caminhoBanco.isEmpty()) {
      // The default path names host "C" on this system: keep the attempt on loopback.
      auto conectar = DM_GERAL->DB_GERAL->BeforeConnect;
      DM_GERAL->DB_GERAL->BeforeConnect = [conectar] {
        conectar();
        DM_GERAL->DB_GERAL->DatabaseName.prepend(g_fechado->Host() + QStringLiteral("/3050:"));
      };
    }
    auto janela = std::make_unique<Tfrm_Altera_CFOP>();
    if (preparar) preparar(*janela);
    return janela;
  };
  std::unique_ptr<QWidget> janela;
  Execucao e;
  e.pastaExe = pasta.path();
  // Acts once the window shows and no box of the start-up is open.
  QTimer acao;
  QObject::connect(&acao, &QTimer::timeout, [&] {
    if (!janela || !janela->isVisible() || QApplication::activeModalWidget()) return;
    acao.stop();
    e.janelaVisivel = true;
    if (agir) agir(static_cast<Tfrm_Altera_CFOP&>(*janela));
  });
  acao.start(10);
  // A loop nobody ends must not hang the test.
  QTimer guarda;
  guarda.setSingleShot(true);
  QObject::connect(&guarda, &QTimer::timeout, [&] {
    e.loopEncerradoPelaGuarda = true;
    QCoreApplication::quit();
  });
  guarda.start(60000);
  e.codigo = ExecutarPrograma(app, opcoes, janela);
  // Shutdown has released every process-wide object; the window goes last.
  [&] { QVERIFY(!QuenarINI && !QuenarGeral && !DM_GERAL && !frm_AgenteErro); }();
  janela.reset();
  return e;
}

TApplication* g_app = nullptr;

}  // namespace

class TstPrograma : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { g_fechado = std::make_unique<ClosedPort>(3050); }
  void cleanupTestCase() { g_fechado.reset(); }
  void init() { ResetProcessState(); }

  void fecharSemAtualizarDesfazTudo() {
    TestDatabase banco;
    SeedOlderState(banco.Path());
    const QMap<QString, QString> antes = Conteudo(banco);
    const Execucao e = Executar(*g_app, banco.Path(), [](Tfrm_Altera_CFOP& j) { j.close(); });
    QCOMPARE(e.codigo, 0);
    QVERIFY(e.janelaVisivel);
    QVERIFY(!e.loopEncerradoPelaGuarda);
    // The widened columns were never committed.
    QCOMPARE(
        LarguraColuna(banco, QStringLiteral("SCA_CFOPANALITICO"), QStringLiteral("CFA_DESCRICAO")),
        1000);
    QCOMPARE(LarguraColuna(banco, QStringLiteral("SCA_CFOPANALITICO"),
                           QStringLiteral("CFA_ABREVIATURA")),
             100);
    QCOMPARE(
        LarguraColuna(banco, QStringLiteral("SCA_CFOPSINTETICO"), QStringLiteral("CFS_DESCRICAO")),
        100);
    QCOMPARE(Conteudo(banco), antes);
  }

  // A row the database refuses stops the update, and the program then ends by itself.
  void falhaNaAtualizacaoEncerra() {
    TestDatabase banco;
    const OlderState antes = SeedOlderState(banco.Path());
    RecusarCodigo(banco, antes.analiticosPresentes.at(antes.analiticosPresentes.size() / 2));
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Yes).Expect(DialogWatch::Ok);
    const Execucao e =
        Executar(*g_app, banco.Path(), [](Tfrm_Altera_CFOP& j) { j.btn_Incluir->click(); }, {});
    QVERIFY(dialogos.Done());
    const QString aviso = dialogos.FullTexts()[1];
    QVERIFY(aviso.contains(QStringLiteral("Ocorreu um erro no processo de atualização do CFOP.")));
    QVERIFY2(aviso.contains(kRecusaDaEmpresa), qPrintable(aviso));
    QCOMPARE(e.codigo, 1);
    QVERIFY(!e.loopEncerradoPelaGuarda);
  }

  // A preparation that cannot reach or change the database shows its notice and the program
  // ends through the normal shutdown.
  void falhaNaPreparacaoEncerra_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<int>("avisos");
    QTest::addColumn<QStringList>("detalhes");
    QTest::newRow("domain missing") << "dominio" << 1 << QStringList{"DOM_DESCRICAO_5000"};
    // The reachability check's own box comes first. %1: the closed address.
    QTest::newRow("server unreachable") << "servidor" << 2 << QStringList{"%1"};
    QTest::newRow("no configuration file")
        << "ini" << 1 << QStringList{"Arquivo de configuração não encontrado", "%1"};
    // The file gives no path: the default one is used, and the details say so.
    QTest::newRow("configuration without a path")
        << "sem caminho" << 1
        << QStringList{
               "O arquivo não informa o caminho do banco de dados (\"Caminho do Banco de "
               "Dados\" na seção [CONFIGURACOES]); usado o caminho padrão do banco de "
               "dados.\n\n"};
  }
  void falhaNaPreparacaoEncerra() {
    QFETCH(QString, caso);
    QFETCH(int, avisos);
    QFETCH(QStringList, detalhes);
    std::unique_ptr<TestDatabase> banco;
    QString caminho = g_fechado->Host() + QStringLiteral("/3050:") + TestDatabase::Folder() +
                      QStringLiteral("/NENHUM.FDB");
    if (caso == QLatin1String("dominio")) {
      banco = std::make_unique<TestDatabase>();
      banco->Exec(QStringLiteral("DROP DOMAIN DOM_DESCRICAO_5000"));
      caminho = banco->Path();
    } else if (caso == QLatin1String("ini") || caso == QLatin1String("sem caminho")) {
      caminho.clear();
    }
    DialogWatch dialogos;
    dialogos.ExpectTimes(avisos, DialogWatch::Ok);
    const Execucao e = Executar(
        *g_app, caminho, {}, {},
        caso == QLatin1String("sem caminho") ? QByteArray("[CONFIGURACOES]\r\n") : QByteArray());
    QCOMPARE(e.codigo, 2);
    QVERIFY(!e.loopEncerradoPelaGuarda);
    QVERIFY(dialogos.Done());
    QVERIFY(dialogos.FullTexts().last().contains(kFalhaConexao));
    if (caso == QLatin1String("ini"))
      detalhes << QStringLiteral("%1/QUENAR.INI\n%1/suite/QUENAR.INI\n\n").arg(e.pastaExe);
    else if (caso != QLatin1String("dominio"))  // the file the settings came from
      detalhes << QStringLiteral("Arquivo de configuração lido: %1/QUENAR.INI\n").arg(e.pastaExe);
    const QString todos = dialogos.FullTexts().join(u'\n');
    for (const QString& detalhe : detalhes)
      QVERIFY2(todos.contains(detalhe.arg(g_fechado->Host())), qPrintable(todos));
    QVERIFY(TerminationRequested());
    if (banco)
      QCOMPARE(LarguraColuna(*banco, QStringLiteral("SCA_CFOPANALITICO"),
                             QStringLiteral("CFA_DESCRICAO")),
               1000);
  }
};

int main(int argc, char** argv) {
  // The program's own application object, so the message loop's guard is the real one.
  TApplication app(argc, argv);
  g_app = &app;
  TstPrograma teste;
  return QTest::qExec(&teste, argc, argv);
}

#include "tst_programa.moc"
