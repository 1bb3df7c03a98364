#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include "Util/Common/FileUtils.h"
#include "storage/NameClaims.h"
#include "pclink/ICommChannel.h"
#include "pclink/PcCommand.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class MeasurementManager;
class QIODevice;
class OnlineModeHandler;
namespace managers {
class AbstractFileManager;
class InternalStorageFileManger;
class UsbFileManager;
} // namespace managers

// Interprets the PC's telegrams and produces the instrument's answers. Its state (link mode,
// online handler, upload) belongs to the thread it lives on: telegrams from another thread are
// handed to that thread by the connection manager, so one telegram is worked at a time.
class CommandHandler : public QObject
{
    Q_OBJECT

public:
    enum LinkMode : int32_t { LinkModeNone = 0xFFFFF, LinkModeDownload = 2, LinkModeOther = 1, LinkModeOnline = 0 };
    using StoragePath = PcCommand::StoragePath;
    // Bits of the measurement files received by uploads.
    enum MeasurementPart : int32_t { PartData = 1, PartIndex = 2, PartPreview = 4, PartPreviewIndex = 8 };

    explicit CommandHandler(QObject *parent = nullptr);
    ~CommandHandler() override;

    static CommandHandler *instance() { return s_instance.load(); }

    void processTelegram(const QByteArray &telegram);
    void sendTelegram(const QByteArray &telegram);
    void sendAck(int32_t value);
    void sendReplyC000();
    void sendReplyC001();
    void sendReplyC002();
    void sendReplyC003();
    void sendReplyC004();
    void sendReplyC005();

    void setMeasurementManager(MeasurementManager *manager) { m_measurementManager = manager; }
    // Where the answers go in place of the connection manager's link: a test's PC.
    using TelegramSink = std::function<void(const QByteArray &telegram)>;
    void setTelegramSink(TelegramSink sink) { m_telegramSink = std::move(sink); }
    MeasurementManager *measurementManager() const { return m_measurementManager; }
    void endOnlineMeasurement();
    // The end of a PC's connection: its online measurement, a file transfer still going out
    // and an unfinished upload end with it.
    void connectionEnded();

    int32_t linkMode() const { return m_linkMode; }
    uint32_t statusWord() const { return m_statusWord; }
    OnlineModeHandler *onlineHandler() const { return m_online; }

    // Sends a transfer: first telegram firstCode with the u32 total and the first bytes, then
    // continuations while bytes remain and the link is not ended.
    void sendTransfer(uint16_t firstCode, uint16_t nextCode, const QByteArray &data);
    void sendListingTransfer(const QByteArray &listing) { sendTransfer(7, 8, listing); }
    void sendByteArrayTransfer(const QByteArray &data) { sendTransfer(23, 24, data); }
    // Telegram 16 with the size and the first bytes, then 17 until the announced size is sent
    // or the link ends; a file that ends or fails before its size is out is answered with
    // ReplyInvalidPath behind what it yielded. The file is read on as the peer takes the bytes:
    // at most about ICommChannel::kUnsentLimit waits unsent (the channel takes no telegram
    // meanwhile).
    void sendFileTransfer(std::unique_ptr<QIODevice> file);
    // A file transfer waits for the peer to take bytes.
    bool transferPending() const { return bool(m_download); }

