/*
 * Joins a gadgetfs driver and a scripted USB host through queues in memory. Host calls put setup
 * packets and bus events into m_events and OUT transfers into m_out; the driver drains both
 * through read(), and its write() calls fill m_in or answer the setup in progress. m_mutex guards
 * this state: the driver sleeps on m_controlWake or m_sinkWake, the host on m_changed. Order
 * matters: the driver opens the controller and writes its configuration before the endpoint files
 * exist, and the host needs a "connect" event before a setup or a bulk OUT transfer is accepted.
 */
#include "platform/SimulatedUsbHost.h"

#include "platform/DevicePath.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace platform {

namespace {

// An event record is 8 bytes of data followed by a 4-byte type, as queueEvent() builds it and
// readController() hands it out.
constexpr int kRecordSize = 12;
constexpr std::uint32_t kConnect = 1;
constexpr std::uint32_t kDisconnect = 2;
constexpr std::uint32_t kSetup = 3;
constexpr std::uint32_t kSuspend = 4;
constexpr std::uint8_t kHighSpeed = 3;
// 64 << 20 is 67,108,864 bytes; write() compares it with the sum of the unread transfers' sizes.
constexpr qint64 kMaxQueuedIn = 64 << 20;

std::string gadgetPath(const char *name)
{
    return devicePath(std::string("/dev/gadget/") + name);
}
std::string controllerPath() { return gadgetPath("renesas_usbhs_udc"); }
std::string sourcePath() { return gadgetPath("ep1"); }
std::string sinkPath() { return gadgetPath("ep3"); }

// Checks the text before converting, because QByteArray::fromHex() skips characters that are not
// hex digits and would turn a typing error into shorter data. "8g" and "123" give nullopt, "12aB"
// gives two bytes. An empty text is valid and gives empty bytes, so callers that need data test
// for that themselves.
std::optional<QByteArray> parseHex(const QString &text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (QChar c : text) {
        const char l = c.toLower().toLatin1();
        if (!((l >= '0' && l <= '9') || (l >= 'a' && l <= 'f')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace

SimulatedUsbHost &SimulatedUsbHost::instance()
{
    static SimulatedUsbHost *host = new SimulatedUsbHost;
    return *host;
}

SimulatedUsbHost::SimulatedUsbHost() = default;

QString SimulatedUsbHost::socketPath()
{
    return devicePath(QStringLiteral("/run/usbhost.sock"));
}

QString SimulatedUsbHost::usage()
{
    return QStringLiteral(
        "config, event connect|disconnect|suspend, setup HEX8 [DATA_HEX], bulk-out HEX, "
        "bulk-in MS, help");
}

QString SimulatedUsbHost::command(const QString &line, QStringList *lines)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("error empty command");
    const QString verb = words.first().toLower();
    const QStringList args = words.mid(1);
    // The host's calls return an empty string for success and a text that already starts with
    // "error" otherwise, so only the empty case needs translating.
    auto done = [](const QString &error) {
        return error.isEmpty() ? QStringLiteral("ok") : error;
    };
    if (verb == QLatin1String("help")) {
        *lines << usage();
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("config") && args.isEmpty()) {
        *lines << configurations();
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("event") && args.size() == 1)
        return done(event(args.first().toLower()));
    if (verb == QLatin1String("setup") && (args.size() == 1 || args.size() == 2)) {
        const auto packet = parseHex(args.at(0));
        // Left-out data becomes an engaged, empty value, while malformed data becomes nullopt; the
        // check below can thus refuse the second and let the first pass.
        const auto data = args.size() == 2 ? parseHex(args.at(1)) : std::optional<QByteArray>(QByteArray());
        if (!packet || packet->size() != 8 || !data)
            return QStringLiteral("error setup wants 8 bytes in hex and optional data in hex");
        return done(setup(*packet, *data, lines));
    }
    if (verb == QLatin1String("bulk-out") && args.size() == 1) {
        const auto bytes = parseHex(args.first());
        if (!bytes || bytes->isEmpty())
            return QStringLiteral("error bulk-out wants bytes in hex");
        return done(bulkOut(*bytes));
    }
    if (verb == QLatin1String("bulk-in") && args.size() == 1) {
        bool ok = false;
        const int ms = args.first().toInt(&ok); // QString parses in the C locale
        if (!ok || ms < 0 || ms > 600000)
            return QStringLiteral("error bulk-in wants milliseconds (0 to 600000)");
        // When no transfer comes in time the list is empty: the reply is still "ok", just without
        // "data" lines.
        for (const QByteArray &transfer : bulkIn(ms))
            *lines << QStringLiteral("data ") + QString::fromLatin1(transfer.toHex());
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command (%1)").arg(usage());
}

QStringList SimulatedUsbHost::configurations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList lines;
    const std::pair<const char *, const File *> files[] = {
        {"controller", &m_controller}, {"ep1", &m_source}, {"ep3", &m_sink}};
    for (const auto &f : files)
        if (!f.second->configuration.isEmpty())
            lines << QString::fromLatin1(f.first) + QLatin1Char(' ')
                    + QString::fromLatin1(f.second->configuration.toHex());
    return lines;
}

// Callers hold m_mutex and have already changed the state that the driver's wait tests; a thread
// woken here goes on once the lock is free.
void SimulatedUsbHost::wake(std::condition_variable &driverWait)
{
    driverWait.notify_all();
}

// Lays the type out with its low byte first: a setup (3) ends in 03 00 00 00. Byte 8 alone
// therefore identifies the type, which setup() and readController() rely on. Short data is padded
// with zeros to 8 bytes and longer data is cut. The caller holds m_mutex.
void SimulatedUsbHost::queueEvent(const QByteArray &data, std::uint32_t type)
{
    QByteArray record = data.leftJustified(8, '\0', true);
    for (int i = 0; i < 4; ++i)
        record.append(char(type >> (8 * i)));
    m_events.push_back(record);
    wake(m_controlWake);
}

QString SimulatedUsbHost::event(const QString &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_controller.configured)
        return QStringLiteral("error no device attached");
    if (name == QLatin1String("connect")) {
        m_busConnected = true;
        queueEvent(QByteArray(1, char(kHighSpeed)), kConnect);
    } else if (name == QLatin1String("disconnect")) {
        m_busConnected = false;
        queueEvent(QByteArray(), kDisconnect);
        // Stays set through a later "connect": only opening ep3 again clears it, so the driver has
        // to close and reopen the file before it can read transfers again.
        m_sinkShutDown = true;
        // Emptying m_out also ends a waiting bulkOut(): it no longer finds its transfer and
        // reports the disconnection.
        m_out.clear();
        m_in.clear();
        m_inBytes = 0;
        wake(m_sinkWake);
    } else if (name == QLatin1String("suspend")) {
        queueEvent(QByteArray(), kSuspend);
    } else {
        return QStringLiteral("error event connect|disconnect|suspend");
    }
    m_changed.notify_all();
    return {};
}

// Blocks until the driver answers, the controller is closed or the time runs out. The wait gives
// the lock back, which lets the driver read the event and answer. A stall counts as success here:
// it arrives as the line "stall" and the return value is empty.
QString SimulatedUsbHost::setup(const QByteArray &packet, const QByteArray &data,
                                QStringList *lines, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_controller.configured)
        return QStringLiteral("error no device attached");
    if (!m_busConnected)
        return QStringLiteral("error not connected (event connect first)");
    // The whole record of the previous setup is replaced under the lock before the event is
    // queued, so the driver can't match a new packet with old flags or data.
    m_setupPending = true;
    m_setupDelivered = false;
    m_setupAnswered = false;
    m_setupDataRead = false;
    m_setupDataTaken = 0;
    m_setupPacket = packet;
    m_setupData = data;
    m_setupAnswer.clear();
    queueEvent(packet, kSetup);
    const bool answered = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return m_setupAnswered || !m_controller.configured;
    });
    m_setupPending = false; // a late answer finds no setup (EIDRM, as after a host time-out)
    if (!answered || !m_setupAnswered) {
        // A setup the driver never read is taken out of the queue. Left there, it would be read
        // during the next setup and mark that one as delivered before its own packet was. Other
        // events keep their order.
        if (!m_setupDelivered)
            m_events.erase(std::remove_if(m_events.begin(), m_events.end(),
                                          [](const QByteArray &r) { return r.at(8) == char(kSetup); }),
                           m_events.end());
        return m_controller.configured ? QStringLiteral("error no answer within %1 ms").arg(timeoutMs)
                                       : QStringLiteral("error device gone");
    }
    if (m_setupAnswer.startsWith(QLatin1String("error")))
        return m_setupAnswer;
    *lines << m_setupAnswer;
    return {};
}

