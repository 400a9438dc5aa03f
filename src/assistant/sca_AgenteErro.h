#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <exception>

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
};

// The sender of support reports.
class TAgenteSuporte : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
};

// Both stay empty unless a host program installs them.
extern TAgenteErro* AgenteErro;
extern TAgenteSuporte* AgenteSuporte;

// The single entry of error messages: acts only with an installed agent and a live
// assistant window.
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
