#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <stdexcept>

#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

TestEnvironment::TestEnvironment()
    : ini(folder.path(), folder.filePath(QStringLiteral("suite"))), geral(folder.path()) {
  QuenarINI = &ini;
  QuenarGeral = &geral;
}

TestEnvironment::TestEnvironment(const QString& databasePath) : TestEnvironment() {
  QFile f(Path(QStringLiteral("QUENAR.INI")));
  if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write QUENAR.INI");
  f.write("[CONFIGURACOES]\r\nCaminho do Banco de Dados=" + databasePath.toLatin1() + "\r\n");
  f.close();
  dm_ = std::make_unique<TDM_GERAL>();
  DM_GERAL = dm_.get();
  agente_ = std::make_unique<Tfrm_AgenteErro>();
  frm_AgenteErro = agente_.get();
}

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
