// Time from start to ready: Qt's translation loaded, configuration read, connection, the three
// column changes, both tables loaded and both lists filled, through the real update window
// (offscreen), against an isql-fb run that connects, runs the same three statements and reads
// both tables. Medians of alternating rounds on one database in the state before the update;
// the translation's own share is reported apart.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Isql.h"
#include "OlderState.h"
#include "TestDatabase.h"
#include "app/QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "app/ufrm_QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "assistant/sca_AgenteErro.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "config/SCA_QUENAR_INI.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Application.h"

namespace {

struct Inicio {
  double totalMs = 0;
  double traducaoMs = 0;
};

Inicio NossoInicio(const QString& pasta) {
  TQuenarINI ini(pasta, pasta + QStringLiteral("/nada/"));
  QuenarINI = &ini;
  TQuenarGeral geral(pasta);
  QuenarGeral = &geral;
  TDM_GERAL dm;
  DM_GERAL = &dm;
  Tfrm_AgenteErro agente;
  frm_AgenteErro = &agente;
  QElapsedTimer t;
  t.start();
  Inicio r;
  {
    // As the program does with Brazilian settings.
    const auto traducao = InstalarTraducaoQt(QLocale(QLocale::Portuguese, QLocale::Brazil));
    r.traducaoMs = double(t.nsecsElapsed()) / 1e6;
    if (!traducao) throw Exception(QStringLiteral("Qt's pt_BR translation is not installed"));
    Tfrm_Altera_CFOP janela;
    r.totalMs = double(t.nsecsElapsed()) / 1e6;
    if (!janela.ModuloAnalitico() || !janela.ModuloSintetico())
      throw Exception(QStringLiteral("the window did not get ready"));
    dm.TR_GERAL->SetActive(false);  // the statements stay uncommitted, as at shutdown
    dm.DB_GERAL->Close();
  }
  frm_AgenteErro = nullptr;
  DM_GERAL = nullptr;
  QuenarGeral = nullptr;
  QuenarINI = nullptr;
  return r;
}

double IsqlInicio(const QString& caminho, const QString& script) {
  return RodarIsql(caminho, script, 120000);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  try {
    QTemporaryDir pasta;
    TestDatabase db(QStringLiteral("127.0.0.1:/QUENAR_TESTS/BENCH_INICIO_%1.FDB")
                        .arg(QCoreApplication::applicationPid()),
                    true, true);
    SeedOlderState(db.Path());
    QFile ini(pasta.filePath(QStringLiteral("QUENAR.INI")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[CONFIGURACOES]\r\nCaminho do Banco de Dados=%1\r\n")
                  .arg(db.Path())
                  .toLatin1());
    ini.close();
    QFile script(pasta.filePath(QStringLiteral("inicio.sql")));
    script.open(QIODevice::WriteOnly);
    script.write(
        "SET AUTODDL OFF;\n"
        "ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN CFA_DESCRICAO TYPE DOM_DESCRICAO_5000;\n"
        "ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN CFA_ABREVIATURA TYPE DOM_DESCRICAO_500;\n"
        "ALTER TABLE SCA_CFOPSINTETICO ALTER COLUMN CFS_DESCRICAO TYPE DOM_DESCRICAO_500;\n"
        "SELECT * FROM SCA_CFOPANALITICO ORDER BY CFA_CODIGO;\n"
        "SELECT * FROM SCA_CFOPSINTETICO ORDER BY CFS_CODIGO;\n"
        "ROLLBACK;\n");
    script.close();

    constexpr int kRodadas = 5;
    std::vector<double> nossos, traducoes, isql;
    for (int i = 0; i < kRodadas; ++i) {
      const Inicio r = NossoInicio(QDir(pasta.path()).absolutePath());
      nossos.push_back(r.totalMs);
      traducoes.push_back(r.traducaoMs);
      isql.push_back(IsqlInicio(db.Path(), script.fileName()));
    }
    const double nosso = Mediana(nossos), traducao = Mediana(traducoes), ref = Mediana(isql);
    std::printf("start-up to ready, ours (median of %d):     %8.1f ms\n", kRodadas, nosso);
    std::printf("  of which Qt's translation loaded:         %8.3f ms (%.2f%%)\n", traducao,
                100.0 * traducao / nosso);
    std::printf("same database work, isql-fb (median of %d): %8.1f ms\n", kRodadas, ref);
    std::printf("ratio ours / isql-fb:                       %8.2f\n", nosso / ref);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
