/*
 * Runs one SQL text against a database inside a transaction. SetSQL turns :name markers into ? and
 * builds one parameter per name. Prepare connects and starts the transaction, then reuses a
 * statement already prepared on the current attachment, takes one the database kept for the same
 * text, or prepares a new one. Open and ExecSQL build the input message from the parameters in
 * marker order, and rows are fetched one at a time into the fields. Stash hands a prepared
 * statement back to the database when the text changes or the query is destroyed.
 */
#include "platform/firebird/FbQuery.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <utility>

#include "platform/Win1252.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbMessage.h"
#include "platform/firebird/FbSqlScanner.h"
#include "platform/firebird/FbStatus.h"
#include "platform/firebird/FbWatchdog.h"

using namespace Firebird;
using namespace FbStatus;

namespace {

// Input metadata released whatever way the call ends.
struct InputMessage {
  IMessageMetadata* meta = nullptr;
  std::vector<unsigned char> buffer;
  InputMessage() = default;
  InputMessage(const InputMessage&) = delete;
  InputMessage& operator=(const InputMessage&) = delete;
  ~InputMessage() {
    if (meta) meta->release();
  }
  // Data is null when no metadata was built, so a statement without parameters gets no input
  // buffer.
  unsigned char* Data() { return meta ? buffer.data() : nullptr; }
};

}  // namespace

struct FbQuery::Impl {
  FbPreparedStatement cur;
  IResultSet* cursor = nullptr;
  IAttachment* preparedOn = nullptr;

  // When close throws, the cursor is released instead. Either way the pointer is dropped, so no
  // second close is tried.
  void ReleaseCursor() {
    if (!cursor) return;
    try {
      Status st;
      cursor->close(&st);
    } catch (const FbException&) {
      cursor->release();
    }
    cursor = nullptr;
  }
  void FreeStatement() {
    ReleaseCursor();
    cur.Free();
    preparedOn = nullptr;
  }
};

FbQuery::FbQuery(QObject* owner) : QObject(owner), impl_(std::make_unique<Impl>()) {}

// Stash runs while the database is still attached, so the statement can be handed to it.
FbQuery::~FbQuery() {
  Stash();
  if (db_) db_->Detach(this);
}

void FbQuery::SetDatabase(FbDatabase* db) {
  if (db_ == db) return;
  // The statement belongs to the old database's attachment, so it is freed, not stashed.
  FreeStatement();
  if (db_) db_->Detach(this);
  db_ = db;
  if (db_) db_->Attach(this);
}

void FbQuery::SetTransaction(FbTransaction* tr) {
  Close();
  tr_ = tr;
}

void FbQuery::SetSQL(const QString& sql) {
  // Setting the same text keeps the prepared statement and the parameter values.
  if (sql == sql_) return;
  Close();
  // Stash runs while preparedSql_ still holds the old text, so the statement is kept under that
  // text.
  Stash();
  sql_ = sql;
  executed_ = false;
  FbScannedSql scanned = ScanSqlParameters(sql);
  preparedSql_ = std::move(scanned.Text);
  paramOrder_ = std::move(scanned.Names);
  // One parameter per name; a name the previous text had keeps its value.
  std::vector<FbParam> old = std::move(params_);
  params_.clear();
  // Names compare case-insensitively, so :ID and :id share one parameter. paramOrder_ keeps both
  // markers, so OrderedParams sends that value twice.
  for (const QString& name : paramOrder_) {
    auto same = [&](const FbParam& p) { return p.Name.compare(name, Qt::CaseInsensitive) == 0; };
    if (std::any_of(params_.begin(), params_.end(), same)) continue;
    FbParam p;
    p.Name = name;
    auto prev = std::find_if(old.begin(), old.end(), same);
    if (prev != old.end()) p.Value = prev->Value;
    params_.push_back(p);
  }
  TakeKept();
}

void FbQuery::Stash() {
  impl_->ReleaseCursor();
  // Only a statement prepared on the current attachment is kept; one from an earlier connection is
  // freed.
  if (impl_->cur.Statement && db_ && impl_->preparedOn == db_->Attachment()) {
    // Row values are cleared before the fields go with the statement, so only the definitions are
    // kept.
    FbMessage::ClearRow(fields_);
    impl_->cur.Fields = std::move(fields_);
    db_->KeepStatement(preparedSql_, std::exchange(impl_->cur, {}));
    impl_->preparedOn = nullptr;
  } else {
    impl_->FreeStatement();
  }
  fields_.clear();
}

bool FbQuery::TakeKept() {
  // Needs a connected database. On success, fields_ take the kept definitions and the statement
  // counts as prepared on the current attachment.
  if (!db_ || !db_->Connected() || !db_->TakeStatement(preparedSql_, impl_->cur)) return false;
  fields_ = std::move(impl_->cur.Fields);
  impl_->cur.Fields.clear();
  impl_->preparedOn = db_->Attachment();
  return true;
}

FbParam& FbQuery::ParamByName(const QString& name) {
  for (auto& p : params_)
    if (p.Name.compare(name, Qt::CaseInsensitive) == 0) return p;
  throw Exception(QStringLiteral("Parameter '%1' not found").arg(name));
}

