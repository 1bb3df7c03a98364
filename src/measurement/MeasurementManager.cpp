#include "measurement/MeasurementManager.h"

#include "app/QtApplicationManager.h"
#include "app/TestHolds.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Map.h"
#include "measurement/CborNodes.h"
#include "measurement/MeasurementNames.h"
#include "measurement/MeasurementSaveInfo.h"
#include "platform/DevicePath.h"
#include "storage/HandleMoveFilesToUSB.h"
#include "storage/InternalRoom.h"
#include "storage/UsbManager.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <limits>
#include <memory>

MeasurementManager::MeasurementManager(QObject *parent)
    : QObject(parent)
{
}

void MeasurementManager::initialize()
{
    createWriter();
    // Published whole: a thread that sees the writer also sees its connections.
    m_publishedWriter.store(m_writer, std::memory_order_release);
}

void MeasurementManager::createWriter()
{
    if (m_writer)
        return;
    m_writer = new MeasurementWriter(this);
    m_writer->setChannelsManager(m_channels);
    // The writer speaks for the engine: trigger, end of the recording, online feed.
    connect(m_writer, &MeasurementWriter::maxTimeElapsed, this,
            &MeasurementManager::stopMeasurementMaxTimeElapsed);
    connect(m_writer, &MeasurementWriter::triggered, this,
            &MeasurementManager::startMeasurementByTrigger);
    connect(m_writer, &MeasurementWriter::onlineStarted, this, [this] { emit setOnlineMode(true); });
    // Queued: the stop completes inside a save or discard that holds the lock.
    connect(m_writer, &MeasurementWriter::stopCompleted, this, &MeasurementManager::saveWhenStopped,
            Qt::QueuedConnection);
    connect(m_writer, &MeasurementWriter::onlineData, this, &MeasurementManager::sendOnlineData,
            Qt::DirectConnection);
    if (auto *app = managers::QtApplicationManager::fromObject()) {
        if (auto *mover = app->handleMoveFilesToUSB())
            connect(m_writer, &MeasurementWriter::measurementOnGoingStatus, mover,
                    &managers::HandleMoveFilesToUSB::setMeasurementRunning);
    }
    if (!m_settings)
        return;
    const auto q = Qt::QueuedConnection;
    connect(m_writer, &MeasurementWriter::recordingTimeChanged, m_settings,
            &MeasurementSettings::updateRecordingTime, q);
    connect(m_writer, &MeasurementWriter::updateCompressionRate, m_settings,
            &MeasurementSettings::compressionRateUpdated, q);
    connect(m_settings, &MeasurementSettings::startMeasurement, this,
            &MeasurementManager::startMeasurement, q);
    connect(m_settings, &MeasurementSettings::stopMeasurement, this,
            &MeasurementManager::stopMeasurement, q);
    connect(m_settings, &MeasurementSettings::discardMeasurement, this,
            &MeasurementManager::discardMeasurement, q);
    connect(m_settings, &MeasurementSettings::saveMeasurement, this,
            &MeasurementManager::saveMeasurement, q);
    connect(this, &MeasurementManager::startMeasurementByTrigger, m_settings,
            &MeasurementSettings::measurementStartedByTrigger, q);
    connect(this, &MeasurementManager::stopMeasurementMaxTimeElapsed, m_settings,
            &MeasurementSettings::stopMaxTimeElapsed, q);
    connect(this, &MeasurementManager::setOnlineMode, m_settings,
            &MeasurementSettings::onlineModeUpdate, q);
    connect(this, &MeasurementManager::onMeasuremenetSaved, m_settings,
            &MeasurementSettings::measurementSaved, q);
    connect(this, &MeasurementManager::measurementStartRefused, m_settings,
            &MeasurementSettings::measurementStartRefused, q);
    connect(this, &MeasurementManager::measurementSaveFailed, m_settings,
            &MeasurementSettings::measurementSaveFailed, q);
    connect(this, &MeasurementManager::recordingHeldChanged, m_settings,
            &MeasurementSettings::configurationHeldMayHaveChanged, q);
    connect(m_settings, &MeasurementSettings::endWaitForTrigger, this,
            &MeasurementManager::endWaitForTrigger, q);
    connect(this, &MeasurementManager::waitForTriggerEnded, m_settings,
            &MeasurementSettings::waitForTriggerEnded, q);
}

bool MeasurementManager::isMeasurementRunning()
{
    QMutexLocker lock(&m_lock);
    return m_running;
}

bool MeasurementManager::isRecordingPending()
{
    QMutexLocker lock(&m_lock);
    return m_pending;
}

void MeasurementManager::setPending(bool pending, Claimant holder)
{
    m_pending = pending;
    m_heldBy.store(int(pending ? holder : Claimant::None), std::memory_order_release);
    if (m_held.exchange(pending, std::memory_order_acq_rel) != pending)
        emit recordingHeldChanged();
}

