/*
 * Reads rows from a database query into a TDataPacket and writes a dataset's change log back as
 * SQL. GetRecords opens the query, maps its column types and copies each row along with any
 * sub-millisecond digits. ApplyUpdates takes the dataset's Delta and builds one INSERT, UPDATE or
 * DELETE per row from the field flags and UpdateMode. It runs each statement through a resolver
 * query on the query's database and transaction, and returns the ids of the rows written. An apply
 * of several rows runs inside one savepoint, and OnUpdateError decides for each failed row whether
 * it counts as an error, is skipped, counts as applied or aborts the apply.
 */
#include "platform/dataset/DataSetProvider.h"

#include "platform/firebird/FbDatabase.h"

namespace {

TFieldType FromFirebird(FieldType t) {
  switch (t) {
    case FieldType::String:
      return TFieldType::String;
    case FieldType::SmallInt:
      return TFieldType::SmallInt;
    case FieldType::Integer:
      return TFieldType::Integer;
    case FieldType::LargeInt:
      return TFieldType::LargeInt;
    case FieldType::Float:
      return TFieldType::Float;
    case FieldType::BCD:
      return TFieldType::BCD;
    case FieldType::Date:
      return TFieldType::Date;
    case FieldType::Time:
      return TFieldType::Time;
    case FieldType::DateTime:
      return TFieldType::DateTime;
    case FieldType::Memo:
      return TFieldType::Memo;
    case FieldType::Blob:
      return TFieldType::Blob;
    case FieldType::Boolean:
      return TFieldType::Boolean;
    case FieldType::Unknown:
      break;
  }
  // Unknown, and any value not listed, maps to Unknown.
  return TFieldType::Unknown;
}

// Blobs and memos cannot be compared in a WHERE clause.
bool Comparable(const TField& f) {
  // Unknown types are excluded as well; such fields enter a WHERE clause only through pfInKey.
  return f.DataType() != TFieldType::Memo && f.DataType() != TFieldType::Blob &&
         f.DataType() != TFieldType::Unknown;
}

// One fixed savepoint name, so applies through this provider cannot nest.
const QString kSavepoint = QStringLiteral("DSP_APPLY_UPDATES");

}  // namespace

TDataSetProvider::TDataSetProvider(QObject* owner) : QObject(owner) {}
TDataSetProvider::~TDataSetProvider() = default;

void TDataSetProvider::SetDataSet(FbQuery* query) { query_ = query; }

TDataPacket TDataSetProvider::GetRecords(const QString& commandText) {
  if (!query_) throw Exception(QStringLiteral("Provider has no dataset"));
  FbQuery& q = *query_;
  // Empty command text keeps the query's own SQL.
  if (!commandText.isEmpty()) {
    if (!AllowCommandText)
      throw Exception(QStringLiteral("The provider does not accept the client's command text"));
    q.SetSQL(commandText);
  }
  // Closing first makes Open run the statement again.
  q.Close();
  TDataPacket packet;
  try {
    q.Open();
    for (const FbField& f : q.Fields()) {
      TFieldDef d;
      d.Name = f.Def().Name;
      d.DataType = FromFirebird(f.Def().Type);
      d.Size = f.Def().Size;
      d.Scale = f.Def().Scale;
      d.Required = f.Required();
      d.Origin = f.Def().Origin;
      d.Relation = f.Def().Relation;
      packet.Fields.push_back(d);
    }
    while (!q.Eof()) {
      std::vector<QVariant> row;
      row.reserve(q.Fields().size());
      std::vector<qint8> subMs;
      for (const FbField& f : q.Fields()) {
        // subMs stays empty for a row without finer digits and is widened to full width at the
        // first non-zero one. With 3 fields and a digit of 4 in field 1, it becomes {0, 4, 0}.
        // row.size() is the current field's position, because the value is pushed afterwards.
        if (f.SubMillisecond() != 0) {
          subMs.resize(q.Fields().size(), 0);
          subMs[row.size()] = qint8(f.SubMillisecond());
        }
        row.push_back(f.Value());
      }
      packet.Rows.push_back(std::move(row));
      // Pushed even when empty, so SubMilliseconds stays parallel to Rows.
      packet.SubMilliseconds.push_back(std::move(subMs));
      q.Next();
    }
  } catch (...) {
    q.Close();
    throw;
  }
  q.Close();
  return packet;
}

QString TDataSetProvider::ResolveTableName(const TClientDataSet& ds) const {
  // TableName takes precedence; otherwise the first field with a relation decides.
  if (!TableName.isEmpty()) return TableName;
  for (int i = 0; i < ds.FieldCount(); ++i)
    if (!ds.Fields(i).Relation().isEmpty()) return ds.Fields(i).Relation();
  throw Exception(QStringLiteral("Unable to resolve the changes: no table name"));
}

