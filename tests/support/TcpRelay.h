#pragma once

#include <QtGlobal>
#include <memory>

class QThread;

// A TCP relay on 127.0.0.1 to a local port (the database server by default), run in a
// thread of its own so that blocking clients of the test thread get through it. Cutting it
// drops every connection and refuses new ones; restoring listens again on the same port.
// Freezing it stops carrying bytes while every connection stays open (a link gone silent);
// dropping the next reply discards the server's next answer and then cuts; dropping the reply
// to a request of a size does so for the client's next request of exactly that many bytes
// (8: a commit, an operation code and a handle, whether the wire is encrypted or not).
class TcpRelay {
 public:
  explicit TcpRelay(quint16 destino = 3050);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  quint16 Port() const { return porta_; }
  void Cut();
  void Restore();
  void Freeze();
  void DropNextReplyAndCut();
  void DropReplyToAndCut(int requestBytes);

 private:
  class Worker;
  std::unique_ptr<QThread> thread_;
  Worker* worker_;  // lives in thread_
  quint16 porta_ = 0;
};
