#pragma once

#include <QString>

// A TCP port on a loopback address, bound but never listening, held while the object lives:
// every connection to it is refused whatever else runs on the machine.
class ClosedPort {
 public:
  // port 0: any free port of 127.0.0.1. A given port (a server's fixed one): the first
  // address from 127.0.0.2 on where nothing holds it. Ends the test program (qFatal) when
  // none is free.
  explicit ClosedPort(quint16 port = 0);
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  const QString& Host() const { return host_; }
  quint16 Port() const { return port_; }

 private:
  qintptr fd_ = -1;  // the socket, of either platform
  QString host_;
  quint16 port_ = 0;
};
