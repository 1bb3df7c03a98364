#include "storage/UsbFileManager.h"

#include "Util/Common/FileUtils.h"
#include "inputs/AnalogAuxLibraryDataList.h"
#include "measurement/MeasurementFileManager.h"
#include "measurement/MeasurementoCsvHandler.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"
#include "storage/MediaDataFileManager.h"
#include "templates/TemplateFileManager.h"

#include <QList>
#include <QPair>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace managers {

// The announcements whose sync is still to run, and whether a sync thread is at work. Shared
// with that thread, which the manager waits for when it goes.
struct UsbFileManager::SyncQueue
{
    std::mutex mutex;
    std::condition_variable ended; // running turned false
    UsbFileManager *owner = nullptr; // null once the manager is going
    QList<QPair<QString, int>> waiting;
    bool running = false;
    SyncHook hook;
};

UsbFileManager::UsbFileManager(QObject *parent)
    : AbstractFileManager(parent)
    , m_syncs(std::make_shared<SyncQueue>())
{
    m_syncs->owner = this;
    setRootPath(storedfiles::storageRoot(1));
    createLists(1);
    m_csvHandler = new MeasurementoCsvHandler(this);
    // The export's messages (running, done, failed) are the manager's: wherever its pop-ups go,
    // they go too.
    connect(m_csvHandler, &MeasurementoCsvHandler::signalPopUpMessage, this, &UsbFileManager::signalPopUpMessage);
}

void UsbFileManager::exposeToQML()
{
    setContextProperty("measurementToCsvHandler", m_csvHandler);
    m_exposed = true;
    publishAndFill("usbMeasurementFileManager", "usbTemplateFileManager", "usbMediaDataFileManager");
}

void UsbFileManager::repairInterruptedSaves()
{
    AbstractFileManager::repairInterruptedSaves();
    const std::string library = util::FileUtils::lastPathElement(AnalogAuxLibraryDataList::kFilePath);
    util::FileUtils::removeFiles(QFile::encodeName(platform::devicePath(getRootPath())).toStdString(),
                                 [&library](const std::string &name) {
                                     const std::string file = util::FileUtils::temporaryTarget(name);
                                     return file == library
                                            || QFile::decodeName(QByteArray::fromStdString(file))
                                                       .endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
                                 });
}

UsbFileManager::~UsbFileManager()
{
    // A sync under way (and those queued behind it) ends before the manager goes: what was
    // written reaches the stick, and nothing of the manager's runs or writes after it is gone.
    std::unique_lock<std::mutex> lock(m_syncs->mutex);
    m_syncs->owner = nullptr;
    if (!m_syncs->running)
        return;
    if (const SyncHook hook = m_syncs->hook) {
        lock.unlock();
        hook(SyncStep::ManagerWaits);
        lock.lock();
    }
    m_syncs->ended.wait(lock, [this] { return !m_syncs->running; });
}

void UsbFileManager::setSyncHook(SyncHook hook)
{
    std::lock_guard<std::mutex> lock(m_syncs->mutex);
    m_syncs->hook = std::move(hook);
}

void UsbFileManager::syncAndAnnounce(const QString &message, int errorCode)
{
    // The stick may be pulled any moment: what was written must reach it now. A failing or
    // hanging sync is not reported; it ends after 30 s at the latest. One sync at a time: what
    // comes while one runs waits for the next, which begins after its file was written.
    const std::shared_ptr<SyncQueue> queue = m_syncs;
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->waiting.append({message, errorCode});
    if (queue->running)
        return;
    queue->running = true;
    // A QThread: the device's runner starts the program with QProcess, which wants Qt's own
    // threads.
    QThread *worker = QThread::create([queue] {
        std::unique_lock<std::mutex> held(queue->mutex);
        while (!queue->waiting.isEmpty()) {
            const QList<QPair<QString, int>> round = std::exchange(queue->waiting, {});
            const SyncHook hook = queue->hook;
            held.unlock();
            if (hook)
                hook(SyncStep::Syncing);
            platform::SystemCommandRunner::instance().run(QStringLiteral("/bin/sync"), {}, 30000);
            if (hook)
                hook(SyncStep::Synced);
            held.lock();
            // Queued while the manager is known to live; a manager deleted before it runs
            // drops it with its other events.
            if (UsbFileManager *owner = queue->owner)
                QMetaObject::invokeMethod(owner, [owner, round] {
                    for (const auto &announcement : round)
                        emit owner->signalPopUpMessage(announcement.first, Information, false, ModuleStorage,
                                                       announcement.second);
                }, Qt::QueuedConnection);
        }
        queue->running = false;
        queue->ended.notify_all();
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void UsbFileManager::addNewMeasurement(QString path)
{
    if (postedToOwnThread([this, path] { addNewMeasurement(path); }))
        return;
    m_measurements->createAndAddNewMeasurement(path);
    syncAndAnnounce(QObject::tr("Messung auf USB-Stick\u00a0gespeichert"), 7);
}

void UsbFileManager::addNewTemplate(QString path)
{
    if (postedToOwnThread([this, path] { addNewTemplate(path); }))
        return;
    m_templates->createAndAddNewTemplate(path);
    syncAndAnnounce(QObject::tr("Vorlage auf USB-Stick\u00a0gespeichert"), 8);
}

void UsbFileManager::addNewMediaData(QString path)
{
    if (postedToOwnThread([this, path] { addNewMediaData(path); }))
        return;
    m_media->createAndAddNewMediaData(path);
    syncAndAnnounce(QObject::tr("Screenshot auf USB-Stick gespeichert"), 6);
}

void UsbFileManager::renameMeasurementAtIndex(int index, QString name) { forwardRename(MeasurementFile, index, name); }
void UsbFileManager::renameTemplateAtIndex(int index, QString name) { forwardRename(TemplateFile, index, name); }
void UsbFileManager::renameMediaDataAtIndex(int index, QString name) { forwardRename(MediaFile, index, name); }

void UsbFileManager::clearList()
{
    if (postedToOwnThread([this] { clearList(); }))
        return;
    try {
        if (m_measurements->numberOfMeasurements() > 0)
            m_measurements->clearList();
        if (m_templates->numberOfTemplates() > 0)
            m_templates->clearList();
        if (m_media->numberOfMediaData() > 0)
            m_media->clearList();
    } catch (const std::exception &) {
        // A list that cannot be emptied stays as it is; the stick is gone either way.
    }
}

void UsbFileManager::handleUsbRemoved()
{
    m_exposed = false;
}

} // namespace managers
