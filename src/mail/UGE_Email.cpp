/*
 * Sends an e-mail described by a TEmail, either through a built-in SMTP client on libcurl or by
 * starting an external program; the company's setting in SCA_CONFIGURACAO chooses between them.
 * EnviarEmail validates the fields, may let the user edit them in a confirmation window, reads the
 * route through DM_GERAL's shared query, and then dispatches. The client path parses the recipient
 * lists, encodes headers as encoded words or quoted strings, and builds a MIME body with
 * attachments inside a SessaoSMTP, which owns the handle, URL, lists and parts. It then runs the
 * session, retrying once after early TLS failures and once with PLAIN when no other login
 * mechanism was offered.
 */
#include "mail/UGE_Email.h"

#include <curl/curl.h>

#include <QApplication>
#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>
#include <cstdlib>
#include <memory>
#include <vector>

#include "config/SCA_QUENAR_GLOBAL.h"
#include "db/SCA_DMGERAL.h"
#include "mail/ListaTexto.h"
#include "mail/UGE_EmailConfirmacao.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/LongWork.h"
#include "platform/Process.h"
#include "util/UGE_SISTEMA.h"

// Points at the confirmation window only while ConfirmarEnvio has it open; null otherwise.
Tfrm_ConfirmacaoEnvioEmail* frm_ConfirmacaoEnvioEmail = nullptr;

// Created on first use and shared by every send; its CA file and connect-to list apply to each
// session.
TConexaoSMTP& ConexaoSMTP() {
  static TConexaoSMTP conexao;
  return conexao;
}

namespace {

// ---- Addresses and headers --------------------------------------------------------------

struct Endereco {
  QString nome;
  QString email;
};

// One mailbox: "Name <box@host>", "<box@host>" or "box@host".
Endereco LerEndereco(const QString& item) {
  // The last '<' and '>' are used. Text with no '<', or no '>' after it, is taken whole as the
  // address; e.g. "Ana <ana@x" gives no name and that whole text.
  const QString texto = Trim(item);
  const qsizetype abre = texto.lastIndexOf(u'<');
  const qsizetype fecha = texto.lastIndexOf(u'>');
  if (abre < 0 || fecha < abre) return {QString(), texto};
  QString nome = Trim(texto.left(abre));
  // A quoted name loses its quotes and its escaped quotes, so "\"Silva, Ana\" <a@x>" gives the
  // name Silva, Ana.
  if (nome.size() >= 2 && nome.startsWith(u'"') && nome.endsWith(u'"'))
    nome = nome.mid(1, nome.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\""));
  return {nome, Trim(texto.mid(abre + 1, fecha - abre - 1))};
}

// An address-list text: mailboxes separated by commas, semicolons or line breaks (never
// inside quotes or angle brackets).
std::vector<Endereco> LerListaEnderecos(const QString& texto) {
  std::vector<Endereco> lista;
  QString atual;
  bool aspas = false;
  bool colchete = false;
  // Blank pieces, such as the gap between two separators, add no entry.
  const auto fechar = [&] {
    if (!Trim(atual).isEmpty()) lista.push_back(LerEndereco(atual));
    atual.clear();
  };
  for (const QChar c : texto) {
    // A quote inside angle brackets belongs to the address and does not toggle quoting.
    if (c == u'"' && !colchete) aspas = !aspas;
    if (c == u'<' && !aspas) colchete = true;
    if (c == u'>' && !aspas) colchete = false;
    if (c == u'\r' || c == u'\n') {
      // A line break ends the entry and resets both states, so an unclosed quote or bracket cannot
      // swallow later lines.
      aspas = colchete = false;
      fechar();
    } else if ((c == u',' || c == u';') && !aspas && !colchete) {
      fechar();
    } else {
      // Quotes and brackets stay in the text, for LerEndereco to read.
      atual += c;
    }
  }
  fechar();
  return lista;
}

bool AsciiImprimivel(const QString& texto) {
  for (const QChar c : texto)
    if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
  return true;
}

// Encoded words (UTF-8, base64) for a header text that is not plain ASCII. Control
// characters, line breaks included, travel encoded, so no text can start a header of its own.
QByteArray PalavrasCodificadas(const QString& texto) {
  QByteArray saida;
  QString pedaco;
  const auto fechar = [&] {
    if (pedaco.isEmpty()) return;
    // Every encoded word after the first goes on a folded continuation line: CR LF followed by a
    // space.
    if (!saida.isEmpty()) saida += "\r\n ";
    saida += "=?UTF-8?B?" + pedaco.toUtf8().toBase64() + "?=";
    pedaco.clear();
  };
  for (const QChar c : texto) {
    // 45 bytes of UTF-8 give 60 characters of base64: each word stays within 75.
    if (c.isLowSurrogate() || (pedaco + c).toUtf8().size() <= 45) {
      pedaco += c;
    } else {
      fechar();
      pedaco = c;
    }
  }
  fechar();
  return saida;
}

