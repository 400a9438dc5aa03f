/*
 * Runs a message popup that waits below the bottom edge of the screen, slides up one second after
 * being shown, stays for lcin_Tempo milliseconds, then slides back down and deletes itself.
 * Showing the window starts the display timer. Its first tick starts the slide in and its second
 * the slide out, while the 10 ms animation timer moves the window 5 pixels per tick toward the top
 * held in altura. Popups that are up share a count in QuenarGeral, so each later popup stops
 * higher. Left-button clicks on the children arrive through this window's event filter.
 */
#include "assistant/SCA_QUENAR_MSG_POPUP.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "assistant/AgenteInterno.h"
#include "config/SCA_QUENAR_GLOBAL.h"

namespace {

// The design size; Alinhar measures every anchored offset from these, so changing them moves the
// children.
const QString kTitulo = QStringLiteral("QUENAR");
constexpr int kLargura = 364;
constexpr int kAltura = 112;

// The label font; only the link label asks for it underlined.
QFont FonteTahoma(bool sublinhada = false) {
  QFont f = Assistente::Fonte({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")},
                              QFont::SansSerif, 11);
  f.setUnderline(sublinhada);
  return f;
}

void Azul(QWidget* w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, Qt::blue);
  w->setPalette(pal);
}

// Waits, in a loop of its own, until a window that is not a dialog is hidden.
class EsperaFechar : public QObject {
 public:
  explicit EsperaFechar(QEventLoop* loop) : loop_(loop) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide) loop_->quit();
    return false;
  }

 private:
  QEventLoop* loop_;
};

// A window that frees itself on close (delete on close) is not freed a second time here.
void MostrarModal(QWidget* janela) {
  // The guard turns null if the window is destroyed while its loop runs, so the final delete then
  // deletes nothing.
  QPointer<QWidget> guarda(janela);
  if (auto* dialogo = qobject_cast<QDialog*>(janela)) {
    // A dialog brings its own modal loop through exec.
    dialogo->exec();
  } else {
    QEventLoop loop;
    EsperaFechar espera(&loop);
    janela->installEventFilter(&espera);
    // Destruction also ends the loop, so a window destroyed without a caught Hide cannot leave the
    // loop running.
    QObject::connect(janela, &QObject::destroyed, &loop, &QEventLoop::quit);
    janela->setWindowModality(Qt::ApplicationModal);
    janela->show();
    loop.exec();
    // The filter object lives on this stack, so it is removed from a still-living window before
    // this function returns.
    if (guarda) guarda->removeEventFilter(&espera);
  }
  delete guarda.data();
}

}  // namespace

// A tool window with only a title bar, kept above other windows; the children are placed by
// Alinhar rather than by a layout.
Tfrm_QuenarMsgPopup::Tfrm_QuenarMsgPopup(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frm_QuenarMsgPopup"));
  setWindowTitle(kTitulo);
  setFont(Assistente::Fonte({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans")},
                            QFont::SansSerif, 11));
  resize(kLargura, kAltura);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::NoFrame);
  // Clicks on the panel and on the filtered labels are dispatched in eventFilter below.
  Panel1->installEventFilter(this);

  lbl_Aviso = new QLabel(QStringLiteral("Alerta do Sistema"), Panel1);
  lbl_Aviso->setObjectName(QStringLiteral("lbl_Aviso"));
  lbl_Aviso->setTextFormat(Qt::PlainText);
  lbl_Aviso->setAlignment(Qt::AlignCenter);
  lbl_Aviso->setWordWrap(true);
  lbl_Aviso->setAttribute(Qt::WA_TranslucentBackground);
  lbl_Aviso->setFont(FonteTahoma());
  Azul(lbl_Aviso);
  lbl_Aviso->installEventFilter(this);

  Image2 = new QLabel(Panel1);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setAttribute(Qt::WA_TranslucentBackground);
  Image2->setScaledContents(true);
  Image2->setPixmap(Assistente::Emblema(34));

  imgFechar = new QLabel(Panel1);
  imgFechar->setObjectName(QStringLiteral("imgFechar"));
  imgFechar->setAttribute(Qt::WA_TranslucentBackground);
  imgFechar->setToolTip(QStringLiteral("Fechar"));
  imgFechar->setPixmap(Assistente::IconeFechar(18, 15));
  imgFechar->installEventFilter(this);

  lbl_Texto_Formulario = new QLabel(QStringLiteral("Visualizar... "), Panel1);
  lbl_Texto_Formulario->setObjectName(QStringLiteral("lbl_Texto_Formulario"));
  lbl_Texto_Formulario->setTextFormat(Qt::PlainText);
  lbl_Texto_Formulario->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lbl_Texto_Formulario->setCursor(Qt::PointingHandCursor);
  lbl_Texto_Formulario->setFont(FonteTahoma(true));
  Azul(lbl_Texto_Formulario);
  // The link stays hidden until ConfiguraFormularioPopup gives it a text.
  lbl_Texto_Formulario->hide();
  lbl_Texto_Formulario->installEventFilter(this);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  TimerExibeOculta = new QTimer(this);
  TimerExibeOculta->setObjectName(QStringLiteral("TimerExibeOculta"));
  connect(Timer1, &QTimer::timeout, this, &Tfrm_QuenarMsgPopup::Timer1Timer);
  connect(TimerExibeOculta, &QTimer::timeout, this, &Tfrm_QuenarMsgPopup::TimerExibeOcultaTimer);

  // FormCreate resets lcin_Tempo to 10000 and clears the message, so callers set both after
  // construction.
  FormCreate();
  Alinhar();
}

