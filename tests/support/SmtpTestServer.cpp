/*
 * Runs an external SMTP server script under python3 and reads back what it received. The
 * constructor builds the command line from Options, making a self-signed certificate first when
 * TLS is wanted, then blocks until a READY line gives the port. The server stores each message as
 * a .json envelope beside a .eml body, plus a command log, which Messages, Commands and
 * WaitForMessages read. Under Wine, paths are converted, and readiness and shutdown go through
 * files.
 */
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

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Debian's modules are only visible to Debian's interpreter.
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kOpenssl = QStringLiteral("/usr/bin/openssl");

// The server and openssl are Debian's programs: a Windows build of the tests reaches them
// only under Wine, which starts Linux programs too but gives them our paths unconverted.
QString ForServer(const QString& path) {
#ifdef Q_OS_WIN
  using UnixName = char*(CDECL*)(LPCWSTR);
  // Looked up once. The function exists only in Wine's kernel32, so elsewhere the pointer is null
  // and paths pass through unchanged.
  static const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (!unixName) return path;
  char* name = unixName(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()));
  if (!name) return path;
  const QString out = QString::fromLocal8Bit(name);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
#else
  return path;
#endif
}

// The script path comes from a compile-time macro.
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
  // Tls::None, or any value outside the enum, gives none.
  return QStringLiteral("none");
}

}  // namespace

bool SmtpTestServer::MakeCertificate(const QString& folder, const QString& host) {
  QProcess openssl;
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(kOpenssl,
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), ForServer(folder + QStringLiteral("/key.pem")),
                 QStringLiteral("-out"), ForServer(folder + QStringLiteral("/cert.pem")),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=") + host, QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1,DNS:") + host});
#ifdef Q_OS_WIN
  // Wine tells a Windows program nothing of a Linux program's end: the finished files do.
  const auto completo = [&folder](const char* nome, const char* fim) {
    QFile f(folder + u'/' + QLatin1String(nome));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(fim);
  };
  // Succeeds only once both PEM files hold their closing lines, so a partly written file does not
  // count as done.
  if (QTest::qWaitFor(
          [&] {
            return completo("key.pem", "-----END PRIVATE KEY-----") &&
                   completo("cert.pem", "-----END CERTIFICATE-----");
          },
          30000))
    return true;
  qWarning("openssl: %s", openssl.readAll().constData());
  return false;
#else
  // A timeout or a non-zero exit prints openssl's merged output and fails.
  if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
    qWarning("openssl: %s", openssl.readAll().constData());
    return false;
  }
  return true;
#endif
}

SmtpTestServer::SmtpTestServer(const Options& options) {
  const Tls tls = options.tls;
  // qFatal ends the test program, so a server that cannot start stops the run instead of leaving
  // tests to connect to nothing.
  if (!dir_.isValid()) qFatal("SmtpTestServer: no temporary folder");
  const QString mensagens = dir_.filePath(QStringLiteral("mensagens"));
  QDir().mkpath(mensagens);
  QStringList args{ForServer(Script()),
                   QStringLiteral("--dir"),
                   ForServer(mensagens),
                   QStringLiteral("--tls"),
                   TlsArg(tls),
                   QStringLiteral("--mechanisms"),
                   options.mechanisms.join(QLatin1Char(',')),
                   QStringLiteral("--address"),
                   options.address};
  if (tls != Tls::None) {
    // The certificate goes in the folder's root, where CaFile also looks for cert.pem.
    if (!MakeCertificate(dir_.path(), options.host)) qFatal("SmtpTestServer: no certificate");
    args << QStringLiteral("--cert") << ForServer(dir_.filePath(QStringLiteral("cert.pem")))
         << QStringLiteral("--key") << ForServer(dir_.filePath(QStringLiteral("key.pem")));
  }
  if (!options.user.isEmpty())
    args << QStringLiteral("--user") << options.user << QStringLiteral("--password")
         << options.password;
  if (options.dropFirst) args << QStringLiteral("--drop-first");
  if (!options.offerAuth) args << QStringLiteral("--no-auth");
#ifdef Q_OS_WIN
  // Under Wine the server shares no pipes with us: its port and its end go through files.
  args << QStringLiteral("--control") << ForServer(dir_.path());
  // startDetached keeps no handle to the process, so the destructor stops it through a file
  // instead.
  if (!QProcess::startDetached(kPython, args))
    qFatal("SmtpTestServer: %s not started", qPrintable(kPython));
  QFile pronto(dir_.filePath(QStringLiteral("ready")));
  (void)QTest::qWaitFor([&pronto] { return pronto.exists(); }, 20000);
  const QByteArray linha = pronto.open(QIODevice::ReadOnly) ? pronto.readLine() : QByteArray();
  if (!linha.startsWith("READY "))
    qFatal("SmtpTestServer: the server did not start (%s)", linha.constData());
#else
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(kPython, args);
  if (!process_.waitForStarted(10000))
    qFatal("SmtpTestServer: %s not started", qPrintable(kPython));
  QDeadlineTimer prazo(20000);
  // Waits until a whole line is available or the 20 s deadline passes, waiting at least 1 ms per
  // round.
  while (!process_.canReadLine() && !prazo.hasExpired())
    process_.waitForReadyRead(int(std::max<qint64>(1, prazo.remainingTime())));
  const QByteArray linha = process_.readLine();
  if (!linha.startsWith("READY "))
    qFatal("SmtpTestServer: the server did not start (%s; %s)", linha.constData(),
           qPrintable(process_.errorString()));
#endif
  // The port follows the six characters of "READY ", so READY 2525 gives 2525.
  port_ = quint16(linha.mid(6).trimmed().toUInt());
}

SmtpTestServer::~SmtpTestServer() {
#ifdef Q_OS_WIN
  // An empty stop file asks the server to end. It counts as stopped once it removes the ready
  // file, or after 5 s.
  QFile parar(dir_.filePath(QStringLiteral("stop")));
  (void)parar.open(QIODevice::WriteOnly);
  parar.close();
  const QString pronto = dir_.filePath(QStringLiteral("ready"));
  (void)QTest::qWaitFor([&pronto] { return !QFile::exists(pronto); }, 5000);
#else
  // The server ends when its standard input closes.
  process_.closeWriteChannel();
  // Killed if it has not ended within 5 s, then waited on again before the QProcess goes away.
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
#endif
}

QString SmtpTestServer::CaFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }

QList<SmtpTestServer::Message> SmtpTestServer::Messages() const {
  QList<Message> lista;
  const QDir pasta(dir_.filePath(QStringLiteral("mensagens")));
  // Sorted by name, so message order follows the server's file names.
  const QStringList nomes = pasta.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  for (const QString& nome : nomes) {
    QFile json(pasta.filePath(nome));
    // The .eml shares the .json name minus its five-character suffix, and a pair missing either
    // file is skipped.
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
  // One command per line, with empty lines dropped. A missing file gives an empty list.
  return QString::fromLatin1(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Polls Messages until count arrive. On timeout it returns whatever was found, so callers must
// check the size themselves.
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
