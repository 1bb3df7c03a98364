/*
 * Serves one viewer from accepted socket to last frame. Incoming bytes drive readClient(), which
 * steps the handshake through Protocol, Challenge, Init and Connected and then reads messages
 * until the buffered bytes run out. Each reader checks that its bytes have arrived before taking
 * them and keeps its progress in Private, so a message split over several network packets resumes
 * at the next readyRead. Update requests only set flags; the push timer, or the socket running
 * empty after a held push, calls pushUpdate(), which sends a frame when the flags call for one.
 */
#include "remoteview/VncClient.h"

#include "remoteview/RemoteInput.h"
#include "remoteview/RfbEncoder.h"
#include "remoteview/RfbStream.h"
#include "remoteview/VncAuthentication.h"
#include "remoteview/VncClientHost.h"

#include <QHostAddress>
#include <QRandomGenerator64>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>

namespace {

// Its 12 bytes are also the length expected of the viewer's own version line.
const QByteArray ProtocolVersion = QByteArrayLiteral("RFB 003.003\n");
const QByteArray DesktopName = QByteArrayLiteral("VNC Server for Qt/Quick on EGLFS");
constexpr quint32 SecurityFailed = 0;
constexpr quint32 SecurityVncAuthentication = 2;
const QByteArray TooManyFailures = QByteArrayLiteral("Too many authentication failures");
constexpr quint32 AuthenticationOk = 0;
constexpr quint32 AuthenticationFailed = 1;

enum MessageType {
    SetPixelFormat = 0,
    SetEncodings = 2,
    FramebufferUpdateRequest = 3,
    KeyEvent = 4,
    PointerEvent = 5,
    ClientCutText = 6
};

} // namespace

// The raw pointers own nothing: the socket and timers are children of the VncClient, which QObject
// deletes after this struct is gone, and the host belongs to the caller.
struct VncClient::Private {
    VncClientHost *server = nullptr;
    QTcpSocket *socket = nullptr;
    RfbStream stream;
    RfbEncoder encoder;
    RemoteInput input;
    QHostAddress peer;
    QTimer *pushTimer = nullptr;
    QTimer *handshakeTimer = nullptr;
    // Atomic because setTimerInterval() may write it from another thread before the connection's
    // thread applies it to the timer.
    std::atomic<int> interval{30};

    Rfb::ClientState state = Rfb::Protocol;
    bool refused = false;
    // The type byte is consumed before the rest of its message has arrived, so it is kept here
    // between reads; -1 means the next byte starts a new message.
    int messageType = -1;
    // SetEncodings: the count once its header is read. ClientCutText: the text bytes still to
    // drop once its header is read (skipped as they arrive, never buffered whole).
    qint64 pendingLength = 0;
    // Shared by setEncodings() and clientCutText(); each must clear it on completion, or the next
    // such message would have its header read as content.
    bool headerRead = false;

    bool desktopSizeSupported = false;
    // No frame has this size, so the first push always sees a size change.
    QSize lastSize{-1, -1};
    bool tightEnabled = false;
    // -1 until the viewer names a JPEG quality; without one, frames go out raw even if it accepts
    // Tight.
    int qualityLevel = -1;
    bool updateRequested = false;
    // A push found the last update still waiting to leave: the next one goes once it has.
    bool held = false;
    // Starts true so that the first request is answered with the frame at hand, without waiting
    // for a new grab.
    std::atomic<bool> dirty{true};
    QByteArray challenge;
};

