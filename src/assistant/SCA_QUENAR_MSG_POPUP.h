#pragma once

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QTimer;

// A small tool window that slides up near the bottom right corner of the screen, shows a
// message for a while, slides back down and destroys itself. Popups shown together stack:
// they share the count of popups up in QuenarGeral->glbo_Altura_MSG_Popup.
class Tfrm_QuenarMsgPopup : public QWidget {
  Q_OBJECT
 public:
  explicit Tfrm_QuenarMsgPopup(QWidget* parent = nullptr);

  int lcin_Tempo = 10000;  // ms up after sliding in; 0 until the user closes it
  bool lcbo_Abrindo = false;
  int j = 0;       // current top during the animation
  int altura = 0;  // top at which the running animation stops
  const QMetaObject* FClasse = nullptr;

  QFrame* Panel1;
  QLabel* lbl_Aviso;
  QLabel* Image2;
  QLabel* imgFechar;
  QLabel* lbl_Texto_Formulario;
  QTimer* Timer1;            // display
  QTimer* TimerExibeOculta;  // animation

  // Shows the link text; a click on it opens a window of the class, modally.
  void ConfiguraFormularioPopup(const QString& pTexto, const QMetaObject* pClasseFormulario);

  void FormCreate();
  void FormShow();
  void Timer1Timer();
  void TimerExibeOcultaTimer();
  void Panel1Click();
  void lbl_AvisoClick();
  void imgFecharClick();
  void lbl_Texto_FormularioClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect AreaTela(bool livre) const;
  void IniciarEntrada();
  void IniciarSaida();
  void Alinhar();

  bool entrou_ = false;  // the first display tick has come
  bool saindo_ = false;
};
