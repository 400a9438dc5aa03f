#include "platform/dataset/ClientDataSet.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

namespace {

const QDate kDelphiDayZero(1899, 12, 30);  // the date part of a time-only date-time

bool IsNullish(const QVariant& v) {
  if (v.isNull()) return true;
  switch (v.typeId()) {
    case QMetaType::QDateTime:
      return !v.toDateTime().isValid();
    case QMetaType::QDate:
      return !v.toDate().isValid();
    case QMetaType::QTime:
      return !v.toTime().isValid();
    default:
      return false;
  }
}

bool Same(const QVariant& a, const QVariant& b) {
  const bool an = IsNullish(a), bn = IsNullish(b);
  if (an || bn) return an == bn;
  return a == b;
}

bool IsString(const QVariant& v) { return v.typeId() == QMetaType::QString; }

bool IsNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void BadConversion(const QVariant& v, const QString& what) {
  throw Exception(QStringLiteral("'%1' is not a valid %2").arg(v.toString(), what));
}

qint64 ToInt64(const QVariant& v) {
  if (IsString(v)) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok) BadConversion(v, QStringLiteral("integer value"));
    return n;
  }
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
    return std::llround(v.toDouble());
  if (IsNumber(v)) return v.toLongLong();
  BadConversion(v, QStringLiteral("integer value"));
}

double ToDouble(const QVariant& v) {
  if (IsString(v)) {
    QString t = v.toString().trimmed();
    t.replace(FormatSettings().DecimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok) BadConversion(v, QStringLiteral("floating point value"));
    return d;
  }
  if (IsNumber(v)) return v.toDouble();
  BadConversion(v, QStringLiteral("floating point value"));
}

QDateTime ToDateTime(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDateTime:
      return v.toDateTime();
    case QMetaType::QDate:
      return Clock::WallClock(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
      return Clock::WallClock(kDelphiDayZero, v.toTime());
    case QMetaType::QString: {
      const QString t = v.toString().trimmed();
      const qsizetype blank = t.indexOf(QLatin1Char(' '));
      const auto date = TryStrToDate(blank < 0 ? t : t.left(blank));
      QTime time(0, 0);
      if (blank >= 0) {
        const QString tt = t.mid(blank + 1).trimmed();
        time = QTime::fromString(tt, QStringLiteral("H:m:s"));
        if (!time.isValid()) time = QTime::fromString(tt, QStringLiteral("H:m"));
      }
      if (!date || !time.isValid()) BadConversion(v, QStringLiteral("date and time"));
      return Clock::WallClock(*date, time);
    }
    default:
      BadConversion(v, QStringLiteral("date and time"));
  }
}

QVariant ConvertTo(TFieldType type, const QVariant& v, const QString& fieldName) {
  if (IsNullish(v)) return {};
  switch (type) {
    case TFieldType::String:
    case TFieldType::Memo:
      if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
      return v.toString();
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt: {
      if (IsString(v) && v.toString().trimmed().isEmpty()) return {};
      const qint64 n = ToInt64(v);
      const qint64 lo = type == TFieldType::SmallInt  ? std::numeric_limits<qint16>::min()
                        : type == TFieldType::Integer ? std::numeric_limits<qint32>::min()
                                                      : std::numeric_limits<qint64>::min();
      const qint64 hi = type == TFieldType::SmallInt  ? std::numeric_limits<qint16>::max()
                        : type == TFieldType::Integer ? std::numeric_limits<qint32>::max()
                                                      : std::numeric_limits<qint64>::max();
      if (n < lo || n > hi)
        throw Exception(
            QStringLiteral("Value %1 out of range for field '%2'").arg(n).arg(fieldName));
      return type == TFieldType::LargeInt ? QVariant(qlonglong(n)) : QVariant(int(n));
    }
    case TFieldType::Float:
    case TFieldType::BCD:
      if (IsString(v) && v.toString().trimmed().isEmpty()) return {};
      return ToDouble(v);
    case TFieldType::Date:
      if (IsString(v) && v.toString().trimmed().isEmpty()) return {};
      return ToDateTime(v).date();
    case TFieldType::Time:
      if (IsString(v)) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) return {};
        QTime time = QTime::fromString(t, QStringLiteral("H:m:s"));
        if (!time.isValid()) time = QTime::fromString(t, QStringLiteral("H:m"));
        if (!time.isValid()) BadConversion(v, QStringLiteral("time"));
        return time;
      }
      return ToDateTime(v).time();
    case TFieldType::DateTime:
      if (IsString(v) && v.toString().trimmed().isEmpty()) return {};
      return ToDateTime(v);
    case TFieldType::Boolean:
      if (IsString(v)) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) return {};
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
          return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
          return false;
        BadConversion(v, QStringLiteral("boolean value"));
      }
      if (IsNumber(v)) return v.toDouble() != 0;
      BadConversion(v, QStringLiteral("boolean value"));
    case TFieldType::Blob:
      if (IsString(v)) return v.toString().toUtf8();
      return v.toByteArray();
    case TFieldType::Unknown:
      break;
  }
  return v;
}

