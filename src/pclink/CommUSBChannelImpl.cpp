#include "pclink/CommUSBChannelImpl.h"

#include "pclink/LumitabConnectionManager.h"
#include "pclink/UsbGadget.h"

#include <mutex>

std::atomic<CommUSBChannelImpl *> CommUSBChannelImpl::s_current{nullptr};

namespace {

std::mutex s_writeLock;

// The driver's receive function, on its bulk-sink thread; the bytes are valid during the call.
void receiveFromDriver(uint16_t count, const char *bytes)
{
    CommUSBChannelImpl *channel = CommUSBChannelImpl::current();
    if (!channel || !bytes || count == 0)
        return;
    auto *manager = qobject_cast<LumitabConnectionManager *>(channel->parent());
    if (manager)
        manager->processUsbTelegram(QByteArray::fromRawData(bytes, count));
}

} // namespace

CommUSBChannelImpl::CommUSBChannelImpl(QObject *parent)
    : ICommChannel(parent)
{
    s_current = this;
}

CommUSBChannelImpl::~CommUSBChannelImpl()
{
    // The receive function is shared by all USB channels: a channel deleted after its
    // successor has opened leaves the successor's registration alone.
    CommUSBChannelImpl *self = this;
    if (s_current.compare_exchange_strong(self, nullptr))
        usbGadgetClearReceiveCallback(&receiveFromDriver);
}

void CommUSBChannelImpl::write(QByteArray telegram)
{
    std::lock_guard<std::mutex> lock(s_writeLock);
    usbGadgetWrite(telegram.constData(), telegram.size());
}

void CommUSBChannelImpl::open()
{
    usbGadgetSetReceiveCallback(&receiveFromDriver);
}

void CommUSBChannelImpl::close()
{
    usbGadgetClearReceiveCallback(&receiveFromDriver);
    disconnect(this, nullptr, this, nullptr);
}

void CommUSBChannelImpl::disconnectRequest()
{
    emit disconnectSignal();
}

void CommUSBChannelImpl::processUSBTelegram(QByteArray buf)
{
    if (!buf.isEmpty())
        emit readSignal(buf);
}
