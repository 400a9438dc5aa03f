#pragma once

#include <QDateTime>
#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

#include "mail/UGE_Email.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The error agent: translates, logs and reports the messages that reach TratarErro.
class TAgenteErro : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  bool lcbo_Falha_Log_Exibida = false;  // the log failure box has been shown
  QString lcst_Ultimo_Erro_Gravado;     // the message last logged
  bool lcbo_Tratar_Mensagens = true;    // false: only log
  QString lcst_Mensagem_Usuario;        // the user message of the current call
};

enum class TEventoSuporte {
  esBancoCorrompido,
  esErroGrave,
  esCampoInexistente,
  esComandoSQL,
  esAtualizacaoVersao,
  esMonitorado,
};

// The suite's configuration record as the support report prints it; a host loads it.
struct TConfiguracaoSistema {
  QString HD;
  qint32 Empresas = 0;
  qint32 Estabelecimentos = 0;
  bool UtilizaSaldoParcial = false;
  bool UtilizaCompensacaoSaldo = false;
  bool EmiteNotaFiscalPorPedido = false;
  bool ImprimePedidoCompletoComECF = false;
  bool CompensaSaldoItemBaseComposicao = false;
  bool UtilizaClienteAvalista = false;
  bool PedidoAtualizaEstoque = false;
  bool CompensacaoAtualizaFinanceiro = false;
  bool ControlaSaldoParcialPessoa = false;
  bool CompensacaoSaldoPorItem = false;
  QStringList ModulosInstalados;  // starts with the suite's fixed list
  TConfiguracaoSistema();
};

// The values the report text is made of.
struct TDadosRelatorio {
  QString Evento;
  QDateTime Momento;
  QString RazaoSocial = QStringLiteral("INDEFINIDO");
  QString NomeFantasia, CNPJ, Telefone, Email;
  QString Estacao, IP, HD, Modulo, Ambiente, Usuario, CaminhoBanco;
  QString Informacoes;
};

// One report, ready to send.
struct TRelatorioSuporte {
  TDadosRelatorio Dados;
  QString Corpo;  // report text and system block; a part that failed to build is empty
  QString Anexo;  // the day's error log; attached only when it exists
  QStringList Destinatarios;
};

QString Texto_Evento_Suporte(TEventoSuporte Evento, const QString& Ambiente,
                             const QString& NomeFantasia, const QString& Modulo);
QStringList Destinatarios_Suporte(TEventoSuporte Evento, const QString& Ambiente);
QString Texto_Relatorio_Suporte(const TDadosRelatorio& Dados);
// Sent when the body is blank; Momento is taken afresh by the caller.
QString Texto_Relatorio_Reserva(const TDadosRelatorio& Dados);
QString Informacoes_Sistema(const TConfiguracaoSistema& Config, bool CodigoBarrasForaPadrao);

// The sender of support reports.
class TAgenteSuporte : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  TEmail Email;  // reused for every report
  TConfiguracaoSistema Configuracao;

  // Never raises and tells the user nothing.
  void Enviar_Relatorio_Suporte(TEventoSuporte Evento, const QString& Informacoes);

  // The gate: false in debug mode, on a developer workstation and in the test
  // environment; the version-update kind always passes.
  static bool Relatorio_Liberado(TEventoSuporte Evento);
  // Company data from the database, event text, recipients and body.
  TRelatorioSuporte Montar_Relatorio(TEventoSuporte Evento, const QString& Informacoes);
};

// Both stay empty unless a host program installs them.
extern TAgenteErro* AgenteErro;
extern TAgenteSuporte* AgenteSuporte;

// How a host installs the agents: the unit owns them; removing clears the variable first.
void Instalar_AgenteErro();
void Remover_AgenteErro();
void Instalar_AgenteSuporte();
void Remover_AgenteSuporte();

// Whether a debugger is attached, as the agent sees it; tests may pin it.
bool Modo_Depuracao();
void Fixar_Modo_Depuracao(std::optional<bool> fixo);  // nullopt: ask the system again

// One line of the day's error log; never raises.
void Gravar_Log_Erro(TAgenteErro* Agente, const QString& Mensagem);

// What the translation table makes of a message.
enum class TAcaoErro { Nenhuma, LimiteUsuarios, CampoInexistente, BancoCorrompido };
struct TTraducaoErro {
  int Linha = 0;  // the table row that matched; 0 for the fall-back
  QString MensagemUsuario;
  TAcaoErro Acao = TAcaoErro::Nenhuma;
  bool Escape = false;      // the focused control gets an Escape key-down
  bool Reconectar = false;  // the connection is gone
};
TTraducaoErro Traduzir_Erro(const QString& Mensagem);

enum class TExibicaoErro { Nunca, SoDepuracao, Sempre };
TExibicaoErro Exibicao_Erro(const QString& MensagemUsuario, const QString& Mensagem);

// The single entry of error messages: acts only with an installed agent and a live
// assistant window. Ends with the silent abort after requesting termination when the user
// gives up a lost connection and when the database is corrupted.
void TratarErro(TAgenteErro* Agente, const QString& Mensagem);

// The assistant window: every notice to the user passes through it.
class Tfrm_AgenteErro : public QDialog {
  Q_OBJECT
 public:
  explicit Tfrm_AgenteErro(QWidget* parent = nullptr);
  ~Tfrm_AgenteErro() override;

  // Modal while hidden; while already up only the texts change and the call returns at once.
  void MostraErro(const QString& Aviso, const QString& Mensagem);
  void MostraErro(const QString& Titulo, const QString& Aviso, const QString& Mensagem);

  // Shape of the application-wide exception event: forwards E's message to TratarErro.
  void ManipularErro(QObject* Sender, const std::exception& E);

  // Sliding message popups; pClasseFormulario names a window with an invokable
  // QWidget*-parent constructor, opened from the popup's link.
  void MostraPopup(const QString& Titulo, const QString& Mensagem, int Tempo);
  void MostraPopup(const QString& Titulo, const QString& Mensagem, int Tempo, const QString& pTexto,
                   const QMetaObject* pClasseFormulario);

  QFrame* Panel1;
  QLabel* lbl_Aviso;
  QFrame* Bevel1;
  QFrame* pnl_Detalhe;
  QPlainTextEdit* mem_Detalhe;
  QFrame* pnl_Fechar;
  QLabel* Image2;
  QToolButton* btn_Detalhes;
  QPushButton* btn_Fechar;

  void FormShow();
  void btn_DetalhesClick();
  void btn_FecharClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void MostrarPopup(const QString& Titulo, const QString& Mensagem, int Tempo,
                    const QString* pTexto, const QMetaObject* pClasseFormulario);
  // Frame size included: the sizes of the layout are outer sizes.
  QSize OuterSize() const;
  void SetOuterSize(int width, int height);
  void AplicarLimites();
  void AlinharComponentes();

  QSize limitesFrame_{0, 0};  // frame size the size limits were computed with
};

// The one instance, created hidden at start-up and freed at shutdown.
extern Tfrm_AgenteErro* frm_AgenteErro;

// Through frm_AgenteErro; nothing happens when it does not exist.
void MostraErro(const QString& Aviso, const QString& Mensagem);
void MostraErro(const QString& Titulo, const QString& Aviso, const QString& Mensagem);
