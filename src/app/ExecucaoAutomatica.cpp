/*
 * Turns the command line into an unattended run and performs it. LerLinhaComando builds
 * OpcoesLinhaComando through LerOpcoes and answers help, bad options and missing files with an
 * exit status, or returns -1 to go on. AplicarLinhaComando then passes the INI path to the program
 * block. Outside window mode it also sets Brazilian separators and installs ExecutarSemJanela as
 * the run. ExecutarSemJanela connects and prepares, then undoes a journal, prints a simulated plan
 * or writes the update. Notices and progress go to stderr, summaries to stdout, and the outcome to
 * the exit code.
 */
#include "app/ExecucaoAutomatica.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include "app/QUENAR_CFOP_AJUSTE_ANEXOII.h"
#include "cfop/DesfazerCFOP.h"
#include "cfop/DiarioCFOP.h"
#include "cfop/SessaoAtualizacao.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/FormatSettings.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// True when the stream is attached to a terminal rather than a file or pipe; ProgressoTexto
// throttles only in that case.
bool Terminal(std::FILE* f) {
#ifdef Q_OS_WIN
  return _isatty(_fileno(f)) != 0;
#else
  return isatty(fileno(f)) != 0;
#endif
}

}  // namespace

QString TextoUso() {
  return QStringLiteral(
      "Uso: QUENAR_CFOP_AJUSTE_ANEXOII [--aplicar | --simular [--detalhes] | --desfazer DIARIO]\n"
      "                                [--ini ARQUIVO]\n"
      "\n"
      "Sem opções abre a janela de atualização do CFOP.\n"
      "\n"
      "  --aplicar         grava todas as alterações do CFOP sem abrir janela (como F6 e Sim);\n"
      "                    progresso e avisos em stderr, resumo em stdout\n"
      "  --simular         mostra quantos códigos seriam incluídos e alterados, sem gravar nada\n"
      "  --detalhes        com --simular: uma linha por código que seria alterado ou incluído\n"
      "  --desfazer DIARIO devolve os valores que o diário de uma atualização registrou; só\n"
      "                    o que ainda está como a atualização gravou (saída 1 se algo ficou)\n"
      "  --ini ARQUIVO     lê este QUENAR.INI em vez de procurá-lo nos lugares de costume\n"
      "  --help            mostra este texto\n"
      "\n"
      "Códigos de saída: 0 concluído, 1 atualização interrompida por erro, 2 falha no início\n"
      "(configuração, conexão, preparação), 64 opções inválidas.");
}

