#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "cfop/DiarioCFOP.h"

// One code of an update's journal, and the row as the database holds it now: everything the
// undo decides on, without a server.
struct EntradaDesfazer {
  const Diario::Registro* antes = nullptr;      // the run's before-image of the code
  const Diario::Registro* resultado = nullptr;  // its outcome line, when there is one
  // The line written just before its request: what the run was about to write.
  const Diario::Registro* enviado = nullptr;
  // Journals without such lines: no outcome line, yet it was the row being written when the
  // run stopped (a killed run).
  bool emVoo = false;
  // The row now: found by the key the run wrote (or read), or for an included code by its code.
  struct Linha {
    int chave = 0;
    QString codigo;
    QHash<QString, Diario::Valor> colunas;  // by column name, in the journal's text
  };
  std::optional<Linha> atual;
  // Included codes: every column the insert set (key and audit stamps apart), as written.
  std::vector<std::pair<QString, Diario::Valor>> inclusao;
  // When the run wrote, for journals without the line before each request: from its start to
  // its journal's last line.
  QDateTime inicio, fim;
};

struct DecisaoDesfazer {
  enum Tipo {
    Restaurar,     // an altered row that still holds what the run wrote: old values back
    Excluir,       // an included row that still holds what the run wrote: deleted
    Deixar,        // changed since, or not the run's: left alone, with the reason
    SemAlteracao,  // the run never wrote it, or it is already as before
  } tipo = SemAlteracao;
  QString motivo;
  // The columns a restore sets and those compared (the row's written columns).
  std::vector<int> campos;
};

DecisaoDesfazer Decidir(const EntradaDesfazer& e);
