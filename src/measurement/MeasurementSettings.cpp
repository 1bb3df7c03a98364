/*
 * Carries a measurement from the start key to its saving, as a small state machine over
 * m_measurementState: not running, waiting for a trigger, running. measurementButtonPressed()
 * turns the data logger's settings into a MeasurementData record and emits it; the engine's
 * answers come back through methods such as measurementStartedByTrigger(), stopMaxTimeElapsed()
 * and measurementSaved(), which move the state on. A finished recording either waits for the save
 * screen or, in an auto-repeat series, is saved at once and followed by the next one. While a
 * recording runs, waits to be saved or belongs to a series, the configuration is held: changes are
 * refused with a message unless a ProgramChange is active on the calling thread. The co-processor
 * is told of a start before the engine, and of the end once nothing is left to save.
 */
#include "measurement/MeasurementSettings.h"

#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "device/PersistentSettings.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementNames.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/UsbManager.h"
#include "templates/HandleOpenTemplate.h"

#include <QtEndian>

#include <cmath>

using managers::PersistentSettings;
using managers::QtApplicationManager;
namespace names = MeasurementNames;

namespace {
// Fills with zeros up to width but does not cut: 7 at width 3 gives "007", 1234 at width 3 stays
// "1234".
QString padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}
} // namespace

// Takes over the stored choices and wires the signals that keep the derived state right. The
// logger exists before anything connects to it, and it is shown to the screens only when the
// parent leads to the application object.
MeasurementSettings::MeasurementSettings(QObject *parent)
    : QObject(parent)
{
    m_dataLogger = new MeasurementDataLogger(this);
    if (auto *app = QtApplicationManager::fromObject(parent))
        app->setContextProperty(QStringLiteral("dataLogger"), m_dataLogger);
    PersistentSettings *settings = PersistentSettings::getInstance();
    m_measurementStopEnable = settings->MeasurementStop_EnableOption();
    const int type = settings->MeasurementMethod_Type();
    // The stored number is matched against the two known methods instead of being cast, so that an
    // edited settings file cannot bring in another value. Anything else becomes
    // MEASUREMENT_UNKNOWN, which the start key treats as data logger.
    m_activeMeasurement = type == MeasurementEnums::DATALOGGER_MEASUREMENT
                              ? MeasurementEnums::DATALOGGER_MEASUREMENT
                              : type == MeasurementEnums::STARTSTOP_MEASUREMENT
                                    ? MeasurementEnums::STARTSTOP_MEASUREMENT
                                    : MeasurementEnums::MEASUREMENT_UNKNOWN;
    // Two of the grounds on which the configuration is held are announced by their own signals.
    // The series has none here: setSeriesRunning() calls the check itself.
    connect(this, &MeasurementSettings::measurementStateChanged, this,
            &MeasurementSettings::configurationHeldMayHaveChanged);
    connect(this, &MeasurementSettings::recordingWaitsForSaveChanged, this,
            &MeasurementSettings::configurationHeldMayHaveChanged);
    connect(m_dataLogger, &MeasurementDataLogger::triggerChannelCleared, this, &MeasurementSettings::triggerGone);
    // Texts typed on the save screen belong to one waiting recording. Once it is saved or
    // discarded they go, or they would show up as the name and comment of the next one.
    connect(this, &MeasurementSettings::recordingWaitsForSaveChanged, this, [this] {
        if (!m_recordingWaitsForSave)
            dropTyped();
    });
}

// ---- accessors ------------------------------------------------------------------------------

void MeasurementSettings::setMeasurementState(int state)
{
    m_measurementState = state;
    emit measurementStateChanged();
}

// Hours are not carried over into days and take at least three digits: 90061 s gives "025:01:01".
// measurementTime() shows the same seconds with days.
QString MeasurementSettings::recordingTime() const
{
    const int s = m_recordingSeconds;
    return QStringLiteral("%1:%2:%3").arg(padded(s / 3600, 3), padded((s / 60) % 60, 2),
                                          padded(s % 60, 2));
}

// Days first, hours wrapped at 24: 90061 s gives 1 day, 1 hour, 1 minute and 1 second,
// "01:01:01:01".
QString MeasurementSettings::measurementTime() const
{
    const int s = m_recordingSeconds;
    return QStringLiteral("%1:%2:%3:%4")
        .arg(padded(s / 86400, 2), padded((s / 3600) % 24, 2), padded((s / 60) % 60, 2),
             padded(s % 60, 2));
}

// Follows the method of the recording last started, not the one selected now; empty while there
// was neither. The logger's rate is read from the settings at the call and compared by its place
// in the enumeration, so the order of the STORAGE_RATE values matters here.
QString MeasurementSettings::dataFormat() const
{
    if (m_recordingMethod == MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP)
        return QStringLiteral("ACT/MIN/MAX");
    if (m_recordingMethod == MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER) {
        const int rate = PersistentSettings::getInstance()->DataLogger_StorageRate();
        return rate >= MeasurementEnums::STORAGE_RATE_5ms ? QStringLiteral("ACT/MIN/MAX")
                                                          : QStringLiteral("ACT");
    }
    return QString();
}

