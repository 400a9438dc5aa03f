/*
 * Builds field definitions and gives field access to the dataset's active record. Reads go through
 * ActiveValues, so they see the edit buffer while editing and the stored row otherwise. Writes
 * convert the value to the field's declared type and then go through SetFieldValue, which throws
 * outside Edit and Insert. The typed getters convert the raw value and turn null into 0, false or
 * an invalid date-time.
 */
#include "platform/dataset/Field.h"

#include "platform/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetRecords.h"
#include "platform/dataset/FieldValues.h"

using namespace FieldValues;

// ---- TFieldDefs

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
  TFieldDef d;
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  d.Required = required;
  defs_.push_back(d);
  // The reference stays valid only until the next Add, because push_back may reallocate.
  return defs_.back();
}

// ---- TField

QString TField::DisplayName() const {
  // An empty label falls back to the field name.
  return attrs_->DisplayLabel.isEmpty() ? def_.Name : attrs_->DisplayLabel;
}

QVariant TField::Value() const {
  const auto* values = ds_->ActiveValues();
  // With no active values (browsing an empty dataset) the result is null.
  return values ? (*values)[std::size_t(index_)] : QVariant();
}

// Conversion happens first, so a value that cannot be converted throws and the buffer keeps its
// old value.
void TField::SetValue(const QVariant& value) { ds_->SetFieldValue(index_, Convert(value)); }

QVariant TField::Convert(const QVariant& value) const {
  return ConvertTo(def_.DataType, value, def_.Name);
}

QString TField::AsString() const { return PlainText(def_.DataType, Value()); }
void TField::SetAsString(const QString& text) { SetValue(text); }

int TField::AsInteger() const {
  // Null gives 0; any other value is first converted to the Integer type.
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
  // An invalid date-time is stored as null.
  SetValue(value.isValid() ? QVariant(value) : QVariant());
}

QVariant TField::OldValue() const {
  ds_->CheckActive();
  // There is no old value while inserting or when there is no current row.
  if (ds_->state_ == TDataSetState::Insert || ds_->cur_ < 0) return {};
  const auto& rec = *ds_->view_[std::size_t(ds_->cur_)];
  // Only a Modified row has orig. Otherwise the stored values, not the edit buffer, are returned;
  // for an Inserted row these are the inserted values.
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
      // With a display format set, every numeric type is formatted as a double.
      if (!format.isEmpty()) return FormatFloat(format, value.toDouble());
      break;
    case TFieldType::Date:
    case TFieldType::Time:
    case TFieldType::DateTime:
      if (!format.isEmpty()) return FormatDateTime(format, ToDateTime(value));
      break;
    case TFieldType::String:
      // An edit mask applies only to string fields.
      if (!attrs_->EditMask.isEmpty()) return MaskText(attrs_->EditMask, value.toString());
      break;
    default:
      break;
  }
  return PlainText(def_.DataType, value);
}
