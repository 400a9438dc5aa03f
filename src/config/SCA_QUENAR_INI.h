#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

// True when the file system reports a folder at the path (a link to a folder counts).
// A missing or unreachable path is false; any other failure (access denied) is true.
bool Diretorio_Existe(const QString& pasta);

// The suite's fixed folder, with its trailing separator.
QString Pasta_Suite();

// The workstation's configuration file, shared by every program of the suite; read only.
class TQuenarINI : public QObject {
  Q_OBJECT
 public:
  // pastaExe: the executable's folder; pastaSuite: the suite's fixed folder.
  // Empty means the real ones; tests place them elsewhere.
  explicit TQuenarINI(const QString& pastaExe = {}, const QString& pastaSuite = {},
                      QObject* parent = nullptr);

  void LER_INI();

  // The files looked for, in order: beside the program, then in the suite's folder.
  QStringList Caminhos_Procurados() const;
  // Reads this file instead of looking in the usual places.
  void Usar_Arquivo(const QString& caminho);
  // A file exists where LER_INI reads.
  bool INI_Encontrado() const;
  // Why the file where LER_INI reads cannot give the database path, worded to follow
  // "O arquivo" ("está vazio"...); empty when it can.
  QString Problema_Arquivo() const;

  QString glst_Caminho_INI;
  QString CF_INI_SGF_Ativa_Faturamento;
  QString CF_INI_SFT_Modelo_Impressora_NotaFiscal;
  QString CF_INI_SFT_Porta_Impressora_NotaFiscal;
  QString CF_INI_SFT_Porta_Impressora_Orcamento;
  QString CF_INI_SFT_Modelo_Impressora_Orcamento;
  QString CF_INI_SFT_Visualizar_Impressao_Orcamento;
  QString CF_INI_SFT_Formulario_Orcamento;
  qint32 CF_INI_SFT_Permite_EnvioEmail_Orcamento = 0;
  QString CF_INI_SFT_Porta_Impressora_PedidoVenda;
  QString CF_INI_SFT_Modelo_Impressora_PedidoVenda;
  QString CF_INI_SFT_TIPO_Impressora_PedidoVenda;
  QString CF_INI_SFT_Visualizar_Impressao_PedidoVenda;
  QString CF_INI_SFT_8LinhasPorPolegada_PedidoVenda;
  QString CF_INI_SFT_8LinhasPorPolegada_Devolucao;
  QString CF_INI_SFT_Linhas_Saltar_Final_PedidoVenda;
  QString CF_INI_SFT_Modelo_Impressora_Promissoria;
  QString CF_INI_SFT_Porta_Impressora_Promissoria;
  QString CF_INI_SFT_Visualizar_Impressao_Promissoria;
  QString CF_INI_SFT_Modelo_Impressora_RecAntecipado;
  QString CF_INI_SFT_Porta_Impressora_RecAntecipado;
  QString CF_INI_SFT_Visualizar_Impressao_RecAntecipado;
  QString CF_INI_SFT_Formulario_RecAntecipado;
  QString CF_INI_SFT_Modelo_Impressora_BoletoBancario;
  QString CF_INI_SFT_Porta_Impressora_BoletoBancario;
  QString CF_INI_SFT_Visualizar_Impressao_BoletoBancario;
  QString CF_INI_SFT_Porta_Gaveta;
  QString CF_INI_SFT_Pergunta_Abre_Gaveta;
  QString CF_INI_SFT_Leitor_enter_Antes;
  QString CF_INI_SFT_Leitor_Ligado_PortaSerial;
  QString CF_INI_SFT_Formulario_PedidoVenda;
  QString CF_INI_SFT_CabecalhoCondensadoExpandido80C;
  QString CF_INI_SFT_Formulario_Devolucao;
  QString CF_INI_SFT_Visualizar_ImpressaoDevolucao;
  qint32 CF_INI_SFT_Permite_EnvioEmail_PedidoVenda = 0;
  QString CF_INI_SFT_Pesquisa_Produto_BuscaPrecos;
  QString CF_INI_SFT_Pesquisa_Produto_ExibeIBPT;
  QString CF_INI_SFT_Pesquisa_Produto_DemonstraSaldoMIX;
  QString CF_INI_SFT_Pesquisa_Produto_ExibeSimilares;
  QString CF_INI_SFT_Pesquisa_Produto_ExibeGrupo;
  QString CF_INI_SFT_Produtos_Liberados_Dispositivo_Movel;
  QString CF_INI_SFT_Pesquisa_Produto_LiberadosVenda;
  QString CF_INI_SFT_Mostrar_Custos_Pesquisa_ProdutoComPreco;
  QString CF_INI_SFT_Pesquisa_Produto_BuscaSaldos;
  QString CF_INI_SFT_Pesquisa_Produto_QualquerParteDescricao;
  QString CF_INI_SFT_Pesquisa_Produto_Ordenacao;
  QString CF_INI_SFT_Pesquisa_Produto_Posse;
  QString CF_INI_SFT_Pesquisa_Produto_Saldo01;
  QString CF_INI_SFT_Pesquisa_Produto_Saldo99;
  QString CF_INI_SFT_Pesquisa_Produto_SaldoTotal;
  QString CF_INI_SFT_Pesquisa_Cliente_QualquerParteDescricao;
  QString CF_INI_SFT_Pesquisa_Cliente_PesquisaRapida;
  QString CF_INI_SFT_Pesquisa_Fornecedor_QualquerParteDescricao;
  QString CF_INI_SFT_Pesquisa_Produto_Saldo_Disponivel;
  QString CF_INI_SFT_Estabelecimento_Padrao;
  QString CF_INI_SFT_Utiliza_Leitor_Leitura_DANFE;
  QString CF_INI_SFT_Utiliza_Leitor_COMPEX;
  QString CF_INI_SFT_Utiliza_Leitor_BEMATECH;
  QString CF_INI_SFT_Padrao_Tipo_OS;
  QString CF_INI_SFT_Restaurante_Pedido_PedidoAutomatico;
  QString CF_INI_SFT_Restaurante_Pedido_PedidoAutomatico_Mobile;
  QString CF_INI_SGF_Caminho_Importacao_Dados;
  QString CF_INI_SCF_Caminho_Aplicativo_NFCE;
  QString CF_INI_SGF_Estabelecimento_ObjetoContrato;
  QString CF_INI_GER_Ativar_Log_Erros;
  QString CF_INI_GER_Ativar_Log_Rotinas_Monitoradas;
  QString CF_INI_SFT_Caminho_Exporta_Contatos;
  QString CF_INI_SFT_UtilizaLeitorCheque;
  QDateTime lcdt_Ultimo_Acesso;  // null: the zero date
  QString CF_INI_SFT_CaminhoArquivoCONEMB;
  QString CF_INI_SFT_CaminhoArquivoPROSOFT;
  QString CF_INI_SCF_Formulario_Troca;
  QString CF_INI_SCF_Visualiza_Troca;
  QString CF_INI_SCG_Busca_Todas_Contas;
  QString CF_INI_SFT_Pesquisa_Produto_4Colunas;
  QString CF_INI_SFT_UtilizaBalancaEletronica;
  QString CF_INI_SFT_MonitoraBalancaEletronica;
  QString CF_INI_SFT_Modelo_Balanca;
  QString CF_INI_SFT_PortaSerial_Balanca;
  qint32 CF_INI_SFT_BaudRate_Balanca = 0;
  QString CF_INI_SFT_StopBits_Balanca;
  QString CF_INI_SFT_HandShaking_Balanca;
  QString CF_INI_SFT_Parity_Balanca;
  QString CF_INI_SFT_TimeOut_Balanca;
  QString CF_INI_SFT_DataBits_Balanca;
  QString CF_INI_SFT_Formulario_Promissoria;
  QString CF_INI_GER_Ambiente_Zentravista;
  QString CF_INI_GER_Libera_Ambiente_Producao;
  QString CF_INI_GER_Estacao_Tem_Acesso_Internet = QStringLiteral("S");
  QString CF_INI_SFT_Visualizar_Impressao_Fechamento_Caixa;
  QString CF_INI_SFT_Modelo_Impressora_Fechamento_Caixa;
  QString CF_INI_SFT_Porta_Impressora_Fechamento_Caixa;
  QString CF_INI_GER_Estacao_Executada_Na_Nuvem = QStringLiteral("N");
  QString CF_INI_GER_EscPos_Modelo;
  QString CF_INI_GER_EscPos_Porta;
  QString CF_INI_GER_EscPos_Pagina_Codigo;
  QString CF_INI_GER_EscPos_Colunas;
  QString CF_INI_GER_EscPos_Linhas;
  QString CF_INI_GER_EscPos_EspacoLinhas;
  QString CF_INI_GER_EscPos_ImprimeUmaLinha;
  QString CF_INI_GER_EscPos_Pedido_Orcamento;
  QString CF_INI_GER_EscPos_Devolucao;
  QString CF_INI_GER_EscPos_Obs_Cliente;
  QString CF_INI_GER_EscPos_Restaurante;
  QString CF_INI_GER_EscPos_PagAntecioado;
  QString CF_INI_GER_EscPos_BaixaContaCorrente;
  QString CF_INI_GER_EscPos_FechamentoCaixa;
  QString CF_INI_GER_EscPos_Crediario;
  QString CF_INI_SGF_Modelo_Crediario;
  QString CF_INI_SFT_Visualizar_Impressao_Crediario;
  QString CF_INI_SFT_Formulario_Nota_Credito;
  QString CF_INI_SFT_Visualizar_Impressao_Nota_Credito;
  QString CF_INI_UTI_Rotina223_CaminhoPadrao;
  QString CF_INI_ETQ_Etiqueta76_NomeEmpresa;

 private:
  QString lcst_Pasta_Exe;
  QStringList lcsl_Caminhos_Procurados;
  void DefinirCaminho(const QString& pastaExe, const QString& pastaSuite);
};

// The single instance; null until start-up creates it.
extern TQuenarINI* QuenarINI;
