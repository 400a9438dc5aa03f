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

enum class TransactionAction { None, Commit, CommitRetaining, Rollback, RollbackRetaining };

class FbTransaction : public QObject {
  Q_OBJECT
 public:
  explicit FbTransaction(QObject* owner = nullptr);
  ~FbTransaction() override;  // rolls back when still active

  void SetDatabase(FbDatabase* db);
  FbDatabase* Database() const { return db_; }
  // "read_committed", "rec_version", "nowait", "read", "write", "concurrency", "wait".
  QStringList Params;
  TransactionAction DefaultAction = TransactionAction::CommitRetaining;
  // The layer never ends a transaction by itself; kept for callers that set it.
  TransactionAction AutoStopAction = TransactionAction::None;

  bool InTransaction() const { return tra_ != nullptr; }
  bool Active() const { return InTransaction(); }
  // false rolls back an active transaction (deactivation); true starts it.
  void SetActive(bool on);

  void StartTransaction();
  void Commit();
  void CommitRetaining();
  void Rollback();
  void RollbackRetaining();
  // Ends the transaction whatever the server says: rolled back if it can be, the handle
  // dropped otherwise (a lost connection leaves nothing to roll back).
  void ForceEnd();

  Firebird::ITransaction* Handle() const { return tra_; }

 private:
  friend class FbDatabase;
  friend class FbQuery;
  void Drop();  // the attachment is going away
  void CloseQueries();
  // Statements prepared while this transaction changed metadata describe the old tables:
  // once it ends they are prepared again.
  void EndOfMetadataChange();
  bool metadataChanged_ = false;

  QPointer<FbDatabase> db_;
  Firebird::ITransaction* tra_ = nullptr;
};

enum class FieldType {
  Unknown,
  String,
  SmallInt,
  Integer,
  LargeInt,
  Float,
  BCD,
  Date,
  Time,
  DateTime,
  Memo,
  Blob,
  Boolean
};

struct FieldDef {
  QString Name;  // the column's alias
  FieldType Type = FieldType::Unknown;
  int Size = 0;           // characters for text fields
  int Scale = 0;          // for BCD, negative digits after the point
  bool Required = false;  // NOT NULL in the schema
  QString Origin;         // table.column when the column comes straight from a table
  QString Relation;
};

class FbQuery;

class FbField {
 public:
  const FieldDef& Def() const { return def_; }
  QString FieldName() const { return def_.Name; }
  bool Required() const { return required_; }
  void SetRequired(bool on) { required_ = on; }

  bool IsNull() const { return value_.isNull(); }
  const QVariant& Value() const { return value_; }
  QString AsString() const;  // null gives ""
  int AsInteger() const;     // null gives 0; a text that is no number throws
  qint64 AsLargeInt() const;
  double AsFloat() const;
  QDateTime AsDateTime() const;
  // Times and timestamps: the server keeps 1/10000 s, one digit finer than Value holds;
  // that digit (0-9), so the value can be sent back exactly.
  int SubMillisecond() const { return subMs_; }

 private:
  friend class FbQuery;
  FieldDef def_;
  bool required_ = false;
  QVariant value_;
  int subMs_ = 0;
};

class FbParam {
 public:
  QString Name;
  QVariant Value;          // null QVariant: SQL NULL
  int SubMillisecond = 0;  // 1/10000 s added to a time or timestamp Value
  void Clear() {
    Value = QVariant();
    SubMillisecond = 0;
  }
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
