/*
 * Serves a simulated co-processor's text commands: each line a LineServer receives goes to the
 * simulator's runCommand, whose extra lines and status form the reply, except "watch", which ties
 * the client's socket to the simulator's message signal.
 */
#include "platform/Cm33ControlSocket.h"

#include "platform/LineServer.h"
#include "platform/SimulatedCm33.h"

#include <QLocalSocket>

namespace platform {

Cm33ControlSocket::Cm33ControlSocket(SimulatedCm33 *simulator, const QString &path, QObject *parent)
    : QObject(parent)
    , m_simulator(simulator)
    , m_server(new LineServer(
          path, [this](const QString &line, QLocalSocket *socket) { return answer(line, socket); }, this))
{
}

Cm33ControlSocket::~Cm33ControlSocket() = default;

bool Cm33ControlSocket::isListening() const
{
    return m_server->isListening();
}

QByteArray Cm33ControlSocket::answer(const QString &line, QLocalSocket *socket)
{
    if (line.compare(QLatin1String("watch"), Qt::CaseInsensitive) == 0) {
        if (!socket)
            return "error the client is gone\n";
        // The socket is the connection's context object, so Qt ends the connection when the socket
        // is destroyed and the captured pointer is not used after that.
        connect(m_simulator, &SimulatedCm33::hostMessage, socket,
                [socket](quint32 src, quint32 dst, const QByteArray &bytes) {
                    socket->write(QStringLiteral("frame %1 %2 ").arg(src).arg(dst).toLatin1()
                                  + bytes.toHex() + '\n');
                    socket->flush();
                });
        return "ok\n";
    }
    QStringList extra;
    const QString status = m_simulator->runCommand(line, &extra);
    return LineServer::reply(extra, status);
}

} // namespace platform
