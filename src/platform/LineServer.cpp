#include "platform/LineServer.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace platform {

namespace {
constexpr int kMaxLine = 4 << 20;
}

LineServer::LineServer(const QString &path, Handler handler, QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
    , m_handler(std::move(handler))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLocalServer::removeServer(path); // a socket file left by a program that died
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(path);
    connect(m_server, &QLocalServer::newConnection, this, &LineServer::onNewConnection);
}

LineServer::~LineServer()
{
    m_server->close();
}

bool LineServer::isListening() const
{
    return m_server->isListening();
}

QByteArray LineServer::reply(const QStringList &lines, const QString &status)
{
    QByteArray out;
    for (const QString &l : lines)
        out += l.toUtf8() + '\n';
    return out + status.toUtf8() + '\n';
}

void LineServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LineServer::onReadyRead(QLocalSocket *socket)
{
    // The pending bytes are taken out of the map for the handler's time: a write into a socket
    // the client closed ends the connection at once, and its disconnect handler drops the entry
    // (and may have the socket deleted) while the lines are still being worked.
    const auto found = m_buffers.find(socket);
    if (found == m_buffers.end())
        return;
    QByteArray buffer = std::move(found.value()) + socket->readAll();
    found.value().clear();
    const QPointer<QLocalSocket> client(socket);
    if (buffer.size() > kMaxLine && buffer.indexOf('\n') < 0) {
        socket->write("error line too long\n");
        return;
    }
    int end;
    while ((end = buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(buffer.left(end)).trimmed();
        buffer.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        // A client that sent its commands and left still has them done.
        const QByteArray answer = m_handler(line, client.data());
        if (client && client->state() == QLocalSocket::ConnectedState) {
            client->write(answer);
            client->flush();
        }
    }
    if (client && m_buffers.contains(client.data()))
        m_buffers[client.data()] = buffer;
}

} // namespace platform
