// Time of the whole CFOP update (78 + 618 rows, one commit per row) against an isql-fb script
// that writes the same rows with one UPDATE or INSERT and one COMMIT per row, each on a fresh
// database in the state before the update, with forced writes. Ours runs twice: the bare loop,
// and the loop bringing a progress bar and label up to date as the window does (at most about 30
// times a second, through the same long-work helper). Prints the times
// and the ratios (ours / script). With --link <ms> everything connects through a relay of ours
// that delays every chunk by that time each way, and the client-to-server sends per row are
// printed too. Locally ours also runs with its journal (the before-image flushed to disk
// before the first row, one line per row after it), and one fsync of a journal line is timed
// on its own, for what a flush per row would cost.
// With --window the real update window is driven instead, on the platform the user
// has (xcb when a display is given): F6, Yes, and the time until the summary shows, beside the
// same window's update run unattended and the script.
#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "Isql.h"
#include "OlderState.h"
#include "Relay.h"
#include "TestDatabase.h"
#include "TestEnvironment.h"
#include "app/ufrm_QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "assistant/sca_AgenteErro.h"
#include "cfop/AtualizacaoCFOP.h"
#include "cfop/CfopRegras.h"
#include "cfop/CfopTabela.h"
#include "cfop/DesfazerCFOP.h"
#include "cfop/DiarioCFOP.h"
#include "cfop/SessaoAtualizacao.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "config/SCA_QUENAR_INI.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/LongWork.h"
#include "platform/Win1252.h"

