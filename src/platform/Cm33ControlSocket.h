#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalSocket;

namespace platform {

class LineServer;
class SimulatedCm33;

// The simulated co-processor's control socket (a Unix socket, run/cm33.sock under the device
// root). Line protocol, one command per line, ASCII, numbers decimal or 0x-hex:
//   announce [NAME [ADDR]]    announce a service (default "rpmsg-service-1" at 0x400)
//   withdraw [NAME]           withdraw it
//   frame HEX [DST]           send raw message bytes (a whole frame) to host address DST (0)
//   send ID [HEX|-] [DST]     build a frame from method id and payload and send it
//   notify ID                 post a notification id and raise the interrupt, no message
//   history                   every message the program sent so far
//   watch                     from now on, every message the program sends
//   status                    "status ready=0|1 syncs=N poweroff=R|none messages=N"
//   plug ID PORT PART [SERIAL]  plug a sensor (descriptor sent at once)
//   unplug ID                 unplug it (id 11 sent)
//   sensors                   "sensor ID port=P part=PART serial=S channels=N" per plugged sensor
//                             (channels -1 until the program has configured it)
//   describe                  send the descriptors of all plugged sensors again
//   help
// Each command is answered by zero or more data lines and then "ok" or "error TEXT". A message
// of the program is the line "frame SRC DST HEX" (SRC the program's endpoint address, DST the
// co-processor's, HEX the bytes). After "watch" such lines follow whenever the program sends.
// Commands that the simulator's extensions register are answered by their handlers.
//
// Lives on the simulator's thread.
class Cm33ControlSocket : public QObject
{
    Q_OBJECT
public:
    Cm33ControlSocket(SimulatedCm33 *simulator, const QString &path, QObject *parent = nullptr);
    ~Cm33ControlSocket() override;

    bool isListening() const;

private:
    QByteArray answer(const QString &line, QLocalSocket *socket);

    SimulatedCm33 *m_simulator;
    LineServer *m_server;
};

} // namespace platform
