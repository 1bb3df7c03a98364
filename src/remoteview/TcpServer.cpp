/*
 * Emits each accepted handle without calling the base implementation.
 */
#include "remoteview/TcpServer.h"

void TcpServer::incomingConnection(qintptr socketDescriptor)
{
    emit connectionRequested(socketDescriptor);
}