QString SimulatedUsbHost::bulkOut(const QByteArray &bytes, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_controller.configured)
        return QStringLiteral("error no device attached");
    if (!m_busConnected)
        return QStringLiteral("error not connected (event connect first)");
    const quint64 id = ++m_nextTransfer;
    m_out.push_back(Transfer{id, bytes, 0});
    wake(m_sinkWake);
    // Looks the transfer up by id at each call, since readSink() removes it from the deque once it
    // is used up and a disconnect empties the deque. Finding nothing means that the transfer is
    // over, not that it succeeded.
    auto pending = [this, id]() -> Transfer * {
        for (Transfer &t : m_out)
            if (t.id == id)
                return &t;
        return nullptr;
    };
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return !pending() || !m_busConnected || !m_controller.configured;
    });
    if (Transfer *left = pending()) {
        // The offset is copied before the erase, which makes the pointer invalid. Removing the
        // rest keeps a later read from taking bytes of a transfer already reported as failed. If
        // the driver read 64 bytes of 100, the text says "took 64 of 100".
        const int taken = left->offset;
        m_out.erase(std::find_if(m_out.begin(), m_out.end(),
                                 [id](const Transfer &t) { return t.id == id; }));
        return QStringLiteral("error the device took %1 of %2 bytes").arg(taken).arg(bytes.size());
    }
    if (!m_busConnected || !m_controller.configured)
        return QStringLiteral("error disconnected");
    return {};
}

