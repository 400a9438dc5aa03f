// Time of the whole CFOP update (78 + 618 rows, one commit per row) against an isql-fb script
// that writes the same rows with one UPDATE or INSERT and one COMMIT per row, each on a fresh
// database in the state before the update, with forced writes. Ours runs twice: the bare loop,
// and the loop painting a progress bar and label per row as the window does. Prints the times
// and the ratios (ours / script). With --link <ms> everything connects through a relay of ours
// that delays every chunk by that time each way, and the client-to-server sends per row are
// printed too.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "Isql.h"
#include "OlderState.h"
#include "Relay.h"
#include "TestDatabase.h"
#include "assistant/sca_AgenteErro.h"
#include "cfop/AtualizacaoCFOP.h"
#include "cfop/CfopRegras.h"
#include "cfop/CfopTabela.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Win1252.h"

namespace {

const QStringList kAlteracoes = {
    QStringLiteral("ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN CFA_DESCRICAO TYPE DOM_DESCRICAO_5000"),
    QStringLiteral("ALTER TABLE SCA_CFOPANALITICO ALTER COLUMN CFA_ABREVIATURA TYPE DOM_DESCRICAO_500"),
    QStringLiteral("ALTER TABLE SCA_CFOPSINTETICO ALTER COLUMN CFS_DESCRICAO TYPE DOM_DESCRICAO_500")};

QString Caminho(const char* nome) {
  return QStringLiteral("127.0.0.1:/QUENAR_TESTS/BENCH_%1_%2.FDB")
      .arg(QString::fromLatin1(nome))
      .arg(QCoreApplication::applicationPid());
}

// The same database reached through the relay ("server/port:path").
QString PeloRelay(const QString& caminho, const Relay* relay) {
  if (!relay) return caminho;
  QString c = caminho;
  return c.replace(QStringLiteral("127.0.0.1:"),
                   QStringLiteral("127.0.0.1/%1:").arg(relay->Port()));
}

long long Envios(const Relay* relay) { return relay ? relay->ClientSends() : 0; }

// Client-to-server sends of our run: start-up (connection, column changes, both loads) and
// the update, split by the kind of row. A row's kind shows in the counters when the next row
// starts (or the run ends).
struct EnviosNossos {
  long long inicio = 0, presentes = 0, incluidas = 0;
  int nPresentes = 0, nIncluidas = 0;
  long long marca = 0;
  ContadoresAtualizacao antes;
  void Fechar(const ContadoresAtualizacao& c, long long agora) {
    const long long envios = agora - marca;
    if (c.alterados > antes.alterados) presentes += envios, ++nPresentes;
    if (c.incluidos > antes.incluidos) incluidas += envios, ++nIncluidas;
    antes = c;
    marca = agora;
  }
};

double NossoTempo(const QString& caminho, ContadoresAtualizacao& c,
                  const ProgressoAtualizacao& progresso, const Relay* relay, EnviosNossos& e) {
  const long long inicio = Envios(relay);
  TDM_GERAL dm;
  DM_GERAL = &dm;
  dm.glst_Caminho_BD = PeloRelay(caminho, relay);
  dm.DB_GERAL->Open();
  for (const QString& s : kAlteracoes) dm.SelecaoIBX(s, false, true);
  double ms = 0;
  {
    TDM_CFOPANALITICO analitico;
    analitico.SelecionarCFOPAnalitico(QString(), analitico.lcst_Campo_Codigo);
    analitico.Cadastrar_Alteracoes_CFOP_AnexoII();
    TDM_CFOPSINTETICO sintetico;
    sintetico.SelecionarCFOPSintetico(QString(), sintetico.lcst_Campo_Codigo);
    sintetico.Cadastrar_Alteracoes_CFOP_AnexoII();
    e.inicio = Envios(relay) - inicio;
    e.marca = Envios(relay);
    ProgressoAtualizacao contar = progresso;
    if (relay)
      contar = [&](int linha, int linhas, const QString& codigo) {
        if (linha > 1) e.Fechar(c, relay->ClientSends());
        if (progresso) progresso(linha, linhas, codigo);
      };
    QElapsedTimer t;
    t.start();
    AtualizarCFOP(&sintetico, &analitico, c, contar);
    ms = double(t.nsecsElapsed()) / 1e6;
    if (relay) e.Fechar(c, relay->ClientSends());
  }
  dm.DB_GERAL->Close();
  DM_GERAL = nullptr;
  return ms;
}

QString Script(const OlderState& estado) {
  using namespace CfopRegras;
  const QSet<int> grupos(estado.gruposPresentes.begin(), estado.gruposPresentes.end());
  const QSet<int> detalhes(estado.analiticosPresentes.begin(), estado.analiticosPresentes.end());
  const QString agora = QStringLiteral("'2022-06-15', '1899-12-30 10:00:00'");
  QString s = QStringLiteral("SET NAMES WIN1252;\nSET AUTODDL OFF;\n");
  for (const QString& a : kAlteracoes) s += a + QStringLiteral(";\n");
  for (const CfopLinha& l : CfopTabela::Sinteticos()) {
    const QString cod = QString::number(l.codigo);
    const QString tipo = Literal(Retorna_Tipo_CFOP(cod)), oper = Literal(Retorna_Operacao_CFOP(cod));
    const QString titulo = Literal(Normalizar_Aspas(l.Descricao()));
    if (grupos.contains(l.codigo))
      s += QStringLiteral("UPDATE SCA_CFOPSINTETICO SET CFS_DESCRICAO = %1, CFS_TIPO_CFOP = %2, "
                          "CFS_OPERACAO = %3, CFS_DT_ALTERACAO = '2022-06-15', CFS_HR_ALTERACAO "
                          "= '1899-12-30 10:00:00' WHERE CFS_CODIGO = '%4';\n")
               .arg(titulo, tipo, oper, cod);
    else
      s += QStringLiteral("INSERT INTO SCA_CFOPSINTETICO (CFS_PK_CFOPSINTETICO, CFS_CODIGO, "
                          "CFS_CODIGO_PAI, CFS_DESCRICAO, CFS_PRIMEIRO_DIGITO, CFS_OPERACAO, "
                          "CFS_TIPO_CFOP, CFS_CODIGO_USUARIO_INC, CFS_DT_INCLUSAO, "
                          "CFS_HR_INCLUSAO) SELECT GEN_ID(GEN_CFS_PK_CFOPSINTETICO, 1), '%1', "
                          "CFS_PK_CFOPSINTETICO, %2, %3, %4, %5, 0, %6 FROM SCA_CFOPSINTETICO "
                          "WHERE CFS_CODIGO = '%7';\n")
               .arg(cod, titulo, cod.left(1), oper, tipo, agora, cod.left(1) + "000");
    s += QStringLiteral("COMMIT;\n");
  }
  for (const CfopLinha& l : CfopTabela::Analiticos()) {
    const QString cod = QString::number(l.codigo);
    const QString tipo = Literal(Retorna_Tipo_CFOP(cod)), oper = Literal(Retorna_Operacao_CFOP(cod));
    const QString titulo = Literal(Normalizar_Aspas(l.Descricao()));
    const QString nota = Literal(Normalizar_Aspas(l.DescricaoCompleta()));
    if (detalhes.contains(l.codigo))
      s += QStringLiteral("UPDATE SCA_CFOPANALITICO SET CFA_ABREVIATURA = %1, CFA_DESCRICAO = %2, "
                          "CFA_TIPO_CFOP = %3, CFA_OPERACAO = %4, CFA_COFINS_FEDERAL = "
                          "CFA_PIS_FEDERAL, CFA_DT_ALTERACAO = '2022-06-15', CFA_HR_ALTERACAO = "
                          "'1899-12-30 10:00:00' WHERE CFA_CODIGO = '%5';\n")
               .arg(titulo, nota, tipo, oper, cod);
    else
      s += QStringLiteral("INSERT INTO SCA_CFOPANALITICO (CFA_PK_CFOPANALITICO, CFA_CODIGO, "
                          "CFA_CODIGO_CFOPSINTETICO, CFA_ABREVIATURA, CFA_DESCRICAO, CFA_ATIVO, "
                          "CFA_PRIMEIRO_DIGITO, CFA_TIPO_CFOP, CFA_OPERACAO, "
                          "CFA_CODIGO_USUARIO_INC, CFA_DT_INCLUSAO, CFA_HR_INCLUSAO, "
                          "CFA_NAO_GERA_FINANCEIRO, CFA_INDUSTRIALIZACAO) SELECT "
                          "GEN_ID(GEN_CFA_PK_CFOPANALITICO, 1), '%1', CFS_PK_CFOPSINTETICO, %2, "
                          "%3, 'N', %4, %5, %6, 0, %7, 'N', 'S' FROM SCA_CFOPSINTETICO WHERE "
                          "CFS_CODIGO = '%8';\n")
               .arg(cod, titulo, nota, cod.left(1), tipo, oper, agora, cod.left(2) + "00");
    s += QStringLiteral("COMMIT;\n");
  }
  return s;
}

double TempoScript(const QString& caminho, const OlderState& estado, const Relay* relay) {
  QTemporaryDir dir;
  QFile f(dir.filePath(QStringLiteral("atualizacao.sql")));
  if (!f.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("cannot write the script"));
  f.write(Win1252::Encode(Script(estado)));
  f.close();
  return RodarIsql(PeloRelay(caminho, relay), f.fileName(), 1800000);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser opcoes;
  opcoes.setApplicationDescription(QStringLiteral(
      "Times the whole CFOP update against an isql-fb script, locally or over a slow link."));
  opcoes.addHelpOption();
  const QCommandLineOption link(
      QStringLiteral("link"),
      QStringLiteral("Connect through a relay that delays every chunk by <ms> each way."),
      QStringLiteral("ms"));
  const QCommandLineOption rodadas(QStringLiteral("rounds"),
                                   QStringLiteral("Alternating rounds (default 3)."),
                                   QStringLiteral("n"), QStringLiteral("3"));
  opcoes.addOption(link);
  opcoes.addOption(rodadas);
  opcoes.process(app);
  bool ok = true;
  const int kRodadas = opcoes.value(rodadas).toInt(&ok);
  const double atraso = opcoes.isSet(link) ? opcoes.value(link).toDouble(&ok) : 0;
  if (!ok || kRodadas < 1 || atraso < 0 || atraso > 1000) {
    std::fprintf(stderr, "--rounds takes a positive number, --link a delay of 0 to 1000 ms\n");
    return 2;
  }
  // The window's progress panel: painted at once for every row.
  QWidget painel;
  painel.resize(600, 40);
  QLabel rotulo(&painel);
  rotulo.setGeometry(0, 0, 600, 18);
  QProgressBar barra(&painel);
  barra.setGeometry(0, 20, 600, 18);
  painel.show();
  const ProgressoAtualizacao pintar = [&](int linha, int linhas, const QString& codigo) {
    barra.setRange(0, linhas);
    barra.setValue(linha);
    rotulo.setText(QStringLiteral("%1 de %2 — CFOP %3").arg(linha).arg(linhas).arg(codigo));
    painel.repaint();
  };
  try {
    std::unique_ptr<Relay> relay;
    if (opcoes.isSet(link)) {
      relay = std::make_unique<Relay>(3050, std::chrono::microseconds(std::llround(atraso * 1000)));
      std::printf("link: relay on 127.0.0.1:%u, every chunk delayed %.1f ms each way\n",
                  unsigned(relay->Port()), atraso);
    }
    // Alternating rounds on fresh databases; the medians are reported. Over a link the
    // painted run is left out: there the time is the round trips.
    std::vector<double> nossos, pintados, scripts;
    ContadoresAtualizacao c;
    EnviosNossos e;
    long long enviosScript = 0;
    for (int i = 0; i < kRodadas; ++i) {
      OlderState estado;
      {
        TestDatabase db(Caminho("NOSSO"), true, true);
        estado = SeedOlderState(db.Path());
        c = ContadoresAtualizacao{};
        e = EnviosNossos{};
        nossos.push_back(NossoTempo(db.Path(), c, {}, relay.get(), e));
      }
      if (!relay) {
        TestDatabase db(Caminho("PINTADO"), true, true);
        SeedOlderState(db.Path());
        ContadoresAtualizacao p;
        EnviosNossos nenhum;
        pintados.push_back(NossoTempo(db.Path(), p, pintar, nullptr, nenhum));
      }
      {
        TestDatabase db(Caminho("SCRIPT"), true, true);
        SeedOlderState(db.Path());
        const long long antes = Envios(relay.get());
        scripts.push_back(TempoScript(db.Path(), estado, relay.get()));
        enviosScript = Envios(relay.get()) - antes;
      }
      std::printf("round %d: ours %.1f ms, script %.1f ms, ratio %.3f\n", i + 1, nossos.back(),
                  scripts.back(), nossos.back() / scripts.back());
      std::fflush(stdout);
    }
    const double nosso = Mediana(nossos), script = Mediana(scripts);
    std::printf("rows: %d (included %d, altered %d, errors %d)\n", c.total, c.incluidos,
                c.alterados, c.erros);
    std::printf("update, ours (median of %d):           %8.1f ms\n", kRodadas, nosso);
    if (!relay) std::printf("update, ours with progress (median):   %8.1f ms\n", Mediana(pintados));
    std::printf("update, isql-fb script (median of %d): %8.1f ms\n", kRodadas, script);
    std::printf("ratio ours / script:                    %8.2f\n", nosso / script);
    if (!relay)
      std::printf("ratio ours with progress / script:      %8.2f\n", Mediana(pintados) / script);
    if (relay) {
      auto porLinha = [](long long envios, int linhas) {
        return linhas ? double(envios) / linhas : 0.0;
      };
      std::printf(
          "requests per row, ours:   %.2f (rewritten rows %.2f, inserted rows %.2f); "
          "start-up %lld in all\n",
          porLinha(e.presentes + e.incluidas, e.nPresentes + e.nIncluidas),
          porLinha(e.presentes, e.nPresentes), porLinha(e.incluidas, e.nIncluidas), e.inicio);
      std::printf("requests per row, script: %.2f (its connection and column changes included)\n",
                  porLinha(enviosScript, c.total));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
