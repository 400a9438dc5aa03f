// The suite's base window and the send confirmation window on real widgets.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "DialogWatch.h"
#include "TestEnvironment.h"
#include "mail/UGE_EmailConfirmacao.h"
#include "mail/frm_ZentravistaForm.h"

namespace {

// Records the title, text and icon of a message box, filled in by the handler that Responder
// queues.
struct Caixa {
  QString titulo;
  QString texto;
  QMessageBox::Icon icone = QMessageBox::NoIcon;
};

// The windows each test function expects.
std::unique_ptr<DialogWatch> g_dialogos;

// Answers the next message box with the given button, noting what it said.
void Responder(Caixa& caixa, QMessageBox::StandardButton botao = QMessageBox::Ok) {
  // The handler takes the next window. A window that is not a message box is closed so the test
  // cannot hang. The caixa is captured by reference, so it must outlive the box. If the box lacks
  // the requested button, it is closed instead.
  g_dialogos->Expect([&caixa, botao](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) {
      w->close();
      return;
    }
    caixa = {box->windowTitle(), box->text(), box->icon()};
    if (QAbstractButton* b = box->button(botao))
      b->click();
    else
      box->close();
  });
}

// Waiting until the window is active makes the key clicks below reach its focused control. QVERIFY
// here returns only from this helper.
void Mostrar(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  QVERIFY(QTest::qWaitForWindowActive(&w));
}

void Tecla(QWidget& janela, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // Keys go to the focused control, as a user's would, and fall back to the window itself.
  QWidget* alvo = janela.focusWidget();
  QTest::keyClick(alvo ? alvo : &janela, Qt::Key(key), mods);
}

// Fills in a form that passes validation. The message has blank first and last lines and leading
// spaces, and the attachments are out of order. confirmar shows how the form trims and sorts them.
void Carregar(Tfrm_ConfirmacaoEnvioEmail& f) {
  f.SetNomeRemetente(QStringLiteral("Loja Exemplo"));
  f.SetEMailRemetente(QStringLiteral("loja@loja.com.br"));
  f.SetAssunto(QStringLiteral("Pedido 42"));
  f.SetDestinatarios({QStringLiteral("cliente@exemplo.com.br")});
  f.SetUsuario(QStringLiteral("conta"));
  f.SetSenha(QStringLiteral("segredo"));
  f.SetServidorSMTP(QStringLiteral("smtp.loja.com.br"));
  f.SetPortaServidor(587);
  f.SetRequerAutenticacao(true);
  f.Mensagem() = {QString(), QStringLiteral("  Olá,"), QStringLiteral("segue."), QString()};
  f.SetAnexos({QStringLiteral("/tmp/c.pdf"), QStringLiteral("/tmp/a.xml")});
}

}  // namespace

// Each test builds a fresh DialogWatch in init. Handlers queued through Expect answer the dialogs
// that the form opens while it runs.
class TstConfirmacao : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    ResetProcessState();
    g_dialogos = std::make_unique<DialogWatch>();
  }
  void cleanup() { g_dialogos.reset(); }
  void janelaBase();
  void teclasDeFechar_data();
  void teclasDeFechar();
  void enterNaJanelaBase();
  void layout();
  void validacao_data();
  void validacao();
  void confirmar();
  void anexosSemDistinguirMaiusculas();
  void enter_data();
  void enter();
  void cancelar_data();
  void cancelar();
  void servidorSaida();
  void destinatarios();
  void anexos();
};

// The base window has a fixed size and button geometry, and no close button or system menu. The
// two modifier flags can be set directly.
void TstConfirmacao::janelaBase() {
  TTZentravistaForm f;
  QCOMPARE(f.size(), QSize(576, 314));
  QCOMPARE(f.pnGeral->geometry(), QRect(0, 0, 576, 314));
  QCOMPARE(f.btnFechar->text(), QStringLiteral("F12 - Fechar"));
  QCOMPARE(f.btnFechar->toolTip(), QStringLiteral("Fecha a janela."));
  QCOMPARE(f.btnFechar->geometry(), QRect(453, 278, 117, 30));
  QVERIFY(!f.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!f.windowFlags().testFlag(Qt::WindowSystemMenuHint));
  f.SetShiftTabPressionada(true);
  QVERIFY(f.ShiftPressionada());
  f.SetCtrlPressionada(true);
  QVERIFY(f.CtrlPressionada());
}

