#pragma once

#include "pclink/ICommChannel.h"
#include "pclink/LinkTelegram.h"

#include <QMutex>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

// A PC connection over TCP: cuts telegrams out of the socket's stream and drops a peer that
// stays silent for one to two ticks of the inactivity timer.
class CommEthChannelImpl : public ICommChannel
{
    Q_OBJECT

public:
    static constexpr int kInactivityMs = 3000;

    explicit CommEthChannelImpl(QObject *parent = nullptr);
    ~CommEthChannelImpl() override;

    // Handed over before open(); the channel gives it up in close().
    void setSocket(QTcpSocket *socket) { m_socket = socket; }
    QTcpSocket *socket() const { return m_socket; }
    // Asks the connection itself: a peer's close waits in the socket until the event loop
    // reads it, and a PC that reconnects at once comes before that.
    bool isLive() override;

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

    QMutex m_mutex;
    // Guarded: the socket may go with its own deleteLater before the channel does.
    QPointer<QTcpSocket> m_socket;
    LinkTelegram::Assembler m_assembler;
    QTimer *m_timer = nullptr;
    bool m_idle = false;
};
