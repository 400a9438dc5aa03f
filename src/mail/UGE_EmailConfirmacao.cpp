/*
 * Runs the dialog that shows an e-mail before it is sent and lets the user edit or cancel it. The
 * caller fills the F* fields; showing the form makes FormShow copy them into the controls.
 * btnSimClick runs ValidarDados, copies the trimmed control values back into the F* fields, sets
 * FConfirmado and closes the form. btnFecharClick resets every field through LimparDados. The
 * helpers in the anonymous namespace build each control by absolute position with the same fonts
 * and colours, and FormKeyDown maps Enter and the F-keys onto focus moves and buttons.
 */
#include "mail/UGE_EmailConfirmacao.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTextEdit>
#include <algorithm>
#include <climits>
#include <span>

#include "mail/ListaTexto.h"
#include "platform/Dialogs.h"
#include "util/UGE_SISTEMA.h"

namespace {

// QPlainTextEdit separates lines with '\n'; TextoMemo swaps each one for this pair, so "a\nb"
// becomes "a\r\nb".
const QString kQuebra = QStringLiteral("\r\n");

// Group captions get the bold version (Grupo passes true); every other control gets the regular
// one (Controle passes false).
QFont Tahoma(bool negrito) {
  QFont fonte(QStringLiteral("Tahoma"));
  fonte.setPointSize(8);
  fonte.setBold(negrito);
  return fonte;
}

// Sets both WindowText and ButtonText, so the colour reaches labels and group captions as well as
// buttons and check boxes.
void CorTexto(QWidget* w, const QColor& cor) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, cor);
  p.setColor(QPalette::ButtonText, cor);
  w->setPalette(p);
}

// Base is the field's background and Text its text colour. Campo, Memo and the port field pass the
// palette's tooltip colours; the read-only sender fields pass gray on white.
void CorCampo(QWidget* w, const QColor& fundo, const QColor& texto) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, fundo);
  p.setColor(QPalette::Text, texto);
  w->setPalette(p);
}

// The caption is bold and blue, and child controls take coordinates relative to the group.
QGroupBox* Grupo(QWidget* dono, const QString& titulo, const QRect& r) {
  auto* g = new QGroupBox(titulo, dono);
  g->setFont(Tahoma(true));
  CorTexto(g, Qt::blue);
  g->setGeometry(r);
  return g;
}

// A numeric edit whose empty text is the value 0, so a cleared port is seen as not given
// rather than keeping the last number it held.
class CampoNumerico : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;

 protected:
  // Blank or space-only text counts as complete, so the user can erase the port; any other text
  // goes through the spin box's own check.
  QValidator::State validate(QString& texto, int& pos) const override {
    return texto.trimmed().isEmpty() ? QValidator::Acceptable : QSpinBox::validate(texto, pos);
  }
  // Blank text reads as 0, which ValidarDados rejects as a port not given.
  int valueFromText(const QString& texto) const override {
    return texto.trimmed().isEmpty() ? 0 : QSpinBox::valueFromText(texto);
  }
};

template <typename W>
W* Controle(QWidget* dono, const char* nome, const QRect& r) {
  // The new widget is a child of dono, so Qt deletes it with its owner and no code here frees it.
  auto* w = new W(dono);
  w->setObjectName(QLatin1String(nome));
  w->setFont(Tahoma(false));
  CorTexto(w, Qt::black);
  w->setGeometry(r);
  return w;
}

QLabel* Rotulo(QWidget* dono, const char* nome, const QString& texto, int x, int y) {
  // The label starts with zero size, and adjustSize then makes it exactly as large as its text in
  // Tahoma 8 pt.
  auto* l = Controle<QLabel>(dono, nome, QRect(x, y, 0, 0));
  l->setText(texto);
  l->adjustSize();
  return l;
}

QLineEdit* Campo(QWidget* dono, const char* nome, const QRect& r) {
  auto* e = Controle<QLineEdit>(dono, nome, r);
  // Editable fields take the palette's tooltip colours for background and text.
  CorCampo(e, e->palette().color(QPalette::ToolTipBase), e->palette().color(QPalette::ToolTipText));
  return e;
}

