/*
 * Holds the structure, lifecycle and navigation of the in-memory dataset. Fields are built from
 * definitions or from a provider's packet. InstallRows then converts each value through its field,
 * sorts the rows by the current sort keys and rebuilds the unique-index maps before the dataset
 * counts as open. view_ holds the live rows in index order, and cur_ is an index into it that
 * changes only through SetCurrent, so views get currentRowChanged. aboutToReset and resetDone
 * bracket every wholesale replacement of the rows, and most operations call CheckActive and
 * CheckBrowseMode first, so a pending edit is posted before the cursor moves.
 */
#include "platform/dataset/ClientDataSet.h"

#include <algorithm>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/dataset/DataSetRecords.h"
#include "platform/dataset/FieldValues.h"

using namespace FieldValues;

// ---- TClientDataSet: structure

TClientDataSet::TClientDataSet(QObject* owner) : QObject(owner) {}
TClientDataSet::~TClientDataSet() = default;

// Attributes are keyed by the upper-cased name and created on first request, so every letter case
// returns the same object. The map owns each entry through a unique_ptr, so the reference stays
// valid across BuildFields, which looks it up again for the new field.
TFieldAttributes& TClientDataSet::FieldAttributes(const QString& fieldName) {
  auto& slot = attrs_[fieldName.toUpper()];
  if (!slot) slot = std::make_unique<TFieldAttributes>();
  return *slot;
}

// fieldIndex_ holds upper-cased names, so "Price" and "PRICE" find the same field. An unknown name
// gives null, while FieldByName throws.
TField* TClientDataSet::FindField(const QString& name) const {
  const auto it = fieldIndex_.constFind(name.toUpper());
  return it == fieldIndex_.constEnd() ? nullptr : fields_[std::size_t(*it)].get();
}

TField& TClientDataSet::FieldByName(const QString& name) const {
  if (TField* f = FindField(name)) return *f;
  throw Exception(QStringLiteral("Field '%1' not found").arg(name));
}

// index_ is the position in defs, so row values must come in the same order; InstallRows checks
// only that the counts agree.
void TClientDataSet::BuildFields(const std::vector<TFieldDef>& defs) {
  std::vector<std::unique_ptr<TField>> fields;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    std::unique_ptr<TField> f;
    // Same name, same object: references a module holds survive a reopen.
    for (auto& old : fields_)
      if (old && old->def_.Name.compare(defs[i].Name, Qt::CaseInsensitive) == 0) {
        // Moving the old field out leaves a null slot, which the `old &&` test skips, so two
        // definitions with one name cannot both take the same old field.
        f = std::move(old);
        break;
      }
    if (!f) f = std::make_unique<TField>();
    f->ds_ = this;
    f->def_ = defs[i];
    f->index_ = int(i);
    f->required_ = defs[i].Required;
    // Fetches the attributes by name, so settings made through FieldAttributes before the dataset
    // opens reach the field.
    f->attrs_ = &FieldAttributes(defs[i].Name);
    fields.push_back(std::move(f));
  }
  // Old fields that no definition reused are destroyed when fields_ is replaced here.
  fields_ = std::move(fields);
  fieldIndex_.clear();
  // If defs hold a name twice, insert overwrites the earlier entry, so the later index wins.
  for (const auto& f : fields_) fieldIndex_.insert(f->def_.Name.toUpper(), f->index_);
}

// For example, "A; B;;C" gives the indexes of A, B and C: empty parts are skipped and each name is
// trimmed. An unknown name throws through FieldByName.
std::vector<int> TClientDataSet::FieldIndexes(const QString& names) const {
  std::vector<int> out;
  for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    out.push_back(FieldByName(n.trimmed()).Index());
  return out;
}

void TClientDataSet::SetProvider(TDataSource* provider) {
  provider_ = provider;
  // The cast lets a QPointer notice when a provider that is a QObject is destroyed, and
  // providerIsObject_ records that it was one.
  providerObject_ = dynamic_cast<QObject*>(provider);
  providerIsObject_ = providerObject_ != nullptr;
}

TDataSource* TClientDataSet::Provider() const {
  // Returns a provider that is not a QObject as it was set. A QObject provider is returned only
  // while its QPointer is still non-null, otherwise null.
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
  // The check comes before Close, so an open dataset without field definitions stays open.
  if (FieldDefs.Count() == 0) throw Exception(QStringLiteral("Missing field definitions"));
  Close();
  Fire(BeforeOpen);
  BuildFields(FieldDefs.Items());
  // Even with no rows, InstallRows runs, so the sort spec and unique maps are set up and the state
  // becomes Browse.
  InstallRows({});
  Fire(AfterOpen);
}

void TClientDataSet::Open() {
  // Opening an already active dataset does nothing, and BeforeOpen is not fired.
  if (Active()) return;
  Fire(BeforeOpen);
  TDataPacket packet;
  if (provider_) {
    packet = Provider()->GetRecords(CommandText);
    // The packet's own field list replaces FieldDefs for a provider-backed dataset.
    BuildFields(packet.Fields);
  } else if (FieldDefs.Count() > 0) {
    BuildFields(FieldDefs.Items());
  } else {
    throw Exception(QStringLiteral("Missing data provider or field definitions"));
  }
  // With FieldDefs only, the packet is empty, so the dataset opens with no rows.
  InstallRows(std::move(packet.Rows), std::move(packet.SubMilliseconds));
  Fire(AfterOpen);
}

