#pragma once

#include <QDialog>

class QFrame;
class QKeyEvent;
class QPushButton;

// The base window of the suite's windows: a client panel, a close button and the common
// keyboard handling. The window sees every key before its controls.
class TTZentravistaForm : public QDialog {
  Q_OBJECT
 public:
  explicit TTZentravistaForm(QWidget* parent = nullptr);
  ~TTZentravistaForm() override;

  QFrame* pnGeral;
  QPushButton* btnFechar;

  bool CtrlPressionada() const { return FKeyCtrlPress; }
  void SetCtrlPressionada(bool on) { FKeyCtrlPress = on; }
  bool ShiftPressionada() const { return FKeyShiftPress; }
  void SetShiftPressionada(bool on) { FKeyShiftPress = on; }
  bool ShiftTabPressionada() const { return FKeyShiftPress; }
  void SetShiftTabPressionada(bool on) { FKeyShiftPress = on; }

  virtual void FormCreate();
  // Key is the pressed key; a handler that consumes it sets it to 0.
  virtual void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift);
  virtual void FormKeyPress(int& Key);
  virtual void btnFecharClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The base close action, whoever asked for it.
  void FecharJanela();

  bool FKeyCtrlPress = false;
  bool FKeyShiftPress = false;
};