// A password field whose characters all show as mascara.
QLineEdit* CampoSenha(QWidget* dono, const char* nome, const QRect& r, char mascara) {
  // Builds on Campo, so the font and colours match the other fields.
  auto* e = Campo(dono, nome, r);
  e->setEchoMode(QLineEdit::Password);
  // The style sheet property takes the character's code, so '*' becomes 42 and '#' becomes 35.
  e->setStyleSheet(
      QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(int(mascara)));
  return e;
}

// An entry of a sorted list box, ordered as the suite's sorted lists are: ignoring case.
class ItemOrdenado : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  // Case is ignored first. Only texts that differ in nothing but case fall back to a
  // case-sensitive compare. So "b.pdf" sorts before "C.pdf", and "A.pdf" sorts before "a.pdf".
  bool operator<(const QListWidgetItem& outro) const override {
    const int ordem = QString::compare(text(), outro.text(), Qt::CaseInsensitive);
    return ordem != 0 ? ordem < 0 : text() < outro.text();
  }
};

void IncluirOrdenados(QListWidget* lista, const QStringList& textos) {
  // Each item joins lista through its constructor. In a list with sorting on (lbAnexos), it is
  // placed by ItemOrdenado. Duplicates are kept, so the same file chosen twice shows twice.
  for (const QString& texto : textos) new ItemOrdenado(texto, lista);
}

QPushButton* Botao(QWidget* dono, const char* nome, const QString& texto, const QString& dica,
                   const QRect& r) {
  auto* b = Controle<QPushButton>(dono, nome, r);
  b->setText(texto);
  b->setToolTip(dica);
  // With auto-default off, Enter on a focused button does not click it. FormKeyDown handles Enter
  // as a move to the next control instead.
  b->setAutoDefault(false);
  return b;
}

QPlainTextEdit* Memo(QWidget* dono, const char* nome, const QRect& r) {
  auto* m = Controle<QPlainTextEdit>(dono, nome, r);
  QFont courier(QStringLiteral("Courier New"));
  // The monospace hint gives a fixed-width fallback where Courier New is not installed.
  courier.setStyleHint(QFont::Monospace);
  courier.setPointSize(8);
  courier.setBold(false);  // not the group's bold caption font
  m->setFont(courier);
  // Tab leaves the memo instead of inserting a tab character, so the tab order set in
  // MontarComponentes passes through it.
  m->setTabChangesFocus(true);
  CorCampo(m, m->palette().color(QPalette::ToolTipBase), m->palette().color(QPalette::ToolTipText));
  return m;
}

void Aviso(QWidget* pai, const QString& texto) {
  ShowBox(texto, BoxIcon::Warning, QStringLiteral("Aviso"), pai);
}

QStringList Itens(const QListWidget* lista) {
  QStringList itens;
  // The texts come out in display order; for lbAnexos that is the sorted order.
  for (int i = 0; i < lista->count(); ++i) itens << lista->item(i)->text();
  return itens;
}

// A memo's text with the line breaks the suite's texts use.
QString TextoMemo(const QPlainTextEdit* memo) {
  // replace works on the temporary string returned by toPlainText, so the memo itself is left
  // unchanged.
  return memo->toPlainText().replace(QLatin1Char('\n'), kQuebra);
}

// Memos and list boxes keep Enter for themselves.
bool GuardaEnter(const QWidget* w) {
  // QListView also covers QListWidget, which derives from it.
  return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QListView*>(w);
}

QString DicaSaida(const QString& primeira, const QString& quarta, const QString& quinta) {
  // Tooltip layout: primeira, a blank line, a fixed sentence, then quarta and quinta on lines of
  // their own.
  return primeira + kQuebra + kQuebra +
         QStringLiteral(
             "Caso o servidor de e-mail fornecer a opção de envio de um grande número ") +
         kQuebra + quarta + kQuebra + quinta;
}

}  // namespace

