#pragma once

#include "remoteview/Rfb.h"

#include <QObject>
#include <memory>

class VncClientHost;

// One viewer's RFB 3.3 connection with VNC authentication. Lives on the viewer's own thread
// (socket, push timer and event loop there): it answers the handshake, reads the viewer's
// messages, hands pointer and key input to the window and pushes the whole frame whenever the
// viewer asked for an update and a new frame is there.
//
// A viewer that has not authenticated within the host's handshake limit is closed, so silent
// connections never hold a thread for good. An address with too many failed logins is
// refused at the security step for a while (the host keeps the count).
//
// At most one update is on its way at a time: requests that come while the last update has not
// left the socket are remembered and answered once it has, so a viewer that does not read
// holds one frame, not a growing queue.
//
// markDirty() may be called from the render thread and setTimerInterval() from the GUI
// thread: the flag is atomic and the timer is changed on the connection's own thread.
class VncClient : public QObject
{
    Q_OBJECT

public:
    VncClient(qintptr socketDescriptor, VncClientHost *server, QObject *parent = nullptr);
    ~VncClient() override;

    void markDirty();
    void setTimerInterval(int ms);
    int timerInterval() const;

    Rfb::ClientState state() const;

signals:
    void disconnected();
    // The viewer proved the password (emitted on the connection's thread).
    void authenticated();
    // The viewer sent a handshake step (its version, its answer to the challenge).
    void handshakeStep();
    // The login failed or the viewer's address was refused; the connection is closing.
    void loginRefused();

private:
    enum class Step { Complete, NeedMore };

    void readClient();
    void pushUpdate();
    bool readHandshake();
    void refuse();
    void readMessages();
    Step handleMessage(int type);
    Step setEncodings();
    Step framebufferUpdateRequest();
    Step clientCutText();

    struct Private;
    std::unique_ptr<Private> d;
};
