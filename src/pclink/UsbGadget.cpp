/*
 * Runs a vendor-specific USB device through gadgetfs files: it writes the descriptors, answers
 * control requests on endpoint 0 and passes bulk data from the PC through a collector to the
 * receive callback. usbGadgetStart opens the controller and starts the endpoint-0 and watchdog
 * threads; the host's SET_CONFIGURATION then starts the sink thread, which opens both bulk
 * endpoints, and usbGadgetWrite sends through the source endpoint opened there. The threads share
 * one Driver object. A connection begins with the first telegram delivered, not with the cable,
 * and ends on a disconnect, a suspend, the host's own request or a period without a heartbeat.
 */
#include "pclink/UsbGadget.h"

#include "pclink/UsbTelegramCollector.h"
#include "platform/DevicePath.h"
#include "platform/GadgetFiles.h"

#include <linux/usb/gadgetfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

// The device side of the PC link on USB. Every file operation goes through platform::GadgetFiles
// (the real gadgetfs files on the instrument, the simulated host on a desktop); the files are
// named by absolute paths, so the process's working directory is never touched.
//
// Threads: endpoint 0 (started with the driver), the watchdog (likewise) and the bulk sink
// (started by SET_CONFIGURATION 1). The sink ends by returning once its stop flag is set and its
// read is interrupted; where the files cannot interrupt a read (gadgetfs), it is cancelled like
// the other two. Cancellation takes effect only while a thread waits for the files or sleeps:
// what it does between (event handling, delivering a telegram) always runs to its end. All
// three block every signal.

namespace {

constexpr const char *kControllerName = "renesas_usbhs_udc";
// A record holds the 8 bytes of a setup packet and then a 32-bit type, which is why handleEvents
// reads the type at offset 8. One read takes up to kMaxEvents records, 120 bytes.
constexpr int kEventSize = 12;
constexpr int kMaxEvents = 10;
constexpr std::uint32_t kEventDisconnect = 2;
constexpr std::uint32_t kEventSetup = 3;
constexpr std::uint32_t kEventSuspend = 4;
// Large enough for the longest string descriptor usbGadgetGetString builds: 2 + 2 * 126 = 254
// bytes.
constexpr int kControlBuffer = 256;
// Together with the step below this bounds the wait for a receiver: 100 steps of 100 ms, 10
// seconds.
constexpr int kReceiverWaitSteps = 100;
constexpr useconds_t kReceiverWaitStepUs = 100000;

// Descriptors as the controller and endpoint configurations carry them.
const std::uint8_t kDeviceDescriptor[18] = {18, 1, 0x00, 0x00, 0xFF, 0, 0, 0, 0xA9, 0x11,
                                            0x21, 0x10, 0x00, 0x02, 1, 2, 3, 1};
// Two endpoints, class 0xFF (vendor-specific), and string index 5, which must stay in step with
// the texts in usbGadgetGetString.
const std::uint8_t kInterfaceDescriptor[9] = {9, 4, 0, 0, 2, 0xFF, 0, 0, 5};
// Address 0x81 is endpoint 1 towards the host, 0x03 endpoint 3 from the host; they belong to the
// files ep1 and ep3 named in usbGadgetStart. The packet size is little-endian: 64 at full speed,
// 0x00 0x02 = 512 at high speed.
const std::uint8_t kFsSource[7] = {7, 5, 0x81, 2, 64, 0, 0};
const std::uint8_t kFsSink[7] = {7, 5, 0x03, 2, 64, 0, 0};
const std::uint8_t kHsSource[7] = {7, 5, 0x81, 2, 0x00, 0x02, 0};
const std::uint8_t kHsSink[7] = {7, 5, 0x03, 2, 0x00, 0x02, 1};

void append(std::vector<std::uint8_t> &out, const std::uint8_t *bytes, std::size_t size)
{
    out.insert(out.end(), bytes, bytes + size);
}

// Lowest byte first, so tag 1 becomes 01 00 00 00.
void appendTag(std::vector<std::uint8_t> &out, std::uint32_t tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(tag >> (8 * i)));
}

