#include "cfop/AtualizacaoCFOP.h"

#include "cfop/CfopRegras.h"
#include "cfop/sca_DMCFOPANALITICO.h"
#include "cfop/sca_DMCFOPSINTETICO.h"
#include "platform/FormatSettings.h"

namespace {

const QString kQuebra = QStringLiteral("\r\n");
const QString kNumero = QStringLiteral("###,##0");

// Every part of the notice's details is built here, so that a message for the user can be
// put in front of the database's own words in one place.
QString DetalhesFalha(const QString& codigo, const QString& tabela, const QString& causa,
                      const ContadoresAtualizacao& antes) {
  return QStringLiteral("Não foi possível gravar o CFOP %1 na tabela %2.").arg(codigo, tabela) +
         kQuebra + kQuebra + QStringLiteral("Mensagem do banco de dados:") + kQuebra + causa +
         kQuebra + kQuebra +
         QStringLiteral(
             "Gravados antes da interrupção: %1 (%2 incluídos, %3 alterados). O CFOP "
             "%4 e os seguintes não foram alterados.")
             .arg(FormatFloat(kNumero, antes.incluidos + antes.alterados),
                  FormatFloat(kNumero, antes.incluidos), FormatFloat(kNumero, antes.alterados),
                  codigo);
}

int Linhas(TClientDataSet* lista) { return lista && lista->Active() ? lista->RecordCount() : 0; }

struct Execucao {
  ContadoresAtualizacao& contadores;
  const ProgressoAtualizacao& progresso;
  int linhas = 0;

  template <typename Modificar>
  void Percorrer(TClientDataSet* lista, const QString& tabela, Modificar modificar) {
    if (!lista || !lista->Active() || lista->IsEmpty()) return;
    lista->First();
    while (!lista->Eof()) {
      const QString codigo = lista->FieldByName(QStringLiteral("CODIGO")).DisplayText();
      ++contadores.total;
      if (progresso) progresso(contadores.total, linhas, codigo);
      QString resultado;
      try {
        resultado = modificar();
      } catch (const EAbortLinha& e) {
        throw EFalhaAtualizacao(codigo, tabela, e.Causa(), contadores);
      } catch (const std::exception& e) {
        throw EFalhaAtualizacao(codigo, tabela, MessageOf(e), contadores);
      }
      ClassificarResultado(resultado, contadores);
      lista->Next();
    }
  }
};

}  // namespace

EFalhaAtualizacao::EFalhaAtualizacao(QString codigo, QString tabela, QString causa,
                                     const ContadoresAtualizacao& antes)
    : Exception(DetalhesFalha(codigo, tabela, causa, antes)),
      codigo_(std::move(codigo)),
      tabela_(std::move(tabela)),
      causa_(std::move(causa)) {}

void ClassificarResultado(const QString& resultado, ContadoresAtualizacao& contadores) {
  const QString r = resultado.trimmed();
  if (r == QLatin1String("I"))
    ++contadores.incluidos;
  else if (r == QLatin1String("A"))
    ++contadores.alterados;
  else if (r == QLatin1String("C"))
    ++contadores.erros;
}

void AtualizarCFOP(TDM_CFOPSINTETICO* sintetico, TDM_CFOPANALITICO* analitico,
                   ContadoresAtualizacao& contadores, const ProgressoAtualizacao& progresso) {
  TClientDataSet* grupos = sintetico ? sintetico->CDS_CFOPSINTETICO_ALTERACOES : nullptr;
  TClientDataSet* detalhes = analitico ? analitico->CDS_CFOPANALITICO_ALTERACOES : nullptr;
  Execucao execucao{contadores, progresso, Linhas(grupos) + Linhas(detalhes)};
  if (sintetico)
    execucao.Percorrer(grupos, sintetico->lcst_NomeTabela,
                       [sintetico] { return sintetico->Modificar_CFOP_Sintetico_AnexoII(); });
  if (analitico)
    execucao.Percorrer(detalhes, analitico->lcst_NomeTabela,
                       [analitico] { return analitico->Modificar_CFOP_Analitico_AnexoII(); });
}

QString TextoResumo(const ContadoresAtualizacao& c) {
  return QStringLiteral("Registros: ") + FormatFloat(kNumero, c.total) + kQuebra +
         QStringLiteral("Incluídos: ") + FormatFloat(kNumero, c.incluidos) + kQuebra +
         QStringLiteral("Alterados: ") + FormatFloat(kNumero, c.alterados) + kQuebra +
         QStringLiteral("    Erros: ") + FormatFloat(kNumero, c.erros);
}