// The controls are built before any connect call, because connect needs their pointers. FormCreate
// runs last to reset the data fields.
Tfrm_ConfirmacaoEnvioEmail::Tfrm_ConfirmacaoEnvioEmail(QWidget* parent)
    : TTZentravistaForm(parent) {
  setObjectName(QStringLiteral("frm_ConfirmacaoEnvioEmail"));
  MontarComponentes();
  // Each lambda drops the clicked(bool) argument and calls the handler that the F-key table in
  // FormKeyDown also calls.
  connect(btnSim, &QPushButton::clicked, this, [this] { btnSimClick(); });
  connect(btnAnexar, &QPushButton::clicked, this, [this] { btnAnexarClick(); });
  connect(btnExcluir, &QPushButton::clicked, this, [this] { btnExcluirClick(); });
  connect(btnLimpar, &QPushButton::clicked, this, [this] { btnLimparClick(); });
  connect(btnIncluirDestinatario, &QPushButton::clicked, this,
          [this] { btnIncluirDestinatarioClick(); });
  connect(btnExcluirDestinatario, &QPushButton::clicked, this,
          [this] { btnExcluirDestinatarioClick(); });
  // clicked fires only on user action, not on setChecked. That is why FormShow calls
  // HabilitarServidorSaida itself.
  connect(ckbAutenticacao, &QCheckBox::clicked, this, [this] { ckbAutenticacaoClick(); });
  FormCreate();
}

Tfrm_ConfirmacaoEnvioEmail::~Tfrm_ConfirmacaoEnvioEmail() = default;

