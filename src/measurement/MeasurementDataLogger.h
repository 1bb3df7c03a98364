#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "measurement/MeasurementEnums.h"

#include <QObject>
#include <QPointer>
#include <QRegExp>
#include <QString>
#include <QUuid>

#include <cstdint>

class AbstractChannel;
namespace managers {
class ChannelsManager;
}

// The data-logger configuration: storage rate, storage time, pre-trigger, trigger (channel,
// level, slope, unit), ring memory, automatic repetition and file name, kept consistent with
// each other and with a budget of stored values shared by the recorded channels; most values
// live in the settings store ("Data Logger Settings").
//
// The trigger level is typed in the unit its channel shows and kept with that unit (triggerUnit,
// shown beside it); a unit written afterwards says what the level is in, and is taken only
// among the units the screens offer for the channel and while the level stays within the
// channel's range in it. A later change of the global units never changes what the level
// means: followChannelUnit (run on every change of a unit or range and when the trigger
// settings are shown; a recording built checks only) converts the level into the unit the channel
// shows then, and clears it, as an unplugged channel does, where it left the channel's range or
// its unit no longer measures what the channel shows. The recording keeps level and unit and
// arms the channel with the level converted into the sensor's unit.
//
// Threads: owned by the GUI thread. The maintenance server's request threads call the same
// getters and setters; every public operation is marshalled to the owner thread (queued and
// waited for), so the state is only ever touched there.
class MeasurementDataLogger : public QObject
{
    Q_OBJECT
    Q_PROPERTY(MeasurementEnums::StorageRate storageRate READ storageRate WRITE setStorageRate NOTIFY storageRateChanged)
    Q_PROPERTY(QString storageRateText READ storageRateText NOTIFY storageRateTextChanged)
    Q_PROPERTY(MeasurementEnums::StorageTime storageTime READ storageTime WRITE setStorageTime NOTIFY storageTimeChanged)
    Q_PROPERTY(QString storageTimeText READ storageTimeText NOTIFY storageTimeTextChanged)
    Q_PROPERTY(MeasurementEnums::PretriggerTime preTriggerTime READ preTriggerTime WRITE setPreTriggerTime NOTIFY preTriggerTimeChanged)
    Q_PROPERTY(QString pretriggerTimeText READ pretriggerTimeText NOTIFY pretriggerTimeTextChanged)
    Q_PROPERTY(bool triggerEnable READ triggerEnable WRITE setTriggerEnable NOTIFY triggerEnableChanged)
    Q_PROPERTY(bool ringBuffer READ ringBuffer WRITE setRingBuffer NOTIFY ringBufferChanged)
    Q_PROPERTY(bool autoRepeat READ autoRepeat WRITE setAutoRepeat NOTIFY autoRepeatChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(QString triggerInformation READ triggerInformation WRITE setTriggerInformation NOTIFY triggerInformationChanged)
    Q_PROPERTY(QString triggerMeasInfo READ triggerMeasInfo WRITE setTriggerMeasInfo NOTIFY triggerMeasInfoChanged)
    Q_PROPERTY(QString triggerLevelText READ triggerLevelText WRITE setTriggerLevelText NOTIFY triggerLevelChangedText)
    Q_PROPERTY(MeasurementEnums::TriggerSlope triggerSlope READ triggerSlope WRITE setTriggerSlope NOTIFY triggerSlopeChanged)
    Q_PROPERTY(bool storageRateEn_0_1ms READ storageRateEn_0_1ms NOTIFY storageRateEn_0_1msChanged)
    Q_PROPERTY(bool storageRateEn_1ms READ storageRateEn_1ms NOTIFY storageRateEn_1msChanged)
    Q_PROPERTY(bool storageRateEn_5ms READ storageRateEn_5ms NOTIFY storageRateEn_5msChanged)
    Q_PROPERTY(bool storageRateEn_10ms READ storageRateEn_10ms NOTIFY storageRateEn_10msChanged)
    Q_PROPERTY(bool storageRateEn_100ms READ storageRateEn_100ms NOTIFY storageRateEn_100msChanged)
    Q_PROPERTY(bool storageRateEn_500ms READ storageRateEn_500ms NOTIFY storageRateEn_500msChanged)
    Q_PROPERTY(bool storageRateEn_1s READ storageRateEn_1s NOTIFY storageRateEn_1sChanged)
    Q_PROPERTY(bool storageRateEn_10s READ storageRateEn_10s NOTIFY storageRateEn_10sChanged)
    Q_PROPERTY(bool storageRateEn_30s READ storageRateEn_30s NOTIFY storageRateEn_30sChanged)
    Q_PROPERTY(bool storageRateEn_1min READ storageRateEn_1min NOTIFY storageRateEn_1minChanged)
    Q_PROPERTY(bool storageRateEn_5min READ storageRateEn_5min NOTIFY storageRateEn_5minChanged)
    Q_PROPERTY(bool storageRateEn_10min READ storageRateEn_10min NOTIFY storageRateEn_10minChanged)
    Q_PROPERTY(bool storageRateEn_30min READ storageRateEn_30min NOTIFY storageRateEn_30minChanged)
    Q_PROPERTY(bool storageTimeEn_10s READ storageTimeEn_10s NOTIFY storageTimeEn_10sChanged)
    Q_PROPERTY(bool storageTimeEn_30s READ storageTimeEn_30s NOTIFY storageTimeEn_30sChanged)
    Q_PROPERTY(bool storageTimeEn_1min READ storageTimeEn_1min NOTIFY storageTimeEn_1minChanged)
    Q_PROPERTY(bool storageTimeEn_5min READ storageTimeEn_5min NOTIFY storageTimeEn_5minChanged)
    Q_PROPERTY(bool storageTimeEn_10min READ storageTimeEn_10min NOTIFY storageTimeEn_10minChanged)
    Q_PROPERTY(bool storageTimeEn_30min READ storageTimeEn_30min NOTIFY storageTimeEn_30minChanged)
    Q_PROPERTY(bool storageTimeEn_1h READ storageTimeEn_1h NOTIFY storageTimeEn_1hChanged)
    Q_PROPERTY(bool storageTimeEn_12h READ storageTimeEn_12h NOTIFY storageTimeEn_12hChanged)
    Q_PROPERTY(bool storageTimeEn_24h READ storageTimeEn_24h NOTIFY storageTimeEn_24hChanged)
    Q_PROPERTY(bool storageTimeEn_3d READ storageTimeEn_3d NOTIFY storageTimeEn_3dChanged)
    Q_PROPERTY(bool storageTimeEn_7d READ storageTimeEn_7d NOTIFY storageTimeEn_7dChanged)
    Q_PROPERTY(bool pretrigTimeEn_5s READ pretrigTimeEn_5s NOTIFY pretrigTimeEn_5sChanged)
    Q_PROPERTY(bool pretrigTimeEn_10s READ pretrigTimeEn_10s NOTIFY pretrigTimeEn_10sChanged)
    Q_PROPERTY(bool pretrigTimeEn_30s READ pretrigTimeEn_30s NOTIFY pretrigTimeEn_30sChanged)
    Q_PROPERTY(bool pretrigTimeEn_1min READ pretrigTimeEn_1min NOTIFY pretrigTimeEn_1minChanged)
    Q_PROPERTY(bool pretrigTimeEn_10min READ pretrigTimeEn_10min NOTIFY pretrigTimeEn_10minChanged)
    Q_PROPERTY(bool pretrigTimeEn_30min READ pretrigTimeEn_30min NOTIFY pretrigTimeEn_30minChanged)
    Q_PROPERTY(bool triggerChSelected READ triggerChSelected WRITE setTriggerChSelected NOTIFY triggerChSelectedChanged)
    Q_PROPERTY(bool triggerLevelSet READ triggerLevelSet WRITE setTriggerLevelSet NOTIFY triggerLevelSetChanged)
    Q_PROPERTY(QString triggerUnit READ triggerUnit WRITE setTriggerUnit NOTIFY triggerUnitChanged)
    Q_PROPERTY(QRegExp decimalPlacesRegExpr READ decimalPlacesRegExpr NOTIFY decimalPlacesRegExprChanged)
    Q_PROPERTY(bool triggerInformationAvailable READ triggerInformationAvailable NOTIFY triggerInformationAvailableChanged)

public:
    // Stored values shared by all recorded channels of one recording.
    static constexpr uint64_t kStoredValueBudget = 8000000;

    explicit MeasurementDataLogger(QObject *parent = nullptr);

    // The channel list; by default the one of the application object's sensor device manager.
    void setChannelsManager(managers::ChannelsManager *channels);

    MeasurementEnums::StorageRate storageRate() const;
    MeasurementEnums::StorageTime storageTime() const;
    MeasurementEnums::PretriggerTime preTriggerTime() const;
    QString storageRateText() const;
    QString storageTimeText() const;
    QString pretriggerTimeText() const;
    bool triggerEnable() const;
    bool ringBuffer() const;
    bool autoRepeat() const;
    QString fileName() const;
    QString triggerInformation() const;
    QString triggerMeasInfo() const;
    QString triggerLevelText() const;
    MeasurementEnums::TriggerSlope triggerSlope() const;
    bool triggerChSelected() const;
    bool triggerLevelSet() const;
    QString triggerUnit() const;
    QRegExp decimalPlacesRegExpr() const;
    bool triggerInformationAvailable() const;
    QUuid triggerChannelId() const;
    double triggerLevel() const;
    bool recordMinMax() const;
    int activeChannels() const;
    int fastChannels() const;

    bool storageRateEn_0_1ms() const { return readFlag(m_storageRateEn, 0); }
    bool storageRateEn_1ms() const { return readFlag(m_storageRateEn, 1); }
    bool storageRateEn_5ms() const { return readFlag(m_storageRateEn, 2); }
    bool storageRateEn_10ms() const { return readFlag(m_storageRateEn, 3); }
    bool storageRateEn_100ms() const { return readFlag(m_storageRateEn, 4); }
    bool storageRateEn_500ms() const { return readFlag(m_storageRateEn, 5); }
    bool storageRateEn_1s() const { return readFlag(m_storageRateEn, 6); }
    bool storageRateEn_10s() const { return readFlag(m_storageRateEn, 8); }
    bool storageRateEn_30s() const { return readFlag(m_storageRateEn, 9); }
    bool storageRateEn_1min() const { return readFlag(m_storageRateEn, 10); }
    bool storageRateEn_5min() const { return readFlag(m_storageRateEn, 11); }
    bool storageRateEn_10min() const { return readFlag(m_storageRateEn, 12); }
    bool storageRateEn_30min() const { return readFlag(m_storageRateEn, 13); }
    bool storageTimeEn_10s() const { return readFlag(m_storageTimeEn, 0); }
    bool storageTimeEn_30s() const { return readFlag(m_storageTimeEn, 1); }
    bool storageTimeEn_1min() const { return readFlag(m_storageTimeEn, 2); }
    bool storageTimeEn_5min() const { return readFlag(m_storageTimeEn, 3); }
    bool storageTimeEn_10min() const { return readFlag(m_storageTimeEn, 4); }
    bool storageTimeEn_30min() const { return readFlag(m_storageTimeEn, 5); }
    bool storageTimeEn_1h() const { return readFlag(m_storageTimeEn, 6); }
    bool storageTimeEn_12h() const { return readFlag(m_storageTimeEn, 7); }
    bool storageTimeEn_24h() const { return readFlag(m_storageTimeEn, 8); }
    bool storageTimeEn_3d() const { return readFlag(m_storageTimeEn, 9); }
    bool storageTimeEn_7d() const { return readFlag(m_storageTimeEn, 10); }
    bool pretrigTimeEn_5s() const { return readFlag(m_pretrigTimeEn, 1); }
    bool pretrigTimeEn_10s() const { return readFlag(m_pretrigTimeEn, 2); }
    bool pretrigTimeEn_30s() const { return readFlag(m_pretrigTimeEn, 3); }
    bool pretrigTimeEn_1min() const { return readFlag(m_pretrigTimeEn, 4); }
    bool pretrigTimeEn_10min() const { return readFlag(m_pretrigTimeEn, 5); }
    bool pretrigTimeEn_30min() const { return readFlag(m_pretrigTimeEn, 6); }

    // Option values in microseconds; the UNKNOWN members give 0.
    uint64_t storageRateMicroSeconds() const;
    uint64_t storageTimeMicroSeconds() const;
    uint64_t preTriggerTimeMicroSeconds() const;
    static uint64_t microSeconds(MeasurementEnums::StorageRate rate);
    static uint64_t microSeconds(MeasurementEnums::StorageTime time);
    static uint64_t microSeconds(MeasurementEnums::PretriggerTime time);
    // Exact table values only; anything else gives the UNKNOWN member (0 gives PRETRIGGER_OFF).
    static MeasurementEnums::StorageRate storageRateFromMicroSeconds(uint64_t us);
    static MeasurementEnums::StorageTime storageTimeFromMicroSeconds(uint64_t us);
    static MeasurementEnums::PretriggerTime preTriggerTimeFromMicroSeconds(uint64_t us);
    static QString optionText(MeasurementEnums::StorageRate rate);
    static QString optionText(MeasurementEnums::StorageTime time);
    static QString optionText(MeasurementEnums::PretriggerTime time);

    // The longest storage time the budget allows for the stored rate and channel counts, in µs;
    // 0 when there is nothing to limit (no channel, unknown rate).
    uint64_t maxStorageTimeMicroSeconds() const;
    // Reads the channel counts from the channel list and shortens the storage time to the
    // budget; the measurement control calls it before it builds a data-logger recording.
    void checkStorageBudget();

    void updateStorageLimits(int activeChannels, int fastChannels);
    bool updateStorageTimeOptions(uint64_t rateMicroSeconds, uint64_t maxMicroSeconds);
    bool limitPreTriggerTime(MeasurementEnums::StorageTime storageTime);
    QString maxStorageTimeText() const;

    // The unit of the trigger level on channel: the one the level was given in while the
    // channel can show its values in it, else the unit the channel shows.
    QString levelUnit(const AbstractChannel *channel) const;
    // Converts a level given in another unit into the one the trigger channel shows now, so
    // that it means the same; clears a level that lies outside the channel's range or whose
    // unit the channel cannot show; without a level the unit just follows the channel.
    void followChannelUnit();
    // Only the check: a level outside the channel's range, or in a unit the channel cannot show,
    // is cleared; one that holds stays in the unit it was given in.
    void checkTriggerLevel();

    // Chooses the trigger channel; the input row (triggerInformation, triggerMeasInfo) names it.
    void setTriggerChannel(const QUuid &id);
    // False when no channel has the name: the trigger channel then stays as it was.
    bool setTriggerChannelByName(const QString &name);
    void setDecimalPlaces(int decimals);
    void handleChannelRemoved(const QUuid &id);
    // No trigger channel any more, as when it is unplugged: channel, level and unit are cleared.
    void clearTriggerChannel();
    // Clears the trigger as on unplug when channel id is the trigger channel (a calculated
    // channel that lost its inputs: it has no value to cross a level).
    void releaseTriggerChannel(const QUuid &id);
    // Clears the trigger when channel id is the trigger channel and the user switches it off
    // (an AUX input, a calculated channel): told so, not as unplugged, before the channel goes.
    void triggerChannelSwitchedOff(const QUuid &id);
    // Clears the trigger as on unplug when its channel can trigger no more: gone, switched off
    // for input, or without a value (in error).
    void checkTriggerChannel();
    // The trigger a template or the last configuration names: channel by name, level in unit
    // (NaN: none). A channel the configuration brings back later (an AUX input or a calculated
    // channel it sets up) takes the trigger when it comes; one that is missing clears it.
    void applyTrigger(const QString &name, double level, const QString &unit);
    // A channel came: the trigger waiting for it is put on it.
    void channelAdded(const QUuid &id);

    // Why a trigger input cannot trigger, naming it (also what a refused start says).
    static QString switchedOffText(const QString &name);
    static QString withoutValueText(const QString &name);
    static QString notConnectedText(const QString &name);
    // A level as the page shows it: fixed notation with the channel's decimals and as many more
    // as the six kept digits need, so that the text reads back as the level that fires.
    static QString shownLevelText(double kept, int decimals);

    // The input row of a channel: "name , description" (the name alone without description),
    // and the measurement information's "name / description".
    static QString informationOf(const AbstractChannel &channel);
    static QString measInfoOf(const AbstractChannel &channel);

    // A level text as typed: optional sign, digits, "." or "," as decimal separator. False for
    // a text that is not such a finite number.
    static bool parseLevelText(const QString &text, double *value);

    // Whether the setter of the named property would keep value now, as the screens offer it
    // (an option the channels and the other settings allow, a unit of the trigger channel, a
    // file name); asked before the setter runs, so a refused value changes nothing. Properties
    // without a rule of their own take every value of their type.
    Q_INVOKABLE bool acceptsPropertyValue(const QString &name, const QVariant &value) const;
    // A level the screen takes: a trigger channel is chosen and the level as it is kept
    // (keptLevel) lies within the channel's range in the unit it shows.
    bool acceptsTriggerLevel(double level) const;
    // A data-logger file name the setter keeps.
    static bool isAcceptableFileName(const QString &name);

    // Significant digits a level keeps.
    static constexpr int kLevelDigits = 6;
    // The level as it is kept: its six significant digits, held as the double nearest to them
    // (the page, the service, a template and a recording all take that number), within what
    // the float a channel is armed with carries. False for a level no float carries so (not
    // finite, beyond ±3.4e38, or nearer zero than 1.2e-38 without being zero).
    static bool keptLevel(double level, double *kept);

public slots:
    void setStorageRate(MeasurementEnums::StorageRate rate);
    void setStorageTime(MeasurementEnums::StorageTime time);
    void setPreTriggerTime(MeasurementEnums::PretriggerTime time);
    void setTriggerEnable(bool enable);
    void setRingBuffer(bool enable);
    void setAutoRepeat(bool enable);
    void setFileName(const QString &name);
    void setTriggerInformation(const QString &text);
    void setTriggerMeasInfo(const QString &text);
    void setTriggerLevelText(const QString &text);
    void setTriggerSlope(MeasurementEnums::TriggerSlope slope);
    void setTriggerChSelected(bool selected);
    void setTriggerLevelSet(bool set);
    // The unit the level is given in: a level already set keeps its number in this unit.
    void setTriggerUnit(const QString &unit);

    void displayStorageTimeInfo();
    bool checkTriggerLevelValue(const QString &triggerLevelText);
    void updateTriggerChannelProperties();

signals:
    void storageRateChanged();
    void storageTimeChanged();
    void preTriggerTimeChanged();
    void ringBufferChanged();
    void autoRepeatChanged();
    void fileNameChanged();
    void triggerInformationChanged();
    void triggerMeasInfoChanged();
    void triggerEnableChanged();
    void triggerSlopeChanged();
    void storageRateTextChanged();
    void storageTimeTextChanged();
    void pretriggerTimeTextChanged();
    void storageRateEn_0_1msChanged();
    void storageRateEn_1msChanged();
    void storageRateEn_5msChanged();
    void storageRateEn_10msChanged();
    void storageRateEn_100msChanged();
    void storageRateEn_500msChanged();
    void storageRateEn_1sChanged();
    void storageRateEn_10sChanged();
    void storageRateEn_30sChanged();
    void storageRateEn_1minChanged();
    void storageRateEn_5minChanged();
    void storageRateEn_10minChanged();
    void storageRateEn_30minChanged();
    void storageTimeEn_10sChanged();
    void storageTimeEn_30sChanged();
    void storageTimeEn_1minChanged();
    void storageTimeEn_5minChanged();
    void storageTimeEn_10minChanged();
    void storageTimeEn_30minChanged();
    void storageTimeEn_1hChanged();
    void storageTimeEn_12hChanged();
    void storageTimeEn_24hChanged();
    void storageTimeEn_3dChanged();
    void storageTimeEn_7dChanged();
    void pretrigTimeEn_5sChanged();
    void pretrigTimeEn_10sChanged();
    void pretrigTimeEn_30sChanged();
    void pretrigTimeEn_1minChanged();
    void pretrigTimeEn_10minChanged();
    void pretrigTimeEn_30minChanged();

    void triggerChSelectedChanged();
    void triggerLevelChangedText();
    void triggerUnitChanged();
    void triggerLevelSetChanged();
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void onChannelRemoved(QUuid channelID);
    void onAddingNewChannel(QUuid channelID);
    void decimalPlacesRegExprChanged();
    void triggerInformationAvailableChanged();

private:
    // Whether level, in the unit the channel shows, lies within the channel's range there (as
    // the float the channel is armed with, which must carry it); every level on a channel
    // without a range (volume).
    static bool withinRange(const AbstractChannel &channel, double level);
    // keptLevel of a level converted into the unit the channel shows; one at a range end stays
    // inside where its six digits would round past the end.
    static bool keptInside(const AbstractChannel &channel, double level, double *kept);
    // The units the screens offer for the channel: the one it shows, and the options of the
    // units page of its quantity.
    static bool offersUnit(const AbstractChannel &channel, const QString &unit);
    // No level any more (the channel stays chosen): the next one is typed in.
    void clearTriggerLevel();
    // clearTriggerChannel, and the user is told why, naming the channel, when there was one.
    void dropTriggerChannel(const QString &why);
    // The same, when channel id is the trigger channel; why names it.
    void dropTriggerChannel(const QUuid &id, QString (*why)(const QString &name));
    // A trigger the user set is gone: a pop-up says so.
    void announceCleared(const QString &text);
    // why, and that the trigger is gone.
    static QString clearedText(const QString &why);
    // The input row from the trigger channel, the one source of its name.
    void refreshTriggerInformation();
    // followChannelUnit with follow, checkTriggerLevel without.
    void recheckTriggerLevel(bool follow);
    managers::ChannelsManager *channels() const;
    bool takesStorageRate(int rate) const;
    bool takesStorageTime(int time) const;
    bool takesPreTriggerTime(int time) const;
    bool takesTriggerUnit(const QString &unit) const;
    bool readFlag(const bool *flags, int index) const;
    // Budget steps of updateStorageLimits: shortens the storage time and the pre-trigger time
    // to what the rate and channel counts allow, with their pop-ups.
    void applyStorageBudget();
    // While a recording is held: says so and answers true.
    bool heldRefuses();
    // Period and stored values per period for the stored rate and channel counts; false when
    // there is nothing to limit.
    bool storagePeriod(uint64_t *period, uint64_t *valuesPerPeriod) const;
    void emitStorageTimeFlags();
    void information(const QString &text, int errorCode);

    MeasurementEnums::StorageRate m_storageRate = MeasurementEnums::STORAGE_RATE_1ms;
    MeasurementEnums::StorageTime m_storageTime = MeasurementEnums::STORAGE_TIME_10min;
    MeasurementEnums::PretriggerTime m_preTriggerTime = MeasurementEnums::PRETRIGGER_OFF;
    bool m_ringBuffer = false;
    bool m_autoRepeat = false;
    QString m_fileName = QStringLiteral("REC_0001");
    double m_triggerLevel;
    MeasurementEnums::TriggerSlope m_triggerSlope = MeasurementEnums::RISING_EDGE;
    bool m_triggerEnable = false;
    // Indexed by option value; the 5 s rate and PRETRIGGER_OFF have no flag of their own.
    bool m_storageRateEn[14];
    bool m_storageTimeEn[11];
    bool m_pretrigTimeEn[7];
    QUuid m_triggerChannelId;
    QString m_triggerInformation = QStringLiteral("- , -");
    QString m_triggerMeasInfo = QStringLiteral("- / - ");
    bool m_triggerChSelected = false;
    QString m_triggerLevelText;
    QString m_triggerUnit;
    bool m_triggerLevelSet = false;
    int m_activeChannels = 0;
    int m_fastChannels = 0;
    QRegExp m_decimalPlacesRegExpr;
    bool m_triggerInformationAvailable = false;
    QPointer<managers::ChannelsManager> m_channels;
    bool m_channelsSet = false;
    // The trigger channel's name, for the message when it is gone.
    QString m_triggerChannelName;
    // A trigger waiting for the channel the configuration brings back.
    QString m_awaitedName;
    double m_awaitedLevel = 0;
    QString m_awaitedUnit;
};