// Tag 0, the full-speed and the high-speed configuration, the device descriptor: 86 bytes.
std::vector<std::uint8_t> controllerConfiguration()
{
    std::vector<std::uint8_t> out;
    appendTag(out, 0);
    // The two values are string indexes ("Config" and "ConfigHS") and also select the speed of the
    // endpoint descriptors below.
    for (std::uint8_t iConfiguration : {4, 6}) {
        // The 32 is the total length of this configuration: 9 + 9 + 7 + 7 bytes. Adding a
        // descriptor to the loop means changing it too. The value 1 after the interface count is
        // the number the host sends in SET_CONFIGURATION.
        const std::uint8_t configuration[9] = {9, 2, 32, 0, 1, 1, iConfiguration, 0xC0, 1};
        append(out, configuration, sizeof configuration);
        append(out, kInterfaceDescriptor, sizeof kInterfaceDescriptor);
        const bool high = iConfiguration == 6;
        append(out, high ? kHsSource : kFsSource, 7);
        append(out, high ? kHsSink : kFsSink, 7);
    }
    append(out, kDeviceDescriptor, sizeof kDeviceDescriptor);
    return out;
}

// State shared by the driver's threads and the callers of the C functions. Flags, descriptors and
// callbacks are atomic because they are read without a lock. The paths and the serial number are
// plain: usbGadgetStart writes them after the old threads were joined and before new ones exist.
struct Driver
{
    // Set by the host's request 0x22 and taken back to 0 by each watchdog check.
    std::atomic<int> heartbeat{0};
    // Set by the sink thread with the first telegram, so a PC that has only configured the device
    // does not count as connected.
    std::atomic<int> connected{0};
    std::atomic<unsigned> connection{0}; // counts the ends of connections
    std::atomic<int> watchdogMs{5000};

    std::mutex threads; // the endpoint-0 and watchdog handles
    bool ep0Running = false;
    pthread_t ep0{};
    bool watchdogRunning = false;
    pthread_t watchdog{};
    // Guards sinkRunning and sink. It is released before a join, so waiting for the sink never
    // blocks on it.
    std::mutex sinkThread;
    bool sinkRunning = false;
    pthread_t sink{};
    std::atomic<bool> sinkStopping{false}; // ends the sink's loop and its wait for a receiver

    // Descriptors; the endpoints' are changed under fileLock, which also serialises writes.
    std::atomic<int> controllerFd{-1};
    std::atomic<int> sourceFd{-1};
    std::atomic<int> sinkFd{-1};
    std::mutex fileLock;

    std::string controllerPath;
    std::string sourcePath;
    std::string sinkPath;
    char serial[64] = "370";
    // Null until the first start; files() then falls back to the platform's current choice.
    std::atomic<platform::GadgetFiles *> files{nullptr};

    std::atomic<UsbGadgetCallback> onConnect{nullptr};
    std::atomic<UsbGadgetCallback> onSetup{nullptr};
    std::atomic<UsbGadgetCallback> onSuspend{nullptr};
    std::atomic<UsbGadgetCallback> onDisconnect{nullptr};
    std::atomic<UsbGadgetReceiveCallback> onReceive{nullptr};
};

// Never destroyed: a driver thread may still be ending while the program exits.
Driver &driver()
{
    static Driver *d = new Driver;
    return *d;
}

// The choice made at the last start, so that descriptors are used and closed by the same
// implementation that opened them.
platform::GadgetFiles &files()
{
    platform::GadgetFiles *f = driver().files.load();
    return f ? *f : platform::gadgetFiles();
}

thread_local bool t_onEp0Thread = false;

// In the form of perror, with the error number given.
void report(const char *text, int error)
{
    std::fprintf(stderr, "%s: %s\n", text, std::strerror(error));
}

// The slot is read once, so a clear between test and call cannot make this call a null pointer. A
// callback already loaded may still run just after it was cleared.
void call(const std::atomic<UsbGadgetCallback> &slot)
{
    if (UsbGadgetCallback callback = slot.load())
        callback();
}

// Clears the slot only while it still holds this callback: an owner that leaves late does not
// remove the callback its successor has registered.
template <typename T>
void clearIfSame(std::atomic<T> &slot, T callback)
{
    slot.compare_exchange_strong(callback, nullptr);
}

// The connection ends: once, whichever thread notices first.
void endConnection()
{
    Driver &d = driver();
    // Of several threads arriving together, the exchange gives the 1 to a single one, so the count
    // and the callback happen once for a connection.
    if (d.connected.exchange(0)) {
        ++d.connection;
        call(d.onDisconnect);
    }
}

bool startThread(pthread_t *thread, void *(*run)(void *), const char *name)
{
    // A new thread inherits its creator's signal mask. Blocking everything before pthread_create
    // leaves no moment in which a signal could land on the new thread; the caller's own mask is
    // put back right after.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const int result = pthread_create(thread, nullptr, run, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (result != 0) {
        // pthread_create returns its error instead of setting errno, and the callers report errno.
        errno = result;
        return false;
    }
    pthread_setname_np(*thread, name);
    return true;
}

