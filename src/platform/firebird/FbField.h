#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// A column of a statement's result (its description and the value of the current row) and
// a parameter of a statement.

enum class FieldType {
  Unknown,
  String,
  SmallInt,
  Integer,
  LargeInt,
  Float,
  BCD,
  Date,
  Time,
  DateTime,
  Memo,
  Blob,
  Boolean
};

struct FieldDef {
  QString Name;  // the column's alias
  FieldType Type = FieldType::Unknown;
  int Size = 0;           // characters for text fields
  int Scale = 0;          // for BCD, negative digits after the point
  bool Required = false;  // NOT NULL in the schema
  QString Origin;         // table.column when the column comes straight from a table
  QString Relation;
};

class FbField {
 public:
  const FieldDef& Def() const { return def_; }
  QString FieldName() const { return def_.Name; }
  bool Required() const { return required_; }
  void SetRequired(bool on) { required_ = on; }

  bool IsNull() const { return value_.isNull(); }
  const QVariant& Value() const { return value_; }
  QString AsString() const;  // null gives ""
  int AsInteger() const;     // null gives 0; a text that is no number throws
  qint64 AsLargeInt() const;
  double AsFloat() const;
  QDateTime AsDateTime() const;
  // Times and timestamps: the server keeps 1/10000 s, one digit finer than Value holds;
  // that digit (0-9), so the value can be sent back exactly.
  int SubMillisecond() const { return subMs_; }

 private:
  friend class FbQuery;
  friend struct FbMessage;
  FieldDef def_;
  bool required_ = false;
  QVariant value_;
  int subMs_ = 0;
};

class FbParam {
 public:
  QString Name;
  QVariant Value;          // null QVariant: SQL NULL
  int SubMillisecond = 0;  // 1/10000 s added to a time or timestamp Value
  void Clear() {
    Value = QVariant();
    SubMillisecond = 0;
  }
};