QString TimeText(const QTime& t) {
  return FormatDateTime(QStringLiteral("hh:nn:ss"), Clock::WallClock(kDelphiDayZero, t));
}

QString PlainText(TFieldType type, const QVariant& v) {
  if (IsNullish(v)) return {};
  switch (type) {
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt:
      return QString::number(v.toLongLong());
    case TFieldType::Float:
    case TFieldType::BCD:
      return FormatFloat(QString(), v.toDouble());
    case TFieldType::Date:
      return DateToStr(v.toDate());
    case TFieldType::Time:
      return TimeText(v.toTime());
    case TFieldType::DateTime: {
      const QDateTime dt = v.toDateTime();
      if (dt.time() == QTime(0, 0)) return DateToStr(dt.date());
      return DateToStr(dt.date()) + QLatin1Char(' ') + TimeText(dt.time());
    }
    case TFieldType::Boolean:
      return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::Blob:
      return QString::fromUtf8(v.toByteArray());
    default:
      return v.toString();
  }
}

// Applies an edit mask such as "0\.000;0;_" to a stored value. Sections: the mask, "0" when
// the stored value leaves the literals out (they are inserted here), and the blank character.
QString MaskText(const QString& mask, const QString& value) {
  QStringList sections{QString()};
  for (qsizetype i = 0; i < mask.size(); ++i) {
    if (mask.at(i) == QLatin1Char('\\') && i + 1 < mask.size()) {
      sections.last() += mask.at(i);
      sections.last() += mask.at(++i);
    } else if (mask.at(i) == QLatin1Char(';')) {
      sections << QString();
    } else {
      sections.last() += mask.at(i);
    }
  }
  if (sections.size() < 2 || sections.at(1) != QLatin1String("0")) return value;
  const QChar blank =
      sections.size() >= 3 && !sections.at(2).isEmpty() ? sections.at(2).at(0) : QLatin1Char(' ');
  static const QString kPlaceholders = QStringLiteral("LlAaCc09#");
  const QString& body = sections.at(0);
  QString out;
  qsizetype next = 0;
  for (qsizetype i = 0; i < body.size(); ++i) {
    const QChar c = body.at(i);
    if (c == QLatin1Char('\\') && i + 1 < body.size()) {
      out += body.at(++i);
    } else if (c == QLatin1Char('!') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
      continue;
    } else if (kPlaceholders.contains(c)) {
      out += next < value.size() ? value.at(next++) : blank;
    } else {
      out += c;
    }
  }
  return out;
}

QString KeyText(const QVariant& v, bool caseInsensitive) {
  if (IsNullish(v)) return QString(QChar(1));
  switch (v.typeId()) {
    case QMetaType::QString:
      return caseInsensitive ? v.toString().toCaseFolded() : v.toString();
    case QMetaType::Double:
      return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDateTime:
      return v.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QTime:
      return v.toTime().toString(Qt::ISODateWithMs);
    case QMetaType::QByteArray:
      return QString::fromLatin1(v.toByteArray().toHex());
    default:
      return v.toString();
  }
}

int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive) {
  const bool an = IsNullish(a), bn = IsNullish(b);
  if (an || bn) return int(!an) - int(!bn);  // nulls first
  if (IsString(a) && IsString(b)) {
    const int c = QString::compare(a.toString(), b.toString(),
                                   caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return (c > 0) - (c < 0);
  }
  const QPartialOrdering o = QVariant::compare(a, b);
  if (o == QPartialOrdering::Less) return -1;
  if (o == QPartialOrdering::Greater) return 1;
  return 0;
}

const QString kEmptyDataSet = QStringLiteral("Cannot perform this operation on an empty dataset");

}  // namespace

// ---- records and key maps

struct TClientDataSet::Rec {
  quint64 seq = 0;
  std::vector<QVariant> cur;
  std::vector<QVariant> orig;  // as loaded or last applied, while the log holds a change
  std::vector<qint8> subMs;    // of the values the database holds (TUpdateRow)
  TUpdateStatus status = TUpdateStatus::Unmodified;
  int pos = -1;  // in view_
  bool logged = false;
};

// Key text -> rows, kept up to date on every post and delete: unique indexes and locate
// stay O(1) however many rows there are.
struct TClientDataSet::KeyMap {
  std::vector<int> fields;
  bool caseInsensitive = false;
  bool unique = false;
  QHash<QString, std::vector<Rec*>> buckets;

  QString Key(const std::vector<QVariant>& values) const {
    if (fields.size() == 1) return KeyText(values[std::size_t(fields[0])], caseInsensitive);
    QString k;
    for (int f : fields) {
      k += KeyText(values[std::size_t(f)], caseInsensitive);
      k += QChar(0x1f);
    }
    return k;
  }
  void Add(Rec* r) { buckets[Key(r->cur)].push_back(r); }
  void Remove(Rec* r, const std::vector<QVariant>& values) {
    auto it = buckets.find(Key(values));
    if (it == buckets.end()) return;
    auto& v = it.value();
    v.erase(std::remove(v.begin(), v.end(), r), v.end());
    if (v.empty()) buckets.erase(it);
  }
};

// ---- TFieldDefs

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
  TFieldDef d;
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  d.Required = required;
  defs_.push_back(d);
  return defs_.back();
}

