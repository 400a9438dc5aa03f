/*
 * Turns one InstrucaoLinha into a single UPDATE, DELETE or INSERT ending in RETURNING on the key
 * column. It runs that statement through one query bound to the given database and transaction.
 * The returned key gives the outcome: null means no row matched, and a value means the row was
 * written with that key. An exception becomes a Recusado result, or Incerto when its codes show a
 * lost connection or the database gave up waiting. ReservarChave draws a key the same way but
 * never reports Incerto.
 */
#include "cfop/EscritorLinha.h"

#include <QStringList>

#include "platform/Exceptions.h"

namespace {

// Value and sub-millisecond digit are set together, so a time goes back to the server exactly as
// it was read.
void Parametro(FbQuery& q, const QString& nome, const ValorBanco& v) {
  FbParam& p = q.ParamByName(nome);
  p.Value = v.valor;
  p.SubMillisecond = v.subMs;
}

}  // namespace

EscritorLinha::EscritorLinha(FbDatabase* db, FbTransaction* tr) : db_(db) {
  q_.SetDatabase(db);
  q_.SetTransaction(tr);
}

// True as soon as the error carries any one of the listed client codes; any other code is a plain
// refusal.
bool EscritorLinha::ConexaoPerdida(const EFirebirdError& e) {
  for (long c : {335544721L /* network_error */, 335544726L /* net_read_err */,
                 335544727L /* net_write_err */, 335544741L /* lost_db_connection */,
                 335544856L /* att_shutdown */, 335544528L /* shutdown */})
    if (e.Has(c)) return true;
  return false;
}

ResultadoLinha EscritorLinha::Falha(const std::exception& e) const {
  ResultadoLinha r;
  r.tipo = ResultadoLinha::Recusado;
  r.mensagem = MessageOf(e);
  const auto* fb = dynamic_cast<const EFirebirdError*>(&e);
  // An exception that is not a Firebird error carries code 0.
  r.codigo = fb ? fb->GdsCode() : 0;
  // The row's one request was on its way: committed or not, nobody can tell.
  if ((fb && ConexaoPerdida(*fb)) || (db_ && db_->GaveUpOnSilence()))
    r.tipo = ResultadoLinha::Incerto;
  return r;
}

ResultadoLinha EscritorLinha::ReservarChave(const QString& gerador) {
  try {
    // The generator name is pasted into the SQL text rather than bound as a parameter.
    q_.SetSQL(QStringLiteral("SELECT GEN_ID(") + gerador +
              QStringLiteral(", 1) AS CHAVE FROM RDB$DATABASE"));
    q_.Open();
    ResultadoLinha r;
    r.chave = q_.Fields().front().AsInteger();
    q_.Close();
    return r;
  } catch (const std::exception& e) {
    ResultadoLinha r = Falha(e);
    // Drawing a key writes no row: whatever happened, the row is not in the database.
    r.tipo = ResultadoLinha::Recusado;
    return r;
  }
}

ResultadoLinha EscritorLinha::Gravar(const InstrucaoLinha& i) {
  // Conditions are joined with AND: the key, then each conferir column, then the free condicao. IS
  // NOT DISTINCT FROM makes NULL match NULL. For example, a key and one conferir column X give
  // "WHERE K = :CHAVE AND X IS NOT DISTINCT FROM :E0".
  QStringList condicoes;
  if (i.chave) condicoes << i.colunaChave + QStringLiteral(" = :CHAVE");
  for (std::size_t n = 0; n < i.conferir.size(); ++n)
    condicoes << i.conferir[n].first + QStringLiteral(" IS NOT DISTINCT FROM :E%1").arg(n);
  if (!i.condicao.isEmpty()) condicoes << i.condicao;
  QString sql;
  switch (i.tipo) {
    case InstrucaoLinha::Alterar: {
      QStringList sets;
      for (std::size_t n = 0; n < i.definir.size(); ++n)
        sets << i.definir[n].first + QStringLiteral(" = :V%1").arg(n);
      sql = QStringLiteral("UPDATE ") + i.tabela + QStringLiteral(" SET ") +
            sets.join(QStringLiteral(", "));
      break;
    }
    case InstrucaoLinha::Excluir:
      sql = QStringLiteral("DELETE FROM ") + i.tabela;
      break;
    case InstrucaoLinha::Incluir: {
      // A key drawn earlier is bound as :CHAVE. Otherwise the INSERT calls the generator itself,
      // in the same request.
      const QString chave = i.chave
                                ? QStringLiteral(":CHAVE")
                                : QStringLiteral("GEN_ID(") + i.gerador + QStringLiteral(", 1)");
      QStringList colunas{i.colunaChave}, valores{chave};
      for (const QString& c : i.colunasComAChave) {
        colunas << c;
        valores << chave;
      }
      for (std::size_t n = 0; n < i.definir.size(); ++n) {
        colunas << i.definir[n].first;
        valores << QStringLiteral(":V%1").arg(n);
      }
      sql = QStringLiteral("INSERT INTO ") + i.tabela + QStringLiteral(" (") +
            colunas.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
            valores.join(QStringLiteral(", ")) + u')';
      // An INSERT has no WHERE, so the key, conferir and condicao conditions are dropped.
      condicoes.clear();
      break;
    }
  }
  if (!condicoes.isEmpty())
    sql += QStringLiteral(" WHERE ") + condicoes.join(QStringLiteral(" AND "));
  // The answer of the one request says whether the row was found and which key it has.
  sql += QStringLiteral(" RETURNING ") + i.colunaChave;
  try {
    q_.SetSQL(sql);
    // :CHAVE is bound whenever a key is given, as an integer with sub-millisecond 0.
    if (i.chave) Parametro(q_, QStringLiteral("CHAVE"), {*i.chave, 0});
    for (std::size_t n = 0; n < i.definir.size(); ++n)
      Parametro(q_, QStringLiteral("V%1").arg(n), i.definir[n].second);
    // The E parameters exist only in the WHERE, which an INSERT lacks, so they are bound only for
    // UPDATE and DELETE.
    if (i.tipo != InstrucaoLinha::Incluir)
      for (std::size_t n = 0; n < i.conferir.size(); ++n)
        Parametro(q_, QStringLiteral("E%1").arg(n), i.conferir[n].second);
    q_.ExecSQL();
  } catch (const std::exception& e) {
    return Falha(e);
  }
  ResultadoLinha r;
  const FbField& chave = q_.Fields().front();
  // A statement that matched no row returns a null key: it becomes NaoEncontrado, carrying the
  // message the client uses for a missing or changed record.
  if (chave.IsNull()) {
    r.tipo = ResultadoLinha::NaoEncontrado;
    r.mensagem = QString::fromLatin1(kNaoEncontrado);
    return r;
  }
  r.chave = chave.AsInteger();
  return r;
}