void MeasurementSettings::setMeasurementName(const QString &name)
{
    if (names::isAcceptableName(name))
        m_measurementName = name;
    // Emitted for a refused name as well: the field that sent it then reads the old name back
    // instead of keeping the refused text.
    emit measurementNameChanged();
}

void MeasurementSettings::setMeasurementComment(const QString &comment)
{
    if (names::isAcceptableComment(comment))
        m_measurementComment = comment;
    // As with the name, a refused comment is answered by the signal, which brings the field back
    // to the stored one.
    emit measurementCommentChanged();
}

void MeasurementSettings::setOnlineMode(bool value)
{
    m_onlineMode = value;
    emit onlineModeChanged(value);
}

void MeasurementSettings::setMeasurementStopEnable(bool value)
{
    m_measurementStopEnable = value;
    PersistentSettings::getInstance()->setMeasurementStop_EnableOption(value);
    emit measurementStopEnableChanged();
}

void MeasurementSettings::setMeasurementStopEnableFlag(bool value)
{
    m_measurementStopEnableFlag = value;
    emit measurementStopEnableFlagChanged();
}

// The rate is a power of two kept as its exponent: a shift of 0 gives "1", a shift of 3 gives "8".
// The 64-bit one keeps shifts of 31 and more defined.
QString MeasurementSettings::compressionRate() const
{
    return QString::number(qint64(1) << m_compressionShift);
}

QString MeasurementSettings::startMeasDateTime() const
{
    return m_startDateTime.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(", ")
           + m_startDateTime.toString(QStringLiteral("hh:mm:ss"));
}

// An unchanged type returns before the hold is asked, so choosing the current method again during
// a recording brings up no message. A real change is stored in the settings before it is
// announced.
void MeasurementSettings::setActiveMeasurement(MeasurementEnums::MeasurementType type)
{
    if (type == m_activeMeasurement)
        return;
    if (heldconfiguration::refuses(this)) {
        // The control that asked shows the method that still holds.
        emit activeMeasurementChanged();
        return;
    }
    m_activeMeasurement = type;
    PersistentSettings::getInstance()->setMeasurementMethod_Type(type);
    emit activeMeasurementChanged();
}

// Takes the current method as a record that applyMethodSettings() can read back. For start/stop
// the record keeps its defaults, since none of the logger's values apply. Every other type, the
// unknown one too, is written as data logger.
MeasurementMethodSettings MeasurementSettings::currentMethodSettings() const
{
    MeasurementMethodSettings s;
    if (m_activeMeasurement == MeasurementEnums::STARTSTOP_MEASUREMENT)
        return s;
    const MeasurementDataLogger *logger = m_dataLogger;
    s.method = MeasurementEnums::DATALOGGER_MEASUREMENT;
    s.storageInterval = int64_t(logger->storageRateMicroSeconds());
    s.storageTime = int64_t(logger->storageTimeMicroSeconds());
    s.useRingMemory = logger->ringBuffer();
    s.recordMinMax = logger->recordMinMax();
    s.triggerEnable = logger->triggerEnable();
    s.pretriggerTime = int64_t(logger->preTriggerTimeMicroSeconds());
    s.triggerSlope = logger->triggerSlope();
    s.autoRepeat = logger->autoRepeat();
    s.triggerLevel = logger->triggerLevel();
    managers::ChannelsManager *list = channels();
    // The trigger channel is described by name, quantity and units, not by its id. With no channel
    // chosen, or one no longer in the list, these fields keep their defaults while the level and
    // slope above are still filled.
    if (const AbstractChannel *c = list ? list->channelByUuid(logger->triggerChannelId()) : nullptr) {
        s.triggerChannelName = c->name();
        s.quantity = c->quantity();
        s.defaultUnitType = c->defaultUnitType();
        s.currentUnitType = c->currentUnitType();
        s.unitName = logger->levelUnit(c);
        s.triggerChannelDescription = c->description();
    }
    return s;
}

// Applies a stored method; a method that is neither of the two changes nothing. Call it while the
// configuration is free: a refusal in setActiveMeasurement() does not end this method, and the
// logger's setters would still be called one by one.
void MeasurementSettings::applyMethodSettings(const MeasurementMethodSettings &s)
{
    if (s.method == MeasurementEnums::STARTSTOP_MEASUREMENT) {
        setActiveMeasurement(MeasurementEnums::STARTSTOP_MEASUREMENT);
        return;
    }
    if (s.method != MeasurementEnums::DATALOGGER_MEASUREMENT)
        return;
    setActiveMeasurement(MeasurementEnums::DATALOGGER_MEASUREMENT);
    MeasurementDataLogger *logger = m_dataLogger;
    // Negative times are raised to 0 before the cast. Without that, -1 would turn into the largest
    // unsigned 64-bit number and be matched to an option as a huge interval.
    logger->setStorageRate(MeasurementDataLogger::storageRateFromMicroSeconds(uint64_t(std::max<int64_t>(s.storageInterval, 0))));
    logger->setStorageTime(MeasurementDataLogger::storageTimeFromMicroSeconds(uint64_t(std::max<int64_t>(s.storageTime, 0))));
    logger->setPreTriggerTime(MeasurementDataLogger::preTriggerTimeFromMicroSeconds(uint64_t(std::max<int64_t>(s.pretriggerTime, 0))));
    logger->setRingBuffer(s.useRingMemory);
    // Before the trigger: refused while the trigger is still off, as the configuration rules it.
    logger->setAutoRepeat(s.autoRepeat);
    // With the trigger off the method ends here, so the logger's channel, level and slope stay as
    // they were instead of being overwritten by values that do not apply.
    logger->setTriggerEnable(s.triggerEnable);
    if (!s.triggerEnable)
        return;
    logger->applyTrigger(s.triggerChannelName, double(s.triggerLevel), s.unitName);
    logger->setTriggerSlope(MeasurementEnums::TriggerSlope(s.triggerSlope));
}

