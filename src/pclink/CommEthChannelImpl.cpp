#include "pclink/CommEthChannelImpl.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <linux/sockios.h>
#include <linux/tcp.h> // the kernel's tcp_info: the C library's lacks the peer's window
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

CommEthChannelImpl::CommEthChannelImpl(QObject *parent)
    : ICommChannel(parent)
    , m_timer(new QTimer(this))
    , m_telegramTimer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setObjectName(QStringLiteral("inactivity"));
    connect(m_timer, &QTimer::timeout, this, &CommEthChannelImpl::checkTimeout);
    m_telegramTimer->setSingleShot(true);
    connect(m_telegramTimer, &QTimer::timeout, this, &CommEthChannelImpl::telegramOverdue);
}

CommEthChannelImpl::~CommEthChannelImpl()
{
    close();
}

void CommEthChannelImpl::setInactivityTick(int ms)
{
    m_inactivityMs = ms;
    if (m_timer->isActive())
        m_timer->start(ms);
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
    m_systemReceived = 0;
    m_stalledTicks = 0;
    m_peerBuffer = 0;
    m_peerAcked = 0;
    m_timer->start(m_inactivityMs);
    // A socket that waited for the link may hold telegrams already (their readyRead has passed),
    // or even its end.
    QMetaObject::invokeMethod(this, &CommEthChannelImpl::readWhatCameBefore, Qt::QueuedConnection);
}

void CommEthChannelImpl::readWhatCameBefore()
{
    read();
    if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
        disconnectRequest();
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

namespace {
constexpr uint8_t kTcpEstablished = 1; // the kernel's TCP_ESTABLISHED

// A kernel older than a field leaves it out (and zero here): size tells which came.
bool tcpInfoOf(const QTcpSocket *socket, tcp_info &info, socklen_t *got = nullptr)
{
    const qintptr fd = socket ? socket->socketDescriptor() : -1;
    socklen_t size = sizeof info;
    info = tcp_info{};
    const bool ok = fd >= 0 && ::getsockopt(int(fd), IPPROTO_TCP, TCP_INFO, &info, &size) == 0;
    if (got)
        *got = ok ? size : 0;
    return ok;
}
}

bool CommEthChannelImpl::tcpInfo(tcp_info &info) const
{
    return tcpInfoOf(m_socket.data(), info);
}

bool CommEthChannelImpl::isLive()
{
    return socketIsLive(m_socket.data());
}

bool CommEthChannelImpl::socketIsLive(QTcpSocket *socket)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // The connection's own state: a peer that closed (or reset) is gone also while what it
    // sent before is still unread here.
    tcp_info info;
    if (tcpInfoOf(socket, info))
        return info.tcpi_state == kTcpEstablished;
    const qintptr fd = socket->socketDescriptor();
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
    notePeerBuffer();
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

int CommEthChannelImpl::systemQueue(unsigned long request) const
{
    const qintptr fd = m_socket ? m_socket->socketDescriptor() : -1;
    int queued = 0;
    if (fd < 0 || ::ioctl(int(fd), request, &queued) != 0)
        return 0;
    return queued;
}

bool CommEthChannelImpl::peerAcknowledges() const
{
    // At most the latest probe of its closed window, or the latest resend of a segment, still
    // unanswered (a tick may come while it is on its way, a packet may get lost): the peer's
    // system takes part, only its program reads slowly (or its buffers are full of what it has
    // not read). A peer gone from the network leaves probe after probe unanswered.
    tcp_info info;
    return tcpInfo(info) && info.tcpi_state == kTcpEstablished && info.tcpi_probes < 2
        && info.tcpi_retransmits < 2;
}

void CommEthChannelImpl::notePeerBuffer()
{
    // Both are room the peer's system had at once: the window it announced, and what it took
    // in between two looks (with a closed window it holds that much unread).
    tcp_info info;
    socklen_t size = 0;
    if (!tcpInfoOf(m_socket.data(), info, &size))
        return;
    const auto has = [size](std::size_t offset, std::size_t bytes) { return size >= offset + bytes; };
    if (has(offsetof(tcp_info, tcpi_snd_wnd), sizeof info.tcpi_snd_wnd))
        m_peerBuffer = std::max<quint64>(m_peerBuffer, info.tcpi_snd_wnd);
    if (has(offsetof(tcp_info, tcpi_bytes_acked), sizeof info.tcpi_bytes_acked)) {
        if (info.tcpi_bytes_acked > m_peerAcked)
            m_peerBuffer = std::max<quint64>(m_peerBuffer, info.tcpi_bytes_acked - m_peerAcked);
        m_peerAcked = info.tcpi_bytes_acked;
    }
}

int CommEthChannelImpl::stalledTickLimit() const
{
    const quint64 buffer = std::min<quint64>(m_peerBuffer, kLargestPeerBuffer);
    const quint64 perTick = quint64(kSlowestPcBytesPerSecond) * kInactivityMs / 1000;
    return std::max(kStalledTicks, int((buffer + perTick - 1) / perTick));
}

void CommEthChannelImpl::checkTimeout()
{
    // What the system holds either way changes as the peer takes or sends bytes that the
    // program has not seen go: the end of a transfer leaving the system's queue (down to
    // nothing) or a telegram waiting unread behind a transfer.
    const int queued = systemQueue(SIOCOUTQ);
    const int received = systemQueue(SIOCINQ);
    if (queued != m_systemQueued || received != m_systemReceived)
        m_idle = false;
    m_systemQueued = queued;
    m_systemReceived = received;
    notePeerBuffer();
    // While bytes wait for a peer whose system acknowledges, the peer is slow, not gone: it
    // reads from buffers of its own, and its system may reopen its closed window only once its
    // program has read a large part of them (half of a 4 MiB buffer at 32 KiB/s is over a
    // minute without a byte taken). It keeps its transfer for as long as the slowest PC served
    // takes to read the largest buffer it showed (stalledTickLimit); one whose system stops
    // answering is dropped as a silent one.
    // A PC that takes nothing for longer is held up for good and frees the link.
    if (!m_idle)
        m_stalledTicks = 0;
    else if ((queued > 0 || unsentBytes() > 0) && peerAcknowledges() && ++m_stalledTicks <= stalledTickLimit())
        m_idle = false;
    if (m_idle) {
        disconnectRequest();
        return;
    }
    m_idle = true;
    m_timer->start(m_inactivityMs);
}
