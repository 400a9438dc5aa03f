/*
 * Serves the detail CFOP table SCA_CFOPANALITICO through two chains of query, provider and client
 * dataset. One chain is for editing, ordered by name or code. The other is read-only, for search
 * lists. A third, in-memory dataset holds the amendment rows taken from CfopTabela.
 * Cadastrar_Alteracoes_CFOP_AnexoII fills it, and Modificar_CFOP_Analitico_AnexoII applies its
 * current row to the edited table. Dataset events stamp the user, date and time on inclusion and
 * change, and copy the PIS flag into the COFINS flag on post. chaveReservada_ passes a reserved
 * key from the amendment insert to the new-record handler. Code validation derives a code's group
 * from its digits.
 */
#include "cfop/sca_DMCFOPANALITICO.h"

#include <array>
#include <utility>

#include "assistant/sca_AgenteErro.h"
#include "cfop/CfopRegras.h"
#include "cfop/CfopTabela.h"
#include "db/SCA_DMGERAL.h"
#include "util/UGE_SISTEMA.h"

using namespace CfopRegras;
using CfopModulo::Componente;

// Used by the new-record handler and by ValoresInclusao in the update session. Both apply these
// first, so any column also listed in Valores_Inclusao_AnexoII ends with that list's value.
ColunasValores TDM_CFOPANALITICO::Padroes_Novo_Registro() {
  return {
      {QStringLiteral("CFA_ATIVO"), QStringLiteral("S")},
      {QStringLiteral("CFA_OPERACAO"), QStringLiteral("E")},
      {QStringLiteral("CFA_TIPO_CFOP"), QStringLiteral("DE")},
      {QStringLiteral("CFA_IPI_FEDERAL"), QStringLiteral("N")},
      {QStringLiteral("CFA_PIS_FEDERAL"), QStringLiteral("N")},
      {QStringLiteral("CFA_COFINS_FEDERAL"), QStringLiteral("N")},
      {QStringLiteral("CFA_IRPJ_FEDERAL"), QStringLiteral("N")},
      {QStringLiteral("CFA_CSSL_FEDERAL"), QStringLiteral("N")},
      {QStringLiteral("CFA_SIMPLES_FEDERAL"), QStringLiteral("N")},
      {QStringLiteral("CFA_ICMS_ESTADUAL"), QStringLiteral("N")},
      {QStringLiteral("CFA_SUBSTITUICAO_TRIB_ESTADUAL"), QStringLiteral("N")},
      {QStringLiteral("CFA_DIFERENCA_ALIQUOTA_ESTADUAL"), QStringLiteral("N")},
      {QStringLiteral("CFA_ISS_MUNICIPAL"), QStringLiteral("N")},
      {QStringLiteral("CFA_CAD_A_SER_UTILIZADO"), QStringLiteral(".")},
      {QStringLiteral("CFA_SERVICO"), QStringLiteral("N")},
      {QStringLiteral("CFA_ATUALIZA_ESTOQUE"), QStringLiteral("S")},
      {QStringLiteral("CFA_TRANSFERENCIA"), QStringLiteral("N")},
      {QStringLiteral("CFA_TRANSPORTE"), QStringLiteral("N")},
      {QStringLiteral("CFA_NAO_GERA_FINANCEIRO"), QStringLiteral("N")},
      {QStringLiteral("CFA_NOTAFISCAL_COMPLEMENTAR"), QStringLiteral("N")},
      {QStringLiteral("CFA_INDUSTRIALIZACAO"), QStringLiteral("N")},
      {QStringLiteral("CFA_CONTROLE_ESTOQUE_TERCEIRO"), QStringLiteral("N")},
      {QStringLiteral("CFA_ENTREGA_A_ORDEM_TERCEIRO"), QStringLiteral("N")},
      {QStringLiteral("CFA_DEVOLUCAO_VENDA"), QStringLiteral("N")},
      {QStringLiteral("CFA_ATUALIZAR_HISTORICO_CUSTO"), QStringLiteral("S")},
      {QStringLiteral("CFA_BRINDES_BONIFICACAO"), QStringLiteral("N")},
      {QStringLiteral("CFA_ATIVO_IMOBILIZADO"), QStringLiteral("N")},
      {QStringLiteral("CFA_COMPRA"), QStringLiteral("N")},
      {QStringLiteral("CFA_COMUNICACAO"), QStringLiteral("N")},
      {QStringLiteral("CFA_VENDA"), QStringLiteral("N")},
      {QStringLiteral("CFA_SUFRAMA"), QStringLiteral("N")},
      {QStringLiteral("CFA_CIDE"), QStringLiteral("N")},
      {QStringLiteral("CFA_DESONERACAO_FOLHA"), QStringLiteral("N")},
      {QStringLiteral("CFA_ENVIA_DIPJ"), QStringLiteral("N")},
      {QStringLiteral("CFA_DEVOLUCAO_COMPRA"), QStringLiteral("N")},
      {QStringLiteral("CFA_CONSIDERA_APURACAO_CIAP"), QStringLiteral("N")},
      {QStringLiteral("CFA_CALCULA_FCP"), QStringLiteral("N")},
      {QStringLiteral("CFA_DEVOLUCAO_IMPOSTO"), QStringLiteral("N")},
      {QStringLiteral("CFA_CALCULA_DIFAL_NCONTR"), QStringLiteral("S")},
      {QStringLiteral("CFA_ATUAL_CUSTO_COPIA_NOTA"), QStringLiteral("S")},
      {QStringLiteral("CFA_MOVIMENTACAO_FISICA_PRODUTO"), QStringLiteral("S")},
      {QStringLiteral("CFA_VINCULO_ENTRADA_SAIDA"), QStringLiteral("N")},
  };
}