// ---- co-processor and peers -----------------------------------------------------------------

void MeasurementSettings::sendMeasurementState(int value)
{
    // The state travels as two bytes, low byte first, whatever the host's byte order: 1 is sent as
    // 01 00. Only the low 16 bits of value are kept.
    QByteArray payload(2, '\0');
    qToLittleEndian<quint16>(quint16(value), payload.data());
    // A sink that is set replaces the way through the application; the frame is not sent twice.
    if (m_frameSink) {
        m_frameSink(kMeasurementStateMethodId, payload);
        return;
    }
    if (auto *app = QtApplicationManager::fromObject(this))
        app->sendDataToCM33(kMeasurementStateMethodId, payload.size(), payload.constData());
}

// The signal goes out on a real change only. It drops the typed texts when the waiting ends and
// has the hold worked out again, so a repeated call with the same value must not set that off.
void MeasurementSettings::setRecordingWaitsForSave(bool waits)
{
    if (m_recordingWaitsForSave == waits)
        return;
    m_recordingWaitsForSave = waits;
    emit recordingWaitsForSaveChanged();
}

// Not called by the stops that leave a recording to be saved: there the failed sensors stay until
// measurementSaved() or discardCurrentMeasurement(), so their channels are not taken away from a
// recording still in hand.
void MeasurementSettings::removeSensorsInErr()
{
    auto *app = QtApplicationManager::fromObject(this);
    if (app && app->sensorDeviceManager())
        app->sensorDeviceManager()->removeSensorsInErr();
}

void MeasurementSettings::setChannelsManager(managers::ChannelsManager *list)
{
    m_channels = list;
    // Kept apart from the pointer so that a list set to null counts as "no channels" and
    // channels() does not fall back to the application's list.
    m_channelsSet = true;
    m_dataLogger->setChannelsManager(list);
}

managers::ChannelsManager *MeasurementSettings::channels() const
{
    if (m_channelsSet)
        return m_channels;
    auto *app = QtApplicationManager::fromObject(const_cast<MeasurementSettings *>(this));
    return app && app->sensorDeviceManager() ? app->sensorDeviceManager()->channelsManager() : nullptr;
}

MeasurementManager *MeasurementSettings::engine() const
{
    auto *app = QtApplicationManager::fromObject(const_cast<MeasurementSettings *>(this));
    return app ? app->measurementManager() : nullptr;
}

// Worked out afresh from four grounds: a state other than not running, a recording waiting to be
// saved, a series, or the engine holding a recording. Refusals ask this function and not
// m_configurationHeld, which is only as fresh as the last call of
// configurationHeldMayHaveChanged().
bool MeasurementSettings::configurationHeld() const
{
    const MeasurementManager *recorder = engine();
    return m_measurementState != MeasurementEnums::NOT_RUNNING || m_recordingWaitsForSave || m_seriesRunning
           || (recorder && recorder->holdsRecording());
}

// Compares with the last announced value, so listeners hear of real flips only. When a running
// recording is stopped and begins to wait for its save, one ground takes over from the other and
// nothing is emitted.
void MeasurementSettings::configurationHeldMayHaveChanged()
{
    const bool held = configurationHeld();
    if (held == m_configurationHeld)
        return;
    m_configurationHeld = held;
    emit configurationHeldChanged();
}

// Returns true when the change must be dropped, and has then already told the user why. Callers
// add no message of their own, but should let their control show the old value again.
bool MeasurementSettings::refuseWhileHeld()
{
    if (!configurationHeld())
        return false;
    // The PC's online measurement is the PC's to end: there is nothing to save or discard here.
    const MeasurementManager *recorder = engine();
    const bool pc = m_onlineMode || (recorder && recorder->claimant() == MeasurementManager::Claimant::Pc);
    emit signalPopUpMessage(pc ? tr("Einstellungen gesperrt: Der PC zeichnet online auf")
                               : tr("Einstellungen gesperrt, bis die Messung gespeichert oder verworfen ist"),
                            managers::Warning, false, managers::ModuleMeasurement, 7);
    return true;
}

// The flag and the engine are both up to date before the hold is worked out, because
// configurationHeld() asks the two of them. With the check earlier, the end of a series could be
// judged by the engine's old answer.
void MeasurementSettings::setSeriesRunning(bool running)
{
    m_seriesRunning = running;
    if (MeasurementManager *recorder = engine())
        recorder->holdSeries(running);
    configurationHeldMayHaveChanged();
}

bool MeasurementSettings::stickPresent() const
{
    const auto *usb = managers::UsbManager::existingInstance();
    return usb && usb->usbConnected();
}