// The cancel stays pending while the thread has cancellation disabled, so the join may wait for an
// event in hand. The caller must not be the thread itself and must hold no lock that the thread
// needs to finish.
void cancelAndJoin(pthread_t thread, const char *failure)
{
    pthread_cancel(thread);
    const int result = pthread_join(thread, nullptr);
    if (result != 0)
        report(failure, result);
}

// Sleeps as a cancellation point, whatever the thread's cancel state outside.
void cancellableSleep(useconds_t microseconds)
{
    int previous;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
    usleep(microseconds);
    pthread_setcancelstate(previous, nullptr);
}

void closeEndpoint(std::atomic<int> &slot)
{
    Driver &d = driver();
    int fd;
    {
        // The descriptor is taken out of its slot under the lock: a write or clear-halt in
        // progress finishes first, and later ones find -1. Flushing and closing can then run
        // unlocked, and a second call returns without closing twice.
        std::lock_guard<std::mutex> lock(d.fileLock);
        fd = slot.exchange(-1);
    }
    if (fd < 0)
        return;
    if (!t_onEp0Thread) {
        const int r = files().ioctl(fd, GADGETFS_FIFO_FLUSH);
        if (r < 0)
            report("fifo flush", -r);
    }
    std::fprintf(stderr, "USB:Attempting to close fd:%d\n", fd);
    const int r = files().close(fd);
    if (r < 0)
        report("USB:fd close error", -r);
}

void closeController()
{
    // Several paths close the controller: endpoint 0 after a read error, the end of its thread,
    // and usbGadgetStop. The exchange lets the first one close it and the others find -1.
    const int fd = driver().controllerFd.exchange(-1);
    if (fd >= 0) {
        const int r = files().close(fd);
        if (r < 0)
            report("USB:close", -r);
    }
}

// Returns an open, configured descriptor or a negative error number. It does not store the
// descriptor: the caller puts it into controllerFd. On failure the file is already closed.
int openController()
{
    Driver &d = driver();
    if (!files().exists(d.controllerPath)) {
        std::fprintf(stderr, "?? don't recognize /dev/gadget %s device\n", "bulk");
        return -ENODEV;
    }
    const int fd = files().open(d.controllerPath);
    if (fd < 0) {
        report(d.controllerPath.c_str(), -fd);
        return fd;
    }
    const std::vector<std::uint8_t> configuration = controllerConfiguration();
    // The whole configuration has to go out in one write; a partial one is treated as an I/O
    // error, not continued.
    const ssize_t written = files().write(fd, configuration.data(), configuration.size());
    if (written < 0) {
        report("write dev descriptors", int(-written));
        files().close(fd);
        return int(written);
    }
    if (std::size_t(written) != configuration.size()) {
        std::fprintf(stderr, "dev init, wrote %d expected %d\n", int(written), int(configuration.size()));
        files().close(fd);
        return -EIO;
    }
    return fd;
}

// Tag 1 and the two descriptors of one endpoint make 4 + 7 + 7 = 18 bytes, written at once; the
// kernel picks the one for the speed in use. Returns the descriptor or a negative error number,
// with a short write counted as EIO.
int configureEndpoint(const std::string &path, const std::uint8_t *fullSpeed, const std::uint8_t *highSpeed)
{
    const int fd = files().open(path);
    if (fd < 0) {
        std::fprintf(stderr, "%s open %s error %d (%s)\n", "simple_sink_thread", path.c_str(), -fd,
                     std::strerror(-fd));
        return fd;
    }
    std::vector<std::uint8_t> configuration;
    appendTag(configuration, 1);
    append(configuration, fullSpeed, 7);
    append(configuration, highSpeed, 7);
    const ssize_t written = files().write(fd, configuration.data(), configuration.size());
    if (written != ssize_t(configuration.size())) {
        const int error = written < 0 ? int(-written) : EIO;
        std::fprintf(stderr, "%s config %s error %d (%s)\n", "simple_sink_thread", path.c_str(),
                     error, std::strerror(error));
        files().close(fd);
        return -error;
    }
    return fd;
}

// --- bulk sink ---

void deliver(std::uint16_t count, const char *bytes)
{
    // Runs on the sink thread, called by the collector, with cancellation disabled.
    Driver &d = driver();
    if (!d.connected.load()) {
        // The connect callback runs before connected is set and before the wait, so it can bring
        // about the registration of a receiver. The first telegram is held meanwhile for up to 10
        // seconds instead of being dropped.
        call(d.onConnect);
        d.connected = 1;
        // usleep does not act on a cancel here, so sinkStopping is what cuts the wait short when
        // the thread is to end.
        for (int i = 0; i < kReceiverWaitSteps && !d.onReceive.load() && !d.sinkStopping.load(); ++i)
            usleep(kReceiverWaitStepUs);
    }
    if (UsbGadgetReceiveCallback receive = d.onReceive.load())
        receive(count, bytes);
    else // the PC hears nothing and sends again; the line says why
        std::fprintf(stderr, "USB: no receiver, telegram of %u bytes dropped\n", unsigned(count));
}

