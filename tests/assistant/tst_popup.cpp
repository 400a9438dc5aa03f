#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

#include "DialogWatch.h"
#include "TestEnvironment.h"
#include "assistant/SCA_QUENAR_MSG_POPUP.h"
#include "assistant/sca_AgenteErro.h"

// The window a popup's link opens.
class Tfrm_Vinculada : public QDialog {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit Tfrm_Vinculada(QWidget* parent = nullptr) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Vinculada"));
  }
};

// The same, freeing itself when it closes.
class Tfrm_VinculadaApaga : public QDialog {
  Q_OBJECT
 public:
  Q_INVOKABLE explicit Tfrm_VinculadaApaga(QWidget* parent = nullptr) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
  }
};

// Qt's entry for what the window system reports about a screen (exported by QtGui, its
// header is not among the public ones): how the test puts a taskbar on the offscreen screen.
class QWindowSystemInterface {
 public:
  static void handleScreenGeometryChange(QScreen* screen, const QRect& newGeometry,
                                         const QRect& newAvailableGeometry);
};

namespace {

constexpr int kHora = 3600 * 1000;

// The offscreen screen with a bottom taskbar of the given height while the object lives.
class BarraDeTarefas {
 public:
  explicit BarraDeTarefas(int altura) { Definir(QRect(0, 0, 1024, 768 - altura)); }
  ~BarraDeTarefas() { Definir(QRect(0, 0, 1024, 768)); }

 private:
  static void Definir(const QRect& livre) {
    QScreen* tela = QGuiApplication::primaryScreen();
    QWindowSystemInterface::handleScreenGeometryChange(tela, tela->geometry(), livre);
    QTRY_COMPARE(tela->availableGeometry(), livre);
  }
};

// Notes the window's top each time the popup is painted.
class ContaPinturas : public QObject {
 public:
  explicit ContaPinturas(QWidget* w) : w_(w) { w->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == w_ && e->type() == QEvent::Paint) ultimaAltura = w_->pos().y();
    return false;
  }
  int ultimaAltura = -1;  // none yet

 private:
  QWidget* w_;
};

// The test drives the timers: their real intervals are checked, then pushed out of reach.
void Congelar(QTimer* t) {
  if (t->isActive()) t->setInterval(kHora);
}

// Runs the animation until it stops; returns the steps taken.
int Animar(Tfrm_QuenarMsgPopup* p) {
  Congelar(p->TimerExibeOculta);
  int passos = 0;
  while (p->TimerExibeOculta->isActive() && passos < 1000) {
    p->TimerExibeOcultaTimer();
    ++passos;
  }
  return passos;
}

// First display tick: slides in and comes to rest.
void Entrar(Tfrm_QuenarMsgPopup* p) {
  p->Timer1Timer();
  Congelar(p->Timer1);
  QCOMPARE(p->TimerExibeOculta->interval(), 10);
  Animar(p);
}

}  // namespace

class TstPopup : public QObject {
  Q_OBJECT
  std::unique_ptr<TestEnvironment> amb;
  std::unique_ptr<Tfrm_AgenteErro> janela;

  int primeiroIntervalo = 0;  // of the display timer, as the popup showed

