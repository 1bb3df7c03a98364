#include "pclink/CommandHandler.h"

#include "device/PersistentSettings.h"
#include "measurement/MeasurementManager.h"
#include "pclink/LinkTelegram.h"
#include "pclink/LumitabConnectionManager.h"
#include "pclink/LumitabFileManager.h"
#include "pclink/OnlineModeHandler.h"
#include "pclink/PcCommand.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/UsbFileManager.h"

#include <QStringList>

#include <algorithm>

using namespace LinkTelegram;

std::atomic<CommandHandler *> CommandHandler::s_instance{nullptr};


CommandHandler::CommandHandler(QObject *parent)
    : QObject(parent)
{
    for (const char *root : {"MEM", "SDC", "USB", "SMC"})
        m_roots.insert(QString::fromLatin1(root), QString());
    s_instance = this;
    m_internal = managers::InternalStorageFileManger::getInstance();
    m_usb = managers::UsbFileManager::getInstance();
}

CommandHandler::~CommandHandler()
{
    endOnlineMeasurement();
    delete m_uploadFile;
    CommandHandler *self = this;
    s_instance.compare_exchange_strong(self, nullptr);
}

void CommandHandler::processTelegram(const QByteArray &telegram)
{
    if (telegram.size() < kHeaderSize)
        return; // no command without a whole header
    const PcCommand command = PcCommand::fromTelegram(telegram);

    switch (command.code) {
    case 1:
        startOnlineMeasurement(command.value(0), command.value(4));
        break;
    case 2:
        m_linkMode = LinkModeDownload;
        sendAck(0);
        break;
    case 3:
        m_linkMode = LinkModeOther;
        sendAck(0);
        break;
    case 4:
        sendReplyC005();
        sendAck(0);
        break;
    case 5:
        endOnlineMeasurement();
        sendAck(0);
        break;
    case 6:
        sendListingOrFile(command.text());
        break;
    case 9:
        downloadFile(command.text());
        break;
    case 18:
        uploadFile(command.value(0), command.text(4));
        break;
    case 19:
        finishUpload(command.payload);
        break;
    case 20:
        sendAck(0);
        break;
    case 21:
        sendReplyC001();
        break;
    case 22:
        handleDeviceInfoRequest(command.value(0));
        break;
    case 33:
        if (deleteFile(command.value(0), command.text(4)))
            sendAck(0);
        else
            sendReplyC002();
        break;
    case 34:
    case 35:
        if (m_repopulate)
            sendAck(0);
        else
            sendReplyC003();
        break;
    case 36:
        setPcTime(command.text());
        sendAck(0);
        break;
    case 37:
        stopOnlineMeasurement();
        break;
    default:
        if (!PcCommand::isEcho(command.code))
            sendReplyC005();
        break;
    }
}

void CommandHandler::sendTelegram(const QByteArray &telegram)
{
    if (auto *manager = qobject_cast<LumitabConnectionManager *>(parent())) {
        QByteArray bytes = telegram;
        manager->sendData(bytes);
    }
}

void CommandHandler::sendAck(int32_t value)
{
    sendTelegram(makeReply(ReplyAck, value));
}

void CommandHandler::sendReplyC000() { sendTelegram(makeReply(ReplyStorageFull)); }
void CommandHandler::sendReplyC001() { sendTelegram(makeReply(ReplyNotSupported)); }
void CommandHandler::sendReplyC002() { sendTelegram(makeReply(ReplyFileOperationFailed)); }
void CommandHandler::sendReplyC003() { sendTelegram(makeReply(ReplyNotPossibleNow)); }
void CommandHandler::sendReplyC004() { sendTelegram(makeReply(ReplyInvalidPath)); }
void CommandHandler::sendReplyC005() { sendTelegram(makeReply(ReplyUnknownCommand)); }

void CommandHandler::setBatteryLowErrorCode(bool flag)
{
    if (flag)
        m_statusWord |= 1u;
    else
        m_statusWord &= ~1u;
}

void CommandHandler::handleDeviceInfoRequest(uint32_t item)
{
    auto *settings = managers::PersistentSettings::getInstance();
    QByteArray protocol;
    switch (PcCommand::deviceInfoAnswer(item)) {
    case PcCommand::InfoAnswer::Serial:
        sendTelegram(make(23, settings->DeviceInfo_Serial().toUtf8()));
        break;
    case PcCommand::InfoAnswer::Protocol:
        appendU32(protocol, 4);
        sendTelegram(make(23, protocol));
        break;
    case PcCommand::InfoAnswer::Version:
        sendTelegram(make(23, QByteArrayLiteral("1.0.0")));
        break;
    case PcCommand::InfoAnswer::ProductName:
        sendTelegram(make(23, settings->DeviceInfo_ProductName().toUtf8()));
        break;
    case PcCommand::InfoAnswer::Silent:
        break;
    case PcCommand::InfoAnswer::NotSupported:
        sendReplyC001();
        break;
    }
}

void CommandHandler::releaseOnlineHandler(OnlineModeHandler *handler)
{
    disconnect(handler, nullptr, this, nullptr);
    handler->deleteLater();
}

