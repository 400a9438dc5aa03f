#include "SmtpTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <algorithm>

namespace {

// Debian's modules are only visible to Debian's interpreter.
const QString kPython = QStringLiteral("/usr/bin/python3");

QString Script() { return QStringLiteral(QUENAR_SMTP_SERVER_SCRIPT); }

QString TlsArg(SmtpTestServer::Tls tls) {
  switch (tls) {
    case SmtpTestServer::Tls::Implicit:
      return QStringLiteral("implicit");
    case SmtpTestServer::Tls::StartTls:
      return QStringLiteral("starttls");
    case SmtpTestServer::Tls::None:
      break;
  }
  return QStringLiteral("none");
}

}  // namespace

bool SmtpTestServer::MakeCertificate(const QString& folder, const QString& host) {
  QProcess openssl;
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(
      QStringLiteral("openssl"),
      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
       QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"), QStringLiteral("-out"),
       folder + QStringLiteral("/cert.pem"), QStringLiteral("-days"), QStringLiteral("2"),
       QStringLiteral("-subj"), QStringLiteral("/CN=") + host, QStringLiteral("-addext"),
       QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1,DNS:") + host});
  if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
    qWarning("openssl: %s", openssl.readAll().constData());
    return false;
  }
  return true;
}

SmtpTestServer::SmtpTestServer(const Options& options) {
  const Tls tls = options.tls;
  if (!dir_.isValid()) qFatal("SmtpTestServer: no temporary folder");
  const QString mensagens = dir_.filePath(QStringLiteral("mensagens"));
  QDir().mkpath(mensagens);
  QStringList args{Script(),
                   QStringLiteral("--dir"),
                   mensagens,
                   QStringLiteral("--tls"),
                   TlsArg(tls),
                   QStringLiteral("--mechanisms"),
                   options.mechanisms.join(QLatin1Char(',')),
                   QStringLiteral("--address"),
                   options.address};
  if (tls != Tls::None) {
    if (!MakeCertificate(dir_.path(), options.host)) qFatal("SmtpTestServer: no certificate");
    args << QStringLiteral("--cert") << dir_.filePath(QStringLiteral("cert.pem"))
         << QStringLiteral("--key") << dir_.filePath(QStringLiteral("key.pem"));
  }
  if (!options.user.isEmpty())
    args << QStringLiteral("--user") << options.user << QStringLiteral("--password")
         << options.password;
  if (options.dropFirst) args << QStringLiteral("--drop-first");
  if (!options.offerAuth) args << QStringLiteral("--no-auth");
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(kPython, args);
  if (!process_.waitForStarted(10000))
    qFatal("SmtpTestServer: %s not started", qPrintable(kPython));
  QDeadlineTimer prazo(20000);
  while (!process_.canReadLine() && !prazo.hasExpired())
    process_.waitForReadyRead(int(std::max<qint64>(1, prazo.remainingTime())));
  const QByteArray linha = process_.readLine();
  if (!linha.startsWith("READY "))
    qFatal("SmtpTestServer: the server did not start (%s; %s)", linha.constData(),
           qPrintable(process_.errorString()));
  port_ = quint16(linha.mid(6).trimmed().toUInt());
}

SmtpTestServer::~SmtpTestServer() {
  // The server ends when its standard input closes.
  process_.closeWriteChannel();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QString SmtpTestServer::CaFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }

QList<SmtpTestServer::Message> SmtpTestServer::Messages() const {
  QList<Message> lista;
  const QDir pasta(dir_.filePath(QStringLiteral("mensagens")));
  const QStringList nomes = pasta.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  for (const QString& nome : nomes) {
    QFile json(pasta.filePath(nome));
    QFile eml(pasta.filePath(nome.chopped(5) + QStringLiteral(".eml")));
    if (!json.open(QIODevice::ReadOnly) || !eml.open(QIODevice::ReadOnly)) continue;
    const QJsonObject o = QJsonDocument::fromJson(json.readAll()).object();
    Message m;
    m.mailFrom = o.value(QStringLiteral("mail_from")).toString();
    for (const QJsonValue& r : o.value(QStringLiteral("rcpt_tos")).toArray())
      m.rcptTo << r.toString();
    m.authMechanism = o.value(QStringLiteral("auth_mechanism")).toString();
    m.authLogin = o.value(QStringLiteral("auth_login")).toString();
    m.tls = o.value(QStringLiteral("tls")).toBool();
    m.data = eml.readAll();
    lista << m;
  }
  return lista;
}

QStringList SmtpTestServer::Commands() const {
  QFile f(dir_.filePath(QStringLiteral("mensagens/commands.txt")));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QList<SmtpTestServer::Message> SmtpTestServer::WaitForMessages(int count, int timeoutMs) const {
  QList<Message> lista = Messages();
  (void)QTest::qWaitFor(
      [&] {
        lista = Messages();
        return lista.size() >= count;
      },
      timeoutMs);
  return lista;
}
