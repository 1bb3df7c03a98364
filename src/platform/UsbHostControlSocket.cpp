/*
 * Answers simulated USB host commands through a line server that is created and deleted on a
 * thread owned by this object. Blocking calls through a context object living on that thread carry
 * the work over.
 */
#include "platform/UsbHostControlSocket.h"

#include "platform/LineServer.h"
#include "platform/SimulatedUsbHost.h"

#include <QStringList>
#include <QThread>

namespace platform {

namespace {

QByteArray answer(const QString &line)
{
    QStringList lines;
    const QString status = SimulatedUsbHost::instance().command(line, &lines);
    return LineServer::reply(lines, status);
}

} // namespace

UsbHostControlSocket::UsbHostControlSocket(const QString &path)
    : m_thread(new QThread)
    , m_context(new QObject)
{
    m_thread->setObjectName(QStringLiteral("USB Host Simulator"));
    m_context->moveToThread(m_thread);
    m_thread->start();
    // Blocks until the server exists, so m_listening is set before the constructor returns.
    QMetaObject::invokeMethod(
        m_context,
        [this, path] {
            m_server = new LineServer(path, [](const QString &line, QLocalSocket *) { return answer(line); });
            m_listening = m_server->isListening();
        },
        Qt::BlockingQueuedConnection);
}

UsbHostControlSocket::~UsbHostControlSocket()
{
    // The server is deleted while its event loop still runs; the context goes only after wait(),
    // when the thread has ended.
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
