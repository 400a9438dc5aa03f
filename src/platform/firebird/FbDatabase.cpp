#include "platform/firebird/FbDatabase.h"

#include <firebird/Interface.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <utility>

#include "platform/Clock.h"
#include "platform/Win1252.h"
#include "platform/firebird/FbConvert.h"
#include "platform/firebird/FbSqlScanner.h"
#include "platform/firebird/FbStatus.h"

using namespace Firebird;
using namespace FbStatus;

namespace {

constexpr unsigned kCharsetWin1252 = 53;
constexpr unsigned kCharsetOctets = 1;
constexpr qsizetype kMaxVarying = 32765;  // the longest VARCHAR value in bytes
const QDate kIscBaseDate(1858, 11, 17);

QByteArray PathBytes(const QString& s) { return s.toLocal8Bit(); }

QVariant ReadScaled(qint64 v, int scale) {
  if (scale == 0) return QVariant(v);
  return QVariant(FbConvert::ScaledToDouble(v, scale));
}

QDate DecodeDate(ISC_DATE d) { return kIscBaseDate.addDays(d); }
QTime DecodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }
ISC_DATE EncodeDate(const QDate& d) { return ISC_DATE(kIscBaseDate.daysTo(d)); }
ISC_TIME EncodeTime(const QTime& t, int subMs) {
  return ISC_TIME(t.msecsSinceStartOfDay()) * 10 + ISC_TIME(std::clamp(subMs, 0, 9));
}

constexpr std::size_t kSpareStatements = 16;

int BytesPerChar(unsigned charset) {
  switch (charset & 0xFF) {
    case 3:
      return 3;  // UNICODE_FSS
    case 4:
      return 4;  // UTF8
    default:
      return 1;
  }
}

}  // namespace

// ---------------------------------------------------------------- database

FbDatabase::FbDatabase(QObject* owner) : QObject(owner) {}

FbDatabase::~FbDatabase() { ForceClose(); }

void FbDatabase::Attach(FbQuery* q) { queries_.emplace_back(q); }
void FbDatabase::Detach(FbQuery* q) {
  std::erase_if(queries_, [q](const QPointer<FbQuery>& p) { return p.isNull() || p == q; });
}
void FbDatabase::Attach(FbTransaction* t) { transactions_.emplace_back(t); }
void FbDatabase::Detach(FbTransaction* t) {
  std::erase_if(transactions_,
                [t](const QPointer<FbTransaction>& p) { return p.isNull() || p == t; });
}

