/*
 * Reserves a loopback TCP port by binding a socket that never listens, so connections to it are
 * refused while the object lives. The helpers hide the platform split. On Windows each Open starts
 * Winsock and each Close ends it, so the two calls stay paired.
 */
#include "ClosedPort.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
using Socket = SOCKET;
using SockLen = int;
const Socket kNone = INVALID_SOCKET;
Socket Open() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return kNone;
  const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == kNone) WSACleanup();
  return s;
}
void Close(Socket s) {
  ::closesocket(s);
  WSACleanup();
}
#else
using Socket = int;
using SockLen = socklen_t;
const Socket kNone = -1;
Socket Open() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
void Close(Socket s) { ::close(s); }
#endif

}  // namespace

ClosedPort::ClosedPort(quint16 port) {
  for (int last = port == 0 ? 1 : 2; last < 255; ++last) {
    const QString host = QStringLiteral("127.0.0.%1").arg(last);
    const Socket fd = Open();
    if (fd == kNone) break;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // Builds 127.0.0.last in host order, so last 3 gives 0x7F000003, then converts it to network
    // order.
    a.sin_addr.s_addr = htonl(0x7F000000u | unsigned(last));
    SockLen size = sizeof a;
    // getsockname reads back the port the system picked when port was 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
      fd_ = qintptr(fd);
      host_ = host;
      port_ = ntohs(a.sin_port);
      return;
    }
    Close(fd);
  }
  qFatal("ClosedPort: no loopback address where port %u is free", unsigned(port));
}

ClosedPort::~ClosedPort() {
  if (fd_ != qintptr(kNone)) Close(Socket(fd_));
}
