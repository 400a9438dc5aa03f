#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/firebird/FbDatabase.h"

// The shared database module: the connection, the main transaction every module works in,
// a second transaction, the general query and the SQL routines.
class TDM_GERAL : public QObject {
  Q_OBJECT
 public:
  explicit TDM_GERAL(QObject* owner = nullptr);
  ~TDM_GERAL() override;

  FbDatabase* DB_GERAL;
  FbTransaction* TR_GERAL;
  FbQuery* QR_GERAL;
  FbQuery* QR_PROXIMOCODIGO;
  FbQuery* QR_PESQUISA1;
  TDataSetProvider* DSP_PESQUISA1;
  TClientDataSet* CDS_PESQUISA1;
  FbQuery* Q_MANUTENCAO;
  TDataSetProvider* DSP_MANUTENCAO;
  TClientDataSet* CDS_MANUTENCAO;
  FbQuery* QR_PESQUISA2;
  TDataSetProvider* DSP_PESQUISA2;
  TClientDataSet* CDS_PESQUISA2;
  FbTransaction* TR2_GERAL;
  FbQuery* TR2_QR_GERAL;
  FbQuery* TR2_QR_PESQUISA;
  FbQuery* Q_CONFIGDINAMICA;

  QString glst_Caminho_BD;
  int lcin_Usuarios_Conectados = 0;
  // The server's words and error code of the last commit FecharTransacaoIBX saw refused.
  QString UltimaFalhaCommit;
  long CodigoFalhaCommit = 0;

  bool AbrirTransacaoIBX();
  bool FecharTransacaoIBX();
  bool CancelarTransacaoIBX();
  void Confirmar_Transacao();

  bool SelecaoIBX(const QString& Filtro, bool AbrirComOpen = true, bool ExibirMsgErro = true);
  bool ExecutaSQLTR2(const QString& comandoSQL, bool AbrirComOpen, bool AutoCommit);
  std::unique_ptr<FbQuery> Retorna_Consulta(const QString& pSQL, bool pUnidirecional);
  std::unique_ptr<FbQuery> Retorna_QUERY(bool pTransacao2);

  int RetornaProximoCodigoGEN(const QByteArray& NomeGenerator, bool Incrementar);
  int Retorna_Proximo_Codigo(const QString& Tabela, const QString& Campo);

  bool Tabela_Existe(const QString& pNome);
  bool Campo_Existe(const QString& pNomeTabela, const QString& pNomeCampo);
  bool Constraint_Existe(const QString& pNome);
  bool Generator_Existe(const QString& pNome);

  QDateTime Retorna_Data_Servidor();
  bool Existem_Usuarios_Conectados();
  void Finalizar_Conexao();
  void Remover_Atributo_Requerido_Campos(FbQuery* pQUERY);

  void DataModuleCreate();
  void DataModuleDestroy();
  void DB_GERALBeforeConnect();
  void DB_GERALAfterConnect();
  void CDS_PESQUISA1AfterClose(TClientDataSet& DataSet);
  void CDS_MANUTENCAOAfterClose(TClientDataSet& DataSet);
  void CDS_PESQUISA2AfterClose(TClientDataSet& DataSet);
  void DSP_PESQUISA1UpdateError(TClientDataSet& DataSet, const TUpdateRow& Row,
                                const EUpdateError& E, TUpdateAction& Action);
  void DSP_PESQUISA2UpdateError(TClientDataSet& DataSet, const TUpdateRow& Row,
                                const EUpdateError& E, TUpdateAction& Action);
};

// Seconds a request may wait for the server's answer before the connection is given up:
// QUENAR_LIMITE_RESPOSTA from the environment, else 60; 0 waits for ever.
int LimiteRespostaSegundos();

// The single instance; null until start-up creates it.
extern TDM_GERAL* DM_GERAL;