// Applied over the defaults: CFA_ATIVO goes from "S" to "N" and CFA_ICMS_ESTADUAL from "N" to "S".
// Columns not listed here, such as CFA_CALCULA_FCP, keep their default.
ColunasValores TDM_CFOPANALITICO::Valores_Inclusao_AnexoII() {
  return {
      {QStringLiteral("CFA_ATIVO"), QStringLiteral("N")},
      {QStringLiteral("CFA_ICMS_ESTADUAL"), QStringLiteral("S")},
      {QStringLiteral("CFA_IPI_FEDERAL"), QStringLiteral("S")},
      {QStringLiteral("CFA_SUBSTITUICAO_TRIB_ESTADUAL"), QStringLiteral("N")},
      {QStringLiteral("CFA_ATUALIZA_ESTOQUE"), QStringLiteral("S")},
      {QStringLiteral("CFA_ATUALIZAR_HISTORICO_CUSTO"), QStringLiteral("N")},
      {QStringLiteral("CFA_NAO_GERA_FINANCEIRO"), QStringLiteral("N")},
      {QStringLiteral("CFA_SERVICO"), QStringLiteral("N")},
      {QStringLiteral("CFA_TRANSPORTE"), QStringLiteral("N")},
      {QStringLiteral("CFA_INDUSTRIALIZACAO"), QStringLiteral("S")},
      {QStringLiteral("CFA_NOTAFISCAL_COMPLEMENTAR"), QStringLiteral("N")},
      {QStringLiteral("CFA_ENTREGA_A_ORDEM_TERCEIRO"), QStringLiteral("N")},
      {QStringLiteral("CFA_DEVOLUCAO_VENDA"), QStringLiteral("N")},
      {QStringLiteral("CFA_DEVOLUCAO_COMPRA"), QStringLiteral("N")},
      {QStringLiteral("CFA_BRINDES_BONIFICACAO"), QStringLiteral("N")},
      {QStringLiteral("CFA_ATIVO_IMOBILIZADO"), QStringLiteral("N")},
      {QStringLiteral("CFA_COMPRA"), QStringLiteral("S")},
      {QStringLiteral("CFA_COMUNICACAO"), QStringLiteral("N")},
      {QStringLiteral("CFA_VENDA"), QStringLiteral("N")},
      {QStringLiteral("CFA_SUFRAMA"), QStringLiteral("N")},
      {QStringLiteral("CFA_CIDE"), QStringLiteral("N")},
      {QStringLiteral("CFA_DESONERACAO_FOLHA"), QStringLiteral("N")},
  };
}

