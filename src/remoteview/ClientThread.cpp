#include "remoteview/ClientThread.h"

#include "remoteview/LoginThrottle.h"

#include "remoteview/VncClient.h"
#include "remoteview/VncServer.h"

ClientThread::ClientThread(qintptr socketDescriptor, VncServer *server)
    : QThread(server)
    , m_server(server)
    , m_socketDescriptor(socketDescriptor)
{
    setObjectName(QStringLiteral("VncThread"));
    m_lastStep = LoginThrottle::now();
}

bool ClientThread::givesWayBefore(const ClientThread *a, const ClientThread *b)
{
    if (a->hasFailed() != b->hasFailed())
        return a->hasFailed();
    if (a->m_steps != b->m_steps)
        return a->m_steps < b->m_steps;
    return a->m_lastStep < b->m_lastStep;
}

void ClientThread::run()
{
    VncClient client(m_socketDescriptor, m_server);
    connect(&client, &VncClient::disconnected, this, &QThread::quit, Qt::DirectConnection);
    connect(&client, &VncClient::authenticated, this, [this] { m_authenticated = true; },
            Qt::DirectConnection);
    connect(&client, &VncClient::handshakeStep, this, [this] {
        ++m_steps;
        m_lastStep = LoginThrottle::now();
    }, Qt::DirectConnection);
    connect(&client, &VncClient::loginRefused, this, [this] { m_failed = true; },
            Qt::DirectConnection);
    // Registered with the server before the loop runs: from then on each grab marks it and
    // interval changes reach it; it leaves the server before it is destroyed.
    m_server->attachClient(&client);
    m_client = &client;
    exec();
    m_client = nullptr;
    m_server->detachClient(&client);
}

void ClientThread::end()
{
    m_ending = true;
    // A loop that has not started yet returns at once.
    quit();
}
