#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "platform/firebird/FbField.h"

class FbDatabase;
class FbTransaction;

// A statement of a database in a transaction: prepared on first use, opened for its rows
// (forward only) or executed.
class FbQuery : public QObject {
  Q_OBJECT
 public:
  explicit FbQuery(QObject* owner = nullptr);
  ~FbQuery() override;

  void SetDatabase(FbDatabase* db);
  FbDatabase* Database() const { return db_; }
  void SetTransaction(FbTransaction* tr);
  FbTransaction* Transaction() const { return tr_; }

  // The statement text; ":name" marks a parameter outside quotes and comments.
  void SetSQL(const QString& sql);
  const QString& SQL() const { return sql_; }
  bool Unidirectional = false;  // all cursors are forward-only; kept for callers

  // Connects the database if needed and starts the transaction if not active.
  void Open();
  void ExecSQL();
  void Close();
  bool Active() const { return active_; }

  bool Eof() const { return eof_; }
  bool IsEmpty() const { return active_ && emptyAtOpen_; }
  void Next();
  // Rows changed by the last ExecSQL of this text, asked of the server on first use. A
  // statement with RETURNING leaves its values in Fields() instead (all null: no row).
  int RowsAffected() const;

  const std::vector<FbField>& Fields() const { return fields_; }
  std::vector<FbField>& Fields() { return fields_; }
  FbField* FindField(const QString& name);    // case-insensitive
  FbField& FieldByName(const QString& name);  // throws when missing

  std::vector<FbParam>& Params() { return params_; }
  FbParam& ParamByName(const QString& name);  // throws when missing

 private:
  friend class FbDatabase;
  void Prepare();
  void FreeStatement();
  // Hands the prepared statement to the database for a later use of its text.
  void Stash();
  // The statement of the current text, when the database keeps it.
  bool TakeKept();
  void FetchRow();
  void ReadRow();
  std::vector<const FbParam*> OrderedParams();

  QPointer<FbDatabase> db_;
  QPointer<FbTransaction> tr_;
  QString sql_;
  QString preparedSql_;  // with ? in place of :name
  std::vector<QString> paramOrder_;
  std::vector<FbParam> params_;
  std::vector<FbField> fields_;

  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool active_ = false;
  bool eof_ = true;
  bool emptyAtOpen_ = true;
  bool executed_ = false;  // the count of the last ExecSQL may still be asked for
  mutable int rowsAffected_ = -1;
};