TDM_CFOPANALITICO::TDM_CFOPANALITICO(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("DM_CFOPANALITICO"));
  // This query is only a starting point. With AllowCommandText on, the client dataset's
  // CommandText replaces it when it opens.
  Q_GERAL = CfopModulo::Consulta(this, "Q_GERAL", QStringLiteral("Select * from SCA_CFOPANALITICO"),
                                 true);
  DSP_GERAL = Componente<TDataSetProvider>(this, "DSP_GERAL");
  DSP_GERAL->SetDataSet(Q_GERAL);
  DSP_GERAL->AllowCommandText = true;
  CDS_CFOPANALITICO = Componente<TClientDataSet>(this, "CDS_CFOPANALITICO");
  CDS_CFOPANALITICO->SetProvider(DSP_GERAL);

  // A second, separate chain, so a search list can be open without moving or reloading the edited
  // rows.
  Q_GERAL1 = CfopModulo::Consulta(this, "Q_GERAL1",
                                  QStringLiteral("Select * from SCA_CFOPANALITICO"), true);
  DSP_GERAL1 = Componente<TDataSetProvider>(this, "DSP_GERAL1");
  DSP_GERAL1->SetDataSet(Q_GERAL1);
  DSP_GERAL1->AllowCommandText = true;
  CDS_PESQUISARCFOPANALITICO = Componente<TClientDataSet>(this, "CDS_PESQUISARCFOPANALITICO");
  CDS_PESQUISARCFOPANALITICO->SetProvider(DSP_GERAL1);
  // The search dataset only reads; edits go through CDS_CFOPANALITICO.
  CDS_PESQUISARCFOPANALITICO->ReadOnly = true;

  // Has no provider: its fields exist only in memory, and the dataset is created in
  // Cadastrar_Alteracoes_CFOP_AnexoII.
  CDS_CFOPANALITICO_ALTERACOES = Componente<TClientDataSet>(this, "CDS_CFOPANALITICO_ALTERACOES");
  CDS_CFOPANALITICO_ALTERACOES->FieldDefs.Add(QStringLiteral("CODIGO"), TFieldType::Integer);
  CDS_CFOPANALITICO_ALTERACOES->FieldDefs.Add(QStringLiteral("DESCRICAO"), TFieldType::String, 500);
  CDS_CFOPANALITICO_ALTERACOES->FieldDefs.Add(QStringLiteral("DESCRICAO_COMPLETA"),
                                              TFieldType::String, 5000);
  // The code is shown with thousands grouping.
  CDS_CFOPANALITICO_ALTERACOES->FieldAttributes(QStringLiteral("CODIGO")).DisplayFormat =
      QStringLiteral("###,##0");

  // The edit dataset's events carry the stamps, the COFINS copy and the apply steps. The handlers
  // are bound before DataModuleCreate opens anything.
  CDS_CFOPANALITICO->OnNewRecord = [this](TClientDataSet& d) { CDS_CFOPANALITICONewRecord(d); };
  CDS_CFOPANALITICO->AfterEdit = [this](TClientDataSet& d) { CDS_CFOPANALITICOAfterEdit(d); };
  CDS_CFOPANALITICO->BeforePost = [this](TClientDataSet& d) { CDS_CFOPANALITICOBeforePost(d); };
  CDS_CFOPANALITICO->AfterPost = [this](TClientDataSet& d) { CDS_CFOPANALITICOAfterPost(d); };
  CDS_CFOPANALITICO->AfterCancel = [this](TClientDataSet& d) { CDS_CFOPANALITICOAfterCancel(d); };
  CDS_CFOPANALITICO->AfterDelete = [this](TClientDataSet& d) { CDS_CFOPANALITICOAfterDelete(d); };
  CDS_CFOPANALITICO->AfterApplyUpdates = [this](TClientDataSet& d) {
    CDS_CFOPANALITICOAfterApplyUpdates(d);
  };
  DSP_GERAL->OnUpdateData = [this](TClientDataSet& d) { DSP_GERALUpdateData(d); };
  // One error handler serves both providers.
  auto erro = [this](TClientDataSet& d, const TUpdateRow& r, const EUpdateError& e,
                     TUpdateAction& a) { DSP_GERALUpdateError(d, r, e, a); };
  DSP_GERAL->OnUpdateError = erro;
  DSP_GERAL1->OnUpdateError = erro;
  // Runs last because it sets indexes and field attributes on the datasets created above.
  DataModuleCreate();
}

// Closes this module's datasets before its components are destroyed.
TDM_CFOPANALITICO::~TDM_CFOPANALITICO() { DataModuleDestroy(); }

