#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <vector>

#include "platform/dataset/FieldDef.h"

class TClientDataSet;

// What a data source hands a client dataset on open: the fields and every row.
struct TDataPacket {
  std::vector<TFieldDef> Fields;
  std::vector<std::vector<QVariant>> Rows;
  // Per row, by field: the 1/10000 s digit of times and timestamps the source holds finer
  // than QDateTime; a row whose digits are all 0 has none.
  std::vector<std::vector<qint8>> SubMilliseconds;
};

// What a data source did with a change log.
struct TApplyResult {
  int Errors = 0;                // rows that failed
  std::vector<quint64> Written;  // TUpdateRow::RecordId of the rows written
};

// Where a client dataset takes its rows from and sends its changes to (a provider over a
// database query). The dataset knows nothing else of it.
class TDataSource {
 public:
  virtual ~TDataSource() = default;
  // Runs commandText (the source's own statement when empty) and returns every row.
  virtual TDataPacket GetRecords(const QString& commandText) = 0;
  // Writes the dataset's change log (TClientDataSet::Delta). With maxErrors >= 0 and more
  // failures than that, nothing of it stays written and Written is empty.
  virtual TApplyResult ApplyUpdates(TClientDataSet& dataSet, int maxErrors) = 0;
};