// ---- the start/stop key ---------------------------------------------------------------------

QString MeasurementSettings::dataLoggerFileName() const
{
    const QString name = PersistentSettings::getInstance()->DataLogger_FileName();
    // The file name reaches paths: a name that cannot be one falls back to the factory name.
    return MeasurementDataLogger::isAcceptableFileName(name) ? name : QStringLiteral("REC_0001");
}

bool MeasurementSettings::dataLoggerAutoRepeat() const
{
    return PersistentSettings::getInstance()->DataLogger_AutoRepeat();
}

// Fills data from the logger's settings; false means the start is refused and the user has been
// told. A first start needs a usable trigger if one is enabled. With restart set, a running series
// goes on with a trigger channel in error or without a level, and even without the channel, but an
// interval or storage time that gives no point still ends it.
bool MeasurementSettings::dataLoggerRecord(MeasurementData &data, bool restart)
{
    // The storage time may have to shrink to the value budget of the channels present now.
    m_dataLogger->checkStorageBudget();
    // A unit or range of the trigger channel may have changed by a way no page saw: a level the
    // channel cannot reach now is none.
    m_dataLogger->checkTriggerLevel();
    const MeasurementDataLogger *logger = m_dataLogger;
    data.methodType = MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER;
    data.storageInterval = int64_t(logger->storageRateMicroSeconds());
    data.storageTime = int64_t(logger->storageTimeMicroSeconds());
    data.useRingMemory = logger->ringBuffer();
    data.autoRepeat = restart || logger->autoRepeat();
    data.recordMinMax = logger->recordMinMax();
    // A rate or time outside the options (an edited settings file) would give no point.
    bool valid = data.storageInterval > 0 && data.storageTime >= data.storageInterval;
    // The general text covers an interval or time that is out of range, as the trigger is not
    // looked at then. The trigger branch below replaces it with the exact cause.
    QString refusal = tr("Falsche Datenlogger-Trigger-Konfiguration");
    if (valid && logger->triggerEnable()) {
        AbstractChannel *trigger = nullptr;
        managers::ChannelsManager *list = channels();
        const QUuid id = logger->triggerChannelId();
        // Looks among the known channels, switched off or not, while the loop below accepts only
        // an active one with its input enabled. The difference between the two tells "none chosen"
        // from "chosen but switched off".
        const AbstractChannel *chosen = list && !id.isNull() ? list->channelByUuid(id) : nullptr;
        const int count = list ? list->activeChannelCount() : 0;
        for (int i = 0; i < count && !trigger; ++i) {
            AbstractChannel *c = list->activeChannelAt(i);
            if (c && c->isIoEnabled() && c->uuid() == id)
                trigger = c;
        }
        // NaN stands for "no level entered". It has to be tested with isnan, since a comparison
        // with NaN is false for every number.
        const double level = logger->triggerLevel();
        if (trigger && (restart || (!trigger->isInErr() && !std::isnan(level)))) {
            data.triggerEnable = true;
            data.triggerChannelId = trigger->uuid();
            data.triggerChannelLevel = level;
            data.pretriggerTime = int64_t(logger->preTriggerTimeMicroSeconds());
            data.triggerSlope = logger->triggerSlope();
            // The channel the trigger uses names itself, whoever chose it.
            data.triggerChannelName = MeasurementDataLogger::informationOf(*trigger);
            data.triggerChannelUnit = logger->levelUnit(trigger);
            // The level is entered in the unit shown to the user, while the trigger works on the
            // sensor's unit. A copy is converted, so the record carries both: triggerChannelLevel
            // as entered and triggerSensorLevel as converted.
            double sensorLevel = level;
            trigger->fromUnit(data.triggerChannelUnit, sensorLevel);
            data.triggerSensorLevel = float(sensorLevel);
        } else {
            // In a series the missing trigger is no refusal: the record goes out without the
            // trigger fields, and restartAutoRepeat() then goes straight to running. The text
            // chosen below is shown only on a first start.
            valid = restart;
            // The user is told what to mend.
            if (!chosen)
                refusal = tr("Kein Triggereingang gewählt");
            else if (!trigger)
                refusal = MeasurementDataLogger::switchedOffText(chosen->name());
            else if (trigger->isInErr())
                refusal = MeasurementDataLogger::withoutValueText(chosen->name());
            else
                refusal = tr("Kein Trigger-Level eingegeben");
        }
    }
    if (!valid) {
        emit signalPopUpMessage(refusal, managers::Error, false, managers::ModuleMeasurement, 5);
        return false;
    }
    return true;
}