void TDM_CFOPANALITICO::DataModuleCreate() {
  lcst_Indice_Codigo = QStringLiteral("IND_CODIGO");
  lcst_Indice_Nome = QStringLiteral("IND_NOME");
  lcst_NomeGeneraitor = QStringLiteral("GEN_CFA_PK_CFOPANALITICO");
  lcst_NomeTabela = QStringLiteral("SCA_CFOPANALITICO");
  lcst_Campo_PK_CFOPAnalitico = QStringLiteral("CFA_PK_CFOPANALITICO");
  lcst_Campo_Codigo = QStringLiteral("CFA_CODIGO");
  lcst_Campo_Codigo_CFOPSintetico = QStringLiteral("CFA_CODIGO_CFOPSINTETICO");
  lcst_Campo_Nome = QStringLiteral("CFA_DESCRICAO");
  lcst_Campo_Abreviatura = QStringLiteral("CFA_ABREVIATURA");
  lcst_Campo_Observacao_NotaFiscal = QStringLiteral("CFA_OBSERVACAO_NOTAFISCAL");
  lcst_Campo_Ativo = QStringLiteral("CFA_ATIVO");
  lcst_Campo_Primeiro_Digito = QStringLiteral("CFA_PRIMEIRO_DIGITO");
  lcst_Campo_Operacao = QStringLiteral("CFA_OPERACAO");
  lcst_Campo_Tipo_CFOP = QStringLiteral("CFA_TIPO_CFOP");
  lcst_Campo_IPI_Federal = QStringLiteral("CFA_IPI_FEDERAL");
  lcst_Campo_PIS_Federal = QStringLiteral("CFA_PIS_FEDERAL");
  lcst_Campo_COFINS_Federal = QStringLiteral("CFA_COFINS_FEDERAL");
  lcst_Campo_IRPJ_Federal = QStringLiteral("CFA_IRPJ_FEDERAL");
  lcst_Campo_CSSL_Federal = QStringLiteral("CFA_CSSL_FEDERAL");
  lcst_Campo_Simples_Federal = QStringLiteral("CFA_SIMPLES_FEDERAL");
  lcst_Campo_Cad_A_Ser_Utilizado = QStringLiteral("CFA_CAD_A_SER_UTILIZADO");
  lcst_Campo_ICMS_Estadual = QStringLiteral("CFA_ICMS_ESTADUAL");
  lcst_Campo_Substituicao_Tib_Estadual = QStringLiteral("CFA_SUBSTITUICAO_TRIB_ESTADUAL");
  lcst_Campo_Diferencao_Aliquota_Estadual = QStringLiteral("CFA_DIFERENCA_ALIQUOTA_ESTADUAL");
  lcst_Campo_ISS_Municipal = QStringLiteral("CFA_ISS_MUNICIPAL");
  lcst_Campo_Dt_Inclusao = QStringLiteral("CFA_DT_INCLUSAO");
  lcst_Campo_Dt_Alteracao = QStringLiteral("CFA_DT_ALTERACAO");
  lcst_Campo_Hr_Inclusao = QStringLiteral("CFA_HR_INCLUSAO");
  lcst_Campo_Hr_Alteracao = QStringLiteral("CFA_HR_ALTERACAO");
  lcst_Campo_Codigo_Usuario_Inc = QStringLiteral("CFA_CODIGO_USUARIO_INC");
  lcst_Campo_Codigo_Usuario_Alt = QStringLiteral("CFA_CODIGO_USUARIO_ALT");
  lcst_Campo_Servico = QStringLiteral("CFA_SERVICO");
  lcst_Campo_Atualiza_Estoque = QStringLiteral("CFA_ATUALIZA_ESTOQUE");
  lcst_Campo_Movimentacao_Fisica_Produto = QStringLiteral("CFA_MOVIMENTACAO_FISICA_PRODUTO");
  lcst_Campo_Transferencia = QStringLiteral("CFA_TRANSFERENCIA");
  lcst_Campo_Transporte = QStringLiteral("CFA_TRANSPORTE");
  lcst_Campo_Comunicacao = QStringLiteral("CFA_COMUNICACAO");
  lcst_Campo_Nao_Gera_Financeiro = QStringLiteral("CFA_NAO_GERA_FINANCEIRO");
  lcst_Campo_NotaFiscal_Complementar = QStringLiteral("CFA_NOTAFISCAL_COMPLEMENTAR");
  lcst_Campo_Industrializacao = QStringLiteral("CFA_INDUSTRIALIZACAO");
  lcst_Campo_Controle_Estoque_Terceiro = QStringLiteral("CFA_CONTROLE_ESTOQUE_TERCEIRO");
  lcst_Campo_Entrega_A_Ordem_Terceiro = QStringLiteral("CFA_ENTREGA_A_ORDEM_TERCEIRO");
  lcst_Campo_Devolucao_Venda = QStringLiteral("CFA_DEVOLUCAO_VENDA");
  lcst_Campo_Atualizar_Historico_Custo = QStringLiteral("CFA_ATUALIZAR_HISTORICO_CUSTO");
  lcst_Campo_Brindes_Bonificacao_Doacao = QStringLiteral("CFA_BRINDES_BONIFICACAO");
  lcst_Campo_Compra = QStringLiteral("CFA_COMPRA");
  lcst_Campo_Venda = QStringLiteral("CFA_VENDA");
  lcst_Campo_Suframa = QStringLiteral("CFA_SUFRAMA");
  lcst_Campo_CIDE = QStringLiteral("CFA_CIDE");
  lcst_Campo_Envia_DIPJ = QStringLiteral("CFA_ENVIA_DIPJ");
  lcst_Campo_Atualiza_Custo_Copia_Nota = QStringLiteral("CFA_ATUAL_CUSTO_COPIA_NOTA");
  lcst_Campo_Desoneracao_Folha = QStringLiteral("CFA_DESONERACAO_FOLHA");
  lcst_Campo_Ativo_Imobilizado = QStringLiteral("CFA_ATIVO_IMOBILIZADO");
  lcst_Campo_CONTROLEPOSSE_GERA_LANCTO = QStringLiteral("CFA_CONTROLEPOSSE_GERA_LANCTO");
  lcst_Campo_CONTROLEPOSSE_NATUREZA = QStringLiteral("CFA_CONTROLEPOSSE_NATUREZA");
  lcst_Campo_CONTROLEPOSSE_CODIGO_TIPO = QStringLiteral("CFA_CONTROLEPOSSE_CODIGO_TIPO");
  lcst_Campo_CONTROLEPOSSE_SOLICITA_DOC = QStringLiteral("CFA_CONTROLEPOSSE_SOLICITA_DOC");
  lcst_Campo_CONTROLEPOSSE_DOCPRINCIPAL = QStringLiteral("CFA_CONTROLEPOSSE_DOCPRINCIPAL");
  lcst_Campo_Devolucao_Compra = QStringLiteral("CFA_DEVOLUCAO_COMPRA");
  lcst_Campo_Calcula_FCP = QStringLiteral("CFA_CALCULA_FCP");
  lcst_Campo_Devolucao_Imposto = QStringLiteral("CFA_DEVOLUCAO_IMPOSTO");
  lcst_Campo_Codigo_Operacao = QStringLiteral("CFA_OPERACAO_XMLNFEMITIDA");
  lcst_Campo_Considera_Apuracao_CIAP = QStringLiteral("CFA_CONSIDERA_APURACAO_CIAP");
  lcst_Campo_AplicacaoDireta = QStringLiteral("CFA_APLICACAO_DIRETA");
  lcst_Campo_IGNORAR_REGRAS_AUDITOR = QStringLiteral("CFA_IGNORAR_REGRAS_AUDITOR");
  lcst_Campo_Vinculo_Entrada_Saida = QStringLiteral("CFA_VINCULO_ENTRADA_SAIDA");
  lcst_Campo_Calcula_DIFAL_NaoContribuinte = QStringLiteral("CFA_CALCULA_DIFAL_NCONTR");

  // Names the table the provider writes to when updates are applied.
  DSP_GERAL->TableName = lcst_NomeTabela;
  // All rows are fetched in one packet and none are fetched later, so indexes and Locate see the
  // whole table.
  CDS_CFOPANALITICO->PacketRecords = -1;
  CDS_CFOPANALITICO->FetchOnDemand = false;
  // The code index is unique; the name index is not.
  CDS_CFOPANALITICO->AddIndex(lcst_Indice_Codigo, lcst_Campo_Codigo, ixUnique);
  CDS_CFOPANALITICO->AddIndex(lcst_Indice_Nome, lcst_Campo_Nome);
  // Shows a code such as 5102 as 5.102 during editing; the ";0" keeps the dot out of the stored
  // value.
  CDS_CFOPANALITICO->FieldAttributes(lcst_Campo_Codigo).EditMask = QStringLiteral("0\\.000;0;_");
}

