/*
 * Implements the client dataset's editing states. Insert, Append and Edit move from Browse into an
 * edit buffer, SetFieldValue writes into that buffer, Post stores it, Cancel discards it, and
 * Delete removes the current row. Post keeps three things in step: the unique key maps, the sorted
 * view and the change log. The maps are always updated from a row's old values before its new ones
 * are added. Before and After events fire around each step, and an exception from OnNewRecord
 * returns the dataset to Browse.
 */
#include <algorithm>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetRecords.h"
#include "platform/dataset/FieldValues.h"

using namespace FieldValues;

namespace {

const QString kEmptyDataSet = QStringLiteral("Cannot perform this operation on an empty dataset");

}  // namespace

// ---- editing

const std::vector<QVariant>* TClientDataSet::ActiveValues() const {
  CheckActive();
  // While editing or inserting, field reads see the unposted buffer and not the stored row; while
  // browsing an empty view there are no values at all.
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
  // A failing Post (a required value is missing or a key is violated) throws here and stops the
  // operation that called it.
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) Post();
}

void TClientDataSet::Append() { Insert(); }

void TClientDataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  CheckNotReadOnly();
  Fire(BeforeInsert);
  // Remembered so Cancel can return to this row. The buffer starts with one null value per field.
  curBeforeInsert_ = cur_;
  editBuf_.assign(fields_.size(), QVariant());
  state_ = TDataSetState::Insert;
  bof_ = eof_ = false;
  // If OnNewRecord throws, no half-started insert remains and AfterInsert is not fired.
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
  // Editing an empty dataset starts an insert instead.
  if (view_.empty()) {
    Insert();
    return;
  }
  CheckNotReadOnly();
  Fire(BeforeEdit);
  // The buffer is a copy of the current row, and Post compares the two to see whether anything
  // changed.
  editBuf_ = view_[std::size_t(cur_)]->cur;
  state_ = TDataSetState::Edit;
  Fire(AfterEdit);
}

// Throws when a unique map already holds a row with the same key text that is not self. Inserts
// pass null, so any match fails.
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
  // A BeforePost handler may itself post or cancel, and then nothing more is done here.
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert) return;
  for (const auto& f : fields_)
    if (f->required_ && IsNullish(editBuf_[std::size_t(f->index_)]))
      throw Exception(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));

  // The new row gets the next sequence number and is logged as Inserted only while changes are
  // logged. InsertSorted returns its place in the sorted view, which becomes the current row.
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
    // Stops at the first differing value. If no value differs, the row, the maps and the log stay
    // untouched.
    for (std::size_t i = 0; i < editBuf_.size() && !changed; ++i)
      changed = !Same(r->cur[i], editBuf_[i]);
    state_ = TDataSetState::Browse;
    if (changed) {
      std::vector<QVariant> old = std::move(r->cur);
      // The row must be removed using its old values, because Remove finds the bucket by the key
      // built from them.
      MapsRemove(r, old);
      r->cur = std::move(editBuf_);
      MapsAdd(r);
      const bool moved = SortKeyChanged(old, r->cur);
      // Only the first change to an unmodified row saves orig. A row that is already Modified or
      // Inserted keeps its earlier original values.
      if (logChanges_ && r->status == TUpdateStatus::Unmodified) {
        r->orig = std::move(old);
        r->status = TUpdateStatus::Modified;
        LogAdd(r);
      }
      // When a sort key changed, the row is taken out and inserted again at its new place.
      // Otherwise views only redraw it.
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
    // Example: current row 5 before the insert and 3 rows now, so row 2 becomes current; a
    // remembered -1 with rows present gives row 0.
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
  // When logging is off and the row is Unmodified, it is freed here and never logged.
  if (rec->status == TUpdateStatus::Inserted) {
    LogRemove(rec.get());  // never reached the database: nothing to undo there
  } else if (logChanges_ || rec->status == TUpdateStatus::Modified) {
    if (rec->status == TUpdateStatus::Unmodified) rec->orig = rec->cur;
    rec->status = TUpdateStatus::Deleted;
    LogAdd(rec.get());
    deleted_.push_back(std::move(rec));
  }
  // The next row moves into the deleted row's place. Deleting position 3 of 4 rows makes position
  // 2 current.
  SetCurrent(view_.empty() ? -1 : std::min(pos, int(view_.size()) - 1));
  bof_ = eof_ = view_.empty();
  Fire(AfterDelete);
}
