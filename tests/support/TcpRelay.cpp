#include "TcpRelay.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

class TcpRelay::Worker : public QObject {
 public:
  explicit Worker(quint16 destino) : destino_(destino) {}

  // The server is created once and reused, so Restore listens with the same object. Port 0 lets
  // the system pick a free port, and the constructor keeps the port it returns.
  quint16 Listen(quint16 porta) {
    if (!server_) {
      server_ = new QTcpServer(this);
      connect(server_, &QTcpServer::newConnection, this, &Worker::Accept);
    }
    if (!server_->listen(QHostAddress::LocalHost, porta)) qFatal("TcpRelay: cannot listen");
    return server_->serverPort();
  }

  // While set, the readyRead handlers return without reading, so the bytes stay buffered in the
  // sockets. Cut clears this flag.
  bool congelado_ = false;
  // When set, the next chunk read from the server side is not forwarded and the relay cuts
  // instead.
  bool descartar_ = false;
  qsizetype tamanho_ = 0;  // the size of the request whose answer is to be dropped

  // Both flags are cleared so that a later Restore starts clean. findChildren finds the client
  // sockets, which Accept reparents, and the server-side sockets. Cut can run inside one of these
  // sockets' readyRead handlers, so they are freed with deleteLater.
  void Cut() {
    congelado_ = descartar_ = false;
    server_->close();
    const auto sockets = findChildren<QTcpSocket*>();
    for (QTcpSocket* s : sockets) {
      s->abort();
      s->deleteLater();
    }
  }

 private:
  void Accept() {
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket* cliente = server_->nextPendingConnection()) {
      // With this parent, Cut's findChildren reaches the socket, and the socket is freed along
      // with the Worker.
      cliente->setParent(this);
      auto* servidor = new QTcpSocket(this);
      // Bytes written while connecting are sent once connected.
      auto passa = [this](QTcpSocket* de, QTcpSocket* para, bool resposta) {
        // Connecting in the target socket's context makes the handler go away when that socket is
        // deleted.
        connect(de, &QTcpSocket::readyRead, para, [this, de, para, resposta] {
          if (congelado_) return;  // the bytes wait in the socket, unread
          const QByteArray dados = de->readAll();
          // The match is on the size of one read. For example, with DropReplyToAndCut(8) an 8-byte
          // read from the client arms descartar_, and the server's next read is dropped and the
          // relay cut. A request split over two reads, or joined with another, does not match.
          if (!resposta && tamanho_ && dados.size() == tamanho_) {
            tamanho_ = 0;
            descartar_ = true;
          }
          if (resposta && descartar_) {
            descartar_ = false;
            Cut();
            return;
          }
          para->write(dados);
        });
        connect(de, &QTcpSocket::disconnected, para, [para] { para->disconnectFromHost(); });
        connect(de, &QTcpSocket::errorOccurred, para, [para] { para->abort(); });
      };
      passa(cliente, servidor, false);
      passa(servidor, cliente, true);
      // The connection is made asynchronously, and anything the client already sent before the
      // handlers existed is forwarded next.
      servidor->connectToHost(QHostAddress::LocalHost, destino_);
      if (cliente->bytesAvailable() > 0) servidor->write(cliente->readAll());
    }
  }

  quint16 destino_;
  QTcpServer* server_ = nullptr;
};

// The thread must be running before the blocking call, because the lambda runs on its event loop.
// porta_ is written on the worker thread and can be read once the call returns.
TcpRelay::TcpRelay(quint16 destino)
    : thread_(std::make_unique<QThread>()), worker_(new Worker(destino)) {
  worker_->moveToThread(thread_.get());
  thread_->start();
  QMetaObject::invokeMethod(
      worker_, [this] { porta_ = worker_->Listen(0); }, Qt::BlockingQueuedConnection);
}

// The Worker is deleted on its own thread, and its server and sockets go with it as children. The
// thread is stopped only after that.
TcpRelay::~TcpRelay() {
  QMetaObject::invokeMethod(
      worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

void TcpRelay::Cut() {
  QMetaObject::invokeMethod(
      worker_, [this] { worker_->Cut(); }, Qt::BlockingQueuedConnection);
}

// Listen ends the program with qFatal if the port has been taken in the meantime.
void TcpRelay::Restore() {
  QMetaObject::invokeMethod(
      worker_, [this] { worker_->Listen(porta_); }, Qt::BlockingQueuedConnection);
}

void TcpRelay::Freeze() {
  QMetaObject::invokeMethod(
      worker_, [this] { worker_->congelado_ = true; }, Qt::BlockingQueuedConnection);
}

// The next server chunk is dropped and the relay cut, whatever request that chunk answers.
void TcpRelay::DropNextReplyAndCut() {
  QMetaObject::invokeMethod(
      worker_, [this] { worker_->descartar_ = true; }, Qt::BlockingQueuedConnection);
}

void TcpRelay::DropReplyToAndCut(int requestBytes) {
  QMetaObject::invokeMethod(
      worker_, [this, requestBytes] { worker_->tamanho_ = requestBytes; },
      Qt::BlockingQueuedConnection);
}
