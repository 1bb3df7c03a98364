#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "measurement/MeasurementData.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementMethodSettings.h"
#include "measurement/MeasurementSaveInfo.h"

#include <QDateTime>
#include <QObject>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>

namespace managers {
class ChannelsManager;
}
class MeasurementManager;

// The measurement control of the screens ("measurementHandling"): the method chosen in the
// menu, the start/stop key, the name, comment and saving of a recording, the elapsed-time
// texts, and the measurement-state message to the co-processor. Lives on the GUI thread; the
// engine is reached through queued signals only.
class MeasurementSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int measurementState READ measurementState WRITE setMeasurementState NOTIFY measurementStateChanged)
    Q_PROPERTY(QString recordingTime READ recordingTime NOTIFY recordingTimeChanged)
    Q_PROPERTY(QString measurementTime READ measurementTime NOTIFY measurementTimeChanged)
    Q_PROPERTY(QString dataFormat READ dataFormat NOTIFY dataFormatChanged)
    Q_PROPERTY(QString measurementName READ measurementName WRITE setMeasurementName NOTIFY measurementNameChanged)
    Q_PROPERTY(QString measurementComment READ measurementComment WRITE setMeasurementComment NOTIFY measurementCommentChanged)
    Q_PROPERTY(bool onlineMode READ onlineMode WRITE setOnlineMode NOTIFY onlineModeChanged)
    Q_PROPERTY(bool measurementStopEnable READ measurementStopEnable WRITE setMeasurementStopEnable NOTIFY measurementStopEnableChanged)
    Q_PROPERTY(bool measurementStopEnableFlag READ measurementStopEnableFlag WRITE setMeasurementStopEnableFlag NOTIFY measurementStopEnableFlagChanged)
    Q_PROPERTY(QString compressionRate READ compressionRate NOTIFY compressionRateChanged)
    Q_PROPERTY(QString startMeasDateTime READ startMeasDateTime NOTIFY startMeasDateTimeChanged)
    Q_PROPERTY(MeasurementEnums::MeasurementType activeMeasurement READ activeMeasurement WRITE setActiveMeasurement NOTIFY activeMeasurementChanged)
    Q_PROPERTY(bool recordingWaitsForSave READ recordingWaitsForSave NOTIFY recordingWaitsForSaveChanged)
    Q_PROPERTY(bool configurationHeld READ configurationHeld NOTIFY configurationHeldChanged)

