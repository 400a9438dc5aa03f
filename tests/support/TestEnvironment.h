#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "assistant/sca_AgenteErro.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "config/SCA_QUENAR_INI.h"
#include "db/SCA_DMGERAL.h"

// A program folder of its own with the process-wide objects the program creates: the
// configuration object and the general state; given a database, also QUENAR.INI pointing at
// it, the shared database module and the hidden assistant window. Released in the program's
// order, the globals cleared.
class TestEnvironment {
 public:
  TestEnvironment();
  explicit TestEnvironment(const QString& databasePath);
  ~TestEnvironment();
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  QString Path(const QString& relative) const { return folder.filePath(relative); }

  // A QUENAR.INI (or any file name) that names the database; false when it cannot be written.
  static bool WriteIni(const QString& file, const QString& databasePath);

  QTemporaryDir folder;
  TQuenarINI ini;
  TQuenarGeral geral;

 private:
  std::unique_ptr<TDM_GERAL> dm_;
  std::unique_ptr<Tfrm_AgenteErro> agente_;
};

// Puts back what a test may leave behind in the process, as a fresh process has it: the
// termination flag and a quit still queued, the exit status, notices to stderr, the pinned
// clock and the pinned debug mode. Call it from init().
void ResetProcessState();
