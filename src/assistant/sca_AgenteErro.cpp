/*
 * Routes error messages through logging, a translation table and a chosen action, and shows
 * notices in a modal assistant dialog or, in stderr mode, as text. TratarErro acts only with the
 * installed error agent and frm_AgenteErro. It logs first, then, by the translated action, may end
 * the program, send a support report, post an Escape key, loop on reconnection or show the user
 * text with the raw message as details. The agents are owned by unique pointers here, and the
 * public raw pointers only mirror them. The dialog lays itself out by hand in outer sizes: it
 * opens collapsed and grows by the detail panel's height. It also creates the self-deleting
 * sliding popups.
 */
#include "assistant/sca_AgenteErro.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "assistant/AgenteInterno.h"
#include "assistant/SCA_QUENAR_MSG_POPUP.h"
#include "db/SCA_DMGERAL.h"
#include "mail/ListaTexto.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "util/UGE_SISTEMA.h"

// Raw views of the owned objects below; code elsewhere tests them for null to know whether an
// agent is installed.
TAgenteErro* AgenteErro = nullptr;
TAgenteSuporte* AgenteSuporte = nullptr;
Tfrm_AgenteErro* frm_AgenteErro = nullptr;

namespace {

using Assistente::Emblema;
using Assistente::Fonte;

std::unique_ptr<TAgenteErro> g_agenteErro;
std::unique_ptr<TAgenteSuporte> g_agenteSuporte;
// Empty means the system is asked on each call; a value pins the answer.
std::optional<bool> g_modoDepuracao;

// kLargura and kAltura are the collapsed outer size and also the outer minimum; the last two are
// the fixed heights of the bottom panels.
const QString kTitulo = QStringLiteral("Assistente do Sistema");
const QString kDetalhesExibir = QStringLiteral("&Detalhes >>");
const QString kDetalhesOcultar = QStringLiteral("<< &Detalhes");
const QString kHintExibir = QStringLiteral("Exibir os Detalhes da Mensagem atual");
const QString kHintOcultar = QStringLiteral("Ocultar os Detalhes da Mensagem atual");
constexpr int kLargura = 500;
constexpr int kAltura = 220;
constexpr int kAlturaDetalhe = 145;
constexpr int kAlturaFechar = 38;

// Details glyph: a magnifying glass.
QPixmap Lupa(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Shapes are drawn on a 16-unit grid scaled by u, so Lupa(32) draws at twice the design size,
  // and the button then shows it at 16x16.
  const double u = size / 16.0;
  p.setPen(QPen(QColor(60, 60, 60), 2.2 * u, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(9.5 * u, 9.5 * u), QPointF(14.5 * u, 14.5 * u));
  p.setPen(QPen(QColor(0, 0, 160), 1.4 * u));
  p.setBrush(QColor(200, 225, 255));
  p.drawEllipse(QPointF(6.5 * u, 6.5 * u), 4.8 * u, 4.8 * u);
  return pm;
}

// Close glyph: a green check mark.
QPixmap Confirmar(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Same 16-unit grid as Lupa.
  const double u = size / 16.0;
  QPainterPath path;
  path.moveTo(2.5 * u, 8.5 * u);
  path.lineTo(6.5 * u, 12.5 * u);
  path.lineTo(13.5 * u, 3.5 * u);
  p.setPen(QPen(QColor(0, 130, 40), 2.6 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  return pm;
}

void PintarDeAzul(QWidget* w, QPalette::ColorRole role) {
  QPalette pal = w->palette();
  pal.setColor(role, Qt::blue);
  w->setPalette(pal);
}

}  // namespace

// A second call keeps the first agent.
void Instalar_AgenteErro() {
  if (!g_agenteErro) g_agenteErro = std::make_unique<TAgenteErro>();
  AgenteErro = g_agenteErro.get();
}

// The variable is cleared before the object is destroyed, so code running during destruction
// already sees no agent.
void Remover_AgenteErro() {
  AgenteErro = nullptr;
  g_agenteErro.reset();
}

void Instalar_AgenteSuporte() {
  if (!g_agenteSuporte) g_agenteSuporte = std::make_unique<TAgenteSuporte>();
  AgenteSuporte = g_agenteSuporte.get();
}

void Remover_AgenteSuporte() {
  AgenteSuporte = nullptr;
  g_agenteSuporte.reset();
}

// A pinned value wins over the system's answer.
bool Modo_Depuracao() {
  if (g_modoDepuracao) return *g_modoDepuracao;
  return Util_Sistema().IsDebugMode();
}

void Fixar_Modo_Depuracao(std::optional<bool> fixo) { g_modoDepuracao = fixo; }

namespace {

const QString kQuebra = QStringLiteral("\r\n");

// Termination is requested before Abort; callers reach this only when the application must end,
// and it never returns.
[[noreturn]] void Encerrar() {
  RequestTermination();
  Abort();
}

// The key goes to the control that has the focus now, as a key-down without key-up.
void EnviarEscape() {
  // Posted, so the control handles the key after the current handler returns to the event loop;
  // with no focused widget nothing is sent.
  if (QWidget* foco = QApplication::focusWidget())
    QCoreApplication::postEvent(foco,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

// Every exception is swallowed, so a half-broken connection cannot stop a reconnection or a
// shutdown. Callers check DM_GERAL first, because this dereferences it.
void FecharConexao() {
  try {
    DM_GERAL->DB_GERAL->ForceClose();
    DM_GERAL->TR_GERAL->SetActive(false);
  } catch (...) {
  }
}

// The lines are joined with CR LF into one text for the message box.
const QString kAvisoCorrompido =
    QStringList{
        QStringLiteral("ATENÇÃO!"),
        QString(),
        QStringLiteral(
            "*** internal gds software consistency check (can''t continue after bugcheck) ***"),
        QString(),
        QStringLiteral("Essa mensagem indica que o banco de dados está com inconsistência nas "
                       "informações,"),
        QStringLiteral(
            "sendo necessário a restauração e re-indexação de todos os registros presentes"),
        QStringLiteral("na base de dados para que o acesso as informações seja normalizado."),
        QString(),
        QStringLiteral(
            "É importante ressaltar que essa mensagem só ocorre nas seguintes situações:"),
        QStringLiteral("1 - Computador onde se encontra a base de dados é desligado subitamente."),
        QStringLiteral(
            "2 - Gerenciador do banco de dados (firebird) sendo paralizado de forma forçada."),
        QStringLiteral("3 - Instabilidade ou quedas constantes de energia, ocasionando assim,"),
        QStringLiteral("      perda de conexão com o banco de dados."),
        QStringLiteral(
            "4 - Problemas no disco (HD) do computador, relacionados com setores defeituosos."),
        QStringLiteral("5 - Cópia do arquivo do banco de dados (arquivo.fdb) enquanto está sendo "
                       "utilizado."),
        QStringLiteral("6 - Problema geral no hardware do computador."),
        QString(),
        QStringLiteral("Contate o Suporte o mais breve possível e mantenha os últimos backups do"),
        QStringLiteral("banco de dados disponíveis, caso seja necessário."),
    }
        .join(kQuebra);

// Asks until the connection is back or the user gives up; giving up ends the application.
void Reconectar() {
  // Declining the first question ends the application before any attempt is made.
  if (!TUtil_Sistema::questionDialog(
          QStringLiteral("A conexão com o Banco de Dados foi perdida. Deseja tentar Reconectar ?")))
    Encerrar();
  for (;;) {
    try {
      // Thrown so that a missing module counts as a failed attempt and reaches the retry question.
      if (!DM_GERAL) throw Exception(QStringLiteral("O módulo de banco de dados não existe."));
      FecharConexao();
      // The after-connect handler starts TR_GERAL and reports a refused start itself; a
      // second start here would report it twice. A refused start is a failed attempt too.
      DM_GERAL->DB_GERAL->Open();
      // An Open that raises nothing is not enough: success means the transaction became active,
      // and a refused start falls through to the retry question.
      if (DM_GERAL->TR_GERAL->Active()) {
        MostraErro(QStringLiteral("A Conexão com o Banco de Dados foi reestabelecida"), QString());
        return;
      }
    } catch (const Exception& e) {
      // Only connection-lost messages get the server notice; any other Exception goes silently to
      // the retry question. Exceptions of other types are not caught here.
      if (Assistente::Conexao_Perdida(e.Message()))
        MostraErro(QStringLiteral(
                       "O Servidor de Banco de Dados FIREBIRD parece estar Parado ou Inacessível"),
                   QString());
    }
    if (!TUtil_Sistema::questionDialog(QStringLiteral(
            "Falha durante tentativa de Reconexão com Banco de Dados. Deseja tentar Reconectar ?")))
      break;
  }
  // Reached only when the user declines to retry.
  Encerrar();
}

}  // namespace

void TratarErro(TAgenteErro* Agente, const QString& Mensagem) {
  // The installed agent decides, not the argument.
  if (!AgenteErro) return;
  // Without the window no notice could be shown, and nothing is logged either.
  if (!frm_AgenteErro) return;
  // Boxes and notices run modal loops, in which a host may remove the agent: once it is
  // gone the handling ends.
  const QPointer<TAgenteErro> agente = Agente ? Agente : AgenteErro;
  // Logged even when lcbo_Tratar_Mensagens is false; that flag only skips the handling after this.
  Gravar_Log_Erro(agente, Mensagem);
  if (!agente || !agente->lcbo_Tratar_Mensagens) return;
  // The generic text is what the agent holds while the switch's actions run; the translation's
  // text replaces it after them.
  agente->lcst_Mensagem_Usuario = QStringLiteral(
      "Ocorreu um erro ao acessar o banco de dados. Verifique com o administrador do sistema.");
  const TTraducaoErro t = Traduzir_Erro(Mensagem);
  switch (t.Acao) {
    case TAcaoErro::Nenhuma:
      break;
    // Termination is only requested here, so the call goes on and may still show the translated
    // message.
    case TAcaoErro::LimiteUsuarios:
      MostraErro(QStringLiteral("O Número máximo de usuários conectados foi excedido. Entre em "
                                "contato com o administrador do sistema."),
                 Mensagem);
      RequestTermination();
      break;
    case TAcaoErro::CampoInexistente:
      // Without a support agent the call ends here: no user message, no Escape and no reconnection
      // follow.
      if (!AgenteSuporte) return;
      AgenteSuporte->Enviar_Relatorio_Suporte(TEventoSuporte::esCampoInexistente, Mensagem);
      break;
    case TAcaoErro::BancoCorrompido:
      if (!AgenteSuporte) return;
      AgenteSuporte->Enviar_Relatorio_Suporte(TEventoSuporte::esBancoCorrompido, Mensagem);
      ShowMessageBox(kAvisoCorrompido);
      // With the database module present the connection is closed and the application ends;
      // without it the call goes on to the translated message.
      if (DM_GERAL) {
        FecharConexao();
        Encerrar();
      }
      break;
  }
  if (!agente) return;
  agente->lcst_Mensagem_Usuario = t.MensagemUsuario;
  if (t.Escape) EnviarEscape();
  // The reconnection path shows only its own notices.
  if (t.Reconectar) {
    Reconectar();
    return;
  }
  const TExibicaoErro exibicao = Exibicao_Erro(agente->lcst_Mensagem_Usuario, Mensagem);
  if (exibicao == TExibicaoErro::Nunca) return;
  // SoDepuracao messages appear only while Modo_Depuracao is true.
  if (exibicao == TExibicaoErro::SoDepuracao && !Modo_Depuracao()) return;
  // Details are dropped when they would repeat the notice. Example: "  Erro X" and "Erro X" trim
  // to the same text, so mem_Detalhe stays empty and FormShow hides the details button.
  const QString detalhes =
      Trim(agente->lcst_Mensagem_Usuario) == Trim(Mensagem) ? QString() : Mensagem;
  MostraErro(agente->lcst_Mensagem_Usuario, detalhes);
}

Tfrm_AgenteErro::Tfrm_AgenteErro(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frm_AgenteErro"));
  setWindowTitle(kTitulo);
  setWindowIcon(QIcon(Emblema(32)));
  setFont(Fonte({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")}, QFont::SansSerif,
                11));
  setSizeGripEnabled(false);
  // This size lasts only until the first show, when FormShow sets the collapsed outer size.
  resize(484, 335);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::NoFrame);

  lbl_Aviso = new QLabel(Panel1);
  lbl_Aviso->setObjectName(QStringLiteral("lbl_Aviso"));
  lbl_Aviso->setTextFormat(Qt::PlainText);  // a message is never markup
  lbl_Aviso->setAlignment(Qt::AlignCenter);
  lbl_Aviso->setWordWrap(true);
  lbl_Aviso->setFont(
      Fonte({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}, QFont::SansSerif, 13));
  PintarDeAzul(lbl_Aviso, QPalette::WindowText);

  Bevel1 = new QFrame(Panel1);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setLineWidth(1);

  pnl_Detalhe = new QFrame(this);
  pnl_Detalhe->setObjectName(QStringLiteral("pnl_Detalhe"));
  pnl_Detalhe->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnl_Detalhe->setLineWidth(1);
  // btn_DetalhesClick grows and shrinks the window by this panel's height, so the panel must keep
  // kAlturaDetalhe.
  pnl_Detalhe->resize(width(), kAlturaDetalhe);
  auto* detalheLayout = new QVBoxLayout(pnl_Detalhe);
  detalheLayout->setContentsMargins(0, 0, 0, 0);

  mem_Detalhe = new QPlainTextEdit(pnl_Detalhe);
  mem_Detalhe->setObjectName(QStringLiteral("mem_Detalhe"));
  mem_Detalhe->setReadOnly(true);
  mem_Detalhe->setFrameShape(QFrame::NoFrame);
  mem_Detalhe->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Click focus only: Tab skips the details, so Fechar keeps the focus showEvent gives it.
  mem_Detalhe->setFocusPolicy(Qt::ClickFocus);
  mem_Detalhe->setFont(Fonte({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                              QStringLiteral("DejaVu Sans Mono")},
                             QFont::TypeWriter, 15));
  {
    QPalette pal = mem_Detalhe->palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 249));
    pal.setColor(QPalette::Text, Qt::black);
    mem_Detalhe->setPalette(pal);
  }
  detalheLayout->addWidget(mem_Detalhe);

  pnl_Fechar = new QFrame(this);
  pnl_Fechar->setObjectName(QStringLiteral("pnl_Fechar"));
  pnl_Fechar->setFrameShape(QFrame::NoFrame);

  Image2 = new QLabel(pnl_Fechar);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(4, 2, 36, 35);
  Image2->setScaledContents(true);
  Image2->setAttribute(Qt::WA_TranslucentBackground);
  // Drawn at 64 pixels and scaled down into the 36x35 label.
  Image2->setPixmap(Emblema(64));

  btn_Detalhes = new QToolButton(pnl_Fechar);
  btn_Detalhes->setObjectName(QStringLiteral("btn_Detalhes"));
  // The details button never takes the focus, so the focus stays on the auto-default Fechar, which
  // answers Enter.
  btn_Detalhes->setFocusPolicy(Qt::NoFocus);
  btn_Detalhes->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btn_Detalhes->setIcon(QIcon(Lupa(32)));
  btn_Detalhes->setIconSize(QSize(16, 16));
  btn_Detalhes->setText(kDetalhesExibir);
  btn_Detalhes->setToolTip(kHintExibir);
  PintarDeAzul(btn_Detalhes, QPalette::ButtonText);

  btn_Fechar = new QPushButton(QStringLiteral("  &Fechar"), pnl_Fechar);
  btn_Fechar->setObjectName(QStringLiteral("btn_Fechar"));
  btn_Fechar->setIcon(QIcon(Confirmar(32)));
  btn_Fechar->setIconSize(QSize(16, 16));
  btn_Fechar->setAutoDefault(true);
  PintarDeAzul(btn_Fechar, QPalette::ButtonText);

  connect(btn_Detalhes, &QToolButton::clicked, this, &Tfrm_AgenteErro::btn_DetalhesClick);
  connect(btn_Fechar, &QPushButton::clicked, this, &Tfrm_AgenteErro::btn_FecharClick);

  // Limits come first from a zero frame size; SetOuterSize redoes them once the real frame is
  // known.
  AplicarLimites();
  AlinharComponentes();
}

Tfrm_AgenteErro::~Tfrm_AgenteErro() {
  // Only the registered instance clears the global, so destroying any other dialog leaves it
  // alone.
  if (frm_AgenteErro == this) frm_AgenteErro = nullptr;
}

void Tfrm_AgenteErro::MostraErro(const QString& Aviso, const QString& Mensagem) {
  MostraErro(kTitulo, Aviso, Mensagem);
}

void Tfrm_AgenteErro::MostraErro(const QString& Titulo, const QString& Aviso,
                                 const QString& Mensagem) {
  // In stderr mode the window is neither changed nor shown.
  if (NoticesToStderr()) {
    WriteNotice(Aviso, Mensagem);
    return;
  }
  setWindowTitle(Titulo);
  lbl_Aviso->setText(Aviso);
  QString detalhe = Mensagem;
  // CR LF first, then lone CR: "a\r\nb\rc" becomes "a\nb\nc". The reverse order would turn each CR
  // LF into two line breaks.
  detalhe.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  mem_Detalhe->setPlainText(detalhe);
  if (isVisible()) return;  // already up: the running loop shows the new texts
  // exec blocks until the dialog closes; MostraErro calls nested inside it only change the texts.
  try {
    exec();
  } catch (...) {
    // A notice must never turn into a second failure for its caller.
  }
}

void Tfrm_AgenteErro::ManipularErro(QObject* Sender, const std::exception& E) {
  Q_UNUSED(Sender);
  TratarErro(AgenteErro, MessageOf(E));
}

// A null text pointer means no link, while an empty text given through the five-argument form
// still shows the link.
void Tfrm_AgenteErro::MostraPopup(const QString& Titulo, const QString& Mensagem, int Tempo) {
  MostrarPopup(Titulo, Mensagem, Tempo, nullptr, nullptr);
}

void Tfrm_AgenteErro::MostraPopup(const QString& Titulo, const QString& Mensagem, int Tempo,
                                  const QString& pTexto, const QMetaObject* pClasseFormulario) {
  MostrarPopup(Titulo, Mensagem, Tempo, &pTexto, pClasseFormulario);
}

void Tfrm_AgenteErro::MostrarPopup(const QString& Titulo, const QString& Mensagem, int Tempo,
                                   const QString* pTexto, const QMetaObject* pClasseFormulario) {
  // The popup destroys itself once it has slid out; popups still up go with the application.
  auto* popup = new Tfrm_QuenarMsgPopup();
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, popup, &QObject::deleteLater);
  if (pTexto) popup->ConfiguraFormularioPopup(*pTexto, pClasseFormulario);
  // A blank or whitespace title, such as "  ", gives "QUENAR".
  popup->setWindowTitle(Trim(Titulo).isEmpty() ? QStringLiteral("QUENAR") : Titulo);
  // Set after construction, because the popup's FormCreate resets it to 10000; 0 keeps the popup
  // up until it is closed by hand.
  popup->lcin_Tempo = Tempo;
  popup->lbl_Aviso->setText(Mensagem);
  popup->show();
}

void Tfrm_AgenteErro::FormShow() {
  pnl_Detalhe->hide();
  btn_Detalhes->setText(kDetalhesExibir);
  btn_Detalhes->setToolTip(kHintExibir);
  SetOuterSize(kLargura, kAltura);
  // The details button appears only when there is non-blank detail text.
  btn_Detalhes->setVisible(!Trim(mem_Detalhe->toPlainText()).isEmpty());
  AlinharComponentes();
}

// Example: a collapsed outer 500x220 becomes 500x365 with details and returns to 500x220; the
// outer maximum of 600 caps the height. isHidden reflects the panel's own hide even while the
// dialog is not visible.
void Tfrm_AgenteErro::btn_DetalhesClick() {
  const QSize outer = OuterSize();
  if (!pnl_Detalhe->isHidden()) {
    SetOuterSize(outer.width(), outer.height() - pnl_Detalhe->height());
    btn_Detalhes->setText(kDetalhesExibir);
    btn_Detalhes->setToolTip(kHintExibir);
    pnl_Detalhe->hide();
  } else {
    SetOuterSize(outer.width(), outer.height() + pnl_Detalhe->height());
    btn_Detalhes->setText(kDetalhesOcultar);
    btn_Detalhes->setToolTip(kHintOcultar);
    pnl_Detalhe->show();
  }
  AlinharComponentes();
}

void Tfrm_AgenteErro::btn_FecharClick() { close(); }

void Tfrm_AgenteErro::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    FormShow();
    // Centering happens after FormShow has set the size, so it uses the final frame.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    btn_Fechar->setFocus(Qt::ActiveWindowFocusReason);
  }
  QDialog::showEvent(event);
}