TDataSetProvider::Statement TDataSetProvider::BuildStatement(const TClientDataSet& ds,
                                                             const TUpdateRow& row) const {
  const QString table = ResolveTableName(ds);
  bool anyRelation = false;
  // When no field carries a relation, every field counts as resolvable.
  for (int i = 0; i < ds.FieldCount(); ++i) anyRelation |= !ds.Fields(i).Relation().isEmpty();
  // Columns of other tables and computed columns are not written back.
  auto resolvable = [&](const TField& f) {
    return anyRelation ? f.Relation().compare(table, Qt::CaseInsensitive) == 0 : true;
  };
  auto quote = [&](const QString& name) {
    return UseQuoteChar ? QLatin1Char('"') + name + QLatin1Char('"') : name;
  };
  auto column = [&](const TField& f) {
    // For example, an Origin of "T.PRICE" gives PRICE; an empty Origin falls back to the field
    // name.
    const QString c = f.Origin().section(QLatin1Char('.'), -1);
    return quote(c.isEmpty() ? f.FieldName() : c);
  };

  Statement st;
  auto where = [&]() {
    QStringList conds;
    for (int i = 0; i < ds.FieldCount(); ++i) {
      const TField& f = ds.Fields(i);
      if (!resolvable(f)) continue;
      const TProviderFlags flags = f.ProviderFlags();
      // pfInKey always selects a field. pfInWhere selects comparable fields: every one under
      // WhereAll, only the changed ones under WhereChanged.
      bool use = flags & pfInKey;
      if (!use && (flags & pfInWhere) && Comparable(f)) {
        use = UpdateMode == TUpdateMode::WhereAll ||
              (UpdateMode == TUpdateMode::WhereChanged && row.Changed(i));
      }
      if (!use) continue;
      const QVariant& old = row.OldValues[std::size_t(i)];
      // A null old value becomes IS NULL with no parameter, since an equality test with NULL
      // matches no row.
      if (old.isNull()) {
        conds << column(f) + QStringLiteral(" IS NULL");
      } else {
        // Parameter names carry the field index, so OLD_ and NEW_ names never clash.
        const QString p = QStringLiteral("OLD_%1").arg(i);
        conds << column(f) + QStringLiteral(" = :") + p;
        // The stored value to the last digit, or a time finer than a millisecond never matches.
        const int subMs =
            row.OldSubMilliseconds.empty() ? 0 : row.OldSubMilliseconds[std::size_t(i)];
        st.Params.push_back({p, old, subMs});
      }
    }
    // Throws rather than build an UPDATE or DELETE without a condition.
    if (conds.isEmpty())
      throw Exception(QStringLiteral("No key fields to find the row in %1").arg(table));
    return QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
  };

  switch (row.UpdateKind) {
    case TUpdateKind::Insert: {
      QStringList cols, values;
      for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField& f = ds.Fields(i);
        // Only changed, updatable fields of this table are listed, so an insert without any
        // becomes DEFAULT VALUES.
        if (!resolvable(f) || !(f.ProviderFlags() & pfInUpdate) || !row.Changed(i)) continue;
        const QString p = QStringLiteral("NEW_%1").arg(i);
        cols << column(f);
        values << QLatin1Char(':') + p;
        st.Params.push_back({p, row.NewValues[std::size_t(i)]});
      }
      st.SQL = QStringLiteral("INSERT INTO ") + quote(table) +
               (cols.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                               : QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
                                     QStringLiteral(") VALUES (") +
                                     values.join(QStringLiteral(", ")) + QLatin1Char(')'));
      break;
    }
    case TUpdateKind::Modify: {
      QStringList sets;
      for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField& f = ds.Fields(i);
        if (!resolvable(f) || !(f.ProviderFlags() & pfInUpdate) || !row.Changed(i)) continue;
        const QString p = QStringLiteral("NEW_%1").arg(i);
        sets << column(f) + QStringLiteral(" = :") + p;
        st.Params.push_back({p, row.NewValues[std::size_t(i)]});
      }
      // Nothing to set gives an empty Statement; ApplyRow then skips it and the row still counts
      // as applied.
      if (sets.isEmpty()) return {};
      st.SQL = QStringLiteral("UPDATE ") + quote(table) + QStringLiteral(" SET ") +
               sets.join(QStringLiteral(", "));
      // The WHERE parameters are appended after the SET ones; they bind by name.
      st.SQL += where();
      break;
    }
    case TUpdateKind::Delete:
      st.SQL = QStringLiteral("DELETE FROM ") + quote(table);
      st.SQL += where();
      break;
  }
  return st;
}

