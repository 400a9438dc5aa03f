#include "assistant/sca_AgenteErro.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

TAgenteErro* AgenteErro = nullptr;
TAgenteSuporte* AgenteSuporte = nullptr;
Tfrm_AgenteErro* frm_AgenteErro = nullptr;

namespace {

const QString kTitulo = QStringLiteral("Assistente do Sistema");
const QString kDetalhesExibir = QStringLiteral("&Detalhes >>");
const QString kDetalhesOcultar = QStringLiteral("<< &Detalhes");
const QString kHintExibir = QStringLiteral("Exibir os Detalhes da Mensagem atual");
const QString kHintOcultar = QStringLiteral("Ocultar os Detalhes da Mensagem atual");
constexpr int kLargura = 500;
constexpr int kAltura = 220;
constexpr int kAlturaDetalhe = 145;
constexpr int kAlturaFechar = 38;

// Blanks and control characters count as empty, as the notice's callers expect.
QString TrimControles(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s.at(b).unicode() <= u' ') ++b;
  while (e > b && s.at(e - 1).unicode() <= u' ') --e;
  return s.mid(b, e - b);
}

QFont Fonte(const QStringList& families, QFont::StyleHint hint, int pixels) {
  QFont f;
  f.setFamilies(families);
  f.setStyleHint(hint);
  f.setPixelSize(pixels);
  if (hint == QFont::TypeWriter) f.setFixedPitch(true);
  return f;
}

// The assistant's badge: a blue disc with a white "i".
QPixmap Emblema(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(1, 1, size - 2, size - 2);
  QRadialGradient g(r.center() - QPointF(size / 6.0, size / 6.0), size * 0.7);
  g.setColorAt(0, QColor(90, 160, 255));
  g.setColorAt(1, QColor(0, 60, 190));
  p.setPen(QPen(QColor(0, 40, 140), size / 24.0 + 0.5));
  p.setBrush(g);
  p.drawEllipse(r);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  const double u = size / 16.0;
  p.drawEllipse(QPointF(size / 2.0, 4.6 * u), 1.2 * u, 1.2 * u);
  p.drawRoundedRect(QRectF(size / 2.0 - 1.1 * u, 6.8 * u, 2.2 * u, 6.2 * u), 0.5 * u, 0.5 * u);
  return pm;
}

// Details glyph: a magnifying glass.
QPixmap Lupa(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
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

void TratarErro(TAgenteErro* Agente, const QString& Mensagem) {
  // The installed agent decides, not the argument.
  if (!AgenteErro) return;
  if (!frm_AgenteErro) return;
  // The agent's handling (log, translation, reconnection, report) plugs in here.
  Q_UNUSED(Agente);
  Q_UNUSED(Mensagem);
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
  pnl_Detalhe->resize(width(), kAlturaDetalhe);
  auto* detalheLayout = new QVBoxLayout(pnl_Detalhe);
  detalheLayout->setContentsMargins(0, 0, 0, 0);

  mem_Detalhe = new QPlainTextEdit(pnl_Detalhe);
  mem_Detalhe->setObjectName(QStringLiteral("mem_Detalhe"));
  mem_Detalhe->setReadOnly(true);
  mem_Detalhe->setFrameShape(QFrame::NoFrame);
  mem_Detalhe->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
  Image2->setPixmap(Emblema(64));

  btn_Detalhes = new QToolButton(pnl_Fechar);
  btn_Detalhes->setObjectName(QStringLiteral("btn_Detalhes"));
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

  AplicarLimites();
  AlinharComponentes();
}

Tfrm_AgenteErro::~Tfrm_AgenteErro() {
  if (frm_AgenteErro == this) frm_AgenteErro = nullptr;
}

void Tfrm_AgenteErro::MostraErro(const QString& Aviso, const QString& Mensagem) {
  MostraErro(kTitulo, Aviso, Mensagem);
}

void Tfrm_AgenteErro::MostraErro(const QString& Titulo, const QString& Aviso,
                                 const QString& Mensagem) {
  if (NoticesToStderr()) {
    WriteNotice(Aviso, Mensagem);
    return;
  }
  setWindowTitle(Titulo);
  lbl_Aviso->setText(Aviso);
  QString detalhe = Mensagem;
  detalhe.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  mem_Detalhe->setPlainText(detalhe);
  if (isVisible()) return;  // already up: the running loop shows the new texts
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

void Tfrm_AgenteErro::MostraPopup(const QString& Titulo, const QString& Mensagem, int Tempo) {
  MostraPopup(Titulo, Mensagem, Tempo, QString(), nullptr);
}

void Tfrm_AgenteErro::MostraPopup(const QString& Titulo, const QString& Mensagem, int Tempo,
                                  const QString& pTexto, const QMetaObject* pClasseFormulario) {
  // No popup window in this build yet: the call shows nothing.
  Q_UNUSED(Titulo);
  Q_UNUSED(Mensagem);
  Q_UNUSED(Tempo);
  Q_UNUSED(pTexto);
  Q_UNUSED(pClasseFormulario);
}

void Tfrm_AgenteErro::FormShow() {
  pnl_Detalhe->hide();
  btn_Detalhes->setText(kDetalhesExibir);
  btn_Detalhes->setToolTip(kHintExibir);
  SetOuterSize(kLargura, kAltura);
  btn_Detalhes->setVisible(!TrimControles(mem_Detalhe->toPlainText()).isEmpty());
  AlinharComponentes();
}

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
  const QSize frame = frameGeometry().size() - size();
  if (frame != limitesFrame_) {
    limitesFrame_ = frame;
    AplicarLimites();
  }
  resize(width - frame.width(), height - frame.height());
}

void Tfrm_AgenteErro::AplicarLimites() {
  setMinimumSize(kLargura - limitesFrame_.width(), kAltura - limitesFrame_.height());
  setMaximumSize(800 - limitesFrame_.width(), 600 - limitesFrame_.height());
}

// Bottom panels stacked from the bottom edge, Panel1 takes the rest; inside the panels
// the components keep their distances to the edges they are anchored to.
void Tfrm_AgenteErro::AlinharComponentes() {
  const int w = width();
  int bottom = height() - kAlturaFechar;
  pnl_Fechar->setGeometry(0, bottom, w, kAlturaFechar);
  if (!pnl_Detalhe->isHidden()) {
    bottom -= kAlturaDetalhe;
    pnl_Detalhe->setGeometry(0, bottom, w, kAlturaDetalhe);
  }
  Panel1->setGeometry(0, 0, w, std::max(bottom, 0));

  const int ph = Panel1->height();
  lbl_Aviso->setGeometry(16, 12, w - 16 - 17, ph - 12 - 16);
  Bevel1->setGeometry(4, ph - 5, w - 4 - 5, 2);

  btn_Detalhes->setGeometry(w - 147 - 97, 3, 97, 32);
  btn_Fechar->setGeometry(w - 3 - 145, 3, 145, 32);
}

void MostraErro(const QString& Aviso, const QString& Mensagem) {
  if (frm_AgenteErro) frm_AgenteErro->MostraErro(Aviso, Mensagem);
}

void MostraErro(const QString& Titulo, const QString& Aviso, const QString& Mensagem) {
  if (frm_AgenteErro) frm_AgenteErro->MostraErro(Titulo, Aviso, Mensagem);
}
