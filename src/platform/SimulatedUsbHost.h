#pragma once

#include "platform/GadgetFiles.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace platform {

// The PC on the other end of the instrument's USB device port, for the desktop: it stands in
// for gadgetfs below the driver (the controller file "renesas_usbhs_udc" and the endpoint files
// "ep1" and "ep3" under /dev/gadget of the device root) and plays the host above it.
//
// What the driver writes after opening a file is kept as that file's configuration. The host
// queues connect, disconnect, suspend and setup events for the controller, takes the driver's
// answer to a setup (data written, an acknowledging zero-length read, or a stall: a
// zero-length transfer in the wrong direction, which fails with EL2HLT as gadgetfs does),
// offers bulk OUT transfers on ep3 (a read takes at most one transfer's remaining bytes) and
// collects every write on ep1 as one bulk IN transfer (up to 64 MiB unread; then the oldest
// are dropped). A disconnect shuts the endpoints down
// (reads fail with ESHUTDOWN until the file is opened again) and drops queued transfers.
//
// Host commands (the text protocol of run/usbhost.sock, see command()):
//   config                  "NAME HEX" per configuration written: controller, ep1, ep3
//   event connect|disconnect|suspend
//   setup HEX8 [DATA_HEX]   an 8-byte setup packet (OUT data after it); "data HEX", "ack" or
//                           "stall"
//   bulk-out HEX            one bulk OUT transfer; ok once the device has read all of it
//   bulk-in MS              "data HEX" per bulk IN transfer, waiting up to MS ms for the first
//
// Thread safety: one mutex guards the state. The driver's blocking calls wait on a condition
// variable of their own without a time limit (a cancellation point that gives the lock back
// while it waits); host calls wait on another one with a time limit. Host calls come from one
// thread at a time (the control socket's).
class SimulatedUsbHost : public GadgetFiles
{
public:
    static constexpr int kAnswerTimeoutMs = 10000;

    // Never destroyed: the driver's threads may outlive every other object of the program.
    static SimulatedUsbHost &instance();
    static QString socketPath(); // run/usbhost.sock under the device root

    // One text command; "ok" or "error TEXT", with result lines in lines.
    QString command(const QString &line, QStringList *lines);
    static QString usage();

    // The host's side.
    QStringList configurations() const;
    QString event(const QString &name);
    QString setup(const QByteArray &packet, const QByteArray &data, QStringList *lines,
                  int timeoutMs = kAnswerTimeoutMs);
    QString bulkOut(const QByteArray &bytes, int timeoutMs = kAnswerTimeoutMs);
    QList<QByteArray> bulkIn(int waitMs);

    // Tests: forget everything (only while no driver has a file open), a missing controller, an
    // error for the next event read of the controller, what was opened, how many writes on the
    // IN endpoint overlapped at most.
    void reset();
    void setControllerPresent(bool present);
    void failNextControllerRead(int error);
    QStringList openedPaths() const;
    int controllerOpens() const;
    int maxOverlappingWrites() const { return m_maxWriters.load(); }
    // The driver waits in a read of the OUT endpoint with no transfer left to take: what it
    // read before has been handled.
    bool sinkWaiting() const;
    // How many bytes of the last setup's OUT data stage the device read.
    int setupDataTaken() const;

    // GadgetFiles (the driver's side).
    bool exists(const std::string &path) override;
    int open(const std::string &path) override;
    ssize_t read(int fd, void *buffer, std::size_t size) override;
    ssize_t write(int fd, const void *buffer, std::size_t size) override;
    int poll(int fd) override;
    int ioctl(int fd, unsigned long request) override;
    int close(int fd) override;
    bool interrupt(int fd) override;
    bool isDevice() const override { return false; }

private:
    enum Handle { Controller = 7001, Source = 7002, Sink = 7003 };
    struct File
    {
        bool open = false;
        bool configured = false;
        QByteArray configuration; // the last one written, kept after closing
    };
    struct Transfer
    {
        quint64 id = 0;
        QByteArray bytes;
        int offset = 0;
    };

    SimulatedUsbHost();
    File *fileOf(int fd);
    bool setupActive() const;
    bool setupIsIn() const;
    void answer(const QString &line);
    void queueEvent(const QByteArray &data, std::uint32_t type);
    void wake(std::condition_variable &driverWait);
    // Waits, giving the lock back meanwhile, until ready() holds; a cancellation point.
    template <typename Ready>
    void waitDevice(std::unique_lock<std::mutex> &lock, std::condition_variable &driverWait,
                    Ready ready);
    ssize_t readController(std::unique_lock<std::mutex> &lock, char *buffer, std::size_t size);
    ssize_t readSink(std::unique_lock<std::mutex> &lock, char *buffer, std::size_t size);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;     // host waits
    std::condition_variable m_controlWake; // driver's waits on the controller
    std::condition_variable m_sinkWake;    // driver's waits on the OUT endpoint

    bool m_controllerPresent = true;
    File m_controller;
    File m_source;
    File m_sink;
    bool m_busConnected = false;
    bool m_sinkShutDown = false;
    bool m_sinkInterrupted = false; // the next or waiting sink read fails with EINTR
    bool m_sinkWaiting = false;
    std::deque<QByteArray> m_events;
    int m_nextReadError = 0;
    QStringList m_opened;
    int m_controllerOpens = 0;

    // The setup in progress.
    bool m_setupPending = false;
    bool m_setupDelivered = false;
    bool m_setupAnswered = false;
    bool m_setupDataRead = false;
    int m_setupDataTaken = 0;
    QByteArray m_setupPacket;
    QByteArray m_setupData;
    QString m_setupAnswer;

    std::deque<Transfer> m_out;
    quint64 m_nextTransfer = 0;
    std::deque<QByteArray> m_in;
    qint64 m_inBytes = 0;

    std::atomic<int> m_writers{0};
    std::atomic<int> m_maxWriters{0};
};

} // namespace platform
