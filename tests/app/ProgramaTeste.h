/*
 * Starts the program under test with every display variable removed and Brazilian Portuguese LANG;
 * Rodar waits up to two minutes and returns exit code and both outputs.
 */
#pragma once

// The real executable run as a script runs it: no display, Brazilian settings.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

struct Saida {
  // Stays -1 when the process ends abnormally, such as a crash.
  int codigo = -1;
  QString out, err;
};

inline QProcessEnvironment SemTela() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(v));
  env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
  return env;
}

inline void Iniciar(QProcess& p, const QStringList& argumentos,
                    const QProcessEnvironment& env = SemTela()) {
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(QUENAR_PROGRAMA), argumentos);
  QVERIFY(p.waitForStarted());
}

inline Saida Rodar(const QStringList& argumentos, const QProcessEnvironment& env = SemTela()) {
  QProcess p;
  Iniciar(p, argumentos, env);
  // QVERIFY fails by returning from a void function, so the lambda lets it run inside Rodar, which
  // returns Saida.
  [&] { QVERIFY(p.waitForFinished(120000)); }();
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}