QByteArray TextoCabecalho(const QString& texto) {
  // Printable ASCII goes as it is; anything else is encoded whole.
  return AsciiImprimivel(texto) ? texto.toLatin1() : PalavrasCodificadas(texto);
}

QByteArray NomeCabecalho(const QString& nome) {
  if (!AsciiImprimivel(nome)) return PalavrasCodificadas(nome);
  // A name containing any of these specials is sent as a quoted string, with backslashes and
  // quotes escaped.
  static const QString especiais = QStringLiteral("()<>[]:;@\\,.\"");
  for (const QChar c : nome)
    if (especiais.contains(c)) {
      QString citado = nome;
      citado.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
      return '"' + citado.toLatin1() + '"';
    }
  return nome.toLatin1();
}

QByteArray EnderecoCabecalho(const Endereco& e) {
  // The address part is never encoded; its UTF-8 bytes go as they are.
  const QByteArray caixa = e.email.toUtf8();
  if (e.nome.isEmpty()) return caixa;
  return NomeCabecalho(e.nome) + " <" + caixa + '>';
}

QByteArray ListaCabecalho(const std::vector<Endereco>& lista) {
  QByteArray saida;
  for (const Endereco& e : lista) {
    // Addresses are separated by a comma, and each one after the first starts a continuation line.
    if (!saida.isEmpty()) saida += ",\r\n ";
    saida += EnderecoCabecalho(e);
  }
  return saida;
}

QByteArray DataCabecalho(const QDateTime& agora) {
  const QLocale c = QLocale::c();
  // The offset in minutes becomes ±HHMM: UTC-3 is -180 minutes, giving -0300. The C locale keeps
  // day and month names in English.
  const int minutos = agora.offsetFromUtc() / 60;
  const int absoluto = std::abs(minutos);
  return c.toString(agora, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() +
         (minutos < 0 ? '-' : '+') +
         QString::asprintf("%02d%02d", absoluto / 60, absoluto % 60).toLatin1();
}

QByteArray DominioDe(const QString& email) {
  const qsizetype arroba = email.lastIndexOf(u'@');
  const QString dominio = arroba >= 0 ? email.mid(arroba + 1) : QString();
  // Falls back to localhost when the sender has no '@', an empty domain, or non-printable or
  // non-ASCII text after it.
  return AsciiImprimivel(dominio) && !dominio.isEmpty() ? dominio.toLatin1() : "localhost";
}

// An HTML body in ISO-8859-1: what the charset cannot hold goes as a character reference.
QByteArray HtmlLatin1(const QString& texto) {
  QByteArray saida;
  saida.reserve(texto.size());
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const QChar c = texto.at(i);
    // Code points up to 0xFF map to the ISO-8859-1 byte of the same value.
    if (c.unicode() <= 0xff) {
      saida += char(c.unicode());
      continue;
    }
    char32_t codigo = c.unicode();
    // A surrogate pair becomes one reference to the whole code point, e.g. U+1F600 gives
    // &#128512;. A lone surrogate is written with its own number.
    if (c.isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate())
      codigo = QChar::surrogateToUcs4(c, texto.at(++i));
    saida += "&#" + QByteArray::number(quint32(codigo)) + ';';
  }
  return saida;
}

// ---- The libcurl session ----------------------------------------------------------------

struct LiberaCurl {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaLista {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct LiberaMime {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct LiberaUrl {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Owns a libcurl string list and frees it when destroyed; Incluir appends while keeping that
// ownership.
class Lista {
 public:
  void Incluir(const QByteArray& texto) {
    curl_slist* nova = curl_slist_append(lista_.get(), texto.constData());
    // On failure the old list is left untouched and still owned.
    if (!nova) throw Exception(QStringLiteral("Out of memory"));
    // After the first append the head returned is the same pointer, so releasing before reset
    // keeps the list from being freed.
    lista_.release();
    lista_.reset(nova);
  }
  curl_slist* get() const { return lista_.get(); }