    // Commands 9 and 18 (with a type token) and command 6 (a path).
    static StoragePath parseStoragePath(const QString &path) { return PcCommand::parseStoragePath(path); }
    static StoragePath parseListingPath(const QString &path) { return PcCommand::parseListingPath(path); }
    // Which of a measurement's four files a name is (its longest suffix decides); 0 for none.
    static int32_t measurementPart(const QString &fileName, int *suffixLength = nullptr);
    // The upload in progress (its final file name), empty without one.
    QString uploadName() const;

public slots:
    void sendOnlineData(QByteArray data);
    // Sends on a waiting file transfer (the channel's bytes went out).
    void continueTransfer();
    void kpxRepopulateFinished(bool repopulateStatus) { m_repopulate = repopulateStatus; }
    void setBatteryLowErrorCode(bool flag);

private:
    void handleDeviceInfoRequest(uint32_t item);
    void startOnlineMeasurement(uint32_t firstValue, uint32_t rate);
    void stopOnlineMeasurement();
    void setPcTime(const QString &text);
    void sendListingOrFile(const QString &path);
    void downloadFile(const QString &path);
    void uploadFile(uint32_t size, const QString &path);
    void finishUpload(const QByteArray &data);
    bool deleteFile(uint32_t storage, const QString &text);
    // The PC's delete of a name it is uploading ends that upload (nothing of it is kept).
    void endUploadOf(const QStringList &deletedPaths);
    void releaseOnlineHandler(OnlineModeHandler *handler);
    ICommChannel *currentChannel() const;
    void flushLink();
    // Appends one telegram of the file transfer to batch; false when it is out.
    bool appendDownloadTelegram(QByteArray &batch, bool &failed);
    void finishDownload(bool failed);
    // Drops an unfinished upload: its file is closed and nothing of it is kept, and a recording
    // of which no piece came frees its name.
    void abandonUpload();
    // Hands a finished upload to the storage manager of its target.
    void registerUpload(const QString &fileName);
    // Lists a stored file on the manager of the storage root, in place of an entry of its path.
    void listUpload(int32_t root, int type, const QString &path);
    // A finished piece of a measurement waits with the others of its recording; the fourth puts
    // all of them in place together. The reply to the piece: ReplyAck, else nothing of the
    // recording is kept (ReplyStorageFull when internal storage has no room for it).
    uint16_t holdMeasurementPiece();
    // The measurement whose pieces wait is left unfinished (the PC went on to another one, or
    // its connection ended): with its data file among them, no file of its name stored and room
    // for it in internal storage, its pieces go into place and it is listed, as the start lists
    // it (counted, and the PC can delete it); otherwise they go, and a stored recording of that
    // name stays as it was.
    void settleMeasurement();
    // Whether internal storage holds fewer files of a kind (the upload's type token) than the
    // ten-file limit: a recording a save is writing counts. A new upload takes its place with
    // its name (InternalRoom::take), a recording from its first piece on.
    bool internalRoomFor(const QString &token) const;
    static std::atomic<CommandHandler *> s_instance;

    // A file transfer that waits for the peer.
    struct Download
    {
        std::unique_ptr<QIODevice> file;
        QPointer<ICommChannel> channel;
        uint32_t total = 0;
        uint64_t sent = 0;
        bool started = false; // telegram 16 is out
        bool linked = false; // went out through a channel
    };
    std::unique_ptr<Download> m_download;
    bool m_pumping = false;
    // Online telegrams produced while a file transfer goes out: they follow it.
    QByteArray m_deferredOnline;

    int32_t m_linkMode = LinkModeNone;
    OnlineModeHandler *m_online = nullptr;
    // Written to a temporary file beside the target and renamed once complete, all of it within
    // the type folder opened when the upload began.
    int m_uploadFolder = -1;
    QString m_uploadFolderPath; // where that folder lay, resolved
    util::FileUtils::FolderUpload m_upload;
    // The name of a template or picture on its way, from the request until it is stored or
    // dropped (a recording's name is its HeldMeasurement's).
    NameClaims::Claim m_uploadClaim;
    QString m_uploadName;
    int32_t m_uploadTarget = 0;
    uint32_t m_uploadSize = 0;
    uint64_t m_uploadReceived = 0;
    // What is still to come of a piece whose write failed: its 19s are read and dropped, and
    // the one refusal goes out once the announced size has come, where the PC waits for it.
    uint64_t m_uploadDropping = 0;
    bool m_repopulate = false;
    uint32_t m_statusWord = 0;
    QString m_uploadType;
    // The recording whose files the uploads collect: every piece waits, synced, as a hidden
    // temporary in its folder until the fourth lands, so that nothing else splits or mixes it
    // and a recording it replaces stays whole until then. Its name is the upload's meanwhile
    // (no save writes it, the move to the stick leaves it alone).
    struct HeldMeasurement
    {
        QString base; // its path without the file suffix, as the lists know it
        // Its name as the folder tells names apart (NameClaims::keyOf): where the folder folds
        // case, pieces of one name in any letter case are one recording.
        QString key;
        int32_t root = 0;
        int folder = -1; // its type folder, as opened for its first piece
        QString folderPath;
        NameClaims::Claim claim;
        std::array<util::FileUtils::FolderUpload, 4> pieces; // by MeasurementPart bit
        int32_t parts = 0;
        ~HeldMeasurement();
    };
    std::unique_ptr<HeldMeasurement> m_held;
    // A placing that did not end in place: the list finishes or takes back what it left.
    void settleLater(int32_t root, const QString &path);
    // The storage manager of a request's root (the stick's for any other).
    managers::AbstractFileManager *managerOf(int32_t root) const;
    managers::InternalStorageFileManger *m_internal = nullptr;
    managers::UsbFileManager *m_usb = nullptr;
    MeasurementManager *m_measurementManager = nullptr;
    TelegramSink m_telegramSink;
};