// Must run on the thread that will serve the connection: the socket and timers made here take that
// thread and need its event loop. The push timer is only prepared; the first update request starts
// it.
VncClient::VncClient(qintptr socketDescriptor, VncClientHost *server, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->server = server;
    d->socket = new QTcpSocket(this);
    d->pushTimer = new QTimer(this);
    connect(d->socket, &QTcpSocket::readyRead, this, &VncClient::readClient);
    connect(d->socket, &QTcpSocket::disconnected, d->pushTimer, &QTimer::stop);
    connect(d->socket, &QTcpSocket::disconnected, this, &VncClient::disconnected);
    // Resumes a push that pushUpdate() put off, as soon as the last queued byte is gone, instead
    // of waiting for the next timer tick.
    connect(d->socket, &QTcpSocket::bytesWritten, this, [this] {
        if (d->held && d->socket->bytesToWrite() == 0) {
            d->held = false;
            pushUpdate();
        }
    });
    d->stream.setDevice(d->socket);

    // At least 1 ms, since a zero interval would make the timer fire on every pass of the event
    // loop.
    const int interval = qMax(1, server ? server->timerInterval() : 30);
    d->interval = interval;
    d->pushTimer->setInterval(interval);
    connect(d->pushTimer, &QTimer::timeout, this, &VncClient::pushUpdate);

    d->handshakeTimer = new QTimer(this);
    d->handshakeTimer->setSingleShot(true);
    d->handshakeTimer->setInterval(qMax(1, server ? server->handshakeLimit()
                                                  : VncClientHost::DefaultHandshakeLimit));
    // The state is checked again so that a viewer past the challenge is never cut off by this
    // timer.
    connect(d->handshakeTimer, &QTimer::timeout, this, [this] {
        if (d->state == Rfb::Protocol || d->state == Rfb::Challenge)
            d->socket->abort(); // reported through the socket's disconnected
    });

    if (!d->socket->setSocketDescriptor(socketDescriptor)) {
        // Nothing to serve: end the connection's thread once its loop runs.
        QTimer::singleShot(0, this, &VncClient::disconnected);
        return;
    }
    // Small writes such as the handshake answers leave at once instead of being gathered into
    // larger packets.
    d->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    d->peer = d->socket->peerAddress();
    // In RFB the server speaks first; the viewer answers this with its own version.
    d->stream.writeBytes(ProtocolVersion);
    d->stream.flush();
    d->state = Rfb::Protocol;
    // A viewer that reset the connection makes this first write fail, and the socket reports
    // its end here, before anyone could listen: report it again once the loop runs.
    if (d->socket->state() != QAbstractSocket::ConnectedState) {
        QTimer::singleShot(0, this, &VncClient::disconnected);
        return;
    }
    d->handshakeTimer->start();
}

VncClient::~VncClient()
{
    d->pushTimer->stop();
    d->stream.close();
}

// Only sets the flag. Several frames grabbed between two pushes therefore collapse into one update
// with the latest picture.
void VncClient::markDirty()
{
    d->dirty = true;
}

// A QTimer may only be changed on its own thread, so a call from elsewhere is queued there. The
// queued step reads the stored interval, not its own argument: after quick calls with 50 and 20, a
// step that runs late sets 20 both times.
void VncClient::setTimerInterval(int ms)
{
    ms = qMax(1, ms);
    d->interval = ms;
    if (QThread::currentThread() == thread()) {
        d->pushTimer->setInterval(ms);
        return;
    }
    QMetaObject::invokeMethod(this, [this] { d->pushTimer->setInterval(d->interval); },
                              Qt::QueuedConnection);
}

int VncClient::timerInterval() const
{
    return d->interval;
}

Rfb::ClientState VncClient::state() const
{
    return d->state;
}

void VncClient::readClient()
{
    // Without the window no request is taken; the bytes stay in the socket.
    if (!d->server || !d->server->window() || d->refused)
        return;
    // One read may complete several steps, and messages sent right behind the handshake are
    // already buffered, so control goes on to readMessages() without waiting for another signal.
    while (d->state != Rfb::Connected) {
        if (!readHandshake())
            return;
    }
    readMessages();
}

