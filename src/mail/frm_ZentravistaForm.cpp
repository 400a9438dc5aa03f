/*
 * Builds the base dialog: a fixed 576 by 314 window, a sunken panel covering it with blue text,
 * and a close button in the bottom-right corner. An application-wide event filter sends each key
 * press aimed at a widget of this window, while the window is visible, through FormKeyDown and
 * then FormKeyPress. A handler consumes a key by zeroing it, which stops the event. Esc or F12
 * without Ctrl or Shift closes the window, and Enter moves focus to the next control, except in
 * the two table classes.
 */
#include "mail/frm_ZentravistaForm.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>

namespace {

constexpr int kLargura = 576;
constexpr int kAltura = 314;

// Grids keep Enter for themselves; only these exact classes, not their descendants.
bool EhGrade(const QWidget* w) {
  const char* classe = w->metaObject()->className();
  return qstrcmp(classe, "QTableView") == 0 || qstrcmp(classe, "QTableWidget") == 0;
}

}  // namespace

TTZentravistaForm::TTZentravistaForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  QFont fonte(QStringLiteral("MS Sans Serif"));
  fonte.setPointSize(8);
  setFont(fonte);
  setFixedSize(kLargura, kAltura);

  pnGeral = new QFrame(this);
  pnGeral->setObjectName(QStringLiteral("pnGeral"));
  pnGeral->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnGeral->setGeometry(0, 0, kLargura, kAltura);
  QPalette azul = pnGeral->palette();
  azul.setColor(QPalette::WindowText, Qt::blue);
  azul.setColor(QPalette::ButtonText, Qt::blue);
  pnGeral->setPalette(azul);

  btnFechar = new QPushButton(QStringLiteral("F12 - Fechar"), pnGeral);
  btnFechar->setObjectName(QStringLiteral("btnFechar"));
  btnFechar->setToolTip(QStringLiteral("Fecha a janela."));
  // Without this, Enter could press the close button as the dialog's default button.
  btnFechar->setAutoDefault(false);
  btnFechar->setGeometry(453, 278, 117, 30);
  connect(btnFechar, &QPushButton::clicked, this, [this] { btnFecharClick(); });

  // The filter is installed on the whole application, so it sees events of every window;
  // eventFilter narrows them to this one.
  qApp->installEventFilter(this);
  // Because this runs inside the base constructor, the call resolves to this class's FormCreate,
  // not to a subclass's override.
  FormCreate();
}

TTZentravistaForm::~TTZentravistaForm() = default;

void TTZentravistaForm::FormCreate() {
  FKeyCtrlPress = false;
  FKeyShiftPress = false;
}

void TTZentravistaForm::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  // The modifier flags are refreshed on every key, so the Pressionada getters report the modifiers
  // of the last key seen.
  FKeyCtrlPress = Shift.testFlag(Qt::ControlModifier);
  FKeyShiftPress = Shift.testFlag(Qt::ShiftModifier);
  if ((Key == Qt::Key_Escape || Key == Qt::Key_F12) && !FKeyCtrlPress && !FKeyShiftPress &&
      btnFechar->isEnabled()) {
    Key = 0;
    // The qualified call keeps this close path on the base action even when a subclass overrides
    // btnFecharClick.
    TTZentravistaForm::btnFecharClick();
  }
}

void TTZentravistaForm::FormKeyPress(int& Key) {
  if (Key != Qt::Key_Return && Key != Qt::Key_Enter) return;
  QWidget* foco = focusWidget();
  if (!foco || EhGrade(foco)) return;
  Key = 0;
  // Enter acts like Tab, moving focus to the next child in tab order.
  focusNextChild();
}

void TTZentravistaForm::btnFecharClick() { FecharJanela(); }

void TTZentravistaForm::FecharJanela() { close(); }

bool TTZentravistaForm::eventFilter(QObject* watched, QEvent* event) {
  // Keys of this window's controls pass here first (the window previews them).
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
      static_cast<QWidget*>(watched)->window() != this || !isVisible())
    return QDialog::eventFilter(watched, event);
  // The handlers work on a local copy of the key, so zeroing it changes only what happens next,
  // not the event itself.
  auto* tecla = static_cast<QKeyEvent*>(event);
  int key = tecla->key();
  FormKeyDown(key, tecla->modifiers());
  // A key already consumed by FormKeyDown, such as Esc, never reaches FormKeyPress.
  if (key != 0) FormKeyPress(key);
  // Returning true swallows the event, so the focused control never receives it.
  if (key == 0) return true;
  return QDialog::eventFilter(watched, event);
}

void TTZentravistaForm::keyPressEvent(QKeyEvent* event) {
  // Esc and Enter belong to FormKeyDown and FormKeyPress, not to the dialog's defaults.
  QWidget::keyPressEvent(event);
}

void TTZentravistaForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The panel keeps filling the client area whenever the window's size changes.
  pnGeral->resize(event->size());
}