 private:
  std::unique_ptr<curl_slist, LiberaLista> lista_;
};

void IniciarCurl() {
  // Runs once per process; a failed start is remembered and thrown again on every later call.
  static const CURLcode iniciado = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (iniciado != CURLE_OK) throw Exception(QString::fromUtf8(curl_easy_strerror(iniciado)));
}

// Nenhum sends plain SMTP, and Implicito uses TLS from the first byte (smtps). The STARTTLS modes
// upgrade after EHLO: one goes on without it when the server does not offer it, the other fails
// the send.
enum class ModoTLS { Nenhum, Implicito, StartTlsSeOferecido, StartTlsObrigatorio };

// One send: the handle, its lists and the message own everything they point to.
class SessaoSMTP {
 public:
  SessaoSMTP() {
    IniciarCurl();
    curl_.reset(curl_easy_init());
    url_.reset(curl_url());
    if (!curl_ || !url_) throw Exception(QStringLiteral("Out of memory"));
    mime_.reset(curl_mime_init(curl_.get()));
    erro_[0] = '\0';
    // libcurl writes its detailed error text into erro_, which Executar clears before each
    // attempt.
    Opcao(CURLOPT_ERRORBUFFER, erro_);
    // Stops libcurl from using signals, its timeouts included.
    Opcao(CURLOPT_NOSIGNAL, 1L);
  }
  // The handle refers to the message, the URL and the lists: it goes first.
  ~SessaoSMTP() { curl_.reset(); }
  SessaoSMTP(const SessaoSMTP&) = delete;
  SessaoSMTP& operator=(const SessaoSMTP&) = delete;

  template <typename T>
  void Opcao(CURLoption opcao, T valor) {
    // Any option that libcurl refuses throws EErroEnvioEmail carrying the libcurl code.
    Verificar(curl_easy_setopt(curl_.get(), opcao, valor));
  }

