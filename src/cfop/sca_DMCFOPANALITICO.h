/*
 * Declares the data module for the detail CFOP table. It holds two chains of Firebird query,
 * provider and client dataset: one ends in the editing dataset CDS_CFOPANALITICO and one in the
 * search dataset CDS_PESQUISARCFOPANALITICO. A third client dataset holds the amendment rows. The
 * lcst_ members hold index, generator, table and column names as text. The static lists give
 * per-column starting values as name/value pairs, and the handler methods take the dataset or
 * provider event arguments.
 */
#pragma once

#include <QObject>
#include <QString>
#include <utility>
#include <vector>

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/firebird/FbDatabase.h"

using ColunasValores = std::vector<std::pair<QString, QString>>;

// The suite's detail CFOP codes (SCA_CFOPANALITICO) in a client dataset, with the detail half
// of the amended CFOP table and the operation that writes one amendment row.
class TDM_CFOPANALITICO : public QObject {
  Q_OBJECT
 public:
  explicit TDM_CFOPANALITICO(QObject* owner = nullptr);
  ~TDM_CFOPANALITICO() override;

  // The editing chain is query, then provider, then client dataset, and the CDS_CFOPANALITICO and
  // DSP_GERAL handlers declared below are named after it.
  FbQuery* Q_GERAL;
  TDataSetProvider* DSP_GERAL;
  TClientDataSet* CDS_CFOPANALITICO;
  // The second chain has the same shape and belongs to the search dataset, so a search list can be
  // reopened without closing the dataset being edited.
  FbQuery* Q_GERAL1;
  TDataSetProvider* DSP_GERAL1;
  TClientDataSet* CDS_PESQUISARCFOPANALITICO;
  // This dataset is paired with no query or provider member; it is the amendment list that the two
  // AnexoII methods are named for.
  TClientDataSet* CDS_CFOPANALITICO_ALTERACOES;

  QString lcst_Indice_Codigo;
  QString lcst_Indice_Nome;
  QString lcst_NomeGeneraitor;
  QString lcst_NomeTabela;
  QString lcst_Campo_PK_CFOPAnalitico;
  QString lcst_Campo_Codigo;
  QString lcst_Campo_Codigo_CFOPSintetico;
  QString lcst_Campo_Nome;
  QString lcst_Campo_Abreviatura;
  QString lcst_Campo_Observacao_NotaFiscal;
  QString lcst_Campo_Ativo;
  QString lcst_Campo_Primeiro_Digito;
  QString lcst_Campo_Operacao;
  QString lcst_Campo_Tipo_CFOP;
  QString lcst_Campo_IPI_Federal;
  QString lcst_Campo_PIS_Federal;
  QString lcst_Campo_COFINS_Federal;
  QString lcst_Campo_IRPJ_Federal;
  QString lcst_Campo_CSSL_Federal;
  QString lcst_Campo_Simples_Federal;
  QString lcst_Campo_Cad_A_Ser_Utilizado;
  QString lcst_Campo_ICMS_Estadual;
  QString lcst_Campo_Substituicao_Tib_Estadual;
  QString lcst_Campo_Diferencao_Aliquota_Estadual;
  QString lcst_Campo_ISS_Municipal;
  QString lcst_Campo_Dt_Inclusao;
  QString lcst_Campo_Dt_Alteracao;
  QString lcst_Campo_Hr_Inclusao;
  QString lcst_Campo_Hr_Alteracao;
  QString lcst_Campo_Codigo_Usuario_Inc;
  QString lcst_Campo_Codigo_Usuario_Alt;
  // A key drawn ahead for the next new record (-1: the new record draws its own).
  int chaveReservada_ = -1;
  QString lcst_Campo_Servico;
  QString lcst_Campo_Atualiza_Estoque;
  QString lcst_Campo_Movimentacao_Fisica_Produto;
  QString lcst_Campo_Transferencia;
  QString lcst_Campo_Transporte;
  QString lcst_Campo_Comunicacao;
  QString lcst_Campo_Nao_Gera_Financeiro;
  QString lcst_Campo_NotaFiscal_Complementar;
  QString lcst_Campo_Industrializacao;
  QString lcst_Campo_Controle_Estoque_Terceiro;
  QString lcst_Campo_Entrega_A_Ordem_Terceiro;
  QString lcst_Campo_Devolucao_Venda;
  QString lcst_Campo_Atualizar_Historico_Custo;
  QString lcst_Campo_Brindes_Bonificacao_Doacao;
  QString lcst_Campo_Compra;
  QString lcst_Campo_Venda;
  QString lcst_Campo_Suframa;
  QString lcst_Campo_CIDE;
  QString lcst_Campo_Envia_DIPJ;
  QString lcst_Campo_Atualiza_Custo_Copia_Nota;
  QString lcst_Campo_Desoneracao_Folha;
  QString lcst_Campo_Ativo_Imobilizado;
  QString lcst_Campo_CONTROLEPOSSE_GERA_LANCTO;
  QString lcst_Campo_CONTROLEPOSSE_NATUREZA;
  QString lcst_Campo_CONTROLEPOSSE_CODIGO_TIPO;
  QString lcst_Campo_CONTROLEPOSSE_SOLICITA_DOC;
  QString lcst_Campo_CONTROLEPOSSE_DOCPRINCIPAL;
  QString lcst_Campo_Devolucao_Compra;
  QString lcst_Campo_Calcula_FCP;
  QString lcst_Campo_Devolucao_Imposto;
  QString lcst_Campo_Codigo_Operacao;
  QString lcst_Campo_Considera_Apuracao_CIAP;
  QString lcst_Campo_AplicacaoDireta;
  QString lcst_Campo_IGNORAR_REGRAS_AUDITOR;
  QString lcst_Campo_Vinculo_Entrada_Saida;
  QString lcst_Campo_Calcula_DIFAL_NaoContribuinte;