bool MeasurementManager::claimStart(Claimant who, Claimant *holder)
{
    // Asked first as well, so that the PC's own next start seldom meets the claim taken back
    // below.
    const bool pcRecords = who == Claimant::Screens && recordingHolder() == Claimant::Pc;
    int seen = int(Claimant::None);
    if (pcRecords || !m_claim.compare_exchange_strong(seen, int(who), std::memory_order_acq_rel)) {
        if (holder)
            *holder = pcRecords ? Claimant::Pc : Claimant(seen);
        return false;
    }
    // The claim given back by the engine's take of the PC's start was read above: the recording
    // it took is seen here.
    if (who == Claimant::Screens && recordingHolder() == Claimant::Pc) {
        m_claim.store(int(Claimant::None), std::memory_order_release);
        if (holder)
            *holder = Claimant::Pc;
        return false;
    }
    emit recordingHeldChanged();
    return true;
}

void MeasurementManager::releaseClaim(Claimant who)
{
    int claimed = int(who);
    if (m_claim.compare_exchange_strong(claimed, int(Claimant::None), std::memory_order_acq_rel))
        emit recordingHeldChanged();
}

void MeasurementManager::startMeasurement(QVariant data)
{
    QMutexLocker lock(&m_lock);
    startLocked(data);
}

void MeasurementManager::startLocked(const QVariant &data)
{
    MeasurementData requested;
    const bool online = MeasurementData::fromVariant(data, requested) && requested.methodType == MeasurementEnums::MEASUREMENT_METHOD_TYPE_ONLINE_MEASUREMENT;
    // Taken or refused, the start is no longer the claimant's: the recording holds from here on.
    struct ClaimEnd {
        MeasurementManager *engine;
        Claimant who;
        ~ClaimEnd() { engine->releaseClaim(who); }
    } claimEnd{this, online ? Claimant::Pc : Claimant::Screens};
    // The start key pressed right after the save key: the save still waits for the blocks on
    // their way, and the start follows it, as it would follow a save written at once.
    if (m_waitingSave && !online && !m_startAfterSave) {
        m_startAfterSave = data;
        return;
    }
    // A series of the screens keeps its configuration between its recordings: the PC's online
    // measurement would start in such a gap and take the series' next start.
    if (!m_writer || m_pending || (online && holdsSeries())) {
        // Logged: the PC's online start has been acknowledged before the engine takes it.
        qWarning("measurement start refused: %s", m_writer ? "a recording waits to be saved" : "no writer");
        emit measurementStartRefused();
        return;
    }
    m_running = true;
    emit measurementOnGoingStatus(true);
    if (!m_writer->start(data)) {
        qWarning("measurement start refused by the writer");
        m_running = false;
        emit measurementOnGoingStatus(false);
        emit measurementStartRefused();
        return;
    }
    setPending(true, online ? Claimant::Pc : Claimant::Screens);
    if (m_idleTimeOption)
        emit signalIdleTimeStop();
}

void MeasurementManager::stopMeasurement()
{
    QMutexLocker lock(&m_lock);
    m_running = false;
    if (m_writer)
        m_writer->stopRecording();
}

void MeasurementManager::discardMeasurement()
{
    QMutexLocker lock(&m_lock);
    discardLocked();
}

void MeasurementManager::endWaitForTrigger()
{
    QMutexLocker lock(&m_lock);
    if (!m_pending || !m_writer || !m_writer->waitsForTrigger())
        return;
    discardLocked();
    emit waitForTriggerEnded();
}

void MeasurementManager::refuseStartAfterSave()
{
    if (!m_startAfterSave)
        return;
    m_startAfterSave.reset();
    emit measurementStartRefused();
}

void MeasurementManager::discardLocked()
{
    dropWaitingSave();
    refuseStartAfterSave();
    if (m_writer) {
        m_writer->finishPendingStop();
        m_writer->reset();
    }
    emit measurementOnGoingStatus(false);
    if (m_idleTimeOption)
        emit signalIdleTimeStart();
    emit setOnlineMode(false);
    m_running = false;
    setPending(false);
}

void MeasurementManager::saveMeasurement(QVariant data)
{
    MeasurementSaveInfo info;
    QMutexLocker lock(&m_lock);
    if (!m_pending || !MeasurementSaveInfo::fromVariant(data, info))
        return;
    // Asked for right after the stop, the save waits for the blocks measured before it that
    // are still on their way (on this thread's timers: the screens go on meanwhile).
    if (m_waitingSave || !m_writer->completeStopWhenTailIn()) {
        m_waitingSave = info;
        m_saveWaits.store(true, std::memory_order_release);
        return;
    }
    saveLocked(info, false);
}

void MeasurementManager::dropWaitingSave()
{
    m_waitingSave.reset();
    m_saveWaits.store(false, std::memory_order_release);
}

