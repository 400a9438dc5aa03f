/*
 * Declares a data module, itself a QObject, that bundles two Firebird queries, two dataset
 * providers and three client datasets with a block of public text members, a reserved-key slot,
 * and the routines and event handlers that act on them. Every handler receives the client dataset
 * it fires for by reference, so one handler can serve any dataset wired to it. All members are
 * public, so forms reach the datasets and text members directly rather than through accessors.
 */
#pragma once

#include <QObject>
#include <QString>

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/firebird/FbDatabase.h"

// The suite's group CFOP codes (SCA_CFOPSINTETICO) in a client dataset, with the group half
// of the amended CFOP table and the operation that writes one amendment row.
class TDM_CFOPSINTETICO : public QObject {
  Q_OBJECT
 public:
  explicit TDM_CFOPSINTETICO(QObject* owner = nullptr);
  ~TDM_CFOPSINTETICO() override;

  // Raw pointers without an in-class initializer, so they hold whatever the constructor gives
  // them. Any code holding the module can read or reseat them.
  FbQuery* Q_GERAL;
  TDataSetProvider* DSP_GERAL;
  TClientDataSet* CDS_CFOPSINTETICO;
  FbQuery* Q_GERAL1;
  TDataSetProvider* DS_GERAL1;
  TClientDataSet* CDS_PESQUISARCFOPSINTETICO;
  TClientDataSet* CDS_CFOPSINTETICO_ALTERACOES;

  QString lcst_Indice_Codigo;
  QString lcst_Indice_Nome;
  QString lcst_NomeGeneraitor;
  QString lcst_NomeTabela;
  QString lcst_Campo_PK_CFOPSintetico;
  QString lcst_Campo_Codigo;
  QString lcst_Campo_Codigo_Pai;
  QString lcst_Campo_Nome;
  QString lcst_Campo_Primeiro_Digito;
  QString lcst_Campo_Operacao;
  QString lcst_Campo_Tipo_CFOP;
  QString lcst_Campo_Dt_Inclusao;
  QString lcst_Campo_Dt_Alteracao;
  QString lcst_Campo_Hr_Inclusao;
  QString lcst_Campo_Hr_Alteracao;
  QString lcst_Campo_Codigo_Usuario_Inc;
  QString lcst_Campo_Codigo_Usuario_Alt;
  // A key drawn ahead for the next new record (-1: the new record draws its own).
  int chaveReservada_ = -1;

  bool SelecionarCFOPSintetico(const QString& Filtro, const QString& Ordenacao);
  void Cadastrar_Alteracoes_CFOP_AnexoII();
  QString Modificar_CFOP_Sintetico_AnexoII();
  QString ValidarCFOPSintetico(const QString& Conta, QChar Formatar, QChar VerificarContaPai);
  QString RegraValidacaoCFOPSintetico(const QString& Conta);
  void SelecionarListaParaPesquisa(const QString& SQLPersonalizado, bool pBuscarDespesa,
                                   bool pBuscarReceita, bool pBuscarAtivo, bool pBuscarPassivo);
  void IncluirCFOPSintetico();

  void DataModuleCreate();
  void CDS_CFOPSINTETICONewRecord(TClientDataSet& DataSet);
  void CDS_CFOPSINTETICOBeforeEdit(TClientDataSet& DataSet);
  void CDS_CFOPSINTETICOAfterEdit(TClientDataSet& DataSet);
  void CDS_CFOPSINTETICOAfterPost(TClientDataSet& DataSet);
  void CDS_CFOPSINTETICOAfterCancel(TClientDataSet& DataSet);
  void CDS_CFOPSINTETICOBeforeDelete(TClientDataSet& DataSet);
  void CDS_CFOPSINTETICOAfterDelete(TClientDataSet& DataSet);
  void CDS_CFOPSINTETICOAfterApplyUpdates(TClientDataSet& DataSet);
  void DSP_GERALUpdateData(TClientDataSet& DataSet);
  // Action arrives as a non-const reference so the handler can decide what becomes of the row
  // whose update failed; Row and E are read-only.
  void DSP_GERALUpdateError(TClientDataSet& DataSet, const TUpdateRow& Row, const EUpdateError& E,
                            TUpdateAction& Action);
};
