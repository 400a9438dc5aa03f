#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "platform/dataset/FieldDef.h"

class TClientDataSet;

// A field of a client dataset: its description, its attributes and the value it has in the
// dataset's active record.
class TField {
 public:
  const QString& FieldName() const { return def_.Name; }
  QString DisplayName() const;
  TFieldType DataType() const { return def_.DataType; }
  int Size() const { return def_.Size; }
  int Index() const { return index_; }
  const QString& Origin() const { return def_.Origin; }
  const QString& Relation() const { return def_.Relation; }
  const TFieldDef& Def() const { return def_; }
  TClientDataSet& DataSet() const { return *ds_; }

  bool Required() const { return required_; }
  void SetRequired(bool on) { required_ = on; }

  const QString& EditMask() const { return attrs_->EditMask; }
  void SetEditMask(const QString& mask) { attrs_->EditMask = mask; }
  const QString& DisplayFormat() const { return attrs_->DisplayFormat; }
  void SetDisplayFormat(const QString& format) { attrs_->DisplayFormat = format; }
  const QString& DisplayLabel() const { return attrs_->DisplayLabel; }
  void SetDisplayLabel(const QString& label) { attrs_->DisplayLabel = label; }
  bool Visible() const { return attrs_->Visible; }
  void SetVisible(bool on) { attrs_->Visible = on; }
  TProviderFlags ProviderFlags() const { return attrs_->ProviderFlags; }
  void SetProviderFlags(TProviderFlags flags) { attrs_->ProviderFlags = flags; }

  // The value in the active record (the edit buffer while editing or inserting).
  QVariant Value() const;
  void SetValue(const QVariant& value);  // converted to the field's type
  QVariant AsVariant() const { return Value(); }
  void SetAsVariant(const QVariant& value) { SetValue(value); }
  QString AsString() const;               // null gives ""
  void SetAsString(const QString& text);  // for number and date fields "" stores null
  int AsInteger() const;                  // null gives 0
  void SetAsInteger(int value);
  qint64 AsLargeInt() const;
  double AsFloat() const;
  void SetAsFloat(double value);
  bool AsBoolean() const;
  QDateTime AsDateTime() const;  // a date gives midnight; a time the day 1899-12-30
  void SetAsDateTime(const QDateTime& value);
  bool IsNull() const { return Value().isNull(); }
  void Clear() { SetValue(QVariant()); }
  // The value before the change the log holds for the current row.
  QVariant OldValue() const;

  // The text a grid shows: display format, edit mask, or the plain text.
  QString DisplayText() const { return FormatValue(Value()); }
  QString FormatValue(const QVariant& value) const;

  // value converted to this field's type; throws Exception when it cannot be.
  QVariant Convert(const QVariant& value) const;

 private:
  friend class TClientDataSet;
  TClientDataSet* ds_ = nullptr;
  TFieldDef def_;
  int index_ = 0;
  bool required_ = false;
  TFieldAttributes* attrs_ = nullptr;
};