void Tfrm_ConfirmacaoEnvioEmail::MontarComponentes() {
  setWindowTitle(QStringLiteral("Confirmação de Envio"));
  // The size is fixed because every control is placed at absolute coordinates inside this area.
  setFixedSize(492, 602);

  // pnGeral and btnFechar come from the base form; everything else is created here.
  gbxIdentificacao = Grupo(pnGeral, QStringLiteral(" Identificação "), QRect(7, 4, 479, 193));
  Label3 = Rotulo(gbxIdentificacao, "Label3", QStringLiteral("Remetente:"), 8, 20);
  edtNomeRemetente = Campo(gbxIdentificacao, "edtNomeRemetente", QRect(92, 15, 381, 21));
  Label5 = Rotulo(gbxIdentificacao, "Label5", QStringLiteral("e-mail:"), 8, 44);
  edtEmailRemetente = Campo(gbxIdentificacao, "edtEmailRemetente", QRect(92, 39, 381, 21));
  // The sender fields only display values: they are read-only, get focus only by click, and are
  // left out of the tab order below.
  for (QLineEdit* remetente : {edtNomeRemetente, edtEmailRemetente}) {
    remetente->setReadOnly(true);
    remetente->setFocusPolicy(Qt::ClickFocus);
    CorCampo(remetente, Qt::gray, Qt::white);
  }
  Label4 = Rotulo(gbxIdentificacao, "Label4", QStringLiteral("Assunto:"), 8, 68);
  edtAssunto = Campo(gbxIdentificacao, "edtAssunto", QRect(92, 63, 381, 21));
  Label2 = Rotulo(gbxIdentificacao, "Label2", QStringLiteral("Destinatários:"), 8, 92);
  lbDestinatarios =
      Controle<QListWidget>(gbxIdentificacao, "lbDestinatarios", QRect(92, 87, 349, 55));
  btnIncluirDestinatario =
      Botao(gbxIdentificacao, "btnIncluirDestinatario", QStringLiteral("+"),
            QStringLiteral("Permite incluir novos destinatários à lista."), QRect(443, 86, 29, 29));
  btnExcluirDestinatario =
      Botao(gbxIdentificacao, "btnExcluirDestinatario", QStringLiteral("-"),
            QStringLiteral("Exclui o destinatário selecionado na lista."), QRect(443, 114, 29, 29));
  Label10 = Rotulo(gbxIdentificacao, "Label10", QStringLiteral("Copia Oculta:"), 8, 145);
  mmo_Copia_Oculta = Memo(gbxIdentificacao, "mmo_Copia_Oculta", QRect(91, 146, 380, 38));
  mmo_Copia_Oculta->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmo_Copia_Oculta->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  gbxConexao = Grupo(pnGeral, QStringLiteral(" Conexão  "), QRect(7, 197, 480, 132));
  Label6 = Rotulo(gbxConexao, "Label6", QStringLiteral("Usuário:"), 9, 20);
  edtUsuario = Campo(gbxConexao, "edtUsuario", QRect(91, 14, 214, 21));
  Label7 = Rotulo(gbxConexao, "Label7", QStringLiteral("Senha:"), 313, 19);
  edtSenha = CampoSenha(gbxConexao, "edtSenha", QRect(353, 14, 120, 21), '*');
  Label8 = Rotulo(gbxConexao, "Label8", QStringLiteral("Servidor SMTP:"), 9, 44);
  edtServidorSMTP = Campo(gbxConexao, "edtServidorSMTP", QRect(91, 38, 214, 21));
  Label9 = Rotulo(gbxConexao, "Label9", QStringLiteral("Porta:"), 313, 43);
  edtPortaTCP = Controle<CampoNumerico>(gbxConexao, "edtPortaTCP", QRect(354, 39, 119, 21));
  // The full int range keeps any typed number, including 0 and negatives. The 0 check in
  // ValidarDados is the only limit placed on it.
  edtPortaTCP->setRange(INT_MIN, INT_MAX);
  edtPortaTCP->setButtonSymbols(QAbstractSpinBox::NoButtons);
  edtPortaTCP->setAlignment(Qt::AlignRight);
  CorCampo(edtPortaTCP, edtPortaTCP->palette().color(QPalette::ToolTipBase),
           edtPortaTCP->palette().color(QPalette::ToolTipText));
  ckbAutenticacao = Controle<QCheckBox>(gbxConexao, "ckbAutenticacao", QRect(91, 63, 198, 13));
  ckbAutenticacao->setText(QStringLiteral("O Servidor SMTP requer autenticação"));
  ckb_ConfirmacaoLeitura =
      Controle<QCheckBox>(gbxConexao, "ckb_ConfirmacaoLeitura", QRect(313, 63, 133, 13));
  ckb_ConfirmacaoLeitura->setText(QStringLiteral("Confirmação de Leitura"));
  // A wider substitute font gets what room there is before the next box.
  ckbAutenticacao->resize(std::clamp(ckbAutenticacao->sizeHint().width(), 198, 220), 13);
  // The same limit applied here: 313 + 160 = 473, the right edge of the other fields in the group.
  ckb_ConfirmacaoLeitura->resize(std::clamp(ckb_ConfirmacaoLeitura->sizeHint().width(), 133, 160),
                                 13);
  gbx_ServidorSaida =
      Grupo(gbxConexao, QStringLiteral(" Servidor de Saída "), QRect(7, 79, 466, 46));
  lbl_UsuarioSaida =
      Rotulo(gbx_ServidorSaida, "lbl_UsuarioSaida", QStringLiteral("Nome do Usuário:"), 8, 23);
  edt_UsuarioSaida = Campo(gbx_ServidorSaida, "edt_UsuarioSaida", QRect(98, 16, 164, 21));
  edt_UsuarioSaida->setToolTip(DicaSaida(
      QStringLiteral("Nome do Usuário do Servidor de Saída para Autenticação"),
      QStringLiteral("de e-mail's, e esse serviço for contratado, deverá ser informado o Usuário "),
      QStringLiteral("fornecido para a autenticação.")));
  lbl_SenhaSaida = Rotulo(gbx_ServidorSaida, "lbl_SenhaSaida", QStringLiteral("Senha:"), 269, 23);
  edt_SenhaSaida = CampoSenha(gbx_ServidorSaida, "edt_SenhaSaida", QRect(309, 16, 149, 21), '#');
  edt_SenhaSaida->setToolTip(DicaSaida(
      QStringLiteral("Senha do Usuário do Servidor de Saída para Autenticação"),
      QStringLiteral("de e-mail's, e esse serviço for contratado, deverá ser informado a Senha"),
      QStringLiteral("fornecida para a autenticação.")));

  gbx_Mensagem = Grupo(pnGeral, QStringLiteral(" Mensagem "), QRect(7, 328, 479, 114));
  mmo_Mensagem = Memo(gbx_Mensagem, "mmo_Mensagem", QRect(5, 16, 468, 92));
  mmo_Mensagem->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmo_Mensagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmo_Mensagem->setLineWrapMode(QPlainTextEdit::NoWrap);

  gbxAnexos = Grupo(pnGeral, QStringLiteral(" Anexos "), QRect(7, 441, 479, 102));
  lbAnexos = Controle<QListWidget>(gbxAnexos, "lbAnexos", QRect(7, 14, 469, 55));
  // Attachments are kept sorted through ItemOrdenado. lbDestinatarios is not sorted and keeps
  // insertion order.
  lbAnexos->setSortingEnabled(true);
  btnAnexar =
      Botao(gbxAnexos, "btnAnexar", QStringLiteral("F3 - Incluir"),
            QStringLiteral("Permite anexar outros arquivos ao e-mail"), QRect(70, 71, 133, 25));
  btnExcluir =
      Botao(gbxAnexos, "btnExcluir", QStringLiteral("F4 - Excluir"),
            QStringLiteral("Exclui o anexo selecionado na lista"), QRect(202, 71, 138, 25));
  btnLimpar = Botao(gbxAnexos, "btnLimpar", QStringLiteral("F6 - Limpar"),
                    QStringLiteral("Exclui todos os anexos do e-mail"), QRect(339, 71, 135, 25));

  // A plain QLabel instead of Rotulo, so it gets its own 10 pt bold font and is centred across the
  // form's width.
  Label1 = new QLabel(QStringLiteral("Confirma o envio do e-mail ?"), pnGeral);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(7, 543, 479, 16);
  Label1->setAlignment(Qt::AlignCenter);
  QFont destaque(QStringLiteral("Tahoma"));
  destaque.setPointSize(10);
  destaque.setBold(true);
  Label1->setFont(destaque);
  CorTexto(Label1, QColor(0, 128, 0));

  btnSim = Botao(pnGeral, "btnSim", QStringLiteral("F11 - Sim"),
                 QStringLiteral("Confirma o envio do e-mail"), QRect(25, 560, 217, 36));
  // Cancel reuses the base form's close button. raise() puts it above the siblings created on
  // pnGeral before this point.
  btnFechar->setText(QStringLiteral("F12 - Não"));
  btnFechar->setToolTip(QStringLiteral("Cancela o envio do email."));
  btnFechar->setGeometry(248, 561, 225, 36);
  btnFechar->raise();

  odAbrir = new QFileDialog(this, QStringLiteral("Anexar Arquivos ..."));
  odAbrir->setObjectName(QStringLiteral("odAbrir"));
  // ExistingFiles lets the user pick several existing files at once; all of them go into lbAnexos.
  odAbrir->setFileMode(QFileDialog::ExistingFiles);
  odAbrir->setAcceptMode(QFileDialog::AcceptOpen);
  odAbrir->setSizeGripEnabled(true);
  // Not "*.*": Qt's own dialog (used on Windows too, whenever the native one is not) would
  // hide every file without a dot in its name.
  odAbrir->setNameFilter(QStringLiteral("Todos os arquivos (*)"));

  // Tab order follows this list from first to last.
  const QList<QWidget*> ordem{edtAssunto,
                              lbDestinatarios,
                              btnIncluirDestinatario,
                              btnExcluirDestinatario,
                              mmo_Copia_Oculta,
                              edtUsuario,
                              edtSenha,
                              edtServidorSMTP,
                              edtPortaTCP,
                              ckbAutenticacao,
                              ckb_ConfirmacaoLeitura,
                              edt_UsuarioSaida,
                              edt_SenhaSaida,
                              mmo_Mensagem,
                              lbAnexos,
                              btnAnexar,
                              btnExcluir,
                              btnLimpar,
                              btnSim,
                              btnFechar};
  // Each call links one pair, so chaining consecutive pairs gives the whole sequence.
  for (qsizetype i = 1; i < ordem.size(); ++i) setTabOrder(ordem[i - 1], ordem[i]);
}

