#include "platform/LineServer.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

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
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (buffer.size() > kMaxLine && buffer.indexOf('\n') < 0) {
        socket->write("error line too long\n");
        buffer.clear();
        return;
    }
    int end;
    while ((end = buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(buffer.left(end)).trimmed();
        buffer.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        socket->write(m_handler(line, socket));
        socket->flush();
    }
}

} // namespace platform