// With glibc a cancelled thread unwinds its stack, so this destructor runs on cancellation as well
// as on return.
struct EndpointCloser
{
    ~EndpointCloser()
    {
        closeEndpoint(driver().sourceFd);
        closeEndpoint(driver().sinkFd);
    }
};

void *sinkMain(void *)
{
    // Disabled from the start: a cancel while the endpoints are being opened would end the thread
    // before closer exists and leave a descriptor open.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    Driver &d = driver();
    std::fputs("USB: open sink\n", stderr);
    const int sink = configureEndpoint(d.sinkPath, kFsSink, kHsSink);
    // Returning here leaves sinkRunning true, so the next stopSinkThread still joins the finished
    // thread.
    if (sink < 0) {
        std::fputs("USB: open sink fd failed\n", stderr);
        return nullptr;
    }
    d.sinkFd = sink;
    std::fputs("USB: open source\n", stderr);
    const int source = configureEndpoint(d.sourcePath, kFsSource, kHsSource);
    if (source < 0) {
        std::fputs("USB: open source fd failed\n", stderr);
        // closer does not exist yet, so the sink endpoint is closed by hand.
        closeEndpoint(d.sinkFd);
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(d.fileLock);
        d.sourceFd = source;
    }
    EndpointCloser closer; // also when cancelled

    UsbTelegramCollector collector;
    unsigned connection = d.connection.load();
    // The read below relies on nextReadSize() staying within this size.
    std::vector<char> buffer(std::size_t(UsbTelegramCollector::kReadSize));
    int lastError = 0;
    for (;;) {
        if (d.sinkStopping.load())
            return nullptr; // stopped; the endpoints close on the way out
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
        // Takes a cancel that arrived while it was disabled, for instance during a delivery, even
        // if the read would return at once.
        pthread_testcancel();
        const ssize_t n = files().read(sink, buffer.data(), std::size_t(collector.nextReadSize()));
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
        if (n < 0) {
            // An interruption is not an error of the endpoint: the loop goes round, quietly when a
            // stop was asked for and with a line otherwise. Any other error ends the thread, and
            // the endpoints stay closed until the host configures the device again.
            lastError = int(-n);
            if (lastError == EINTR && d.sinkStopping.load())
                continue;
            std::fprintf(stderr, "USB error in sink. err =  %d\n", lastError);
            if (lastError == EINTR)
                continue;
            break;
        }
        // A new connection starts with a new telegram, whatever the last one left behind.
        if (connection != d.connection.load()) {
            // Checked after the read because the old connection can end while the read waits. The
            // bytes just read then count as the start of the new one, and the half telegram before
            // them is discarded.
            connection = d.connection.load();
            collector.reset();
        }
        collector.feed(buffer.data(), int(n), &deliver);
    }
    // ESHUTDOWN is what the endpoint gives when the host has gone or reset it, so it gets no
    // further report.
    if (lastError != ESHUTDOWN)
        report("read", lastError);
    std::fflush(stdout);
    std::fflush(stderr);
    return nullptr;
}

void stopSinkThread()
{
    // Returns once the sink has ended and its endpoints are closed. It joins the sink thread, so
    // it must not be called from the connect or receive callback.
    Driver &d = driver();
    pthread_t thread;
    {
        std::lock_guard<std::mutex> lock(d.sinkThread);
        if (!d.sinkRunning)
            return;
        // Taken under the lock so that of two callers only one joins; joining a thread twice is
        // undefined.
        d.sinkRunning = false;
        thread = d.sink;
    }
    // The flag first: a sink that has not opened its endpoint yet sees it before its first read.
    d.sinkStopping = true;
    const int fd = d.sinkFd.load();
    // No descriptor means that the sink has not opened its endpoint yet or has already closed it;
    // the flag or its own return ends it, and a join is enough. Cancelling is left for files that
    // cannot interrupt a read.
    if (fd < 0 || files().interrupt(fd)) {
        const int result = pthread_join(thread, nullptr);
        if (result != 0)
            report("can't join sink thread", result);
    } else {
        cancelAndJoin(thread, "can't join sink thread");
    }
    // Reset only after the join, or the old sink could miss it; the next sink must start with it
    // clear.
    d.sinkStopping = false;
}