namespace {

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

// The undo's sends per row and its time, over the same link.
struct EnviosDesfazer {
  long long envios = 0;
  int linhas = 0;
  double ms = 0;
};
std::vector<double> tempoDesfazer;

double NossoTempo(const QString& caminho, ContadoresAtualizacao& c,
                  const ProgressoAtualizacao& progresso, const Relay* relay, EnviosNossos& e,
                  const QString& pastaDiario, EnviosDesfazer* desfazer = nullptr) {
  const long long inicio = Envios(relay);
  TDM_GERAL dm;
  DM_GERAL = &dm;
  dm.glst_Caminho_BD = PeloRelay(caminho, relay);
  dm.DB_GERAL->Open();
  double ms = 0;
  {
    SessaoAtualizacao sessao;
    SessaoAtualizacao::AlterarColunas();
    sessao.Planejar();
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
    const ResultadoAtualizacao r = sessao.Gravar(
        [&](int linha, int linhas, const QString& codigo) {
          c = sessao.Contadores();
          if (contar) contar(linha, linhas, codigo);
        },
        pastaDiario);
    ms = double(t.nsecsElapsed()) / 1e6;
    c = r.contadores;
    if (!r.concluida) throw Exception(r.falha);
    if (relay) e.Fechar(c, relay->ClientSends());
    if (desfazer) {
      const long long antes = Envios(relay);
      QElapsedTimer u;
      u.start();
      const ResultadoDesfazer d = DesfazerCFOP(r.diario, pastaDiario);
      desfazer->ms = double(u.nsecsElapsed()) / 1e6;
      if (!d.falha.isEmpty()) throw Exception(d.falha);
      desfazer->linhas = d.restaurados + d.excluidos;
      desfazer->envios = Envios(relay) - antes;
    }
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
  for (const QString& a : AlteracoesDasColunas()) s += a + QStringLiteral(";\n");
  for (const CfopLinha& l : CfopTabela::Sinteticos()) {
    const QString cod = QString::number(l.codigo);
    const QString tipo = Literal(Retorna_Tipo_CFOP(cod)),
                  oper = Literal(Retorna_Operacao_CFOP(cod));
    const QString titulo = Literal(Normalizar_Aspas(l.Descricao()));
    if (grupos.contains(l.codigo))
      s += QStringLiteral(
               "UPDATE SCA_CFOPSINTETICO SET CFS_DESCRICAO = %1, CFS_TIPO_CFOP = %2, "
               "CFS_OPERACAO = %3, CFS_DT_ALTERACAO = '2022-06-15', CFS_HR_ALTERACAO "
               "= '1899-12-30 10:00:00' WHERE CFS_CODIGO = '%4';\n")
               .arg(titulo, tipo, oper, cod);
    else
      s += QStringLiteral(
               "INSERT INTO SCA_CFOPSINTETICO (CFS_PK_CFOPSINTETICO, CFS_CODIGO, "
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
    const QString tipo = Literal(Retorna_Tipo_CFOP(cod)),
                  oper = Literal(Retorna_Operacao_CFOP(cod));
    const QString titulo = Literal(Normalizar_Aspas(l.Descricao()));
    const QString nota = Literal(Normalizar_Aspas(l.DescricaoCompleta()));
    if (detalhes.contains(l.codigo))
      s += QStringLiteral(
               "UPDATE SCA_CFOPANALITICO SET CFA_ABREVIATURA = %1, CFA_DESCRICAO = %2, "
               "CFA_TIPO_CFOP = %3, CFA_OPERACAO = %4, CFA_COFINS_FEDERAL = "
               "CFA_PIS_FEDERAL, CFA_DT_ALTERACAO = '2022-06-15', CFA_HR_ALTERACAO = "
               "'1899-12-30 10:00:00' WHERE CFA_CODIGO = '%5';\n")
               .arg(titulo, nota, tipo, oper, cod);
    else
      s += QStringLiteral(
               "INSERT INTO SCA_CFOPANALITICO (CFA_PK_CFOPANALITICO, CFA_CODIGO, "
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

// One journal line appended and flushed to disk, as a flush per row would do.
double TempoFsync(const QString& pasta) {
  Diario::Arquivo a(pasta, QStringLiteral("FSYNC"),
                    {Diario::kAtualizacao, QDateTime::currentDateTime(), QStringLiteral("x")});
  Diario::Registro r;
  r.situacao = Diario::kGravado;
  r.tabela = Diario::Analitico().nome;
  r.acao = Diario::kAlterado;
  r.chave = 1;
  r.codigo = QStringLiteral("5102");
  r.novo[Diario::Descricao] = QString(120, u'X');
  r.novo[Diario::DescricaoCompleta] = QString(300, u'Y');
  std::vector<double> tempos;
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer t;
    t.start();
    a.Gravar(r);
    a.Sincronizar();
    tempos.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  return Mediana(tempos);
}

double TempoScript(const QString& caminho, const OlderState& estado, const Relay* relay) {
  QTemporaryDir dir;
  QFile f(dir.filePath(QStringLiteral("atualizacao.sql")));
  if (!f.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("cannot write the script"));
  f.write(Win1252::Encode(Script(estado)));
  f.close();
  return RodarIsql(PeloRelay(caminho, relay), f.fileName(), 1800000);
}

// ---- The window, as the user runs it -----------------------------------------------------

// CPU time of this process: what painting costs us, apart from the server's and the disk's time.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Medida {
  double ms = 0, cpuMs = 0;
};

void Processar(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Shown, exposed and painted, as the user sees it before pressing F6.
void MostrarJanela(QWidget& janela) {
  janela.show();
  QElapsedTimer t;
  t.start();
  while (!janela.windowHandle() || !janela.windowHandle()->isExposed()) {
    if (t.elapsed() > 10000) throw Exception(QStringLiteral("the window was never exposed"));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  Processar(300);
}

// The summary showing up ends the measure; it is closed once its loop runs.
class FimNoResumo : public QObject {
 public:
  FimNoResumo(QElapsedTimer& relogio, double& ms) : relogio_(relogio), ms_(ms) {}
  bool eventFilter(QObject* alvo, QEvent* evento) override {
    if (evento->type() == QEvent::Show && alvo == frm_AgenteErro && ms_ < 0) {
      ms_ = double(relogio_.nsecsElapsed()) / 1e6;
      QTimer::singleShot(0, frm_AgenteErro, [] { frm_AgenteErro->done(0); });
    }
    return false;
  }

 private:
  QElapsedTimer& relogio_;
  double& ms_;
};

// F6 on the shown window, Yes to the question, and the time from Yes until the summary shows.
Medida TempoJanela(const QString& caminho, ContadoresAtualizacao& c) {
  TestEnvironment programa(caminho);
  Tfrm_Altera_CFOP janela;
  if (!janela.Preparada()) throw Exception(QStringLiteral("the window did not get ready"));
  MostrarJanela(janela);
  QElapsedTimer relogio;
  double ms = -1, cpu = 0;
  FimNoResumo fim(relogio, ms);
  qApp->installEventFilter(&fim);
  QTimer pergunta;
  pergunta.setInterval(2);
  QObject::connect(&pergunta, &QTimer::timeout, &janela, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->button(QMessageBox::Yes)) return;
    pergunta.stop();
    cpu = CpuMs();
    relogio.start();
    box->button(QMessageBox::Yes)->click();
  });
  pergunta.start();
  // Counted as the window counts: the summary's texts are the window's.
  QObject::connect(&janela, &Tfrm_Altera_CFOP::progressoPintado, &janela,
                   [&c](int linha, int, const QString&) { c.total = linha; });
  janela.btn_Incluir->click();
  cpu = CpuMs() - cpu;
  qApp->removeEventFilter(&fim);
  if (ms < 0 || ExitCode() != 0) throw Exception(QStringLiteral("the window's update failed"));
  janela.hide();
  return {ms, cpu};
}

// The same window's update as --aplicar runs it: prepared, never shown, no question.
Medida TempoSemJanela(const QString& caminho, ContadoresAtualizacao& c) {
  SetNoticesToStderr(true);
  TestEnvironment programa(caminho);
  Tfrm_Altera_CFOP janela;
  if (!janela.Preparada()) throw Exception(QStringLiteral("the window did not get ready"));
  const double cpu = CpuMs();
  QElapsedTimer t;
  t.start();
  const bool ok = janela.Atualizar(c);
  const Medida m{double(t.nsecsElapsed()) / 1e6, CpuMs() - cpu};
  SetNoticesToStderr(false);
  if (!ok) throw Exception(QStringLiteral("the unattended update failed"));
  return m;
}

QString Faixa(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
  return QStringLiteral("%1 (%2-%3)")
      .arg(Mediana(r), 0, 'f', 2)
      .arg(*std::min_element(r.begin(), r.end()), 0, 'f', 2)
      .arg(*std::max_element(r.begin(), r.end()), 0, 'f', 2);
}

int ModoJanela(int rodadas) {
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
  std::vector<double> janelas, semJanela, scripts, cpuJanela, cpuSemJanela;
  ContadoresAtualizacao cj, cs;
  for (int i = 0; i < rodadas; ++i) {
    OlderState estado;
    {
      TestDatabase db(Caminho("JANELA"), true, true);
      estado = SeedOlderState(db.Path());
      cj = ContadoresAtualizacao{};
      const Medida m = TempoJanela(db.Path(), cj);
      janelas.push_back(m.ms);
      cpuJanela.push_back(m.cpuMs);
    }
    {
      TestDatabase db(Caminho("SEMJANELA"), true, true);
      SeedOlderState(db.Path());
      cs = ContadoresAtualizacao{};
      const Medida m = TempoSemJanela(db.Path(), cs);
      semJanela.push_back(m.ms);
      cpuSemJanela.push_back(m.cpuMs);
    }
    {
      TestDatabase db(Caminho("SCRIPT"), true, true);
      SeedOlderState(db.Path());
      scripts.push_back(TempoScript(db.Path(), estado, nullptr));
    }
    std::printf(
        "round %d: window %.1f ms (cpu %.1f), unattended %.1f ms (cpu %.1f), script %.1f ms\n",
        i + 1, janelas.back(), cpuJanela.back(), semJanela.back(), cpuSemJanela.back(),
        scripts.back());
    std::fflush(stdout);
  }
  std::printf("rows: window %d, unattended %d (included %d, altered %d)\n", cj.total, cs.total,
              cs.incluidos, cs.alterados);
  std::printf("window, F6 Yes to summary (median of %d): %8.1f ms\n", rodadas, Mediana(janelas));
  std::printf("unattended, same update (median):         %8.1f ms\n", Mediana(semJanela));
  std::printf("isql-fb script (median):                  %8.1f ms\n", Mediana(scripts));
  std::printf("ratio window / script, median (range):     %s\n",
              qPrintable(Faixa(janelas, scripts)));
  std::printf("ratio unattended / script, median (range): %s\n",
              qPrintable(Faixa(semJanela, scripts)));
  std::printf("our cpu, window / unattended (median):     %.2f (%.1f / %.1f ms)\n",
              Mediana(cpuJanela) / Mediana(cpuSemJanela), Mediana(cpuJanela),
              Mediana(cpuSemJanela));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The window mode runs on the user's platform when there is a display to run on.
  bool janela = false;
  for (int i = 1; i < argc; ++i) janela = janela || QByteArray(argv[i]) == "--window";
  const bool tela =
      !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !(janela && tela))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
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
  const QCommandLineOption modoJanela(
      QStringLiteral("window"),
      QStringLiteral(
          "Drive the real update window (on the display's platform when there is one)."));
  opcoes.addOption(link);
  opcoes.addOption(rodadas);
  opcoes.addOption(modoJanela);
  opcoes.process(app);
  bool ok = true;
  const int kRodadas = opcoes.value(rodadas).toInt(&ok);
  const double atraso = opcoes.isSet(link) ? opcoes.value(link).toDouble(&ok) : 0;
  if (!ok || kRodadas < 1 || atraso < 0 || atraso > 1000) {
    std::fprintf(stderr, "--rounds takes a positive number, --link a delay of 0 to 1000 ms\n");
    return 2;
  }
  if (opcoes.isSet(modoJanela)) {
    if (opcoes.isSet(link)) {
      std::fprintf(stderr, "--window runs against the local server only\n");
      return 2;
    }
    try {
      return ModoJanela(kRodadas);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  // The window's progress panel, followed as the window follows it.
  QWidget painel;
  painel.resize(600, 40);
  QLabel rotulo(&painel);
  rotulo.setGeometry(0, 0, 600, 18);
  QProgressBar barra(&painel);
  barra.setGeometry(0, 20, 600, 18);
  painel.show();
  std::unique_ptr<LongWork> trabalho;
  const ProgressoAtualizacao pintar = [&](int linha, int linhas, const QString& codigo) {
    if (linha == 1) trabalho = std::make_unique<LongWork>();
    if (trabalho->Due() || linha == linhas) {
      barra.setRange(0, linhas);
      barra.setValue(linha);
      rotulo.setText(QStringLiteral("%1 de %2 — CFOP %3").arg(linha).arg(linhas).arg(codigo));
      trabalho->PumpNow();
    }
    if (linha == linhas) trabalho.reset();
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
    std::vector<double> nossos, pintados, scripts, desfazeres;
    QTemporaryDir pastaDiarios;
    ContadoresAtualizacao c;
    EnviosNossos e;
    EnviosDesfazer u;
    long long enviosScript = 0;
    for (int i = 0; i < kRodadas; ++i) {
      OlderState estado;
      {
        TestDatabase db(Caminho("NOSSO"), true, true);
        estado = SeedOlderState(db.Path());
        c = ContadoresAtualizacao{};
        e = EnviosNossos{};
        nossos.push_back(NossoTempo(db.Path(), c, {}, relay.get(), e, pastaDiarios.path(), &u));
        desfazeres.push_back(u.ms);
      }
      if (!relay) {
        TestDatabase db(Caminho("PINTADO"), true, true);
        SeedOlderState(db.Path());
        ContadoresAtualizacao p;
        EnviosNossos nenhum;
        pintados.push_back(NossoTempo(db.Path(), p, pintar, nullptr, nenhum, pastaDiarios.path()));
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
    if (!relay) {
      std::printf("ratio ours with progress / script:      %8.2f\n", Mediana(pintados) / script);
      const double fsync = TempoFsync(pastaDiarios.path());
      std::printf("one journal line + fsync (median):      %8.3f ms\n", fsync);
      std::printf("a flush per row would add:              %8.1f ms (%.1f%% of ours)\n",
                  fsync * c.total, 100.0 * fsync * c.total / nosso);
    }
    std::printf("undo of that update (median):           %8.1f ms, %d rows given back\n",
                Mediana(desfazeres), u.linhas);
    std::printf("ratio undo / update, ours:              %8.2f\n", Mediana(desfazeres) / nosso);
    if (relay) {
      std::printf("requests per row, undo: %.2f (%lld for %d rows, its reads included)\n",
                  u.linhas ? double(u.envios) / u.linhas : 0.0, u.envios, u.linhas);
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
