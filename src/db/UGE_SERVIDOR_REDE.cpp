/*
 * Network and workstation helpers: a bounded check that a TCP port answers, the server part of a
 * database path, and the local machine's name, IPv4 address and user domain.
 * Servidor_Responde_Porta resolves the host, then tries each address in turn with a non-blocking
 * connect until one succeeds or the shared kTempoLimiteConexaoMs deadline passes. On Windows it
 * waits with select; elsewhere TryConnect waits with poll. On Windows each routine that opens
 * sockets starts and ends its own Winsock session.
 */
#include "db/UGE_SERVIDOR_REDE.h"

#include <QByteArray>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#ifndef _WIN32
// One non-blocking connect attempt bounded by the remaining time.
bool TryConnect(const addrinfo* ai, int timeoutMs) {
  // SOCK_CLOEXEC closes the socket in any child process that is started while the check runs.
  const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return false;
  const int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  bool ok = false;
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int r;
    // Retried on EINTR, so a signal does not count as a failed attempt.
    do r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    // Being writable only means the attempt finished; SO_ERROR equal to 0 tells a real connection
    // from a refused or failed one.
    if (r == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  ::close(fd);
  return ok;
}
#endif

}  // namespace

bool Servidor_Responde_Porta(const QString& host, std::uint16_t port) {
  const QByteArray name = host.trimmed().toUtf8();
  if (name.isEmpty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const QByteArray service = QByteArray::number(port);
#ifdef _WIN32
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 0), &wsa) != 0) return false;
#endif
  bool ok = false;
  if (::getaddrinfo(name.constData(), service.constData(), &hints, &list) == 0) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(kTempoLimiteConexaoMs);
    // Stops at the first address that connects, trying them in the order the resolver returns
    // them.
    for (addrinfo* ai = list; ai && !ok; ai = ai->ai_next) {
      // The budget is shared by all addresses: with 3000 ms in total and a first address that
      // takes 2000 ms, the next one gets about 1000 ms.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
#ifdef _WIN32
      SOCKET s = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
      if (s == INVALID_SOCKET) continue;
      u_long nb = 1;
      ::ioctlsocket(s, FIONBIO, &nb);
      ::connect(s, ai->ai_addr, int(ai->ai_addrlen));
      fd_set w, e;
      FD_ZERO(&w);
      FD_ZERO(&e);
      FD_SET(s, &w);
      FD_SET(s, &e);
      // Splits the remaining milliseconds into seconds and microseconds, e.g. 1250 becomes 1 s and
      // 250000 µs.
      timeval tv{long(left / 1000), long((left % 1000) * 1000)};
      // A failed connect is also reported in the except set, so success requires the socket to be
      // in the write set.
      ok = ::select(0, nullptr, &w, &e, &tv) > 0 && FD_ISSET(s, &w);
      ::closesocket(s);
#else
      ok = TryConnect(ai, int(left));
#endif
    }
    ::freeaddrinfo(list);
  }
#ifdef _WIN32
  WSACleanup();
#endif
  return ok;
}

QString Retorna_Servidor_Caminho(const QString& caminho) {
  QString servidor;
  if (!caminho.trimmed().isEmpty()) {
    // Takes the text before the first '/' or ':'. For example, "srv01:C:\dados\base.fdb" gives
    // "srv01", while "C:\dados" clears the name because a backslash follows the colon. Text with
    // no '/' or ':' is taken whole.
    for (qsizetype i = 0; i < caminho.size(); ++i) {
      const QChar c = caminho.at(i);
      if (c == QLatin1Char('/')) break;
      if (c == QLatin1Char(':')) {
        // A drive letter followed by a rooted path: a local path.
        if (i + 1 < caminho.size() && caminho.at(i + 1) == QLatin1Char('\\')) servidor.clear();
        break;
      }
      servidor += c;
    }
  }
  // A blank result, as for a local drive path, falls back to localhost.
  return servidor.trimmed().isEmpty() ? QStringLiteral("localhost") : servidor;
}

QString Retorna_Nome_Computador() {
#ifdef _WIN32
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD len = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(buf, &len)) return QString();
  return QString::fromWCharArray(buf, int(len)).trimmed();
#else
  char buf[256] = {};
  // One byte is held back, so the buffer stays terminated even when the name is truncated.
  if (::gethostname(buf, sizeof buf - 1) != 0) return QString();
  // NetBIOS names hold 15 characters; keep the host part of a dotted name.
  QString name = QString::fromLocal8Bit(buf).section(QLatin1Char('.'), 0, 0);
  return name.left(15).trimmed();
#endif
}

QString Retorna_IP_Local() {
#ifdef _WIN32
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 0), &wsa);
#endif
  QString result;
  char host[256] = {};
  if (::gethostname(host, 255) == 0) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // Only the first IPv4 address listed for the host name is used; if there is none, the result
    // is empty.
    if (::getaddrinfo(host, nullptr, &hints, &list) == 0 && list) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
      const auto* b = reinterpret_cast<const unsigned char*>(&sin->sin_addr);
      char text[16];
      // sin_addr is in network order, so b[0] is the first number of the dotted form.
      std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
      result = QString::fromLatin1(text);
      ::freeaddrinfo(list);
    }
  }
#ifdef _WIN32
  WSACleanup();
#endif
  return result;
}

QString Retorna_Dominio_Usuario() {
  // The whole name, whatever its length; undefined gives the unexpanded reference.
  if (!qEnvironmentVariableIsSet("USERDOMAIN")) return QStringLiteral("%USERDOMAIN%");
  return qEnvironmentVariable("USERDOMAIN").trimmed();
}

bool Estacao_Desenvolvedor() {
  QString d = Retorna_Dominio_Usuario();
  // Upper-cases ASCII a to z only, so the comparison ignores case just for those letters.
  for (QChar& c : d)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
  // True only when the user domain matches this fixed name exactly.
  return d == QLatin1String("ZENTRAVISTA");
}
