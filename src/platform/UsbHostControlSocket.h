#pragma once

#include <QString>

class QObject;
class QThread;

namespace platform {

class LineServer;

// The simulated USB host's door for a test or a person: a Unix socket (run/usbhost.sock under
// the device root) taking one command per line (see SimulatedUsbHost), each answered by its
// result lines and a last line "ok" or "error TEXT".
//
// It serves on its own thread ("USB Host Simulator"), since a command may wait for the
// device's answer; commands from several connections run one after the other.
class UsbHostControlSocket
{
public:
    explicit UsbHostControlSocket(const QString &path);
    ~UsbHostControlSocket();

    bool isListening() const;

private:
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;   // lives on m_thread
    LineServer *m_server = nullptr; // lives on m_thread
    bool m_listening = false;
};

} // namespace platform
