#pragma once

#include <QLocale>
#include <QTranslator>
#include <QWidget>
#include <functional>
#include <memory>

#include "cfop/AtualizacaoCFOP.h"

class TApplication;


// The program block: creates the process-wide objects in their fixed order, runs the message
// loop, and releases them in their fixed order whatever happened.
struct ProgramaOpcoes {
  // Where the configuration file and the general state look for the executable's folder
  // (empty: the running executable's own).
  QString pastaExe;
  QString pastaSuite;
  // Builds the main window (it belongs to the caller and outlives the shutdown steps).
  std::function<std::unique_ptr<QWidget>()> criarJanelaPrincipal;
  // Read instead of looking for QUENAR.INI in the usual places (empty: the usual places).
  QString arquivoIni;
  // Runs instead of the window and the message loop (empty: the window). Neither the main
  // window nor the assistant window is created then.
  std::function<void()> executarSemJanela;
};

// The application object. When no window platform can start (no display, an unknown
// -platform), where Qt itself would abort, it says so in Portuguese on stderr, after Qt's own
// lines, and ends the process with kSaidaFalhaInicio.
std::unique_ptr<TApplication> CriarAplicacao(int& argc, char** argv);

// Returns the process exit code. mainWindow receives the main window so that it is
// destroyed last, after the shared database module.
int ExecutarPrograma(TApplication& app, const ProgramaOpcoes& opcoes,
                     std::unique_ptr<QWidget>& janelaPrincipal);

// Installs Qt's own translation for the locale's language, so that the texts Qt supplies
// (standard buttons of message boxes and dialogs) follow the workstation; the system's own
// texts are not translated. Looks for qtbase_<lang>.qm in Qt's translations folder, then for
// the deployed qt_<lang>.qm in "translations" beside the program. Null when there is none:
// Qt's texts stay in English. The translation is in force while the returned object lives.
std::unique_ptr<QTranslator> InstalarTraducaoQt(const QLocale& local);
