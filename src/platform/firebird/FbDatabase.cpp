/*
 * Implements the connection. It opens an attachment from DatabaseName and the name=value Params,
 * closes it once the bound queries and transactions have let go of it, and caches prepared
 * statements by their SQL text. Queries and transactions register through Attach and Detach and
 * are held by QPointer, so one destroyed without detaching is skipped and later swept out. Close
 * and ForceClose free the kept statements and the queries' statements before they end transactions
 * and the attachment. Close lets a detach error escape; ForceClose releases the attachment locally
 * instead.
 */
#include "platform/firebird/FbDatabase.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <utility>

#include "platform/firebird/FbStatus.h"
#include "platform/firebird/FbWatchdog.h"

using namespace Firebird;
using namespace FbStatus;

namespace {

// The path goes to the client in the local 8-bit encoding, while the parameter values go as UTF-8.
QByteArray PathBytes(const QString& s) { return s.toLocal8Bit(); }

}  // namespace

FbDatabase::FbDatabase(QObject* owner) : QObject(owner) {}

FbDatabase::~FbDatabase() { ForceClose(); }

void FbDatabase::Attach(FbQuery* q) { queries_.emplace_back(q); }
void FbDatabase::Detach(FbQuery* q) {
  // Removes q along with any entry whose object has already been destroyed.
  std::erase_if(queries_, [q](const QPointer<FbQuery>& p) { return p.isNull() || p == q; });
}
void FbDatabase::Attach(FbTransaction* t) { transactions_.emplace_back(t); }
void FbDatabase::Detach(FbTransaction* t) {
  std::erase_if(transactions_,
                [t](const QPointer<FbTransaction>& p) { return p.isNull() || p == t; });
}

void FbDatabase::Open() {
  if (Connected()) return;
  // A new connection starts as not given up, whatever happened to the last one.
  gaveUpOnSilence_ = false;
  if (BeforeConnect) BeforeConnect();
  QString user, password, charset;
  for (const QString& line : Params) {
    if (line.trimmed().isEmpty()) continue;
    // A line without '=', or with a name other than the three known ones, throws before any
    // attempt to attach. Names match in any case, and values are kept untrimmed.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString name = line.left(eq).trimmed().toLower();
    const QString value = line.mid(eq + 1);
    if (eq >= 0 && name == QLatin1String("user_name"))
      user = value;
    else if (eq >= 0 && name == QLatin1String("password"))
      password = value;
    else if (eq >= 0 && name == QLatin1String("lc_ctype"))
      charset = value;
    else
      throw EFirebirdError(QStringLiteral("Unknown connection parameter '%1'").arg(line.trimmed()));
  }
  Guard([&] {
    Status st;
    // The parameter builder and the provider are released on every path, a failed attach included.
    // Empty values are left out of the parameter block. attachment_ is set only from
    // attachDatabase's return.
    IXpbBuilder* dpb = Util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    try {
      if (!user.isEmpty()) dpb->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
      if (!password.isEmpty())
        dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
      if (!charset.isEmpty())
        dpb->insertString(&st, isc_dpb_lc_ctype, charset.toUtf8().constData());
      IProvider* provider = Master()->getDispatcher();
      try {
        attachment_ = provider->attachDatabase(&st, PathBytes(DatabaseName).constData(),
                                               dpb->getBufferLength(&st), dpb->getBuffer(&st));
      } catch (...) {
        provider->release();
        throw;
      }
      provider->release();
    } catch (...) {
      dpb->dispose();
      throw;
    }
    dpb->dispose();
  });
  // Runs only after the attach returned; an exception from the attach skips it.
  if (AfterConnect) AfterConnect();
}

void FbDatabase::FreeStatements() {
  FreeKeptStatements();
  for (auto& q : queries_)
    if (q) q->FreeStatement();
}

// At most 32 statements stay cached; keeping a 33rd evicts one.
constexpr std::size_t kKeptStatements = 32;

// Leaves the struct empty and marked as not reused, so freeing it again does nothing.
void FbPreparedStatement::Free() {
  if (Output) Output->release();
  Output = nullptr;
  if (Statement) FreeHandle(Statement);
  Statement = nullptr;
  Buffer.clear();
  Fields.clear();
  Reused = false;
}

void FbDatabase::KeepStatement(const QString& sql, FbPreparedStatement&& statement) {
  kept_.push_back({sql, std::move(statement)});
  if (kept_.size() <= kKeptStatements) return;
  // Texts built with literal values come once and go: they leave before any text that
  // has been used again (a provider's statements), oldest first.
  auto victim =
      std::find_if(kept_.begin(), kept_.end(), [](const Kept& k) { return !k.statement.Reused; });
  // When every kept statement has been reused, the oldest one goes.
  if (victim == kept_.end()) victim = kept_.begin();
  victim->statement.Free();
  kept_.erase(victim);
}

// The first entry with exactly the same text is moved out and removed, so two queries never hold
// one statement. Marking it Reused shields it from early eviction when it is kept again.
bool FbDatabase::TakeStatement(const QString& sql, FbPreparedStatement& statement) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it)
    if (it->sql == sql) {
      statement = std::move(it->statement);
      statement.Reused = true;
      kept_.erase(it);
      return true;
    }
  return false;
}

void FbDatabase::FreeKeptStatements() {
  for (Kept& k : kept_) k.statement.Free();
  kept_.clear();
}

void FbDatabase::CloseDataSets() {
  for (auto& q : queries_)
    if (q) q->Close();
}

// Statements are freed first, then active transactions are rolled back, then the attachment is
// detached, because statements and transactions live on the attachment. When the detach fails its
// error escapes and attachment_ stays set.
void FbDatabase::Close() {
  if (!Connected()) return;
  FreeKeptStatements();
  for (auto& q : queries_)
    if (q) q->FreeStatement();
  for (auto& t : transactions_)
    if (t && t->InTransaction()) t->Rollback();
  Guard([&] {
    Status st;
    attachment_->detach(&st);
    attachment_ = nullptr;
  });
}

void FbDatabase::ForceClose() {
  FreeKeptStatements();
  for (auto& q : queries_)
    if (q) q->FreeStatement();
  for (auto& t : transactions_)
    if (t) t->Drop();
  DropAttachment(true);
}

// With force, a detach the server refuses still ends the attachment locally by releasing the
// interface. Without force, the error propagates and the attachment is kept.
void FbDatabase::DropAttachment(bool force) {
  if (!attachment_) return;
  try {
    Status st;
    attachment_->detach(&st);
    attachment_ = nullptr;
  } catch (const FbException&) {
    if (!force) throw;
    attachment_->release();
    attachment_ = nullptr;
  }
}