void TDM_CFOPANALITICO::DataModuleDestroy() { TUtil_Sistema::Fechar_DataSet(this); }

QStringList TDM_CFOPANALITICO::Colunas() const {
  // These are the columns SelecionarCFOPAnalitico fetches, in this order. A column missing here is
  // not loaded into the edit dataset.
  return {lcst_Campo_PK_CFOPAnalitico,
          lcst_Campo_Codigo,
          lcst_Campo_Codigo_CFOPSintetico,
          lcst_Campo_Nome,
          lcst_Campo_Abreviatura,
          lcst_Campo_Observacao_NotaFiscal,
          lcst_Campo_Ativo,
          lcst_Campo_Primeiro_Digito,
          lcst_Campo_Operacao,
          lcst_Campo_Tipo_CFOP,
          lcst_Campo_IPI_Federal,
          lcst_Campo_PIS_Federal,
          lcst_Campo_COFINS_Federal,
          lcst_Campo_IRPJ_Federal,
          lcst_Campo_CSSL_Federal,
          lcst_Campo_Simples_Federal,
          lcst_Campo_Cad_A_Ser_Utilizado,
          lcst_Campo_ICMS_Estadual,
          lcst_Campo_Substituicao_Tib_Estadual,
          lcst_Campo_Diferencao_Aliquota_Estadual,
          lcst_Campo_ISS_Municipal,
          lcst_Campo_Dt_Inclusao,
          lcst_Campo_Dt_Alteracao,
          lcst_Campo_Hr_Inclusao,
          lcst_Campo_Hr_Alteracao,
          lcst_Campo_Codigo_Usuario_Inc,
          lcst_Campo_Codigo_Usuario_Alt,
          lcst_Campo_Servico,
          lcst_Campo_Atualiza_Estoque,
          lcst_Campo_Movimentacao_Fisica_Produto,
          lcst_Campo_Transferencia,
          lcst_Campo_Transporte,
          lcst_Campo_Comunicacao,
          lcst_Campo_Nao_Gera_Financeiro,
          lcst_Campo_NotaFiscal_Complementar,
          lcst_Campo_Industrializacao,
          lcst_Campo_Controle_Estoque_Terceiro,
          lcst_Campo_Entrega_A_Ordem_Terceiro,
          lcst_Campo_Devolucao_Venda,
          lcst_Campo_Atualizar_Historico_Custo,
          lcst_Campo_Brindes_Bonificacao_Doacao,
          lcst_Campo_Compra,
          lcst_Campo_Venda,
          lcst_Campo_Suframa,
          lcst_Campo_CIDE,
          lcst_Campo_Envia_DIPJ,
          lcst_Campo_Atualiza_Custo_Copia_Nota,
          lcst_Campo_Desoneracao_Folha,
          lcst_Campo_Ativo_Imobilizado,
          lcst_Campo_CONTROLEPOSSE_GERA_LANCTO,
          lcst_Campo_CONTROLEPOSSE_NATUREZA,
          lcst_Campo_CONTROLEPOSSE_CODIGO_TIPO,
          lcst_Campo_CONTROLEPOSSE_SOLICITA_DOC,
          lcst_Campo_CONTROLEPOSSE_DOCPRINCIPAL,
          lcst_Campo_Devolucao_Compra,
          lcst_Campo_Calcula_FCP,
          lcst_Campo_Devolucao_Imposto,
          lcst_Campo_Codigo_Operacao,
          lcst_Campo_Considera_Apuracao_CIAP,
          lcst_Campo_AplicacaoDireta,
          lcst_Campo_IGNORAR_REGRAS_AUDITOR,
          lcst_Campo_Vinculo_Entrada_Saida,
          lcst_Campo_Calcula_DIFAL_NaoContribuinte};
}