FbField* FbQuery::FindField(const QString& name) {
  for (auto& f : fields_)
    if (f.def_.Name.compare(name, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

FbField& FbQuery::FieldByName(const QString& name) {
  if (FbField* f = FindField(name)) return *f;
  throw Exception(QStringLiteral("Field '%1' not found").arg(name));
}

// Returns one pointer per ? in text order, pointing into params_, so the pointers hold only until
// params_ changes.
std::vector<const FbParam*> FbQuery::OrderedParams() {
  std::vector<const FbParam*> out;
  out.reserve(paramOrder_.size());
  for (const QString& name : paramOrder_) out.push_back(&ParamByName(name));
  return out;
}

void FbQuery::FreeStatement() {
  active_ = false;
  eof_ = true;
  executed_ = false;
  impl_->FreeStatement();
}

void FbQuery::Close() {
  impl_->ReleaseCursor();
  active_ = false;
  eof_ = true;
}

void FbQuery::Prepare() {
  if (!db_) throw Exception(QStringLiteral("Database not assigned"));
  db_->Open();
  // With no transaction set, the database's default transaction is used.
  FbTransaction* tr = tr_ ? tr_.data() : db_->DefaultTransaction.data();
  if (!tr) throw Exception(QStringLiteral("Transaction not assigned"));
  if (!tr->InTransaction()) tr->StartTransaction();
  // If the statement is already prepared on this attachment, nothing is needed beyond starting the
  // transaction.
  if (impl_->cur.Statement && impl_->preparedOn == db_->Attachment()) return;
  impl_->FreeStatement();
  fields_.clear();
  if (TakeKept()) return;
  const QByteArray text = Win1252::Encode(preparedSql_);
  Guard([&] {
    Status st;
    FbPreparedStatement& p = impl_->cur;
    p.Statement = db_->Attachment()->prepare(&st, tr->Handle(), text.size(), text.constData(),
                                             SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
    impl_->preparedOn = db_->Attachment();
    const unsigned type = p.Statement->getType(&st);
    // IsSelect decides in ExecSQL whether output is left unread, and IsDdl makes ExecSQL mark the
    // transaction's metadata as changed.
    p.IsSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    p.IsDdl = type == isc_info_sql_stmt_ddl;
    IMessageMetadata* out = p.Statement->getOutputMetadata(&st);
    // A statement without output columns keeps Output null: Open rejects it, and ExecSQL passes
    // the null on.
    if (out->getCount(&st) == 0) {
      out->release();
      return;
    }
    p.Output = out;
    p.Buffer.assign(out->getMessageLength(&st), 0);
    fields_ = FbMessage::Describe(out);
  });
}

void FbQuery::Open() {
  Close();
  // The watched request is held for the whole call, covering prepare, open and the first fetch.
  const WatchedRequest watched(db_);
  Prepare();
  FbTransaction* tr = tr_ ? tr_.data() : db_->DefaultTransaction.data();
  InputMessage in;
  in.meta = FbMessage::BuildInput(impl_->cur.Statement, OrderedParams(), in.buffer);
  Guard([&] {
    Status st;
    if (!impl_->cur.Output) throw EFirebirdError(QStringLiteral("Statement returns no rows"));
    impl_->cursor = impl_->cur.Statement->openCursor(&st, tr->Handle(), in.meta, in.Data(),
                                                     impl_->cur.Output, 0);
  });
  active_ = true;
  eof_ = false;
  executed_ = false;
  FetchRow();
  // IsEmpty reports whether the first fetch found nothing, not whether the cursor has since
  // reached its end.
  emptyAtOpen_ = eof_;
}

void FbQuery::Next() {
  if (!active_ || eof_) return;
  const WatchedRequest watched(db_);
  FetchRow();
}

void FbQuery::FetchRow() {
  const bool row = Guard([&] {
    Status st;
    return impl_->cursor->fetchNext(&st, impl_->cur.Buffer.data()) == IStatus::RESULT_OK;
  });
  // Anything other than a full row ends the cursor and clears the values.
  if (!row) {
    eof_ = true;
    FbMessage::ClearRow(fields_);
    return;
  }
  ReadRow();
}

// The fields take the values of the row in the output buffer.
void FbQuery::ReadRow() {
  FbTransaction* tr = tr_ ? tr_.data() : db_->DefaultTransaction.data();
  FbMessage::ReadRow(impl_->cur.Output, impl_->cur.Buffer.data(), fields_, db_->Attachment(),
                     tr->Handle());
}

void FbQuery::ExecSQL() {
  Close();
  const WatchedRequest watched(db_);
  Prepare();
  FbTransaction* tr = tr_ ? tr_.data() : db_->DefaultTransaction.data();
  InputMessage in;
  in.meta = FbMessage::BuildInput(impl_->cur.Statement, OrderedParams(), in.buffer);
  const FbPreparedStatement& p = impl_->cur;
  // For a select no output message is passed, so no row is read. Other statements with output
  // columns, such as ones with RETURNING, get their values in the buffer, and ReadRow copies them
  // to the fields.
  Guard([&] {
    Status st;
    p.Statement->execute(&st, tr->Handle(), in.meta, in.Data(), p.IsSelect ? nullptr : p.Output,
                         p.IsSelect ? nullptr : impl_->cur.Buffer.data());
  });
  executed_ = true;
  // A value of -1 means the count has not been asked for yet; RowsAffected fetches it on first
  // use.
  rowsAffected_ = -1;
  if (p.IsDdl) tr->metadataChanged_ = true;
  if (!p.IsSelect && p.Output) ReadRow();
}

// Returns zero before any ExecSQL or without a statement. Otherwise the count is cached in the
// mutable member until the next ExecSQL resets it.
int FbQuery::RowsAffected() const {
  if (!executed_ || !impl_->cur.Statement) return 0;
  if (rowsAffected_ < 0) {
    const WatchedRequest watched(db_);
    Guard([&] {
      Status st;
      rowsAffected_ = int(impl_->cur.Statement->getAffectedRecords(&st));
    });
  }
  return rowsAffected_;
}