void TstConfirmacao::teclasDeFechar_data() {
  QTest::addColumn<int>("tecla");
  QTest::addColumn<Qt::KeyboardModifiers>("modificadores");
  QTest::addColumn<bool>("habilitado");
  QTest::addColumn<bool>("fecha");
  // Esc and F12 close the window on their own. With Shift or Ctrl held they do not, and they do
  // not while btnFechar is disabled.
  QTest::newRow("Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << true << true;
  QTest::newRow("F12") << int(Qt::Key_F12) << Qt::KeyboardModifiers() << true << true;
  QTest::newRow("Shift+Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                             << true << false;
  QTest::newRow("Ctrl+F12") << int(Qt::Key_F12) << Qt::KeyboardModifiers(Qt::ControlModifier)
                            << true << false;
  QTest::newRow("botao desabilitado")
      << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << false << false;
}

void TstConfirmacao::teclasDeFechar() {
  QFETCH(int, tecla);
  QFETCH(Qt::KeyboardModifiers, modificadores);
  QFETCH(bool, habilitado);
  QFETCH(bool, fecha);
  TTZentravistaForm f;
  // A child edit holds the focus, so the keys pass through a control first, as they would in use.
  auto* edit = new QLineEdit(f.pnGeral);
  f.btnFechar->setEnabled(habilitado);
  Mostrar(f);
  edit->setFocus();
  Tecla(f, tecla, modificadores);
  QCOMPARE(f.isVisible(), !fecha);
  // After the key, the Ctrl and Shift flags match the modifiers that were held with it.
  QCOMPARE(f.CtrlPressionada(), modificadores.testFlag(Qt::ControlModifier));
  QCOMPARE(f.ShiftPressionada(), modificadores.testFlag(Qt::ShiftModifier));
}

void TstConfirmacao::enterNaJanelaBase() {
  TTZentravistaForm f;
  auto* primeiro = new QLineEdit(f.pnGeral);
  auto* grade = new QTableView(f.pnGeral);
  auto* ultimo = new QLineEdit(f.pnGeral);
  QWidget::setTabOrder(primeiro, grade);
  QWidget::setTabOrder(grade, ultimo);
  Mostrar(f);
  primeiro->setFocus();
  // Return and Enter move the focus along the tab order, as Tab does.
  Tecla(f, Qt::Key_Return);
  QCOMPARE(f.focusWidget(), grade);
  Tecla(f, Qt::Key_Enter);
  // A grid keeps the key, so the focus stays on it.
  QCOMPARE(f.focusWidget(), grade);  // grids keep Enter
  ultimo->setFocus();
  Tecla(f, Qt::Key_Return);
  // From the last control the focus moves to btnFechar, but the button is not pressed.
  QCOMPARE(f.focusWidget(), f.btnFechar);
  QVERIFY(f.isVisible());  // moving to the button does not press it
}

void TstConfirmacao::layout() {
  Tfrm_ConfirmacaoEnvioEmail f;
  // Fixed size, title, button texts and tooltips. The tooltips contain CRLF line breaks.
  QCOMPARE(f.size(), QSize(492, 602));
  QCOMPARE(f.windowTitle(), QStringLiteral("Confirmação de Envio"));
  QCOMPARE(f.btnFechar->text(), QStringLiteral("F12 - Não"));
  QCOMPARE(f.btnFechar->toolTip(), QStringLiteral("Cancela o envio do email."));
  QCOMPARE(f.btnSim->geometry(), QRect(25, 560, 217, 36));
  QCOMPARE(f.edt_SenhaSaida->toolTip(),
           QStringLiteral("Senha do Usuário do Servidor de Saída para Autenticação\r\n\r\n"
                          "Caso o servidor de e-mail fornecer a opção de envio de um grande "
                          "número \r\nde e-mail's, e esse serviço for contratado, deverá ser "
                          "informado a Senha\r\nfornecida para a autenticação."));
  QCOMPARE(f.edt_UsuarioSaida->toolTip(),
           QStringLiteral("Nome do Usuário do Servidor de Saída para Autenticação\r\n\r\n"
                          "Caso o servidor de e-mail fornecer a opção de envio de um grande "
                          "número \r\nde e-mail's, e esse serviço for contratado, deverá ser "
                          "informado o Usuário \r\nfornecido para a autenticação."));
  QCOMPARE(f.edtSenha->echoMode(), QLineEdit::Password);
  QCOMPARE(f.edt_SenhaSaida->echoMode(), QLineEdit::Password);
  // Each character of a password shows as "*", of the outgoing one as "#".
  QCOMPARE(
      f.edtSenha->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, f.edtSenha),
      int('*'));
  QCOMPARE(f.edt_SenhaSaida->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                f.edt_SenhaSaida),
           int('#'));
  QVERIFY(f.edtNomeRemetente->isReadOnly() && f.edtEmailRemetente->isReadOnly());
  QCOMPARE(f.edtNomeRemetente->focusPolicy(), Qt::ClickFocus);
  QCOMPARE(f.odAbrir->windowTitle(), QStringLiteral("Anexar Arquivos ..."));
  QCOMPARE(f.odAbrir->fileMode(), QFileDialog::ExistingFiles);
  // The defaults.
  QVERIFY(f.RequerAutenticacao() && !f.Confirmado() && !f.ConfirmacaoLeitura());
  QCOMPARE(f.PortaServidor(), 25);
}