void startSinkThread()
{
    Driver &d = driver();
    // A sink that still runs keeps the endpoints: it goes first.
    stopSinkThread();
    std::fputs("USB:Creating sink thread\n", stderr);
    std::lock_guard<std::mutex> lock(d.sinkThread);
    if (!startThread(&d.sink, &sinkMain, "USB sink")) {
        // sinkRunning stays false here, so a later stop has nothing to join.
        report("can't create sink thread", errno);
        return;
    }
    d.sinkRunning = true;
    sched_yield();
}

// --- endpoint 0 ---

void stall(int fd, std::uint8_t type, std::uint8_t request)
{
    // A zero-length transfer in the wrong direction.
    char none[1];
    // Bit 7 of the type is set when the host expects data from the device. Such a request is
    // refused by a read, the others by a write.
    const ssize_t r = (type & 0x80) ? files().read(fd, none, 0) : files().write(fd, none, 0);
    if (r < 0) {
        // Here the error is the success: gadgetfs answers a stall that worked with EL2HLT, and a
        // call without an error means that nothing was stalled.
        if (-r != EL2HLT)
            report("ep0 stall", int(-r));
    } else {
        std::fprintf(stderr, "can't stall ep0 for %02x.%02x\n", type, request);
    }
}

// A zero-length read completes the status stage of a request that sends the host no data.
void acknowledge(int fd, const char *failure)
{
    char none[1];
    const ssize_t r = files().read(fd, none, 0);
    if (r < 0)
        report(failure, int(-r));
}

// shortWrite is a printf format and must take exactly one int. EIDRM means that the host has given
// up this request, so it is noted as a timeout and not as a failure.
void writeControl(int fd, const void *bytes, int size, const char *timeout, const char *failure,
                  const char *shortWrite)
{
    const ssize_t r = files().write(fd, bytes, std::size_t(size));
    if (r < 0) {
        if (-r == EIDRM)
            std::fputs(timeout, stderr);
        else
            report(failure, int(-r));
    } else if (r != size) {
        std::fprintf(stderr, shortWrite, int(r));
    }
}

bool clearHalt(std::atomic<int> &slot, const char *failure)
{
    Driver &d = driver();
    // Held across the ioctl so that the sink thread cannot close the descriptor meanwhile. An
    // endpoint that is not open counts as reset, so SET_INTERFACE also succeeds without a running
    // sink.
    std::lock_guard<std::mutex> lock(d.fileLock);
    const int fd = slot.load();
    if (fd < 0)
        return true;
    const int r = files().ioctl(fd, GADGETFS_CLEAR_HALT);
    if (r < 0) {
        report(failure, -r);
        return false;
    }
    return true;
}

// A request gets one answer: a case that serves it replies and returns, and a break means refusal,
// which leads to the stall at the end. A new case must keep to this, or the host waits for its
// reply.
void handleSetup(int fd, const std::uint8_t *setup)
{
    Driver &d = driver();
    const std::uint8_t type = setup[0];
    const std::uint8_t request = setup[1];
    // Two-byte fields arrive low byte first: 01 03 gives 0x0301, which GET_DESCRIPTOR reads as
    // type 3 (string), index 1.
    const int value = setup[2] | setup[3] << 8;
    const int index = setup[4] | setup[5] << 8;
    const int length = setup[6] | setup[7] << 8;
    std::uint8_t buffer[kControlBuffer];

    switch (request) {
    case 6: // GET_DESCRIPTOR: the strings; the rest comes from the controller configuration
        if (type != 0x80 || (value >> 8) != 3)
            break;
        // Index 0 asks for the list of languages and so cannot name one; the other strings exist
        // in 0x0409 only.
        if ((value & 0xFF) != 0 && index != 0x0409)
            break;
        {
            const int size = usbGadgetGetString(value & 0xFF, buffer);
            if (size < 0)
                break;
            // The host may ask for less than the whole. "Config" makes 14 bytes; a request of
            // length 2 gets the first two, which tell it the full length.
            writeControl(fd, buffer, std::min(size, length), "string timeout\n", "write string data",
                         "short string write, %d\n");
        }
        return;
    case 9: // SET_CONFIGURATION
        if (type != 0)
            break;
        // Both branches finish with the old sink before the acknowledgement, so no earlier reader
        // is left on the endpoints when the host goes on.
        if (value == 0) {
            stopSinkThread();
        } else if (value == 1) {
            startSinkThread();
        } else {
            std::fputs("? illegal config\n", stderr);
            break;
        }
        acknowledge(fd, "ack SET_CONFIGURATION");
        return;
    case 0x0A: // GET_INTERFACE
        if (type != 0x81 || index != 0 || length > 1)
            break;
        // The interface has the single setting 0; a length of 0 or 1 is answered with as many
        // bytes.
        buffer[0] = 0;
        writeControl(fd, buffer, length, "GET_INTERFACE timeout\n", "write GET_INTERFACE data",
                     "short GET_INTERFACE write, %d\n");
        return;
    case 0x0B: // SET_INTERFACE
        if (type != 1 || index != 0 || value != 0)
            break;
        {
            // Both resets run before either result is tested, so a failure on the source does not
            // skip the sink.
            const bool source = clearHalt(d.sourceFd, "reset source fd");
            const bool sink = clearHalt(d.sinkFd, "reset sink fd");
            if (!source || !sink)
                break;
        }
        acknowledge(fd, "ack SET_INTERFACE");
        return;
    case 0x20:
        // The host decides wLength: what does not fit the buffer is dropped with the stall.
        if (!(type & 0x80) && length > 0) {
            const ssize_t r = files().read(fd, buffer, std::size_t(std::min(length, kControlBuffer)));
            if (r < 0)
                report("write BUFFER_OVERRUN failed data", int(-r));
        }
        break;
    case 0x22:
        if (type == 0x21) {
            // Value 2 is the host taking its leave; any other value counts as a sign of life. The
            // sink keeps running after a leave, so the next telegram opens a new connection
            // without a new configuration.
            if (value == 2)
                endConnection();
            else
                d.heartbeat = 1;
            std::fprintf(stderr, "USB:Hearbeat received %d\n", value);
        }
        acknowledge(fd, "ack SET_INTERFACE");
        return;
    default:
        break;
    }
    stall(fd, type, request);
}

