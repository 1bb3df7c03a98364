#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "channels/ChannelsManager.h"
#include "measurement/MeasurementChannelDescription.h"
#include "measurement/MeasurementSaveInfo.h"
#include "measurement/MeasurementSettings.h"
#include "measurement/MeasurementWriter.h"
#include "measurement/OnlineDataHandler.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <optional>
#include <QVariant>

// The measurement engine: starts, stops, discards and saves recordings through its writer, on
// its own thread ("Measurement Manager Thread"). Its slots are reached through queued
// connections; isMeasurementRunning and forceSaveMeasurement may be called from other threads.
// A started recording waits to be saved or discarded before another may start. The lock
// serialises start, stop, save, discard and the forced save.
class MeasurementManager : public QObject
{
    Q_OBJECT

public:
    // How long the caller of forceSaveMeasurement waits for the engine at most.
    static constexpr int kForcedSaveWaitMs = 60000;
    static constexpr int kForcedStopDelayMs = 500;
    // How long a forced save from another thread waits for what the screens show.
    static constexpr int kShownSaveInfoWaitMs = 5000;

    explicit MeasurementManager(QObject *parent = nullptr);
    void setMeasurementSettings(MeasurementSettings *settings) { m_settings = settings; }
    void setChannelsManager(managers::ChannelsManager *channels) { m_channels = channels; }
    managers::ChannelsManager *channelsManager() const { return m_channels; }
    // Other threads read the writer once the engine thread has made it (null before).
    MeasurementWriter *writer() const { return m_publishedWriter.load(std::memory_order_acquire); }
    // The PC link's online handler: every online packet goes to it. Kept until replaced or
    // taken back (clearOnlineModeHandler with the same handler; waits for a packet in hand).
    void setOnlineModeHandler(OnlineDataHandler *handler);
    void clearOnlineModeHandler(OnlineDataHandler *handler);
    OnlineDataHandler *onlineModeHandler();
    // The description of the active channels for the PC (a CBOR map); empty when it cannot be
    // encoded. Any thread: the channels are read on the channel list's thread, which must not
    // itself be waiting for the caller.
    void buildOnlineMeasurementHeader(QByteArray &out);
    static QByteArray onlineMeasurementHeader(const std::vector<MeasurementChannelDescription> &channels);
    bool isMeasurementRunning();
    // A recording was started and is not yet saved or discarded.
    bool isRecordingPending();
    // The same without the lock, for the GUI thread, which must not wait for a save: the
    // channels' configuration is held while it is true.
    bool holdsRecording() const
    {
        return m_held.load(std::memory_order_acquire) || m_seriesHeld.load(std::memory_order_acquire)
               || m_claim.load(std::memory_order_acquire) != int(Claimant::None);
    }
    // Who asked for a start that the engine has not taken yet. One at a time, taken before the
    // start is shown or acknowledged: the screens' F1 and the PC's online start race on any
    // thread, and the loser is refused at once, never after the winner was told it started. A
    // claim holds the configuration until the engine takes or refuses the start (then the
    // recording it took holds it). The engine takes its queue in order: a start claimed right
    // after a save or discard was asked comes after it. The PC asks whether the engine records
    // only once its claim is in place, so a start the engine took just before is seen.
    // A claim of the screens is refused as well while the engine holds the PC's online
    // recording: the PC gives its claim back the moment the engine takes its start, and the
    // screens hear of the online mode only later, through a queued update. holder, when given,
    // is set to who stands in the way of a refused claim (the claimant seen, or Pc).
    enum class Claimant { None, Screens, Pc };
    bool claimStart(Claimant who, Claimant *holder = nullptr);
    // A claimed start that never reached the engine.
    void releaseClaim(Claimant who);
    Claimant claimant() const { return Claimant(m_claim.load(std::memory_order_acquire)); }
    // An automatic-repeat series of the screens, from its first start until it ends: between
    // its recordings no recording is pending, and yet the next one rests on the same
    // configuration. Set by the measurement control, any thread.
    void holdSeries(bool held) { m_seriesHeld.store(held, std::memory_order_release); }
    bool holdsSeries() const { return m_seriesHeld.load(std::memory_order_acquire); }
    // A recording taken and not yet saved or discarded, without the lock (which a save holds
    // while it tells who listens to recordingHeldChanged).
    bool holdsTakenRecording() const { return m_held.load(std::memory_order_acquire); }
    // Whose recording is taken and not yet saved or discarded: Pc for the online measurement,
    // Screens for the others, None without one.
    Claimant recordingHolder() const { return Claimant(m_heldBy.load(std::memory_order_acquire)); }
    // A save was asked for and waits for the blocks still on their way from before the stop;
    // without the lock. A power-off then saves it at once (forceSaveMeasurement).
    bool saveWaitsForTail() const { return m_saveWaits.load(std::memory_order_acquire); }

signals:
    // With how long before the signal the first stored point, or the end, lay.
    void startMeasurementByTrigger(qint64 sinceFirstPointUs);
    void stopMeasurementMaxTimeElapsed(qint64 sinceEndUs);
    void setOnlineMode(bool value);
    void populateInternalStorage(QString path);
    void populateUsbStorage(QString path);
    void measurementOnGoingStatus(bool status);
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void signalIdleTimeStart();
    void signalIdleTimeStop();
    void onMeasuremenetSaved();
    // A start that was refused, and a save that could not be written (the recording stays).
    void measurementStartRefused();
    void measurementSaveFailed();
    void forcedSaveFinished(bool saved);
    // holdsRecording may have changed: a start was taken, or a recording saved or discarded.
    void recordingHeldChanged();
    // endWaitForTrigger discarded the recording that waited.
    void waitForTriggerEnded();

public slots:
    void initialize();
    void startMeasurement(QVariant data);
    void stopMeasurement();
    void discardMeasurement();
    // The trigger of the waiting data logger is gone: the recording is discarded while it still
    // waits; one whose trigger fired meanwhile records on (its trigger is on its way).
    void endWaitForTrigger();
    void saveMeasurement(QVariant data);
    bool IdleTimeAutoPowerOffOption() const { return m_idleTimeOption; }
    void setIdleTimeAutoPowerOffOption(bool newIdleTimeOption);
    // At a power-off: stops and saves the running recording, or saves the stopped one that
    // waits on the save screen (with its stop time and the name and comment its fields show,
    // typed or taken), beyond the internal limit and numbered when its name is taken. From another thread the sequence runs on the engine's
    // thread while the caller waits (a local event loop, at most kForcedSaveWaitMs). Returns
    // whether the recording was saved.
    bool forceSaveMeasurement();
    void sendOnlineData(QByteArray data);

private:
    // The save sequence; the lock is held by the caller. The recording goes under the requested
    // name, or that name numbered when a file or a writer has it.
    bool saveLocked(const MeasurementSaveInfo &requested, bool forced);
    bool forcedSaveOnEngine(const MeasurementSaveInfo &info);
    // The discard; the lock is held by the caller.
    void discardLocked();
    // The save that waited for the stop, once the writer's stop is complete.
    void saveWhenStopped();
    void dropWaitingSave();
    void startLocked(const QVariant &data);
    void refuseStartAfterSave();
    // The measurement control's shownSaveInfo, asked on its thread.
    MeasurementSaveInfo shownSaveInfo() const;

    QMutex m_lock;
    bool m_running = false;
    bool m_pending = false;
    std::atomic<bool> m_held{false}; // m_pending, for holdsRecording
    std::atomic<bool> m_seriesHeld{false};
    // The save asked for while the stop still took the blocks on their way.
    std::optional<MeasurementSaveInfo> m_waitingSave;
    std::atomic<bool> m_saveWaits{false};
    // A start of the screens that came while that save waited: it follows the save.
    std::optional<QVariant> m_startAfterSave;
    std::atomic<int> m_claim{int(Claimant::None)};
    // Set before m_held and before the start's claim is given back.
    std::atomic<int> m_heldBy{int(Claimant::None)};
    void setPending(bool pending, Claimant holder = Claimant::None);
    MeasurementSettings *m_settings = nullptr;
    managers::ChannelsManager *m_channels = nullptr;
    void createWriter();

    MeasurementWriter *m_writer = nullptr; // the engine thread's own
    std::atomic<MeasurementWriter *> m_publishedWriter{nullptr};
    QMutex m_handlerLock;
    OnlineDataHandler *m_onlineHandler = nullptr;
    bool m_idleTimeOption = false;
};