  Tfrm_QuenarMsgPopup* Mostrar(const QString& titulo = QString(), int tempo = 5000,
                               int alturaExterna = 140) {
    const auto antes = QApplication::topLevelWidgets();
    janela->MostraPopup(titulo, QStringLiteral("Mensagem do popup"), tempo);
    Tfrm_QuenarMsgPopup* novo = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<Tfrm_QuenarMsgPopup*>(w); p && !antes.contains(w)) novo = p;
    if (novo) {
      const int moldura = novo->frameGeometry().height() - novo->height();
      novo->resize(novo->width(), alturaExterna - moldura);
      primeiroIntervalo = novo->Timer1->isActive() ? novo->Timer1->interval() : 0;
      Congelar(novo->Timer1);
    }
    return novo;
  }

  static bool Destruido(QPointer<Tfrm_QuenarMsgPopup>& p) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return p.isNull();
  }

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1024, 768));
  }
  void init() {
    ResetProcessState();
    amb = std::make_unique<TestEnvironment>();
    janela = std::make_unique<Tfrm_AgenteErro>();
  }
  void cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<Tfrm_QuenarMsgPopup*>(w)) delete w;
    janela.reset();
    amb.reset();
  }

  void criacao() {
    Tfrm_QuenarMsgPopup p;
    QCOMPARE(p.windowTitle(), QStringLiteral("QUENAR"));
    QCOMPARE(p.lcin_Tempo, 10000);
    QVERIFY(p.lbl_Aviso->text().isEmpty());
    QVERIFY(!p.Timer1->isActive());
    QVERIFY(p.imgFechar->isHidden());
    QVERIFY(p.lbl_Texto_Formulario->isHidden());
    QCOMPARE(p.size(), QSize(364, 112));
    QVERIFY(p.windowFlags().testFlag(Qt::Tool));
    QVERIFY(p.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!p.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  }

  void titulo_data() {
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("legenda");
    QTest::newRow("vazio") << ""
                           << "QUENAR";
    QTest::newRow("brancos") << " \t "
                             << "QUENAR";
    QTest::newRow("dado") << "Aviso"
                          << "Aviso";
  }
  void titulo() {
    QFETCH(QString, titulo);
    QFETCH(QString, legenda);
    Tfrm_QuenarMsgPopup* p = Mostrar(titulo, 2500);
    QVERIFY(p);
    QCOMPARE(p->windowTitle(), legenda);
    QCOMPARE(p->lcin_Tempo, 2500);
    QCOMPARE(p->lbl_Aviso->text(), QStringLiteral("Mensagem do popup"));
    QVERIFY(p->isVisible());
    QVERIFY(!p->isModal());
  }

  // 768 - 140 - 50 = 578: it rests at 573, the first 5-pixel step past the target.
  void umPopup() {
    QPointer<Tfrm_QuenarMsgPopup> p = Mostrar();
    QCOMPARE(p->frameGeometry().height(), 140);
    QCOMPARE(p->pos(), QPoint(1024 - p->frameGeometry().width() - 10, 768));
    QVERIFY(p->Timer1->isActive());
    QVERIFY(!p->TimerExibeOculta->isActive());
    p->Timer1Timer();
    QCOMPARE(p->Timer1->interval(), 5000);
    QVERIFY(p->Timer1->isActive());
    QCOMPARE(amb->geral.glbo_Altura_MSG_Popup, 1);
    QCOMPARE(p->altura, 578);
    Congelar(p->Timer1);
    QCOMPARE(Animar(p), 40);  // 39 moves and the stop
    QCOMPARE(p->pos().y(), 573);
    p->Timer1Timer();
    QVERIFY(!p->Timer1->isActive());
    QCOMPARE(amb->geral.glbo_Altura_MSG_Popup, 0);
    QCOMPARE(p->altura, 768);
    Animar(p);
    QCOMPARE(p->pos().y(), 773);
    QVERIFY(Destruido(p));
  }

  // With a 40 px taskbar at the bottom: it waits below the whole screen, out of sight (not
  // over the taskbar, where a click would hold it), and rests above the taskbar.
  void barraDeTarefas_data() {
    QTest::addColumn<int>("barra");
    QTest::newRow("sem barra") << 0;
    QTest::newRow("barra de 40 px") << 40;
  }
  void barraDeTarefas() {
    QFETCH(int, barra);
    BarraDeTarefas tarefas(barra);
    QPointer<Tfrm_QuenarMsgPopup> p = Mostrar();
    QCOMPARE(p->pos().y(), 768);
    QVERIFY(!QGuiApplication::primaryScreen()->geometry().intersects(p->frameGeometry()));
    p->Timer1Timer();
    QCOMPARE(p->altura, 768 - barra - 140 - 50);
    Congelar(p->Timer1);
    Animar(p);
    QCOMPARE(p->pos().y(), 768 - barra - 140 - 50 - 5);
    QVERIFY(p->frameGeometry().bottom() < 768 - barra);
    p->Timer1Timer();
    QCOMPARE(p->altura, 768);  // slides out below the whole screen
    Animar(p);
    QVERIFY(p->pos().y() > 768);
    QVERIFY(Destruido(p));
  }

  void doisPopups() {
    Tfrm_QuenarMsgPopup* a = Mostrar();
    Entrar(a);
    Tfrm_QuenarMsgPopup* b = Mostrar();
    Entrar(b);
    QCOMPARE(amb->geral.glbo_Altura_MSG_Popup, 2);
    QCOMPARE(b->altura, 768 - 280 - 50);
    QCOMPARE(b->pos().y(), 433);
    a->Timer1Timer();
    QCOMPARE(amb->geral.glbo_Altura_MSG_Popup, 1);
    // Only counted, not tracked: a new one rests over b.
    Tfrm_QuenarMsgPopup* c = Mostrar();
    Entrar(c);
    QCOMPARE(c->pos().y(), 433);
  }

  void contadorNuncaNegativo() {
    QPointer<Tfrm_QuenarMsgPopup> p = Mostrar();
    Entrar(p);
    amb->geral.glbo_Altura_MSG_Popup = 0;
    p->imgFecharClick();
    QCOMPARE(amb->geral.glbo_Altura_MSG_Popup, 0);
    p->imgFecharClick();  // a second request counts nothing
    QCOMPARE(amb->geral.glbo_Altura_MSG_Popup, 0);
    Animar(p);
    QVERIFY(Destruido(p));
  }

  // Both phases keep their timing at any display time, 1000 ms included.
  void tempos_data() {
    QTest::addColumn<int>("tempo");
    QTest::newRow("1000") << 1000;
    QTest::newRow("1") << 1;
    QTest::newRow("30000") << 30000;
  }
  void tempos() {
    QFETCH(int, tempo);
    QPointer<Tfrm_QuenarMsgPopup> p = Mostrar(QString(), tempo);
    QCOMPARE(primeiroIntervalo, 1000);  // the first tick, 1000 ms after showing
    p->Timer1Timer();
    QCOMPARE(p->Timer1->interval(), tempo);
    QVERIFY(p->lcbo_Abrindo);
    Congelar(p->Timer1);
    Animar(p);
    p->Timer1Timer();
    QVERIFY(!p->lcbo_Abrindo);
    QVERIFY(!p->Timer1->isActive());
  }

  // A step shows the new position at once and lets the rest of the program run: by the time
  // pending events are handled, within the step, the popup was painted where it now stands.
  void passoPintaEProcessaEventos() {
    QPointer<Tfrm_QuenarMsgPopup> p = Mostrar();
    p->Timer1Timer();
    Congelar(p->Timer1);
    Congelar(p->TimerExibeOculta);
    QCoreApplication::processEvents();
    ContaPinturas pinturas(p);
    int pintadoAntesDosEventos = -1;
    QMetaObject::invokeMethod(
        this, [&] { pintadoAntesDosEventos = pinturas.ultimaAltura; }, Qt::QueuedConnection);
    const int antes = p->pos().y();
    p->TimerExibeOcultaTimer();
    QCOMPARE(p->pos().y(), antes - 5);
    QCOMPARE(pintadoAntesDosEventos, antes - 5);
  }

  void semTempo() {
    QPointer<Tfrm_QuenarMsgPopup> p = Mostrar(QString(), 0);
    p->Timer1Timer();
    QVERIFY(!p->Timer1->isActive());
    Animar(p);
    QCOMPARE(p->pos().y(), 573);
    QVERIFY(p->imgFechar->isHidden());
    QTest::mouseClick(p->Panel1, Qt::LeftButton);
    QVERIFY(p->imgFechar->isVisible());
    QTest::mouseClick(p->imgFechar, Qt::LeftButton);
    QVERIFY(!p->lcbo_Abrindo);
    Animar(p);
    QVERIFY(Destruido(p));
  }

  void cliqueNaMensagem() {
    QPointer<Tfrm_QuenarMsgPopup> p = Mostrar();
    p->Timer1Timer();
    // During the slide-in: the countdown stops, the slide-in completes.
    QTest::mouseClick(p->lbl_Aviso, Qt::LeftButton);
    QVERIFY(!p->Timer1->isActive());
    QVERIFY(p->imgFechar->isVisible());
    Animar(p);
    QCOMPARE(p->pos().y(), 573);
    QVERIFY(p->lcbo_Abrindo);
    QCOMPARE(amb->geral.glbo_Altura_MSG_Popup, 1);
  }

  void vinculoSemClasse() {
    Tfrm_QuenarMsgPopup* p = Mostrar();
    p->ConfiguraFormularioPopup(QStringLiteral("Abrir"), nullptr);
    Entrar(p);
    DialogWatch dialogos;  // none
    QTest::mouseClick(p->lbl_Texto_Formulario, Qt::LeftButton);
    QVERIFY(p->lcbo_Abrindo);
    QCOMPARE(amb->geral.glbo_Altura_MSG_Popup, 1);
  }

  void vinculo_data() {
    QTest::addColumn<const QMetaObject*>("classe");
    QTest::newRow("liberada pelo popup") << &Tfrm_Vinculada::staticMetaObject;
    QTest::newRow("libera a si mesma") << &Tfrm_VinculadaApaga::staticMetaObject;
  }
  void vinculo() {
    QFETCH(const QMetaObject*, classe);
    const auto antes = QApplication::topLevelWidgets();
    janela->MostraPopup(QStringLiteral("T"), QStringLiteral("M"), 5000,
                        QStringLiteral("Ver pedido"), classe);
    Tfrm_QuenarMsgPopup* p = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!antes.contains(w)) p = qobject_cast<Tfrm_QuenarMsgPopup*>(w);
    QVERIFY(p);
    QVERIFY(p->lbl_Texto_Formulario->isVisible());
    QCOMPARE(p->lbl_Texto_Formulario->text(), QStringLiteral("Ver pedido"));
    // The whole link shows, right-aligned where the design put it.
    QVERIFY(p->lbl_Texto_Formulario->width() >= p->lbl_Texto_Formulario->sizeHint().width());
    Congelar(p->Timer1);
    Entrar(p);
    DialogWatch dialogos;
    dialogos.Expect(DialogWatch::Close);
    QTest::mouseClick(p->lbl_Texto_Formulario, Qt::LeftButton);
    QVERIFY(!p->lcbo_Abrindo);        // slides out
    QVERIFY(!p->Timer1->isActive());  // and the countdown cannot count it out a second time
    QCOMPARE(amb->geral.glbo_Altura_MSG_Popup, 0);
    QVERIFY(dialogos.Wait());
    QCOMPARE(dialogos.Seen()[0].kind, QString::fromLatin1(classe->className()));
    // Closed and freed exactly once, whoever frees it.
    QTRY_VERIFY(QApplication::topLevelWidgets().size() <= antes.size() + 1);
  }
};

QTEST_MAIN(TstPopup)
#include "tst_popup.moc"