// One handshake step; false while its bytes are missing or the connection is refused.
bool VncClient::readHandshake()
{
    RfbStream &s = d->stream;
    switch (d->state) {
    case Rfb::Protocol: {
        if (s.bytesAvailable() < ProtocolVersion.size())
            return false;
        s.skip(ProtocolVersion.size()); // any version gets the 3.3 exchange
        emit handshakeStep();
        if (d->server->isRefused(d->peer)) {
            // Too many failed logins from there: the 3.3 way of saying no, with a reason.
            s.writeU32(SecurityFailed);
            s.writeU32(quint32(TooManyFailures.size()));
            s.writeBytes(TooManyFailures);
            refuse();
            return false;
        }
        s.writeU32(SecurityVncAuthentication);
        d->challenge.resize(VncAuthentication::ChallengeSize);
        // The generator fills 32-bit words, so 16 bytes are 4 words. The challenge is kept because
        // the viewer's answer is checked against it in the next step.
        QRandomGenerator64::system()->fillRange(reinterpret_cast<quint32 *>(d->challenge.data()),
                                                VncAuthentication::ChallengeSize / 4);
        s.writeBytes(d->challenge);
        s.flush();
        d->state = Rfb::Challenge;
        return true;
    }
    case Rfb::Challenge: {
        if (s.bytesAvailable() < VncAuthentication::ChallengeSize)
            return false;
        QByteArray response(VncAuthentication::ChallengeSize, '\0');
        s.readBytes(response.data(), response.size());
        emit handshakeStep();
        // Refused meanwhile (by failures of other connections): the answer is not checked.
        if (!d->server->isRefused(d->peer)) {
            const QByteArray password = d->server->password();
            if (VncAuthentication::check(d->challenge, password, response)) {
                d->server->loginSucceeded(d->peer);
                s.writeU32(AuthenticationOk);
                s.flush();
                d->state = Rfb::Init;
                d->handshakeTimer->stop();
                emit authenticated();
                return true;
            }
            d->server->loginFailed(d->peer);
        }
        // Reached by a wrong answer and by an address refused meanwhile; the viewer gets the same
        // reply, but only the wrong answer is counted as a failed login.
        s.writeU32(AuthenticationFailed);
        refuse();
        return false;
    }
    case Rfb::Init: {
        if (s.bytesAvailable() < 1)
            return false;
        s.readU8(); // shared flag: other viewers stay connected either way
        QWindow *window = d->server->window();
        if (!window)
            return false;
        s.writeSize(window->size());
        d->encoder.writeServerPixelFormat(s);
        s.writeU32(quint32(DesktopName.size()));
        s.writeBytes(DesktopName);
        s.flush();
        d->state = Rfb::Connected;
        return true;
    }
    case Rfb::Connected:
        return true;
    }
    return false;
}

// Ends a connection that is refused, once the answer already written has been sent.
void VncClient::refuse()
{
    // The flag is set before closing so that bytes still arriving are ignored by readClient().
    // disconnectFromHost() lets pending data go out first, where abort() would drop the answer.
    d->stream.flush();
    d->refused = true;
    emit loginRefused();
    d->socket->disconnectFromHost();
}

void VncClient::readMessages()
{
    while (true) {
        if (d->messageType == -1) {
            if (d->stream.bytesAvailable() < 1)
                return;
            d->messageType = d->stream.readU8();
        }
        // On NeedMore the type stays set, so the next call continues this message instead of
        // taking a content byte for a type.
        if (handleMessage(d->messageType) == Step::NeedMore)
            return;
        d->messageType = -1;
    }
}

// Complete means the whole message was consumed; NeedMore means that nothing was, or that the
// progress is saved in Private. The byte counts leave out the type byte already read: a pointer
// event is 1 mask byte and two 2-byte coordinates, so 5.
VncClient::Step VncClient::handleMessage(int type)
{
    RfbStream &s = d->stream;
    switch (type) {
    case SetPixelFormat:
        if (s.bytesAvailable() < 19)
            return Step::NeedMore;
        d->encoder.readPixelFormat(s);
        return Step::Complete;
    case SetEncodings:
        return setEncodings();
    case FramebufferUpdateRequest:
        return framebufferUpdateRequest();
    case KeyEvent: {
        if (s.bytesAvailable() < 7)
            return Step::NeedMore;
        const bool down = s.readU8() != 0;
        s.skip(2);
        // The fields are read before the window is looked up, so the stream stays aligned with the
        // next message even when the window is gone.
        const quint32 keysym = s.readU32();
        if (QWindow *window = d->server->window())
            d->input.injectKeyEvent(keysym, down, window);
        return Step::Complete;
    }
    case PointerEvent: {
        if (s.bytesAvailable() < 5)
            return Step::NeedMore;
        const quint8 mask = s.readU8();
        const int x = s.readU16();
        const int y = s.readU16();
        if (QWindow *window = d->server->window())
            d->input.injectPointerEvent(QPointF(x, y), mask, window);
        return Step::Complete;
    }
    case ClientCutText:
        return clientCutText();
    default:
        // Unknown types: only the type byte is consumed.
        return Step::Complete;
    }
}

