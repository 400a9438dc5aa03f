#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/firebird/FbDatabase.h"

// How UPDATE and DELETE find their row: key fields always; WhereAll adds the original
// value of every other comparable field, WhereChanged only of the changed ones.
enum class TUpdateMode { WhereAll, WhereChanged, WhereKeyOnly };

// An update-error handler's answer: Fail counts the error and keeps the row in the log;
// Skip keeps it without counting; Applied treats it as written; Abort ends the apply
// silently with nothing written.
enum class TUpdateAction { Fail, Abort, Skip, Applied };

class EUpdateError : public Exception {
 public:
  EUpdateError(QString message, TUpdateKind kind, long gdsCode = 0)
      : Exception(std::move(message)), kind_(kind), gdsCode_(gdsCode) {}
  TUpdateKind UpdateKind() const { return kind_; }
  // The database's error code when the database refused the row; 0 otherwise.
  long GdsCode() const { return gdsCode_; }

 private:
  TUpdateKind kind_;
  long gdsCode_;
};

// Fills client datasets from a query and writes their change log back with parameterised
// INSERT, UPDATE and DELETE statements in the query's own database and transaction.
class TDataSetProvider : public QObject, public TDataSource {
  Q_OBJECT
 public:
  static constexpr const char* kRecordChanged = "Record not found or changed by another user";

  explicit TDataSetProvider(QObject* owner = nullptr);
  ~TDataSetProvider() override;

  void SetDataSet(FbQuery* query);
  FbQuery* DataSet() const { return query_; }

  bool AllowCommandText = true;  // the client dataset may send its own statement
  bool UseQuoteChar = false;     // column and table names in double quotes
  TUpdateMode UpdateMode = TUpdateMode::WhereAll;
  // The table written to; empty: the table the fields come from.
  QString TableName;

  // Before each apply: the place to set the fields' provider flags (pfInKey ...).
  std::function<void(TClientDataSet& DataSet)> OnUpdateData;
  // For each row the database refused or could not find. May raise: the apply then ends,
  // nothing of it stays written, and the error reaches the caller of ApplyUpdates.
  std::function<void(TClientDataSet& DataSet, const TUpdateRow& Row, const EUpdateError& E,
                     TUpdateAction& Action)>
      OnUpdateError;

  // Runs commandText (the query's own statement when empty) and returns every row.
  TDataPacket GetRecords(const QString& commandText) override;
  // Writes the dataset's change log. With maxErrors >= 0 and more failures than that,
  // everything written by this call is undone.
  TApplyResult ApplyUpdates(TClientDataSet& dataSet, int maxErrors) override;

  struct Statement {
    QString SQL;  // empty: nothing to write
    std::vector<FbParam> Params;
  };
  Statement BuildStatement(const TClientDataSet& dataSet, const TUpdateRow& row) const;
  QString ResolveTableName(const TClientDataSet& dataSet) const;

 private:
  FbQuery& Resolver();
  void Exec(const QString& sql);
  void ApplyRow(const TClientDataSet& dataSet, const TUpdateRow& row);

  QPointer<FbQuery> query_;
  std::unique_ptr<FbQuery> resolver_;
  std::unique_ptr<FbQuery> control_;  // savepoints
};
