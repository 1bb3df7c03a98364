#include "platform/UsbHostControlSocket.h"

#include "platform/SimulatedUsbHost.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace platform {

namespace {
constexpr int kMaxLine = 4 << 20;
}

// Reads command lines from the connections of a local server and answers each.
class LineServer : public QObject
{
public:
    explicit LineServer(const QString &path)
        : m_server(new QLocalServer(this))
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QLocalServer::removeServer(path); // a socket file left by a program that died
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        m_server->listen(path);
        connect(m_server, &QLocalServer::newConnection, this, &LineServer::onNewConnection);
    }

    bool isListening() const { return m_server->isListening(); }

private:
    void onNewConnection()
    {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void onReadyRead(QLocalSocket *socket)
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
            QStringList lines;
            const QString status = SimulatedUsbHost::instance().command(line, &lines);
            QByteArray reply;
            for (const QString &l : lines)
                reply += l.toUtf8() + '\n';
            reply += status.toUtf8() + '\n';
            socket->write(reply);
            socket->flush();
        }
    }

    QLocalServer *m_server;
    QHash<QLocalSocket *, QByteArray> m_buffers;
};

UsbHostControlSocket::UsbHostControlSocket(const QString &path)
    : m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(QStringLiteral("USB Host Simulator"));
    m_context->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_context,
        [this, path] {
            m_server = new LineServer(path);
            m_listening = m_server->isListening();
        },
        Qt::BlockingQueuedConnection);
}

UsbHostControlSocket::~UsbHostControlSocket()
{
    QMetaObject::invokeMethod(
        m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

bool UsbHostControlSocket::isListening() const
{
    return m_listening;
}

} // namespace platform