void MeasurementManager::saveWhenStopped()
{
    QMutexLocker lock(&m_lock);
    if (!m_waitingSave || !m_writer || m_writer->isStopPending() || m_writer->isRecording())
        return;
    const MeasurementSaveInfo info = *m_waitingSave;
    dropWaitingSave();
    if (m_pending)
        saveLocked(info, false);
    if (m_startAfterSave) {
        const QVariant start = *m_startAfterSave;
        m_startAfterSave.reset();
        startLocked(start);
    }
}

bool MeasurementManager::saveLocked(const MeasurementSaveInfo &requested, bool forced)
{
    dropWaitingSave();
    m_writer->finishPendingStop();
    m_writer->processQueue();
    // The name is chosen and held in one step, here where the files are written: a name the
    // PC's upload holds or stored meanwhile is never the save's, and no writer takes it until
    // the save has ended. Never over a stored recording of the same name.
    MeasurementSaveInfo info = requested;
    NameClaims::Claim chosen = MeasurementNames::claimFreeName(info.dir, requested.name, &info.name);
    // A new recording takes its place in internal storage with its name, in one step with the
    // count: the PC's upload or another save can no longer take the last one meanwhile. A forced
    // save (the power goes) keeps the recording all the same.
    const bool full = chosen && info.dir == MeasurementNames::kInternalFolder
                      && !InternalRoom::take(chosen, managers::AbstractFileManager::MeasurementFile) && !forced;
    bool ok = chosen && !full && m_writer->openFiles(info.toVariant());
    if (ok) {
        m_writer->writeChannelBlocks();
        m_writer->writeSampleBlocks();
        m_writer->writeHeaderBlock(info.toVariant());
        ok = m_writer->closeFiles(info.toVariant());
    }
    m_running = false;
    if (full) {
        emit signalPopUpMessage(tr("max. Anzahl Messung auf internem Speicher überschritten"), managers::Warning,
                                false, managers::ModuleStorage, 3);
    } else if (!ok) {
        emit signalPopUpMessage(tr("Messung konnte nicht gespeichert werden"), managers::Error,
                                false, managers::ModuleStorage, 6);
    }
    if (!ok) {
        if (!forced) {
            // Nothing is lost: the recording waits to be saved elsewhere or discarded.
            emit measurementSaveFailed();
            return false;
        }
        m_writer->reset();
        setPending(false);
        emit measurementOnGoingStatus(false);
        if (m_idleTimeOption)
            emit signalIdleTimeStart();
        return false;
    }
    // Announced to the list of the folder it went to, under the path the files were written
    // to: the lists stat, read and delete through it.
    const QString name = m_writer->measurementName();
    const QString path = platform::devicePath(name);
    // The files are in place and the recording still held (a test's moment).
    testholds::holdHere("save-written");
    // Let go before the save is announced: a setting changed once "Messung gespeichert" shows,
    // or the saved recording is listed, is taken.
    m_writer->reset();
    setPending(false);
    if (name.startsWith(MeasurementNames::kUsbFolder + QLatin1Char('/'))) {
        emit populateUsbStorage(path);
    } else {
        emit populateInternalStorage(path);
        emit signalPopUpMessage(tr("Messung gespeichert"), managers::Information, false,
                                managers::ModuleStorage, 5);
    }
    emit measurementOnGoingStatus(false);
    if (m_idleTimeOption)
        emit signalIdleTimeStart();
    emit onMeasuremenetSaved();
    return true;
}

void MeasurementManager::setIdleTimeAutoPowerOffOption(bool newIdleTimeOption)
{
    m_idleTimeOption = newIdleTimeOption;
}

bool MeasurementManager::forcedSaveOnEngine(const MeasurementSaveInfo &requested)
{
    QMutexLocker lock(&m_lock);
    m_running = false;
    // A start that waited for the save does not come: the power goes.
    refuseStartAfterSave();
    if (!m_writer || !m_pending)
        return false;
    // A save the user asked for that still waits goes under its name, comment and times.
    MeasurementSaveInfo info = requested;
    if (m_waitingSave) {
        info.name = m_waitingSave->name;
        info.comment = m_waitingSave->comment;
        info.start = m_waitingSave->start;
        info.stop = m_waitingSave->stop;
    }
    // A recording stopped by the user, or ended by itself, keeps its end: it is saved as it
    // waits on the save screen. The blocks measured before the end that are on their way are
    // taken, for kForcedStopDelayMs at most (the power-off waits for this thread).
    if (m_writer->isRecording()) {
        m_writer->prepareForcedStop();
        m_writer->awaitTail(kForcedStopDelayMs);
        m_writer->stopMeasurement();
    } else if (m_writer->isStopPending()) {
        m_writer->awaitTail(kForcedStopDelayMs);
    }
    return saveLocked(info, true);
}

