#include "storage/HandleMoveFilesToUSB.h"

#include "storage/FileCopyer.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/UsbFileManager.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace managers {

// The move's thread waits here until the GUI thread has taken a file from the internal lists.
// A stop ends every wait unanswered: the GUI thread may itself be waiting for the move.
struct ListHandOver
{
    std::mutex mutex;
    std::condition_variable answered;
    quint64 asked = 0;
    quint64 done = 0;
    bool stopped = false;

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        answered.notify_all();
    }
};

namespace {
// Takes the file at path from the internal lists (GUI thread).
void dropFromInternalLists(const QString &path)
{
    InternalStorageFileManger *internal = InternalStorageFileManger::existingInstance();
    if (!internal)
        return;
    for (const int type : {AbstractFileManager::MeasurementFile, AbstractFileManager::TemplateFile,
                           AbstractFileManager::MediaFile})
        internal->dropListedFile(type, path);
}
} // namespace

HandleMoveFilesToUSB::HandleMoveFilesToUSB(QObject *parent)
    : QObject(parent)
    , m_internalRoot(QStringLiteral("/mnt/mntuser/data"))
    , m_usbRoot(QStringLiteral("/media/usb0p0"))
{
}

HandleMoveFilesToUSB::~HandleMoveFilesToUSB()
{
    // A move in progress finishes its file before the handler goes; nothing answers its
    // questions to the lists any more.
    if (m_handOver)
        m_handOver->stop();
    if (m_thread && m_thread->isRunning())
        m_thread->wait();
}

void HandleMoveFilesToUSB::stopMove()
{
    m_stop->store(true);
    if (m_handOver)
        m_handOver->stop();
    if (m_thread && m_thread->isRunning())
        m_thread->wait();
}

void HandleMoveFilesToUSB::setUsbConnected(bool state)
{
    m_usbConnected = state;
    if (!state)
        m_moved = false;
    emit usbConnectedChanged();
}

void HandleMoveFilesToUSB::setMeasurementRunning(bool newMeasurementRunning)
{
    m_measurementRunning = newMeasurementRunning;
    if (!newMeasurementRunning)
        handleMoveFiles();
    emit measurementRunningChanged();
}

void HandleMoveFilesToUSB::handleMoveFiles()
{
    if (m_moved || m_measurementRunning || !m_usbConnected || m_moveRunning)
        return;
    if (!FileCopyer::hasFilesToMove()) {
        // Nothing stored internally: no move and no message about one; the stick's lists show.
        m_moved = true;
        UsbFileManager::getInstance()->exposeToQML();
        emit moveFinished(true);
        return;
    }
    m_moveRunning = true;
    emit signalPopUpMessage(QObject::tr("Speichern auf USB-Stick..."), InProgress, false,
                            ModuleStorage, MoveMessageCode);
    // Lets the GUI draw the message before the move takes the stick.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    if (!m_usbConnected) {
        // The stick went while the message was drawn.
        m_moveRunning = false;
        emit signalPopUpMessage(QObject::tr("Speichern auf USB-Stick..."), RemoveInProgress,
                                false, ModuleStorage, MoveMessageCode);
        return;
    }
    auto *thread = new QThread();
    thread->setObjectName(QString::fromLatin1(kThreadName));
    m_thread = thread;
    m_stop = std::make_shared<std::atomic_bool>(false);
    auto *copier = new FileCopyer(thread, m_stop);
    auto handOver = std::make_shared<ListHandOver>();
    m_handOver = handOver;
    copier->setListRelease([this, handOver](const QString &path) {
        std::unique_lock<std::mutex> lock(handOver->mutex);
        if (handOver->stopped)
            return false;
        const quint64 ticket = ++handOver->asked;
        QMetaObject::invokeMethod(
            this,
            [handOver, path, ticket] {
                dropFromInternalLists(path);
                {
                    std::lock_guard<std::mutex> answer(handOver->mutex);
                    handOver->done = ticket;
                }
                handOver->answered.notify_all();
            },
            Qt::QueuedConnection);
        handOver->answered.wait(lock, [&] { return handOver->done >= ticket || handOver->stopped; });
        return handOver->done >= ticket;
    });
    connect(copier, &FileCopyer::finished, this, &HandleMoveFilesToUSB::copyFinished,
            Qt::QueuedConnection);
    copier->moveToThread(thread);
    thread->start();
}

void HandleMoveFilesToUSB::copyFinished(bool complete, int moved)
{
    m_moveRunning = false;
    // The progress message may still wait behind another one: it must not show after the end.
    emit signalPopUpMessage(QObject::tr("Speichern auf USB-Stick..."), RemoveInProgress, false,
                            ModuleStorage, MoveMessageCode);
    // A stick pulled meanwhile did not take the move to its end.
    const bool status = complete && m_usbConnected;
    if (status) {
        m_moved = true;
        if (moved > 0)
            emit signalPopUpMessage(QObject::tr("Speichern auf USB-Stick beendet."), Information,
                                    false, ModuleStorage, MoveMessageCode);
    } else {
        // A failure is an error: the files stay internal, and the bar shows it in red.
        emit signalPopUpMessage(QObject::tr("Speichern auf USB-Stick fehlgeschlagen"),
                                Error, false, ModuleStorage, MoveMessageCode);
    }
    // What went left the internal lists as it went; what stayed (a name another writer held,
    // pieces waiting for their data file, a file that failed) stays listed, and what an upload
    // puts there later is added to them.
    if (!status)
        InternalStorageFileManger::getInstance()->exposeToQML();
    if (m_usbConnected)
        UsbFileManager::getInstance()->exposeToQML();
    emit moveFinished(status);
}

} // namespace managers
