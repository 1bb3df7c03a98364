#include "pclink/LumitabConnectionManager.h"

#include "Util/Common/OwnerThread.h"
#include "app/QtApplicationManager.h"
#include "pclink/CommEthChannelImpl.h"
#include "pclink/CommUSBChannelImpl.h"
#include "pclink/CommandHandler.h"
#include "pclink/LinkTelegram.h"
#include "pclink/PcCommand.h"
#include "pclink/VelmorTCPListener.h"
#include "pclink/VelmorUSBListener.h"

#include <algorithm>
#include <utility>

namespace {
constexpr int kCableConnectedMethod = 53;
// PCs that closed and came back, waiting for the one before to end; more are closed at once.
constexpr int kMostWaitingTcp = 8;

void closeAtOnce(QTcpSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}
}

LumitabConnectionManager::LumitabConnectionManager(QObject *parent)
    : QObject(parent)
    , m_application(parent)
{
}

LumitabConnectionManager::~LumitabConnectionManager()
{
    // The driver's threads reach this object; then a served PC's online measurement ends
    // before the children go.
    stopUsbDriver();
    dropWaitingUsb();
    dropWaitingTcp();
    endConnection();
}

void LumitabConnectionManager::initialize()
{
    if (m_commandHandler)
        return;
    m_channel = nullptr;
    m_commandHandler = new CommandHandler(this);
    if (auto *app = qobject_cast<managers::QtApplicationManager *>(m_application))
        m_commandHandler->setMeasurementManager(app->measurementManager());
    m_tcpListener = new VelmorTCPListener(this);
    m_usbListener = new VelmorUSBListener(this);
    connect(m_tcpListener, &VelmorTCPListener::newConnectionEstablished, this,
            &LumitabConnectionManager::incomingTcpConnection);
    m_usbListener->start();
    m_tcpListener->start();
}

void LumitabConnectionManager::openChannel(ICommChannel *channel)
{
    m_channel = channel;
    connect(channel, &ICommChannel::readSignal, this, &LumitabConnectionManager::processReceivedData);
    connect(channel, &ICommChannel::disconnectSignal, this, &LumitabConnectionManager::endConnection);
    if (m_commandHandler)
        connect(channel, &ICommChannel::sendProgress, m_commandHandler, &CommandHandler::continueTransfer);
    channel->open();
}

void LumitabConnectionManager::incomingTcpConnection()
{
    if (!m_tcpListener)
        return;
    QTcpSocket *socket = m_tcpListener->takeSocket();
    if (!socket)
        return;
    // A PC that closed its connection and came straight back: the close may not have been
    // read yet, and what it sent before may wait unread ahead of it. That is read and worked
    // first (the close follows it); the new connection is served when the old one has ended.
    // Only a live connection, served or waiting, keeps the new one out.
    if (m_channel && !m_channel->isLive()) {
        m_waitingTcp.removeAll(nullptr);
        const bool liveAhead = std::any_of(m_waitingTcp.cbegin(), m_waitingTcp.cend(),
                                           [](const QPointer<QTcpSocket> &waiting) {
                                               return CommEthChannelImpl::socketIsLive(waiting.data());
                                           });
        if (liveAhead || m_waitingTcp.size() >= kMostWaitingTcp) {
            closeAtOnce(socket);
            return;
        }
        socket->setParent(this);
        socket->setReadBufferSize(CommEthChannelImpl::kReadBufferSize); // the rest waits in the network
        m_waitingTcp.append(socket);
        return;
    }
    if (m_channel) {
        // One PC at a time: a second one is told at once instead of being left hanging.
        closeAtOnce(socket);
        return;
    }
    serveTcp(socket);
}

void LumitabConnectionManager::serveTcp(QTcpSocket *socket)
{
    auto *channel = new CommEthChannelImpl(this);
    socket->setParent(channel); // outlives the listener's server, goes with the channel at the latest
    channel->setSocket(socket);
    openChannel(channel);
}

void LumitabConnectionManager::serveWaitingTcp()
{
    while (!m_channel && !m_waitingTcp.isEmpty()) {
        // Also one that has closed meanwhile: what it sent is still worked.
        if (QTcpSocket *socket = m_waitingTcp.takeFirst().data())
            serveTcp(socket);
    }
}