// One key for start and stop; the state decides which. Each path ends with
// measurementStateChanged, the refused ones too, so that a control which already shows the new
// state returns to the real one. The state and times are set before the signals to the engine go
// out, since its answers are judged by them.
void MeasurementSettings::measurementButtonPressed()
{
    switch (m_measurementState) {
    case MeasurementEnums::NOT_RUNNING: {
        // Claimed before anything shows a start: the PC's online start may race this key on
        // its own thread, and one of the two is refused at once, with a word. The claim also
        // sees an online start the engine has taken before the online mode reached here.
        MeasurementManager *recorder = engine();
        using Claimant = MeasurementManager::Claimant;
        // Filled by claimStart() when it refuses. The online mode is looked at as well, as either
        // of the two can be the first to know that the PC is recording.
        Claimant holder = Claimant::None;
        if (recorder && !recorder->claimStart(Claimant::Screens, &holder)) {
            const bool pc = holder == Claimant::Pc || m_onlineMode;
            emit signalPopUpMessage(pc ? tr("Messung nicht gestartet: Der PC zeichnet online auf")
                                       : tr("Messung konnte nicht gestartet werden"),
                                    managers::Error, false, managers::ModuleMeasurement, 6);
            emit measurementStateChanged();
            return;
        }
        m_stoppedEarly = false;
        MeasurementData data;
        bool waitForTrigger = false;
        if (m_activeMeasurement == MeasurementEnums::STARTSTOP_MEASUREMENT) {
            data.methodType = MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP;
        } else {
            // A new series counts from 1 and forgets the bracketed suffix of the last one. Both
            // must be set before setMeasurementNameRecomandation() below builds the first name
            // from them.
            m_autoRepeatCounter = 1;
            m_nameSuffix.clear();
            // Checked before the co-processor hears of a recording.
            if (!dataLoggerRecord(data, false)) {
                // No start follows, so the claim taken above is given back; kept, it would stand
                // in the way of the next start.
                if (recorder)
                    recorder->releaseClaim(Claimant::Screens);
                emit measurementStateChanged();
                return;
            }
            waitForTrigger = data.triggerEnable;
            // One start is one series with one configuration, until the series ends.
            setSeriesRunning(dataLoggerAutoRepeat());
        }
        sendMeasurementState(kStateRecording);
        // Kept for measurementStartRefused(): an earlier recording may still wait to be saved, and
        // its start time must come back if this start comes to nothing.
        m_previousStartDateTime = m_startDateTime;
        m_startDateTime = now();
        if (data.methodType == MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP) {
            m_measurementState = MeasurementEnums::RUNNING;
            m_recordingMethod = MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP;
            m_compressionShift = 0;
        } else {
            m_recordingMethod = MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER;
            m_measurementState = waitForTrigger ? MeasurementEnums::WAITING_FOR_TRIGGER
                                                : MeasurementEnums::RUNNING;
        }
        updateRecordingTime(0);
        if (managers::ChannelsManager *list = channels())
            for (const AbstractChannel *channel : list->activeChannels())
                if (channel)
                    data.channels.append(channel->uuid());
        const QVariant variant = data.toVariant();
        setMeasurementNameRecomandation();
        emit startMeasurement(variant);
        emit measurementStateChanged();
        return;
    }
    // Nothing has been recorded yet, so the data is discarded without a save screen, and the
    // co-processor hears of the end at once.
    case MeasurementEnums::WAITING_FOR_TRIGGER:
        m_measurementState = MeasurementEnums::NOT_RUNNING;
        m_stopDateTime = now();
        setSeriesRunning(false);
        emit signalInfoLineremoveMeasurementNameRecomandation();
        emit stopMeasurement();
        emit discardMeasurement();
        removeSensorsInErr();
        sendMeasurementState(kStateEnded);
        emit measurementStateChanged();
        return;
    case MeasurementEnums::RUNNING:
        // Keeps measurementSaved() from starting the next recording of a series the user has
        // ended. The co-processor is not told of the end yet: that follows once the recording is
        // saved or discarded.
        m_stoppedEarly = true;
        m_stopDateTime = now();
        m_measurementState = MeasurementEnums::NOT_RUNNING;
        // The recording stopped waits on the save screen; no other follows it.
        setRecordingWaitsForSave(true);
        setSeriesRunning(false);
        emit stopMeasurement();
        emit signalInfoLineremoveMeasurementNameRecomandation();
        emit measurementStateChanged();
        return;
    default:
        emit measurementStateChanged();
        return;
    }
}

// Takes back what the key press or the restart of a series had set up before the engine refused.
// The co-processor was already told of a recording, so it has to be sent the end. Without a start
// under way the call does nothing.
void MeasurementSettings::measurementStartRefused()
{
    if (m_measurementState == MeasurementEnums::NOT_RUNNING)
        return;
    m_measurementState = MeasurementEnums::NOT_RUNNING;
    setSeriesRunning(false);
    // A recording that still waits to be saved keeps its times.
    m_startDateTime = m_previousStartDateTime;
    emit signalInfoLineremoveMeasurementNameRecomandation();
    sendMeasurementState(kStateEnded);
    emit measurementStateChanged();
    emit signalPopUpMessage(tr("Messung konnte nicht gestartet werden"), managers::Error, false,
                            managers::ModuleMeasurement, 6);
}

// Undoes confirmMeasurementSave(), which had cleared the name and comment, from the copy in
// m_pendingSave. After an automatic save that copy has no comment, so the field comes back empty.
void MeasurementSettings::measurementSaveFailed()
{
    // The engine keeps the recording: the save screen offers it again under the same name.
    m_measurementName = m_pendingSave.name;
    m_measurementComment = m_pendingSave.comment;
    emit measurementNameChanged();
    emit measurementCommentChanged();
    setRecordingWaitsForSave(true);
    emit loadMeasurementSaveScreen();
}