void TstConfirmacao::validacao_data() {
  // campo is either one of three setter keys or the objectName of a line edit. mensagem is the
  // expected warning and foco the control that should get the focus. An empty mensagem means the
  // form must confirm.
  QTest::addColumn<QString>("campo");
  QTest::addColumn<QString>("valor");
  QTest::addColumn<QString>("mensagem");
  QTest::addColumn<QString>("foco");
  QTest::newRow("remetente") << "NomeRemetente"
                             << " "
                             << "O \"Remetente\" deve ser informado."
                             << "edtNomeRemetente";
  QTest::newRow("email remetente") << "EMailRemetente"
                                   << ""
                                   << "O \"E-mail do Remetente\" deve ser informado."
                                   << "edtEmailRemetente";
  QTest::newRow("assunto") << "edtAssunto"
                           << "   "
                           << "O \"Assunto\" deve ser informado."
                           << "edtAssunto";
  QTest::newRow("destinatarios") << "Destinatarios"
                                 << ""
                                 << "Os \"Destinatários\" devem ser informados."
                                 << "btnIncluirDestinatario";
  QTest::newRow("usuario") << "edtUsuario"
                           << ""
                           << "O \"Usuário\" deve ser informado."
                           << "edtUsuario";
  QTest::newRow("senha") << "edtSenha"
                         << " "
                         << "A \"Senha\" deve ser informada."
                         << "edtSenha";
  QTest::newRow("servidor") << "edtServidorSMTP"
                            << ""
                            << "O \"Servidor SMTP\" deve ser informado."
                            << "edtServidorSMTP";
  // A port of 0 and a cleared port both warn, but -7 passes.
  QTest::newRow("porta zero") << "edtPortaTCP"
                              << "0"
                              << "A \"Porta\" deve ser informada."
                              << "edtPortaTCP";
  QTest::newRow("porta apagada") << "edtPortaTCP"
                                 << ""
                                 << "A \"Porta\" deve ser informada."
                                 << "edtPortaTCP";
  QTest::newRow("porta negativa aceita") << "edtPortaTCP"
                                         << "-7"
                                         << ""
                                         << "";
  // The outgoing user and password must be given together. With neither given, the form confirms
  // even though authentication is on.
  QTest::newRow("so usuario de saida")
      << "edt_UsuarioSaida"
      << "envio"
      << "ATENÇÃO! É obrigatória a informação da Senha do Servidor de Saída."
      << "edt_SenhaSaida";
  QTest::newRow("so senha de saida")
      << "edt_SenhaSaida"
      << "x"
      << "ATENÇÃO! É obrigatória a informação do Usuário do Servidor de Saída."
      << "edt_UsuarioSaida";
  QTest::newRow("autenticacao sem saida") << ""
                                          << ""
                                          << ""
                                          << "";
}

