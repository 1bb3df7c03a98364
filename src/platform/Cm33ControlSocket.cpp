#include "platform/Cm33ControlSocket.h"

#include "platform/SimulatedCm33.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace platform {

namespace {
constexpr int kMaxLine = 1 << 20;
}

Cm33ControlSocket::Cm33ControlSocket(SimulatedCm33 *simulator, const QString &path, QObject *parent)
    : QObject(parent)
    , m_simulator(simulator)
    , m_server(new QLocalServer(this))
    , m_path(path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLocalServer::removeServer(path); // a socket file left by a program that died
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(path);
    connect(m_server, &QLocalServer::newConnection, this, &Cm33ControlSocket::onNewConnection);
}

Cm33ControlSocket::~Cm33ControlSocket()
{
    m_server->close();
}

bool Cm33ControlSocket::isListening() const
{
    return m_server->isListening();
}

void Cm33ControlSocket::onNewConnection()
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

void Cm33ControlSocket::onReadyRead(QLocalSocket *socket)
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
        QByteArray reply;
        if (line.compare(QLatin1String("watch"), Qt::CaseInsensitive) == 0) {
            connect(m_simulator, &SimulatedCm33::hostMessage, socket,
                    [socket](quint32 src, quint32 dst, const QByteArray &bytes) {
                        socket->write(QStringLiteral("frame %1 %2 ").arg(src).arg(dst).toLatin1()
                                      + bytes.toHex() + '\n');
                        socket->flush();
                    });
            reply = "ok\n";
        } else {
            QStringList extra;
            const QString status = m_simulator->runCommand(line, &extra);
            for (const QString &l : extra)
                reply += l.toUtf8() + '\n';
            reply += status.toUtf8() + '\n';
        }
        socket->write(reply);
        socket->flush();
    }
}

} // namespace platform
