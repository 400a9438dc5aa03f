/*
 * Declares the run-wide shared state object and the path helpers it uses. TQuenarGeral is a
 * QObject holding plain public members that any part of a program reads and writes through the
 * global pointer QuenarGeral. It has no accessors, locking or signals, so every reader sees
 * whatever was last assigned. Only the folder paths, glsl_Forms_Executados and a few text defaults
 * are set at construction; everything else starts empty, zero or false until other code fills it.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// The folder of the running executable, native separators, with its trailing separator.
QString Pasta_Executavel();
// A folder or file text written with backslashes, in the platform's separators.
QString Caminho_Nativo(const QString& caminho);
// A real folder path with native separators and exactly one trailing separator.
QString Pasta_Com_Separador(const QString& pasta);

// State the suite's programs share between their parts for the length of a run.
class TQuenarGeral : public QObject {
  Q_OBJECT
 public:
  // pastaExe: the executable's folder; empty means the running executable's own.
  explicit TQuenarGeral(const QString& pastaExe = {}, QObject* parent = nullptr);
  // Defaulted out of line; it frees glsl_Forms_Executados and leaves alone the lists behind the
  // two unowned pointers.
  ~TQuenarGeral() override;

  // Every qint32, qint64 and bool member starts at zero or false, and every text member starts
  // empty until assigned.
  QString glst_ModuloAtivo;
  QString glst_NomeModuloAtivo;
  QString glst_NomeCabecalhoAtivo;
  qint32 glin_Codigo_Empresa_Master = 0;
  QString glst_Nome_Empresa_Master;
  QString glst_NomeFantasia_Empresa_Master;
  QString glst_CNPJ_Empresa_Master;
  QString glst_Nome_Grupo_Empresa;
  qint32 glin_Codigo_Empresa_Master_Produto = 0;
  qint32 glin_Codigo_Empresa = 0;
  QString glst_Nome_Empresa;
  QString glst_Codigo_Gerente;
  QString glst_Codigo_Gerente_Tipo;
  QString glst_Codigo_Usuario;
  bool glbo_Exibe_Mensagem_Cliente = false;
  QString glst_Nome_Usuario;
  QString glst_Email_Usuario;
  QString glst_Tipo_Usuario;
  QString glst_Chat_Apelido;
  QString glst_Chat_Permitido;
  QString glst_Habilitou_Abas;
  QString glst_Verifica_Ocorrencias;
  QString glst_Opcoes_MenuPrincipal;
  qint32 glin_Codigo_Usuario_Generico = 0;
  qint32 glin_Codigo_Operador_Caixa = 0;
  bool glbo_Operador_Vinculado_Usuario = false;
  QString glst_Utiliza_Aprovacao_Remota;
  QString glst_Notifica_Novos_Orcamentos;
  qint32 glin_Codigo_Empresa_Padrao = 0;
  QString glst_Nome_Funcionario;
  bool glbo_Skin_Ativo = false;
  QString glst_Lista_Indicadores_Quenar_One;
  bool glbo_Registra_Log_Rotina_Monitorada = false;
  qint32 glin_Faturamento_Codigo_Estab = 0;
  qint32 glin_Faturamento_Codigo_Local = 0;
  qint32 glin_Faturamento_Codigo_TipoEmissao = 0;
  qint32 glin_Faturamento_Codigo_Local_Realizacao_Venda = 0;
  qint32 glin_NegociacaoVenda_Tipo_Padrao_Geracao_Parcelas = 0;
  // Set by the constructor to the executable folder with one trailing separator. The folder paths
  // below were built from it then and do not follow later changes.
  QString glst_Caminho_EXE;
  QString glst_Caminho_Aplicativo_NFCE;
  QString glst_Caminho_Aplicativo_NFE;
  QString glst_Opcoes_Transmissao_NFE;
  QString glst_Copia_Codigo_Estab;
  QString glst_Copia_Codigo;
  QString glst_Copia_CNPJCPF;
  QString glst_TipoGrupo;
  QString glst_Copia_CodigoDois;
  QString glst_Copia_Codigo_Cliente;
  QString glst_Copia_Dt_Emissao;
  QString glst_Copia_Codigo_Setor;
  QString glst_Copia_LocalArmazenamento;
  QString glst_Copia_Nome;
  QString glst_Copia_Codigo_Alternativo;
  QString glst_Copia_Codigo_Orcamento;
  QString glst_Codigo_Fornecedor;
  qint32 glin_Copia_TipoEntrada = 0;
  qint32 glin_CopiaPK_Item = 0;
  QString glst_Copia_SituacaOrcamento;
  QString glst_Copia_Codigo_Estab_Etiqueta;
  QString glst_Copia_Codigo_Etiqueta;
  qint32 glin_Copia_Numero = 0;
  QString glst_Copia_Serie;
  // Default-constructed, so invalid until assigned.
  QDateTime gldt_Copia_Dt_Emissao;
  bool glbo_UtilizarItemOC = false;
  QStringList* glsl_Copia_Codigos = nullptr;  // not owned
  QStringList* glsl_Copia_Nomes = nullptr;    // not owned
  qint64 glcu_Copia_Valor = 0;                // currency: ten-thousandths
  // The constructor sets this to "A".
  QString glst_Tipo_Validacao_Auditor;
  bool glbo_Realizou_Impressao = false;
  QString glst_TipoObservacao;
  bool glbo_Imprimindo_Nota_Fiscal = false;
  bool glbo_Imprimiu_Nota_Fiscal_Em_Duplicidade = false;
  bool glbo_RetornaNomeProduto = false;
  qint32 glin_EstabelecimentoASelecionar = 0;
  bool glbo_Permissao_BotaoCopiar = false;
  QString glst_Filtrar_Estabelecimento;
  QString glst_Filtrar_Local;
  bool lcbo_SomenteCombustivel = false;
  QString glst_Nome_Estacao;
  QString glst_Nome_Usuario_Logado_Windows;
  QString glst_Caminho_Help;
  // The three ControleComandas texts get non-empty defaults from the constructor.
  QString glst_ControleComandas_TipoFuncionario;
  QString glst_ControleComandas_TipoNegocio;
  QString glst_ControleComandas_TipoComanda;
  qint32 glin_PK_GrupoDespesa_Equipamento = 0;
  // Owned; created by the constructor and freed with this object.
  std::unique_ptr<QStringList> glsl_Forms_Executados;
  bool glbo_SituacaoOS = false;
  bool glbo_Executando_Teste_Todos_Formularios = false;
  bool glbo_MenuPrincipal = false;
  QString glst_Ambiente_Liberacao;
  qint32 glbo_Altura_MSG_Popup = 0;  // a count of open popups, despite the prefix
  QString glst_Nome_Vendedor_Externo;
  QString glst_Sigla_Vendedor_Externo;
  QString glst_Rel_Vendedor_Externo;
  bool glbo_Cliente_Especial_1 = false;
  bool glbo_Cliente_Especial_2 = false;
  // Every Pasta_Local path and the boleto folder end in a native separator, so a file name can be
  // appended directly.
  QString glst_Pasta_Local_Schemas;
  QString glst_Pasta_Local_Schemas_REINF;
  QString glst_Pasta_Local_Schemas_NFE;
  QString glst_Pasta_Local_Schemas_CTE;
  QString glst_Pasta_Local_Schemas_MDFE;
  QString glst_Pasta_Local_Schemas_GNRE_VE100;
  QString glst_Pasta_Local_Schemas_GNRE_VE200;
  QString glst_Pasta_Local_Schemas_GNRE_Docs;
  QString glst_Pasta_Local_Schemas_GNRE_Xml;
  QString glst_Pasta_Local_Schemas_GNRE_Pdf;
  QString glst_Pasta_Local_Schemas_GNRE_Report;
  QString glst_Pasta_Local_Schemas_GNRE_Guia;
  QString glst_Pasta_Local_Schemas_GNRE_Txt;
  QString glst_Pasta_Temporaria_Boleto;
  bool glbo_Empresa_Especial = false;
  // The constructor leaves these empty.
  QString glst_WS_Zentravista_defWSDL;
  QString glst_WS_Zentravista_defURL;
  QString glst_Configuracao_Menu_Quenar_One;
};

// The single instance; null until start-up creates it and after shutdown frees it.
extern TQuenarGeral* QuenarGeral;
