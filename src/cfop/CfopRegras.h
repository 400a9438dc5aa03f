#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "platform/Exceptions.h"

class TClientDataSet;

// Rules both CFOP modules share.
namespace CfopRegras {
// "DE" within the state, "FE" other states, "FP" abroad, by the first digit.
QString Retorna_Tipo_CFOP(const QString& codigo);
// "E" entry or "S" exit, by the first digit.
QString Retorna_Operacao_CFOP(const QString& codigo);
// Typographic double quotes become straight ones; nothing else changes.
QString Normalizar_Aspas(const QString& texto);
// The user code the audit columns take: 0 for "ADM", else the code (empty stores null).
QVariant Codigo_Usuario();
// Date columns hold the date at midnight; time columns the time on the zero date.
QDateTime Data_Hoje();
QDateTime Hora_Agora();
// The text quoted as an SQL literal.
QString Literal(const QString& texto);
// The key of the group row with that code, read through the shared general query; -1 when
// there is none.
int Chave_Grupo(const QString& codigoGrupo);
// The generator's next value and the key of the group row with that code (-1 when there is
// none, or when no code is given), drawn and read in one request.
struct ChaveReservada {
  int chave = -1;
  int grupo = -1;
};
ChaveReservada Reservar_Chave(const QString& generator, const QString& codigoGrupo);
// Inserts a record whose new-record handler takes the drawn key from `reservada`; an insert
// that fails drops it there, so a later record never reuses it.
void Inserir_Com_Chave(TClientDataSet* cds, int& reservada, int chave);
}  // namespace CfopRegras

class FbQuery;
class QObject;
class TClientDataSet;
class TDataSetProvider;
struct TUpdateRow;
class EUpdateError;
enum class TUpdateAction;

// The silent abort of a row the database refused or could not commit: it stays silent for
// every handler, and keeps the cause for the one that reports the run.
class EAbortLinha : public EAbort {
 public:
  EAbortLinha(QString causa, long codigo) : causa_(std::move(causa)), codigo_(codigo) {}
  const QString& Causa() const { return causa_; }
  // The database's error code; 0 when the error did not come from the database.
  long Codigo() const { return codigo_; }

 private:
  QString causa_;
  long codigo_;
};

// A commit FecharTransacaoIBX saw refused, with the server's words and code.
class EFalhaConfirmacao : public Exception {
 public:
  EFalhaConfirmacao(QString causa, long codigo) : Exception(std::move(causa)), codigo_(codigo) {}
  long Codigo() const { return codigo_; }

 private:
  long codigo_;
};

// What the two CFOP modules do alike: their components and the handlers that write each
// posted change at once and commit it.
namespace CfopModulo {
template <typename T>
T* Componente(QObject* owner, const char* nome) {
  auto* c = new T(owner);
  c->setObjectName(QLatin1String(nome));
  return c;
}
// A query on the shared connection and main transaction.
FbQuery* Consulta(QObject* owner, const char* nome, const QString& sql, bool unidirecional);
// After post: apply at once; a refused apply leaves the row in edit mode and fails the post
// with the silent abort (EAbortLinha, carrying the database's message).
void AplicarAposPostar(TClientDataSet& DataSet);
// After cancel: the table is loaded again.
void Recarregar(TClientDataSet& DataSet);
// After delete: apply at once; a refused apply reloads the table without a word.
void AplicarAposExcluir(TClientDataSet& DataSet);
// After apply: commit. A refused commit has been rolled back, so the post must fail.
void ConfirmarAposAplicar();
// A row the database refused: to the error handler, then raised again.
[[noreturn]] void FalhaAoAplicar(const EUpdateError& E);
}  // namespace CfopModulo
