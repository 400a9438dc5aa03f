/*
 * Declares the e-mail confirmation window as a subclass of the suite's base dialog. Its widgets
 * are public pointers, grouped as sender and recipients, connection, outgoing server, message and
 * attachments, so code outside the class can reach them directly. The mail's values live in
 * private fields that are reached through getter and setter pairs, except the message lines, which
 * are handed out by reference. Until a caller sets them, authentication is required, the port is
 * 25, read confirmation is off and the window counts as not confirmed.
 */
#pragma once

#include <QString>
#include <QStringList>

#include "mail/frm_ZentravistaForm.h"

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;

// The window in which the user reviews an e-mail before it is sent. The caller loads it
// through its properties, shows it modally and reads them back when Confirmado is true.
class Tfrm_ConfirmacaoEnvioEmail : public TTZentravistaForm {
  Q_OBJECT
 public:
  explicit Tfrm_ConfirmacaoEnvioEmail(QWidget* parent = nullptr);
  ~Tfrm_ConfirmacaoEnvioEmail() override;

  QGroupBox* gbxIdentificacao;
  QLabel* Label3;
  QLineEdit* edtNomeRemetente;
  QLabel* Label5;
  QLineEdit* edtEmailRemetente;
  QLabel* Label4;
  QLineEdit* edtAssunto;
  QLabel* Label2;
  QListWidget* lbDestinatarios;
  // QPushButton is not forward-declared in this header; the name comes from the base window's
  // header.
  QPushButton* btnIncluirDestinatario;
  QPushButton* btnExcluirDestinatario;
  QLabel* Label10;
  QPlainTextEdit* mmo_Copia_Oculta;
  QGroupBox* gbxConexao;
  QLabel* Label6;
  QLineEdit* edtUsuario;
  QLabel* Label7;
  QLineEdit* edtSenha;
  QLabel* Label8;
  QLineEdit* edtServidorSMTP;
  QLabel* Label9;
  QSpinBox* edtPortaTCP;
  QCheckBox* ckbAutenticacao;
  QCheckBox* ckb_ConfirmacaoLeitura;
  QGroupBox* gbx_ServidorSaida;
  QLabel* lbl_UsuarioSaida;
  QLineEdit* edt_UsuarioSaida;
  QLabel* lbl_SenhaSaida;
  QLineEdit* edt_SenhaSaida;
  QGroupBox* gbx_Mensagem;
  QPlainTextEdit* mmo_Mensagem;
  QGroupBox* gbxAnexos;
  QListWidget* lbAnexos;
  QPushButton* btnAnexar;
  QPushButton* btnExcluir;
  QPushButton* btnLimpar;
  QLabel* Label1;
  QPushButton* btnSim;
  QFileDialog* odAbrir;

  // Carried values. The lists are owned by the window; setting one copies the entries.
  const QStringList& Anexos() const { return FAnexos; }
  void SetAnexos(const QStringList& v) { FAnexos = v; }
  QString Assunto() const { return FAssunto; }
  void SetAssunto(const QString& v) { FAssunto = v; }
  bool RequerAutenticacao() const { return FAutenticacao; }
  void SetRequerAutenticacao(bool v) { FAutenticacao = v; }
  bool Confirmado() const { return FConfirmado; }
  void SetConfirmado(bool v) { FConfirmado = v; }
  const QStringList& Destinatarios() const { return FDestinatarios; }
  void SetDestinatarios(const QStringList& v) { FDestinatarios = v; }
  QString EMailRemetente() const { return FEmailOrigem; }
  void SetEMailRemetente(const QString& v) { FEmailOrigem = v; }
  QString NomeRemetente() const { return FNomeOrigem; }
  void SetNomeRemetente(const QString& v) { FNomeOrigem = v; }
  qint32 PortaServidor() const { return FPorta; }
  void SetPortaServidor(qint32 v) { FPorta = v; }
  QString Senha() const { return FSenha; }
  void SetSenha(const QString& v) { FSenha = v; }
  QString ServidorSMTP() const { return FServidorSMTP; }
  void SetServidorSMTP(const QString& v) { FServidorSMTP = v; }
  QString Usuario() const { return FUsuario; }
  void SetUsuario(const QString& v) { FUsuario = v; }
  // The message has no setter. Callers fill or read the returned list in place, and that list is
  // the window's own copy.
  QStringList& Mensagem() { return FMensagem; }
  bool ConfirmacaoLeitura() const { return FConfirmacaoLeitura; }
  void SetConfirmacaoLeitura(bool v) { FConfirmacaoLeitura = v; }
  QString MenssagemOculta() const { return FMenssagemOculta; }
  void SetMenssagemOculta(const QString& v) { FMenssagemOculta = v; }
  QString UsuarioSaida() const { return FUsuario_Saida; }
  void SetUsuarioSaida(const QString& v) { FUsuario_Saida = v; }
  QString SenhaSaida() const { return FSenha_Saida; }
  void SetSenhaSaida(const QString& v) { FSenha_Saida = v; }

  void FormCreate() override;
  void FormShow();
  // Overrides the base hook that sees every key aimed at this window's controls before they do.
  // Setting Key to 0 stops the key there.
  void FormKeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
  void FormKeyPress(int& Key) override;
  void btnSimClick();
  // The base Esc and F12 handling calls TTZentravistaForm::btnFecharClick by qualified name, so
  // those keys close the window without passing through this override. The close button's click
  // goes through a virtual call and does reach it.
  void btnFecharClick() override;
  void btnAnexarClick();
  void btnExcluirClick();
  void btnLimparClick();
  void btnIncluirDestinatarioClick();
  void btnExcluirDestinatarioClick();
  void ckbAutenticacaoClick();

  void LimparDados();
  bool ValidarDados();
  void HabilitarServidorSaida();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void MontarComponentes();
  // Deletes the selected entry after asking; with none selected, says so.
  void ExcluirSelecionado(QListWidget* lista, const QString& aviso, const QString& pergunta);

  QStringList FAnexos;
  QString FAssunto;
  bool FAutenticacao = true;
  bool FConfirmado = false;
  QStringList FDestinatarios;
  QString FEmailOrigem;
  QString FNomeOrigem;
  qint32 FPorta = 25;
  QString FSenha;
  QString FServidorSMTP;
  QString FUsuario;
  QStringList FMensagem;
  bool FConfirmacaoLeitura = false;
  QString FMenssagemOculta;
  QString FUsuario_Saida;
  QString FSenha_Saida;
};