FbQuery& TDataSetProvider::Resolver() {
  if (!query_) throw Exception(QStringLiteral("Provider has no dataset"));
  // Created once, then realigned on each call to the query's current database and transaction.
  if (!resolver_) resolver_ = std::make_unique<FbQuery>();
  if (resolver_->Database() != query_->Database()) resolver_->SetDatabase(query_->Database());
  if (resolver_->Transaction() != query_->Transaction())
    resolver_->SetTransaction(query_->Transaction());
  return *resolver_;
}

void TDataSetProvider::Exec(const QString& sql) {
  // Its own query, so the row statement stays prepared from one apply to the next.
  FbQuery& r = Resolver();
  // The control query follows the resolver's database and transaction, so savepoints act on the
  // same transaction as the row statements.
  if (!control_) control_ = std::make_unique<FbQuery>();
  if (control_->Database() != r.Database()) control_->SetDatabase(r.Database());
  if (control_->Transaction() != r.Transaction()) control_->SetTransaction(r.Transaction());
  control_->SetSQL(sql);
  control_->ExecSQL();
}

void TDataSetProvider::ApplyRow(const TClientDataSet& ds, const TUpdateRow& row) {
  const Statement st = BuildStatement(ds, row);
  if (st.SQL.isEmpty()) return;
  FbQuery& q = Resolver();
  // RETURNING tells whether the row was found in the answer to the execute itself (it
  // returns null when no row matched); the affected-row count would cost a request more.
  const bool insert = row.UpdateKind == TUpdateKind::Insert;
  // RETURNING is appended only to UPDATE and DELETE.
  q.SetSQL(insert ? st.SQL : st.SQL + QStringLiteral(" RETURNING 1"));
  for (const FbParam& p : st.Params) q.ParamByName(p.Name) = p;
  q.ExecSQL();
  // No result field, or a null one, means no row matched, and the row is reported as changed by
  // someone else.
  if (!insert && (q.Fields().empty() || q.Fields().front().IsNull()))
    throw EUpdateError(QString::fromLatin1(kRecordChanged), row.UpdateKind);
}

TApplyResult TDataSetProvider::ApplyUpdates(TClientDataSet& ds, int maxErrors) {
  if (!query_) throw Exception(QStringLiteral("Provider has no dataset"));
  // Runs before Delta is taken, so changes the handler makes to the dataset are included.
  if (OnUpdateData) OnUpdateData(ds);
  const std::vector<TUpdateRow> delta = ds.Delta();
  // An empty delta sets no savepoint and reports no errors.
  if (delta.empty()) return {};

  // One savepoint around the whole apply: a failed apply leaves nothing half-written in
  // the caller's transaction, and every row keeps its change in the log. A single statement
  // is undone by the server on its own, so one row needs none (the modules apply per row).
  const bool guarded = delta.size() > 1;
  if (guarded) Exec(QStringLiteral("SAVEPOINT ") + kSavepoint);
  // Does nothing without a savepoint; rollback errors are swallowed.
  auto undo = [this, guarded] {
    if (!guarded) return;
    try {
      Exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
      Exec(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
    } catch (const std::exception&) {
      // The error that led here is the one to report.
    }
  };

  std::vector<quint64> applied;
  int errors = 0;
  try {
    for (const TUpdateRow& row : delta) {
      QString message;
      long code = 0;
      TUpdateKind kind = row.UpdateKind;
      try {
        ApplyRow(ds, row);
        applied.push_back(row.RecordId);
        continue;
      } catch (const std::exception& e) {
        // Collects the message and, for a database error, its GDS code for the handler.
        message = MessageOf(e);
        if (const auto* fb = dynamic_cast<const EFirebirdError*>(&e)) code = fb->GdsCode();
      }
      const EUpdateError error(message, kind, code);
      // Without a handler, every failure counts as an error.
      TUpdateAction action = TUpdateAction::Fail;
      if (OnUpdateError) OnUpdateError(ds, row, error, action);
      switch (action) {
        case TUpdateAction::Fail:
          ++errors;
          break;
        case TUpdateAction::Skip:
          break;
        case TUpdateAction::Applied:
          applied.push_back(row.RecordId);
          break;
        case TUpdateAction::Abort:
          // Abort passes through the outer catch, which undoes the whole apply.
          throw EAbort();
      }
      // maxErrors 0 stops at the first counted failure; -1 never stops.
      if (maxErrors >= 0 && errors > maxErrors) break;
    }
  } catch (...) {
    undo();
    throw;
  }
  if (maxErrors >= 0 && errors > maxErrors) {
    undo();
    // Exceeding the limit returns no written ids, so the dataset keeps every change logged.
    return {errors, {}};
  }
  // Releasing the savepoint keeps the writes in the caller's transaction; committing is left to
  // the caller.
  if (guarded) Exec(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
  return {errors, std::move(applied)};
}
