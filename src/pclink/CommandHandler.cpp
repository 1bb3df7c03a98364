#include "pclink/CommandHandler.h"

#include "Util/Common/FileUtils.h"

#include "device/PersistentSettings.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementFileManager.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementSaveRecovery.h"
#include "pclink/ICommChannel.h"
#include "pclink/LinkTelegram.h"
#include "pclink/LumitabConnectionManager.h"
#include "pclink/LumitabFileManager.h"
#include "pclink/OnlineModeHandler.h"
#include "pclink/PcCommand.h"
#include "storage/InternalRoom.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/MediaDataFileManager.h"
#include "platform/DevicePath.h"
#include "storage/StoredFileList.h"
#include "storage/UsbFileManager.h"
#include "storage/UsbManager.h"
#include "templates/TemplateFileManager.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QScopedValueRollback>
#include <QStringList>
#include <QThread>
#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace LinkTelegram;

namespace {

// Whether an open file lies below folder (resolved, without a trailing "/"), wherever links
// led to it: the kernel's own name of the descriptor decides.
bool liesInside(int fd, const QString &folder)
{
    const std::string target = util::FileUtils::descriptorPath(fd);
    return !target.empty() && QFile::decodeName(QByteArray::fromStdString(target)).startsWith(folder + QLatin1Char('/'));
}

// Whether an open folder is the one at path (resolved), wherever links led to it.
bool isFolderAt(int fd, const QString &path)
{
    return QFile::decodeName(QByteArray::fromStdString(util::FileUtils::descriptorPath(fd))) == path;
}

// Opens a regular file for reading. Anything else (a FIFO, a device, a folder) fails at once:
// the open itself never waits for a writer. A file outside `inside` (a resolved folder; empty
// for anywhere) is refused; without followLinks a link is never opened at all.
std::unique_ptr<QFile> openRegularFile(const QString &path, const QString &inside, bool followLinks)
{
    const QByteArray local = QFile::encodeName(path);
    const int fd = ::open(local.constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // What the file really is decides, not the name asked for: never one of the program's
    // temporaries, which are half written or about to go, nor a file that has no name any more
    // (a temporary dropped meanwhile: its kernel name is no longer the one it had).
    const std::string real = util::FileUtils::descriptorPath(fd);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0
        || (!inside.isEmpty() && !liesInside(fd, inside))
        || util::FileUtils::isTemporaryName(util::FileUtils::lastPathElement(real))) {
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

// A stored file: a plain file right in its type folder, never reached through a link.
std::unique_ptr<QFile> openStoredFile(int32_t root, const QString &folder, const QString &name)
{
    const QString storage = QFileInfo(platform::devicePath(managers::storedfiles::storageRoot(root))).canonicalFilePath();
    if (storage.isEmpty())
        return nullptr;
    return openRegularFile(managers::storedfiles::storageFolder(root, folder) + QLatin1Char('/') + name,
                           storage + folder, false);
}

// A file of the instrument by its path: links are followed, but not out of the device root.
std::unique_ptr<QFile> openInstrumentFile(const QString &path)
{
    QString inside;
    if (!platform::deviceRoot().isEmpty()) {
        inside = QFileInfo(platform::deviceRoot()).canonicalFilePath();
        if (inside.isEmpty())
            return nullptr;
        if (inside == QLatin1String("/"))
            inside.clear();
    }
    return openRegularFile(platform::devicePath(PcCommand::instrumentPath(path)), inside, true);
}

// The type folder of a storage opened for an upload, without following a link at its name
// (made when missing), and only where the storage's own folder of that type lies: a folder
// swapped for a link meanwhile is never written into. -1 when it cannot be opened so; where
// gets its resolved path.
int openUploadFolder(int32_t root, const QString &folder, QString &where)
{
    const QString rootPath = platform::devicePath(managers::storedfiles::storageRoot(root));
    const QString storage = QFileInfo(rootPath).canonicalFilePath();
    if (storage.isEmpty())
        return -1;
    const int top = ::open(QFile::encodeName(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return -1;
    const QByteArray name = QFile::encodeName(folder.mid(1));
    int fd = -1;
    // Made durably: an upload answered stored must not rest on a folder a power cut takes.
    if (util::FileUtils::makeFolderAt(top, name.toStdString()) == 0)
        fd = ::openat(top, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(top);
    where = storage + folder;
    if (fd >= 0 && !isFolderAt(fd, where)) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Whether the list of the token's folder would show a file of that name: an upload under any
// other name would be stored where nobody sees it, counts it or can delete it. A measurement's
// four files show as one entry; hidden names and those the listing cannot carry are never listed.
bool listedKind(const QString &token, const QString &name)
{
    if (name.startsWith(QLatin1Char('.')) || !managers::LumitabFileManager::isListableName(name))
        return false;
    if (token == QLatin1String("MES"))
        return CommandHandler::measurementPart(name) != 0;
    if (token == QLatin1String("TEM"))
        return QDir::match(managers::TemplateFileManager::listedNames(), name);
    return QDir::match(managers::MediaDataFileManager::listedNames(), name);
}

// A measurement file's path without its suffix: the measurement it belongs to.
QString measurementBase(const QString &path)
{
    int suffixLength = 0;
    CommandHandler::measurementPart(path, &suffixLength);
    return path.chopped(suffixLength);
}

// The last element of a path.
QString lastPathElement(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A recording file's name with its family spelled as given ("MIX.dwco.index", "Mix": "Mix.dwco.index").
QString respelled(const QString &file, const QString &family)
{
    int suffixLength = 0;
    CommandHandler::measurementPart(file, &suffixLength);
    return family + file.right(suffixLength);
}

// Where the folder (host path) folds case, the spelling a file stored there gives the file's
// name: that file's own, and for a recording's file that of its family stored there
// ("MIX.dwco.index" beside "Mix.dwco": "Mix.dwco.index"). Elsewhere, or with nothing stored
// under that name, file itself.
QString storedSpelling(const QString &folder, const QString &file)
{
    // A folder folds case when the rule keys "A" as "a".
    if (!NameClaims::keyOf(folder + QLatin1String("/A")).endsWith(QLatin1String("/a")))
        return file;
    const bool recording = CommandHandler::measurementPart(file) != 0;
    const QString key = NameClaims::keyOf(folder + QLatin1Char('/') + file);
    for (const QString &entry : QDir(folder).entryList(QDir::Files | QDir::System)) {
        if ((CommandHandler::measurementPart(entry) != 0) == recording
            && NameClaims::keyOf(folder + QLatin1Char('/') + entry) == key)
            return recording ? respelled(file, measurementBase(entry)) : entry;
    }
    return file;
}

bool stickConnected()
{
    const auto *sticks = managers::UsbManager::existingInstance();
    return sticks && sticks->usbConnected();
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
    m_download.reset();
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
    if (m_telegramSink) {
        m_telegramSink(telegram);
        return;
    }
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
    // The start is claimed first: from here the screens' F1 and every held setter are refused,
    // before the acknowledgement leaves; a start of the screens that the engine has not taken
    // yet refuses this one.
    using Claimant = MeasurementManager::Claimant;
    if (!engine || ownRunning || !engine->claimStart(Claimant::Pc)) {
        sendReplyC003();
        return;
    }
    // A series of the screens between two of its recordings is as busy as one recording.
    // Asked first: it needs no lock, which a save of the engine holds for a while.
    if (engine->holdsSeries() || engine->isMeasurementRunning()) {
        engine->releaseClaim(Claimant::Pc);
        sendReplyC003();
        return;
    }
    if (engine->isRecordingPending()) {
        // Only the PC's own stopped online measurement may make way for a new one; a recording
        // of the screens waits to be saved.
        if (!m_online) {
            engine->releaseClaim(Claimant::Pc);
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
        engine->releaseClaim(Claimant::Pc);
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
    // One the PC stopped already is none that runs.
    if (!m_online || m_online->stopRequested()) {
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

void CommandHandler::connectionEnded()
{
    endOnlineMeasurement();
    m_download.reset();
    m_deferredOnline.clear();
    // An upload belongs to its connection: nothing of it is kept, and the next PC's data
    // never completes it; nor a measurement.
    abandonUpload();
    settleMeasurement();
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
    // The answer to a stop (37) says that no block follows: those the engine made before it
    // took the stop go nowhere.
    if (m_linkMode != LinkModeOnline || !m_online || m_online->stopRequested())
        return;
    // A PC that far behind gets no further blocks: they would only pile up here. A transfer
    // going out always leaves that much unsent: blocks wait behind it, up to the same amount.
    ICommChannel *channel = currentChannel();
    const qint64 waiting = m_download ? qint64(m_deferredOnline.size()) : channel ? channel->unsentBytes() : 0;
    if (waiting >= ICommChannel::kUnsentLimit)
        return;
    auto send = [this](const QByteArray &telegram) {
        if (m_download)
            m_deferredOnline += telegram; // behind the transfer, not inside it
        else
            sendTelegram(telegram);
    };
    const int total = data.size();
    constexpr int firstBytes = kMaxPayload - 8;
    QByteArray first;
    appendU32(first, uint32_t(total));
    appendU32(first, m_statusWord);
    first.append(data.constData(), std::min(total, firstBytes));
    send(make(25, first));
    for (int offset = firstBytes; offset < total && m_linkMode != LinkModeNone;
         offset += kMaxPayload)
        send(make(32, data.mid(offset, kMaxPayload)));
}

void CommandHandler::sendFileTransfer(std::unique_ptr<QIODevice> file)
{
    if (!file)
        return;
    auto download = std::make_unique<Download>();
    download->total = uint32_t(file->size());
    download->file = std::move(file);
    download->channel = currentChannel();
    download->linked = !download->channel.isNull();
    m_download = std::move(download);
    continueTransfer();
}

void CommandHandler::continueTransfer()
{
    if (!m_download || m_pumping)
        return;
    if (m_download->linked && !m_download->channel) {
        m_download.reset(); // its connection is gone
        return;
    }
    const QScopedValueRollback<bool> pumping(m_pumping, true);
    ICommChannel *channel = m_download->channel;
    // On TCP the telegrams leave in batches (one write for many): the stream is the same, the
    // socket's work is not. A USB write stays one telegram.
    const bool batched = !(channel && channel->isUsb());
    constexpr int kBatchBytes = 64 * 1024;
    bool failed = false;
    bool more = true;
    while (more) {
        if (channel && channel->unsentBytes() >= ICommChannel::kUnsentLimit)
            return; // on when the peer has taken some
        QByteArray batch;
        batch.reserve(kBatchBytes + kHeaderSize + kMaxPayload);
        do
            more = appendDownloadTelegram(batch, failed);
        while (more && batched && batch.size() < kBatchBytes);
        if (!batch.isEmpty())
            sendTelegram(batch);
        // Hands what the network takes now to it, while the next telegrams are read.
        if (more && batched && m_download)
            flushLink();
        if (!m_download)
            return; // the connection ended while its bytes were handed over
    }
    finishDownload(failed);
}

bool CommandHandler::appendDownloadTelegram(QByteArray &batch, bool &failed)
{
    Download &download = *m_download;
    const bool first = !download.started;
    const int prefix = first ? 4 : 0;
    const int wanted = int(std::min<uint64_t>(download.total - download.sent, uint64_t(kMaxPayload - prefix)));
    // Read straight into the batch behind the telegram's header.
    const int start = batch.size();
    batch.resize(start + kHeaderSize + prefix + wanted);
    char *head = batch.data() + start;
    if (first)
        for (int i = 0; i < 4; ++i)
            head[kHeaderSize + i] = char((download.total >> (8 * i)) & 0xFF);
    const qint64 got = wanted > 0 ? download.file->read(head + kHeaderSize + prefix, wanted) : 0;
    const int length = prefix + int(std::max<qint64>(got, 0));
    if (length == 0) {
        batch.resize(start); // nothing to send
    } else {
        const uint16_t code = first ? 16 : 17;
        head[0] = char(code & 0xFF);
        head[1] = char(code >> 8);
        head[2] = char(length & 0xFF);
        head[3] = char(length >> 8);
        batch.resize(start + kHeaderSize + length);
    }
    download.started = true;
    download.sent += uint64_t(std::max<qint64>(got, 0));
    if (wanted > 0 && got <= 0) {
        failed = true; // shrunk or unreadable: fewer bytes than announced
        return false;
    }
    return download.sent < download.total && m_linkMode != LinkModeNone;
}

void CommandHandler::finishDownload(bool failed)
{
    m_download.reset();
    if (failed)
        sendReplyC004();
    if (!m_deferredOnline.isEmpty()) {
        QByteArray deferred;
        deferred.swap(m_deferredOnline);
        sendTelegram(deferred);
    }
}

ICommChannel *CommandHandler::currentChannel() const
{
    auto *manager = qobject_cast<LumitabConnectionManager *>(parent());
    return manager ? manager->currentChannel() : nullptr;
}

void CommandHandler::flushLink()
{
    if (ICommChannel *channel = currentChannel())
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
    return m_upload.active() ? m_uploadName : QString();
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
        if (auto file = openInstrumentFile(target.path)) {
            sendFileTransfer(std::move(file));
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
        // Where the folder folds case any spelling reaches the stored file, as on the stick.
        const QString folder = PcCommand::folderOfToken(target.token);
        auto opened = openStoredFile(target.root, folder,
                                     storedSpelling(managers::storedfiles::storageFolder(target.root, folder), name));
        // The transfer announces its size in 32 bits.
        if (!opened || opened->size() > std::numeric_limits<uint32_t>::max()) {
            sendReplyC002();
            return;
        }
        sendFileTransfer(std::move(opened));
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
        auto opened = openInstrumentFile(target.path);
        if (opened && opened->size() <= std::numeric_limits<uint32_t>::max()) {
            sendFileTransfer(std::move(opened));
            return;
        }
    }
    sendReplyC004();
}

namespace {

// Whether two open folders are one.
bool sameFolder(int a, int b)
{
    struct stat sa {};
    struct stat sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

using PlacingResult = MeasurementSaveRecovery::PlaceResult;

// The extension of a measurement file by its MeasurementPart bit index.
QString partExtension(int bit)
{
    static const char *const extensions[] = {"dwco", "dwco.index", "dwco.preview", "dwco.preview.index"};
    return QLatin1String(extensions[bit]);
}

// Puts the pieces of a recording in place in their folder, whole or not at all, also across a
// power cut (MeasurementSaveRecovery::placeFamily; the repair at the next start or mount
// finishes or takes back what a cut left).
PlacingResult placePieces(int folder, const QString &family, std::array<util::FileUtils::FolderUpload, 4> &pieces)
{
    return MeasurementSaveRecovery::placeFamily(folder, family, {&pieces[0], &pieces[1], &pieces[2], &pieces[3]});
}

// Whether any file of the recording's name is in the folder.
bool familyStored(int folder, const QString &family)
{
    for (int bit = 0; bit < 4; ++bit) {
        struct stat st {};
        if (::fstatat(folder, QFile::encodeName(family + QLatin1Char('.') + partExtension(bit)).constData(), &st,
                      AT_SYMLINK_NOFOLLOW) == 0)
            return true;
    }
    return false;
}

} // namespace

void CommandHandler::abandonUpload()
{
    m_upload.drop(); // the temporary file goes, the target stays as it was
    m_uploadDropping = 0;
    m_uploadClaim.release();
    if (m_uploadFolder >= 0)
        ::close(m_uploadFolder);
    m_uploadFolder = -1;
    m_uploadType.clear();
    if (m_held && m_held->parts == 0)
        m_held.reset(); // nothing of it came: its name is free again
}

CommandHandler::HeldMeasurement::~HeldMeasurement()
{
    for (auto &piece : pieces)
        piece.drop(); // before their folder closes
    if (folder >= 0)
        ::close(folder);
}

namespace {

int fileTypeOfToken(const QString &token)
{
    return token == QLatin1String("MES")   ? managers::AbstractFileManager::MeasurementFile
           : token == QLatin1String("TEM") ? managers::AbstractFileManager::TemplateFile
                                           : managers::AbstractFileManager::MediaFile;
}

} // namespace

bool CommandHandler::internalRoomFor(const QString &token) const
{
    // What the folder holds, as its list would show it: an upload whose listing is still queued
    // is counted, whatever the list shows yet.
    return InternalRoom::filesOfKind(fileTypeOfToken(token)).size() < InternalRoom::kFilesOfKind;
}

void CommandHandler::uploadFile(uint32_t size, const QString &path)
{
    m_uploadDropping = 0; // a new request ends what was left of a failed piece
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
    if (!PcCommand::isExactToken(target.token) || name.isEmpty() || !listedKind(target.token, name)
        || !PcCommand::uploadNameFits(name)) {
        sendReplyC004();
        return;
    }
    // The lists know the file by the storage's path, not by where its links resolve.
    const QString folderName = PcCommand::folderOfToken(target.token);
    const QString folderPath = managers::storedfiles::storageFolder(target.root, folderName);
    const bool measurement = target.token == QLatin1String("MES");
    if (measurement && m_held && NameClaims::keyOf(folderPath + QLatin1Char('/') + name) != m_held->key)
        settleMeasurement(); // the PC went on to another measurement
    // Where the folder folds case a file has one spelling, whatever the PC's names: the one it
    // is stored under (for a recording's four files, that of the recording), else the one the
    // PC gave (a recording's first piece).
    const QString fileName = measurement && m_held ? respelled(name, lastPathElement(m_held->base))
                                                   : storedSpelling(folderPath, name);
    const QString storedName = folderPath + QLatin1Char('/') + fileName;
    // Internal storage keeps at most ten files of a kind, stick or not: those stored and those
    // on their way. A new one takes its place with the claim of its name below, in one step
    // with the count, and holds it until it is stored or dropped.
    const bool counted = target.root == PcCommand::RootInternal;
    if (counted) {
        // A recording refused so keeps none of its pieces.
        if (!internalRoomFor(target.token)) {
            if (measurement)
                m_held.reset();
            sendReplyC000();
            return;
        }
    } else {
        // Without a stick the mount point is a folder of the instrument: nothing goes there.
        if (!stickConnected()) {
            sendReplyC004();
            return;
        }
    }
    // A template's or picture's name is the upload's until it is stored or dropped: no other
    // writer takes it meanwhile, and one that holds it now refuses the upload.
    if (!measurement) {
        m_uploadClaim = NameClaims::claim(NameClaims::Writer::Upload, storedName);
        if (!m_uploadClaim) {
            sendReplyC004();
            return;
        }
        if (counted && !InternalRoom::take(m_uploadClaim, fileTypeOfToken(target.token))) {
            m_uploadClaim.release();
            sendReplyC000();
            return;
        }
    }
    // Everything from here on happens inside the folder opened now, by descriptor: what its
    // path leads to later does not matter.
    m_uploadFolder = openUploadFolder(target.root, folderName, m_uploadFolderPath);
    const std::string local = QFile::encodeName(fileName).toStdString();
    struct stat st {};
    // An upload may replace a regular file, nothing else (a link could lead out of the folder).
    const bool present = m_uploadFolder >= 0
                         && ::fstatat(m_uploadFolder, local.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const bool replaceable = m_uploadFolder >= 0 && (present ? S_ISREG(st.st_mode) : errno == ENOENT);
    if (measurement && replaceable && !m_held) {
        // The recording's name is the upload's until its pieces are in place or gone: a save
        // writing it keeps it, the move leaves it alone.
        auto held = std::make_unique<HeldMeasurement>();
        const QString base = measurementBase(storedName);
        held->claim = NameClaims::claim(NameClaims::Writer::Upload, storedName);
        if (held->claim && counted && !InternalRoom::take(held->claim, fileTypeOfToken(target.token))) {
            abandonUpload();
            sendReplyC000();
            return;
        }
        held->folder = held->claim ? ::fcntl(m_uploadFolder, F_DUPFD_CLOEXEC, 0) : -1;
        if (held->folder >= 0) {
            held->base = base;
            held->key = NameClaims::keyOf(storedName);
            held->root = target.root;
            held->folderPath = m_uploadFolderPath;
            m_held = std::move(held);
        }
    }
    // A recording's pieces all go into the folder its first piece opened.
    const bool intoHeld = measurement && m_held && replaceable && sameFolder(m_uploadFolder, m_held->folder);
    if (!replaceable || (measurement && !intoHeld)
        || !m_upload.start(intoHeld ? m_held->folder : m_uploadFolder, local)) {
        abandonUpload();
        sendReplyC004();
        return;
    }
    m_uploadName = storedName;
    m_uploadTarget = target.root;
    m_uploadSize = size;
    m_uploadReceived = 0;
    m_uploadType = target.token;
    sendAck(0);
}

void CommandHandler::finishUpload(const QByteArray &data)
{
    if (!m_upload.active()) {
        if (m_uploadDropping == 0) {
            sendReplyC005();
            return;
        }
        m_uploadDropping -= std::min(m_uploadDropping, uint64_t(data.size()));
        if (m_uploadDropping == 0)
            sendReplyC004();
        return;
    }
    // Appended, so that what the PC sent is known by its hash whatever a read of the file answers.
    const bool written = m_upload.append(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    m_uploadReceived += uint64_t(data.size());
    if (!written) {
        abandonUpload();
        // Answered once, when the PC has sent what it announced: a reply now would be taken
        // for the answer to a later request.
        if (m_uploadReceived < m_uploadSize)
            m_uploadDropping = m_uploadSize - m_uploadReceived;
        else
            sendReplyC004();
        return;
    }
    if (m_uploadReceived < m_uploadSize)
        return;
    if (m_uploadType == QLatin1String("MES")) {
        const uint16_t answer = holdMeasurementPiece();
        abandonUpload();
        sendTelegram(makeReply(answer));
        return;
    }
    // A file stored meanwhile without a place of its own (a save forced at power-off) may have
    // taken the last one; a file that replaces a stored one takes none.
    struct stat st {};
    if (m_uploadTarget == PcCommand::RootInternal && !internalRoomFor(m_uploadType)
        && ::fstatat(m_uploadFolder, m_upload.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        abandonUpload();
        sendReplyC000();
        return;
    }
    // The file appears under its name only now, complete, and only while its folder still lies
    // where it did once the content is on disk.
    const int stored = m_upload.commit([this] { return isFolderAt(m_uploadFolder, m_uploadFolderPath); });
    // In place but not made durable (its folder's sync failed): listed, as it is there, yet
    // answered as failed, since a power cut may still take it back.
    const bool durable = stored >= 0 && m_upload.committedDurably();
    if (stored >= 0) {
        ::close(stored);
        registerUpload(m_uploadName);
    }
    abandonUpload(); // the folder is closed; an upload not committed goes with it
    if (durable)
        sendAck(0);
    else
        sendReplyC004();
}

uint16_t CommandHandler::holdMeasurementPiece()
{
    const int32_t part = measurementPart(m_uploadName);
    int bit = 0;
    while (bit < 4 && part != (1 << bit))
        ++bit;
    // Every piece in the recording's own folder, synced before it counts as received.
    if (!m_held || bit >= 4 || NameClaims::keyOf(m_uploadName) != m_held->key
        || m_upload.folder() != m_held->folder || !m_upload.finish())
        return ReplyInvalidPath;
    m_held->pieces[size_t(bit)] = std::move(m_upload); // a piece sent again replaces the first
    m_held->parts |= part;
    if (m_held->parts != (PartData | PartIndex | PartPreview | PartPreviewIndex))
        return ReplyAck;
    std::unique_ptr<HeldMeasurement> held = std::move(m_held);
    const QString family = held->base.mid(held->base.lastIndexOf(QLatin1Char('/')) + 1);
    // A save forced at power-off while the pieces came may have taken the last place meanwhile.
    if (held->root == PcCommand::RootInternal && !familyStored(held->folder, family)
        && !internalRoomFor(QStringLiteral("MES")))
        return ReplyStorageFull;
    // Pending (neither in place nor taken back, for the repair to finish) is answered as failed:
    // docs/pclink.md tells the PC so.
    const bool placed = isFolderAt(held->folder, held->folderPath)
                        && placePieces(held->folder, family, held->pieces) == PlacingResult::Placed;
    const QString data = held->base + QLatin1String(".dwco");
    if (placed)
        listUpload(held->root, managers::AbstractFileManager::MeasurementFile, data);
    // What errors on the way left (files aside, the journal), also of one placed, goes once the
    // storage answers again, not with the next start.
    settleLater(held->root, data);
    return placed ? ReplyAck : ReplyInvalidPath;
}

managers::AbstractFileManager *CommandHandler::managerOf(int32_t root) const
{
    return root == PcCommand::RootInternal ? static_cast<managers::AbstractFileManager *>(m_internal)
                                           : static_cast<managers::AbstractFileManager *>(m_usb);
}

void CommandHandler::settleLater(int32_t root, const QString &path)
{
    managers::AbstractFileManager *manager = managerOf(root);
    if (!manager)
        return;
    // The list settles the name after this upload's claim of it is gone, trying until the
    // storage answers.
    QMetaObject::invokeMethod(
        manager,
        [manager, path] {
            if (auto *list = manager->measurementFileManager())
                list->settleLater(path);
        },
        Qt::QueuedConnection);
}

void CommandHandler::registerUpload(const QString &fileName)
{
    if (m_uploadType == QLatin1String("TEM"))
        listUpload(m_uploadTarget, managers::AbstractFileManager::TemplateFile, fileName);
    else if (m_uploadType == QLatin1String("MED"))
        listUpload(m_uploadTarget, managers::AbstractFileManager::MediaFile, fileName);
}

void CommandHandler::listUpload(int32_t root, int type, const QString &path)
{
    managers::AbstractFileManager *manager = managerOf(root);
    if (!manager)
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

void CommandHandler::settleMeasurement()
{
    // What is not put in place goes with it, each piece only while its name still holds it.
    const std::unique_ptr<HeldMeasurement> held = std::move(m_held);
    // A pulled stick takes its files along.
    if (!held || !(held->parts & PartData) || (held->root == PcCommand::RootStick && !stickConnected()))
        return;
    const QString family = held->base.mid(held->base.lastIndexOf(QLatin1Char('/')) + 1);
    // Over a stored recording the upload puts in place all four or nothing; a new one only
    // where internal storage has room for it.
    if (!isFolderAt(held->folder, held->folderPath) || familyStored(held->folder, family)
        || (held->root == PcCommand::RootInternal && !internalRoomFor(QStringLiteral("MES"))))
        return;
    if (placePieces(held->folder, family, held->pieces) == PlacingResult::Placed)
        listUpload(held->root, managers::AbstractFileManager::MeasurementFile, held->base + QLatin1String(".dwco"));
}

namespace {

// The files a delete request names (host paths): the recording's four files, the template (a
// name without its ".dwct" is the template's name), the picture. name is a plain file name.
QStringList requestedFiles(uint32_t storage, int type, const QString &name)
{
    static const char *const folders[] = {"/Measurements", "/Templates", "/Media"};
    const QString folder = managers::storedfiles::storageFolder(storage == 0 ? 0 : 1, QLatin1String(folders[type]));
    QStringList names{name};
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (type == managers::AbstractFileManager::MeasurementFile) {
        const QString family = CommandHandler::measurementPart(name) ? measurementBase(name)
                                                                     : dot < 0 ? name : name.left(dot);
        for (int bit = 0; bit < 4; ++bit)
            names << family + QLatin1Char('.') + partExtension(bit);
    } else if (type == managers::AbstractFileManager::TemplateFile
               && !name.endsWith(QLatin1String(".dwct"), Qt::CaseInsensitive)) {
        names << (dot < 0 ? name : name.left(dot)) + QLatin1String(".dwct");
    }
    // As stored: where the folder folds case, any spelling of a name is the file.
    QStringList paths;
    for (const QString &file : names)
        paths << folder + QLatin1Char('/') + storedSpelling(folder, file);
    return paths;
}

// Whether a file of what a delete request names is still in its folder.
bool requestedFileRemains(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            return true;
    }
    return false;
}

} // namespace

bool CommandHandler::deleteFile(uint32_t storage, const QString &text)
{
    int type = -1;
    QString name;
    QString path;
    // The name is read as an upload's and a download's is; one that is none deletes nothing.
    if (storage > 2 || !PcCommand::parseDelete(text, type, name, path) || name.isEmpty())
        return false;
    const QStringList files = requestedFiles(storage, type, name);
    endUploadOf(files);
    QObject *manager = storage == 0 ? static_cast<QObject *>(m_internal) : static_cast<QObject *>(m_usb);
    if (!manager || manager->thread() != QThread::currentThread())
        return managers::LumitabFileManager::getInstance()->requestDeleteFile(int(storage), type, name, path);
    // On the manager's own thread: what is queued there goes first (the listing of an upload
    // just made), then the delete, so that the answer tells what it did: a recording deleted
    // from its list (the rest of its files, if any stayed, go at the next start or mount), or
    // nothing left of what it names (one no list shows, or one that could not be removed).
    QCoreApplication::sendPostedEvents(manager, QEvent::MetaCall);
    const bool deleted = static_cast<managers::AbstractFileManager *>(manager)->lumitabRequestDeleteFile(type, name, path);
    return (deleted && type == managers::AbstractFileManager::MeasurementFile) || !requestedFileRemains(files);
}

void CommandHandler::endUploadOf(const QStringList &deletedPaths)
{
    // Its name is this connection's, held against every other writer; the PC itself may give
    // it up. A recording's pieces go unplaced, whatever of them came.
    for (const QString &path : deletedPaths) {
        const QString key = NameClaims::keyOf(path);
        if (m_upload.active() && NameClaims::keyOf(m_uploadName) == key)
            abandonUpload();
        if (m_held && m_held->key == key)
            m_held.reset();
    }
}
