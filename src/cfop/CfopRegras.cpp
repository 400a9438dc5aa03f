/*
 * Implements the CFOP rules the two modules share and the handlers their datasets run after post,
 * cancel, delete and apply. The classification helpers look only at the first character of the
 * trimmed code. The key helpers use DM_GERAL's shared general query and close it before and after,
 * so a caller must not rely on that query staying open across them. The module handlers apply each
 * change at once with ApplyUpdates(-1), and ConfirmarAposAplicar commits through
 * FecharTransacaoIBX. AplicarAposPostar turns any apply failure into the silent EAbortLinha,
 * keeping the code from EFalhaConfirmacao or EFirebirdError when there is one.
 */
#include "cfop/CfopRegras.h"

#include <QDateTime>
#include <QVariant>

#include "assistant/sca_AgenteErro.h"
#include "config/SCA_QUENAR_GLOBAL.h"
#include "db/SCA_DMGERAL.h"
#include "platform/Clock.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"

namespace CfopRegras {

// Example: " 6102" trims to "6102", whose first digit 6 gives "FE", and "3101" gives "FP". A blank
// code, a leading 1 or 5, or any other character falls to "DE".
QString Retorna_Tipo_CFOP(const QString& codigo) {
  const QString c = codigo.trimmed();
  if (c.isEmpty()) return QStringLiteral("DE");
  switch (c.at(0).unicode()) {
    case '2':
    case '6':
      return QStringLiteral("FE");
    case '3':
    case '7':
      return QStringLiteral("FP");
    default:
      return QStringLiteral("DE");
  }
}

// Only a leading 5, 6 or 7 means exit, so "5102" gives "S". Every other code, including an empty
// one, counts as entry, so "1102" gives "E".
QString Retorna_Operacao_CFOP(const QString& codigo) {
  const QString c = codigo.trimmed();
  if (c.isEmpty()) return QStringLiteral("E");
  switch (c.at(0).unicode()) {
    case '5':
    case '6':
    case '7':
      return QStringLiteral("S");
    default:
      return QStringLiteral("E");
  }
}

// Only the left and right typographic double quotes (U+201C and U+201D) are replaced. Typographic
// single quotes are kept as they are.
QString Normalizar_Aspas(const QString& texto) {
  QString t = texto;
  t.replace(QChar(0x201C), QLatin1Char('"'));
  t.replace(QChar(0x201D), QLatin1Char('"'));
  return t;
}

QVariant Codigo_Usuario() {
  const QString usuario = QuenarGeral ? QuenarGeral->glst_Codigo_Usuario : QString();
  // The ADM user is stored as 0 rather than by its code. Without the global configuration object
  // the code is empty, and the column gets null.
  if (usuario == QLatin1String("ADM")) return 0;
  return usuario.isEmpty() ? QVariant() : QVariant(usuario);
}

QDateTime Data_Hoje() { return Clock::WallClock(Clock::Date(), QTime(0, 0)); }

// The date part is fixed at 1899-12-30, the zero date, so only the time part carries meaning.
QDateTime Hora_Agora() { return Clock::WallClock(QDate(1899, 12, 30), Clock::Time()); }

QString Literal(const QString& texto) {
  QString t = texto;
  // Each single quote is doubled before the text is wrapped in quotes, so a'b becomes 'a''b'.
  t.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

int Chave_Grupo(const QString& codigoGrupo) {
  FbQuery* q = DM_GERAL->QR_GERAL;
  // The shared query is closed first, so SetSQL does not run on a statement that is still open. It
  // is closed again after the read, so the next caller finds it free. When no group row has a key
  // above zero, the result is -1.
  q->Close();
  q->SetSQL(QStringLiteral("SELECT CFS_PK_CFOPSINTETICO  FROM SCA_CFOPSINTETICO  WHERE "
                           "CFS_PK_CFOPSINTETICO > 0  AND CFS_CODIGO = ") +
            Literal(codigoGrupo));
  q->Open();
  const int chave =
      q->IsEmpty() ? -1 : q->FieldByName(QStringLiteral("CFS_PK_CFOPSINTETICO")).AsInteger();
  q->Close();
  return chave;
}

ChaveReservada Reservar_Chave(const QString& generator, const QString& codigoGrupo) {
  FbQuery* q = DM_GERAL->QR_GERAL;
  q->Close();
  // The generator name goes straight into the SQL text, and only the group code travels as a
  // parameter. GEN_ID advances outside transaction control, so a drawn key stays used even if the
  // later insert fails.
  q->SetSQL(QStringLiteral("SELECT GEN_ID(") + generator +
            QStringLiteral(", 1) AS CHAVE, (SELECT CFS_PK_CFOPSINTETICO FROM SCA_CFOPSINTETICO "
                           "WHERE CFS_PK_CFOPSINTETICO > 0 AND CFS_CODIGO = :GRUPO) AS GRUPO "
                           "FROM RDB$DATABASE"));
  // An empty code is sent as null, so the subquery finds nothing and grupo keeps its default -1.
  q->ParamByName(QStringLiteral("GRUPO")).Value =
      codigoGrupo.isEmpty() ? QVariant() : QVariant(codigoGrupo);
  q->Open();
  ChaveReservada r;
  r.chave = q->FieldByName(QStringLiteral("CHAVE")).AsInteger();
  const FbField& grupo = q->FieldByName(QStringLiteral("GRUPO"));
  if (!grupo.IsNull()) r.grupo = grupo.AsInteger();
  q->Close();
  return r;
}

void Inserir_Com_Chave(TClientDataSet* cds, int& reservada, int chave) {
  // The key is stored before Insert because the new-record handler reads it during the insert. If
  // the insert fails, the key is reset to -1 and the exception is raised again.
  reservada = chave;
  try {
    cds->Insert();
  } catch (...) {
    reservada = -1;
    throw;
  }
}

}  // namespace CfopRegras

namespace CfopModulo {

FbQuery* Consulta(QObject* owner, const char* nome, const QString& sql, bool unidirecional) {
  // Fails early when the data module is missing, because the query takes its connection and
  // transaction from that module.
  if (!DM_GERAL) throw Exception(QStringLiteral("O módulo de banco de dados não foi criado."));
  auto* q = Componente<FbQuery>(owner, nome);
  q->SetDatabase(DM_GERAL->DB_GERAL);
  q->SetTransaction(DM_GERAL->TR_GERAL);
  q->Unidirectional = unidirecional;
  q->SetSQL(sql);
  return q;
}

void AplicarAposPostar(TClientDataSet& DataSet) {
  try {
    DataSet.ApplyUpdates(-1);
  } catch (const std::exception& e) {
    // No description control in this program to focus; back to editing the same row.
    const QString causa = MessageOf(e);
    // The code is taken from EFalhaConfirmacao first, then from a Firebird error. Any other
    // exception keeps 0.
    long codigo = 0;
    if (const auto* c = dynamic_cast<const EFalhaConfirmacao*>(&e)) {
      codigo = c->Codigo();
    } else if (const auto* fb = dynamic_cast<const EFirebirdError*>(&e)) {
      codigo = fb->GdsCode();
    }
    // Edit puts the refused row back into edit mode before the abort, so the values the user typed
    // stay in the record.
    DataSet.Edit();
    throw EAbortLinha(causa, codigo);
  }
}

void Recarregar(TClientDataSet& DataSet) {
  DataSet.Close();
  DataSet.Open();
}

void AplicarAposExcluir(TClientDataSet& DataSet) {
  try {
    DataSet.ApplyUpdates(-1);
  } catch (const std::exception&) {
    // Any apply error is swallowed, and the table is reloaded so it shows the database's rows
    // again.
    Recarregar(DataSet);
  }
}

void ConfirmarAposAplicar() {
  // Nothing written leaves no transaction to commit.
  if (!DM_GERAL->TR_GERAL->Active()) return;
  // Both failure fields are cleared first, so a message left by an earlier commit is not mistaken
  // for this one.
  DM_GERAL->UltimaFalhaCommit.clear();
  DM_GERAL->CodigoFalhaCommit = 0;
  if (!DM_GERAL->FecharTransacaoIBX()) {
    // When the refused commit recorded no message, a generic error is raised. When it did,
    // EFalhaConfirmacao carries the server's text and code.
    if (DM_GERAL->UltimaFalhaCommit.isEmpty())
      throw Exception(QStringLiteral("Erro ao tentar Fechar a Transação."));
    throw EFalhaConfirmacao(DM_GERAL->UltimaFalhaCommit, DM_GERAL->CodigoFalhaCommit);
  }
}

void FalhaAoAplicar(const EUpdateError& E) {
  TratarErro(AgenteErro, E.Message());
  // After the error handler has seen the message, it is raised again as EFirebirdError with the
  // same text and GDS code. AplicarAposPostar reads that code.
  throw EFirebirdError(E.Message(), E.GdsCode());
}

}  // namespace CfopModulo
