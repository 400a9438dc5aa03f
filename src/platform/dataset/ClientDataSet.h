#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldDef.h"

// The in-memory dataset the data modules work on: typed fields, rows, a current row,
// browse/edit/insert states with their events, indexes (unique ones enforced), locate,
// a change log, and apply-updates through a provider.

enum class TDataSetState { Inactive, Browse, Edit, Insert };

enum TIndexOption : unsigned { ixUnique = 1, ixDescending = 2, ixCaseInsensitive = 4 };
using TIndexOptions = unsigned;

enum class TUpdateStatus { Unmodified, Modified, Inserted, Deleted };
enum class TUpdateKind { Modify, Insert, Delete };

struct TIndexDef {
  QString Name;
  QString Fields;  // names separated by ';'
  TIndexOptions Options = 0;
};

class TClientDataSet;

// One change of the log as the provider writes it back.
struct TUpdateRow {
  TUpdateKind UpdateKind = TUpdateKind::Modify;
  quint64 RecordId = 0;
  std::vector<QVariant> OldValues;  // empty for an insert
  std::vector<QVariant> NewValues;  // empty for a delete
  // Of the old values: the 1/10000 s digit of times the database holds finer than QDateTime
  // (by field index; empty when every one is 0).
  std::vector<qint8> OldSubMilliseconds;
  const TClientDataSet* DataSet = nullptr;

  QVariant OldValue(const QString& fieldName) const;
  QVariant NewValue(const QString& fieldName) const;
  // Changed between old and new (every non-null field of an insert).
  bool Changed(int fieldIndex) const;
};

class TClientDataSet : public QObject {
  Q_OBJECT
 public:
  explicit TClientDataSet(QObject* owner = nullptr);
  ~TClientDataSet() override;

  using Event = std::function<void(TClientDataSet& DataSet)>;
  Event OnNewRecord;
  Event BeforeInsert, AfterInsert;
  Event BeforeEdit, AfterEdit;
  Event BeforePost, AfterPost;
  Event BeforeCancel, AfterCancel;
  Event BeforeDelete, AfterDelete;
  Event BeforeOpen, AfterOpen;
  Event BeforeClose, AfterClose;
  Event AfterScroll;
  Event AfterApplyUpdates;

  // Structure. FieldDefs + CreateDataSet make a purely in-memory dataset.
  TFieldDefs FieldDefs;
  void CreateDataSet();
  int FieldCount() const { return int(fields_.size()); }
  TField& Fields(int i) { return *fields_.at(std::size_t(i)); }
  const TField& Fields(int i) const { return *fields_.at(std::size_t(i)); }
  TField* FindField(const QString& name) const;    // case-insensitive
  TField& FieldByName(const QString& name) const;  // throws when missing
  TFieldAttributes& FieldAttributes(const QString& fieldName);

  // Source-backed data. Open asks the source (a provider) to run CommandText (or its own
  // statement when empty) and takes every row at once.
  void SetProvider(TDataSource* provider);
  TDataSource* Provider() const;
  QString CommandText;
  // Rows always come in one packet; both are kept for the modules that set them.
  int PacketRecords = -1;
  bool FetchOnDemand = false;
  bool ReadOnly = false;

  bool Active() const { return state_ != TDataSetState::Inactive; }
  void SetActive(bool on) { on ? Open() : Close(); }
  void Open();
  void Close();         // discards rows and pending changes
  void Refresh();       // reloads; refused while changes are pending
  void EmptyDataSet();  // removes every row and the change log

  TDataSetState State() const { return state_; }
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  int RecordCount() const;
  bool IsEmpty() const { return RecordCount() == 0; }
  int RecNo() const;  // 1-based; 0 when empty
  void SetRecNo(int recNo);
  // Moves to the first row (in index order) whose field equals value; false leaves the
  // current row where it was.
  bool Locate(const QString& fieldName, const QVariant& value, bool caseInsensitive = false);
  // Moves to the first row (in index order) whose leading index fields are equal to or
  // after values; to the last row when none is. Throws when a value does not fit its field.
  void FindNearest(const QVariantList& values);

  // Views stop following the dataset until the matching EnableControls, then show it anew;
  // calls nest.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return controlsDisabled_ > 0; }

  void Append();
  void Insert();  // rows take their place by the current index; without one, at the end
  void Edit();    // on an empty dataset: Insert
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();  // posts a pending edit or insert