namespace {

// Qt's own options (single dash) stay Qt's: the window program always accepted them.
// The count of values each one takes.
int OpcaoDoQt(const QString& a) {
  // Options in comValor take their value as the next argument, so the caller skips it (result 1).
  // Those in semValor take none (result 0). Anything else gives -1: it is not a Qt option and is
  // parsed as this program's own.
  static const QStringList comValor{"-platform",        "-platformpluginpath",
                                    "-platformtheme",   "-plugin",
                                    "-qwindowgeometry", "-qwindowtitle",
                                    "-qwindowicon",     "-style",
                                    "-stylesheet",      "-session",
                                    "-display",         "-name",
                                    "-title",           "-geometry",
                                    "-visual"};
  static const QStringList semValor{"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
  if (comValor.contains(a)) return 1;
  if (semValor.contains(a)) return 0;
  // The "-style=fusion" form carries its value in the same argument, so nothing further is
  // skipped.
  for (const QString& o : comValor)
    if (a.startsWith(o + u'=')) return 0;
  // The debugger option is recognised only in its "=" form; a bare "-qmljsdebugger" falls through
  // to -1 and is reported as unknown.
  if (a.startsWith(QLatin1String("-qmljsdebugger="))) return 0;
  return -1;
}

}  // namespace

bool LerOpcoes(const QStringList& argumentos, OpcoesLinhaComando& opcoes, QString& erro) {
  for (qsizetype i = 0; i < argumentos.size(); ++i) {
    const QString& a = argumentos[i];
    if (const int valores = OpcaoDoQt(a); valores >= 0) {
      // Skips the Qt option's value. If the value is missing at the end of the list, the loop
      // simply ends.
      i += valores;
      continue;
    }
    // Repeating the same mode is accepted ("--aplicar --aplicar"); a second, different mode is an
    // error.
    auto modo = [&](ModoExecucao m) {
      if (opcoes.modo != ModoExecucao::Janela && opcoes.modo != m) {
        erro = QStringLiteral("--aplicar, --simular e --desfazer não podem ser usadas juntas.");
        return false;
      }
      opcoes.modo = m;
      return true;
    };
    if (a == QLatin1String("--aplicar")) {
      if (!modo(ModoExecucao::Aplicar)) return false;
    } else if (a == QLatin1String("--simular")) {
      if (!modo(ModoExecucao::Simular)) return false;
    } else if (a == QLatin1String("--desfazer") || a.startsWith(QLatin1String("--desfazer="))) {
      if (!modo(ModoExecucao::Desfazer)) return false;
      // The bare form consumes the next argument whatever it is, even another option.
      // "--desfazer=" is 11 characters, so mid(11) is the path after '='. Both "--desfazer=" and a
      // bare "--desfazer" at the end yield an empty path, refused just below.
      opcoes.diario = a == QLatin1String("--desfazer")
                          ? (i + 1 < argumentos.size() ? argumentos[++i] : QString())
                          : a.mid(11);
      if (opcoes.diario.isEmpty()) {
        erro = QStringLiteral("--desfazer precisa do caminho de um diário.");
        return false;
      }
    } else if (a == QLatin1String("--detalhes")) {
      opcoes.detalhes = true;
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      opcoes.ajuda = true;
    } else if (a == QLatin1String("--ini") || a.startsWith(QLatin1String("--ini="))) {
      // Same scheme as --desfazer: "--ini=" is 6 characters, and the bare form takes the next
      // argument.
      opcoes.ini = a == QLatin1String("--ini")
                       ? (i + 1 < argumentos.size() ? argumentos[++i] : QString())
                       : a.mid(6);
      if (opcoes.ini.isEmpty()) {
        erro = QStringLiteral("--ini precisa do caminho de um arquivo.");
        return false;
      }
    } else {
      erro = QStringLiteral("Opção desconhecida: %1").arg(a);
      return false;
    }
  }
  // Checked after the loop, so the order is free: "--detalhes --simular" is accepted.
  if (opcoes.detalhes && opcoes.modo != ModoExecucao::Simular) {
    erro = QStringLiteral("--detalhes só vale com --simular.");
    return false;
  }
  return true;
}

int LerLinhaComando(int argc, char** argv, OpcoesLinhaComando& opcoes) {
  QStringList argumentos;
  // argv[0], the program's name, is left out; arguments are decoded with the local 8-bit encoding.
  for (int i = 1; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
  QString erro;
  if (!LerOpcoes(argumentos, opcoes, erro)) {
    WriteLine(stderr, erro + QStringLiteral("\n\n") + TextoUso());
    return kSaidaOpcoesInvalidas;
  }
  // Help is answered only once parsing succeeded: "--help --xyz" still reports the unknown option,
  // with status 64.
  if (opcoes.ajuda) {
    WriteLine(stdout, TextoUso());
    return kSaidaNormal;
  }
  // A mistyped file must never fall back to the default database. (One that exists but
  // cannot be used is refused by the program block, with the reason.)
  if (!opcoes.ini.isEmpty() && !QFileInfo::exists(opcoes.ini)) {
    WriteLine(stderr,
              QStringLiteral("Arquivo de configuração não encontrado: %1\n\n")
                      .arg(QDir::toNativeSeparators(QFileInfo(opcoes.ini).absoluteFilePath())) +
                  TextoUso());
    return kSaidaOpcoesInvalidas;
  }
  // The journal must be a regular file, while the INI only has to exist; a directory given to
  // --ini passes this check.
  if (!opcoes.diario.isEmpty() && !QFileInfo(opcoes.diario).isFile()) {
    WriteLine(stderr,
              QStringLiteral("Diário não encontrado: %1\n\n")
                      .arg(QDir::toNativeSeparators(QFileInfo(opcoes.diario).absoluteFilePath())) +
                  TextoUso());
    return kSaidaOpcoesInvalidas;
  }
  // -1 tells the caller to go on. Window mode leaves notice routing and the platform untouched.
  if (opcoes.modo == ModoExecucao::Janela) return -1;
  SetNoticesToStderr(true);
  // No window ever shows, so no display is needed: a stale DISPLAY (ssh, cron) must not
  // abort the run before it can report anything.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return -1;
}

void AplicarLinhaComando(const OpcoesLinhaComando& linha, ProgramaOpcoes& programa) {
  // The INI path is copied in every mode, including the window.
  programa.arquivoIni = linha.ini;
  if (linha.modo == ModoExecucao::Janela) return;
  // Scripts read codes in CFOP notation (1.000) whatever the locale; the window keeps the
  // workstation's format.
  TFormatSettings formato = FormatSettings();
  formato.ThousandSeparator = u'.';
  formato.DecimalSeparator = u',';
  SetFormatSettings(formato);
  // The lambda holds linha by reference, so the OpcoesLinhaComando must outlive the moment the
  // program block calls it.
  programa.executarSemJanela = [&linha] { ExecutarSemJanela(linha); };
}

namespace {

// Progress on stderr: on a terminal a few lines a second; into a file or a pipe every row.
ProgressoAtualizacao ProgressoTexto() {
  // Shared so that every copy of the returned function uses one timer.
  auto relogio = std::make_shared<QElapsedTimer>();
  const bool terminal = Terminal(stderr);
  return [relogio, terminal](int linha, int linhas, const QString& codigo) {
    // The first call always prints, because the timer is not yet valid, and the last row (linha ==
    // linhas) always prints. Example on a terminal: calls at 0, 100 and 300 ms print, skip and
    // print.
    if (terminal && relogio->isValid() && relogio->elapsed() < 250 && linha != linhas) return;
    relogio->start();
    WriteLine(stderr, QStringLiteral("%1/%2 CFOP %3").arg(linha).arg(linhas).arg(codigo));
  };
}

void MostrarDiario(const QString& caminho) {
  WriteLine(stderr, QStringLiteral("Diário: ") + caminho);
}

}  // namespace

void ExecutarSemJanela(const OpcoesLinhaComando& opcoes) {
  SessaoAtualizacao sessao;
  try {
    // An EFalhaInicio from any of these steps reports its own notice; any other std::exception is
    // reported as a connection failure. Either way the exit code is 2 and nothing else runs.
    SessaoAtualizacao::Conectar();
    // The undo never widens the columns: it gives back rows, nothing else.
    if (opcoes.modo != ModoExecucao::Desfazer) SessaoAtualizacao::AlterarColunas();
    // The update plans again once it holds the tables.
    if (opcoes.modo == ModoExecucao::Simular) sessao.Planejar();
  } catch (const EFalhaInicio& e) {
    WriteNotice(e.Aviso(), e.Message());
    SetExitCode(kSaidaFalhaInicio);
    return;
  } catch (const std::exception& e) {
    // The tables could not be read.
    WriteNotice(kAvisoFalhaConexao, MessageOf(e));
    SetExitCode(kSaidaFalhaInicio);
    return;
  }

  if (opcoes.modo == ModoExecucao::Desfazer) {
    // The exit status comes from the result. The summary is left out only when the undo failed
    // before it started.
    const ResultadoDesfazer r =
        DesfazerCFOP(opcoes.diario, Diario::Pasta(), ProgressoTexto(), MostrarDiario);
    if (!r.falha.isEmpty()) WriteNotice(r.aviso, r.falha);
    if (!r.observacao.isEmpty()) WriteLine(stderr, r.observacao);
    if (r.saida != kSaidaFalhaInicio) WriteLine(stdout, TextoResumoDesfazer(r));
    SetExitCode(r.saida);
    return;
  }

  if (opcoes.modo == ModoExecucao::Simular) {
    // p refers to the session's plan; it is read after the rollback, which only touches the
    // database transaction.
    const Plano& p = sessao.PlanoAtual();
    // Nothing stays: the column changes are undone with the rest.
    if (DM_GERAL->TR_GERAL->Active()) DM_GERAL->TR_GERAL->Rollback();
    // Simulation sets no exit code, so the status already set before the run stands.
    if (opcoes.detalhes)
      for (const QString& linha : p.Mudancas()) WriteLine(stdout, linha);
    WriteLine(stdout, TextoResumo(p.Previsto()) + QStringLiteral("\nJá atualizados: ") +
                          QString::number(p.jaAtualizados));
    return;
  }

  // Writing happens only in Aplicar mode, the one left after the two returns above.
  const ResultadoAtualizacao r = sessao.Gravar(ProgressoTexto(), Diario::Pasta(), MostrarDiario);
  // Either way the exit code comes from r.saida; a completed update may still carry a warning,
  // printed before the summary.
  if (r.concluida) {
    if (!r.aviso.isEmpty()) WriteLine(stderr, r.aviso);
    WriteLine(stdout, TextoResumo(r.contadores));
  } else {
    // The journal's path is already on stderr, once.
    WriteNotice(kAvisoFalhaAtualizacao, r.falha);
  }
  SetExitCode(r.saida);
}
