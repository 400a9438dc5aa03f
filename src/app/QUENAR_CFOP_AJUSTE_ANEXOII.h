#pragma once

#include <QWidget>
#include <functional>
#include <memory>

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
};

// Returns the process exit code. mainWindow receives the main window so that it is
// destroyed last, after the shared database module.
int ExecutarPrograma(TApplication& app, const ProgramaOpcoes& opcoes,
                     std::unique_ptr<QWidget>& janelaPrincipal);
