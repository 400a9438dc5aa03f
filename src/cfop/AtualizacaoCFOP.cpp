#include "cfop/AtualizacaoCFOP.h"

#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"

void ClassificarResultado(const QString& resultado, ContadoresAtualizacao& contadores) {
  const QString r = resultado.trimmed();
  if (r == QLatin1String("I"))
    ++contadores.incluidos;
  else if (r == QLatin1String("A"))
    ++contadores.alterados;
  else if (r == QLatin1String("C"))
    ++contadores.erros;
}

namespace {
template <typename Modificar>
void Percorrer(TClientDataSet* lista, Modificar modificar, ContadoresAtualizacao& contadores) {
  if (!lista || !lista->Active() || lista->IsEmpty()) return;
  lista->First();
  while (!lista->Eof()) {
    ++contadores.total;
    ClassificarResultado(modificar(), contadores);
    lista->Next();
  }
}
}  // namespace

void AtualizarCFOP(TDM_CFOPSINTETICO* sintetico, TDM_CFOPANALITICO* analitico,
                   ContadoresAtualizacao& contadores) {
  if (sintetico)
    Percorrer(
        sintetico->CDS_CFOPSINTETICO_ALTERACOES,
        [sintetico] { return sintetico->Modificar_CFOP_Sintetico_AnexoII(); }, contadores);
  if (analitico)
    Percorrer(
        analitico->CDS_CFOPANALITICO_ALTERACOES,
        [analitico] { return analitico->Modificar_CFOP_Analitico_AnexoII(); }, contadores);
}
