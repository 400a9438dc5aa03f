/*
 * Owns the objects the program reaches through its globals, points those globals at them, and
 * clears them when it goes. Without a database it sets up only the configuration and general state
 * in a temporary folder. With one, it also writes QUENAR.INI there and creates the data module and
 * the assistant window.
 */
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <stdexcept>

#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

// Members are built in declaration order, so folder exists before ini and geral take its path.
TestEnvironment::TestEnvironment()
    : ini(folder.path(), folder.filePath(QStringLiteral("suite"))), geral(folder.path()) {
  QuenarINI = &ini;
  QuenarGeral = &geral;
}

// Writes CRLF lines with the path in Latin-1. It returns false if the file cannot be opened,
// nothing is written, or the flush fails.
bool TestEnvironment::WriteIni(const QString& file, const QString& databasePath) {
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly)) return false;
  return f.write("[CONFIGURACOES]\r\nCaminho do Banco de Dados=" + databasePath.toLatin1() +
                 "\r\n") > 0 &&
         f.flush();
}

// Delegation publishes ini and geral before QUENAR.INI is written, and the data module is created
// only after the file exists.
TestEnvironment::TestEnvironment(const QString& databasePath) : TestEnvironment() {
  if (!WriteIni(Path(QStringLiteral("QUENAR.INI")), databasePath))
    throw std::runtime_error("cannot write QUENAR.INI");
  dm_ = std::make_unique<TDM_GERAL>();
  DM_GERAL = dm_.get();
  agente_ = std::make_unique<Tfrm_AgenteErro>();
  frm_AgenteErro = agente_.get();
}

// The globals are cleared before their objects go. Any std::exception while closing the
// transaction or the database falls back to ForceClose.
TestEnvironment::~TestEnvironment() {
  QuenarINI = nullptr;
  QuenarGeral = nullptr;
  frm_AgenteErro = nullptr;
  agente_.reset();
  if (dm_) {
    try {
      dm_->TR_GERAL->SetActive(false);
      dm_->DB_GERAL->Close();
    } catch (const std::exception&) {
      dm_->DB_GERAL->ForceClose();
    }
    DM_GERAL = nullptr;
    dm_.reset();
  }
}

void ResetProcessState() {
  ResetTermination();
  SetExitCode(0);
  SetNoticesToStderr(false);
  Clock::SetNow(std::nullopt);
  Fixar_Modo_Depuracao(std::nullopt);
}
