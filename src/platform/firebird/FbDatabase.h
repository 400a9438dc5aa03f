#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <deque>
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
class FbWatchdog;

// A statement prepared on the current attachment, with the description of its output.
struct FbPreparedStatement {
  Firebird::IStatement* Statement = nullptr;
  Firebird::IMessageMetadata* Output = nullptr;  // null: no columns
  std::vector<unsigned char> Buffer;             // the output message
  std::vector<FbField> Fields;                   // while kept by the database
  bool IsSelect = false;
  bool IsDdl = false;
  bool Reused = false;  // taken from the cache at least once
  void Free();          // the statement and its metadata; never throws
};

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

  // A request without an answer for this long is given up: the attachment is aborted from
  // another thread and the call fails with a network error. 0: wait for ever.
  int RequestTimeoutMs = 0;
  // The connection was given up that way (until the next Open).
  bool GaveUpOnSilence() const { return gaveUpOnSilence_; }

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
  friend class WatchedRequest;
  void Attach(FbQuery* q);
  void Detach(FbQuery* q);
  void Attach(FbTransaction* t);
  void Detach(FbTransaction* t);
  void DropAttachment(bool force);

  // Prepared statements no query uses now, by text: a query switching between a few texts
  // (a provider writing row after row) or made and freed per call prepares each text once
  // per connection, and freeing it needs no round trip.
  void KeepStatement(const QString& sql, FbPreparedStatement&& statement);
  bool TakeStatement(const QString& sql, FbPreparedStatement& statement);
  void FreeKeptStatements();
  struct Kept {
    QString sql;
    FbPreparedStatement statement;
  };
  std::deque<Kept> kept_;

  std::unique_ptr<FbWatchdog> watchdog_;
  int watchDepth_ = 0;
  bool gaveUpOnSilence_ = false;

  Firebird::IAttachment* attachment_ = nullptr;
  std::vector<QPointer<FbQuery>> queries_;
  std::vector<QPointer<FbTransaction>> transactions_;
};

// Callers include this header for the whole layer.
#include "platform/firebird/FbQuery.h"