// Every row is checked and converted before anything is cleared, so a packet of the wrong width
// throws while the old rows are still in place.
void TClientDataSet::InstallRows(std::vector<std::vector<QVariant>> rows,
                                 std::vector<std::vector<qint8>> subMilliseconds) {
  std::vector<std::unique_ptr<Rec>> recs;
  recs.reserve(rows.size());
  for (std::size_t n = 0; n < rows.size(); ++n) {
    auto& row = rows[n];
    if (row.size() != fields_.size())
      throw Exception(QStringLiteral("Data packet does not match the fields"));
    auto r = std::make_unique<Rec>();
    // seq is unique per record. It becomes RecordId in Delta and the last tie-breaker in Less, so
    // rows with equal keys keep their load order.
    r->seq = nextSeq_++;
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = fields_[i]->Convert(row[i]);
    r->cur = std::move(row);
    // subMilliseconds may be shorter than rows or empty; rows beyond its end keep an empty subMs.
    if (n < subMilliseconds.size()) r->subMs = std::move(subMilliseconds[n]);
    recs.push_back(std::move(r));
  }
  emit aboutToReset();
  ClearRows();
  view_ = std::move(recs);
  state_ = TDataSetState::Browse;
  // An unknown index name, an unknown field or a duplicate key under a unique index leaves the
  // dataset closed and empty, with the views told of the reset, and the error is rethrown.
  try {
    ApplySortSpec();
    RebuildUniqueMaps();
  } catch (...) {
    ClearRows();
    state_ = TDataSetState::Inactive;
    emit resetDone();
    throw;
  }
  // Sorts with the sort_ that ApplySortSpec just set. Renumber then stores each record's place in
  // pos, which Locate, Resort and CancelUpdates rely on.
  std::sort(view_.begin(), view_.end(),
            [this](const auto& a, const auto& b) { return Less(*a, *b); });
  Renumber(0);
  cur_ = view_.empty() ? -1 : 0;
  // bof_ starts true even when there are rows, while eof_ is true only for an empty view.
  bof_ = true;
  eof_ = view_.empty();
  emit resetDone();
  emit currentRowChanged(cur_);
}

void TClientDataSet::ClearRows() {
  // Clears every map, locate caches included, unlike EmptyDataSet, which only empties their
  // buckets.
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
  // CheckBrowseMode has already posted any pending edit before this test of the log.
  if (!log_.empty()) throw Exception(QStringLiteral("Must apply updates before refreshing data"));
  if (!provider_) return;
  // Keeps the old position by index. After the reload it is clamped: cur_ 7 with 5 new rows gives
  // row 4, and cur_ -1 gives row 0.
  const int row = cur_;
  TDataPacket packet = Provider()->GetRecords(CommandText);
  BuildFields(packet.Fields);
  InstallRows(std::move(packet.Rows), std::move(packet.SubMilliseconds));
  if (!view_.empty()) SetCurrent(std::clamp(row, 0, int(view_.size()) - 1));
}

void TClientDataSet::EmptyDataSet() {
  CheckActive();
  // Cancel discards a pending edit rather than posting it.
  Cancel();
  emit aboutToReset();
  // The maps stay in maps_ with empty buckets, so unique indexes and locate caches stay
  // registered.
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

// 1-based: cur_ 0 gives 1, and no current row gives 0.
int TClientDataSet::RecNo() const { return Active() && cur_ >= 0 ? cur_ + 1 : 0; }

void TClientDataSet::SetCurrent(int row) {
  // Leaves bof_ and eof_ alone; each caller sets them after the move.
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
  // On an empty view this sets cur_ to -1, and bof_ becomes true.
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
    // At the last row, Next only sets eof_: it does not move the row, emit a signal or fire
    // AfterScroll.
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
    // At the first row, only bof_ is set.
    bof_ = true;
  }
}

void TClientDataSet::SetRecNo(int recNo) {
  CheckActive();
  CheckBrowseMode();
  // Out-of-range numbers are ignored silently, with no event fired.
  if (recNo < 1 || recNo > int(view_.size())) return;
  SetCurrent(recNo - 1);
  bof_ = eof_ = false;
  DoScroll();
}

void TClientDataSet::DisableControls() {
  // Only the outermost call acts. aboutToReset is emitted before the block, so views still receive
  // it. After two calls and one EnableControls, the count is 1 and signals stay blocked.
  if (controlsDisabled_++ > 0) return;
  emit aboutToReset();
  blockSignals(true);
}

void TClientDataSet::EnableControls() {
  // An unmatched call at 0 does nothing. Only the call that brings the count back to 0 unblocks
  // signals and tells views to re-read everything once.
  if (controlsDisabled_ == 0 || --controlsDisabled_ > 0) return;
  blockSignals(false);
  emit resetDone();
  emit currentRowChanged(cur_);
}

// ---- filter

void TClientDataSet::SetFilter(const QString& text) {
  // Only the combination of filtering on and non-blank text is refused; either one alone is
  // stored, and whitespace-only text counts as no filter.
  if (filtered_ && !text.trimmed().isEmpty())
    throw Exception(QStringLiteral("Filter expressions are not supported"));
  filter_ = text;
}

void TClientDataSet::SetFiltered(bool on) {
  if (on && !filter_.trimmed().isEmpty())
    throw Exception(QStringLiteral("Filter expressions are not supported"));
  filtered_ = on;
}

QVariant TClientDataSet::ValueAt(int row, int fieldIndex) const {
  // Gives a null QVariant when the dataset is closed or the row is outside the view; fieldIndex is
  // not range-checked.
  if (!Active() || row < 0 || row >= int(view_.size())) return {};
  return view_[std::size_t(row)]->cur[std::size_t(fieldIndex)];
}
