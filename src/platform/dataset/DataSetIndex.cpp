/*
 * Orders the rows, finds rows and keeps unique indexes enforced. The sort spec comes from a named
 * index definition or from IndexFieldNames and becomes a list of SortKey. Less compares by those
 * keys and falls back to seq, so the order is total. KeyMap objects in maps_ group record pointers
 * by key text: the unique ones are rebuilt from indexDefs_ and refuse duplicates, and single-field
 * locate caches are made on first use. InsertSorted, TakeAt and Renumber keep each record's pos
 * equal to its place in view_.
 */
#include <algorithm>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetRecords.h"
#include "platform/dataset/FieldValues.h"

using namespace FieldValues;

TClientDataSet::KeyMap& TClientDataSet::LocateMap(int field, bool caseInsensitive) {
  // Any map on this one field with the same case mode is reused, including a unique index's map.
  for (auto& m : maps_)
    if (m->fields.size() == 1 && m->fields[0] == field && m->caseInsensitive == caseInsensitive)
      return *m;
  auto m = std::make_unique<KeyMap>();
  m->fields = {field};
  m->caseInsensitive = caseInsensitive;
  // A new cache is filled from every current row before it is kept.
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
    // Converting to the field's type makes the key text comparable with the stored, already
    // converted values.
    key = f.Convert(value);
  } catch (const Exception&) {
    return false;  // a value the field cannot hold matches no row
  }
  // Case-insensitivity applies only to string and memo fields; for other types the flag is
  // dropped, so they share one cache.
  const bool ci =
      caseInsensitive && (f.DataType() == TFieldType::String || f.DataType() == TFieldType::Memo);
  KeyMap& map = LocateMap(f.Index(), ci);
  const auto it = map.buckets.constFind(KeyText(key, ci));
  if (it == map.buckets.constEnd() || it->empty()) return false;
  // A bucket may hold several rows, and the one with the lowest pos comes first in index order.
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
  // Values beyond the number of sort keys are ignored. With no sort keys, n is 0, notBefore always
  // holds, and the cursor goes to the first row.
  const qsizetype n = std::min<qsizetype>(values.size(), qsizetype(sort_.size()));
  std::vector<QVariant> keys;
  for (qsizetype i = 0; i < n; ++i)
    keys.push_back(Fields(sort_[std::size_t(i)].field).Convert(values[i]));
  // True when the row sorts at or after the keys under each key's direction, looking only at the
  // first n keys.
  const auto notBefore = [&](const std::unique_ptr<Rec>& r) {
    for (qsizetype i = 0; i < n; ++i) {
      const SortKey& k = sort_[std::size_t(i)];
      int c = CompareValues(r->cur[std::size_t(k.field)], keys[std::size_t(i)], k.caseInsensitive);
      if (k.descending) c = -c;
      if (c) return c > 0;
    }
    return true;
  };
  // Conversion has already run, so a bad value still throws on an empty dataset. With no rows
  // there is no move and no AfterScroll.
  if (view_.empty()) return;
  const auto it = std::find_if(view_.begin(), view_.end(), notBefore);
  SetCurrent(it == view_.end() ? int(view_.size()) - 1 : int(it - view_.begin()));
  bof_ = eof_ = false;
  DoScroll();
}

// ---- order

bool TClientDataSet::Less(const Rec& a, const Rec& b) const {
  for (const auto& k : sort_) {
    int c =
        CompareValues(a.cur[std::size_t(k.field)], b.cur[std::size_t(k.field)], k.caseInsensitive);
    if (k.descending) c = -c;
    if (c) return c < 0;
  }
  // For example, rows with equal keys and seq 3 and 5 sort with 3 first.
  return a.seq < b.seq;
}

// Compares only the sort fields, so changes to other fields report false.
bool TClientDataSet::SortKeyChanged(const std::vector<QVariant>& a,
                                    const std::vector<QVariant>& b) const {
  for (const auto& k : sort_)
    if (!Same(a[std::size_t(k.field)], b[std::size_t(k.field)])) return true;
  return false;
}

