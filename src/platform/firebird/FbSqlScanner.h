#pragma once

#include <QString>
#include <vector>

// A statement text with ":name" parameters as the server takes it: each ":name" outside
// string literals, quoted names and comments becomes "?".
struct FbScannedSql {
  QString Text;                // with ? in place of every :name
  std::vector<QString> Names;  // of the parameters, in the order of the ?, repeats included
};

FbScannedSql ScanSqlParameters(const QString& sql);
