#pragma once

#include <QString>
#include <QStringList>

#include "platform/Exceptions.h"

class Tfrm_ConfirmacaoEnvioEmail;

// A send the e-mail client refused: its text and its own code (a CURLcode), so callers need
// not match the client's wording.
class EErroEnvioEmail : public Exception {
 public:
  EErroEnvioEmail(QString message, int code) : Exception(std::move(message)), code_(code) {}
  int CodigoCliente() const noexcept { return code_; }

 private:
  int code_;
};

// One e-mail to send: account, addresses, subject, body and attachments.
class TEmail {
 public:
  QString ServidorSMTP;
  qint32 PortaServidor = 25;
  QString Usuario;
  QString Senha;
  QString EMailRemetente;
  QString NomeRemetente;
  QStringList Destinatarios;
  QString Assunto;
  // Exactly "T": plain text; anything else, the empty text included: HTML.
  QString FormatoMensagem = QStringLiteral("T");
  QStringList Mensagem;
  QStringList Anexos;
  bool RequerAutenticacao = false;
  bool ExibirConfirmacao = false;
  bool UsarSSL = false;
  bool ConfirmacaoLeitura = false;
  QString MenssagemOculta;
  QString UsuarioSaida;
  QString SenhaSaida;
};

// The suite's own mail settings, in one place.
namespace ConfiguracaoEmail {
// The agent mailbox that support reports go out from.
inline constexpr const char* kServidorAgente = "smtp.quenar.example";
inline constexpr const char* kCaixaAgente = "agente@quenar.example";
inline constexpr const char* kSenhaAgente = "brolix7086";
inline constexpr const char* kNomeAgente = "Agente QUENAR";
inline constexpr qint32 kPortaAgente = 465;
// Offered as the destination when a send runs under a debugger.
inline constexpr const char* kEmailDesenvolvedor = "desenvolvimento@quenar.example";
// The suite's separate e-mail program, started from the program's own folder.
inline constexpr const char* kProgramaExterno = "QUENAR_EMAIL.EXE";
}  // namespace ConfiguracaoEmail

// How the built-in client reaches and trusts servers; the defaults suit every workstation.
struct TConexaoSMTP {
  // Certificates (PEM) the client trusts; empty: the system's store.
  QString ArquivoCA;
  // "host:port:address:port" entries: connect to the address instead, keeping the host name
  // (certificate check) and the port (TLS mode) of the e-mail.
  QStringList Desvios;
};
TConexaoSMTP& ConexaoSMTP();

void DefinirContaAgente(TEmail& Email);
bool ConfirmarEnvio(TEmail& Email);
bool EnviarEmail(TEmail& Email);

// The confirmation window while ConfirmarEnvio shows it.
extern Tfrm_ConfirmacaoEnvioEmail* frm_ConfirmacaoEnvioEmail;