void FbDatabase::Open() {
  if (Connected()) return;
  if (BeforeConnect) BeforeConnect();
  QString user, password, charset;
  for (const QString& line : Params) {
    if (line.trimmed().isEmpty()) continue;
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
  if (AfterConnect) AfterConnect();
}

void FbDatabase::FreeStatements() {
  FreeSpareStatements();
  for (auto& q : queries_)
    if (q) q->FreeStatement();
}

void FbDatabase::KeepStatement(const QString& sql, IStatement* stmt) {
  spares_.push_back({sql, stmt});
  if (spares_.size() > kSpareStatements) {
    FreeHandle(spares_.front().stmt);
    spares_.erase(spares_.begin());
  }
}

IStatement* FbDatabase::TakeStatement(const QString& sql) {
  for (auto it = spares_.begin(); it != spares_.end(); ++it)
    if (it->sql == sql) {
      IStatement* stmt = it->stmt;
      spares_.erase(it);
      return stmt;
    }
  return nullptr;
}

void FbDatabase::FreeSpareStatements() {
  for (const Spare& s : spares_) FreeHandle(s.stmt);
  spares_.clear();
}

void FbDatabase::CloseDataSets() {
  for (auto& q : queries_)
    if (q) q->Close();
}

void FbDatabase::Close() {
  if (!Connected()) return;
  FreeSpareStatements();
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
  FreeSpareStatements();
  for (auto& q : queries_)
    if (q) q->FreeStatement();
  for (auto& t : transactions_)
    if (t) t->Drop();
  DropAttachment(true);
}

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

// ---------------------------------------------------------------- query

struct FbQuery::Impl {
  IStatement* stmt = nullptr;
  IResultSet* cursor = nullptr;
  IMessageMetadata* outMeta = nullptr;
  std::vector<unsigned char> outBuf;
  IAttachment* preparedOn = nullptr;
  bool isSelect = false;
  bool isDdl = false;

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
  void ReleaseStatement() {
    if (IStatement* s = Surrender()) FreeHandle(s);
  }
  // Hands the prepared statement over, keeping nothing of it.
  IStatement* Surrender() {
    ReleaseCursor();
    if (outMeta) outMeta->release();
    outMeta = nullptr;
    IStatement* s = std::exchange(stmt, nullptr);
    preparedOn = nullptr;
    return s;
  }

  // Statements prepared for earlier texts of this query, so that a query switching between
  // a few texts (a provider writing row after row) prepares each only once.
  struct Cached {
    QString sql;
    IStatement* stmt;
    IMessageMetadata* outMeta;
    std::vector<unsigned char> outBuf;
    IAttachment* preparedOn;
    bool isSelect;
    bool isDdl;
    std::vector<FbField> fields;
  };
  static constexpr std::size_t kCacheSize = 16;
  std::deque<Cached> cache;

  void Stash(const QString& sql, std::vector<FbField>& fields) {
    ReleaseCursor();
    if (!stmt) return;
    cache.push_back(
        {sql, stmt, outMeta, std::move(outBuf), preparedOn, isSelect, isDdl, std::move(fields)});
    stmt = nullptr;
    outMeta = nullptr;
    preparedOn = nullptr;
    if (cache.size() > kCacheSize) {
      Restore(0);
      ReleaseStatement();
    }
  }
  void Restore(std::size_t i, std::vector<FbField>* fields = nullptr) {
    Cached& c = cache[i];
    stmt = c.stmt;
    outMeta = c.outMeta;
    outBuf = std::move(c.outBuf);
    preparedOn = c.preparedOn;
    isSelect = c.isSelect;
    isDdl = c.isDdl;
    if (fields) *fields = std::move(c.fields);
    cache.erase(cache.begin() + std::ptrdiff_t(i));
  }
  bool Take(const QString& sql, std::vector<FbField>& fields) {
    for (std::size_t i = 0; i < cache.size(); ++i)
      if (cache[i].sql == sql) {
        Restore(i, &fields);
        return true;
      }
    return false;
  }
  void FreeAll() {
    ReleaseStatement();
    while (!cache.empty()) {
      Restore(0);
      ReleaseStatement();
    }
  }
};

FbQuery::FbQuery(QObject* owner) : QObject(owner), impl_(std::make_unique<Impl>()) {}

FbQuery::~FbQuery() {
  if (db_ && impl_->stmt && impl_->preparedOn == db_->Attachment())
    db_->KeepStatement(preparedSql_, impl_->Surrender());
  impl_->FreeAll();
  if (db_) db_->Detach(this);
}

void FbQuery::SetDatabase(FbDatabase* db) {
  if (db_ == db) return;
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
  if (sql == sql_) return;
  Close();
  impl_->Stash(sql_, fields_);
  fields_.clear();
  impl_->Take(sql, fields_);
  sql_ = sql;
  executed_ = false;
  FbScannedSql scanned = ScanSqlParameters(sql);
  preparedSql_ = std::move(scanned.Text);
  paramOrder_ = std::move(scanned.Names);
  // One parameter per name; a name the previous text had keeps its value.
  std::vector<FbParam> old = std::move(params_);
  params_.clear();
  for (const QString& name : paramOrder_) {
    auto same = [&](const FbParam& p) { return p.Name.compare(name, Qt::CaseInsensitive) == 0; };
    if (std::any_of(params_.begin(), params_.end(), same)) continue;
    FbParam p;
    p.Name = name;
    auto prev = std::find_if(old.begin(), old.end(), same);
    if (prev != old.end()) p.Value = prev->Value;
    params_.push_back(p);
  }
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

void FbQuery::FreeStatement() {
  active_ = false;
  eof_ = true;
  executed_ = false;
  impl_->FreeAll();
}

void FbQuery::Close() {
  impl_->ReleaseCursor();
  active_ = false;
  eof_ = true;
}

void FbQuery::Prepare() {
  if (!db_) throw Exception(QStringLiteral("Database not assigned"));
  db_->Open();
  FbTransaction* tr = tr_ ? tr_.data() : db_->DefaultTransaction.data();
  if (!tr) throw Exception(QStringLiteral("Transaction not assigned"));
  if (!tr->InTransaction()) tr->StartTransaction();
  if (impl_->stmt && impl_->preparedOn == db_->Attachment()) return;
  impl_->ReleaseStatement();
  fields_.clear();
  const QByteArray text = Win1252::Encode(preparedSql_);
  Guard([&] {
    Status st;
    impl_->stmt = db_->TakeStatement(preparedSql_);
    if (!impl_->stmt)
      impl_->stmt =
          db_->Attachment()->prepare(&st, tr->Handle(), text.size(), text.constData(),
                                     SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
    impl_->preparedOn = db_->Attachment();
    const unsigned type = impl_->stmt->getType(&st);
    impl_->isSelect = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    impl_->isDdl = type == isc_info_sql_stmt_ddl;
    IMessageMetadata* out = impl_->stmt->getOutputMetadata(&st);
    if (out->getCount(&st) == 0) {
      out->release();
      return;
    }
    impl_->outMeta = out;
    impl_->outBuf.assign(out->getMessageLength(&st), 0);
    fields_.clear();
    const unsigned count = out->getCount(&st);
    for (unsigned i = 0; i < count; ++i) {
      FieldDef d;
      d.Name = Win1252::Decode(out->getAlias(&st, i));
      d.Relation = Win1252::Decode(out->getRelation(&st, i));
      const QString col = Win1252::Decode(out->getField(&st, i));
      d.Origin = d.Relation.isEmpty() ? QString() : d.Relation + QLatin1Char('.') + col;
      d.Required = !out->isNullable(&st, i);
      d.Scale = out->getScale(&st, i);
      const unsigned len = out->getLength(&st, i);
      switch (out->getType(&st, i)) {
        case SQL_TEXT:
        case SQL_VARYING:
          d.Type = FieldType::String;
          d.Size = int(len) / BytesPerChar(out->getCharSet(&st, i));
          break;
        case SQL_SHORT:
          d.Type = d.Scale ? FieldType::BCD : FieldType::SmallInt;
          break;
        case SQL_LONG:
          d.Type = d.Scale ? FieldType::BCD : FieldType::Integer;
          break;
        case SQL_INT64:
          d.Type = d.Scale ? FieldType::BCD : FieldType::LargeInt;
          break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
          d.Type = FieldType::Float;
          break;
        case SQL_TIMESTAMP:
          d.Type = FieldType::DateTime;
          break;
        case SQL_TYPE_DATE:
          d.Type = FieldType::Date;
          break;
        case SQL_TYPE_TIME:
          d.Type = FieldType::Time;
          break;
        case SQL_BLOB:
          d.Type = out->getSubType(&st, i) == 1 ? FieldType::Memo : FieldType::Blob;
          break;
        case SQL_BOOLEAN:
          d.Type = FieldType::Boolean;
          break;
        default:
          d.Type = FieldType::Unknown;
          break;
      }
      FbField f;
      f.def_ = d;
      f.required_ = d.Required;
      fields_.push_back(f);
    }
  });
}

void FbQuery::BuildInput(std::vector<unsigned char>& buffer, IMessageMetadata*& meta) {
  meta = nullptr;
  if (paramOrder_.empty()) return;
  Guard([&] {
    Status st;
    IMessageMetadata* in = impl_->stmt->getInputMetadata(&st);
    IMetadataBuilder* b = nullptr;
    try {
      b = in->getBuilder(&st);
      const unsigned count = in->getCount(&st);
      std::vector<QByteArray> texts(count);
      std::vector<const QVariant*> values(count, nullptr);
      std::vector<int> subMs(count, 0);
      std::vector<std::optional<qint64>> scaled(count);
      for (unsigned i = 0; i < count && i < paramOrder_.size(); ++i) {
        const FbParam& p = ParamByName(paramOrder_[i]);
        values[i] = &p.Value;
        subMs[i] = p.SubMillisecond;
        const QVariant& v = *values[i];
        if (v.isNull()) continue;
        switch (v.typeId()) {
          case QMetaType::Int:
          case QMetaType::UInt:
          case QMetaType::LongLong:
          case QMetaType::ULongLong:
            b->setType(&st, i, SQL_INT64);
            b->setLength(&st, i, sizeof(ISC_INT64));
            b->setScale(&st, i, 0);
            break;
          case QMetaType::Double:
          case QMetaType::Float: {
            // A scaled integer column takes the value in its own type, so the server
            // compares the decimal that was read rather than a double near it.
            const unsigned described = in->getType(&st, i) & ~1u;
            const int scale = in->getScale(&st, i);
            if (scale < 0 &&
                (described == SQL_SHORT || described == SQL_LONG || described == SQL_INT64)) {
              const auto x = FbConvert::DoubleToScaled(v.toDouble(), scale);
              if (!x)
                throw EFirebirdError(QStringLiteral("Value %1 out of range for parameter '%2'")
                                         .arg(v.toString(), paramOrder_[i]));
              scaled[i] = *x;
              b->setType(&st, i, SQL_INT64);
              b->setLength(&st, i, sizeof(ISC_INT64));
              b->setScale(&st, i, scale);
              break;
            }
            b->setType(&st, i, SQL_DOUBLE);
            b->setLength(&st, i, sizeof(double));
            b->setScale(&st, i, 0);
            break;
          }
          case QMetaType::Bool:
            b->setType(&st, i, SQL_BOOLEAN);
            b->setLength(&st, i, sizeof(FB_BOOLEAN));
            break;
          case QMetaType::QByteArray:
            // Raw bytes: no character set conversion.
            texts[i] = v.toByteArray();
            if (texts[i].size() > kMaxVarying)
              throw EFirebirdError(
                  QStringLiteral("Value too long for a parameter (%1 bytes)").arg(texts[i].size()));
            b->setType(&st, i, SQL_VARYING);
            b->setLength(&st, i, unsigned(std::max<qsizetype>(texts[i].size(), 1)));
            b->setCharSet(&st, i, kCharsetOctets);
            break;
          case QMetaType::QDateTime:
            b->setType(&st, i, SQL_TIMESTAMP);
            b->setLength(&st, i, sizeof(ISC_TIMESTAMP));
            break;
          case QMetaType::QDate:
            b->setType(&st, i, SQL_TYPE_DATE);
            b->setLength(&st, i, sizeof(ISC_DATE));
            break;
          case QMetaType::QTime:
            b->setType(&st, i, SQL_TYPE_TIME);
            b->setLength(&st, i, sizeof(ISC_TIME));
            break;
          default:
            texts[i] = Win1252::Encode(v.toString());
            if (texts[i].size() > kMaxVarying)
              throw EFirebirdError(
                  QStringLiteral("Value too long for a parameter (%1 bytes)").arg(texts[i].size()));
            b->setType(&st, i, SQL_VARYING);
            b->setLength(&st, i, unsigned(std::max<qsizetype>(texts[i].size(), 1)));
            b->setCharSet(&st, i, kCharsetWin1252);
            break;
        }
      }
      meta = b->getMetadata(&st);
      b->release();
      b = nullptr;
      in->release();
      in = nullptr;
      buffer.assign(meta->getMessageLength(&st), 0);
      for (unsigned i = 0; i < count; ++i) {
        unsigned char* data = buffer.data() + meta->getOffset(&st, i);
        auto* null = reinterpret_cast<short*>(buffer.data() + meta->getNullOffset(&st, i));
        const QVariant* v = values[i];
        if (!v || v->isNull()) {
          *null = -1;
          continue;
        }
        *null = 0;
        switch (meta->getType(&st, i)) {
          case SQL_INT64: {
            const ISC_INT64 x = scaled[i] ? *scaled[i] : v->toLongLong();
            std::memcpy(data, &x, sizeof x);
            break;
          }
          case SQL_BOOLEAN: {
            const FB_BOOLEAN x = v->toBool() ? FB_TRUE : FB_FALSE;
            std::memcpy(data, &x, sizeof x);
            break;
          }
          case SQL_DOUBLE: {
            const double x = v->toDouble();
            std::memcpy(data, &x, sizeof x);
            break;
          }
          case SQL_TIMESTAMP: {
            const QDateTime dt = v->toDateTime();
            ISC_TIMESTAMP ts{EncodeDate(dt.date()), EncodeTime(dt.time(), subMs[i])};
            std::memcpy(data, &ts, sizeof ts);
            break;
          }
          case SQL_TYPE_DATE: {
            const ISC_DATE x = EncodeDate(v->toDate());
            std::memcpy(data, &x, sizeof x);
            break;
          }
          case SQL_TYPE_TIME: {
            const ISC_TIME x = EncodeTime(v->toTime(), subMs[i]);
            std::memcpy(data, &x, sizeof x);
            break;
          }
          default: {
            const QByteArray& t = texts[i];
            const ISC_USHORT len = ISC_USHORT(t.size());
            std::memcpy(data, &len, sizeof len);
            std::memcpy(data + sizeof len, t.constData(), size_t(t.size()));
            break;
          }
        }
      }
    } catch (...) {
      if (b) b->release();
      if (in) in->release();
      if (meta) meta->release();
      meta = nullptr;
      throw;
    }
  });
}

void FbQuery::Open() {
  Close();
  Prepare();
  FbTransaction* tr = tr_ ? tr_.data() : db_->DefaultTransaction.data();
  std::vector<unsigned char> inBuf;
  IMessageMetadata* inMeta = nullptr;
  BuildInput(inBuf, inMeta);
  try {
    Guard([&] {
      Status st;
      if (!impl_->outMeta) throw EFirebirdError(QStringLiteral("Statement returns no rows"));
      impl_->cursor = impl_->stmt->openCursor(&st, tr->Handle(), inMeta,
                                              inMeta ? inBuf.data() : nullptr, impl_->outMeta, 0);
    });
  } catch (...) {
    if (inMeta) inMeta->release();
    throw;
  }
  if (inMeta) inMeta->release();
  active_ = true;
  eof_ = false;
  executed_ = false;
  FetchRow();
  emptyAtOpen_ = eof_;
}

void FbQuery::Next() {
  if (!active_ || eof_) return;
  FetchRow();
}

void FbQuery::FetchRow() {
  const bool row = Guard([&] {
    Status st;
    return impl_->cursor->fetchNext(&st, impl_->outBuf.data()) == IStatus::RESULT_OK;
  });
  if (!row) {
    eof_ = true;
    for (auto& f : fields_) {
      f.value_ = QVariant();
      f.subMs_ = 0;
    }
    return;
  }
  ReadRow();
}

// The fields take the values of the row in the output buffer.
void FbQuery::ReadRow() {
  Guard([&] {
    Status st;
    IMessageMetadata* m = impl_->outMeta;
    FbTransaction* tr = tr_ ? tr_.data() : db_->DefaultTransaction.data();
    for (unsigned i = 0; i < fields_.size(); ++i) {
      FbField& f = fields_[i];
      f.subMs_ = 0;
      const unsigned char* data = impl_->outBuf.data() + m->getOffset(&st, i);
      if (*reinterpret_cast<const short*>(impl_->outBuf.data() + m->getNullOffset(&st, i))) {
        f.value_ = QVariant();
        continue;
      }
      const int scale = f.def_.Scale;
      switch (m->getType(&st, i)) {
        case SQL_TEXT:
          f.value_ = Win1252::Decode(
              QByteArray(reinterpret_cast<const char*>(data), int(m->getLength(&st, i))));
          break;
        case SQL_VARYING: {
          ISC_USHORT len;
          std::memcpy(&len, data, sizeof len);
          f.value_ =
              Win1252::Decode(QByteArray(reinterpret_cast<const char*>(data + sizeof len), len));
          break;
        }
        case SQL_SHORT: {
          ISC_SHORT v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = scale ? ReadScaled(v, scale) : QVariant(int(v));
          break;
        }
        case SQL_LONG: {
          ISC_LONG v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = scale ? ReadScaled(v, scale) : QVariant(int(v));
          break;
        }
        case SQL_INT64: {
          ISC_INT64 v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = ReadScaled(v, scale);
          break;
        }
        case SQL_FLOAT: {
          float v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = double(v);
          break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
          double v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = v;
          break;
        }
        case SQL_TIMESTAMP: {
          ISC_TIMESTAMP v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = Clock::WallClock(DecodeDate(v.timestamp_date), DecodeTime(v.timestamp_time));
          f.subMs_ = int(v.timestamp_time % 10);
          break;
        }
        case SQL_TYPE_DATE: {
          ISC_DATE v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = DecodeDate(v);
          break;
        }
        case SQL_TYPE_TIME: {
          ISC_TIME v;
          std::memcpy(&v, data, sizeof v);
          f.value_ = DecodeTime(v);
          f.subMs_ = int(v % 10);
          break;
        }
        case SQL_BOOLEAN:
          f.value_ = bool(*data);
          break;
        case SQL_BLOB: {
          ISC_QUAD id;
          std::memcpy(&id, data, sizeof id);
          IBlob* blob = db_->Attachment()->openBlob(&st, tr->Handle(), &id, 0, nullptr);
          QByteArray bytes;
          try {
            char chunk[32768];
            for (;;) {
              unsigned got = 0;
              const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
              if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                bytes.append(chunk, int(got));
              else
                break;
            }
            blob->close(&st);
          } catch (...) {
            blob->release();
            throw;
          }
          f.value_ =
              f.def_.Type == FieldType::Memo ? QVariant(Win1252::Decode(bytes)) : QVariant(bytes);
          break;
        }
        default:
          f.value_ = QVariant();
          break;
      }
    }
  });
}

void FbQuery::ExecSQL() {
  Close();
  Prepare();
  FbTransaction* tr = tr_ ? tr_.data() : db_->DefaultTransaction.data();
  std::vector<unsigned char> inBuf;
  IMessageMetadata* inMeta = nullptr;
  BuildInput(inBuf, inMeta);
  try {
    Guard([&] {
      Status st;
      impl_->stmt->execute(&st, tr->Handle(), inMeta, inMeta ? inBuf.data() : nullptr,
                           impl_->isSelect ? nullptr : impl_->outMeta,
                           impl_->isSelect ? nullptr : impl_->outBuf.data());
    });
    executed_ = true;
    rowsAffected_ = -1;
    if (impl_->isDdl) tr->metadataChanged_ = true;
    if (!impl_->isSelect && impl_->outMeta) ReadRow();
  } catch (...) {
    if (inMeta) inMeta->release();
    throw;
  }
  if (inMeta) inMeta->release();
}

int FbQuery::RowsAffected() const {
  if (!executed_ || !impl_->stmt) return 0;
  if (rowsAffected_ < 0)
    Guard([&] {
      Status st;
      rowsAffected_ = int(impl_->stmt->getAffectedRecords(&st));
    });
  return rowsAffected_;
}