public:
    // Local date and time; tests put their own.
    using Clock = std::function<QDateTime()>;
    // Sends one message to the co-processor (method id, payload); by default through the
    // application object.
    using FrameSink = std::function<void(int methodId, const QByteArray &payload)>;

    static constexpr int kMeasurementStateMethodId = 6;
    static constexpr int kStateRecording = 4;
    static constexpr int kStateEnded = 2;
    static constexpr int kMaxInternalMeasurements = 10;
    static constexpr int kMaxAutoRepeat = 99;

    explicit MeasurementSettings(QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setFrameSink(FrameSink sink) { m_frameSink = std::move(sink); }
    // The channel list, for this object and its data logger; by default the one of the
    // application object's sensor device manager.
    void setChannelsManager(managers::ChannelsManager *channels);

    MeasurementDataLogger *dataLogger() const { return m_dataLogger; }
    int measurementState() const { return m_measurementState; }
    void setMeasurementState(int state);
    QString recordingTime() const;
    QString measurementTime() const;
    QString dataFormat() const;
    QString measurementName() const { return m_measurementName; }
    // Refuses (keeps the old name, and says so through the change signal) a name that cannot
    // be a file name.
    void setMeasurementName(const QString &name);
    QString measurementComment() const { return m_measurementComment; }
    void setMeasurementComment(const QString &comment);
    bool onlineMode() const { return m_onlineMode; }
    void setOnlineMode(bool value);
    QString compressionRate() const;
    QString startMeasDateTime() const;
    MeasurementEnums::MeasurementType activeMeasurement() const { return m_activeMeasurement; }
    void setActiveMeasurement(MeasurementEnums::MeasurementType type);
    QDateTime startDateTime() const { return m_startDateTime; }
    QDateTime stopDateTime() const { return m_stopDateTime; }
    int recordingMethod() const { return m_recordingMethod; }
    // A stopped recording waits on the save screen: from its stop (or a failed save) until it
    // is saved or discarded. The screens bring the save screen back while it waits.
    bool recordingWaitsForSave() const { return m_recordingWaitsForSave; }
    // What a recording rests on (its channels' configuration, the units, the method, the data
    // logger and its trigger) is held: from a start until the recording is saved or discarded,
    // while the data logger waits, from the first start of an automatic-repeat series until the
    // series ends, and while the engine holds a recording (the PC's online measurement, a save
    // under way). The one question every path that changes those settings asks: the screens,
    // the service, the PC link, the templates. On the GUI thread.
    bool configurationHeld() const;
    // Says so to the user and answers true while the configuration is held; false otherwise.
    // During the PC's online measurement (or its start's claim) the message names the PC.
    Q_INVOKABLE bool refuseWhileHeld();
    // The text being typed on the save screen, before the editor takes it (the field as it shows
    // it): a forced save stores what the fields show. Dropped when the edit ends and when the
    // recording no longer waits.
    Q_INVOKABLE void setTypedName(const QString &text) { m_typedName = text; }
    Q_INVOKABLE void setTypedComment(const QString &text) { m_typedComment = text; }
    Q_INVOKABLE void dropTyped();
    // What a forced save stores of the screens: the start and the name shown, and of a recording
    // that waits on its save screen the stop and the comment shown. A typed name the rules refuse
    // leaves the name held (the proposal), a refused typed comment the comment held; each field
    // on its own. The stop is invalid for a recording that does not wait. GUI thread.
    MeasurementSaveInfo shownSaveInfo() const;
    MeasurementMethodSettings currentMethodSettings() const;
    // Takes the method of an opened template (what handleUpdateMeasurementConfigurationTemplate
    // fetches from the template opener).
    void applyMethodSettings(const MeasurementMethodSettings &settings);

signals:
    void measurementStateChanged();
    void recordingTimeChanged();
    void measurementTimeChanged();
    void dataFormatChanged();
    void measurementNameChanged();
    void measurementCommentChanged();
    void startMeasurement(QVariant data);
    void stopMeasurement();
    void restartChartView();
    void discardMeasurement();
    void saveMeasurement(QVariant data);
    void loadMeasurementSaveScreen();
    void onlineModeChanged(bool newMode);
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void measurementStopEnableChanged();
    void measurementStopEnableFlagChanged();
    void signalInfoLineMeasurementNameRecomandation(QString nameRecomandation);
    void signalInfoLineremoveMeasurementNameRecomandation();
    void compressionRateChanged();
    void startMeasDateTimeChanged();
    void activeMeasurementChanged();
    void recordingWaitsForSaveChanged();
    void configurationHeldChanged();
    // The waiting data logger's trigger is gone: the engine ends the wait (waitForTriggerEnded).
    void endWaitForTrigger();

public slots:
    void measurementButtonPressed();
    void updateRecordingTime(int time);
    void confirmMeasurementSave();
    void discardCurrentMeasurement();
    void discardEditName();
    void discardEditComment();
    void stopMaxTimeElapsed(qint64 sinceEndUs = 0);
    void measurementStartedByTrigger(qint64 sinceFirstPointUs = 0);
    void activeChannelChanged(int activeChannels, int fastChannels);
    void onlineModeUpdate(bool value);
    bool checkMeasurementPosbile();
    void setMeasurementNameRecomandation();
    QString getTriggerChannelName();
    bool measurementStopEnable() const { return m_measurementStopEnable; }
    void setMeasurementStopEnable(bool newMeasurementStopEnable);
    bool measurementStopEnableFlag() const { return m_measurementStopEnableFlag; }
    void setMeasurementStopEnableFlag(bool newMeasurementStopEnableFlag);
    void channelRemoved(QUuid channelID);
    // A channel that has no value any more (a calculated channel without its inputs): a
    // trigger on it is cleared as on unplug.
    void triggerChannelLost(QUuid channelID);
    void addingNewChannel(QUuid id);
    void compressionRateUpdated(int newCompressionRate);
    void measurementSaved();
    void allSensorsInErr();
    void handleUpdateMeasurementConfigurationTemplate();
    // The engine refused a start (another recording still waits, or a method it cannot record).
    void measurementStartRefused();
    // The engine could not write a save: the recording stays to be saved again or discarded.
    void measurementSaveFailed();
    // The engine took or let go of a recording.
    void configurationHeldMayHaveChanged();
    // The engine discarded the data logger that waited for a trigger that was cleared: nothing
    // was recorded; a series ends, its saved recordings stay.
    void waitForTriggerEnded();

private:
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    // The wall-clock time the given microseconds before now.
    QDateTime before(qint64 us) const { return now().addMSecs(-qRound64(double(us) / 1000.0)); }
    void sendMeasurementState(int value);
    void setRecordingWaitsForSave(bool waits);
    void removeSensorsInErr();
    bool stickPresent() const;
    managers::ChannelsManager *channels() const;
    MeasurementManager *engine() const;
    // From the first start of an automatic-repeat series until it ends; the engine holds it too,
    // for the threads that ask it.
    void setSeriesRunning(bool running);
    // A data-logger record of the current configuration; false, after the configuration
    // message, when the data logger cannot be recorded (no storage rate or time, a time shorter
    // than one step; at a start also a trigger without enabled active channel or level). At a
    // restart a trigger channel that has gone leaves the trigger fields empty.
    bool dataLoggerRecord(MeasurementData &data, bool restart);
    QString dataLoggerFileName() const;
    bool dataLoggerAutoRepeat() const;
    QString autoRepeatName();
    // File name, the first free "(hh)" suffix in folder and the counter; the suffix is kept.
    QString nameWithFreeSuffix(const QString &folder);
    bool restartAutoRepeat();
    // The trigger channel was cleared: a wait for it ends.
    void triggerGone();

    MeasurementDataLogger *m_dataLogger = nullptr;
    Clock m_clock;
    FrameSink m_frameSink;
    int m_measurementState = MeasurementEnums::NOT_RUNNING;
    int m_recordingMethod = MeasurementEnums::MEASUREMENT_METHOD_TYPE_START_STOP;
    int m_recordingSeconds = 0;
    QString m_measurementName;
    QString m_measurementComment;
    QDateTime m_startDateTime;
    QDateTime m_stopDateTime;
    // The start time before the last start, back in place when the engine refuses that start.
    QDateTime m_previousStartDateTime;
    bool m_onlineMode = false;
    bool m_measurementStopEnable = false;
    bool m_measurementStopEnableFlag = false;
    int m_compressionShift = 0;
    MeasurementEnums::MeasurementType m_activeMeasurement = MeasurementEnums::STARTSTOP_MEASUREMENT;
    int m_autoRepeatCounter = 1;
    QString m_nameSuffix;
    bool m_stoppedEarly = false;
    bool m_recordingWaitsForSave = false;
    bool m_seriesRunning = false;
    bool m_configurationHeld = false; // as last told
    managers::ChannelsManager *m_channels = nullptr;
    bool m_channelsSet = false;
    // The save last asked of the engine, offered again when it fails.
    MeasurementSaveInfo m_pendingSave;
    std::optional<QString> m_typedName;
    std::optional<QString> m_typedComment;
};

// The application's measurement control, where there is one: what a path that changes the
// configuration from outside the screens asks (configurationHeld, refuseWhileHeld).
MeasurementSettings *applicationMeasurementSettings();

// The hold where the values are set: every setter of what a recording rests on (the method, the
// data logger, units, AUX, calculated channels, the converter, the channel editor, templates)
// asks first, whichever control, page or peer calls it. The program's own changes that must
// still happen while a recording is held (a trigger cleared by an unplug, limits that follow the
// channels present) run inside a ProgramChange. On the GUI thread.
namespace heldconfiguration {
// Says so to the user and answers true while the configuration is held (of the given control,
// or the application's); false inside a ProgramChange.
bool refuses(MeasurementSettings *control = nullptr);
class ProgramChange
{
public:
    ProgramChange();
    ~ProgramChange();
    ProgramChange(const ProgramChange &) = delete;
    ProgramChange &operator=(const ProgramChange &) = delete;
    static bool active();
};
} // namespace heldconfiguration