VncClient::Step VncClient::setEncodings()
{
    RfbStream &s = d->stream;
    if (!d->headerRead) {
        if (s.bytesAvailable() < 3)
            return Step::NeedMore;
        s.skip(1);
        d->pendingLength = s.readU16();
        d->headerRead = true;
        // A new list replaces the old one, so abilities it does not name again are dropped.
        d->desktopSizeSupported = false;
        d->tightEnabled = false;
        d->qualityLevel = -1;
    }
    // Each encoding takes 4 bytes: a count of 3 waits for 12. The header is not read again while
    // waiting.
    if (s.bytesAvailable() < d->pendingLength * 4)
        return Step::NeedMore;
    for (qint64 i = 0; i < d->pendingLength; ++i) {
        // Pseudo-encodings are negative numbers, hence the signed cast: 0xFFFFFFFF becomes -1. If
        // several quality levels are listed, the last one counts.
        const qint32 encoding = qint32(s.readU32());
        if (encoding == Rfb::Tight)
            d->tightEnabled = true;
        else if (encoding == Rfb::DesktopSize)
            d->desktopSizeSupported = true;
        else if (encoding >= Rfb::JpegQualityLevel0 && encoding <= Rfb::JpegQualityLevel9)
            d->qualityLevel = encoding - Rfb::JpegQualityLevel0;
    }
    d->pendingLength = 0;
    d->headerRead = false;
    return Step::Complete;
}

// Sends nothing itself; the next push answers. Requests that arrive before that push merge into
// one update.
VncClient::Step VncClient::framebufferUpdateRequest()
{
    RfbStream &s = d->stream;
    if (s.bytesAvailable() < 9)
        return Step::NeedMore;
    if (!d->pushTimer->isActive())
        d->pushTimer->start();
    const bool incremental = s.readU8() != 0;
    s.readRect(); // the whole window is always sent
    d->updateRequested = true;
    // A non-incremental request wants the picture even if nothing changed, so the current frame
    // counts as new.
    if (!incremental)
        d->dirty = true;
    return Step::Complete;
}

VncClient::Step VncClient::clientCutText()
{
    RfbStream &s = d->stream;
    if (!d->headerRead) {
        if (s.bytesAvailable() < 7)
            return Step::NeedMore;
        s.skip(3);
        d->pendingLength = s.readU32();
        d->headerRead = true;
    }
    // Drops what is there and keeps the rest for later: with 10000 bytes announced and 1460
    // buffered, 8540 remain and the step returns NeedMore. A length of 0 completes at once.
    const qint64 now = qMin(d->pendingLength, s.bytesAvailable());
    s.skip(now);
    d->pendingLength -= now;
    if (d->pendingLength > 0)
        return Step::NeedMore;
    d->headerRead = false;
    return Step::Complete;
}

void VncClient::pushUpdate()
{
    if (!d->server)
        return;
    const QImage frame = d->server->frameBuffer();
    if (frame.isNull())
        return;
    // One update at a time: until the last one has left for the network, requests only
    // accumulate as flags, so a viewer that stops reading holds at most one frame here.
    if (d->socket->bytesToWrite() > 0) {
        d->held = true;
        return;
    }
    RfbStream &s = d->stream;
    // Checked after the wait above, so a size change met while held is still noticed on the retry.
    // The new size goes out before any pixels, as an update with a single DesktopSize rectangle.
    if (frame.size() != d->lastSize) {
        if (d->desktopSizeSupported) {
            s.writeU8(0);
            s.writeU8(0);
            s.writeU16(1);
            s.writeRect(frame.rect());
            s.writeS32(Rfb::DesktopSize);
            s.flush();
        }
        d->lastSize = frame.size();
    }
    // The order matters: without a request the exchange is not reached, so the dirty flag survives
    // until the viewer asks.
    if (!d->updateRequested || !d->dirty.exchange(false))
        return;
    d->updateRequested = false;
    if (d->tightEnabled && d->qualityLevel >= 0)
        d->encoder.writeTightJpegUpdate(frame, frame.rect(), d->qualityLevel, s);
    else
        d->encoder.writeRawUpdate(frame, frame.rect(), s);
}