// ---- TField

QString TField::DisplayName() const {
  return attrs_->DisplayLabel.isEmpty() ? def_.Name : attrs_->DisplayLabel;
}

QVariant TField::Value() const {
  const auto* values = ds_->ActiveValues();
  return values ? (*values)[std::size_t(index_)] : QVariant();
}

void TField::SetValue(const QVariant& value) { ds_->SetFieldValue(index_, Convert(value)); }

QVariant TField::Convert(const QVariant& value) const {
  return ConvertTo(def_.DataType, value, def_.Name);
}

QString TField::AsString() const { return PlainText(def_.DataType, Value()); }
void TField::SetAsString(const QString& text) { SetValue(text); }

int TField::AsInteger() const {
  const QVariant v = ConvertTo(TFieldType::Integer, Value(), def_.Name);
  return v.isNull() ? 0 : v.toInt();
}
void TField::SetAsInteger(int value) { SetValue(value); }

qint64 TField::AsLargeInt() const {
  const QVariant v = ConvertTo(TFieldType::LargeInt, Value(), def_.Name);
  return v.isNull() ? 0 : v.toLongLong();
}

double TField::AsFloat() const {
  const QVariant v = ConvertTo(TFieldType::Float, Value(), def_.Name);
  return v.isNull() ? 0.0 : v.toDouble();
}
void TField::SetAsFloat(double value) { SetValue(value); }

bool TField::AsBoolean() const {
  const QVariant v = ConvertTo(TFieldType::Boolean, Value(), def_.Name);
  return !v.isNull() && v.toBool();
}

QDateTime TField::AsDateTime() const {
  const QVariant v = ConvertTo(TFieldType::DateTime, Value(), def_.Name);
  return v.isNull() ? QDateTime() : v.toDateTime();
}
void TField::SetAsDateTime(const QDateTime& value) {
  SetValue(value.isValid() ? QVariant(value) : QVariant());
}

QVariant TField::OldValue() const {
  ds_->CheckActive();
  if (ds_->state_ == TDataSetState::Insert || ds_->cur_ < 0) return {};
  const auto& rec = *ds_->view_[std::size_t(ds_->cur_)];
  return rec.status == TUpdateStatus::Modified ? rec.orig[std::size_t(index_)]
                                               : rec.cur[std::size_t(index_)];
}

QString TField::FormatValue(const QVariant& value) const {
  if (IsNullish(value)) return {};
  const QString& format = attrs_->DisplayFormat;
  switch (def_.DataType) {
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt:
    case TFieldType::Float:
    case TFieldType::BCD:
      if (!format.isEmpty()) return FormatFloat(format, value.toDouble());
      break;
    case TFieldType::Date:
    case TFieldType::Time:
    case TFieldType::DateTime:
      if (!format.isEmpty()) return FormatDateTime(format, ToDateTime(value));
      break;
    case TFieldType::String:
      if (!attrs_->EditMask.isEmpty()) return MaskText(attrs_->EditMask, value.toString());
      break;
    default:
      break;
  }
  return PlainText(def_.DataType, value);
}

// ---- TUpdateRow

QVariant TUpdateRow::OldValue(const QString& fieldName) const {
  const int i = DataSet->FieldByName(fieldName).Index();
  return OldValues.empty() ? QVariant() : OldValues[std::size_t(i)];
}

QVariant TUpdateRow::NewValue(const QString& fieldName) const {
  const int i = DataSet->FieldByName(fieldName).Index();
  return NewValues.empty() ? QVariant() : NewValues[std::size_t(i)];
}

bool TUpdateRow::Changed(int i) const {
  switch (UpdateKind) {
    case TUpdateKind::Insert:
      return !IsNullish(NewValues[std::size_t(i)]);
    case TUpdateKind::Delete:
      return false;
    case TUpdateKind::Modify:
      return !Same(OldValues[std::size_t(i)], NewValues[std::size_t(i)]);
  }
  return false;
}

// ---- TClientDataSet: structure

TClientDataSet::TClientDataSet(QObject* owner) : QObject(owner) {}
TClientDataSet::~TClientDataSet() = default;

TFieldAttributes& TClientDataSet::FieldAttributes(const QString& fieldName) {
  auto& slot = attrs_[fieldName.toUpper()];
  if (!slot) slot = std::make_unique<TFieldAttributes>();
  return *slot;
}

TField* TClientDataSet::FindField(const QString& name) const {
  const auto it = fieldIndex_.constFind(name.toUpper());
  return it == fieldIndex_.constEnd() ? nullptr : fields_[std::size_t(*it)].get();
}

TField& TClientDataSet::FieldByName(const QString& name) const {
  if (TField* f = FindField(name)) return *f;
  throw Exception(QStringLiteral("Field '%1' not found").arg(name));
}

