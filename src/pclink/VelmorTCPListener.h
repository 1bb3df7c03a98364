#pragma once

#include "pclink/ICommDeviceListener.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdint>

// Accepts PC connections on TCP port 12346 (QOVII_PCLINK_PORT overrides it) on any address.
class VelmorTCPListener : public ICommDeviceListener
{
    Q_OBJECT

public:
    static constexpr uint16_t kDefaultPort = 12346;

    explicit VelmorTCPListener(QObject *parent = nullptr);
    ~VelmorTCPListener() override;

    // The port in effect: the environment's override when it is a valid port number (0 takes
    // any free port).
    static uint16_t configuredPort();
    uint16_t port() const { return m_port; }
    // The port listened on; 0 while not listening.
    uint16_t serverPort() const { return m_server ? m_server->serverPort() : 0; }
    bool isListening() const { return m_server && m_server->isListening(); }
    // The socket accepted last, handed to the caller (null when none waits).
    QTcpSocket *takeSocket();

public slots:
    void start() override;
    void stop() override;
    void connectionRequest();

private:
    uint16_t m_port = kDefaultPort;
    QPointer<QTcpServer> m_server;
    QPointer<QTcpSocket> m_socket;
};