void TstConfirmacao::validacao() {
  QFETCH(QString, campo);
  QFETCH(QString, valor);
  QFETCH(QString, mensagem);
  QFETCH(QString, foco);
  Tfrm_ConfirmacaoEnvioEmail f;
  Carregar(f);
  // These three fields have no line edit of their own, so they are changed through setters before
  // the form is shown.
  if (campo == "NomeRemetente") f.SetNomeRemetente(valor);
  if (campo == "EMailRemetente") f.SetEMailRemetente(valor);
  if (campo == "Destinatarios") f.SetDestinatarios({});
  Mostrar(f);
  // Every other campo names a line edit, which is filled after showing so the form does not
  // overwrite it.
  if (auto* edit = f.findChild<QLineEdit*>(campo)) edit->setText(valor);
  if (campo == "edtPortaTCP" && valor.isEmpty()) {
    // Cleared by the user: the field is empty, not its last number.
    f.edtPortaTCP->setFocus();
    f.edtPortaTCP->selectAll();
    QTest::keyClick(f.edtPortaTCP, Qt::Key_Backspace);
  } else if (campo == "edtPortaTCP") {
    // toInt turns "0" into 0 and "-7" into -7.
    f.edtPortaTCP->setValue(valor.toInt());
  }

  Caixa caixa;
  // A handler is queued only when a warning is expected; any other box would be unexpected.
  if (!mensagem.isEmpty()) Responder(caixa);
  f.btnSim->click();
  if (mensagem.isEmpty()) {
    QVERIFY(f.Confirmado());
    QVERIFY(!f.isVisible());
    return;
  }
  // On a failed check the form warns with the title Aviso and a warning icon, moves the focus to
  // the offending control and stays open.
  QCOMPARE(caixa.titulo, QStringLiteral("Aviso"));
  QCOMPARE(caixa.icone, QMessageBox::Warning);
  QCOMPARE(caixa.texto, mensagem);
  QCOMPARE(f.focusWidget()->objectName(), foco);
  QVERIFY(f.isVisible());
  QVERIFY(!f.Confirmado());
  // Nothing is copied back: the edited fields only reach the properties when the form confirms.
  QCOMPARE(f.Assunto(), QStringLiteral("Pedido 42"));  // nothing taken over
}

void TstConfirmacao::confirmar() {
  Tfrm_ConfirmacaoEnvioEmail f;
  Carregar(f);
  Mostrar(f);
  // The form opens with the focus on the subject. The memo shows the message without its blank
  // edge lines or the leading spaces.
  QCOMPARE(f.focusWidget(), f.edtAssunto);
  QCOMPARE(f.mmo_Mensagem->toPlainText(), QStringLiteral("Olá,\nsegue."));
  QCOMPARE(f.edtPortaTCP->value(), 587);
  f.edtAssunto->setText(QStringLiteral("  Pedido 43  "));
  f.mmo_Copia_Oculta->setPlainText(QStringLiteral(" oculto@a.com\nb@c.com "));
  f.edt_UsuarioSaida->setText(QStringLiteral(" envio "));
  f.edt_SenhaSaida->setText(QStringLiteral("x"));
  f.lbAnexos->addItem(QStringLiteral("/tmp/b.txt"));
  // F11 confirms like btnSim.
  Tecla(f, Qt::Key_F11);
  QVERIFY(!f.isVisible());
  QVERIFY(f.Confirmado());
  // On confirm, the subject and outgoing user are trimmed. The hidden-copy lines are trimmed and
  // joined with CRLF.
  QCOMPARE(f.Assunto(), QStringLiteral("Pedido 43"));
  QCOMPARE(f.MenssagemOculta(), QStringLiteral("oculto@a.com\r\nb@c.com"));
  QCOMPARE(f.UsuarioSaida(), QStringLiteral("envio"));
  QCOMPARE(f.Mensagem(), (QStringList{QStringLiteral("Olá,"), QStringLiteral("segue.")}));
  // The attachments come back sorted, including the one added in the list.
  QCOMPARE(f.Anexos(), (QStringList{"/tmp/a.xml", "/tmp/b.txt", "/tmp/c.pdf"}));
  QCOMPARE(f.PortaServidor(), 587);
}

// The caller's attachments are listed, and handed back, in order ignoring case.
void TstConfirmacao::anexosSemDistinguirMaiusculas() {
  Tfrm_ConfirmacaoEnvioEmail f;
  Carregar(f);
  // Added in the order C, a, B; a sort that minded case would put B and C first.
  f.SetAnexos({QStringLiteral("/x/C.txt"), QStringLiteral("/x/a.txt"), QStringLiteral("/x/B.txt")});
  Mostrar(f);
  Tecla(f, Qt::Key_F11);
  QVERIFY(f.Confirmado());
  QCOMPARE(f.Anexos(), (QStringList{"/x/a.txt", "/x/B.txt", "/x/C.txt"}));
}