void TClientDataSet::BuildFields(const std::vector<TFieldDef>& defs) {
  std::vector<std::unique_ptr<TField>> fields;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    std::unique_ptr<TField> f;
    // Same name, same object: references a module holds survive a reopen.
    for (auto& old : fields_)
      if (old && old->def_.Name.compare(defs[i].Name, Qt::CaseInsensitive) == 0) {
        f = std::move(old);
        break;
      }
    if (!f) f = std::make_unique<TField>();
    f->ds_ = this;
    f->def_ = defs[i];
    f->index_ = int(i);
    f->required_ = defs[i].Required;
    f->attrs_ = &FieldAttributes(defs[i].Name);
    fields.push_back(std::move(f));
  }
  fields_ = std::move(fields);
  fieldIndex_.clear();
  for (const auto& f : fields_) fieldIndex_.insert(f->def_.Name.toUpper(), f->index_);
}

std::vector<int> TClientDataSet::FieldIndexes(const QString& names) const {
  std::vector<int> out;
  for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    out.push_back(FieldByName(n.trimmed()).Index());
  return out;
}

void TClientDataSet::SetProvider(TDataSource* provider) {
  provider_ = provider;
  providerObject_ = dynamic_cast<QObject*>(provider);
  providerIsObject_ = providerObject_ != nullptr;
}

TDataSource* TClientDataSet::Provider() const {
  return providerIsObject_ && !providerObject_ ? nullptr : provider_;
}

// ---- open and close

void TClientDataSet::CheckActive() const {
  if (!Active())
    throw Exception(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TClientDataSet::CheckNotReadOnly() const {
  if (ReadOnly) throw Exception(QStringLiteral("Cannot modify a read-only dataset"));
}

void TClientDataSet::CreateDataSet() {
  if (FieldDefs.Count() == 0) throw Exception(QStringLiteral("Missing field definitions"));
  Close();
  Fire(BeforeOpen);
  BuildFields(FieldDefs.Items());
  InstallRows({});
  Fire(AfterOpen);
}

void TClientDataSet::Open() {
  if (Active()) return;
  Fire(BeforeOpen);
  TDataPacket packet;
  if (provider_) {
    packet = Provider()->GetRecords(CommandText);
    BuildFields(packet.Fields);
  } else if (FieldDefs.Count() > 0) {
    BuildFields(FieldDefs.Items());
  } else {
    throw Exception(QStringLiteral("Missing data provider or field definitions"));
  }
  InstallRows(std::move(packet.Rows), std::move(packet.SubMilliseconds));
  Fire(AfterOpen);
}

void TClientDataSet::InstallRows(std::vector<std::vector<QVariant>> rows,
                                 std::vector<std::vector<qint8>> subMilliseconds) {
  std::vector<std::unique_ptr<Rec>> recs;
  recs.reserve(rows.size());
  for (std::size_t n = 0; n < rows.size(); ++n) {
    auto& row = rows[n];
    if (row.size() != fields_.size())
      throw Exception(QStringLiteral("Data packet does not match the fields"));
    auto r = std::make_unique<Rec>();
    r->seq = nextSeq_++;
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = fields_[i]->Convert(row[i]);
    r->cur = std::move(row);
    if (n < subMilliseconds.size()) r->subMs = std::move(subMilliseconds[n]);
    recs.push_back(std::move(r));
  }
  emit aboutToReset();
  ClearRows();
  view_ = std::move(recs);
  state_ = TDataSetState::Browse;
  try {
    ApplySortSpec();
    RebuildUniqueMaps();
  } catch (...) {
    ClearRows();
    state_ = TDataSetState::Inactive;
    emit resetDone();
    throw;
  }
  std::sort(view_.begin(), view_.end(),
            [this](const auto& a, const auto& b) { return Less(*a, *b); });
  Renumber(0);
  cur_ = view_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = view_.empty();
  emit resetDone();
  emit currentRowChanged(cur_);
}

void TClientDataSet::ClearRows() {
  maps_.clear();
  log_.clear();
  view_.clear();
  deleted_.clear();
  editBuf_.clear();
  cur_ = -1;
  bof_ = eof_ = true;
}

void TClientDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose);
  emit aboutToReset();
  ClearRows();
  state_ = TDataSetState::Inactive;
  emit resetDone();
  emit currentRowChanged(-1);
  Fire(AfterClose);
}

void TClientDataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  if (!log_.empty()) throw Exception(QStringLiteral("Must apply updates before refreshing data"));
  if (!provider_) return;
  const int row = cur_;
  TDataPacket packet = Provider()->GetRecords(CommandText);
  BuildFields(packet.Fields);
  InstallRows(std::move(packet.Rows), std::move(packet.SubMilliseconds));
  if (!view_.empty()) SetCurrent(std::clamp(row, 0, int(view_.size()) - 1));
}

void TClientDataSet::EmptyDataSet() {
  CheckActive();
  Cancel();
  emit aboutToReset();
  for (auto& m : maps_) m->buckets.clear();
  log_.clear();
  view_.clear();
  deleted_.clear();
  cur_ = -1;
  bof_ = eof_ = true;
  emit resetDone();
  emit currentRowChanged(-1);
}

// ---- navigation

int TClientDataSet::RecordCount() const { return Active() ? int(view_.size()) : 0; }

int TClientDataSet::RecNo() const { return Active() && cur_ >= 0 ? cur_ + 1 : 0; }

void TClientDataSet::SetCurrent(int row) {
  cur_ = row;
  emit currentRowChanged(row);
}

