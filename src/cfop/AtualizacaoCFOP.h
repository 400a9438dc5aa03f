#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "platform/Exceptions.h"

// Exit status of the program.
inline constexpr int kSaidaNormal = 0;            // completed, or closed without an update
inline constexpr int kSaidaFalhaAtualizacao = 1;  // stopped on an error, or rows left undone
inline constexpr int kSaidaFalhaInicio = 2;       // configuration, connection or preparation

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

// The CFOP table the server's message says is in use or locked (empty when it says neither).
QString TabelaEmUso(const QString& causa);

// The notice's details when the column changes find the CFOP tables in use: by another
// connection (its commit refused), or by another update (its own column changes conflict).
enum class EmUsoPor { OutraConexao, OutraAtualizacao, AtualizacaoOuEstacao };
QString AvisoTabelasEmUso(const QString& tabela, const QString& causa, EmUsoPor quem);

// Adds one result letter to the counters ("I", "A", "C"; anything else only the total).
void ClassificarResultado(const QString& resultado, ContadoresAtualizacao& contadores);

// The four summary lines (Registros, Incluídos, Alterados, Erros), joined by "\r\n".
QString TextoResumo(const ContadoresAtualizacao& contadores);