void TstConfirmacao::enter_data() {
  // seguinte is the control that Return should move the focus to.
  QTest::addColumn<QString>("controle");
  QTest::addColumn<QString>("seguinte");  // empty: the focus stays
  QTest::newRow("assunto") << "edtAssunto"
                           << "lbDestinatarios";
  QTest::newRow("porta") << "edtPortaTCP"
                         << "ckbAutenticacao";
  // In the list and in both memos the focus stays. The message memo takes the key as a new line.
  QTest::newRow("lista") << "lbDestinatarios"
                         << "";
  QTest::newRow("copia oculta") << "mmo_Copia_Oculta"
                                << "";
  QTest::newRow("mensagem") << "mmo_Mensagem"
                            << "";
}

void TstConfirmacao::enter() {
  QFETCH(QString, controle);
  QFETCH(QString, seguinte);
  Tfrm_ConfirmacaoEnvioEmail f;
  Carregar(f);
  Mostrar(f);
  QWidget* w = f.findChild<QWidget*>(controle);
  w->setFocus();
  const QString antes = f.mmo_Mensagem->toPlainText();
  Tecla(f, Qt::Key_Return);
  QVERIFY(f.isVisible());
  // For the memo, the check below counts one extra newline.
  QCOMPARE(f.focusWidget()->objectName(), seguinte.isEmpty() ? controle : seguinte);
  if (controle == "mmo_Mensagem")
    QCOMPARE(f.mmo_Mensagem->toPlainText().count(u'\n'), antes.count(u'\n') + 1);
}

void TstConfirmacao::cancelar_data() {
  QTest::addColumn<QString>("como");
  QTest::addColumn<bool>("limpa");
  // Esc and the F12 key hide the form and leave its properties as loaded. Clicking the button also
  // resets them: the subject is emptied, the port goes back to 25 and the attachments are cleared.
  QTest::newRow("Esc") << "Esc" << false;
  QTest::newRow("tecla F12") << "F12" << false;
  QTest::newRow("botao F12 - Nao") << "botao" << true;
}

void TstConfirmacao::cancelar() {
  QFETCH(QString, como);
  QFETCH(bool, limpa);
  Tfrm_ConfirmacaoEnvioEmail f;
  Carregar(f);
  Mostrar(f);
  // The edited subject is never taken over, whichever way the form is cancelled.
  f.edtAssunto->setText(QStringLiteral("alterado"));
  if (como == "botao")
    f.btnFechar->click();
  else
    Tecla(f, como == "Esc" ? Qt::Key_Escape : Qt::Key_F12);
  QVERIFY(!f.isVisible());
  QVERIFY(!f.Confirmado());
  QCOMPARE(f.Assunto(), limpa ? QString() : QStringLiteral("Pedido 42"));
  QCOMPARE(f.PortaServidor(), limpa ? 25 : 587);
  QCOMPARE(f.Anexos().isEmpty(), limpa);
}

void TstConfirmacao::servidorSaida() {
  Tfrm_ConfirmacaoEnvioEmail f;
  Carregar(f);
  f.SetUsuarioSaida(QStringLiteral("envio"));
  f.SetSenhaSaida(QStringLiteral("x"));
  Mostrar(f);
  QVERIFY(f.edt_UsuarioSaida->isEnabled());
  QCOMPARE(f.edt_SenhaSaida->text(), QStringLiteral("x"));
  // Unchecking authentication disables both outgoing fields and empties them. Checking it again
  // only enables them.
  f.ckbAutenticacao->click();
  QVERIFY(!f.edt_UsuarioSaida->isEnabled() && !f.edt_SenhaSaida->isEnabled());
  QVERIFY(f.edt_UsuarioSaida->text().isEmpty() && f.edt_SenhaSaida->text().isEmpty());
  f.ckbAutenticacao->click();
  QVERIFY(f.edt_UsuarioSaida->isEnabled() && f.edt_SenhaSaida->isEnabled());
}

