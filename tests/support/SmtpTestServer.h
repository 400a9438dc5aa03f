#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real SMTP server on loopback for one test: Debian's aiosmtpd under /usr/bin/python3,
// on a free port of 127.0.0.1, with a self-signed certificate for "localhost" and
// 127.0.0.1 made with openssl when the server starts. Stopped when the object goes.
//
//   SmtpTestServer smtp(SmtpTestServer::Tls::StartTls, "u", "p");
//   ... send to 127.0.0.1:smtp.Port(), trusting smtp.CaFile() ...
//   QList<SmtpTestServer::Message> got = smtp.WaitForMessages(1);
class SmtpTestServer {
 public:
  enum class Tls { None, Implicit, StartTls };

  // One message as the server received it.
  struct Message {
    QString mailFrom;
    QStringList rcptTo;
    QString authMechanism;  // empty when the session did not authenticate
    QString authLogin;
    bool tls = false;  // the session was encrypted when the message arrived
    QByteArray data;   // the bytes after DATA, headers included
  };

  // tls: Implicit encrypts from the first byte; StartTls offers STARTTLS and takes AUTH only
  // after it. When user is not empty AUTH is required and only user and password pass.
  // mechanisms: which of CRAM-MD5, LOGIN and PLAIN the server offers. host: the name the
  // certificate is for besides localhost and 127.0.0.1 (a client redirected to the loopback
  // keeps its name).
  // dropFirst: the first connection is closed as soon as it is accepted.
  // offerAuth false: no AUTH in any EHLO reply. address: "::1" listens on the IPv6 loopback.
  // Ends the test program (qFatal) when the server cannot start.
  struct Options {
    Tls tls = Tls::None;
    QString user;
    QString password;
    QStringList mechanisms{QStringLiteral("LOGIN"), QStringLiteral("PLAIN")};
    QString host = QStringLiteral("localhost");
    bool dropFirst = false;
    bool offerAuth = true;
    QString address = QStringLiteral("127.0.0.1");
  };
  explicit SmtpTestServer(const Options& options);
  explicit SmtpTestServer(Tls tls = Tls::None, const QString& user = {},
                          const QString& password = {},
                          const QStringList& mechanisms = {QStringLiteral("LOGIN"),
                                                           QStringLiteral("PLAIN")},
                          const QString& host = QStringLiteral("localhost"), bool dropFirst = false)
      : SmtpTestServer(Options{tls, user, password, mechanisms, host, dropFirst}) {}
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  quint16 Port() const { return port_; }
  // The server's certificate (PEM): give it to the client as its CA file.
  QString CaFile() const;
  // The messages stored so far, in order of arrival.
  QList<Message> Messages() const;
  // The verbs of the commands received so far ("EHLO", "STARTTLS", "AUTH", "MAIL"...), in
  // order, over all connections.
  QStringList Commands() const;
  // Waits until at least count messages arrived (or timeoutMs passed), then returns them.
  QList<Message> WaitForMessages(int count, int timeoutMs = 10000) const;

  // A fresh self-signed certificate and key for "localhost", 127.0.0.1 and host in folder
  // (cert.pem, key.pem).
  static bool MakeCertificate(const QString& folder,
                              const QString& host = QStringLiteral("localhost"));

 private:
  QTemporaryDir dir_;
  QProcess process_;
  quint16 port_ = 0;
};