void Tfrm_QuenarMsgPopup::FormCreate() {
  Timer1->stop();
  imgFechar->hide();
  lcin_Tempo = 10000;
  lbl_Aviso->clear();
  setWindowTitle(kTitulo);
}

void Tfrm_QuenarMsgPopup::ConfiguraFormularioPopup(const QString& pTexto,
                                                   const QMetaObject* pClasseFormulario) {
  lbl_Texto_Formulario->setText(pTexto);
  lbl_Texto_Formulario->show();
  FClasse = pClasseFormulario;
  Alinhar();  // the link's width follows its text
}

// The screen's area left free of docked bars (a taskbar), or the whole screen.
QRect Tfrm_QuenarMsgPopup::AreaTela(bool livre) const {
  // Falls back to the primary screen while the window is on none; with no screen at all the rect
  // is empty and positions start from 0.
  QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!tela) return QRect();
  return livre ? tela->availableGeometry() : tela->geometry();
}

void Tfrm_QuenarMsgPopup::FormShow() {
  // It waits below the whole screen, out of sight: a bottom taskbar must not hold it.
  const QRect livre = AreaTela(true);
  const QRect tela = AreaTela(false);
  // Example: free area 0,0 1920x1040 on a 1920x1080 screen, frame width 380, gives left 1920 - 380
  // - 10 = 1530 and top 1080, just below the screen.
  move(livre.x() + livre.width() - frameGeometry().width() - 10, tela.y() + tela.height());
  raise();
  activateWindow();
  // The first tick, one second after showing, starts the slide in.
  Timer1->setInterval(1000);
  Timer1->start();
  TimerExibeOculta->stop();
  // The animation timer is only armed here; IniciarEntrada and IniciarSaida start it.
  TimerExibeOculta->setInterval(10);
}

// entrou_ splits the ticks: the first starts the slide in and rearms the timer for the display
// time, the next starts the slide out. With lcin_Tempo 0 the timer stops, and only a click on the
// close image ends the popup.
void Tfrm_QuenarMsgPopup::Timer1Timer() {
  if (entrou_) {
    Timer1->stop();
    IniciarSaida();
    return;
  }
  entrou_ = true;
  if (lcin_Tempo != 0)
    Timer1->setInterval(lcin_Tempo);
  else
    Timer1->stop();
  IniciarEntrada();
}

void Tfrm_QuenarMsgPopup::IniciarEntrada() {
  lcbo_Abrindo = true;
  j = pos().y();
  int popups = 1;
  if (QuenarGeral) {
    qint32& n = QuenarGeral->glbo_Altura_MSG_Popup;
    // A count at or below zero restarts at 1; otherwise this popup takes the next slot.
    n = n <= 0 ? 1 : n + 1;
    popups = n;
  }
  const QRect livre = AreaTela(true);
  // Example: free bottom 1040, frame height 140: the first popup stops near 1040 - 140 - 50 = 850,
  // a second one near 1040 - 280 - 50 = 710, above it.
  altura = livre.y() + livre.height() - frameGeometry().height() * popups - 50;
  TimerExibeOculta->start();
}