// Returns as soon as one transfer is queued and takes all that are there, oldest first, with their
// boundaries kept. A wait of 0 only collects what is already queued. There is no connection check:
// without one the list is simply empty.
QList<QByteArray> SimulatedUsbHost::bulkIn(int waitMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !m_in.empty(); });
    QList<QByteArray> transfers(m_in.begin(), m_in.end());
    m_in.clear();
    m_inBytes = 0;
    return transfers;
}

void SimulatedUsbHost::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controllerPresent = true;
    m_controller = File();
    m_source = File();
    m_sink = File();
    m_busConnected = false;
    m_sinkShutDown = false;
    m_sinkInterrupted = false;
    m_events.clear();
    m_nextReadError = 0;
    m_opened.clear();
    m_controllerOpens = 0;
    m_setupPending = false;
    m_out.clear();
    m_in.clear();
    m_inBytes = 0;
    m_maxWriters = 0;
}

// Affects only later exists() and open() calls; a controller file that is already open goes on
// working.
void SimulatedUsbHost::setControllerPresent(bool present)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controllerPresent = present;
}

void SimulatedUsbHost::failNextControllerRead(int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nextReadError = error;
    wake(m_controlWake); // the driver's poll returns and its read meets the error
}

QStringList SimulatedUsbHost::openedPaths() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opened;
}

int SimulatedUsbHost::setupDataTaken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_setupDataTaken;
}

// The flag alone is not enough: after bulkOut() queues a transfer it stays true until the driver's
// thread gets to run, so the queue must be empty as well.
bool SimulatedUsbHost::sinkWaiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sinkWaiting && m_out.empty();
}

int SimulatedUsbHost::controllerOpens() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controllerOpens;
}

// --- the driver's side ---

SimulatedUsbHost::File *SimulatedUsbHost::fileOf(int fd)
{
    File *file = fd == Controller ? &m_controller
        : fd == Source            ? &m_source
        : fd == Sink              ? &m_sink
                                  : nullptr;
    return file && file->open ? file : nullptr;
}

// True from the moment the driver has read the setup event until it answers or the host gives up.
// Answers outside this span fail with EIDRM.
bool SimulatedUsbHost::setupActive() const
{
    return m_setupPending && m_setupDelivered && !m_setupAnswered;
}

// Bit 7 of the first setup byte gives the direction: 0x80 is device to host (IN), 0x21 is host to
// device (OUT).
bool SimulatedUsbHost::setupIsIn() const
{
    return (std::uint8_t(m_setupPacket.at(0)) & 0x80) != 0;
}

// Ends the setup in progress and wakes the host waiting in setup(). Callers check setupActive()
// first, so a setup gets one answer at most.
void SimulatedUsbHost::answer(const QString &line)
{
    m_setupAnswered = true;
    m_setupAnswer = line;
    m_changed.notify_all();
}

// The condition is tested under the lock before the first sleep, so a change made earlier is not
// missed, and again after each wake-up, which may be spurious or meant for another reason.
template <typename Ready>
void SimulatedUsbHost::waitDevice(std::unique_lock<std::mutex> &lock,
                                  std::condition_variable &driverWait, Ready ready)
{
    // A cancelled wait takes the lock again before the thread unwinds, and the caller's lock
    // gives it back: the cleanup that follows (closing the files) finds the state whole.
    while (!ready())
        driverWait.wait(lock);
}