void MeasurementSettings::updateRecordingTime(int time)
{
    m_recordingSeconds = time;
    emit recordingTimeChanged();
    emit measurementTimeChanged();
}

void MeasurementSettings::compressionRateUpdated(int n)
{
    // Within a recording the shift can only grow: after 3, a report of 2 or a repeated 3 is
    // ignored. A start/stop recording sets it back to 0 at its start.
    if (n <= m_compressionShift)
        return;
    m_compressionShift = n;
    emit compressionRateChanged();
}

void MeasurementSettings::measurementStartedByTrigger(qint64 sinceFirstPointUs)
{
    // A triggered recording starts at its first stored point, not at the key press: its start,
    // stop and rows are dated by when their values happened.
    if (m_measurementState == MeasurementEnums::WAITING_FOR_TRIGGER) {
        m_startDateTime = before(sinceFirstPointUs);
        emit startMeasDateTimeChanged();
    }
    setMeasurementState(MeasurementEnums::RUNNING);
}

void MeasurementSettings::onlineModeUpdate(bool value)
{
    setOnlineMode(value);
}

// Changes nothing that is stored: the signal alone makes the edit field read the last accepted
// name again. discardEditComment() does the same for the comment.
void MeasurementSettings::discardEditName()
{
    emit measurementNameChanged();
}

void MeasurementSettings::discardEditComment()
{
    emit measurementCommentChanged();
}

void MeasurementSettings::activeChannelChanged(int activeChannels, int fastChannels)
{
    m_dataLogger->updateStorageLimits(activeChannels, fastChannels);
    // A trigger channel switched off (the channel settings, a calculated channel) is cleared
    // as if unplugged.
    m_dataLogger->checkTriggerChannel();
}

void MeasurementSettings::channelRemoved(QUuid channelID)
{
    m_dataLogger->handleChannelRemoved(channelID);
}

void MeasurementSettings::triggerChannelLost(QUuid channelID)
{
    m_dataLogger->releaseTriggerChannel(channelID);
}

// The logger takes the channel in before the signal goes out, so that whoever reacts to it finds
// the logger already up to date.
void MeasurementSettings::addingNewChannel(QUuid id)
{
    m_dataLogger->channelAdded(id);
    emit m_dataLogger->onAddingNewChannel(id);
}

QString MeasurementSettings::getTriggerChannelName()
{
    managers::ChannelsManager *list = channels();
    const AbstractChannel *c = list ? list->channelByUuid(m_dataLogger->triggerChannelId()) : nullptr;
    return c ? c->name() : QString();
}

// Ends the measurement when no sensor delivers any more. The series ends first, so no further
// recording follows. A wait for the trigger has nothing to keep and is discarded; a running
// recording is kept, and the save screen is opened from here because no key press has led the user
// to it. When nothing runs, just the state is announced again.
void MeasurementSettings::allSensorsInErr()
{
    if (m_measurementState != MeasurementEnums::NOT_RUNNING)
        setSeriesRunning(false);
    if (m_measurementState == MeasurementEnums::WAITING_FOR_TRIGGER) {
        m_measurementState = MeasurementEnums::NOT_RUNNING;
        m_stopDateTime = now();
        m_stoppedEarly = true;
        emit signalInfoLineremoveMeasurementNameRecomandation();
        emit stopMeasurement();
        emit discardMeasurement();
        removeSensorsInErr();
        sendMeasurementState(kStateEnded);
    } else if (m_measurementState == MeasurementEnums::RUNNING) {
        m_stopDateTime = now();
        m_measurementState = MeasurementEnums::NOT_RUNNING;
        m_stoppedEarly = true;
        setRecordingWaitsForSave(true);
        emit stopMeasurement();
        emit signalInfoLineremoveMeasurementNameRecomandation();
        emit loadMeasurementSaveScreen();
    }
    emit measurementStateChanged();
}

// Only asks for the end of the wait; the state stays as it is until the engine answers, through
// waitForTriggerEnded() if nothing had fired.
void MeasurementSettings::triggerGone()
{
    // The engine decides: a trigger that fired before the channel went keeps its recording.
    if (m_measurementState == MeasurementEnums::WAITING_FOR_TRIGGER)
        emit endWaitForTrigger();
}

// The engine has already ended the wait, so neither stopMeasurement nor discardMeasurement is
// emitted. If the state has moved on in the meantime, by a key press for example, the late answer
// is ignored.
void MeasurementSettings::waitForTriggerEnded()
{
    if (m_measurementState != MeasurementEnums::WAITING_FOR_TRIGGER)
        return;
    // Read before setSeriesRunning(false) clears the flag. The counter is the number of the
    // recording being waited for: at 1 nothing has been saved yet, at 3 two recordings lie before
    // it.
    const bool seriesSaved = m_seriesRunning && m_autoRepeatCounter > 1;
    m_measurementState = MeasurementEnums::NOT_RUNNING;
    m_stopDateTime = now();
    setSeriesRunning(false);
    emit signalInfoLineremoveMeasurementNameRecomandation();
    removeSensorsInErr();
    sendMeasurementState(kStateEnded);
    emit measurementStateChanged();
    emit signalPopUpMessage(seriesSaved ? tr("Auto-Repeat beendet, da der Trigger gelöscht wurde. Die gespeicherten Messungen bleiben erhalten")
                                        : tr("Warten auf den Trigger beendet, da der Trigger gelöscht wurde. Es wurde nichts aufgezeichnet"),
                            managers::Warning, false, managers::ModuleMeasurement, 8);
}

