#pragma once

#include <QString>

class TDM_CFOPSINTETICO;
class TDM_CFOPANALITICO;

// The four counters of an update run.
struct ContadoresAtualizacao {
  int total = 0;
  int incluidos = 0;
  int alterados = 0;
  int erros = 0;
};

// Applies every amendment row, group codes first, counting each result letter. A module
// that does not exist, or whose list is closed or empty, is skipped. Errors propagate (the
// counters keep what was counted up to them).
void AtualizarCFOP(TDM_CFOPSINTETICO* sintetico, TDM_CFOPANALITICO* analitico,
                   ContadoresAtualizacao& contadores);

// Adds one result letter to the counters ("I", "A", "C"; anything else only the total).
void ClassificarResultado(const QString& resultado, ContadoresAtualizacao& contadores);