void TstConfirmacao::destinatarios() {
  Tfrm_ConfirmacaoEnvioEmail f;
  Carregar(f);
  Mostrar(f);
  QString pergunta;
  // The input dialog is reached through its widgets' object names, Edit and OKButton.
  g_dialogos->Expect([&pergunta](QWidget* w) {
    pergunta = w->windowTitle() + QLatin1Char('|') + w->findChild<QLabel*>()->text();
    w->findChild<QLineEdit*>(QStringLiteral("Edit"))->setText(QStringLiteral(" sem validar "));
    w->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
  });
  f.btnIncluirDestinatario->click();
  QCOMPARE(pergunta, QStringLiteral("Incluir Destinatário|Informe o e-mail do destinatário :"));
  QCOMPARE(f.lbDestinatarios->count(), 2);
  // The address is added as typed, spaces included, with no check.
  QCOMPARE(f.lbDestinatarios->item(1)->text(), QStringLiteral(" sem validar "));

  Caixa caixa;
  // Deleting with no row selected only warns.
  Responder(caixa);
  f.btnExcluirDestinatario->click();
  QCOMPARE(caixa.texto, QStringLiteral("Selecione o e-mail do Destinatário a ser excluído."));
  QCOMPARE(caixa.titulo, QStringLiteral("Aviso"));

  f.lbDestinatarios->setCurrentRow(0);
  // With a row selected, the form asks first, and Yes removes the loaded recipient.
  Responder(caixa, QMessageBox::Yes);
  f.btnExcluirDestinatario->click();
  QCOMPARE(caixa.texto, QStringLiteral("Excluir o destinatário selecionado ?"));
  QCOMPARE(caixa.titulo, QStringLiteral("Confirmação"));
  QCOMPARE(caixa.icone, QMessageBox::Question);
  QCOMPARE(f.lbDestinatarios->count(), 1);
  QCOMPARE(f.lbDestinatarios->item(0)->text(), QStringLiteral(" sem validar "));
}

void TstConfirmacao::anexos() {
  QTemporaryDir pasta;
  // The files only need to exist, because the dialog is in ExistingFiles mode. They are left
  // empty.
  for (const char* nome : {"zeta.txt", "LEIAME", "alfa.pdf"}) {
    QFile arquivo(pasta.filePath(QLatin1String(nome)));
    QVERIFY(arquivo.open(QIODevice::WriteOnly));
  }
  Tfrm_ConfirmacaoEnvioEmail f;
  Carregar(f);
  Mostrar(f);
  // The Qt dialog is used so that the handler can reach fileNameEdit. A native dialog has no such
  // child.
  f.odAbrir->setOption(QFileDialog::DontUseNativeDialog);
  f.odAbrir->setDirectory(pasta.path());
  g_dialogos->Expect([](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) {
      w->close();
      return;
    }
    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(QStringLiteral("\"alfa.pdf\" \"LEIAME\""));
    QMetaObject::invokeMethod(d, "accept");
  });
  // F3 opens the dialog, and the two chosen files join the two loaded attachments.
  Tecla(f, Qt::Key_F3);
  QCOMPARE(f.lbAnexos->count(), 4);
  QStringList vistos;
  for (int i = 0; i < f.lbAnexos->count(); ++i) vistos << f.lbAnexos->item(i)->text();
  // Sorted as the suite's sorted lists are, ignoring case: "alfa.pdf" before "LEIAME".
  QStringList esperados{QStringLiteral("/tmp/a.xml"), QStringLiteral("/tmp/c.pdf"),
                        pasta.filePath(QStringLiteral("alfa.pdf")),
                        pasta.filePath(QStringLiteral("LEIAME"))};
  esperados.sort(Qt::CaseInsensitive);
  QCOMPARE(vistos, esperados);

  Caixa caixa;
  Responder(caixa);
  // F4 deletes one attachment. With no row selected it warns; with a row selected and Yes, one
  // attachment goes.
  Tecla(f, Qt::Key_F4);
  QCOMPARE(caixa.texto, QStringLiteral("Selecione o anexo a ser excluído."));
  f.lbAnexos->setCurrentRow(0);
  Responder(caixa, QMessageBox::Yes);
  Tecla(f, Qt::Key_F4);
  QCOMPARE(caixa.texto, QStringLiteral("Excluir o anexo selecionado ?"));
  QCOMPARE(f.lbAnexos->count(), 3);

  Responder(caixa, QMessageBox::No);
  // F6 asks before clearing. No keeps all three, and Yes empties the list.
  Tecla(f, Qt::Key_F6);
  QCOMPARE(caixa.texto, QStringLiteral("Excluir TODOS os anexos do e-mail ?"));
  QCOMPARE(f.lbAnexos->count(), 3);
  Responder(caixa, QMessageBox::Yes);
  Tecla(f, Qt::Key_F6);
  QCOMPARE(f.lbAnexos->count(), 0);
}

// The widgets need a full QApplication, which QTEST_MAIN creates.
QTEST_MAIN(TstConfirmacao)
#include "tst_confirmacao.moc"
