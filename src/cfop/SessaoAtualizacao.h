#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "cfop/AtualizacaoCFOP.h"
#include "cfop/PlanoCFOP.h"

class FbTransaction;

// What a run that writes (the update or the undo) ended with.
struct ResultadoAtualizacao {
  ContadoresAtualizacao contadores;
  bool concluida = false;
  int saida = kSaidaNormal;
  TipoFalha tipo = TipoFalha::Recusada;
  QString falha;   // the notice's details when it did not complete
  QString diario;  // the journal written (empty: none was created)
  QString aviso;   // said after a completed run, e.g. its journal's last line was not written
};

// The update of one database without any window: the entry points (the window, --aplicar,
// --simular) prepare it, read its plan and let it write; they show what it reports.
class SessaoAtualizacao {
 public:
  // Reads the configuration and connects; a failure raises EFalhaInicio.
  static void Conectar();
  // The three column changes in the main transaction, not committed: they become permanent
  // only when an update writes.
  static void AlterarColunas();
  // The amendment rows to write, groups and detail codes (by default the carried table).
  void DefinirEmendas(std::vector<Emenda> grupos, std::vector<Emenda> detalhes);
  // Reads both tables in the main transaction and plans the update.
  const Plano& Planejar();
  const Plano& PlanoAtual() const { return plano_; }

  // Writes every row of a fresh plan, one request a row, after the journal holds every
  // before-image on disk. The tables are reserved for the whole run: another update or undo
  // is refused, other writers wait or fail for those seconds.
  ResultadoAtualizacao Gravar(const ProgressoAtualizacao& progresso, const QString& pastaDiario,
                              const std::function<void(const QString&)>& diarioCriado = {});

  // The counters of the run under way (or of the last one).
  const ContadoresAtualizacao& Contadores() const { return corrente_.contadores; }

  // The configuration file the connection's settings came from, for a failure's details.
  static QString OrigemConfiguracao();

 private:
  Plano plano_;
  ResultadoAtualizacao corrente_;
  std::vector<Emenda> grupos_ = EmendasGrupos();
  std::vector<Emenda> detalhes_ = EmendasDetalhes();
};

// A start-up that failed: the notice's headline and details.
class EFalhaInicio : public Exception {
 public:
  EFalhaInicio(QString aviso, const QString& detalhes)
      : Exception(detalhes), aviso_(std::move(aviso)) {}
  const QString& Aviso() const { return aviso_; }

 private:
  QString aviso_;
};

// The writing transaction of an update or an undo: read committed, no wait, each statement
// committed by the server, both CFOP tables reserved for protected write. Started, or a
// refusal naming why (another update or undo holds the tables: TabelasEmUso).
struct ReservaTabelas {
  std::unique_ptr<FbTransaction> tr;
  QString falha;
  TipoFalha tipo = TipoFalha::Recusada;
};
ReservaTabelas ReservarTabelas();

// The columns an included code is written with (its key and group link apart): the new-record
// defaults, the amendment's values and the inclusion stamp. Also what the undo expects of it.
std::vector<std::pair<QString, ValorBanco>> ValoresInclusao(const Diario::Tabela& t,
                                                            const QString& codigo,
                                                            const Diario::Valores& novo,
                                                            const QDateTime& data,
                                                            const QDateTime& hora);
// The three column changes, in their order: two description columns of the detail codes and
// the one of the group codes move to the larger description domains.
const QStringList& AlteracoesDasColunas();
// The column that links a row to its group.
QString ColunaGrupo(const Diario::Tabela& t);

// Headlines.
inline const QString kAvisoFalhaConexao =
    QStringLiteral("Falha durante tentativa de Conexão com o Banco de Dados.");
inline const QString kAvisoFalhaAtualizacao =
    QStringLiteral("Ocorreu um erro no processo de atualização do CFOP.");
inline const QString kAvisoSucesso =
    QStringLiteral("Processo de atualização finalizado com sucesso.");
inline const QString kAvisoTabelasEmUso =
    QStringLiteral("As tabelas de CFOP estão em uso por outra atualização.");
