#include "ClosedPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>

ClosedPort::ClosedPort(quint16 port) {
  for (int last = port == 0 ? 1 : 2; last < 255; ++last) {
    const QString host = QStringLiteral("127.0.0.%1").arg(last);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(0x7F000000u | unsigned(last));
    socklen_t size = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
      fd_ = fd;
      host_ = host;
      port_ = ntohs(a.sin_port);
      return;
    }
    ::close(fd);
  }
  qFatal("ClosedPort: no loopback address where port %u is free", unsigned(port));
}

ClosedPort::~ClosedPort() {
  if (fd_ >= 0) ::close(fd_);
}