void handleEvents(int fd, const std::uint8_t *records, int count)
{
    Driver &d = driver();
    for (int i = 0; i < count; ++i) {
        const std::uint8_t *record = records + i * kEventSize;
        // Assembled from bytes because the record is a plain byte buffer; the setup packet lies at
        // the start of the same record.
        const std::uint32_t type = std::uint32_t(record[8]) | std::uint32_t(record[9]) << 8
            | std::uint32_t(record[10]) << 16 | std::uint32_t(record[11]) << 24;
        switch (type) {
        case 0:
        case 1:
            break;
        case kEventDisconnect:
            // The connection is ended before the sink is joined, so the disconnect callback does
            // not wait for a telegram still being worked.
            endConnection();
            stopSinkThread();
            break;
        case kEventSuspend:
            // After a suspend the sink stays stopped until the host sends SET_CONFIGURATION 1
            // again.
            call(d.onSuspend);
            endConnection();
            stopSinkThread();
            break;
        case kEventSetup:
            call(d.onSetup);
            std::fprintf(stderr, "USB:Request %d\n", record[1]);
            handleSetup(fd, record);
            break;
        default:
            std::fprintf(stderr, "* unhandled event %u\n", type);
            break;
        }
    }
}

// Having a handler replaces the default action, which would end the process. It is installed
// without SA_RESTART, so blocking calls in threads that do not block these signals can return
// EINTR.
void ignoreSignal(int) {}

struct ControllerCloser
{
    ~ControllerCloser() { closeController(); }
};

void *ep0Main(void *)
{
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    t_onEp0Thread = true;
    Driver &d = driver();
    ControllerCloser closer; // also when cancelled

    // On the instrument the driver keeps SIGINT and SIGQUIT from ending the program (for the
    // whole process). On a desktop they stay with the program's own handling.
    if (files().isDevice()) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = &ignoreSignal;
        sigfillset(&action.sa_mask);
        if (sigaction(SIGINT, &action, nullptr) < 0) {
            report("SIGINT", errno);
            return nullptr;
        }
        if (sigaction(SIGQUIT, &action, nullptr) < 0) {
            report("SIGQUIT", errno);
            return nullptr;
        }
    }

    std::uint8_t records[kEventSize * kMaxEvents];
    for (;;) {
        // Negative after a read error closed the controller. Opening is then tried once a second
        // until it works or the thread is cancelled.
        int fd = d.controllerFd.load();
        if (fd < 0) {
            // Reopened by its absolute path and configured again, as at the start.
            fd = openController();
            if (fd < 0) {
                report("USB: reopening error ", -fd);
                cancellableSleep(1000000);
                continue;
            }
            d.controllerFd = fd;
        }
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
        const int polled = files().poll(fd);
        // A failed poll is passed on as the read's result, so an interrupted poll takes the same
        // path as an interrupted read: a second's pause and another try.
        const ssize_t n = polled < 0 ? polled : files().read(fd, records, sizeof records);
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
        // Any other poll error ends the thread, and closer closes the controller with it.
        if (polled < 0 && polled != -EINTR) {
            report("poll", -polled);
            std::fflush(stdout);
            return nullptr;
        }
        if (n == -EAGAIN || n == -EINTR) {
            cancellableSleep(1000000);
            continue;
        }
        if (n < 0) {
            report("ep0 read after poll", int(-n));
            closeController();
            continue;
        }
        // Whole records only: 24 bytes are two events, and an empty read is none.
        handleEvents(fd, records, int(n) / kEventSize);
    }
}

