#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "cfop/AtualizacaoCFOP.h"
#include "cfop/DiarioCFOP.h"
#include "cfop/EstadoCFOP.h"

// What the update will do to one code.
enum class AcaoPlano {
  Incluir,   // missing: inserted and linked to its group
  Alterar,   // present: title, note, type and operation rewritten
  SemGrupo,  // missing and its group is neither in the table nor included before it: not done
};

struct LinhaPlano {
  const Diario::Tabela* tabela = nullptr;
  QString codigo;  // four digits
  AcaoPlano acao = AcaoPlano::Incluir;
  // Alterar: the row already holds the amended title, note, type and operation (it is still
  // rewritten, and its alteration stamp with it).
  bool jaAtualizado = false;
  // Alterar: the row as the database holds it.
  std::optional<LinhaBanco> atual;
  // Incluir: the code of the group the new row links to (a top group links to itself).
  QString grupo;
  // The journal's columns: as held (Alterar) and the content the run writes.
  Diario::Valores antes, novo;

  bool Detalhe() const;
  // The row's title as the list shows it and as the table holds it now (empty when missing).
  QString Titulo() const;
  QString TituloAtual() const;
};

// The whole update for one database, groups first, each list in its order: what the dry run
// prints, the journal records, the writing loop writes and the window marks.
struct Plano {
  std::vector<LinhaPlano> linhas;
  int incluir = 0, alterar = 0, jaAtualizados = 0, semGrupo = 0;
  // The counters a run would end with.
  ContadoresAtualizacao Previsto() const;
  // One line per code that changes: "Incluir 1.101 - title", or
  // "Alterar 5.102 - new title (era: title now)".
  QStringList Mudancas() const;
  const LinhaPlano* Linha(bool detalhe, const QString& codigo) const;
};

Plano Planejar(const std::vector<Emenda>& grupos, const std::vector<Emenda>& detalhes,
               const EstadoCFOP& banco);

// A code as people read it (1.101), whatever the locale.
QString CodigoCFOP(const QString& codigo);