void Tfrm_ConfirmacaoEnvioEmail::FormCreate() {
  // The base form is set up first, then the data fields are put into their empty state.
  TTZentravistaForm::FormCreate();
  LimparDados();
}

// Defaults: authentication on, port 25, not confirmed. FConfirmado stays false until btnSimClick
// sets it, so a form closed any other way reads as cancelled.
void Tfrm_ConfirmacaoEnvioEmail::LimparDados() {
  FAnexos.clear();
  FAssunto.clear();
  FAutenticacao = true;
  FConfirmado = false;
  FDestinatarios.clear();
  FEmailOrigem.clear();
  FNomeOrigem.clear();
  FPorta = 25;
  FSenha.clear();
  FServidorSMTP.clear();
  FUsuario.clear();
  FMensagem.clear();
  FConfirmacaoLeitura = false;
  FMenssagemOculta.clear();
  FUsuario_Saida.clear();
  FSenha_Saida.clear();
}

void Tfrm_ConfirmacaoEnvioEmail::showEvent(QShowEvent* event) {
  TTZentravistaForm::showEvent(event);
  // Only show events the program causes refill the controls, not ones from the window system. So a
  // window-system show does not overwrite the user's edits with the F* fields.
  if (!event->spontaneous()) FormShow();
}

void Tfrm_ConfirmacaoEnvioEmail::FormShow() {
  edtNomeRemetente->setText(FNomeOrigem);
  edtEmailRemetente->setText(FEmailOrigem);
  edtAssunto->setText(FAssunto);
  lbDestinatarios->clear();
  // Recipients keep the caller's order, while attachments below are re-sorted.
  lbDestinatarios->addItems(FDestinatarios);
  edtUsuario->setText(FUsuario);
  edtSenha->setText(FSenha);
  edtServidorSMTP->setText(FServidorSMTP);
  edtPortaTCP->setValue(FPorta);
  ckbAutenticacao->setChecked(FAutenticacao);
  // The message lines are joined and trimmed, so leading and trailing blank lines are dropped from
  // the memo.
  mmo_Mensagem->setPlainText(Trim(TextoDaLista(FMensagem)));
  mmo_Copia_Oculta->setPlainText(FMenssagemOculta);
  ckb_ConfirmacaoLeitura->setChecked(FConfirmacaoLeitura);
  edt_UsuarioSaida->setText(FUsuario_Saida);
  edt_SenhaSaida->setText(FSenha_Saida);
  lbAnexos->clear();
  IncluirOrdenados(lbAnexos, FAnexos);
  edtAssunto->setFocus();
  // This runs after ckbAutenticacao is set so the outgoing fields match it. When the box is
  // unchecked, the FUsuario_Saida and FSenha_Saida just loaded are cleared from the controls.
  HabilitarServidorSaida();
}