void MeasurementSettings::handleUpdateMeasurementConfigurationTemplate()
{
    // A template's method is the held configuration's as well.
    if (configurationHeld())
        return;
    auto *app = QtApplicationManager::fromObject(this);
    auto *opener = app ? app->handleOpenTemplate() : nullptr;
    if (!opener)
        return;
    MeasurementMethodSettings s;
    opener->fillMethodSettings(s);
    applyMethodSettings(s);
}

// ---- names and saving -----------------------------------------------------------------------

void MeasurementSettings::setMeasurementNameRecomandation()
{
    const QString stamp = now().toString(QStringLiteral("yyMMdd_hhmmss"));
    QString name;
    // Auto-repeat names are built from the file name, suffix and counter, the others from the time
    // stamp. With an unknown method the name stays empty.
    if (m_activeMeasurement == MeasurementEnums::STARTSTOP_MEASUREMENT)
        name = QStringLiteral("REC_") + stamp;
    else if (m_activeMeasurement == MeasurementEnums::DATALOGGER_MEASUREMENT)
        name = dataLoggerAutoRepeat() ? autoRepeatName() : QStringLiteral("LOG_") + stamp;
    emit signalInfoLineMeasurementNameRecomandation(name);
    m_measurementName = name;
    emit measurementNameChanged();
}

// Tries the file name with a bracketed number and the counter, from 1 upwards, until the folder
// has no such stem: if the name with 1 is taken, the one with 2 is tried. The number found is
// remembered in m_nameSuffix, so the following recordings of the series carry the same one and
// stay together.
QString MeasurementSettings::nameWithFreeSuffix(const QString &folder)
{
    const QString file = dataLoggerFileName();
    const QString counter = QStringLiteral("_") + names::twoDigits(m_autoRepeatCounter);
    for (int h = 1;; ++h) {
        const QString suffix = QStringLiteral("(") + names::twoDigits(h) + QStringLiteral(")");
        if (!names::folderHasStem(folder, file + suffix + counter)) {
            m_nameSuffix = suffix;
            return file + suffix + counter;
        }
    }
}

// Asks for the folder without having it made, since this is only a proposed name at the start. A
// suffix found earlier in the series is tried first; a new one is looked for only if that name is
// taken.
QString MeasurementSettings::autoRepeatName()
{
    const QString folder = names::saveFolder(stickPresent(), false);
    const QString name = dataLoggerFileName() + m_nameSuffix + QStringLiteral("_")
                         + names::twoDigits(m_autoRepeatCounter);
    return names::folderHasStem(folder, name) ? nameWithFreeSuffix(folder) : name;
}

// The limit counts for internal storage only; with a stick present nothing is counted. At exactly
// kMaxInternalMeasurements the answer is already no, as one more would exceed it. A refusal has
// shown its message by the time this returns.
bool MeasurementSettings::checkMeasurementPosbile()
{
    if (stickPresent())
        return true;
    const auto *internal = managers::InternalStorageFileManger::existingInstance();
    if (internal && internal->getNumberOfMeasurements() >= kMaxInternalMeasurements) {
        emit signalPopUpMessage(tr("max. Anzahl Messung auf internem Speicher überschritten"),
                                managers::Warning, false, managers::ModuleStorage, 3);
        return false;
    }
    return true;
}

void MeasurementSettings::confirmMeasurementSave()
{
    const QString folder = names::saveFolder(stickPresent(), true);
    MeasurementSaveInfo info;
    info.dir = folder;
    // The engine numbers it when the name is taken by then.
    info.name = m_measurementName;
    info.comment = m_measurementComment;
    info.start = m_startDateTime;
    info.stop = m_stopDateTime;
    // Copied before the name and comment are cleared below: it is all that measurementSaveFailed()
    // has to offer the recording again.
    m_pendingSave = info;
    setRecordingWaitsForSave(false);
    emit saveMeasurement(info.toVariant());
    m_measurementComment.clear();
    m_measurementName.clear();
}

void MeasurementSettings::dropTyped()
{
    m_typedName.reset();
    m_typedComment.reset();
}

// What the save screen shows, without changing anything. While no recording waits, only the name
// and start mean something and the rest keeps its defaults.
MeasurementSaveInfo MeasurementSettings::shownSaveInfo() const
{
    MeasurementSaveInfo info;
    info.name = m_measurementName;
    info.start = m_startDateTime;
    if (!m_recordingWaitsForSave)
        return info;
    info.stop = m_stopDateTime;
    info.comment = m_measurementComment;
    // A typed text replaces the stored one only if it would be accepted; an unfinished or
    // forbidden one leaves the last accepted name in place.
    if (m_typedName && names::isAcceptableName(*m_typedName))
        info.name = *m_typedName;
    if (m_typedComment && names::isAcceptableComment(*m_typedComment))
        info.comment = *m_typedComment;
    return info;
}