bool TDM_CFOPANALITICO::SelecionarCFOPAnalitico(const QString& Filtro, const QString& Ordenacao) {
  // Closed first, so the new index and command take effect on Open.
  CDS_CFOPANALITICO->Close();
  QString ordem;
  // Only whether Ordenacao is empty matters: any non-empty value orders by code.
  if (Ordenacao.isEmpty()) {
    CDS_CFOPANALITICO->SetIndexName(lcst_Indice_Nome);
    ordem = lcst_Campo_Nome;
  } else {
    CDS_CFOPANALITICO->SetIndexName(lcst_Indice_Codigo);
    ordem = lcst_Campo_Codigo;
  }
  QString sql = QStringLiteral("SELECT ") + Colunas().join(QStringLiteral(", ")) +
                QStringLiteral(" FROM ") + lcst_NomeTabela;
  // The filter is appended right after the table name, so it must bring its own leading space and
  // WHERE, e.g. " WHERE CFA_ATIVO = 'S'".
  if (!Filtro.trimmed().isEmpty()) sql += Filtro;
  sql += QStringLiteral(" ORDER BY ") + ordem;
  CDS_CFOPANALITICO->CommandText = sql;
  CDS_CFOPANALITICO->Open();
  // True when at least one row matched.
  return !CDS_CFOPANALITICO->IsEmpty();
}

void TDM_CFOPANALITICO::Cadastrar_Alteracoes_CFOP_AnexoII() {
  TClientDataSet* lista = CDS_CFOPANALITICO_ALTERACOES;
  auto Adicionar_Alteracao = [lista](int codigo, const QString& descricao,
                                     const QString& descricaoCompleta) {
    lista->Append();
    lista->FieldByName(QStringLiteral("CODIGO")).SetAsInteger(codigo);
    lista->FieldByName(QStringLiteral("DESCRICAO"))
        .SetAsString(Normalizar_Aspas(descricao).trimmed());
    lista->FieldByName(QStringLiteral("DESCRICAO_COMPLETA"))
        .SetAsString(Normalizar_Aspas(descricaoCompleta).trimmed());
    lista->Post();
  };
  // Recreated and emptied on each call, so the list holds only the current CfopTabela rows. The
  // change log is off, since these rows are never applied anywhere.
  lista->Close();
  lista->CreateDataSet();
  lista->SetLogChanges(false);
  lista->Open();
  // Ordered by CODIGO, so First below leaves the lowest code current.
  lista->SetIndexFieldNames(QStringLiteral("CODIGO"));
  lista->EmptyDataSet();
  for (const CfopLinha& linha : CfopTabela::Analiticos())
    Adicionar_Alteracao(linha.codigo, linha.Descricao(), linha.DescricaoCompleta());
  lista->First();
}

QString TDM_CFOPANALITICO::Modificar_CFOP_Analitico_AnexoII() {
  TClientDataSet* lista = CDS_CFOPANALITICO_ALTERACOES;
  // "C" means nothing was changed. It is also returned for an empty or closed list.
  if (!lista->Active() || lista->IsEmpty()) return QStringLiteral("C");
  if (!CDS_CFOPANALITICO->Active())
    SelecionarCFOPAnalitico(QString(), QStringLiteral("CFA_CODIGO"));
  TClientDataSet* cds = CDS_CFOPANALITICO;
  // Applies only the list's current row; moving to the next row is left to the caller.
  const QString codigo = lista->FieldByName(QStringLiteral("CODIGO")).AsString().trimmed();
  const QString titulo = lista->FieldByName(QStringLiteral("DESCRICAO")).AsString().trimmed();
  const QString nota =
      lista->FieldByName(QStringLiteral("DESCRICAO_COMPLETA")).AsString().trimmed();

  if (cds->Locate(lcst_Campo_Codigo, codigo, true)) {
    // Edit fires AfterEdit, which stamps the change user, date and time.
    cds->Edit();
    // The list's DESCRICAO goes to the abbreviation column and DESCRICAO_COMPLETA to the
    // description column.
    cds->FieldByName(lcst_Campo_Abreviatura).SetAsString(titulo);
    cds->FieldByName(lcst_Campo_Nome).SetAsString(nota);
    cds->FieldByName(lcst_Campo_Tipo_CFOP).SetAsString(Retorna_Tipo_CFOP(codigo));
    cds->FieldByName(lcst_Campo_Operacao).SetAsString(Retorna_Operacao_CFOP(codigo));
    cds->Post();
    // "A" means an existing code was changed.
    return QStringLiteral("A");
  }

  // The new row's key and its group's key in one request.
  const ChaveReservada reserva =
      Reservar_Chave(lcst_NomeGeneraitor, codigo.left(2) + QStringLiteral("00"));
  // The reserved key is handed over through chaveReservada_; the new-record handler takes it
  // instead of drawing one.
  Inserir_Com_Chave(cds, chaveReservada_, reserva.chave);
  cds->FieldByName(lcst_Campo_Codigo).SetAsString(codigo);
  cds->FieldByName(lcst_Campo_Abreviatura).SetAsString(titulo);
  cds->FieldByName(lcst_Campo_Nome).SetAsString(nota);
  // Set after the new-record defaults, so these values override them.
  for (const auto& [campo, valor] : Valores_Inclusao_AnexoII())
    cds->FieldByName(campo).SetAsString(valor);
  cds->FieldByName(lcst_Campo_Primeiro_Digito).SetAsString(codigo.left(1));
  // An amendment inclusion records user 0, replacing the current user set by the new-record
  // handler.
  cds->FieldByName(lcst_Campo_Codigo_Usuario_Inc).SetAsInteger(0);
  cds->FieldByName(lcst_Campo_Tipo_CFOP).SetAsString(Retorna_Tipo_CFOP(codigo));
  cds->FieldByName(lcst_Campo_Operacao).SetAsString(Retorna_Operacao_CFOP(codigo));

  // A negative group means that no group row was found. The insert is then cancelled and "C"
  // returned; "I" means a code was included.
  if (reserva.grupo >= 0) {
    cds->FieldByName(lcst_Campo_Codigo_CFOPSintetico).SetAsInteger(reserva.grupo);
    cds->Post();
    return QStringLiteral("I");
  }
  cds->Cancel();
  return QStringLiteral("C");
}