void TClientDataSet::DoScroll() { Fire(AfterScroll); }

void TClientDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  SetCurrent(view_.empty() ? -1 : 0);
  bof_ = true;
  eof_ = view_.empty();
  DoScroll();
}

void TClientDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  SetCurrent(int(view_.size()) - 1);
  eof_ = true;
  bof_ = view_.empty();
  DoScroll();
}

void TClientDataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  if (cur_ + 1 < int(view_.size())) {
    SetCurrent(cur_ + 1);
    bof_ = eof_ = false;
    DoScroll();
  } else {
    eof_ = true;
  }
}

void TClientDataSet::Prior() {
  CheckActive();
  CheckBrowseMode();
  if (cur_ > 0) {
    SetCurrent(cur_ - 1);
    bof_ = eof_ = false;
    DoScroll();
  } else {
    bof_ = true;
  }
}

void TClientDataSet::SetRecNo(int recNo) {
  CheckActive();
  CheckBrowseMode();
  if (recNo < 1 || recNo > int(view_.size())) return;
  SetCurrent(recNo - 1);
  bof_ = eof_ = false;
  DoScroll();
}

TClientDataSet::KeyMap& TClientDataSet::LocateMap(int field, bool caseInsensitive) {
  for (auto& m : maps_)
    if (m->fields.size() == 1 && m->fields[0] == field && m->caseInsensitive == caseInsensitive)
      return *m;
  auto m = std::make_unique<KeyMap>();
  m->fields = {field};
  m->caseInsensitive = caseInsensitive;
  for (const auto& r : view_) m->Add(r.get());
  maps_.push_back(std::move(m));
  return *maps_.back();
}

bool TClientDataSet::Locate(const QString& fieldName, const QVariant& value, bool caseInsensitive) {
  CheckActive();
  CheckBrowseMode();
  const TField& f = FieldByName(fieldName);
  QVariant key;
  try {
    key = f.Convert(value);
  } catch (const Exception&) {
    return false;  // a value the field cannot hold matches no row
  }
  const bool ci =
      caseInsensitive && (f.DataType() == TFieldType::String || f.DataType() == TFieldType::Memo);
  KeyMap& map = LocateMap(f.Index(), ci);
  const auto it = map.buckets.constFind(KeyText(key, ci));
  if (it == map.buckets.constEnd() || it->empty()) return false;
  const Rec* best = *std::min_element(it->begin(), it->end(),
                                      [](const Rec* a, const Rec* b) { return a->pos < b->pos; });
  SetCurrent(best->pos);
  bof_ = eof_ = false;
  DoScroll();
  return true;
}

void TClientDataSet::FindNearest(const QVariantList& values) {
  CheckActive();
  CheckBrowseMode();
  const qsizetype n = std::min<qsizetype>(values.size(), qsizetype(sort_.size()));
  std::vector<QVariant> keys;
  for (qsizetype i = 0; i < n; ++i)
    keys.push_back(Fields(sort_[std::size_t(i)].field).Convert(values[i]));
  const auto notBefore = [&](const std::unique_ptr<Rec>& r) {
    for (qsizetype i = 0; i < n; ++i) {
      const SortKey& k = sort_[std::size_t(i)];
      int c = CompareValues(r->cur[std::size_t(k.field)], keys[std::size_t(i)], k.caseInsensitive);
      if (k.descending) c = -c;
      if (c) return c > 0;
    }
    return true;
  };
  if (view_.empty()) return;
  const auto it = std::find_if(view_.begin(), view_.end(), notBefore);
  SetCurrent(it == view_.end() ? int(view_.size()) - 1 : int(it - view_.begin()));
  bof_ = eof_ = false;
  DoScroll();
}

void TClientDataSet::DisableControls() {
  if (controlsDisabled_++ > 0) return;
  emit aboutToReset();
  blockSignals(true);
}

void TClientDataSet::EnableControls() {
  if (controlsDisabled_ == 0 || --controlsDisabled_ > 0) return;
  blockSignals(false);
  emit resetDone();
  emit currentRowChanged(cur_);
}

// ---- editing

const std::vector<QVariant>* TClientDataSet::ActiveValues() const {
  CheckActive();
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) return &editBuf_;
  if (cur_ < 0) return nullptr;
  return &view_[std::size_t(cur_)]->cur;
}

void TClientDataSet::SetFieldValue(int index, const QVariant& value) {
  CheckActive();
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert)
    throw Exception(QStringLiteral("Dataset not in edit or insert mode"));
  editBuf_[std::size_t(index)] = value;
}

void TClientDataSet::CheckBrowseMode() {
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) Post();
}

void TClientDataSet::Append() { Insert(); }

void TClientDataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  CheckNotReadOnly();
  Fire(BeforeInsert);
  curBeforeInsert_ = cur_;
  editBuf_.assign(fields_.size(), QVariant());
  state_ = TDataSetState::Insert;
  bof_ = eof_ = false;
  try {
    Fire(OnNewRecord);
  } catch (...) {
    state_ = TDataSetState::Browse;
    editBuf_.clear();
    bof_ = eof_ = view_.empty();
    throw;
  }
  Fire(AfterInsert);
}