void Tfrm_AgenteErro::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  AlinharComponentes();
}

void Tfrm_AgenteErro::keyPressEvent(QKeyEvent* event) {
  // No key of its own: Esc must not close the notice behind the user's back.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

QSize Tfrm_AgenteErro::OuterSize() const { return frameGeometry().size(); }

void Tfrm_AgenteErro::SetOuterSize(int width, int height) {
  // The frame size is the outer size minus the client size.
  const QSize frame = frameGeometry().size() - size();
  if (frame != limitesFrame_) {
    limitesFrame_ = frame;
    // The limits are recomputed before the resize, so the new size is not clamped by limits from
    // an old frame size.
    AplicarLimites();
  }
  // Example: frame 16x39, outer 500x220 gives client 484x181.
  resize(width - frame.width(), height - frame.height());
}

void Tfrm_AgenteErro::AplicarLimites() {
  // Outer limits run from 500x220 to 800x600; with a 16x39 frame the client limits are 484x181 to
  // 784x561.
  setMinimumSize(kLargura - limitesFrame_.width(), kAltura - limitesFrame_.height());
  setMaximumSize(800 - limitesFrame_.width(), 600 - limitesFrame_.height());
}

// Bottom panels stacked from the bottom edge, Panel1 takes the rest; inside the panels
// the components keep their distances to the edges they are anchored to.
void Tfrm_AgenteErro::AlinharComponentes() {
  // Example: client 484x181 collapsed puts pnl_Fechar at 143 and gives Panel1 a height of 143.
  // Expanded to 484x326, pnl_Detalhe sits at 143 and Panel1 keeps 143, so the message area keeps
  // its size.
  const int w = width();
  int bottom = height() - kAlturaFechar;
  pnl_Fechar->setGeometry(0, bottom, w, kAlturaFechar);
  if (!pnl_Detalhe->isHidden()) {
    bottom -= kAlturaDetalhe;
    pnl_Detalhe->setGeometry(0, bottom, w, kAlturaDetalhe);
  }
  // The floor at 0 keeps the height from going negative when the window is shorter than the bottom
  // panels.
  Panel1->setGeometry(0, 0, w, std::max(bottom, 0));

  const int ph = Panel1->height();
  lbl_Aviso->setGeometry(16, 12, w - 16 - 17, ph - 12 - 16);
  Bevel1->setGeometry(4, ph - 5, w - 4 - 5, 2);

  // Both buttons are anchored to the right edge: Fechar, 145 wide, ends 3 pixels from it, and the
  // 97-wide details button lies to its left.
  btn_Detalhes->setGeometry(w - 147 - 97, 3, 97, 32);
  btn_Fechar->setGeometry(w - 3 - 145, 3, 145, 32);
}

void MostraErro(const QString& Aviso, const QString& Mensagem) {
  // Unattended runs create no assistant window: the notice goes to stderr all the same.
  if (frm_AgenteErro)
    frm_AgenteErro->MostraErro(Aviso, Mensagem);
  else if (NoticesToStderr())
    WriteNotice(Aviso, Mensagem);
}

// As the two-argument form; in stderr mode the title is not passed to WriteNotice.
void MostraErro(const QString& Titulo, const QString& Aviso, const QString& Mensagem) {
  if (frm_AgenteErro)
    frm_AgenteErro->MostraErro(Titulo, Aviso, Mensagem);
  else if (NoticesToStderr())
    WriteNotice(Aviso, Mensagem);
}
