#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "cfop/AtualizacaoCFOP.h"

// What undoing an update's journal did.
struct ResultadoDesfazer {
  int restaurados = 0;   // altered rows given their old values back
  int excluidos = 0;     // included rows deleted
  int semAlteracao = 0;  // rows the update never wrote (or already as before)
  QStringList deixados;  // "CFOP 1.101 (SCA_CFOPANALITICO): reason"
  // The connection was lost: the row whose answer never came, and those not tried.
  QString incerto;
  QStringList naoTentados;
  QString diario;  // its own journal
  int saida = kSaidaNormal;
  QString aviso, falha;  // the notice when it stopped or could not start
  QString observacao;    // said after a completed undo
};

// Gives back what the journal of an update recorded, newest row first, one request a row, in
// a transaction that reserves both tables for its whole run. A row is touched only when the
// journal shows the run wrote it (or, for the row a killed run was writing, when it holds
// exactly what the run writes, stamped while it ran); an altered row gets its old values back
// only while it holds what was written; an included row is deleted only while every column
// the insert set holds what was written and nothing refers to it. Anything else is left alone
// and named. Its own journal is on disk before the first row (diarioCriado is told its path).
// Refused before anything is written: a journal it cannot read, one of another database or of
// an undo, tables in use by another update or undo (status 2).
ResultadoDesfazer DesfazerCFOP(const QString& diario, const QString& pasta,
                               const ProgressoAtualizacao& progresso = {},
                               const std::function<void(const QString&)>& diarioCriado = {});

// The summary lines: restored, deleted, untouched, left alone, then one line per row left.
QString TextoResumoDesfazer(const ResultadoDesfazer& r);