void TClientDataSet::Edit() {
  CheckActive();
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) return;
  if (view_.empty()) {
    Insert();
    return;
  }
  CheckNotReadOnly();
  Fire(BeforeEdit);
  editBuf_ = view_[std::size_t(cur_)]->cur;
  state_ = TDataSetState::Edit;
  Fire(AfterEdit);
}

void TClientDataSet::CheckUnique(const std::vector<QVariant>& values, const Rec* self) const {
  for (const auto& m : maps_) {
    if (!m->unique) continue;
    const auto it = m->buckets.constFind(m->Key(values));
    if (it == m->buckets.constEnd()) continue;
    for (const Rec* r : *it)
      if (r != self) throw Exception(QStringLiteral("Key violation."));
  }
}

void TClientDataSet::Post() {
  CheckActive();
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert) return;
  Fire(BeforePost);
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert) return;
  for (const auto& f : fields_)
    if (f->required_ && IsNullish(editBuf_[std::size_t(f->index_)]))
      throw Exception(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));

  if (state_ == TDataSetState::Insert) {
    CheckUnique(editBuf_, nullptr);
    auto rec = std::make_unique<Rec>();
    rec->seq = nextSeq_++;
    rec->cur = std::move(editBuf_);
    editBuf_.clear();
    Rec* r = rec.get();
    state_ = TDataSetState::Browse;
    if (logChanges_) {
      r->status = TUpdateStatus::Inserted;
      LogAdd(r);
    }
    const int pos = InsertSorted(std::move(rec));
    MapsAdd(r);
    SetCurrent(pos);
    bof_ = eof_ = false;
  } else {
    Rec* r = view_[std::size_t(cur_)].get();
    CheckUnique(editBuf_, r);
    bool changed = false;
    for (std::size_t i = 0; i < editBuf_.size() && !changed; ++i)
      changed = !Same(r->cur[i], editBuf_[i]);
    state_ = TDataSetState::Browse;
    if (changed) {
      std::vector<QVariant> old = std::move(r->cur);
      MapsRemove(r, old);
      r->cur = std::move(editBuf_);
      MapsAdd(r);
      const bool moved = SortKeyChanged(old, r->cur);
      if (logChanges_ && r->status == TUpdateStatus::Unmodified) {
        r->orig = std::move(old);
        r->status = TUpdateStatus::Modified;
        LogAdd(r);
      }
      if (moved) {
        SetCurrent(InsertSorted(TakeAt(cur_)));
      } else {
        emit rowChanged(cur_);
      }
    }
    editBuf_.clear();
  }
  Fire(AfterPost);
}

void TClientDataSet::Cancel() {
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert) return;
  Fire(BeforeCancel);
  const bool wasInsert = state_ == TDataSetState::Insert;
  state_ = TDataSetState::Browse;
  editBuf_.clear();
  if (wasInsert) {
    SetCurrent(view_.empty() ? -1 : std::clamp(curBeforeInsert_, 0, int(view_.size()) - 1));
    bof_ = eof_ = view_.empty();
  }
  Fire(AfterCancel);
}

void TClientDataSet::Delete() {
  CheckActive();
  if (state_ == TDataSetState::Insert) {
    Cancel();
    return;
  }
  if (view_.empty()) throw Exception(kEmptyDataSet);
  CheckNotReadOnly();
  if (state_ == TDataSetState::Edit) {
    state_ = TDataSetState::Browse;
    editBuf_.clear();
  }
  Fire(BeforeDelete);
  const int pos = cur_;
  std::unique_ptr<Rec> rec = TakeAt(pos);
  MapsRemove(rec.get(), rec->cur);
  if (rec->status == TUpdateStatus::Inserted) {
    LogRemove(rec.get());  // never reached the database: nothing to undo there
  } else if (logChanges_ || rec->status == TUpdateStatus::Modified) {
    if (rec->status == TUpdateStatus::Unmodified) rec->orig = rec->cur;
    rec->status = TUpdateStatus::Deleted;
    LogAdd(rec.get());
    deleted_.push_back(std::move(rec));
  }
  SetCurrent(view_.empty() ? -1 : std::min(pos, int(view_.size()) - 1));
  bof_ = eof_ = view_.empty();
  Fire(AfterDelete);
}

// ---- order

bool TClientDataSet::Less(const Rec& a, const Rec& b) const {
  for (const auto& k : sort_) {
    int c =
        CompareValues(a.cur[std::size_t(k.field)], b.cur[std::size_t(k.field)], k.caseInsensitive);
    if (k.descending) c = -c;
    if (c) return c < 0;
  }
  return a.seq < b.seq;
}

bool TClientDataSet::SortKeyChanged(const std::vector<QVariant>& a,
                                    const std::vector<QVariant>& b) const {
  for (const auto& k : sort_)
    if (!Same(a[std::size_t(k.field)], b[std::size_t(k.field)])) return true;
  return false;
}

void TClientDataSet::Renumber(int from) {
  for (std::size_t i = std::size_t(std::max(from, 0)); i < view_.size(); ++i)
    view_[i]->pos = int(i);
}