namespace {
// Characters 1..4 as digits; reading stops at the first non-digit, which and whose
// followers count as 0.
std::array<int, 4> Digitos(const QString& conta) {
  std::array<int, 4> d{0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (i >= conta.size() || conta.at(i) < QLatin1Char('0') || conta.at(i) > QLatin1Char('9'))
      break;
    // E.g. "51A2" gives {5, 1, 0, 0}, because reading stops at "A".
    d[std::size_t(i)] = conta.at(i).unicode() - '0';
  }
  return d;
}
}  // namespace

QString TDM_CFOPANALITICO::RegraValidacaoCFOPAnalitica(const QString& Conta) {
  // An empty or non-numeric code gives d[0] = 0 and fails the first-digit rule.
  const auto d = Digitos(Conta.trimmed());
  switch (d[0]) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
      break;
    default:
      return QStringLiteral(
          "O primeiro dígito do CFOP deve ser igual a \"1\",\"2\",\"3\",\"5\",\"6\" ou \"7\"");
  }
  if (d[1] == 0) return QStringLiteral("O segundo dígito do CFOP deve ser diferente de \"0\".");
  // Only a third digit 5 with a fourth digit 0 is refused here: "5150" fails, "5100" passes.
  if (d[2] == 5 && d[3] == 0)
    return QStringLiteral("O quarto dígito do CFOP deve ser diferente de \"0\".");
  // An empty text means the code passed, e.g. "5102" with digits {5, 1, 0, 2}.
  return QString();
}

QString TDM_CFOPANALITICO::ValidarCFOPAnalitico(const QString& Conta, QChar Formatar,
                                                QChar VerificarContaPai) {
  const QString conta = Conta.trimmed();
  const QString mensagem = RegraValidacaoCFOPAnalitica(conta);
  if (!mensagem.isEmpty()) return mensagem;
  // The parent is read from the third and fourth digits: both must be digits.
  if (conta.size() < 4 || !conta.at(2).isDigit() || !conta.at(3).isDigit() ||
      conta.at(2).unicode() > '9' || conta.at(3).unicode() > '9')
    return QStringLiteral("O terceiro e o quarto caracteres do CFOP devem ser dígitos.");
  const int terceiro = conta.at(2).unicode() - '0';
  const int quarto = conta.at(3).unicode() - '0';
  QString pai;
  // Examples: "5102" has third digit 0, below 5, so its parent is "5100". "5152" gives "5150" and
  // "5162" gives "5150". "5100" gives "5100".
  if (quarto != 0) {
    if (terceiro == 5)
      pai = conta.left(3) + QStringLiteral("0");
    else if (terceiro < 5)
      pai = conta.left(2) + QStringLiteral("00");
    else
      pai = conta.left(2) + QStringLiteral("50");
  } else {
    pai = conta.left(2) + QStringLiteral("00");
  }
  // With 'S', the parent must exist in SCA_CFOPSINTETICO. If SelecaoIBX returns false, an error is
  // shown and an empty text is returned.
  if (VerificarContaPai == QLatin1Char('S')) {
    if (!DM_GERAL->SelecaoIBX(QStringLiteral("SELECT CFS_PK_CFOPSINTETICO, CFS_CODIGO FROM "
                                             "SCA_CFOPSINTETICO WHERE CFS_CODIGO = ") +
                                  Literal(pai),
                              true, true)) {
      MostraErro(QStringLiteral("CFOP inválido."),
                 QStringLiteral("CFOP Sintético não encontrada para esse CFOP Analítico."));
      return QString();
    }
  }
  // With 'S', a dot follows the first digit: "5102" becomes "5.102".
  if (Formatar == QLatin1Char('S')) return conta.left(1) + QLatin1Char('.') + conta.mid(1, 3);
  return conta;
}

namespace {
QString ColunasPesquisa() {
  // The fixed column list for search lists; callers append the filter and the ORDER BY.
  return QStringLiteral(
      "SELECT CFA_PK_CFOPANALITICO, CFA_CODIGO, CFA_COMPRA, CFA_VENDA, CFA_ATIVO, "
      "CFA_DEVOLUCAO_VENDA, CFA_DEVOLUCAO_COMPRA, CFA_CALCULA_FCP, CFA_DEVOLUCAO_IMPOSTO, "
      "CFA_CONSIDERA_APURACAO_CIAP, CFA_ABREVIATURA, CFA_OBSERVACAO_NOTAFISCAL FROM "
      "SCA_CFOPANALITICO");
}
}  // namespace