bool SimulatedUsbHost::exists(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (path == controllerPath())
        return m_controllerPresent;
    if (path == sourcePath() || path == sinkPath())
        return m_controller.configured; // gadgetfs makes them once the controller is set up
    return QFileInfo::exists(QString::fromStdString(path));
}

int SimulatedUsbHost::open(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Attempts are recorded before any check, so paths that fail to open are listed too.
    m_opened << QString::fromStdString(path);
    int handle;
    File *file;
    if (path == controllerPath()) {
        if (!m_controllerPresent)
            return -ENOENT;
        handle = Controller;
        file = &m_controller;
        ++m_controllerOpens;
    } else if (path == sourcePath() || path == sinkPath()) {
        if (!m_controller.configured)
            return -ENOENT;
        handle = path == sinkPath() ? Sink : Source;
        file = path == sinkPath() ? &m_sink : &m_source;
    } else {
        return -ENOENT;
    }
    if (file->open)
        return -EBUSY;
    file->open = true;
    // Makes the next write() a configuration again. For the controller this also hides ep1 and ep3
    // until that write has happened.
    file->configured = false;
    if (handle == Sink) {
        m_sinkShutDown = false;
        m_sinkInterrupted = false;
    }
    return handle;
}

ssize_t SimulatedUsbHost::read(int fd, void *buffer, std::size_t size)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!fileOf(fd))
        return -EBADF;
    if (fd == Controller)
        return readController(lock, static_cast<char *>(buffer), size);
    if (fd == Sink)
        return readSink(lock, static_cast<char *>(buffer), size);
    return -EINVAL;
}

ssize_t SimulatedUsbHost::readController(std::unique_lock<std::mutex> &lock, char *buffer,
                                         std::size_t size)
{
    if (size == 0) {
        // A zero-length read acknowledges an OUT request and stalls an IN request.
        if (!setupActive())
            return -EIDRM;
        const bool in = setupIsIn();
        answer(in ? QStringLiteral("stall") : QStringLiteral("ack"));
        return in ? -EL2HLT : 0;
    }
    const int length = std::uint8_t(m_setupPacket.at(6)) | std::uint8_t(m_setupPacket.at(7)) << 8;
    // Taken once per setup; a second read with a buffer goes on to the event queue below. The
    // count is the smallest of buffer, data sent and wLength: with 6 bytes sent, a wLength of 4
    // and a 64-byte buffer, 4 are copied.
    if (setupActive() && !setupIsIn() && length > 0 && !m_setupDataRead) {
        // The data stage: what the host sent, at most wLength; the rest is dropped.
        m_setupDataRead = true;
        const int count = int(std::min<std::size_t>(size, std::min(m_setupData.size(), length)));
        std::memcpy(buffer, m_setupData.constData(), std::size_t(count));
        m_setupDataTaken = count;
        return count;
    }
    if (m_nextReadError) {
        const int error = m_nextReadError;
        m_nextReadError = 0;
        return -error;
    }
    if (size < std::size_t(kRecordSize))
        return -EINVAL;
    waitDevice(lock, m_controlWake, [this] {
        return !m_events.empty() || !m_controller.open || m_nextReadError;
    });
    if (!m_controller.open)
        return -EBADF;
    // Tested again because the error may have been set during the wait. It is cleared when
    // reported, so it hits one read only.
    if (m_nextReadError) {
        const int error = m_nextReadError;
        m_nextReadError = 0;
        return -error;
    }
    std::size_t count = 0;
    // Hands out whole records only, as many as fit: a 30-byte buffer takes two (24 bytes) and the
    // rest stay queued for the next read.
    while (!m_events.empty() && count + kRecordSize <= size) {
        const QByteArray record = m_events.front();
        m_events.pop_front();
        if (record.at(8) == char(kSetup) && m_setupPending)
            m_setupDelivered = true;
        std::memcpy(buffer + count, record.constData(), kRecordSize);
        count += kRecordSize;
    }
    return ssize_t(count);
}