int TClientDataSet::InsertSorted(std::unique_ptr<Rec> rec) {
  const auto it = std::upper_bound(
      view_.begin(), view_.end(), rec.get(),
      [this](const Rec* v, const std::unique_ptr<Rec>& e) { return Less(*v, *e); });
  const int pos = int(it - view_.begin());
  emit aboutToInsertRow(pos);
  view_.insert(it, std::move(rec));
  Renumber(pos);
  emit rowInserted();
  return pos;
}

std::unique_ptr<TClientDataSet::Rec> TClientDataSet::TakeAt(int pos) {
  emit aboutToRemoveRow(pos);
  std::unique_ptr<Rec> rec = std::move(view_[std::size_t(pos)]);
  view_.erase(view_.begin() + pos);
  Renumber(pos);
  rec->pos = -1;
  emit rowRemoved();
  return rec;
}

void TClientDataSet::ApplySortSpec() {
  std::vector<SortKey> keys;
  if (!indexName_.isEmpty()) {
    const auto def = std::find_if(indexDefs_.begin(), indexDefs_.end(), [&](const TIndexDef& d) {
      return d.Name.compare(indexName_, Qt::CaseInsensitive) == 0;
    });
    if (def == indexDefs_.end())
      throw Exception(QStringLiteral("Index '%1' not found").arg(indexName_));
    for (int f : FieldIndexes(def->Fields))
      keys.push_back(
          {f, (def->Options & ixDescending) != 0, (def->Options & ixCaseInsensitive) != 0});
  } else {
    for (int f : FieldIndexes(indexFieldNames_)) keys.push_back({f, false, false});
  }
  sort_ = std::move(keys);
}

void TClientDataSet::Resort() {
  if (!Active()) return;
  CheckBrowseMode();
  const Rec* current = cur_ >= 0 ? view_[std::size_t(cur_)].get() : nullptr;
  ApplySortSpec();
  emit aboutToReset();
  std::sort(view_.begin(), view_.end(),
            [this](const auto& a, const auto& b) { return Less(*a, *b); });
  Renumber(0);
  cur_ = current ? current->pos : -1;
  emit resetDone();
  emit currentRowChanged(cur_);
}

void TClientDataSet::SetIndexName(const QString& name) { SetSortSpec(name, QString()); }

void TClientDataSet::SetIndexFieldNames(const QString& names) { SetSortSpec(QString(), names); }

void TClientDataSet::SetSortSpec(const QString& name, const QString& fields) {
  const QString oldName = indexName_, oldFields = indexFieldNames_;
  indexName_ = name;
  indexFieldNames_ = fields;
  try {
    Resort();
  } catch (...) {
    indexName_ = oldName;
    indexFieldNames_ = oldFields;
    throw;
  }
}

void TClientDataSet::AddIndex(const QString& name, const QString& fields, TIndexOptions options) {
  const std::vector<TIndexDef> old = indexDefs_;
  DeleteIndex(name);
  indexDefs_.push_back({name, fields, options});
  if (!Active()) return;
  try {
    RebuildUniqueMaps();
    if (indexName_.compare(name, Qt::CaseInsensitive) == 0) Resort();
  } catch (...) {
    indexDefs_ = old;
    RebuildUniqueMaps();
    throw;
  }
}

void TClientDataSet::DeleteIndex(const QString& name) {
  indexDefs_.erase(std::remove_if(indexDefs_.begin(), indexDefs_.end(),
                                  [&](const TIndexDef& d) {
                                    return d.Name.compare(name, Qt::CaseInsensitive) == 0;
                                  }),
                   indexDefs_.end());
  if (Active()) RebuildUniqueMaps();
}

void TClientDataSet::ClearIndexes() {
  indexDefs_.clear();
  if (Active()) RebuildUniqueMaps();
}

void TClientDataSet::RebuildUniqueMaps() {
  std::vector<std::unique_ptr<KeyMap>> built;
  for (const auto& def : indexDefs_) {
    if (!(def.Options & ixUnique)) continue;
    auto m = std::make_unique<KeyMap>();
    m->fields = FieldIndexes(def.Fields);
    m->caseInsensitive = (def.Options & ixCaseInsensitive) != 0;
    m->unique = true;
    for (const auto& r : view_) {
      const QString k = m->Key(r->cur);
      if (m->buckets.contains(k)) throw Exception(QStringLiteral("Key violation."));
      m->buckets[k].push_back(r.get());
    }
    built.push_back(std::move(m));
  }
  maps_.erase(std::remove_if(maps_.begin(), maps_.end(), [](const auto& m) { return m->unique; }),
              maps_.end());
  for (auto& m : built) maps_.push_back(std::move(m));
}

void TClientDataSet::MapsAdd(Rec* rec) {
  for (auto& m : maps_) m->Add(rec);
}

void TClientDataSet::MapsRemove(Rec* rec, const std::vector<QVariant>& values) {
  for (auto& m : maps_) m->Remove(rec, values);
}

// ---- filter

void TClientDataSet::SetFilter(const QString& text) {
  if (filtered_ && !text.trimmed().isEmpty())
    throw Exception(QStringLiteral("Filter expressions are not supported"));
  filter_ = text;
}