void TDM_CFOPANALITICO::SelecionarListaParaPesquisa(const QString& SQLPersonalizado) {
  CDS_PESQUISARCFOPANALITICO->Close();
  CDS_PESQUISARCFOPANALITICO->PacketRecords = -1;
  // A non-blank custom statement replaces the whole command; otherwise the fixed columns are
  // ordered by code.
  CDS_PESQUISARCFOPANALITICO->CommandText =
      !SQLPersonalizado.trimmed().isEmpty()
          ? SQLPersonalizado
          : ColunasPesquisa() + QStringLiteral(" ORDER BY ") + QStringLiteral("CFA_CODIGO");
  CDS_PESQUISARCFOPANALITICO->Open();
}

void TDM_CFOPANALITICO::SelecionarListaParaPesquisa(const QString& Filtro,
                                                    const QString& Ordenacao) {
  CDS_PESQUISARCFOPANALITICO->Close();
  CDS_PESQUISARCFOPANALITICO->PacketRecords = -1;
  // Ordenacao goes into ORDER BY as given; when empty, rows are ordered by description.
  const QString ordem = Ordenacao.isEmpty() ? QStringLiteral("CFA_DESCRICAO") : Ordenacao;
  QString sql = ColunasPesquisa();
  // As in SelecionarCFOPAnalitico, the filter must start with its own space and WHERE.
  if (!Filtro.trimmed().isEmpty()) sql += Filtro;
  sql += QStringLiteral(" ORDER BY ") + ordem;
  CDS_PESQUISARCFOPANALITICO->CommandText = sql;
  CDS_PESQUISARCFOPANALITICO->Open();
}

void TDM_CFOPANALITICO::CDS_CFOPANALITICONewRecord(TClientDataSet& DataSet) {
  // Reads the reserved key and resets it to -1 in one step, so a key is used for one record only.
  // With no key stored, the next generator value is taken.
  const int chave = std::exchange(chaveReservada_, -1);
  DataSet.FieldByName(lcst_Campo_PK_CFOPAnalitico)
      .SetAsInteger(chave >= 0
                        ? chave
                        : DM_GERAL->RetornaProximoCodigoGEN(lcst_NomeGeneraitor.toLatin1(), true));
  for (const auto& [campo, valor] : Padroes_Novo_Registro())
    DataSet.FieldByName(campo).SetAsString(valor);
  // The inclusion stamp: current user, today's date and the current time.
  DataSet.FieldByName(lcst_Campo_Codigo_Usuario_Inc).SetValue(Codigo_Usuario());
  DataSet.FieldByName(lcst_Campo_Dt_Inclusao).SetAsDateTime(Data_Hoje());
  DataSet.FieldByName(lcst_Campo_Hr_Inclusao).SetAsDateTime(Hora_Agora());
}

void TDM_CFOPANALITICO::CDS_CFOPANALITICOAfterEdit(TClientDataSet& DataSet) {
  // Fires on every Edit, including the amendment changes, and stamps the change columns.
  DataSet.FieldByName(lcst_Campo_Codigo_Usuario_Alt).SetValue(Codigo_Usuario());
  DataSet.FieldByName(lcst_Campo_Dt_Alteracao).SetAsDateTime(Data_Hoje());
  DataSet.FieldByName(lcst_Campo_Hr_Alteracao).SetAsDateTime(Hora_Agora());
}

void TDM_CFOPANALITICO::CDS_CFOPANALITICOBeforePost(TClientDataSet& DataSet) {
  // On every post, COFINS takes the PIS value, so any value set directly on COFINS is replaced.
  DataSet.FieldByName(lcst_Campo_COFINS_Federal)
      .SetValue(DataSet.FieldByName(lcst_Campo_PIS_Federal).Value());
}

void TDM_CFOPANALITICO::CDS_CFOPANALITICOAfterPost(TClientDataSet& DataSet) {
  CfopModulo::AplicarAposPostar(DataSet);
}

void TDM_CFOPANALITICO::CDS_CFOPANALITICOAfterCancel(TClientDataSet& DataSet) {
  CfopModulo::Recarregar(DataSet);
}

void TDM_CFOPANALITICO::CDS_CFOPANALITICOAfterDelete(TClientDataSet& DataSet) {
  CfopModulo::AplicarAposExcluir(DataSet);
}

void TDM_CFOPANALITICO::CDS_CFOPANALITICOAfterApplyUpdates(TClientDataSet&) {
  CfopModulo::ConfirmarAposAplicar();
}

void TDM_CFOPANALITICO::DSP_GERALUpdateData(TClientDataSet& DataSet) {
  // The primary key is part of the key and of the WHERE clause of generated updates.
  DataSet.FieldByName(lcst_Campo_PK_CFOPAnalitico)
      .SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
}

void TDM_CFOPANALITICO::DSP_GERALUpdateError(TClientDataSet&, const TUpdateRow&,
                                             const EUpdateError& E, TUpdateAction&) {
  // Failures of both providers go to the same shared handler.
  CfopModulo::FalhaAoAplicar(E);
}
