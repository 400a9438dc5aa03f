#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <vector>

#include "platform/dataset/ClientDataSet.h"

// A grid column as the sorting routines see it: its position, which stands for its
// collection ID, and its field.
struct TGridColumn {
  int ID = 0;
  QString FieldName;
};

// A read-only table over a client dataset for the grids: chosen columns with titles and
// alignment, each cell the field's display text. Follows the dataset's changes.
class TDataSetTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TDataSetTableModel(TClientDataSet* dataSet, QObject* parent = nullptr);

  // The title takes the column's alignment too.
  void AddColumn(const QString& fieldName, const QString& title,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
  TClientDataSet* DataSet() const { return ds_; }
  TGridColumn GridColumn(int column) const;
  // The dataset's current row (-1 when none), for a view to select.
  int CurrentRow() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  void currentRowChanged(int row);

 private:
  struct Column {
    QString fieldName;
    QString title;
    Qt::Alignment alignment;
  };
  const TField* FieldOf(int column) const;

  QPointer<TClientDataSet> ds_;
  std::vector<Column> columns_;
};