void TClientDataSet::SetFiltered(bool on) {
  if (on && !filter_.trimmed().isEmpty())
    throw Exception(QStringLiteral("Filter expressions are not supported"));
  filtered_ = on;
}

// ---- change log

void TClientDataSet::LogAdd(Rec* rec) {
  if (rec->logged) return;
  rec->logged = true;
  log_.push_back(rec);
}

void TClientDataSet::LogRemove(Rec* rec) {
  if (!rec->logged) return;
  rec->logged = false;
  log_.erase(std::remove(log_.begin(), log_.end(), rec), log_.end());
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
  CheckActive();
  if (state_ == TDataSetState::Insert) return TUpdateStatus::Inserted;
  return cur_ < 0 ? TUpdateStatus::Unmodified : view_[std::size_t(cur_)]->status;
}

std::vector<TUpdateRow> TClientDataSet::Delta() const {
  std::vector<TUpdateRow> out;
  out.reserve(log_.size());
  for (const Rec* r : log_) {
    TUpdateRow row;
    row.RecordId = r->seq;
    row.DataSet = this;
    switch (r->status) {
      case TUpdateStatus::Inserted:
        row.UpdateKind = TUpdateKind::Insert;
        row.NewValues = r->cur;
        break;
      case TUpdateStatus::Deleted:
        row.UpdateKind = TUpdateKind::Delete;
        row.OldValues = r->orig;
        row.OldSubMilliseconds = r->subMs;
        break;
      default:
        row.UpdateKind = TUpdateKind::Modify;
        row.OldValues = r->orig;
        row.NewValues = r->cur;
        row.OldSubMilliseconds = r->subMs;
        break;
    }
    out.push_back(std::move(row));
  }
  return out;
}

void TClientDataSet::MarkApplied(const std::vector<quint64>& ids) {
  for (quint64 id : ids) {
    const auto it =
        std::find_if(log_.begin(), log_.end(), [id](const Rec* r) { return r->seq == id; });
    if (it == log_.end()) continue;
    Rec* r = *it;
    log_.erase(it);
    r->logged = false;
    if (r->status == TUpdateStatus::Deleted) {
      deleted_.erase(std::remove_if(deleted_.begin(), deleted_.end(),
                                    [r](const auto& d) { return d.get() == r; }),
                     deleted_.end());
    } else {
      // A value written from here holds whole milliseconds.
      for (std::size_t i = 0; i < r->subMs.size() && i < r->orig.size(); ++i)
        if (!Same(r->orig[i], r->cur[i])) r->subMs[i] = 0;
      r->status = TUpdateStatus::Unmodified;
      r->orig.clear();
    }
  }
}

void TClientDataSet::MergeChangeLog() {
  std::vector<quint64> ids;
  for (const Rec* r : log_) ids.push_back(r->seq);
  MarkApplied(ids);
}

void TClientDataSet::CancelUpdates() {
  CheckActive();
  Cancel();
  const Rec* current = cur_ >= 0 ? view_[std::size_t(cur_)].get() : nullptr;
  emit aboutToReset();
  for (Rec* r : log_) {
    r->logged = false;
    if (r->status == TUpdateStatus::Inserted) {
      if (r == current) current = nullptr;
      view_.erase(
          std::remove_if(view_.begin(), view_.end(), [r](const auto& v) { return v.get() == r; }),
          view_.end());
    } else if (r->status == TUpdateStatus::Modified) {
      r->cur = std::move(r->orig);
      r->orig.clear();
      r->status = TUpdateStatus::Unmodified;
    } else if (r->status == TUpdateStatus::Deleted) {
      const auto it = std::find_if(deleted_.begin(), deleted_.end(),
                                   [r](const auto& d) { return d.get() == r; });
      r->cur = std::move(r->orig);
      r->orig.clear();
      r->status = TUpdateStatus::Unmodified;
      view_.push_back(std::move(*it));
      deleted_.erase(it);
    }
  }
  log_.clear();
  std::sort(view_.begin(), view_.end(),
            [this](const auto& a, const auto& b) { return Less(*a, *b); });
  Renumber(0);
  maps_.clear();
  RebuildUniqueMaps();
  cur_ = current ? current->pos : (view_.empty() ? -1 : 0);
  bof_ = eof_ = view_.empty();
  emit resetDone();
  emit currentRowChanged(cur_);
}

int TClientDataSet::ApplyUpdates(int maxErrors) {
  CheckActive();
  CheckBrowseMode();
  TApplyResult result;
  if (!log_.empty()) {
    if (!Provider()) throw Exception(QStringLiteral("Missing data provider"));
    result = Provider()->ApplyUpdates(*this, maxErrors);
  }
  // The written rows leave the log once the after-apply handler (which may commit, and may
  // fail) has run; a refused commit undid the writes, so the changes stay.
  Fire(AfterApplyUpdates);
  MarkApplied(result.Written);
  return result.Errors;
}

QVariant TClientDataSet::ValueAt(int row, int fieldIndex) const {
  if (!Active() || row < 0 || row >= int(view_.size())) return {};
  return view_[std::size_t(row)]->cur[std::size_t(fieldIndex)];
}
