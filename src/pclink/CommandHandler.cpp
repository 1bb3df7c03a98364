#include "pclink/CommandHandler.h"

#include "device/PersistentSettings.h"
#include "measurement/MeasurementManager.h"
#include "pclink/LinkTelegram.h"
#include "pclink/LumitabConnectionManager.h"
#include "pclink/LumitabFileManager.h"
#include "pclink/OnlineModeHandler.h"
#include "pclink/PcCommand.h"
#include "storage/InternalStorageFileManger.h"
#include "platform/DevicePath.h"
#include "storage/StoredFileList.h"
#include "storage/UsbFileManager.h"
#include "storage/UsbManager.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace LinkTelegram;

namespace {

// Opens a regular file for reading. Anything else (a FIFO, a device, a folder) fails at once:
// the open itself never waits for a writer.
std::unique_ptr<QFile> openRegularFile(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    // Read in telegram-sized pieces straight into the telegrams: no buffer of its own.
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// An upload may replace a regular file, nothing else (a link could lead out of the folder).
bool isWritableTarget(const QString &folder, const QString &file)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
        return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

} // namespace

std::atomic<CommandHandler *> CommandHandler::s_instance{nullptr};


CommandHandler::CommandHandler(QObject *parent)
    : QObject(parent)
{
    s_instance = this;
    m_internal = managers::InternalStorageFileManger::getInstance();
    m_usb = managers::UsbFileManager::getInstance();
}

CommandHandler::~CommandHandler()
{
    endOnlineMeasurement();
    abandonUpload();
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
    // Rates the recorder cannot store at (0 among them) are refused here, not after the
    // acknowledgement.
    const int64_t interval = int64_t(rate) * 1000;
    if (interval < MeasurementWriter::kOnlineMinInterval
        || interval > MeasurementWriter::kOnlineMaxInterval) {
        sendReplyC003();
        return;
    }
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

void CommandHandler::sendFileTransfer(QIODevice &file)
{
    const uint32_t total = uint32_t(file.size());
    constexpr int firstBytes = kMaxPayload - 4;
    // On TCP the telegrams leave in batches (one write for many): the stream is the same, the
    // socket's work is not. A USB write stays one telegram.
    const bool batched = !isUsbLink();
    constexpr int kBatchBytes = 64 * 1024;
    QByteArray batch;
    batch.reserve(kBatchBytes + kHeaderSize + kMaxPayload);
    // Each telegram is read straight into the batch behind its header.
    auto sendChunk = [&](uint16_t code, const QByteArray &prefix, int wanted) -> qint64 {
        const int start = batch.size();
        batch.resize(start + kHeaderSize + prefix.size() + wanted);
        char *head = batch.data() + start;
        memcpy(head + kHeaderSize, prefix.constData(), size_t(prefix.size()));
        const qint64 got = wanted > 0 ? file.read(head + kHeaderSize + prefix.size(), wanted) : 0;
        const int length = prefix.size() + int(std::max<qint64>(got, 0));
        batch.resize(start + kHeaderSize + length);
        if (got <= 0 && prefix.isEmpty()) {
            batch.resize(start); // nothing to send: the file ended early or failed
        } else {
            head[0] = char(code & 0xFF);
            head[1] = char(code >> 8);
            head[2] = char(length & 0xFF);
            head[3] = char(length >> 8);
        }
        if (!batch.isEmpty() && (!batched || batch.size() >= kBatchBytes || got <= 0)) {
            sendTelegram(batch);
            batch.resize(0);
            // Hands what the network takes now to it, while the next telegrams are read.
            if (batched)
                flushLink();
        }
        return got;
    };
    QByteArray size;
    appendU32(size, total);
    qint64 got = sendChunk(16, size, int(std::min<uint32_t>(total, firstBytes)));
    uint64_t sent = uint64_t(std::max<qint64>(got, 0));
    // Ends when the announced bytes are out, the file yields no more, or the link ended.
    while (got > 0 && sent < total && m_linkMode != LinkModeNone) {
        got = sendChunk(17, QByteArray(), int(std::min<uint64_t>(total - sent, kMaxPayload)));
        sent += uint64_t(std::max<qint64>(got, 0));
    }
    if (!batch.isEmpty())
        sendTelegram(batch);
}

bool CommandHandler::isUsbLink() const
{
    auto *manager = qobject_cast<LumitabConnectionManager *>(parent());
    ICommChannel *channel = manager ? manager->currentChannel() : nullptr;
    return channel && channel->isUsb();
}

void CommandHandler::flushLink()
{
    auto *manager = qobject_cast<LumitabConnectionManager *>(parent());
    if (ICommChannel *channel = manager ? manager->currentChannel() : nullptr)
        channel->flush();
}

int32_t CommandHandler::measurementPart(const QString &fileName, int *suffixLength)
{
    // Longest suffix first: "x.dwco.preview.index" also ends in "dwco.index".
    static const std::pair<const char *, int32_t> suffixes[] = {
        {".dwco.preview.index", PartPreviewIndex},
        {".dwco.preview", PartPreview},
        {".dwco.index", PartIndex},
        {".dwco", PartData},
    };
    for (const auto &suffix : suffixes) {
        const QLatin1String s(suffix.first);
        if (fileName.endsWith(s) && fileName.size() > s.size()) {
            if (suffixLength)
                *suffixLength = s.size();
            return suffix.second;
        }
    }
    return 0;
}

QString CommandHandler::uploadName() const
{
    return m_uploadFile ? m_uploadName : QString();
}

void CommandHandler::sendListingOrFile(const QString &path)
{
    const StoragePath target = parseListingPath(path);
    if (target.root == PcCommand::RootDevice) {
        const QByteArray listing = managers::LumitabFileManager::getInstance()->getFileListXml().toUtf8();
        if (listing.isEmpty())
            sendReplyC004();
        else
            sendListingTransfer(listing);
        return;
    }
    if (target.root == PcCommand::RootPath && !target.path.isEmpty()) {
        if (auto file = openRegularFile(platform::devicePath(PcCommand::instrumentPath(target.path)))) {
            sendFileTransfer(*file);
            return;
        }
    }
    sendReplyC004();
}

void CommandHandler::downloadFile(const QString &path)
{
    const StoragePath target = parseStoragePath(path);
    switch (target.root) {
    case PcCommand::RootInternal:
    case PcCommand::RootStick: {
        if (m_linkMode != LinkModeDownload) {
            sendReplyC005();
            return;
        }
        const QString name = PcCommand::storedFileName(target);
        if (!PcCommand::isExactToken(target.token) || name.isEmpty()) {
            sendReplyC002();
            return;
        }
        const QString file = managers::storedfiles::storageFolder(target.root, PcCommand::folderOfToken(target.token))
                             + QLatin1Char('/') + name;
        auto opened = openRegularFile(file);
        // The transfer announces its size in 32 bits.
        if (!opened || opened->size() > std::numeric_limits<uint32_t>::max()) {
            sendReplyC002();
            return;
        }
        sendFileTransfer(*opened);
        return;
    }
    case PcCommand::RootDevice: {
        if (m_linkMode != LinkModeDownload) {
            sendReplyC005();
            return;
        }
        QByteArray header;
        if (m_measurementManager)
            m_measurementManager->buildOnlineMeasurementHeader(header);
        if (header.isEmpty())
            sendReplyC004();
        else
            sendByteArrayTransfer(header);
        return;
    }
    default:
        break;
    }
    if (!target.path.isEmpty()) {
        auto opened = openRegularFile(platform::devicePath(PcCommand::instrumentPath(target.path)));
        if (opened && opened->size() <= std::numeric_limits<uint32_t>::max()) {
            sendFileTransfer(*opened);
            return;
        }
    }
    sendReplyC004();
}

void CommandHandler::abandonUpload()
{
    if (m_uploadFile)
        m_uploadFile->cancelWriting(); // the temporary file goes, the target stays as it was
    m_uploadFile.reset();
    m_uploadType.clear();
}

void CommandHandler::uploadFile(uint32_t size, const QString &path)
{
    const StoragePath target = parseStoragePath(path);
    if (target.root == PcCommand::RootDevice)
        return; // the instrument itself takes no uploads, and says nothing
    if (target.root == PcCommand::RootPath || target.path.isEmpty()) {
        sendReplyC004();
        return;
    }
    m_repopulate = false;
    // A new request ends an unfinished upload.
    abandonUpload();
    // Only the file name counts, and it must stay a name within the folder.
    const QString name = PcCommand::storedFileName(target);
    if (!PcCommand::isExactToken(target.token) || name.isEmpty()) {
        sendReplyC004();
        return;
    }
    if (target.root == PcCommand::RootInternal) {
        // Internal storage keeps at most ten files of a kind, stick or not.
        const int stored = target.token == QLatin1String("MED") ? m_internal->getNumberOfMediaData()
                           : target.token == QLatin1String("TEM") ? m_internal->getNumberOfTemplates()
                                                                  : m_internal->getNumberOfMeasurements();
        if (stored > 9) {
            sendReplyC000();
            return;
        }
    } else {
        // Without a stick the mount point is a folder of the instrument: nothing goes there.
        const auto *sticks = managers::UsbManager::existingInstance();
        if (!sticks || !sticks->usbConnected()) {
            sendReplyC004();
            return;
        }
    }
    const QString root = platform::devicePath(managers::storedfiles::storageRoot(target.root));
    const QString folder = root + PcCommand::folderOfToken(target.token);
    if (QFileInfo(root).isDir() && !QFileInfo::exists(folder))
        QDir(root).mkdir(PcCommand::folderOfToken(target.token).mid(1));
    const QString fileName = folder + QLatin1Char('/') + name;
    auto file = std::make_unique<QSaveFile>(fileName);
    if (!isWritableTarget(folder, fileName) || !file->open(QIODevice::WriteOnly)) {
        sendReplyC004();
        return;
    }
    m_uploadFile = std::move(file);
    m_uploadName = fileName;
    m_uploadTarget = target.root;
    m_uploadSize = size;
    m_uploadReceived = 0;
    m_uploadType = target.token;
    sendAck(0);
}

void CommandHandler::finishUpload(const QByteArray &data)
{
    if (!m_uploadFile) {
        sendReplyC005();
        return;
    }
    if (m_uploadFile->write(data) != data.size()) {
        abandonUpload();
        sendReplyC004();
        return;
    }
    m_uploadReceived += uint64_t(data.size());
    if (m_uploadReceived < m_uploadSize)
        return;
    // The file appears under its name only now, complete.
    const bool stored = m_uploadFile->commit();
    m_uploadFile.reset();
    if (!stored) {
        m_uploadType.clear();
        sendReplyC004();
        return;
    }
    registerUpload(m_uploadName);
    m_uploadType.clear();
    sendAck(0);
}

void CommandHandler::registerUpload(const QString &fileName)
{
    managers::AbstractFileManager *manager = m_uploadTarget == PcCommand::RootInternal
                                                 ? static_cast<managers::AbstractFileManager *>(m_internal)
                                                 : static_cast<managers::AbstractFileManager *>(m_usb);
    int type = -1;
    QString path = fileName;
    if (m_uploadType == QLatin1String("MES")) {
        int suffixLength = 0;
        const int32_t part = measurementPart(fileName, &suffixLength);
        if (!part)
            return; // not a file of a measurement: stored, not listed
        const QString base = fileName.chopped(suffixLength);
        // The four files are counted per measurement: another measurement's file starts anew.
        if (base != m_measurementBase) {
            m_measurementBase = base;
            m_measurementFiles = 0;
            m_measurementDataName.clear();
        }
        m_measurementFiles |= part;
        if (part == PartData)
            m_measurementDataName = fileName;
        if (m_measurementFiles != (PartData | PartIndex | PartPreview | PartPreviewIndex))
            return;
        path = m_measurementDataName;
        m_measurementDataName.clear();
        m_measurementBase.clear();
        m_measurementFiles = 0;
        type = managers::AbstractFileManager::MeasurementFile;
    } else if (m_uploadType == QLatin1String("TEM")) {
        type = managers::AbstractFileManager::TemplateFile;
    } else if (m_uploadType == QLatin1String("MED")) {
        type = managers::AbstractFileManager::MediaFile;
    }
    if (type < 0 || !manager)
        return;
    // On the manager's thread, after what is queued there: a file that replaced a listed one
    // takes its entry's place instead of being listed twice.
    QMetaObject::invokeMethod(
        manager,
        [manager, type, path] {
            manager->dropListedFile(type, path);
            switch (type) {
            case managers::AbstractFileManager::MeasurementFile: manager->addNewMeasurement(path); break;
            case managers::AbstractFileManager::TemplateFile: manager->addNewTemplate(path); break;
            default: manager->addNewMediaData(path); break;
            }
        },
        Qt::QueuedConnection);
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
