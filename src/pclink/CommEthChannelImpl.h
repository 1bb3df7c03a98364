#pragma once

#include "pclink/ICommChannel.h"
#include "pclink/LinkTelegram.h"

#include <QMutex>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

struct tcp_info;

// A PC connection over TCP: cuts telegrams out of the socket's stream and drops a peer that
// neither sends nor takes bytes (also into or out of what the system holds for it) for one to two
// ticks of the inactivity timer while nothing waits for it (or its system stops acknowledging),
// or that leaves a telegram unfinished for longer than the telegram timeout. Takes no further
// telegram while the peer leaves kUnsentLimit bytes or more unread: a file transfer still going out always leaves that
// much, so the replies to what the peer sent meanwhile follow the whole transfer.
class CommEthChannelImpl : public ICommChannel
{
    Q_OBJECT

public:
    static constexpr int kInactivityMs = 3000;
    // Ticks in a row in which a PC whose system acknowledges may take nothing of what waits for
    // it before it is dropped: at least 30 s, and as long as the slowest PC served takes to read
    // the largest buffer it showed (its announced window, or what it took in at once), up to
    // kLargestPeerBuffer (342 ticks, about 17 min). Its system may show its reads only once
    // it has read much of that buffer.
    static constexpr int kStalledTicks = 10;
    static constexpr int kSlowestPcBytesPerSecond = 32 * 1024;
    static constexpr quint64 kLargestPeerBuffer = 32 * 1024 * 1024;
    // Even a slow link carries the largest telegram (64 KiB) well within this.
    static constexpr int kTelegramTimeoutMs = 30000;
    // What the socket takes in ahead of the telegrams; the rest waits in the network.
    static constexpr qint64 kReadBufferSize = 256 * 1024;

    explicit CommEthChannelImpl(QObject *parent = nullptr);
    ~CommEthChannelImpl() override;

    // Handed over before open(); the channel gives it up in close().
    void setSocket(QTcpSocket *socket) { m_socket = socket; }
    QTcpSocket *socket() const { return m_socket; }
    // Asks the connection itself: a peer's close waits in the socket until the event loop
    // reads it (behind whatever the peer sent before), and a PC that reconnects at once comes
    // before that.
    bool isLive() override;
    // The same for a socket not yet served.
    static bool socketIsLive(QTcpSocket *socket);
    qint64 unsentBytes() const override;
    // From its first byte on, a telegram must be complete within this; otherwise the peer is
    // dropped.
    void setTelegramTimeout(int ms) { m_telegramTimeoutMs = ms; }
    // The inactivity timer's tick, kInactivityMs unless a test shortens it or ticks by hand
    // (checkTimeout). The timer is the channel's child named "inactivity".
    void setInactivityTick(int ms);
    // The ticks (of kInactivityMs each) a PC whose system acknowledges may take nothing.
    int stalledTickLimit() const;

public slots:
    void read() override;
    void write(QByteArray telegram) override;
    void open() override;
    void close() override;
    void flush() override;
    bool isUsb() override { return false; }
    void readRequest() override;
    void disconnectRequest() override;
    void checkTimeout();

private:
    void readTelegram();
    void readWhatCameBefore();
    void peerTookBytes();
    void telegramOverdue();
    // What the system holds for the connection: SIOCOUTQ, to go out to the peer (sent, not yet
    // acknowledged, or unsent); SIOCINQ, come from it and not read yet.
    int systemQueue(unsigned long request) const;
    bool tcpInfo(tcp_info &info) const;
    // The peer's system answers what reaches it (its window may be closed).
    bool peerAcknowledges() const;
    // Takes in the room the peer's system showed since the last look.
    void notePeerBuffer();

    QMutex m_mutex;
    // Guarded: the socket may go with its own deleteLater before the channel does.
    QPointer<QTcpSocket> m_socket;
    LinkTelegram::Assembler m_assembler;
    QTimer *m_timer = nullptr;
    bool m_idle = false;
    int m_systemQueued = 0; // as the last tick saw it
    int m_systemReceived = 0; // as the last tick saw it
    int m_stalledTicks = 0;
    quint64 m_peerBuffer = 0; // the largest room the peer's system showed
    quint64 m_peerAcked = 0; // bytes it had acknowledged at the last look
    QTimer *m_telegramTimer = nullptr;
    int m_telegramTimeoutMs = kTelegramTimeoutMs;
    int m_inactivityMs = kInactivityMs;
    // Reading stopped because the peer leaves too much unread.
    bool m_waitingForPeer = false;
};
