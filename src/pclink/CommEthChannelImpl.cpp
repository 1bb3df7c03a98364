#include "pclink/CommEthChannelImpl.h"

#include <cerrno>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

CommEthChannelImpl::CommEthChannelImpl(QObject *parent)
    : ICommChannel(parent)
    , m_timer(new QTimer(this))
    , m_telegramTimer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &CommEthChannelImpl::checkTimeout);
    m_telegramTimer->setSingleShot(true);
    connect(m_telegramTimer, &QTimer::timeout, this, &CommEthChannelImpl::telegramOverdue);
}

CommEthChannelImpl::~CommEthChannelImpl()
{
    close();
}

void CommEthChannelImpl::read()
{
    if (m_socket)
        readTelegram();
}

void CommEthChannelImpl::readTelegram()
{
    QMutexLocker lock(&m_mutex);
    while (m_socket && m_socket->bytesAvailable() > 0) {
        // Between telegrams: the next one waits while the peer does not take what it has
        // been sent.
        if (m_assembler.isEmpty() && m_socket->bytesToWrite() >= kUnsentLimit) {
            m_waitingForPeer = true;
            break;
        }
        const QByteArray chunk = m_socket->read(m_assembler.needed());
        m_assembler.feed(chunk.constData(), chunk.size());
        m_idle = false;
        if (!m_assembler.complete()) {
            if (!m_assembler.isEmpty() && !m_telegramTimer->isActive())
                m_telegramTimer->start(m_telegramTimeoutMs);
        } else {
            m_telegramTimer->stop();
            const QByteArray telegram = m_assembler.take();
            // The receiver may end the connection (and with it this socket) while it runs.
            lock.unlock();
            emit readSignal(telegram);
            lock.relock();
        }
    }
}

void CommEthChannelImpl::write(QByteArray telegram)
{
    if (m_socket)
        m_socket->write(telegram);
}

void CommEthChannelImpl::open()
{
    m_assembler.reset();
    if (m_socket) {
        // Unread bytes of a peer stay in the network, not in this process.
        m_socket->setReadBufferSize(kReadBufferSize);
        connect(m_socket, &QTcpSocket::readyRead, this, &CommEthChannelImpl::readRequest);
        connect(m_socket, &QTcpSocket::disconnected, this, &CommEthChannelImpl::disconnectRequest);
        connect(m_socket, &QTcpSocket::bytesWritten, this, &CommEthChannelImpl::peerTookBytes);
    }
    m_idle = false;
    m_systemQueued = 0;
    m_timer->start(m_inactivityMs);
}

void CommEthChannelImpl::close()
{
    m_timer->stop();
    m_telegramTimer->stop();
    // Once: the socket is given up here and never touched again.
    QTcpSocket *socket = m_socket.data();
    m_socket = nullptr;
    if (!socket)
        return;
    socket->disconnect();
    socket->close();
    socket->deleteLater();
}

bool CommEthChannelImpl::isLive()
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const qintptr fd = m_socket->socketDescriptor();
    if (fd < 0)
        return false;
    char byte;
    const ssize_t got = ::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0)
        return false; // the peer closed its side
    // Nothing waiting is a quiet live connection; a reset or any other failure is not.
    return got > 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

void CommEthChannelImpl::flush()
{
    if (m_socket)
        m_socket->flush();
}

qint64 CommEthChannelImpl::unsentBytes() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void CommEthChannelImpl::peerTookBytes()
{
    // A peer taking a long transfer sends nothing meanwhile, yet it is not silent.
    m_idle = false;
    // A transfer refills first; only what it leaves decides whether telegrams are read on.
    emit sendProgress();
    if (m_waitingForPeer && unsentBytes() < kUnsentLimit) {
        m_waitingForPeer = false;
        // From the event loop: never inside the telegram being worked.
        QMetaObject::invokeMethod(this, &CommEthChannelImpl::read, Qt::QueuedConnection);
    }
}

void CommEthChannelImpl::telegramOverdue()
{
    if (!m_assembler.isEmpty())
        disconnectRequest();
}

void CommEthChannelImpl::readRequest()
{
    // Data from the peer, even when it waits unread: the connection is not idle.
    m_idle = false;
    read();
}

void CommEthChannelImpl::disconnectRequest()
{
    emit disconnectSignal();
}

int CommEthChannelImpl::systemQueued() const
{
    const qintptr fd = m_socket ? m_socket->socketDescriptor() : -1;
    int queued = 0;
    if (fd < 0 || ::ioctl(int(fd), SIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

void CommEthChannelImpl::checkTimeout()
{
    // The end of a long transfer leaves the program long before the peer has it: the system
    // holds it and sends it as the peer takes it. A peer reading it sends nothing and the
    // program writes nothing, yet the peer is not silent while what waits for it shrinks.
    const int queued = systemQueued();
    if (queued > 0 && queued != m_systemQueued)
        m_idle = false;
    m_systemQueued = queued;
    if (m_idle) {
        disconnectRequest();
        return;
    }
    m_idle = true;
    m_timer->start(m_inactivityMs);
}
