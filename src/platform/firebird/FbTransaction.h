#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace Firebird {
class ITransaction;
}  // namespace Firebird

class FbDatabase;

enum class TransactionAction { None, Commit, CommitRetaining, Rollback, RollbackRetaining };

// Explicit: nothing is durable before Commit. Autocommit: the server commits (retaining the
// context) every statement that changed data before it answers, so one request writes a row
// for good; a statement that fails is undone by its own savepoint.
enum class CommitMode { Explicit, Autocommit };

class FbTransaction : public QObject {
  Q_OBJECT
 public:
  explicit FbTransaction(QObject* owner = nullptr);
  ~FbTransaction() override;  // rolls back when still active

  void SetDatabase(FbDatabase* db);
  FbDatabase* Database() const { return db_; }
  // "read_committed", "rec_version", "nowait", "read", "write", "concurrency", "wait".
  QStringList Params;
  // Both take effect when the transaction starts.
  CommitMode Mode = CommitMode::Explicit;
  // Tables reserved for protected write for the transaction's whole life: no other
  // transaction may write them meanwhile, and a second reservation is refused at its start.
  QStringList ProtectedWrite;
  // The mode the running transaction was started with.
  CommitMode ActiveMode() const { return startedMode_; }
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
  CommitMode startedMode_ = CommitMode::Explicit;
};
