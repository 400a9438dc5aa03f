/*
 * Holds one client transaction handle for an FbDatabase and runs its lifecycle. The transaction is
 * started from Params, Mode and ProtectedWrite, and ended by commit or rollback, either retaining
 * the context or closing it. Each server call runs under a WatchedRequest and Guard, so client
 * failures surface as EFirebirdError. Ending calls first close the database's datasets bound to
 * this transaction; after any successful end, statements prepared during a metadata change are
 * freed. Drop and ForceEnd discard the handle even when the server cannot be reached.
 */
#include "platform/firebird/FbTransaction.h"

#include <firebird/Interface.h>

#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbStatus.h"
#include "platform/firebird/FbWatchdog.h"

using namespace Firebird;
using namespace FbStatus;

FbTransaction::FbTransaction(QObject* owner) : QObject(owner) {}

FbTransaction::~FbTransaction() {
  // Drop runs before Detach, so the database still lists this transaction while it is being rolled
  // back.
  Drop();
  if (db_) db_->Detach(this);
}

void FbTransaction::SetDatabase(FbDatabase* db) {
  // Re-setting the same database is a no-op, so it is never detached and attached twice.
  if (db_ == db) return;
  if (db_) db_->Detach(this);
  db_ = db;
  if (db_) db_->Attach(this);
}

// If the rollback throws, the handle is only released and is still cleared, so tra_ never points
// at a dead transaction.
void FbTransaction::Drop() {
  if (!tra_) return;
  try {
    Status st;
    tra_->rollback(&st);
  } catch (const FbException&) {
    tra_->release();
  }
  tra_ = nullptr;
}

void FbTransaction::ForceEnd() {
  // Queries are closed before the handle goes, because their cursors live in this transaction.
  CloseQueries();
  Drop();
  EndOfMetadataChange();
}

void FbTransaction::SetActive(bool on) {
  // If the transaction is already in the requested state, nothing happens, so deactivating an
  // inactive one does not throw the way Rollback would.
  if (on == InTransaction()) return;
  if (on)
    StartTransaction();
  else
    Rollback();
}

void FbTransaction::StartTransaction() {
  if (!db_ || !db_->Connected()) throw EFirebirdError(QStringLiteral("Database not connected"));
  if (tra_) throw EFirebirdError(QStringLiteral("Transaction is active"));
  const WatchedRequest watched(db_);
  Guard([&] {
    Status st;
    IXpbBuilder* tpb = Util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    try {
      // Names are trimmed and case-insensitive, and blank entries are skipped. For example,
      // {"read_committed", " REC_VERSION", "nowait"} inserts three tags in that order.
      for (const QString& p : Params) {
        const QString name = p.trimmed().toLower();
        int tag = 0;
        if (name == QLatin1String("read_committed"))
          tag = isc_tpb_read_committed;
        else if (name == QLatin1String("rec_version"))
          tag = isc_tpb_rec_version;
        else if (name == QLatin1String("no_rec_version"))
          tag = isc_tpb_no_rec_version;
        else if (name == QLatin1String("nowait"))
          tag = isc_tpb_nowait;
        else if (name == QLatin1String("wait"))
          tag = isc_tpb_wait;
        else if (name == QLatin1String("read"))
          tag = isc_tpb_read;
        else if (name == QLatin1String("write"))
          tag = isc_tpb_write;
        else if (name == QLatin1String("concurrency"))
          tag = isc_tpb_concurrency;
        else if (name == QLatin1String("consistency"))
          tag = isc_tpb_consistency;
        else if (!name.isEmpty())
          throw EFirebirdError(
              QStringLiteral("Unknown transaction parameter '%1'").arg(p.trimmed()));
        // An unknown name throws EFirebirdError, which Guard does not catch. The catch below still
        // disposes the builder before that error leaves.
        if (tag) tpb->insertTag(&st, tag);
      }
      if (Mode == CommitMode::Autocommit) tpb->insertTag(&st, isc_tpb_autocommit);
      for (const QString& table : ProtectedWrite) {
        // Each table's lock_write string is followed by its protected tag, so every reservation is
        // a separate pair.
        tpb->insertString(&st, isc_tpb_lock_write, table.toLatin1().constData());
        tpb->insertTag(&st, isc_tpb_protected);
      }
      tra_ =
          db_->Attachment()->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
      // Recorded only after the server accepted the start, so ActiveMode reflects the running
      // transaction even if Mode changes later.
      startedMode_ = Mode;
    } catch (...) {
      tpb->dispose();
      throw;
    }
    tpb->dispose();
  });
}

void FbTransaction::CloseQueries() {
  // A dataset without its own transaction counts as using the database's DefaultTransaction.
  if (!db_) return;
  for (auto& q : db_->DataSets())
    if (q && (q->Transaction() ? q->Transaction() : db_->DefaultTransaction.data()) == this)
      q->Close();
}

void FbTransaction::EndOfMetadataChange() {
  // The flag is cleared before freeing, so a repeated call frees nothing more.
  if (!metadataChanged_) return;
  metadataChanged_ = false;
  if (db_) db_->FreeStatements();
}

void FbTransaction::Commit() {
  if (!tra_) throw EFirebirdError(QStringLiteral("Transaction is not active"));
  const WatchedRequest watched(db_);
  // Queries are closed before the commit. If the commit throws, tra_ stays set and
  // EndOfMetadataChange is skipped.
  CloseQueries();
  Guard([&] {
    Status st;
    tra_->commit(&st);
    tra_ = nullptr;
  });
  EndOfMetadataChange();
}

// Retaining keeps the same handle and its open cursors, so queries are left open.
void FbTransaction::CommitRetaining() {
  if (!tra_) throw EFirebirdError(QStringLiteral("Transaction is not active"));
  const WatchedRequest watched(db_);
  Guard([&] {
    Status st;
    tra_->commitRetaining(&st);
  });
  EndOfMetadataChange();
}

void FbTransaction::Rollback() {
  if (!tra_) throw EFirebirdError(QStringLiteral("Transaction is not active"));
  const WatchedRequest watched(db_);
  CloseQueries();
  Guard([&] {
    Status st;
    tra_->rollback(&st);
    tra_ = nullptr;
  });
  EndOfMetadataChange();
}

void FbTransaction::RollbackRetaining() {
  if (!tra_) throw EFirebirdError(QStringLiteral("Transaction is not active"));
  const WatchedRequest watched(db_);
  Guard([&] {
    Status st;
    tra_->rollbackRetaining(&st);
  });
  EndOfMetadataChange();
}