ssize_t SimulatedUsbHost::readSink(std::unique_lock<std::mutex> &lock, char *buffer, std::size_t size)
{
    auto ready = [this] {
        return !m_out.empty() || m_sinkShutDown || !m_sink.open || m_sinkInterrupted;
    };
    // Announces the wait only when it really has to sleep, and wakes host waiters.
    if (!ready()) {
        m_sinkWaiting = true;
        m_changed.notify_all();
        waitDevice(lock, m_sinkWake, ready);
        m_sinkWaiting = false;
    }
    // The order decides what is reported when several conditions hold: a closed file first, then
    // an interruption, then the shutdown. Past these checks m_out can't be empty, so front() is
    // valid.
    if (!m_sink.open)
        return -EBADF;
    if (m_sinkInterrupted) {
        m_sinkInterrupted = false;
        return -EINTR;
    }
    if (m_sinkShutDown)
        return -ESHUTDOWN;
    Transfer &front = m_out.front();
    const int count = int(std::min<std::size_t>(size, std::size_t(front.bytes.size() - front.offset)));
    std::memcpy(buffer, front.bytes.constData() + front.offset, std::size_t(count));
    // A transfer longer than the buffer is read in pieces: 100 bytes with a 64-byte buffer give
    // 64, then 36, and the second read removes it, which lets bulkOut() finish.
    front.offset += count;
    if (front.offset >= front.bytes.size())
        m_out.pop_front();
    m_changed.notify_all();
    return count;
}

ssize_t SimulatedUsbHost::write(int fd, const void *buffer, std::size_t size)
{
    const QByteArray bytes(static_cast<const char *>(buffer), int(size));
    // Counted before the lock is taken, since the lock would let the writers in one by one and
    // hide an overlap. The short sleep widens the window in which a second writer is seen.
    if (fd == Source) {
        // Two writers at once on one endpoint would interleave on a real controller: note it.
        const int writers = ++m_writers;
        int seen = m_maxWriters.load();
        // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends
        // once the stored value is at least this thread's count.
        while (writers > seen && !m_maxWriters.compare_exchange_weak(seen, writers)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        --m_writers;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    File *file = fileOf(fd);
    if (!file)
        return -EBADF;
    // The first write after opening is kept as the configuration, whichever file it is. For the
    // controller it also makes the endpoint files appear.
    if (!file->configured) {
        file->configured = true;
        file->configuration = bytes;
        m_changed.notify_all();
        return ssize_t(size);
    }
    if (fd == Controller) {
        if (!setupActive())
            return -EIDRM;
        if (setupIsIn()) {
            answer(QStringLiteral("data ") + QString::fromLatin1(bytes.toHex()));
            return ssize_t(size);
        }
        // Data written to an OUT request is refused without answering it, so the driver can still
        // acknowledge or stall the setup.
        if (size != 0)
            return -EINVAL;
        answer(QStringLiteral("stall"));
        return -EL2HLT;
    }
    if (fd == Sink)
        return -EINVAL;
    if (!m_busConnected)
        return -ESHUTDOWN;
    // A host that never reads would let the queue grow without end: the oldest go first.
    m_in.push_back(bytes);
    m_inBytes += bytes.size();
    // The newest transfer is kept even when it alone exceeds the limit.
    while (m_inBytes > kMaxQueuedIn && m_in.size() > 1) {
        m_inBytes -= m_in.front().size();
        m_in.pop_front();
    }
    m_changed.notify_all();
    return ssize_t(size);
}

// Endpoints report ready at once; only the controller waits. Closing it or setting a read error
// also ends the wait with 1, and the read that follows returns the actual error.
int SimulatedUsbHost::poll(int fd)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!fileOf(fd))
        return -EBADF;
    if (fd != Controller)
        return 1;
    waitDevice(lock, m_controlWake, [this] {
        return !m_events.empty() || !m_controller.open || m_nextReadError;
    });
    return 1;
}

int SimulatedUsbHost::ioctl(int fd, unsigned long)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return fileOf(fd) ? 0 : -EBADF;
}

int SimulatedUsbHost::close(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    File *file = fileOf(fd);
    if (!file)
        return -EBADF;
    file->open = false;
    // Only the controller's own file is closed here; ep1 and ep3 stay open until the driver closes
    // them.
    if (fd == Controller) {
        // The device is gone: so are its endpoints and whatever the host had queued.
        file->configured = false;
        m_events.clear();
        m_out.clear();
        m_busConnected = false;
        wake(m_controlWake);
    }
    wake(m_sinkWake);
    m_changed.notify_all();
    return 0;
}

// The flag stays set if no read is waiting, so an interruption sent just before the read begins is
// not lost. Opening ep3 clears it.
bool SimulatedUsbHost::interrupt(int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fd != Sink)
        return false;
    m_sinkInterrupted = true;
    wake(m_sinkWake);
    return true;
}

} // namespace platform