MeasurementSaveInfo MeasurementManager::shownSaveInfo() const
{
    MeasurementSettings *settings = m_settings;
    if (!settings)
        return {};
    if (QThread::currentThread() == settings->thread())
        return settings->shownSaveInfo();
    // Read on the screens' thread; a thread that cannot get to it in time saves without it.
    struct Answer
    {
        QSemaphore done;
        MeasurementSaveInfo info;
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        settings,
        [settings, answer] {
            answer->info = settings->shownSaveInfo();
            answer->done.release();
        },
        Qt::QueuedConnection);
    if (!answer->done.tryAcquire(1, kShownSaveInfoWaitMs))
        return {};
    return answer->info;
}

bool MeasurementManager::forceSaveMeasurement()
{
    MeasurementSaveInfo info;
    const auto *usb = managers::UsbManager::existingInstance();
    info.dir = MeasurementNames::saveFolder(usb && usb->usbConnected(), true);
    info.stop = QDateTime::currentDateTime();
    // One stopped and waiting to be saved goes with what its save screen shows, typed or taken.
    const MeasurementSaveInfo shown = shownSaveInfo();
    info.name = shown.name;
    info.start = shown.start;
    info.comment = shown.comment;
    if (shown.stop.isValid())
        info.stop = shown.stop;
    if (!MeasurementNames::isAcceptableName(info.name))
        info.name = QStringLiteral("REC_") + info.stop.toString(QStringLiteral("yyMMdd_hhmmss"));

    if (QThread::currentThread() == thread())
        return forcedSaveOnEngine(info);
    // The whole sequence runs on the engine's thread; the caller keeps its event loop running
    // (screen, queued signals) while it waits.
    auto result = std::make_shared<std::pair<bool, bool>>(false, false); // done, saved
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QMetaObject::Connection done = connect(
        this, &MeasurementManager::forcedSaveFinished, &loop,
        [&loop, result](bool saved) {
            *result = {true, saved};
            loop.quit();
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [this, info] { emit forcedSaveFinished(forcedSaveOnEngine(info)); },
        Qt::QueuedConnection);
    limit.start(kForcedSaveWaitMs);
    if (!result->first)
        loop.exec();
    disconnect(done);
    return result->first && result->second;
}

void MeasurementManager::setOnlineModeHandler(OnlineDataHandler *handler)
{
    QMutexLocker lock(&m_handlerLock);
    m_onlineHandler = handler;
}

void MeasurementManager::clearOnlineModeHandler(OnlineDataHandler *handler)
{
    QMutexLocker lock(&m_handlerLock);
    if (m_onlineHandler == handler)
        m_onlineHandler = nullptr;
}

OnlineDataHandler *MeasurementManager::onlineModeHandler()
{
    QMutexLocker lock(&m_handlerLock);
    return m_onlineHandler;
}

void MeasurementManager::sendOnlineData(QByteArray data)
{
    QMutexLocker lock(&m_handlerLock);
    if (m_onlineHandler)
        m_onlineHandler->sendOnlineData(data);
}

void MeasurementManager::buildOnlineMeasurementHeader(QByteArray &out)
{
    out = onlineMeasurementHeader(MeasurementChannelDescription::activeChannels(m_channels));
}

QByteArray MeasurementManager::onlineMeasurementHeader(const std::vector<MeasurementChannelDescription> &channels)
{
    using namespace cbornodes;
    auto header = std::make_shared<wrapper::Map>();
    header->add("device", textNode("Tervano"));
    header->add("hwVersion", textNode("3.3"));
    header->add("fwVersion", textNode("25.21.00"));
    header->add("name", textNode(""));
    header->add("methodType", intNode(1));
    header->add("author", textNode(""));
    header->add("date", intNode(111111111));
    header->add("duration", intNode(100));
    header->add("startTimestamp", intNode(111111100));
    header->add("id", textNode("UUID"));
    header->add("comment", textNode("Comment"));
    header->add("startMeasDateTime", textNode(""));
    header->add("stopMeasDateTime", textNode(""));
    header->add("CoordinatesLatLong", textNode(""));
    auto list = std::make_shared<wrapper::List>();
    const double largest = double(std::numeric_limits<float>::max());
    for (size_t i = 0; i < channels.size(); ++i) {
        const MeasurementChannelDescription &c = channels[i];
        auto map = c.toMap("1.4", c.samplingPeriod);
        map->add("chandle", intNode(int64_t(i)));
        map->add("maxAlarm", doubleNode(largest));
        map->add("minAlarm", doubleNode(-largest));
        map->add("maxWarning", doubleNode(largest));
        map->add("minWarning", doubleNode(-largest));
        list->add(map);
    }
    header->add("channels", list);
    return MeasurementWriter::encodeBlock(header);
}