void Tfrm_QuenarMsgPopup::IniciarSaida() {
  // Once only, and the countdown stops: a second start would count this popup out twice.
  if (saindo_) return;
  saindo_ = true;
  Timer1->stop();
  lcbo_Abrindo = false;
  j = pos().y();
  const QRect tela = AreaTela(false);
  // The bottom of the whole screen, so the popup leaves sight before closing.
  altura = tela.y() + tela.height();
  if (QuenarGeral) {
    qint32& n = QuenarGeral->glbo_Altura_MSG_Popup;
    // Floored at zero, so the shared count never goes negative from here.
    n = n <= 0 ? 0 : n - 1;
  }
  TimerExibeOculta->start();
}

// The test comes before each 5-pixel step. Example: j 1080, altura 850: the window reaches 850,
// steps once more to 845, and the next tick stops there. A slide out closes once j passes the
// screen bottom.
void Tfrm_QuenarMsgPopup::TimerExibeOcultaTimer() {
  if (lcbo_Abrindo) {
    if (j < altura) {
      TimerExibeOculta->stop();
      return;
    }
    j -= 5;
  } else {
    if (j > altura) {
      TimerExibeOculta->stop();
      close();
      return;
    }
    j += 5;
  }
  move(pos().x(), j);
  // Draws each step at once instead of at the next idle pass.
  repaint();
  QCoreApplication::processEvents();
}

// With the display timer stopped the popup stays until the close image, shown now, is clicked.
void Tfrm_QuenarMsgPopup::Panel1Click() {
  Timer1->stop();
  imgFechar->show();
}

void Tfrm_QuenarMsgPopup::lbl_AvisoClick() { Panel1Click(); }

void Tfrm_QuenarMsgPopup::imgFecharClick() { IniciarSaida(); }

// newInstance needs an invokable constructor taking a QWidget* parent and returns null otherwise;
// an object that is not a widget is deleted.
void Tfrm_QuenarMsgPopup::lbl_Texto_FormularioClick() {
  if (!lbl_Texto_Formulario->isVisible() || !FClasse) return;
  QObject* criado = FClasse->newInstance(Q_ARG(QWidget*, nullptr));
  auto* janela = qobject_cast<QWidget*>(criado);
  if (!janela) {
    delete criado;
    return;
  }
  // The popup slides out at once, so it does not stay above the window being opened.
  IniciarSaida();
  // Modal from the message loop, not from this click: the popup may be gone before it ends.
  QMetaObject::invokeMethod(
      qApp, [janela] { MostrarModal(janela); }, Qt::QueuedConnection);
}

void Tfrm_QuenarMsgPopup::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a show made by the program positions the popup and starts the timers; a spontaneous show
  // from the window system does not restart the cycle.
  if (!event->spontaneous()) FormShow();
}

void Tfrm_QuenarMsgPopup::closeEvent(QCloseEvent* event) {
  // Every close frees the popup once control returns to the event loop.
  event->accept();
  deleteLater();
}

void Tfrm_QuenarMsgPopup::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Alinhar();
}

bool Tfrm_QuenarMsgPopup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // Returning true consumes the release; other objects and other buttons fall through to the
    // base filter.
    if (watched == Panel1)
      Panel1Click();
    else if (watched == lbl_Aviso)
      lbl_AvisoClick();
    else if (watched == imgFechar)
      imgFecharClick();
    else if (watched == lbl_Texto_Formulario)
      lbl_Texto_FormularioClick();
    else
      return false;
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Design positions, with the anchors of each component.
void Tfrm_QuenarMsgPopup::Alinhar() {
  const int w = width(), h = height();
  Panel1->setGeometry(0, 0, w, h);
  // At 364x112 the message label is 341x93 at 20,2 and the close image sits at top 95; a larger
  // window keeps these distances to the right and bottom edges.
  lbl_Aviso->setGeometry(20, 2, w - 20 - (kLargura - 361), h - 2 - (kAltura - 95));
  Image2->setGeometry(2, 2, 17, 17);
  imgFechar->setGeometry(3, h - (kAltura - 95), 18, 15);
  // Right-aligned in its design box, widened to the left for a longer link text.
  const int direita = w - (kLargura - 297) + 59;
  const int largura = std::max(59, lbl_Texto_Formulario->sizeHint().width());
  lbl_Texto_Formulario->setGeometry(direita - largura, h - (kAltura - 93), largura, 13);
}