void Tfrm_ConfirmacaoEnvioEmail::HabilitarServidorSaida() {
  const bool ligado = ckbAutenticacao->isChecked();
  // Because the fields are emptied while the box is off, btnSimClick then stores empty outgoing
  // credentials.
  if (!ligado) {
    edt_UsuarioSaida->clear();
    edt_SenhaSaida->clear();
  }
  edt_UsuarioSaida->setEnabled(ligado);
  edt_SenhaSaida->setEnabled(ligado);
}

void Tfrm_ConfirmacaoEnvioEmail::ckbAutenticacaoClick() { HabilitarServidorSaida(); }

void Tfrm_ConfirmacaoEnvioEmail::FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  // The base form's key handling runs before the keys handled here.
  TTZentravistaForm::FormKeyDown(Key, Shift);
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
    // Enter on a field or button moves to the next control, and zeroing Key marks the key as used.
    // In a memo or list, Key is left as it is.
    if (QWidget* foco = focusWidget(); foco && !GuardaEnter(foco)) {
      Key = 0;
      focusNextChild();
    }
    // Enter never reaches the shortcut table, even when it is left for a memo or list.
    return;
  }
  using Acao = void (Tfrm_ConfirmacaoEnvioEmail::*)();
  const struct {
    int tecla;
    QPushButton* botao;
    Acao acao;
  } atalhos[] = {
      {Qt::Key_F3, btnAnexar, &Tfrm_ConfirmacaoEnvioEmail::btnAnexarClick},
      {Qt::Key_F4, btnExcluir, &Tfrm_ConfirmacaoEnvioEmail::btnExcluirClick},
      {Qt::Key_F6, btnLimpar, &Tfrm_ConfirmacaoEnvioEmail::btnLimparClick},
      {Qt::Key_F11, btnSim, &Tfrm_ConfirmacaoEnvioEmail::btnSimClick},
  };
  for (const auto& atalho : atalhos) {
    // A shortcut acts only while its button is enabled, just as a click would, and only the first
    // match runs.
    if (Key != atalho.tecla || !atalho.botao->isEnabled()) continue;
    Key = 0;
    (this->*atalho.acao)();
    return;
  }
}

