/*
 * Keeps the dataset's change log and turns it into TUpdateRow records for a provider. log_ holds
 * pointers to records in the order they were first logged, and each record's logged flag keeps it
 * from being listed twice. Deleted records stay owned by deleted_ until the log lets go of them.
 * Each logged record's orig holds its values from before the change, so Delta, CancelUpdates and
 * MarkApplied all work from orig, cur and the record's status. ApplyUpdates hands the log to the
 * provider and drops only the rows reported back as written.
 */
#include <algorithm>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetRecords.h"
#include "platform/dataset/FieldValues.h"

using namespace FieldValues;

// ---- TUpdateRow

QVariant TUpdateRow::OldValue(const QString& fieldName) const {
  // DataSet must be set, as Delta sets it, and an unknown name throws. An insert has no old
  // values, so it gives null.
  const int i = DataSet->FieldByName(fieldName).Index();
  return OldValues.empty() ? QVariant() : OldValues[std::size_t(i)];
}

QVariant TUpdateRow::NewValue(const QString& fieldName) const {
  const int i = DataSet->FieldByName(fieldName).Index();
  return NewValues.empty() ? QVariant() : NewValues[std::size_t(i)];
}

// An insert has no old row, so every field with a non-null new value counts as changed. A delete
// changes nothing, and a modify compares old and new with Same.
bool TUpdateRow::Changed(int i) const {
  switch (UpdateKind) {
    case TUpdateKind::Insert:
      return !IsNullish(NewValues[std::size_t(i)]);
    case TUpdateKind::Delete:
      return false;
    case TUpdateKind::Modify:
      return !Same(OldValues[std::size_t(i)], NewValues[std::size_t(i)]);
  }
  // Reached only for a value outside the enum.
  return false;
}

// ---- change log

void TClientDataSet::LogAdd(Rec* rec) {
  // The flag makes repeated calls harmless, so a row changed several times keeps its first place
  // in the log.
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
  // While an insert is pending, the answer is Inserted whatever cur_ points at.
  if (state_ == TDataSetState::Insert) return TUpdateStatus::Inserted;
  return cur_ < 0 ? TUpdateStatus::Unmodified : view_[std::size_t(cur_)]->status;
}

std::vector<TUpdateRow> TClientDataSet::Delta() const {
  std::vector<TUpdateRow> out;
  out.reserve(log_.size());
  for (const Rec* r : log_) {
    TUpdateRow row;
    // seq is the id the provider returns in its written list, which MarkApplied matches against
    // the log.
    row.RecordId = r->seq;
    row.DataSet = this;
    switch (r->status) {
      case TUpdateStatus::Inserted:
        row.UpdateKind = TUpdateKind::Insert;
        row.NewValues = r->cur;
        break;
      case TUpdateStatus::Deleted:
        row.UpdateKind = TUpdateKind::Delete;
        // A delete carries old values only, together with their sub-millisecond digits, so the
        // provider can find the row.
        row.OldValues = r->orig;
        row.OldSubMilliseconds = r->subMs;
        break;
      // Modified, and any other status reaching here, becomes a Modify.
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
    // Ids not in the log are skipped, so an id listed twice is handled once.
    if (it == log_.end()) continue;
    Rec* r = *it;
    log_.erase(it);
    r->logged = false;
    if (r->status == TUpdateStatus::Deleted) {
      // The record is destroyed here, and r is not used again.
      deleted_.erase(std::remove_if(deleted_.begin(), deleted_.end(),
                                    [r](const auto& d) { return d.get() == r; }),
                     deleted_.end());
    } else {
      // A value written from here holds whole milliseconds.
      for (std::size_t i = 0; i < r->subMs.size() && i < r->orig.size(); ++i)
        if (!Same(r->orig[i], r->cur[i])) r->subMs[i] = 0;
      // orig is cleared, so a later change starts from a fresh original.
      r->status = TUpdateStatus::Unmodified;
      r->orig.clear();
    }
  }
}

// Collects the ids first, because MarkApplied erases from log_ while it works.
void TClientDataSet::MergeChangeLog() {
  std::vector<quint64> ids;
  for (const Rec* r : log_) ids.push_back(r->seq);
  MarkApplied(ids);
}

void TClientDataSet::CancelUpdates() {
  CheckActive();
  Cancel();
  // The current row is remembered by pointer, because positions change during the undo.
  const Rec* current = cur_ >= 0 ? view_[std::size_t(cur_)].get() : nullptr;
  emit aboutToReset();
  for (Rec* r : log_) {
    r->logged = false;
    if (r->status == TUpdateStatus::Inserted) {
      // The erase destroys the inserted record, since view_ owns it, so the remembered pointer is
      // cleared first.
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
      // Ownership moves back to view_; the sort below puts the row back in its place.
      view_.push_back(std::move(*it));
      deleted_.erase(it);
    }
  }
  log_.clear();
  std::sort(view_.begin(), view_.end(),
            [this](const auto& a, const auto& b) { return Less(*a, *b); });
  Renumber(0);
  // All maps are dropped, locate caches too, because buckets still point at old values. Unique
  // maps are rebuilt here, and LocateMap rebuilds caches on demand.
  maps_.clear();
  RebuildUniqueMaps();
  // Keeps the same record current. If it was an undone insert, the cursor goes to the first row.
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
    // A missing provider matters only when there are changes. An empty log returns 0 errors, but
    // AfterApplyUpdates still fires.
    if (!Provider()) throw Exception(QStringLiteral("Missing data provider"));
    result = Provider()->ApplyUpdates(*this, maxErrors);
  }
  // The written rows leave the log once the after-apply handler (which may commit, and may
  // fail) has run; a refused commit undid the writes, so the changes stay.
  Fire(AfterApplyUpdates);
  // Only ids in result.Written leave the log. Rows that failed or were skipped stay logged for the
  // next apply.
  MarkApplied(result.Written);
  return result.Errors;
}
