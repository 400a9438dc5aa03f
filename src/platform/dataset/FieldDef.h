#pragma once

#include <QString>
#include <vector>

// The description of a dataset's field, as a data source reports it or a module defines it.

enum class TFieldType {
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

// How the provider uses a field when it writes the change log back.
enum TProviderFlag : unsigned { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
using TProviderFlags = unsigned;

struct TFieldDef {
  QString Name;
  TFieldType DataType = TFieldType::Unknown;
  int Size = 0;  // characters for text fields
  int Scale = 0;
  bool Required = false;
  QString Origin;    // "TABLE.COLUMN" when the column comes straight from a table
  QString Relation;  // its table
};

class TFieldDefs {
 public:
  TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
  void Clear() { defs_.clear(); }
  int Count() const { return int(defs_.size()); }
  const TFieldDef& operator[](int i) const { return defs_.at(std::size_t(i)); }
  const std::vector<TFieldDef>& Items() const { return defs_; }

 private:
  std::vector<TFieldDef> defs_;
};

// Attributes a module gives a field by name; they outlive close and reopen, so they can be
// set before the first open, as for fields laid out at design time.
struct TFieldAttributes {
  QString EditMask;       // e.g. "0\.000;0;_": shown formatted, stored bare
  QString DisplayFormat;  // numbers: FormatFloat patterns; dates: FormatDateTime patterns
  QString DisplayLabel;
  TProviderFlags ProviderFlags = pfInUpdate | pfInWhere;
  bool Visible = true;
};