  // The values a new record starts with, and those the amendment gives a code it includes
  // (they win over the first), column by column.
  static ColunasValores Padroes_Novo_Registro();
  static ColunasValores Valores_Inclusao_AnexoII();

  bool SelecionarCFOPAnalitico(const QString& Filtro, const QString& Ordenacao);
  void Cadastrar_Alteracoes_CFOP_AnexoII();
  QString Modificar_CFOP_Analitico_AnexoII();
  // Formatar and VerificarContaPai are single characters rather than bools.
  QString ValidarCFOPAnalitico(const QString& Conta, QChar Formatar, QChar VerificarContaPai);
  QString RegraValidacaoCFOPAnalitica(const QString& Conta);
  // One overload takes a whole SQL text and the other takes a filter and an ordering.
  void SelecionarListaParaPesquisa(const QString& SQLPersonalizado);
  void SelecionarListaParaPesquisa(const QString& Filtro, const QString& Ordenacao);

  void DataModuleCreate();
  void DataModuleDestroy();
  void CDS_CFOPANALITICONewRecord(TClientDataSet& DataSet);
  void CDS_CFOPANALITICOAfterEdit(TClientDataSet& DataSet);
  void CDS_CFOPANALITICOBeforePost(TClientDataSet& DataSet);
  void CDS_CFOPANALITICOAfterPost(TClientDataSet& DataSet);
  void CDS_CFOPANALITICOAfterCancel(TClientDataSet& DataSet);
  void CDS_CFOPANALITICOAfterDelete(TClientDataSet& DataSet);
  void CDS_CFOPANALITICOAfterApplyUpdates(TClientDataSet& DataSet);
  void DSP_GERALUpdateData(TClientDataSet& DataSet);
  // Action comes by reference, so the handler can set how the provider goes on with the failed
  // row.
  void DSP_GERALUpdateError(TClientDataSet& DataSet, const TUpdateRow& Row, const EUpdateError& E,
                            TUpdateAction& Action);

 private:
  // The 63 columns of the table, in the order the module selects them.
  QStringList Colunas() const;
};