void *watchdogMain(void *)
{
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    Driver &d = driver();
    // Read once, so a period set later applies from the next start. 5000 ms become 5,000,000
    // microseconds.
    const useconds_t period = useconds_t(d.watchdogMs.load()) * 1000;
    // A period first: nothing is connected at the start, and a check made late would end a
    // connection made meanwhile before its first heartbeat was due.
    for (;;) {
        cancellableSleep(period);
        usbGadgetCheckHeartbeat();
    }
}

// The first 63 bytes of the text, not cutting a UTF-8 sequence.
void setSerial(const char *text)
{
    char *serial = driver().serial;
    // 63 bytes leave room for the terminator in serial. If the first byte left out continues a
    // sequence, the cut moves back: after 62 ASCII bytes a two-byte character would be split at
    // 63, so the text ends at 62 without it.
    std::size_t size = std::min<std::size_t>(std::strlen(text), 63);
    while (size > 0 && size < std::strlen(text) && (std::uint8_t(text[size]) & 0xC0) == 0x80)
        --size;
    std::memcpy(serial, text, size);
    serial[size] = '\0';
}

} // namespace

extern "C" {

int usbGadgetStart(const char *serial, UsbGadgetCallback onConnect)
{
    // Stopping comes first: the old threads still use the paths, the serial number and the old
    // files object that are replaced below.
    usbGadgetStop();
    Driver &d = driver();
    d.files = &platform::gadgetFiles();
    d.onConnect = onConnect;
    d.connected = 0;
    d.heartbeat = 0;
    setSerial(serial ? serial : "370");

    const std::string folder = platform::devicePath(std::string("/dev/gadget"));
    d.controllerPath = folder + "/" + kControllerName;
    d.sourcePath = folder + "/ep1";
    d.sinkPath = folder + "/ep3";
    if (!files().exists(folder)) {
        report("can't use /dev/gadget", ENOENT);
        return 1;
    }
    const int fd = openController();
    if (fd < 0)
        return 1;
    // Stored before the endpoint-0 thread starts, which would otherwise find -1 and open the
    // controller a second time.
    d.controllerFd = fd;
    // The instrument's console notes the controller; the desktop twin's simulated host stays
    // quiet, as its console is the user's terminal.
    if (files().isDevice())
        std::fprintf(stderr, "/dev/gadget/%s ep0 configured\n serial=\"%s\"\n", kControllerName, d.serial);

    std::lock_guard<std::mutex> lock(d.threads);
    d.ep0Running = startThread(&d.ep0, &ep0Main, "USB ep0");
    if (!d.ep0Running)
        report("USB:can't create ep0 handling thread ", errno);
    d.watchdogRunning = startThread(&d.watchdog, &watchdogMain, "USB watchdog");
    if (!d.watchdogRunning)
        report("USB:can't create ep0 handling thread ", errno);
    return 0;
}

// Must not be called from one of the driver's callbacks: it joins the threads they run on.
void usbGadgetStop(void)
{
    Driver &d = driver();
    bool ep0 = false, watchdog = false;
    pthread_t ep0Thread{}, watchdogThread{};
    {
        std::lock_guard<std::mutex> lock(d.threads);
        // Swapping the flags out under the lock lets one of two concurrent calls do the joining.
        // The lock is released before the joins.
        std::swap(ep0, d.ep0Running);
        std::swap(watchdog, d.watchdogRunning);
        ep0Thread = d.ep0;
        watchdogThread = d.watchdog;
    }
    // Endpoint 0 goes before the sink because it is the thread that starts sinks; once it is
    // joined, no new one can appear after stopSinkThread.
    if (ep0)
        cancelAndJoin(ep0Thread, "can't join ep0 thread");
    if (watchdog)
        cancelAndJoin(watchdogThread, "can't join watchdog thread");
    stopSinkThread();
    // Normally closed by the endpoint-0 thread on its way out; this covers a thread that never
    // started.
    closeController();
    // Cleared without the disconnect callback: a stop is the program's own doing.
    d.connected = 0;
}

int usbGadgetWrite(const char *bytes, int length)
{
    if (!bytes || length <= 0)
        return 0;
    Driver &d = driver();
    // Held during the write, so the endpoint cannot be closed under it; closing waits until the
    // write returns. The result is 0 whether or not an endpoint was open.
    std::lock_guard<std::mutex> lock(d.fileLock);
    const int fd = d.sourceFd.load();
    if (fd >= 0)
        files().write(fd, bytes, std::size_t(length));
    return 0;
}

// The slots are atomic, so callbacks may be set before a start or while the threads run, and
// usbGadgetStop leaves them in place. The connect callback has no setter: it comes with the start.
void usbGadgetSetReceiveCallback(UsbGadgetReceiveCallback callback) { driver().onReceive = callback; }
void usbGadgetClearReceiveCallback(UsbGadgetReceiveCallback callback) { clearIfSame(driver().onReceive, callback); }
void usbGadgetSetDisconnectCallback(UsbGadgetCallback callback) { driver().onDisconnect = callback; }
void usbGadgetClearDisconnectCallback(UsbGadgetCallback callback) { clearIfSame(driver().onDisconnect, callback); }
void usbGadgetSetSetupCallback(UsbGadgetCallback callback) { driver().onSetup = callback; }
void usbGadgetClearSetupCallback(UsbGadgetCallback callback) { clearIfSame(driver().onSetup, callback); }
void usbGadgetSetSuspendCallback(UsbGadgetCallback callback) { driver().onSuspend = callback; }
void usbGadgetClearSuspendCallback(UsbGadgetCallback callback) { clearIfSame(driver().onSuspend, callback); }

int usbGadgetGetString(int id, uint8_t *buffer)
{
    if (id == 0) {
        // Length 4, type 3 (string) and the one language 0x0409, low byte first.
        const std::uint8_t languages[4] = {4, 3, 0x09, 0x04};
        std::memcpy(buffer, languages, sizeof languages);
        return 4;
    }
    // The positions are the string indexes used in the descriptors: 1 to 3 in the device
    // descriptor, 4 and 6 in the configurations, 5 in the interface. Reordering them changes what
    // the host shows for each.
    const char *texts[] = {nullptr, "Velmor", "Corvand T", driver().serial, "Config", "Source/Sink", "ConfigHS"};
    if (id < 1 || id > 6)
        return -EINVAL;
    const auto *p = reinterpret_cast<const std::uint8_t *>(texts[id]);
    int count = 0;
    // The length byte holds at most 255, so 126 units (254 bytes with the header) are the limit; a
    // longer text is cut there without an error. The terminating zero is no continuation byte, so
    // a sequence broken off at the end fails its test before anything behind it is read.
    while (*p && count < 126) {
        unsigned unit;
        if (p[0] < 0x80) {
            unit = p[0];
            p += 1;
        } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            // Five bits and six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9. A result below 0x80 would
            // have fitted one byte and is refused as overlong.
            unit = unsigned(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
            if (unit < 0x80)
                return -EINVAL;
            p += 2;
        } else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            unit = unsigned(p[0] & 0x0F) << 12 | unsigned(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            // Below 0x800 the sequence is overlong, and 0xD800 to 0xDFFF are surrogates, which are
            // no characters of their own.
            if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF))
                return -EINVAL;
            p += 3;
        } else {
            // Stray continuation bytes and four-byte sequences end here; the latter would need two
            // UTF-16 units.
            return -EINVAL;
        }
        // UTF-16 with the low byte first, from offset 2 on; the two header bytes are filled in
        // last, when the count is known.
        buffer[2 + 2 * count] = std::uint8_t(unit);
        buffer[3 + 2 * count] = std::uint8_t(unit >> 8);
        ++count;
    }
    buffer[0] = std::uint8_t(2 + 2 * count);
    buffer[1] = 3;
    return 2 + 2 * count;
}

void usbGadgetSetWatchdogPeriod(int milliseconds)
{
    // Zero or less restores the default.
    driver().watchdogMs = milliseconds > 0 ? milliseconds : 5000;
}

void usbGadgetCheckHeartbeat(void)
{
    // The exchange reads and clears in one step, so a heartbeat arriving at the same moment counts
    // for this check or the next and is not lost. With 5000 ms, a last heartbeat 1 s after a check
    // passes the next check and ends the connection at the one after, 9 s after it came.
    if (!driver().heartbeat.exchange(0))
        endConnection();
}
}