// This handler does nothing with the key and does not call the base form's handler.
void Tfrm_ConfirmacaoEnvioEmail::FormKeyPress(int& Key) { Q_UNUSED(Key); }

void Tfrm_ConfirmacaoEnvioEmail::btnIncluirDestinatarioClick() {
  const QString email = TUtil_Sistema::InputBoxTexto(
      QStringLiteral("Incluir Destinatário"), QStringLiteral("Informe o e-mail do destinatário :"),
      QString(), 0, false);
  // Cancelling or entering nothing adds no recipient. The text is checked neither for format nor
  // for duplicates.
  if (!email.isEmpty()) lbDestinatarios->addItem(email);
}

void Tfrm_ConfirmacaoEnvioEmail::btnExcluirDestinatarioClick() {
  ExcluirSelecionado(lbDestinatarios,
                     QStringLiteral("Selecione o e-mail do Destinatário a ser excluído."),
                     QStringLiteral("Excluir o destinatário selecionado ?"));
}

void Tfrm_ConfirmacaoEnvioEmail::btnAnexarClick() {
  // If the dialog is cancelled, the list stays as it was.
  if (odAbrir->exec() != QDialog::Accepted) return;
  IncluirOrdenados(lbAnexos, odAbrir->selectedFiles());
}

void Tfrm_ConfirmacaoEnvioEmail::btnExcluirClick() {
  ExcluirSelecionado(lbAnexos, QStringLiteral("Selecione o anexo a ser excluído."),
                     QStringLiteral("Excluir o anexo selecionado ?"));
}

void Tfrm_ConfirmacaoEnvioEmail::ExcluirSelecionado(QListWidget* lista, const QString& aviso,
                                                    const QString& pergunta) {
  if (lista->selectedItems().isEmpty()) {
    Aviso(this, aviso);
    return;
  }
  // Deleting a QListWidgetItem removes it from its list. Only the first selected item is removed.
  if (TUtil_Sistema::questionDialog(pergunta)) delete lista->selectedItems().constFirst();
}

void Tfrm_ConfirmacaoEnvioEmail::btnLimparClick() {
  // Only the list is cleared. FAnexos changes only when the send is confirmed.
  if (TUtil_Sistema::questionDialog(QStringLiteral("Excluir TODOS os anexos do e-mail ?")))
    lbAnexos->clear();
}