void TClientDataSet::Renumber(int from) {
  // A negative start is treated as 0.
  for (std::size_t i = std::size_t(std::max(from, 0)); i < view_.size(); ++i)
    view_[i]->pos = int(i);
}

int TClientDataSet::InsertSorted(std::unique_ptr<Rec> rec) {
  // Less includes seq, so no two records compare equal; upper_bound gives the single place that
  // keeps view_ sorted.
  const auto it = std::upper_bound(
      view_.begin(), view_.end(), rec.get(),
      [this](const Rec* v, const std::unique_ptr<Rec>& e) { return Less(*v, *e); });
  const int pos = int(it - view_.begin());
  emit aboutToInsertRow(pos);
  view_.insert(it, std::move(rec));
  // Rows from pos on have shifted by one, so their pos is refreshed.
  Renumber(pos);
  emit rowInserted();
  return pos;
}

std::unique_ptr<TClientDataSet::Rec> TClientDataSet::TakeAt(int pos) {
  emit aboutToRemoveRow(pos);
  std::unique_ptr<Rec> rec = std::move(view_[std::size_t(pos)]);
  view_.erase(view_.begin() + pos);
  Renumber(pos);
  // A pos of -1 marks a record that is no longer in the view.
  rec->pos = -1;
  emit rowRemoved();
  return rec;
}

void TClientDataSet::ApplySortSpec() {
  std::vector<SortKey> keys;
  // IndexName takes precedence when set. The setters clear the other property, and unknown names
  // throw.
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
    // Keys from IndexFieldNames are always ascending and case-sensitive.
    for (int f : FieldIndexes(indexFieldNames_)) keys.push_back({f, false, false});
  }
  sort_ = std::move(keys);
}

void TClientDataSet::Resort() {
  // While closed, only the names are stored; InstallRows applies them at the next open.
  if (!Active()) return;
  CheckBrowseMode();
  const Rec* current = cur_ >= 0 ? view_[std::size_t(cur_)].get() : nullptr;
  ApplySortSpec();
  emit aboutToReset();
  std::sort(view_.begin(), view_.end(),
            [this](const auto& a, const auto& b) { return Less(*a, *b); });
  Renumber(0);
  // The same record stays current by identity, at its new position.
  cur_ = current ? current->pos : -1;
  emit resetDone();
  emit currentRowChanged(cur_);
}

void TClientDataSet::SetIndexName(const QString& name) { SetSortSpec(name, QString()); }

void TClientDataSet::SetIndexFieldNames(const QString& names) { SetSortSpec(QString(), names); }

// If Resort throws, both names are restored, so a bad name leaves the previous order in force.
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
  // An existing index with the same name, in any letter case, is replaced.
  DeleteIndex(name);
  indexDefs_.push_back({name, fields, options});
  if (!Active()) return;
  try {
    RebuildUniqueMaps();
    // Resorts only when the changed index is the one in use.
    if (indexName_.compare(name, Qt::CaseInsensitive) == 0) Resort();
  } catch (...) {
    // On failure, such as duplicate keys under a new unique index, the old definitions come back
    // and their maps are rebuilt.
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
  // New maps are built apart from maps_, so a key violation throws before anything is replaced.
  std::vector<std::unique_ptr<KeyMap>> built;
  for (const auto& def : indexDefs_) {
    if (!(def.Options & ixUnique)) continue;
    auto m = std::make_unique<KeyMap>();
    m->fields = FieldIndexes(def.Fields);
    m->caseInsensitive = (def.Options & ixCaseInsensitive) != 0;
    m->unique = true;
    for (const auto& r : view_) {
      const QString k = m->Key(r->cur);
      // For example, two rows with equal key fields under a unique index throw here.
      if (m->buckets.contains(k)) throw Exception(QStringLiteral("Key violation."));
      m->buckets[k].push_back(r.get());
    }
    built.push_back(std::move(m));
  }
  // Only unique maps are replaced; locate caches stay.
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
