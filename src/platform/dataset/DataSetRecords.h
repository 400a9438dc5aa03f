#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <vector>

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/FieldValues.h"

// The dataset's rows and key maps, for its own files.

struct TClientDataSet::Rec {
  quint64 seq = 0;
  std::vector<QVariant> cur;
  std::vector<QVariant> orig;  // as loaded or last applied, while the log holds a change
  std::vector<qint8> subMs;    // of the values the database holds (TUpdateRow)
  TUpdateStatus status = TUpdateStatus::Unmodified;
  int pos = -1;  // in view_
  bool logged = false;
};

// Key text -> rows, kept up to date on every post and delete: unique indexes and locate
// stay O(1) however many rows there are.
struct TClientDataSet::KeyMap {
  std::vector<int> fields;
  bool caseInsensitive = false;
  bool unique = false;
  QHash<QString, std::vector<Rec*>> buckets;

  QString Key(const std::vector<QVariant>& values) const {
    if (fields.size() == 1)
      return FieldValues::KeyText(values[std::size_t(fields[0])], caseInsensitive);
    QString k;
    for (int f : fields) {
      k += FieldValues::KeyText(values[std::size_t(f)], caseInsensitive);
      k += QChar(0x1f);
    }
    return k;
  }
  void Add(Rec* r) { buckets[Key(r->cur)].push_back(r); }
  void Remove(Rec* r, const std::vector<QVariant>& values) {
    auto it = buckets.find(Key(values));
    if (it == buckets.end()) return;
    auto& v = it.value();
    v.erase(std::remove(v.begin(), v.end(), r), v.end());
    if (v.empty()) buckets.erase(it);
  }
};
