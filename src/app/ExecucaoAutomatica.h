#pragma once

#include <QString>
#include <QStringList>

struct ProgramaOpcoes;

// The unattended run, for scripts that update many databases one after another: no window and
// no box; notices and progress on stderr, the outcome on stdout and in the exit status.
enum class ModoExecucao { Janela, Aplicar, Simular, Desfazer };

struct OpcoesLinhaComando {
  ModoExecucao modo = ModoExecucao::Janela;
  bool detalhes = false;
  bool ajuda = false;
  QString ini;     // empty: the usual places
  QString diario;  // --desfazer: the journal to undo
};

inline constexpr int kSaidaOpcoesInvalidas = 64;

// The program's arguments (without the program's name). False, with the reason, for an
// option it does not know or one that lacks its value.
bool LerOpcoes(const QStringList& argumentos, OpcoesLinhaComando& opcoes, QString& erro);
QString TextoUso();

// Before the application object exists: reads the options, answers --help and bad options
// (the exit status, or -1 to go on), and for an unattended run picks the offscreen platform
// when there is no display and sends every notice to stderr.
int LerLinhaComando(int argc, char** argv, OpcoesLinhaComando& opcoes);
// What the options change in the program block; an unattended run also writes numbers with the
// Brazilian separators (codes as 1.000).
void AplicarLinhaComando(const OpcoesLinhaComando& linha, ProgramaOpcoes& programa);

// Runs instead of the message loop, once the process-wide objects exist; builds no widget.
void ExecutarSemJanela(const OpcoesLinhaComando& opcoes);