  void Endereco(ModoTLS modo, const QString& host, int porta) {
    ParteUrl(CURLUPART_SCHEME, modo == ModoTLS::Implicito ? "smtps" : "smtp");
    // An IPv6 address goes between brackets in a URL (a zone's "%" escaped).
    const bool ipv6 = host.contains(u':') && !host.startsWith(u'[');
    // For example, fe80::1%eth0 becomes [fe80::1%25eth0]; a host that is already bracketed goes as
    // given.
    ParteUrl(CURLUPART_HOST, ipv6 ? '[' + host.toUtf8().replace('%', "%25") + ']' : host.toUtf8());
    ParteUrl(CURLUPART_PORT, QByteArray::number(porta));
    Opcao(CURLOPT_CURLU, url_.get());
    switch (modo) {
      case ModoTLS::Nenhum:
      case ModoTLS::Implicito:
        break;
      case ModoTLS::StartTlsSeOferecido:
        Opcao(CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        break;
      case ModoTLS::StartTlsObrigatorio:
        Opcao(CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        break;
    }
  }

  // With credentials to send, a server that offers no AUTH gets no message: the client
  // would otherwise go on without logging in.
  void ExigirAutenticacao() {
    // Verbose output is switched on so that Observar sees every command and reply; AntesDoEnvio
    // then refuses the transfer when the last EHLO offered no AUTH.
    Opcao(CURLOPT_DEBUGFUNCTION, &SessaoSMTP::Observar);
    Opcao(CURLOPT_DEBUGDATA, this);
    Opcao(CURLOPT_VERBOSE, 1L);
    Opcao(CURLOPT_PREREQFUNCTION, &SessaoSMTP::AntesDoEnvio);
    Opcao(CURLOPT_PREREQDATA, this);
  }
  bool SemAutenticacao() const { return semAutenticacao_; }
  // The SASL mechanisms the server's last EHLO reply offered (upper case).
  const QByteArrayList& MecanismosOferecidos() const { return mecanismos_; }
  // Whether the client sent an AUTH command on the last attempt.
  bool AuthEnviado() const { return authEnviado_; }

  Lista cabecalhos, destinatarios, desvios;
  curl_mime* Mensagem() const { return mime_.get(); }

  // Sends; a failure throws the client's own text. Returns whether any byte of the message
  // itself left (after that, trying again could deliver it twice).
  CURLcode Executar() {
    erro_[0] = '\0';
    // Every attempt starts with cleared flags, which Observar and AntesDoEnvio fill in again
    // during perform.
    authOferecido_ = semAutenticacao_ = authEnviado_ = false;
    mecanismos_.clear();
    return curl_easy_perform(curl_.get());
  }
  // Reads the upload count of the last attempt; above zero means part of the message reached the
  // server, so another attempt could deliver it twice.
  bool MensagemEnviada() const {
    curl_off_t enviados = 0;
    curl_easy_getinfo(curl_.get(), CURLINFO_SIZE_UPLOAD_T, &enviados);
    return enviados > 0;
  }
  QString TextoErro(CURLcode codigo) const {
    // Prefers libcurl's detailed buffer text and falls back to the generic text for the code.
    return QString::fromUtf8(erro_[0] ? erro_ : curl_easy_strerror(codigo));
  }

  void Verificar(CURLcode codigo) const {
    if (codigo != CURLE_OK)
      throw EErroEnvioEmail(QString::fromUtf8(curl_easy_strerror(codigo)), int(codigo));
  }

 private:
  void ParteUrl(CURLUPart parte, const QByteArray& valor) {
    const CURLUcode codigo = curl_url_set(url_.get(), parte, valor.constData(), 0);
    if (codigo != CURLUE_OK) throw Exception(QString::fromUtf8(curl_url_strerror(codigo)));
  }

  // The server's replies, line by line: whether its last EHLO reply offered AUTH, and which
  // mechanisms (after STARTTLS the last one is the one over TLS).
  static int Observar(CURL*, curl_infotype tipo, char* dados, size_t tamanho, void* sessao) {
    auto* s = static_cast<SessaoSMTP*>(sessao);
    const QByteArray texto(dados, qsizetype(tamanho));
    // Each new EHLO, including the one after STARTTLS, discards what the previous reply offered,
    // so only the last capability list counts.
    if (tipo == CURLINFO_HEADER_OUT && texto.startsWith("EHLO")) {
      s->authOferecido_ = false;
      s->mecanismos_.clear();
    }
    if (tipo == CURLINFO_HEADER_OUT && texto.startsWith("AUTH")) s->authEnviado_ = true;
    if (tipo != CURLINFO_HEADER_IN) return 0;
    for (const QByteArray& linha : texto.split('\n')) {
      // The capability is read after the four-character reply code; e.g. "250-AUTH PLAIN LOGIN"
      // adds PLAIN and LOGIN, and "250 AUTH=LOGIN" adds LOGIN.
      const QByteArray capacidade = linha.mid(4).trimmed().toUpper();
      if (!linha.startsWith("250") || !(capacidade == "AUTH" || capacidade.startsWith("AUTH ") ||
                                        capacidade.startsWith("AUTH=")))
        continue;
      s->authOferecido_ = true;
      for (const QByteArray& m : capacidade.mid(5).simplified().split(' '))
        if (!m.isEmpty() && !s->mecanismos_.contains(m)) s->mecanismos_ << m;
    }
    // Returning 0 lets libcurl go on; this callback only watches.
    return 0;
  }
  // Runs once the connection is ready (greeting, EHLO, STARTTLS, login), before MAIL.
  static int AntesDoEnvio(void* sessao, char*, char*, int, int) {
    auto* s = static_cast<SessaoSMTP*>(sessao);
    // With no AUTH in the last EHLO, aborting here stops the send before MAIL FROM;
    // EnviarPeloCliente reads the flag and reports it.
    s->semAutenticacao_ = !s->authOferecido_;
    return s->semAutenticacao_ ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
  }

  std::unique_ptr<CURL, LiberaCurl> curl_;
  std::unique_ptr<CURLU, LiberaUrl> url_;
  std::unique_ptr<curl_mime, LiberaMime> mime_;
  char erro_[CURL_ERROR_SIZE];
  bool authOferecido_ = false;
  bool semAutenticacao_ = false;
  bool authEnviado_ = false;
  QByteArrayList mecanismos_;
};

// Keeps the windows painting during a send, without taking their input.
int ProcessarMensagens(void* trabalho, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // libcurl calls this repeatedly during perform, because CURLOPT_NOPROGRESS is off; returning 0
  // never cancels the transfer.
  static_cast<LongWork*>(trabalho)->Pump();
  return 0;
}

// Failures that happen before the server has the message: connecting may be tried again.
bool FalhaDeConexao(CURLcode codigo) {
  switch (codigo) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
      return true;
    default:
      return false;
  }
}

void ParteTexto(curl_mime* mensagem, const QByteArray& dados, const char* tipo) {
  curl_mimepart* parte = curl_mime_addpart(mensagem);
  if (!parte) throw Exception(QStringLiteral("Out of memory"));
  curl_mime_data(parte, dados.constData(), size_t(dados.size()));
  curl_mime_type(parte, tipo);
  // Quoted-printable keeps the body's lines short and carries its 8-bit characters as ASCII.
  curl_mime_encoder(parte, "quoted-printable");
}

void ParteAnexo(curl_mime* mensagem, const QString& caminho) {
  curl_mimepart* parte = curl_mime_addpart(mensagem);
  if (!parte) throw Exception(QStringLiteral("Out of memory"));
  // The path is passed in the platform's file-name encoding; the header carries only the base
  // name, encoded if needed.
  const CURLcode codigo = curl_mime_filedata(parte, QFile::encodeName(caminho).constData());
  if (codigo != CURLE_OK)
    throw Exception(QString::fromUtf8(curl_easy_strerror(codigo)) + QStringLiteral(": ") + caminho);
  curl_mime_filename(parte, TextoCabecalho(QFileInfo(caminho).fileName()).constData());
  curl_mime_encoder(parte, "base64");
}

QString PerguntarEmailTeste() {
  // The debug-mode prompt is pre-filled with the developer address.
  return TUtil_Sistema::InputBoxTexto(
      QStringLiteral("Teste Quenar (Modo Debug)"),
      QStringLiteral("Confirme o e-mail de destino para realizar o teste:"),
      QString::fromUtf8(ConfiguracaoEmail::kEmailDesenvolvedor), 0, false);
}

bool EnviarPeloCliente(TEmail& Email, LongWork& trabalho) {
  // Blanks around the address would reach the envelope and the headers.
  const QString remetenteEmail = Trim(Email.EMailRemetente);
  // The separate outgoing login is used only when authentication is required and both its user and
  // password are non-blank; otherwise Usuario and Senha log in.
  const bool sasl = Email.RequerAutenticacao && !Trim(Email.UsuarioSaida).isEmpty() &&
                    !Trim(Email.SenhaSaida).isEmpty();
  // The low 16 bits, as the port field holds them; 0 is no port.
  const int bits = int(quint16(quint32(Email.PortaServidor) & 0xffffu));
  // For example, 65561 keeps 25 in its low bits, while 0 or 65536 falls back to 25.
  const int porta = bits ? bits : 25;
  ModoTLS modo = ModoTLS::Nenhum;
  if (Email.UsarSSL) {
    // Credentials never travel in clear: with a login to send, STARTTLS is required on
    // every port; without one it is taken when offered.
    if (porta == 465)
      modo = ModoTLS::Implicito;
    else if (Email.RequerAutenticacao)
      modo = ModoTLS::StartTlsObrigatorio;
    else
      modo = ModoTLS::StartTlsSeOferecido;
  }

  std::vector<Endereco> para;
  std::vector<Endereco> copia;
  // In debug mode the real recipients are replaced by the list typed at the prompt, and no Cc is
  // sent.
  if (TUtil_Sistema::IsDebugMode()) {
    para = LerListaEnderecos(PerguntarEmailTeste());
  } else {
    for (qsizetype i = 0; i < Email.Destinatarios.size(); ++i) {
      const QString& destino = Email.Destinatarios.at(i);
      // A rough check only: each entry needs an '@' and a dot somewhere in it.
      if (!destino.contains(u'@') || !destino.contains(u'.'))
        throw Exception(QStringLiteral("Email inválido!"));
      // The first entry may hold a whole list and fills To; each later entry is a single Cc
      // mailbox.
      if (i == 0)
        para = LerListaEnderecos(destino);
      else
        copia.push_back(LerEndereco(destino));
    }
  }
  // Hidden copies go into the envelope only, never into a header.
  const std::vector<Endereco> oculta = LerListaEnderecos(Email.MenssagemOculta);
  QStringList envelope;
  for (const std::vector<Endereco>* grupo :
       std::initializer_list<const std::vector<Endereco>*>{&para, &copia, &oculta})
    for (const Endereco& e : *grupo) envelope << e.email;
  // Debug mode's answer may leave none (cancelled or empty, no hidden copy): nothing to send.
  if (envelope.isEmpty())
    throw Exception(QStringLiteral("O E-mail de Destino deve ser informado!"));
  // Envelope addresses go into SMTP commands as they are: no control character may pass.
  for (const QString& email : envelope + QStringList{remetenteEmail})
    for (const QChar c : email)
      if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        throw Exception(QStringLiteral("Email inválido!"));

  SessaoSMTP sessao;
  sessao.Endereco(modo, Email.ServidorSMTP, porta);
  const TConexaoSMTP& conexao = ConexaoSMTP();
  if (!conexao.ArquivoCA.isEmpty())
    sessao.Opcao(CURLOPT_CAINFO, QFile::encodeName(conexao.ArquivoCA).constData());
#ifdef Q_OS_WIN
  else  // the system's store, whichever TLS library the client was built with
    sessao.Opcao(CURLOPT_SSL_OPTIONS, long(CURLSSLOPT_NATIVE_CA));
#endif
  for (const QString& desvio : conexao.Desvios) sessao.desvios.Incluir(desvio.toUtf8());
  if (sessao.desvios.get()) sessao.Opcao(CURLOPT_CONNECT_TO, sessao.desvios.get());
  sessao.Opcao(CURLOPT_CONNECTTIMEOUT, 30L);
  sessao.Opcao(CURLOPT_SERVER_RESPONSE_TIMEOUT, 30L);
  sessao.Opcao(CURLOPT_LOW_SPEED_LIMIT, 1L);
  sessao.Opcao(CURLOPT_LOW_SPEED_TIME, 30L);
  sessao.Opcao(CURLOPT_XFERINFOFUNCTION, &ProcessarMensagens);
  sessao.Opcao(CURLOPT_XFERINFODATA, static_cast<void*>(&trabalho));
  sessao.Opcao(CURLOPT_NOPROGRESS, 0L);

  if (Email.RequerAutenticacao) sessao.ExigirAutenticacao();
  if (sasl) {
    sessao.Opcao(CURLOPT_USERNAME, Email.UsuarioSaida.toUtf8().constData());
    sessao.Opcao(CURLOPT_PASSWORD, Email.SenhaSaida.toUtf8().constData());
    // The suite's order among the mechanisms the client has that log in with a user and a
    // password: CRAM-MD5, LOGIN, PLAIN. Of those allowed the client takes its own first, which
    // puts PLAIN before LOGIN, so PLAIN is left to a second attempt for a server that offers
    // neither of the others. ANONYMOUS and EXTERNAL are never allowed: the account logs in.
    sessao.Opcao(CURLOPT_LOGIN_OPTIONS, "AUTH=CRAM-MD5;AUTH=LOGIN");
  } else if (Email.RequerAutenticacao) {
    sessao.Opcao(CURLOPT_USERNAME, Email.Usuario.toUtf8().constData());
    sessao.Opcao(CURLOPT_PASSWORD, Email.Senha.toUtf8().constData());
    sessao.Opcao(CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
  }

  // The envelope addresses for MAIL FROM and RCPT TO each go inside angle brackets.
  sessao.Opcao(CURLOPT_MAIL_FROM, ('<' + remetenteEmail.toUtf8() + '>').constData());
  for (const QString& email : envelope) sessao.destinatarios.Incluir('<' + email.toUtf8() + '>');
  sessao.Opcao(CURLOPT_MAIL_RCPT, sessao.destinatarios.get());

  const Endereco remetente{Email.NomeRemetente, remetenteEmail};
  Lista& h = sessao.cabecalhos;
  h.Incluir("Date: " + DataCabecalho(Clock::Now()));
  h.Incluir("From: " + EnderecoCabecalho(remetente));
  h.Incluir("To: " + ListaCabecalho(para));
  if (!copia.empty()) h.Incluir("Cc: " + ListaCabecalho(copia));
  h.Incluir("Subject: " + TextoCabecalho(Email.Assunto));
  // A random UUID with the sender's domain makes the Message-ID unique.
  h.Incluir("Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' +
            DominioDe(remetenteEmail) + '>');
  h.Incluir("X-Priority: 2");
  h.Incluir("Importance: high");
  if (Email.ConfirmacaoLeitura)
    h.Incluir("Disposition-Notification-To: " + EnderecoCabecalho({QString(), remetenteEmail}));
  // libcurl sends these lines as the message's top-level headers, ahead of the MIME parts.
  sessao.Opcao(CURLOPT_HTTPHEADER, h.get());

  const QString corpo = TextoDaLista(Email.Mensagem);
  // Only "T" selects plain text in UTF-8; any other value sends the body as HTML in ISO-8859-1.
  if (Email.FormatoMensagem == QLatin1String("T"))
    ParteTexto(sessao.Mensagem(), corpo.toUtf8(), "text/plain; charset=UTF-8");
  else
    ParteTexto(sessao.Mensagem(), HtmlLatin1(corpo), "text/html; charset=iso-8859-1");
  for (const QString& anexo : Email.Anexos) {
    // A missing attachment fails the whole send before any connection is made.
    if (!QFileInfo(anexo).isFile())
      throw Exception(QStringLiteral("O Anexo: ") + anexo + QStringLiteral("não foi encontrado!"));
    ParteAnexo(sessao.Mensagem(), anexo);
  }
  sessao.Opcao(CURLOPT_MIMEPOST, sessao.Mensagem());

  trabalho.PumpNow();
  // At most one retry, and only for TLS sends whose first attempt failed while connecting, before
  // any byte of the message left. For example, a TLS handshake error gets a second try, but a
  // refused recipient does not.
  const auto executar = [&] {
    const CURLcode primeira = sessao.Executar();
    if (primeira != CURLE_OK && Email.UsarSSL && FalhaDeConexao(primeira) &&
        !sessao.MensagemEnviada())
      return sessao.Executar();
    return primeira;
  };
  CURLcode codigo = executar();
  const QByteArrayList& oferecidos = sessao.MecanismosOferecidos();
  // PLAIN is tried only when the server offered it, offered neither CRAM-MD5 nor LOGIN, and the
  // client never sent AUTH; in that case the refusal came from finding no allowed mechanism.
  if (sasl && codigo == CURLE_LOGIN_DENIED && !sessao.AuthEnviado() &&
      oferecidos.contains("PLAIN") && !oferecidos.contains("CRAM-MD5") &&
      !oferecidos.contains("LOGIN")) {
    sessao.Opcao(CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN");
    codigo = executar();
  }
  // Checked before the code, so an abort from AntesDoEnvio gets this message instead of libcurl's
  // text.
  if (sessao.SemAutenticacao())
    throw Exception(QStringLiteral(
        "O Servidor SMTP não oferece autenticação (AUTH), que a conta requer: o e-mail não foi "
        "enviado."));
  if (codigo != CURLE_OK) throw EErroEnvioEmail(sessao.TextoErro(codigo), int(codigo));
  // Reached only when libcurl reports the transfer complete.
  return true;
}

// ---- The external program ----------------------------------------------------------------

QString Argumento(const QString& texto) {
  // Every space becomes the two characters "%)", so no argument passed to the program holds a
  // plain space.
  return QString(texto).replace(QLatin1Char(' '), QStringLiteral("%)"));
}

QString Sinal(bool ligado) { return ligado ? QStringLiteral("S") : QStringLiteral("N"); }

// Works on a copy: the caller's e-mail keeps its values (no "N" for a later send).
bool EnviarPeloProgramaExterno(TEmail Email) {
  if (TUtil_Sistema::IsDebugMode()) {
    Email.Destinatarios = LinhasDoTexto(PerguntarEmailTeste());
  }
  // A blank hidden-copy field is sent as "N", so that argument is never empty.
  if (Trim(Email.MenssagemOculta).isEmpty()) Email.MenssagemOculta = QStringLiteral("N");
  // The same recipient text fills two arguments, just as Usuario fills two.
  const QString destinatarios = TextoDaLista(Email.Destinatarios);
  const QStringList argumentos{Email.Assunto,
                               Email.Usuario,
                               Email.EMailRemetente,
                               Email.ServidorSMTP,
                               Email.Usuario,
                               Email.Senha,
                               QString::number(Email.PortaServidor),
                               Sinal(Email.RequerAutenticacao),
                               Sinal(Email.UsarSSL),
                               destinatarios,
                               destinatarios,
                               Email.MenssagemOculta,
                               TextoDaLista(Email.Mensagem),
                               Sinal(Email.ConfirmacaoLeitura),
                               TextoDaLista(Email.Anexos)};
  // Quoted where the platform's splitting would otherwise change an argument (line breaks,
  // quotes), so the program gets exactly these fifteen.
  QString linha = Process::QuoteArgument(Pasta_Executavel() +
                                         QString::fromUtf8(ConfiguracaoEmail::kProgramaExterno));
  for (const QString& argumento : argumentos)
    linha += QLatin1Char(' ') + Process::QuoteArgument(Argumento(argumento));
  TUtil_Sistema::dgCreateProcess(linha, true);
  // Returns false in every case; the program's own outcome is not read back.
  return false;
}

// ---- Validation and route ----------------------------------------------------------------

void Validar(const TEmail& Email) {
  // Checked in this order; the first failing rule throws its message, so the user sees one problem
  // at a time.
  const struct {
    bool falha;
    const char* mensagem;
  } regras[] = {
      {Trim(Email.ServidorSMTP).isEmpty(), "O Nome ou Ip do Servidor SMTP deve ser informado!"},
      {Trim(Email.Usuario).isEmpty(), "O Nome do Usuário ou Login da Conta deve ser informado!"},
      {Trim(Email.Senha).isEmpty(), "O Senha do Usuário deve ser informado!"},
      {Trim(Email.EMailRemetente).isEmpty(),
       "O e-mail de Origem, ou seja, o e-mail do emissor deve ser informado!"},
      {Trim(Email.NomeRemetente).isEmpty(),
       "O Nome de Origem, ou seja, o Nome que identifica o e-mail do emissor deve ser informado!"},
      {Email.Destinatarios.isEmpty(), "O E-mail de Destino deve ser informado!"},
      {Trim(Email.Assunto).isEmpty(), "O Assunto da Mensagem deve ser informado!"},
      {Trim(TextoDaLista(Email.Mensagem)).isEmpty(), "O Corpo da Mensagem deve ser informado!"},
  };
  for (const auto& r : regras)
    if (r.falha) throw Exception(QString::fromUtf8(r.mensagem));
}

// The company's choice of route: "A" is the external program.
QString LerRota() {
  // Without the database module there is no setting: the built-in client.
  if (!DM_GERAL) return QString();
  // Without the global settings object, company code 0 is used.
  const qint32 empresa = QuenarGeral ? QuenarGeral->glin_Codigo_Empresa_Master : 0;
  // Runs on the shared QR_GERAL, which EnviarEmail closes after the send.
  DM_GERAL->SelecaoIBX(QStringLiteral("SELECT CON_COMPONENTE_EMAIL FROM SCA_CONFIGURACAO WHERE "
                                      "CON_UGE_CODIGO_EMPRESA_MASTER = ") +
                           QString::number(empresa),
                       true, true);
  FbQuery* q = DM_GERAL->QR_GERAL;
  // When the company has no row, the route is empty, which means the built-in client.
  return q->IsEmpty() ? QString()
                      : q->FieldByName(QStringLiteral("CON_COMPONENTE_EMAIL")).AsString();
}

}  // namespace

// Replaces the server, login and sender with the fixed agent account, and clears the hidden copies
// and the outgoing login. The built-in client then logs in with Usuario and Senha over TLS, and no
// confirmation window is shown.
void DefinirContaAgente(TEmail& Email) {
  using namespace ConfiguracaoEmail;
  Email.ServidorSMTP = QString::fromUtf8(kServidorAgente);
  Email.PortaServidor = kPortaAgente;
  Email.Usuario = QString::fromUtf8(kCaixaAgente);
  Email.Senha = QString::fromUtf8(kSenhaAgente);
  Email.EMailRemetente = QString::fromUtf8(kCaixaAgente);
  Email.NomeRemetente = QString::fromUtf8(kNomeAgente);
  Email.RequerAutenticacao = true;
  Email.UsarSSL = true;
  Email.ExibirConfirmacao = false;
  Email.ConfirmacaoLeitura = false;
  Email.MenssagemOculta.clear();
  Email.UsuarioSaida.clear();
  Email.SenhaSaida.clear();
}

bool ConfirmarEnvio(TEmail& Email) {
  bool confirmado = false;
  try {
    // The window is owned here. The global points at it while exec runs, and Limpa clears that
    // pointer on every way out, exceptions included.
    const auto janela = std::make_unique<Tfrm_ConfirmacaoEnvioEmail>();
    frm_ConfirmacaoEnvioEmail = janela.get();
    struct Limpa {
      ~Limpa() { frm_ConfirmacaoEnvioEmail = nullptr; }
    } limpa;
    Tfrm_ConfirmacaoEnvioEmail& f = *janela;
    f.SetAnexos(Email.Anexos);
    f.SetAssunto(Email.Assunto);
    f.SetDestinatarios(Email.Destinatarios);
    f.SetEMailRemetente(Email.EMailRemetente);
    f.SetNomeRemetente(Email.NomeRemetente);
    f.SetPortaServidor(Email.PortaServidor);
    f.SetRequerAutenticacao(Email.RequerAutenticacao);
    f.SetSenha(Email.Senha);
    f.SetServidorSMTP(Email.ServidorSMTP);
    f.SetUsuario(Email.Usuario);
    // The body goes through text and back, so an entry holding line breaks becomes separate lines.
    f.Mensagem() = LinhasDoTexto(TextoDaLista(Email.Mensagem));
    f.SetConfirmacaoLeitura(Email.ConfirmacaoLeitura);
    f.SetMenssagemOculta(Email.MenssagemOculta);
    f.SetUsuarioSaida(Email.UsuarioSaida);
    f.SetSenhaSaida(Email.SenhaSaida);
    f.exec();
    confirmado = f.Confirmado();
    // Edits made in the window reach the e-mail only when confirmed; a cancel leaves every field
    // as it was.
    if (confirmado) {
      Email.Anexos = f.Anexos();
      Email.Assunto = f.Assunto();
      Email.Destinatarios = f.Destinatarios();
      Email.EMailRemetente = f.EMailRemetente();
      Email.NomeRemetente = f.NomeRemetente();
      Email.PortaServidor = f.PortaServidor();
      Email.RequerAutenticacao = f.RequerAutenticacao();
      Email.Senha = f.Senha();
      Email.ServidorSMTP = f.ServidorSMTP();
      Email.Usuario = f.Usuario();
      Email.Mensagem = LinhasDoTexto(TextoDaLista(f.Mensagem()));
      Email.ConfirmacaoLeitura = f.ConfirmacaoLeitura();
      Email.MenssagemOculta = f.MenssagemOculta();
      Email.UsuarioSaida = f.UsuarioSaida();
      Email.SenhaSaida = f.SenhaSaida();
    }
  } catch (const std::exception& e) {
    ShowBox(QStringLiteral("Erro ao abrir a janela de Confirmação de Envio !!!\n\n"
                           "Descrição :\n\"") +
                MessageOf(e) + QStringLiteral("\"."),
            BoxIcon::Critical, QStringLiteral("Erro"));
    return false;
  }
  return confirmado;
}

bool EnviarEmail(TEmail& Email) {
  // Validation throws before any window, query or connection.
  Validar(Email);
  // A declined confirmation ends the send quietly with false.
  if (Email.ExibirConfirmacao && !ConfirmarEnvio(Email)) return false;
  LongWork trabalho;
  // LongWork stays alive through the whole send, so the progress callback can keep the windows
  // painting.
  trabalho.PumpNow();
  // Only "A" chooses the external program; an empty or any other route uses libcurl.
  const bool externo = LerRota() == QLatin1String("A");
  const bool enviado =
      externo ? EnviarPeloProgramaExterno(Email) : EnviarPeloCliente(Email, trabalho);
  // Closes the route query that LerRota left open on QR_GERAL.
  if (DM_GERAL) DM_GERAL->QR_GERAL->Close();
  return enviado;
}
