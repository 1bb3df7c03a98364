#pragma once

#include "pclink/ICommChannel.h"

#include <atomic>

// A PC connection over the USB device port: the driver collects whole telegrams on its
// bulk-sink thread and hands them to the connection manager (this channel's parent).
class CommUSBChannelImpl : public ICommChannel
{
    Q_OBJECT

public:
    explicit CommUSBChannelImpl(QObject *parent = nullptr);
    ~CommUSBChannelImpl() override;

    // The channel the driver's receive function reaches (the last one made).
    static CommUSBChannelImpl *current() { return s_current.load(); }

public slots:
    void read() override {}
    // Replies come from the driver's thread, online data from the GUI thread: one write at a
    // time reaches the driver.
    void write(QByteArray telegram) override;
    void open() override;
    void close() override;
    void flush() override {}
    bool isUsb() override { return true; }
    void readRequest() override {}
    void disconnectRequest() override;
    void processUSBTelegram(QByteArray buf);

private:
    static std::atomic<CommUSBChannelImpl *> s_current;
};
