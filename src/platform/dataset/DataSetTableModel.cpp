/*
 * Shows a client dataset's rows as a flat, read-only Qt table, with columns chosen through
 * AddColumn. The constructor links the dataset's begin and end signals for a reset, a single-row
 * insert and a single-row removal to the matching model calls. Each "about to" signal must
 * therefore come before the change and its partner after it. Cells are formatted on demand from
 * the dataset's value for that row and field; only the column list is stored.
 */
#include "platform/dataset/DataSetTableModel.h"

TDataSetTableModel::TDataSetTableModel(TClientDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), ds_(dataSet) {
  connect(ds_, &TClientDataSet::aboutToReset, this, [this] { beginResetModel(); });
  connect(ds_, &TClientDataSet::resetDone, this, [this] { endResetModel(); });
  connect(ds_, &TClientDataSet::aboutToInsertRow, this,
          [this](int row) { beginInsertRows(QModelIndex(), row, row); });
  connect(ds_, &TClientDataSet::rowInserted, this, [this] { endInsertRows(); });
  connect(ds_, &TClientDataSet::aboutToRemoveRow, this,
          [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
  connect(ds_, &TClientDataSet::rowRemoved, this, [this] { endRemoveRows(); });
  // A changed row is repainted across all its columns. With no columns there is no valid index
  // range, so nothing is emitted.
  connect(ds_, &TClientDataSet::rowChanged, this, [this](int row) {
    if (!columns_.empty()) emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
  });
  connect(ds_, &TClientDataSet::currentRowChanged, this, &TDataSetTableModel::currentRowChanged);
}

void TDataSetTableModel::AddColumn(const QString& fieldName, const QString& title,
                                   Qt::Alignment alignment) {
  const int n = int(columns_.size());
  // Appended inside begin and end calls so that attached views add the column.
  beginInsertColumns(QModelIndex(), n, n);
  columns_.push_back({fieldName, title, alignment});
  endInsertColumns();
}

// ds_ is a QPointer, so once the dataset is destroyed this gives -1 and rowCount gives 0.
int TDataSetTableModel::CurrentRow() const { return ds_ && ds_->Active() ? ds_->CurrentRow() : -1; }

int TDataSetTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !ds_ ? 0 : ds_->RecordCount();
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

const TField* TDataSetTableModel::FieldOf(int column) const {
  if (!ds_ || column < 0 || column >= int(columns_.size())) return nullptr;
  // The field is looked up by name on every call. When FindField gives no field, the cell is
  // empty.
  return ds_->FindField(columns_[std::size_t(column)].fieldName);
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TField* f = FieldOf(index.column());
  if (!f) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // Display and tooltip both show the text formatted by the field's display format or edit
      // mask.
      return f->FormatValue(ds_->ValueAt(index.row(), f->Index()));
    case Qt::TextAlignmentRole:
      return int(columns_[std::size_t(index.column())].alignment);
    default:
      return {};
  }
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and sections out of range fall back to the base class.
  if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (role) {
    case Qt::DisplayRole:
      return columns_[std::size_t(section)].title;
    case Qt::TextAlignmentRole:
      return int(columns_[std::size_t(section)].alignment);
    default:
      return {};
  }
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // never editable
}

TGridColumn TDataSetTableModel::GridColumn(int column) const {
  // A column out of range keeps its number but gets an empty field name.
  if (column < 0 || column >= int(columns_.size())) return {column, QString()};
  return {column, columns_[std::size_t(column)].fieldName};
}
