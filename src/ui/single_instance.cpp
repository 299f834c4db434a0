/*
 * Decides at start-up whether this process is the one running instance and relays later starts'
 * requests to it. A probe connection that succeeds means another instance listens: this process
 * writes a Raise message, plus a Paths message when given paths, and reports that it is not
 * primary. Otherwise it listens on the name, removing a stale socket when listening fails. Each
 * incoming connection gets its own message reader, which is fed bytes as they arrive and turned
 * into signals.
 */
#include "ui/single_instance.h"

#include <QLocalSocket>
#include <memory>

#include "core/instance_message.h"

namespace zd::ui {

SingleInstance::SingleInstance(QString socketName, QObject* parent)
    : QObject(parent), name_(std::move(socketName)) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

bool SingleInstance::tryBecomePrimary(const QString& paths) {
  QLocalSocket probe;
  probe.connectToServer(name_);
  // Waiting up to one second for an answer tells a live instance from a name nobody serves.
  if (probe.waitForConnected(1000)) {
    std::string out = EncodeInstanceMessage({InstanceMessageKind::Raise, {}});
    if (!paths.isEmpty())
      out += EncodeInstanceMessage({InstanceMessageKind::Paths, paths.toStdString()});
    probe.write(out.data(), static_cast<qint64>(out.size()));
    probe.waitForBytesWritten(1000);
    probe.disconnectFromServer();
    return false;
  }
  // Nobody answers: a socket left by a crashed instance is removed before listening.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name_)) {
    QLocalServer::removeServer(name_);
    server_.listen(name_);
  }
  return true;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket* sock = server_.nextPendingConnection()) {
    // One reader per connection, kept alive by the lambda, buffers partial messages between reads.
    auto reader = std::make_shared<InstanceMessageReader>();
    connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
    connect(sock, &QLocalSocket::readyRead, this, [this, sock, reader] {
      QByteArray data = sock->readAll();
      reader->feed(std::string_view(data.constData(), static_cast<size_t>(data.size())));
      try {
        // Each complete message is emitted in the order received; an incomplete one waits for more
        // bytes.
        while (auto m = reader->next()) {
          if (m->kind == InstanceMessageKind::Raise)
            emit raiseRequested();
          else
            emit pathsReceived(QString::fromStdString(m->text));
        }
      } catch (const std::exception&) {
        sock->abort();  // a malformed stream is dropped, the program goes on
      }
    });
  }
}

}  // namespace zd::ui