// The rules are checked in order. The first one that fails shows its warning, focuses its control
// and returns false, so the user sees one problem at a time.
bool Tfrm_ConfirmacaoEnvioEmail::ValidarDados() {
  struct Regra {
    bool falha;
    const char* mensagem;
    QWidget* foco;
  };
  // Every condition is evaluated here, when the array is built; the loop only picks the first one
  // that failed.
  const Regra regras[] = {
      {Trim(edtNomeRemetente->text()).isEmpty(), "O \"Remetente\" deve ser informado.",
       edtNomeRemetente},
      {Trim(edtEmailRemetente->text()).isEmpty(), "O \"E-mail do Remetente\" deve ser informado.",
       edtEmailRemetente},
      {Trim(edtAssunto->text()).isEmpty(), "O \"Assunto\" deve ser informado.", edtAssunto},
      {lbDestinatarios->count() == 0, "Os \"Destinatários\" devem ser informados.",
       btnIncluirDestinatario},
      {Trim(edtUsuario->text()).isEmpty(), "O \"Usuário\" deve ser informado.", edtUsuario},
      {Trim(edtSenha->text()).isEmpty(), "A \"Senha\" deve ser informada.", edtSenha},
      {Trim(edtServidorSMTP->text()).isEmpty(), "O \"Servidor SMTP\" deve ser informado.",
       edtServidorSMTP},
      {edtPortaTCP->value() == 0, "A \"Porta\" deve ser informada.", edtPortaTCP},
  };
  // While authentication is on, the outgoing user and password must be given together or both left
  // empty. With it off, neither is checked.
  const bool usuarioSaida = !Trim(edt_UsuarioSaida->text()).isEmpty();
  const bool senhaSaida = !Trim(edt_SenhaSaida->text()).isEmpty();
  const bool autenticacao = ckbAutenticacao->isChecked();
  const Regra saida[] = {
      {autenticacao && usuarioSaida && !senhaSaida,
       "ATENÇÃO! É obrigatória a informação da Senha do Servidor de Saída.", edt_SenhaSaida},
      {autenticacao && senhaSaida && !usuarioSaida,
       "ATENÇÃO! É obrigatória a informação do Usuário do Servidor de Saída.", edt_UsuarioSaida},
  };
  // The main rules are checked before the outgoing-server pair.
  for (const auto& grupo : {std::span<const Regra>(regras), std::span<const Regra>(saida)}) {
    for (const Regra& r : grupo) {
      if (!r.falha) continue;
      // The messages are UTF-8 byte strings because they contain accented text.
      Aviso(this, QString::fromUtf8(r.mensagem));
      r.foco->setFocus();
      return false;
    }
  }
  return true;
}

void Tfrm_ConfirmacaoEnvioEmail::btnSimClick() {
  if (!ValidarDados()) return;
  // Values are copied only after validation passes, and most are stored trimmed.
  FAnexos = Itens(lbAnexos);
  FAssunto = Trim(edtAssunto->text());
  FAutenticacao = ckbAutenticacao->isChecked();
  FConfirmado = true;
  FDestinatarios = Itens(lbDestinatarios);
  FEmailOrigem = Trim(edtEmailRemetente->text());
  FNomeOrigem = Trim(edtNomeRemetente->text());
  FPorta = edtPortaTCP->value();
  FSenha = Trim(edtSenha->text());
  FServidorSMTP = Trim(edtServidorSMTP->text());
  FUsuario = Trim(edtUsuario->text());
  // The memo text is converted to CRLF line breaks, trimmed, then split back into lines for
  // FMensagem.
  FMensagem = LinhasDoTexto(Trim(TextoMemo(mmo_Mensagem)));
  FConfirmacaoLeitura = ckb_ConfirmacaoLeitura->isChecked();
  FMenssagemOculta = Trim(TextoMemo(mmo_Copia_Oculta));
  FSenha_Saida = Trim(edt_SenhaSaida->text());
  FUsuario_Saida = Trim(edt_UsuarioSaida->text());
  // FConfirmado is already true at this point, so the caller sees the send as confirmed after the
  // form closes.
  FecharJanela();
}

void Tfrm_ConfirmacaoEnvioEmail::btnFecharClick() {
  // Clears everything, FConfirmado included, so a cancelled form reports no confirmation and hands
  // no edited data back.
  LimparDados();
  TTZentravistaForm::btnFecharClick();
}
