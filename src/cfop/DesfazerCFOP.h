#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// What undoing an update's journal did.
struct ResultadoDesfazer {
  int restaurados = 0;   // altered rows given their old values back
  int excluidos = 0;     // included rows deleted
  int semAlteracao = 0;  // rows the update never wrote (or already as before)
  QStringList deixados;  // "CFOP 1.101 (SCA_CFOPANALITICO): reason"
  QString diario;        // its own journal
};

// Restores what the journal of an update recorded, newest row first, one commit per row, in
// the shared transaction (whose uncommitted start-up column changes it rolls back first: the
// widened columns stay as they are). An altered row gets its old values back only while it
// holds what the update wrote; an included row is deleted only while it holds what was
// written and nothing refers to it; any other row is left alone and named. Writes its own
// journal in pasta first (diarioCriado is told its path). Throws, before writing anything,
// for a journal it cannot read, one of another database, or one of an undo.
ResultadoDesfazer DesfazerCFOP(const QString& diario, const QString& pasta,
                               const std::function<void(const QString&)>& diarioCriado = {});

// The summary lines: restored, deleted, untouched, left alone, then one line per row left.
QString TextoResumoDesfazer(const ResultadoDesfazer& r);