// The counterpart of measurementSaved() for a recording the user does not want: it ends the
// waiting and the series, and carries out the sensor clean-up and the end message that the stop
// had put off.
void MeasurementSettings::discardCurrentMeasurement()
{
    setRecordingWaitsForSave(false);
    setSeriesRunning(false);
    emit discardMeasurement();
    m_measurementComment.clear();
    m_measurementName.clear();
    removeSensorsInErr();
    sendMeasurementState(kStateEnded);
}

// The recording reached its end by itself. With auto-repeat it is saved without asking, and
// measurementSaved() starts the next one; otherwise it waits on the save screen. A late call after
// a stop by key is ignored, so the stop time set there stays.
void MeasurementSettings::stopMaxTimeElapsed(qint64 sinceEndUs)
{
    if (m_measurementState == MeasurementEnums::NOT_RUNNING)
        return;
    // The end the recording reached, not the later moment its stop was complete.
    m_stopDateTime = before(sinceEndUs);
    if (m_recordingMethod == MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER
        && dataLoggerAutoRepeat()) {
        // Automatic save: the stick's folder is made when missing, else internal storage.
        const QString folder = names::saveFolder(stickPresent(), true);
        // Looked at again although the name was free at the start: a stick may have come or gone
        // since, and the folder is then another one.
        if (names::folderHasStem(folder, m_measurementName))
            m_measurementName = nameWithFreeSuffix(folder);
        MeasurementSaveInfo info;
        info.dir = folder;
        info.name = m_measurementName;
        info.start = m_startDateTime;
        info.stop = m_stopDateTime;
        m_pendingSave = info;
        emit saveMeasurement(info.toVariant());
        // Not running between two recordings of a series, yet the configuration stays held,
        // because m_seriesRunning is left set.
        setMeasurementState(MeasurementEnums::NOT_RUNNING);
        emit measurementStateChanged();
        return;
    }
    m_measurementState = MeasurementEnums::NOT_RUNNING;
    setRecordingWaitsForSave(true);
    emit measurementStateChanged();
    emit loadMeasurementSaveScreen();
}

void MeasurementSettings::measurementSaved()
{
    // Also a recording kept at a power-off: it no longer waits.
    setRecordingWaitsForSave(false);
    // The restart stands last in the condition because it acts: it counts up and may show a
    // message, so it must run only when the other three hold. If it succeeds, the co-processor
    // gets no end message, as the series goes on.
    if (!m_stoppedEarly && m_recordingMethod == MeasurementEnums::MEASUREMENT_METHOD_TYPE_DATA_LOGGER
        && dataLoggerAutoRepeat() && restartAutoRepeat())
        return;
    setSeriesRunning(false);
    emit signalInfoLineremoveMeasurementNameRecomandation();
    removeSensorsInErr();
    sendMeasurementState(kStateEnded);
}

// Starts the next recording of a series. On false the state is still not running, and
// measurementSaved() closes the series.
bool MeasurementSettings::restartAutoRepeat()
{
    ++m_autoRepeatCounter;
    // The counter is raised first and starts at 1, so the number kMaxAutoRepeat is still recorded
    // and the one after it is refused. Storage is asked each time, since every recording of the
    // series takes a place.
    if (m_autoRepeatCounter > kMaxAutoRepeat || !checkMeasurementPosbile()) {
        emit signalPopUpMessage(tr("Auto-Repeat beendet, da Speicher voll "), managers::Error,
                                false, managers::ModuleMeasurement, 4);
        return false;
    }
    // Provisional for a recording with a trigger: measurementStartedByTrigger() replaces it with
    // the time of the first stored point.
    m_startDateTime = now();
    MeasurementData data;
    if (!dataLoggerRecord(data, true))
        return false;
    // A series whose trigger channel has gone records at once: nothing would report a trigger.
    m_measurementState = data.triggerEnable ? MeasurementEnums::WAITING_FOR_TRIGGER
                                            : MeasurementEnums::RUNNING;
    emit measurementStateChanged();
    updateRecordingTime(0);
    const QVariant variant = data.toVariant();
    setMeasurementNameRecomandation();
    emit restartChartView();
    emit startMeasurement(variant);
    return true;
}

// Null while the application object or its GUI manager does not exist; callers have to check.
MeasurementSettings *applicationMeasurementSettings()
{
    auto *app = QtApplicationManager::fromObject();
    return app && app->guiManager() ? app->guiManager()->measurementHandling() : nullptr;
}

namespace heldconfiguration {
namespace {
// A count and not a flag, so that nested ProgramChange objects work: the inner one going away
// leaves the outer one in force. Being per thread, it does not lift the refusal for a user's
// change on another thread; an object must therefore be destroyed on the thread that made it.
thread_local int t_programChanges = 0;
} // namespace

ProgramChange::ProgramChange() { ++t_programChanges; }
ProgramChange::~ProgramChange() { --t_programChanges; }
bool ProgramChange::active() { return t_programChanges > 0; }

// The program's own changes pass before the hold is asked, so they bring up no message. Without a
// control the application's settings decide, and if there are none, nothing is refused.
bool refuses(MeasurementSettings *control)
{
    if (ProgramChange::active())
        return false;
    MeasurementSettings *settings = control ? control : applicationMeasurementSettings();
    return settings && settings->refuseWhileHeld();
}
} // namespace heldconfiguration
