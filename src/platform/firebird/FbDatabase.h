#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/firebird/FbError.h"
#include "platform/firebird/FbField.h"
#include "platform/firebird/FbTransaction.h"

// Our own thin layer over the Firebird client's object API: a database, a transaction
// and a query, named after what the suite's modules expect of them.

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

class FbTransaction;
class FbQuery;

class FbDatabase : public QObject {
  Q_OBJECT
 public:
  explicit FbDatabase(QObject* owner = nullptr);
  ~FbDatabase() override;

  // "server:path", "server/port:path" or a local path.
  QString DatabaseName;
  // "name=value" lines: user_name, password, lc_ctype.
  QStringList Params;
  bool LoginPrompt = false;
  QPointer<FbTransaction> DefaultTransaction;

  std::function<void()> BeforeConnect;
  std::function<void()> AfterConnect;

  bool Connected() const { return attachment_ != nullptr; }
  void SetConnected(bool on) { on ? Open() : Close(); }
  // Runs BeforeConnect, attaches, runs AfterConnect. No-op when connected.
  void Open();
  // Rolls back active transactions, closes queries and detaches.
  void Close();
  // Drops the attachment even if the server cannot be told; never throws.
  void ForceClose();
  // Frees every prepared statement (they are prepared again on their next use).
  void FreeStatements();
  // Closes every query bound to this database.
  void CloseDataSets();

  Firebird::IAttachment* Attachment() const { return attachment_; }
  const std::vector<QPointer<FbQuery>>& DataSets() const { return queries_; }
  const std::vector<QPointer<FbTransaction>>& Transactions() const { return transactions_; }

 private:
  friend class FbQuery;
  friend class FbTransaction;
  void Attach(FbQuery* q);
  void Detach(FbQuery* q);
  void Attach(FbTransaction* t);
  void Detach(FbTransaction* t);
  void DropAttachment(bool force);

  // Statements of queries that went away, still prepared: a query made and freed per call
  // prepares its text once per connection (and freeing it needs no round trip).
  void KeepStatement(const QString& sql, Firebird::IStatement* stmt);
  Firebird::IStatement* TakeStatement(const QString& sql);
  void FreeSpareStatements();
  struct Spare {
    QString sql;
    Firebird::IStatement* stmt;
  };
  std::vector<Spare> spares_;

  Firebird::IAttachment* attachment_ = nullptr;
  std::vector<QPointer<FbQuery>> queries_;
  std::vector<QPointer<FbTransaction>> transactions_;
};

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
  void FetchRow();
  void ReadRow();
  void BuildInput(std::vector<unsigned char>& buffer, Firebird::IMessageMetadata*& meta);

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
