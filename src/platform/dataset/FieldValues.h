#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "platform/dataset/FieldDef.h"

// A field's values: conversion to its type, the plain and masked texts, the key text of
// indexes and the comparison of sorting. Pure functions.
namespace FieldValues {

// Null, or an invalid date, time or date-time.
bool IsNullish(const QVariant& v);
// Equal, nulls equal to nulls.
bool Same(const QVariant& a, const QVariant& b);
// v as a value of the type; throws Exception naming the field when it cannot be.
QVariant ConvertTo(TFieldType type, const QVariant& v, const QString& fieldName);
// A date, time, date-time or text as a date-time (a time on 1899-12-30); throws when none.
QDateTime ToDateTime(const QVariant& v);
// The text of a value with no display format or mask.
QString PlainText(TFieldType type, const QVariant& v);
// Applies an edit mask such as "0\.000;0;_" to a stored value.
QString MaskText(const QString& mask, const QString& value);
// The text a key map files a value under.
QString KeyText(const QVariant& v, bool caseInsensitive);
// -1, 0 or 1; nulls first.
int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive);

}  // namespace FieldValues