  // Indexes. Unique indexes are enforced on every post, current or not.
  void AddIndex(const QString& name, const QString& fields, TIndexOptions options = 0);
  void DeleteIndex(const QString& name);
  void ClearIndexes();
  const std::vector<TIndexDef>& IndexDefs() const { return indexDefs_; }
  const QString& IndexName() const { return indexName_; }
  void SetIndexName(const QString& name);  // clears IndexFieldNames
  const QString& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const QString& names);  // "A;B", ascending; clears IndexName

  // Kept as properties only: an expression filter is refused rather than ignored.
  const QString& Filter() const { return filter_; }
  void SetFilter(const QString& text);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool on);

  // Change log.
  bool LogChanges() const { return logChanges_; }
  void SetLogChanges(bool on) { logChanges_ = on; }
  int ChangeCount() const { return int(log_.size()); }
  TUpdateStatus UpdateStatus() const;     // of the current row
  std::vector<TUpdateRow> Delta() const;  // in the order the rows were first changed
  void MergeChangeLog();                  // accepts every change as it is
  void CancelUpdates();                   // undoes every logged change
  // Posts a pending edit, hands the log to the provider and returns the number of rows
  // that failed. maxErrors -1: no limit; otherwise exceeding it applies nothing.
  int ApplyUpdates(int maxErrors);

  // Rows in index order, for views; row is 0-based.
  QVariant ValueAt(int row, int fieldIndex) const;
  int CurrentRow() const { return cur_; }

 signals:
  void aboutToReset();
  void resetDone();
  void aboutToInsertRow(int row);
  void rowInserted();
  void aboutToRemoveRow(int row);
  void rowRemoved();
  void rowChanged(int row);
  void currentRowChanged(int row);

 private:
  friend class TField;
  struct Rec;
  struct KeyMap;
  struct SortKey {
    int field;
    bool descending;
    bool caseInsensitive;
  };

  void CheckActive() const;
  void CheckNotReadOnly() const;
  const std::vector<QVariant>* ActiveValues() const;
  void SetFieldValue(int index, const QVariant& value);
  void BuildFields(const std::vector<TFieldDef>& defs);
  void InstallRows(std::vector<std::vector<QVariant>> rows,
                   std::vector<std::vector<qint8>> subMilliseconds = {});
  void ClearRows();
  std::vector<int> FieldIndexes(const QString& names) const;
  void ApplySortSpec();                                          // from IndexName / IndexFieldNames
  void SetSortSpec(const QString& name, const QString& fields);  // one of them empty
  void Resort();
  bool Less(const Rec& a, const Rec& b) const;
  bool SortKeyChanged(const std::vector<QVariant>& a, const std::vector<QVariant>& b) const;
  int InsertSorted(std::unique_ptr<Rec> rec);
  std::unique_ptr<Rec> TakeAt(int pos);
  void Renumber(int from);
  void RebuildUniqueMaps();
  void CheckUnique(const std::vector<QVariant>& values, const Rec* self) const;
  KeyMap& LocateMap(int field, bool caseInsensitive);
  void MapsAdd(Rec* rec);
  void MapsRemove(Rec* rec, const std::vector<QVariant>& values);
  void LogAdd(Rec* rec);
  void LogRemove(Rec* rec);
  void SetCurrent(int row);
  void DoScroll();
  void MarkApplied(const std::vector<quint64>& ids);
  void Fire(const Event& e) {
    if (e) e(*this);
  }

  TDataSource* provider_ = nullptr;
  QPointer<QObject> providerObject_;  // a source that is a QObject, to notice it going away
  bool providerIsObject_ = false;
  std::vector<std::unique_ptr<TField>> fields_;
  QHash<QString, int> fieldIndex_;                              // upper-case name -> index
  std::map<QString, std::unique_ptr<TFieldAttributes>> attrs_;  // by upper-case name

  TDataSetState state_ = TDataSetState::Inactive;
  std::vector<std::unique_ptr<Rec>> view_;     // live rows, in index order
  std::vector<std::unique_ptr<Rec>> deleted_;  // deleted rows the log still holds
  std::vector<Rec*> log_;
  std::vector<std::unique_ptr<KeyMap>> maps_;  // unique indexes, then locate caches
  quint64 nextSeq_ = 1;
  int cur_ = -1;
  int curBeforeInsert_ = -1;
  bool bof_ = true;
  bool eof_ = true;
  std::vector<QVariant> editBuf_;

  std::vector<TIndexDef> indexDefs_;
  QString indexName_;
  QString indexFieldNames_;
  std::vector<SortKey> sort_;
  QString filter_;
  bool filtered_ = false;
  bool logChanges_ = true;
  int controlsDisabled_ = 0;
};