void CommandHandler::startOnlineMeasurement(uint32_t firstValue, uint32_t rate)
{
    MeasurementManager *engine = m_measurementManager;
    // The PC's own measurement counts as running from its start on, before the engine has
    // taken the queued start.
    const bool ownRunning = m_online && !m_online->stopRequested();
    if (!engine || ownRunning || engine->isMeasurementRunning()) {
        sendReplyC003();
        return;
    }
    if (engine->isRecordingPending()) {
        // Only the PC's own stopped online measurement may make way for a new one; a recording
        // of the screens waits to be saved.
        if (!m_online) {
            sendReplyC003();
            return;
        }
        endOnlineMeasurement();
    }
    auto *handler = new OnlineModeHandler();
    connect(handler, &OnlineModeHandler::sendData, this, &CommandHandler::sendOnlineData,
            Qt::QueuedConnection);
    if (!handler->start(firstValue, rate, this)) {
        releaseOnlineHandler(handler);
        sendReplyC003();
        return;
    }
    if (m_online)
        releaseOnlineHandler(m_online);
    m_online = handler;
    m_linkMode = LinkModeOnline;
    sendAck(int32_t(rate));
}

void CommandHandler::stopOnlineMeasurement()
{
    if (!m_online) {
        sendReplyC003();
        return;
    }
    m_online->stop();
    sendAck(0);
}

void CommandHandler::endOnlineMeasurement()
{
    if (m_online) {
        m_online->discard();
        releaseOnlineHandler(m_online);
        m_online = nullptr;
    }
    m_linkMode = LinkModeNone;
}

void CommandHandler::setPcTime(const QString &text)
{
    // The time settings take only the forms the clock command accepts; the PC is answered
    // either way.
    if (auto *manager = qobject_cast<LumitabConnectionManager *>(parent()))
        emit manager->onPCUpdateTime(text);
}

void CommandHandler::sendTransfer(uint16_t firstCode, uint16_t nextCode, const QByteArray &data)
{
    const int total = data.size();
    constexpr int firstBytes = kMaxPayload - 4;
    QByteArray first;
    appendU32(first, uint32_t(total));
    first.append(data.constData(), std::min(total, firstBytes));
    sendTelegram(make(firstCode, first));
    for (int offset = firstBytes; offset < total && m_linkMode != LinkModeNone;
         offset += kMaxPayload)
        sendTelegram(make(nextCode, data.mid(offset, kMaxPayload)));
}

void CommandHandler::sendOnlineData(QByteArray data)
{
    if (m_linkMode != LinkModeOnline)
        return;
    const int total = data.size();
    constexpr int firstBytes = kMaxPayload - 8;
    QByteArray first;
    appendU32(first, uint32_t(total));
    appendU32(first, m_statusWord);
    first.append(data.constData(), std::min(total, firstBytes));
    sendTelegram(make(25, first));
    for (int offset = firstBytes; offset < total && m_linkMode != LinkModeNone;
         offset += kMaxPayload)
        sendTelegram(make(32, data.mid(offset, kMaxPayload)));
}

void CommandHandler::sendListingOrFile(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char(':'));
    if (parts.size() >= 2 && parts.at(0) == QLatin1String("MEM")) {
        const QByteArray listing = managers::LumitabFileManager::getInstance()->getFileListXml().toUtf8();
        if (listing.isEmpty())
            sendReplyC004();
        else
            sendListingTransfer(listing);
        return;
    }
    // Files by path are served by the file transfers; nothing else lists.
    sendReplyC004();
}

void CommandHandler::downloadFile(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char(':'));
    const QString root = parts.size() >= 2 ? parts.at(0) : QString();
    const bool storage = root == QLatin1String("SDC") || root == QLatin1String("USB");
    if ((storage || root == QLatin1String("MEM")) && m_linkMode != LinkModeDownload) {
        sendReplyC005();
        return;
    }
    if (root == QLatin1String("MEM")) {
        QByteArray header;
        if (m_measurementManager)
            m_measurementManager->buildOnlineMeasurementHeader(header);
        if (header.isEmpty())
            sendReplyC004();
        else
            sendByteArrayTransfer(header);
        return;
    }
    // Stored files are not served over this link yet.
    if (storage)
        sendReplyC002();
    else
        sendReplyC004();
}

void CommandHandler::uploadFile(uint32_t, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char(':'));
    if (parts.size() >= 2 && parts.at(0) == QLatin1String("MEM"))
        return; // the instrument itself takes no uploads, and says nothing
    // Uploads are not taken over this link yet.
    sendReplyC004();
}

void CommandHandler::finishUpload(const QByteArray &)
{
    if (!m_uploadFile) {
        sendReplyC005();
        return;
    }
}

bool CommandHandler::deleteFile(uint32_t storage, const QString &text)
{
    int type = -1;
    QString name;
    QString path;
    if (storage > 2 || !PcCommand::parseDelete(text, type, name, path))
        return false;
    return managers::LumitabFileManager::getInstance()->requestDeleteFile(int(storage), type, name,
                                                                           path);
}