void LumitabConnectionManager::dropWaitingTcp()
{
    const QList<QPointer<QTcpSocket>> waiting = std::exchange(m_waitingTcp, {});
    for (const QPointer<QTcpSocket> &socket : waiting)
        if (socket)
            closeAtOnce(socket.data());
}

void LumitabConnectionManager::incomingUsbConnection()
{
    // A TCP PC that closed may not have been read yet: only a live one keeps the USB PC waiting.
    if (m_channel && !m_channel->isLive())
        endConnection();
    if (m_channel) {
        if (!m_channel->isUsb() && !m_waitingUsb) {
            m_waitingUsb = new CommUSBChannelImpl(this);
            m_waitingUsb->open();
        }
        return;
    }
    openChannel(new CommUSBChannelImpl(this));
}

void LumitabConnectionManager::serveWaitingUsb()
{
    ICommChannel *waiting = m_waitingUsb;
    m_waitingUsb = nullptr;
    if (waiting && !m_channel)
        openChannel(waiting);
}

void LumitabConnectionManager::dropWaitingUsb()
{
    ICommChannel *waiting = m_waitingUsb;
    m_waitingUsb = nullptr;
    if (!waiting)
        return;
    waiting->close();
    waiting->deleteLater();
}

void LumitabConnectionManager::processReceivedData(QByteArray data)
{
    if (!util::onOwnerThread(this)) {
        // The driver's bytes are only valid during this call, which waits until the telegram
        // has been worked.
        const QByteArray copy(data.constData(), data.size());
        util::callOnOwnerThread(this, [this, copy] { processReceivedData(copy); });
        return;
    }
    if (m_commandHandler)
        m_commandHandler->processTelegram(data);
}

void LumitabConnectionManager::processUsbTelegram(QByteArray data)
{
    if (!util::onOwnerThread(this)) {
        const QByteArray copy(data.constData(), data.size());
        util::callOnOwnerThread(this, [this, copy] { processUsbTelegram(copy); });
        return;
    }
    if (m_waitingUsb && m_channel && !m_channel->isLive())
        endConnection(); // the TCP PC left, its end not read yet: the USB PC is next
    if (m_channel && m_channel->isUsb()) {
        processReceivedData(data);
    } else if (m_waitingUsb && data.size() >= LinkTelegram::kHeaderSize
               && !PcCommand::isEcho(LinkTelegram::code(data))) {
        m_waitingUsb->write(LinkTelegram::makeReply(LinkTelegram::ReplyNotPossibleNow));
    }
}

void LumitabConnectionManager::sendData(QByteArray &data)
{
    if (m_channel)
        m_channel->write(data);
}

void LumitabConnectionManager::endConnection()
{
    if (!m_channel)
        return;
    if (m_commandHandler)
        m_commandHandler->connectionEnded();
    ICommChannel *channel = m_channel;
    m_channel = nullptr;
    channel->close();
    channel->disconnect();
    disconnect(channel, nullptr, this, nullptr);
    channel->deleteLater();
    serveWaitingUsb();
    if (m_channel)
        dropWaitingTcp(); // the USB PC came first
    else
        serveWaitingTcp();
}

void LumitabConnectionManager::endUSBConnection()
{
    if (!util::onOwnerThread(this)) {
        QMetaObject::invokeMethod(this, &LumitabConnectionManager::endUSBConnection,
                                  Qt::QueuedConnection);
        return;
    }
    if (m_channel && m_channel->isUsb())
        endConnection();
    else
        dropWaitingUsb();
}

void LumitabConnectionManager::stopConnection()
{
    if (m_usbListener)
        m_usbListener->stop();
    if (m_tcpListener)
        m_tcpListener->stop();
    dropWaitingUsb();
    dropWaitingTcp();
    endConnection();
    if (m_commandHandler) {
        m_commandHandler->deleteLater();
        m_commandHandler = nullptr;
    }
}

void LumitabConnectionManager::stopUsbDriver()
{
    if (m_usbListener)
        m_usbListener->stopDriver();
}

void LumitabConnectionManager::cableUSBConnected()
{
    if (auto *app = qobject_cast<managers::QtApplicationManager *>(m_application))
        app->sendDataToCM33(kCableConnectedMethod, 0, nullptr);
}
