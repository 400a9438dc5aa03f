#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/Exceptions.h"

class TDM_CFOPSINTETICO;
class TDM_CFOPANALITICO;

// The four counters of an update run.
struct ContadoresAtualizacao {
  int total = 0;
  int incluidos = 0;
  int alterados = 0;
  int erros = 0;
};

// Told before each row is written: its place in the run (from 1), the rows of the whole run
// and the row's code as the lists show it.
using ProgressoAtualizacao = std::function<void(int linha, int linhas, const QString& codigo)>;

// How a run stopped.
enum class TipoFalha {
  Recusada,      // the row was refused or could not be written: it is not in the database
  TabelasEmUso,  // the first commit, which carries the column changes, found a CFOP table in
                 // use by another connection: nothing was written
  Desconhecida,  // the connection failed while the row's commit was on its way: the row may
                 // or may not be in the database
};

// The row that stopped a run: which code, in which table, why, and what was written before it.
class EFalhaAtualizacao : public Exception {
 public:
  EFalhaAtualizacao(QString codigo, QString tabela, QString causa,
                    const ContadoresAtualizacao& antes, TipoFalha tipo = TipoFalha::Recusada,
                    long codigoErro = 0);
  const QString& Codigo() const { return codigo_; }
  const QString& Tabela() const { return tabela_; }
  // The database's own message (or the error's text when it did not come from the database).
  const QString& Causa() const { return causa_; }
  TipoFalha Tipo() const { return tipo_; }
  // The database's error code; 0 when the error did not come from the database.
  long CodigoErro() const { return codigoErro_; }

 private:
  QString codigo_, tabela_, causa_;
  TipoFalha tipo_;
  long codigoErro_;
};

// Told around the writes of a run (the journal). An exception from AntesDaPrimeiraLinha
// stops the run before anything is written; codigo has the four digits of the table.
class ObservadorAtualizacao {
 public:
  virtual ~ObservadorAtualizacao() = default;
  virtual void AntesDaPrimeiraLinha() = 0;
  virtual void DepoisDaLinha(const QString& tabela, const QString& codigo,
                             const QString& resultado) = 0;
  virtual void FalhaNaLinha(const QString& tabela, const QString& codigo, const QString& causa) = 0;
  virtual void DepoisDaUltimaLinha(const ContadoresAtualizacao& contadores) = 0;
};

// The CFOP table the server's message says is in use or locked (empty when it says neither).
QString TabelaEmUso(const QString& causa);

// The notice's details when the column changes find the CFOP tables in use: by another
// connection (its commit refused), or by another update (its own column changes conflict).
QString AvisoTabelasEmUso(const QString& tabela, const QString& causa, bool outraAtualizacao);

// Applies every amendment row, group codes first, counting each result letter. A module
// that does not exist, or whose list is closed or empty, is skipped. A row that fails stops
// the run with EFalhaAtualizacao (the counters keep what was counted up to it).
void AtualizarCFOP(TDM_CFOPSINTETICO* sintetico, TDM_CFOPANALITICO* analitico,
                   ContadoresAtualizacao& contadores, const ProgressoAtualizacao& progresso = {},
                   ObservadorAtualizacao* observador = nullptr);

// Adds one result letter to the counters ("I", "A", "C"; anything else only the total).
void ClassificarResultado(const QString& resultado, ContadoresAtualizacao& contadores);

// The four summary lines (Registros, Incluídos, Alterados, Erros), joined by "\r\n".
QString TextoResumo(const ContadoresAtualizacao& contadores);

// What an update would do, found without writing: its counters, how many of the codes it
// would alter already hold the amended texts, type and operation, and one line per code it
// would change ("Incluir 1.101 - title", or "Alterar 1.101 - new title (era: old title)").
struct SimulacaoAtualizacao {
  ContadoresAtualizacao contadores;
  int jaAtualizados = 0;
  QStringList mudancas;
};
SimulacaoAtualizacao SimularCFOP(TDM_CFOPSINTETICO* sintetico, TDM_CFOPANALITICO* analitico);
