#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "storage/AbstractFileManager.h"

#include <atomic>
#include <functional>
#include <memory>

namespace managers {

class MeasurementoCsvHandler;

// Files on the USB stick ("/media/usb0p0"): measurements, templates and media. Its lists are
// published and filled once the files of internal storage were moved to a new stick; each file
// registered here is synced to the stick and announced. Threads: see AbstractFileManager;
// isExposed may be read from any thread.
class UsbFileManager : public AbstractFileManager, public util::Singleton<UsbFileManager>
{
    Q_OBJECT

public:
    explicit UsbFileManager(QObject *parent = nullptr);
    ~UsbFileManager() override;

    // Tests only: called on the sync's thread before and after each sync, and on the manager's
    // thread when the manager going waits for a sync under way.
    enum class SyncStep { Syncing, Synced, ManagerWaits };
    using SyncHook = std::function<void(SyncStep)>;
    void setSyncHook(SyncHook hook);

    bool isExposed() const { return m_exposed.load(); }
    MeasurementoCsvHandler *csvHandler() const { return m_csvHandler; }
    // Also the temporaries a cut left in the stick's top folder: the CSV export's and the AUX
    // library's, and no other file named alike.
    void repairInterruptedSaves() override;

signals:
    // Its own messages and those of its CSV export.
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

public slots:
    void exposeToQML() override;
    void addNewMeasurement(QString path) override;
    void addNewTemplate(QString path) override;
    void addNewMediaData(QString path) override;
    void renameMeasurementAtIndex(int index, QString name) override;
    void renameTemplateAtIndex(int index, QString name) override;
    void renameMediaDataAtIndex(int index, QString name) override;
    void clearList();
    void handleUsbRemoved();

private:
    // Flushes the stick and then tells the user what was saved there. The sync runs on a thread
    // of its own (a slow stick keeps neither the screens nor the PC link waiting), which the
    // manager waits for when it goes; the file is listed before, as it is already on the stick.
    void syncAndAnnounce(const QString &message, int errorCode);

    struct SyncQueue;
    std::shared_ptr<SyncQueue> m_syncs;

    MeasurementoCsvHandler *m_csvHandler = nullptr;
    std::atomic<bool> m_exposed{false};
};

} // namespace managers
