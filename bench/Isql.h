#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <vector>

#include "platform/Exceptions.h"

// Runs an isql-fb script against a database and returns its wall time in milliseconds
// (the reference the benchmarks compare with). Output is discarded.
inline double RodarIsql(const QString& caminho, const QString& script, int limiteMs) {
  QProcess isql;
  isql.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  isql.start(QStringLiteral("isql-fb"),
             {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-user"),
              QStringLiteral("SYSDBA"), QStringLiteral("-password"), QStringLiteral("quillbert"),
              QStringLiteral("-i"), script, caminho});
  if (!isql.waitForFinished(limiteMs) || isql.exitCode() != 0)
    throw Exception(QStringLiteral("isql-fb failed: ") +
                    QString::fromLocal8Bit(isql.readAllStandardError()));
  return double(t.nsecsElapsed()) / 1e6;
}

// The median of a few alternating rounds, the figure both benchmarks report.
inline double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
