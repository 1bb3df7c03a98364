/*
 * Holds the options of a recording and keeps them consistent with each other and with the channels
 * present. Its state is used on the owner thread; the public methods hand a call from another
 * thread over to it. Rate and channel counts give the number of values stored per period, from
 * which follow the longest storage time, the time options on offer and, after them, the longest
 * pre-trigger time. The trigger level lives as number, text and unit, which must change together;
 * it is rounded to what the channel can be armed with, converted when the channel's unit changes
 * and dropped with a message when it no longer fits.
 */
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementSettings.h"
#include "measurement/MeasurementNames.h"

#include "Util/Common/OwnerThread.h"
#include "app/QtApplicationManager.h"
#include "app/UnitsSettings.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "channels/UnitManager.h"
#include "device/PersistentSettings.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace MeasurementEnums;
using managers::ChannelsManager;
using managers::PersistentSettings;

namespace {

// One choice of an option list. Its position in the table is the value of the matching enum, since
// the code casts in both directions, so the order of a table and of its enum must stay the same.
struct Option
{
    const char *text;
    uint64_t us;
};

constexpr Option kRates[] = {
    {"0,1 ms", 100ULL},        {"1 ms", 1000ULL},         {"5 ms", 5000ULL},
    {"10 ms", 10000ULL},       {"100 ms", 100000ULL},     {"500 ms", 500000ULL},
    {"1 s", 1000000ULL},       {"5 s", 5000000ULL},       {"10 s", 10000000ULL},
    {"30 s", 30000000ULL},     {"1 min", 60000000ULL},    {"5 min", 300000000ULL},
    {"10 min", 600000000ULL},  {"30 min", 1800000000ULL},
};
constexpr Option kTimes[] = {
    {"10 s", 10000000ULL},      {"30 s", 30000000ULL},       {"1 min", 60000000ULL},
    {"5 min", 300000000ULL},    {"10 min", 600000000ULL},    {"30 min", 1800000000ULL},
    {"1 h", 3600000000ULL},     {"12 h", 43200000000ULL},    {"24 h", 86400000000ULL},
    {"3 d", 259200000000ULL},   {"7 d", 604800000000ULL},
};
// The first entry is a real option with a length of 0, so a pre-trigger of 0 microseconds converts
// to OFF and not to the unknown value.
constexpr Option kPretriggers[] = {
    {"OFF", 0ULL},           {"5 s", 5000000ULL},     {"10 s", 10000000ULL},
    {"30 s", 30000000ULL},   {"1 min", 60000000ULL},  {"10 min", 600000000ULL},
    {"30 min", 1800000000ULL},
};
constexpr int kRateCount = int(std::size(kRates));
constexpr int kTimeCount = int(std::size(kTimes));
constexpr int kPretriggerCount = int(std::size(kPretriggers));

// These checks guard the table lookups and the flag arrays: a number from the settings or from a
// caller becomes an index only after passing them.
bool validRate(int v) { return v >= 0 && v < kRateCount; }
bool validTime(int v) { return v >= 0 && v < kTimeCount; }
bool validPretrigger(int v) { return v >= 0 && v < kPretriggerCount; }
bool validSlope(int v) { return v == RISING_EDGE || v == FALLING_EDGE; }

// The longest pre-trigger option that a recording of this storage time allows.
PretriggerTime longestPretrigger(StorageTime time)
{
    // The pre-trigger may be as long as the recording but no longer. For 5 min the answer is 1
    // min, because the next option, 10 min, would exceed it; from 30 min upwards the longest
    // option there is applies.
    switch (time) {
    case STORAGE_TIME_10s: return PRETRIGGER_10s;
    case STORAGE_TIME_30s: return PRETRIGGER_30s;
    case STORAGE_TIME_1min:
    case STORAGE_TIME_5min: return PRETRIGGER_1min;
    case STORAGE_TIME_10min: return PRETRIGGER_10min;
    default: return PRETRIGGER_30min;
    }
}

// The shortest storage time longer than the rate option.
StorageTime shortestTimeAbove(StorageRate rate)
{
    // Strictly longer, so that more than one storage interval fits: 10 s leads to 30 s, not to 10
    // s. Rates up to 5 s share the default, as the shortest storage time already exceeds them.
    switch (rate) {
    case STORAGE_RATE_10s: return STORAGE_TIME_30s;
    case STORAGE_RATE_30s: return STORAGE_TIME_1min;
    case STORAGE_RATE_1min: return STORAGE_TIME_5min;
    case STORAGE_RATE_5min: return STORAGE_TIME_10min;
    case STORAGE_RATE_10min: return STORAGE_TIME_30min;
    case STORAGE_RATE_30min: return STORAGE_TIME_1h;
    default: return STORAGE_TIME_10s;
    }
}

PersistentSettings *store() { return PersistentSettings::getInstance(); }

const QString kGroup = QStringLiteral("Data Logger Settings");

} // namespace

// Loads the stored options, replaces those that are out of range or contradict each other, then
// fits them to the channels. The level starts as NaN, which stands for no level throughout this
// class; 0 could not, being a level a user may choose.
MeasurementDataLogger::MeasurementDataLogger(QObject *parent)
    : QObject(parent)
    , m_triggerLevel(std::numeric_limits<double>::quiet_NaN())
{
    // The options start out as allowed, except 0.1 ms, which needs a fast channel. The limits
    // further down then narrow the flags.
    std::fill(std::begin(m_storageRateEn), std::end(m_storageRateEn), true);
    m_storageRateEn[STORAGE_RATE_0_1ms] = false;
    std::fill(std::begin(m_storageTimeEn), std::end(m_storageTimeEn), true);
    std::fill(std::begin(m_pretrigTimeEn), std::end(m_pretrigTimeEn), true);

    // Values outside the option lists (an edited or older file) take the defaults.
    PersistentSettings *s = store();
    const int rate = s->DataLogger_StorageRate();
    m_storageRate = validRate(rate) ? StorageRate(rate) : STORAGE_RATE_1ms;
    const int time = s->DataLogger_StorageTime();
    m_storageTime = validTime(time) ? StorageTime(time) : STORAGE_TIME_10min;
    const int pretrigger = s->DataLogger_PreTriggerTime();
    m_preTriggerTime = validPretrigger(pretrigger) ? PretriggerTime(pretrigger) : PRETRIGGER_OFF;
    const int slope = s->DataLogger_TriggerSlope();
    m_triggerSlope = validSlope(slope) ? TriggerSlope(slope) : RISING_EDGE;
    m_ringBuffer = s->DataLogger_RingBuffer();
    m_autoRepeat = s->DataLogger_AutoRepeat();
    m_triggerEnable = s->DataLogger_TriggerEnabled();
    // A stored name the setter would refuse (an edited or older file) keeps the factory name.
    const QString name = s->DataLogger_FileName();
    if (isAcceptableFileName(name))
        m_fileName = name;

    // A file that holds automatic repetition with ring memory or without trigger (edited by
    // hand, or written before the rules held) must not start such a recording: repetition
    // yields, as it does in the setters.
    if (m_autoRepeat && (m_ringBuffer || !m_triggerEnable)) {
        m_autoRepeat = false;
        s->setDataLogger_AutoRepeat(false);
    }

    // Needs the storage time loaded above. A stored pre-trigger of 10 min with a storage time of
    // 30 s becomes 30 s here, even when no channel is known yet.
    limitPreTriggerTime(m_storageTime);
    if (ChannelsManager *list = channels()) {
        m_activeChannels = list->numberOfActiveChannels();
        m_fastChannels = list->fastChannelCount();
        m_storageRateEn[STORAGE_RATE_0_1ms] = m_fastChannels != 0;
    }
    // Comes last because it calculates with the rate, the storage time and the channel counts set
    // above.
    applyStorageBudget();
}

void MeasurementDataLogger::setChannelsManager(ChannelsManager *channels)
{
    // The separate flag lets a null manager count as set: channels() then returns null instead of
    // searching through the application object.
    util::callOnOwnerThread(this, [this, channels] {
        m_channels = channels;
        m_channelsSet = true;
    });
}

ChannelsManager *MeasurementDataLogger::channels() const
{
    if (m_channelsSet)
        return m_channels;
    // data logger -> measurement control -> GUI context holder -> application object
    auto *app = managers::QtApplicationManager::fromObject(const_cast<MeasurementDataLogger *>(this));
    // Null while the application or its device manager cannot be found. Callers test for it and
    // then do without channels.
    if (!app || !app->sensorDeviceManager())
        return nullptr;
    return app->sensorDeviceManager()->channelsManager();
}

// Getters: the state belongs to the owner thread.

#define QOVII_OWNED(expr) util::callOnOwnerThread(this, [this] { return (expr); })

// The expression is evaluated inside the lambda, so a getter called from another thread returns
// the value the owner thread sees when it runs the call, not a half-changed one.
StorageRate MeasurementDataLogger::storageRate() const { return QOVII_OWNED(m_storageRate); }
StorageTime MeasurementDataLogger::storageTime() const { return QOVII_OWNED(m_storageTime); }
PretriggerTime MeasurementDataLogger::preTriggerTime() const { return QOVII_OWNED(m_preTriggerTime); }
QString MeasurementDataLogger::storageRateText() const { return QOVII_OWNED(optionText(m_storageRate)); }
QString MeasurementDataLogger::storageTimeText() const { return QOVII_OWNED(optionText(m_storageTime)); }
QString MeasurementDataLogger::pretriggerTimeText() const { return QOVII_OWNED(optionText(m_preTriggerTime)); }
bool MeasurementDataLogger::triggerEnable() const { return QOVII_OWNED(m_triggerEnable); }
bool MeasurementDataLogger::ringBuffer() const { return QOVII_OWNED(m_ringBuffer); }
bool MeasurementDataLogger::autoRepeat() const { return QOVII_OWNED(m_autoRepeat); }
QString MeasurementDataLogger::fileName() const { return QOVII_OWNED(m_fileName); }
QString MeasurementDataLogger::triggerInformation() const { return QOVII_OWNED(m_triggerInformation); }
QString MeasurementDataLogger::triggerMeasInfo() const { return QOVII_OWNED(m_triggerMeasInfo); }
QString MeasurementDataLogger::triggerLevelText() const { return QOVII_OWNED(m_triggerLevelText); }
TriggerSlope MeasurementDataLogger::triggerSlope() const { return QOVII_OWNED(m_triggerSlope); }
bool MeasurementDataLogger::triggerChSelected() const { return QOVII_OWNED(m_triggerChSelected); }
bool MeasurementDataLogger::triggerLevelSet() const { return QOVII_OWNED(m_triggerLevelSet); }
QString MeasurementDataLogger::triggerUnit() const { return QOVII_OWNED(m_triggerUnit); }
QRegExp MeasurementDataLogger::decimalPlacesRegExpr() const { return QOVII_OWNED(m_decimalPlacesRegExpr); }
bool MeasurementDataLogger::triggerInformationAvailable() const { return QOVII_OWNED(m_triggerInformationAvailable); }
QUuid MeasurementDataLogger::triggerChannelId() const { return QOVII_OWNED(m_triggerChannelId); }
double MeasurementDataLogger::triggerLevel() const { return QOVII_OWNED(m_triggerLevel); }
int MeasurementDataLogger::activeChannels() const { return QOVII_OWNED(m_activeChannels); }
int MeasurementDataLogger::fastChannels() const { return QOVII_OWNED(m_fastChannels); }
bool MeasurementDataLogger::recordMinMax() const
{
    // The same rates for which storagePeriod() counts three values per point; at 0.1 ms and 1 ms
    // just the current value is stored. The comparison relies on the rate options being in
    // ascending order.
    return QOVII_OWNED(m_storageRate >= STORAGE_RATE_5ms && m_storageRate <= STORAGE_RATE_30min);
}
uint64_t MeasurementDataLogger::storageRateMicroSeconds() const { return QOVII_OWNED(microSeconds(m_storageRate)); }
uint64_t MeasurementDataLogger::storageTimeMicroSeconds() const { return QOVII_OWNED(microSeconds(m_storageTime)); }
uint64_t MeasurementDataLogger::preTriggerTimeMicroSeconds() const { return QOVII_OWNED(microSeconds(m_preTriggerTime)); }

#undef QOVII_OWNED

// The array is passed as a pointer and read only on the owner thread, where the flags are changed.
// The index is used as it comes, so the caller must pass a valid option.
bool MeasurementDataLogger::readFlag(const bool *flags, int index) const
{
    return util::callOnOwnerThread(this, [flags, index] { return flags[index]; });
}

// Option tables.

uint64_t MeasurementDataLogger::microSeconds(StorageRate rate)
{
    // 0 stands for an option outside the table, so a caller that divides or compares has to expect
    // it.
    return validRate(rate) ? kRates[rate].us : 0;
}

uint64_t MeasurementDataLogger::microSeconds(StorageTime time)
{
    return validTime(time) ? kTimes[time].us : 0;
}

uint64_t MeasurementDataLogger::microSeconds(PretriggerTime time)
{
    return validPretrigger(time) ? kPretriggers[time].us : 0;
}

// Looks for an exact match and does not round: 1000000 gives the 1 s option, while 2000000 gives
// the unknown value because no option has that length.
StorageRate MeasurementDataLogger::storageRateFromMicroSeconds(uint64_t us)
{
    for (int i = 0; i < kRateCount; ++i) {
        if (kRates[i].us == us)
            return StorageRate(i);
    }
    return STORAGE_RATE_UNKNOWN;
}

StorageTime MeasurementDataLogger::storageTimeFromMicroSeconds(uint64_t us)
{
    for (int i = 0; i < kTimeCount; ++i) {
        if (kTimes[i].us == us)
            return StorageTime(i);
    }
    return STORAGE_TIME_UNKNOWN;
}

PretriggerTime MeasurementDataLogger::preTriggerTimeFromMicroSeconds(uint64_t us)
{
    for (int i = 0; i < kPretriggerCount; ++i) {
        if (kPretriggers[i].us == us)
            return PretriggerTime(i);
    }
    return PRETRIGGER_UNKNOWN;
}

QString MeasurementDataLogger::optionText(StorageRate rate)
{
    return validRate(rate) ? QString::fromUtf8(kRates[rate].text) : QString();
}

QString MeasurementDataLogger::optionText(StorageTime time)
{
    return validTime(time) ? QString::fromUtf8(kTimes[time].text) : QString();
}

QString MeasurementDataLogger::optionText(PretriggerTime time)
{
    return validPretrigger(time) ? QString::fromUtf8(kPretriggers[time].text) : QString();
}

// Setters. Each refuses while a recording is held (and tells the control what still holds); the
// program's own changes pass (heldconfiguration::ProgramChange).

bool MeasurementDataLogger::heldRefuses()
{
    // The setters compare the new value with the current one before asking here, so setting a
    // value again is never treated as a refused change and raises no notice.
    return heldconfiguration::refuses(qobject_cast<MeasurementSettings *>(parent()));
}

void MeasurementDataLogger::setStorageRate(StorageRate rate)
{
    // From another thread the setter calls itself again on the owner thread with copied arguments.
    // Everything below this line may therefore use the fields without a lock; the other setters
    // follow the same pattern.
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, rate] { setStorageRate(rate); });
    // The change signal goes out although nothing changed: a control on the screen that already
    // shows the new choice reads the old one again.
    if (rate != m_storageRate && heldRefuses()) {
        emit storageRateChanged();
        return;
    }
    if (!validRate(rate) || rate == m_storageRate)
        return;
    // The field must hold the new rate before the limits run, since storagePeriod() reads it
    // there. A slower or faster rate can change the longest storage time, and with it the storage
    // time and the pre-trigger.
    m_storageRate = rate;
    store()->setDataLogger_StorageRate(rate);
    updateStorageLimits(m_activeChannels, m_fastChannels);
    emit storageRateChanged();
}

void MeasurementDataLogger::setStorageTime(StorageTime time)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, time] { setStorageTime(time); });
    if (time != m_storageTime && heldRefuses()) {
        emit storageTimeChanged();
        return;
    }
    if (!validTime(time) || time == m_storageTime)
        return;
    m_storageTime = time;
    // Whoever asks (screen, template, maintenance), the recording stays within the budget.
    uint64_t period = 0, values = 0;
    // storagePeriod() returns true only with a value count above 0, which makes the division
    // valid. The call may replace the time just set by one that fits the rate and the budget.
    if (storagePeriod(&period, &values)
        && updateStorageTimeOptions(period, period * kStoredValueBudget / values))
        information(tr("Aktualisierung der Speicherzeit auf ") + optionText(m_storageTime), 3);
    // Runs after the storage time is final, because the longest pre-trigger depends on it. A time
    // cut from 10 min to 5 min also takes a 10 min pre-trigger down to 1 min.
    if (limitPreTriggerTime(m_storageTime))
        information(tr("Aktualisierung der Pretriggerzeit auf ") + optionText(m_preTriggerTime), 2);
    // Stores the field and not the argument, as the budget may have changed the time in between.
    store()->setDataLogger_StorageTime(m_storageTime);
    emit storageTimeChanged();
}

// A pre-trigger too long for the storage time is ignored, not shortened. The range check stands
// before the flag lookup, so an invalid number never becomes an index.
void MeasurementDataLogger::setPreTriggerTime(PretriggerTime time)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, time] { setPreTriggerTime(time); });
    if (time != m_preTriggerTime && heldRefuses()) {
        emit preTriggerTimeChanged();
        return;
    }
    // Only the options that the storage time allows.
    if (!validPretrigger(time) || time == m_preTriggerTime
        || (time != PRETRIGGER_OFF && !m_pretrigTimeEn[time]))
        return;
    m_preTriggerTime = time;
    store()->setDataLogger_PreTriggerTime(time);
    emit preTriggerTimeChanged();
    emit pretriggerTimeTextChanged();
}

void MeasurementDataLogger::setTriggerEnable(bool enable)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, enable] { setTriggerEnable(enable); });
    if (enable != m_triggerEnable && heldRefuses()) {
        emit triggerEnableChanged();
        return;
    }
    m_triggerEnable = enable;
    store()->setDataLogger_TriggerEnabled(enable);
    emit triggerEnableChanged();
    // Repetition needs a trigger to start the next recording, so it ends with the trigger.
    // Switching the trigger on again does not bring it back.
    if (!m_triggerEnable && m_autoRepeat) {
        m_autoRepeat = false;
        store()->setDataLogger_AutoRepeat(false);
        emit autoRepeatChanged();
    }
}

void MeasurementDataLogger::setRingBuffer(bool enable)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, enable] { setRingBuffer(enable); });
    if (enable != m_ringBuffer && heldRefuses()) {
        emit ringBufferChanged();
        return;
    }
    m_ringBuffer = enable;
    store()->setDataLogger_RingBuffer(enable);
    emit ringBufferChanged();
    // Ring memory and repetition exclude each other, and the later choice wins: here ring memory
    // ends repetition, in setAutoRepeat() repetition ends ring memory. Each side changes the
    // other's field directly, so the two setters do not call each other.
    if (m_ringBuffer && m_autoRepeat) {
        m_autoRepeat = false;
        store()->setDataLogger_AutoRepeat(false);
        emit autoRepeatChanged();
    }
}

void MeasurementDataLogger::setAutoRepeat(bool enable)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, enable] { setAutoRepeat(enable); });
    if (enable != m_autoRepeat && heldRefuses()) {
        emit autoRepeatChanged();
        return;
    }
    // Without a trigger the request has no effect. The flag is already off in that case, because
    // setTriggerEnable() and the constructor see to it.
    if (m_triggerEnable) {
        m_autoRepeat = enable;
        store()->setDataLogger_AutoRepeat(enable);
        if (m_autoRepeat && m_ringBuffer) {
            m_ringBuffer = false;
            store()->setDataLogger_RingBuffer(false);
            emit ringBufferChanged();
        }
    }
    // Also when refused, so that a switch on the screen goes back.
    emit autoRepeatChanged();
}

void MeasurementDataLogger::setTriggerSlope(TriggerSlope slope)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, slope] { setTriggerSlope(slope); });
    if (slope != m_triggerSlope && heldRefuses()) {
        emit triggerSlopeChanged();
        return;
    }
    if (!validSlope(slope))
        return;
    m_triggerSlope = slope;
    store()->setDataLogger_TriggerSlope(slope);
    emit triggerSlopeChanged();
}

void MeasurementDataLogger::setFileName(const QString &name)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, name] { setFileName(name); });
    if (name != m_fileName && heldRefuses()) {
        emit fileNameChanged();
        return;
    }
    if (name == m_fileName)
        return;
    // A refused name is not stored; the signal makes the input field show the name still in use.
    if (!isAcceptableFileName(name)) {
        emit fileNameChanged();
        return;
    }
    m_fileName = name;
    store()->setDataLogger_FileName(name);
    emit fileNameChanged();
}

// Changes what the level's number is read as, not the number itself. The conversion is done in
// recheckTriggerLevel(), which needs the old unit for it and therefore sets the new one last.
void MeasurementDataLogger::setTriggerUnit(const QString &unit)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, unit] { setTriggerUnit(unit); });
    if (unit != m_triggerUnit && heldRefuses()) {
        emit triggerUnitChanged();
        return;
    }
    if (unit == m_triggerUnit)
        return;
    m_triggerUnit = unit;
    store()->setDataLogger_TriggerUnit(unit);
    emit triggerUnitChanged();
}

// The constructor, the setter and acceptsPropertyValue() share this rule, so a name accepted in
// one place is not refused in another. A name such as \".hidden\" or one with a tab in it is
// refused.
bool MeasurementDataLogger::isAcceptableFileName(const QString &name)
{
    // The name becomes part of the file names of automatically repeated recordings: nothing
    // that could lead out of the measurement folder or hide the file.
    return MeasurementNames::isAcceptableName(name) && !name.startsWith(QLatin1Char('.'))
           && std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool MeasurementDataLogger::parseLevelText(const QString &text, double *value)
{
    QString t = text.trimmed();
    // Both decimal signs are taken whatever the system language: \"1,5\" and \"1.5\" give 1.5.
    // Thousands separators are not: \"1.234,5\" turns into \"1.234.5\", which does not parse.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    // A caller that wants only the check may pass null. When the text is refused the target keeps
    // its old content.
    if (value)
        *value = v;
    return true;
}

void MeasurementDataLogger::setTriggerLevelText(const QString &text)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, text] { setTriggerLevelText(text); });
    if (text != m_triggerLevelText && heldRefuses()) {
        emit triggerLevelChangedText();
        return;
    }
    if (text == m_triggerLevelText)
        return;
    // Typing \"1,2345678\" keeps 1.23457 and shows \"1,23457\"; typing \"2,50\" loses nothing in
    // rounding, so the text stays as typed, with its last zero. The range is not tested here: that
    // is the work of checkTriggerLevelValue() before and recheckTriggerLevel() after.
    double value = 0;
    double kept = 0;
    if (!parseLevelText(text, &value) || !keptLevel(value, &kept)) {
        // Refused: the field shows the level that still holds.
        emit triggerLevelChangedText();
        return;
    }
    // The text shows the level kept: more digits than are kept would show another level.
    m_triggerLevelText = kept == value ? text.trimmed() : QString::number(kept, 'g', kLevelDigits);
    m_triggerLevel = kept;
    m_triggerLevelText.replace(QLatin1Char('.'), QLatin1Char(','));
    store()->setDataLogger_TriggerLevel(m_triggerLevel);
    // Typed in the unit the channel shows, as the range check takes it.
    ChannelsManager *list = channels();
    if (AbstractChannel *channel = list ? list->channelByUuid(m_triggerChannelId) : nullptr)
        setTriggerUnit(channel->unitName());
    setTriggerLevelSet(true);
    emit triggerLevelChangedText();
}

// Text derived from the channel and not a setting, so it may change while a recording is held and
// is not stored. The signal goes out only on a real change.
void MeasurementDataLogger::setTriggerInformation(const QString &text)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, text] { setTriggerInformation(text); });
    if (text == m_triggerInformation)
        return;
    m_triggerInformation = text;
    emit triggerInformationChanged();
}

void MeasurementDataLogger::setTriggerMeasInfo(const QString &text)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, text] { setTriggerMeasInfo(text); });
    if (text == m_triggerMeasInfo)
        return;
    m_triggerMeasInfo = text;
    emit triggerMeasInfoChanged();
}

void MeasurementDataLogger::setTriggerChSelected(bool selected)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, selected] { setTriggerChSelected(selected); });
    if (selected == m_triggerChSelected)
        return;
    m_triggerChSelected = selected;
    emit triggerChSelectedChanged();
}

// Tells whether a level is present. Whoever changes the level's number has to keep this flag in
// step, since the checks of range and unit skip a level that is not set.
void MeasurementDataLogger::setTriggerLevelSet(bool set)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, set] { setTriggerLevelSet(set); });
    if (set == m_triggerLevelSet)
        return;
    m_triggerLevelSet = set;
    emit triggerLevelSetChanged();
}

// Storage limits.

bool MeasurementDataLogger::storagePeriod(uint64_t *period, uint64_t *valuesPerPeriod) const
{
    // Negative counts become 0 before the conversion; as an unsigned number, -1 would turn into a
    // huge count and a storage time of nearly nothing.
    const uint64_t active = uint64_t(std::max(m_activeChannels, 0));
    const uint64_t fast = uint64_t(std::max(m_fastChannels, 0));
    switch (m_storageRate) {
    case STORAGE_RATE_1ms:
        *period = 1000;
        *valuesPerPeriod = active;
        break;
    // A fast channel is already counted once among the active ones, so nine values are added for
    // it: three active channels, one of them fast, store 3 + 9 = 12 values per 1000 microseconds.
    case STORAGE_RATE_0_1ms:
        // A fast channel stores ten values per millisecond.
        *period = 1000;
        *valuesPerPeriod = active + 9 * fast;
        break;
    default:
        if (!validRate(m_storageRate))
            return false;
        // Minimum, maximum and current value per point.
        *period = kRates[m_storageRate].us;
        *valuesPerPeriod = 3 * active;
        break;
    }
    // False with no value to store: there is no limit then, and the callers would divide by zero.
    return *valuesPerPeriod != 0;
}

uint64_t MeasurementDataLogger::maxStorageTimeMicroSeconds() const
{
    return util::callOnOwnerThread(this, [this]() -> uint64_t {
        uint64_t period = 0, values = 0;
        if (!storagePeriod(&period, &values))
            return 0;
        // The longest time is the budget divided by the values per microsecond. Four channels at 1
        // s store 12 values per 1000000 microseconds, so the result is 1000000 times the budget,
        // divided by 12. Multiplying first keeps the precision that dividing first would lose. A
        // result of 0 means that no limit could be worked out.
        return period * kStoredValueBudget / values;
    });
}

void MeasurementDataLogger::updateStorageLimits(int activeChannels, int fastChannels)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [=] { updateStorageLimits(activeChannels, fastChannels); });
    // Follows the channels present, also while a recording is held.
    const heldconfiguration::ProgramChange own;
    // Set before the rate may change below, because setStorageRate() passes these two fields back
    // into this method.
    m_activeChannels = activeChannels;
    m_fastChannels = fastChannels;

    // The fastest rate falls back to 1 ms when the last fast channel goes. The nested call finds 1
    // ms as the rate and takes the other branch, so the recursion ends after one round.
    if (m_storageRate == STORAGE_RATE_0_1ms && fastChannels == 0) {
        m_storageRateEn[STORAGE_RATE_0_1ms] = false;
        setStorageRate(STORAGE_RATE_1ms); // runs these limits again for the new rate
    } else {
        m_storageRateEn[STORAGE_RATE_0_1ms] = fastChannels != 0;
    }
    applyStorageBudget();
}

void MeasurementDataLogger::checkStorageBudget()
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this] { checkStorageBudget(); });
    // Asks the manager for fresh counts, as channels may have been switched since the last update.
    // Without a manager the last known counts are used.
    if (ChannelsManager *list = channels())
        updateStorageLimits(list->numberOfActiveChannels(), list->fastChannelCount());
    else
        applyStorageBudget();
}

void MeasurementDataLogger::applyStorageBudget()
{
    uint64_t period = 0, values = 0;
    // With nothing to store the flags and times stay as they are; they are worked out when a
    // channel becomes active.
    if (!storagePeriod(&period, &values))
        return;
    const uint64_t maximum = period * kStoredValueBudget / values;
    if (updateStorageTimeOptions(period, maximum))
        information(tr("Aktualisierung der Speicherzeit auf ") + optionText(m_storageTime), 3);
    // Comes after the storage time, which may just have been shortened, and runs even when that
    // stayed the same. Each adjustment is announced on its own, so one change of rate can give two
    // messages.
    if (limitPreTriggerTime(m_storageTime))
        information(tr("Aktualisierung der Pre-Triggerzeit auf ") + optionText(m_preTriggerTime), 2);
}

bool MeasurementDataLogger::updateStorageTimeOptions(uint64_t rate, uint64_t maximum)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [=] { return updateStorageTimeOptions(rate, maximum); });
    // The time on entry is kept for two uses: the comparison with the rate below and the return
    // value, which tells the caller whether to announce a change.
    const StorageTime entry = m_storageTime;
    const uint64_t entryUs = microSeconds(entry);

    // Searches from the longest option down for the first within the budget. With a maximum of 400
    // s, a chosen 10 min becomes 5 min. If even 10 s is too long, 10 s remains, as the list has
    // nothing shorter.
    if (entryUs >= maximum) {
        StorageTime below = STORAGE_TIME_10s;
        for (int i = kTimeCount - 1; i >= 0; --i) {
            if (kTimes[i].us <= maximum) {
                below = StorageTime(i);
                break;
            }
        }
        m_storageTime = below;
    }
    // A recording must last longer than one storage interval. At a rate of 30 s a storage time of
    // 10 s is raised to 1 min. This step comes second, so it overrides the choice made for the
    // budget.
    if (rate >= entryUs)
        m_storageTime = shortestTimeAbove(m_storageRate);

    // The shortest time is tested against the rate alone: it is the fallback when the budget
    // allows no other, and so has to stay on offer.
    m_storageTimeEn[STORAGE_TIME_10s] = rate < kTimes[STORAGE_TIME_10s].us;
    for (int i = STORAGE_TIME_30s; i < kTimeCount; ++i)
        m_storageTimeEn[i] = maximum >= kTimes[i].us && rate < kTimes[i].us;

    // Sent on each run, even if the storage time is unchanged, because the flags just set may
    // differ. The texts follow since they are read from the same fields.
    emit storageTimeChanged();
    emitStorageTimeFlags();
    emit storageRateTextChanged();
    emit storageTimeTextChanged();
    emit pretriggerTimeTextChanged();
    return m_storageTime != entry;
}

// Each time option has its own signal, eleven in all like the table. An option added to the table
// needs one here too, or its control would not notice when it is enabled or disabled.
void MeasurementDataLogger::emitStorageTimeFlags()
{
    emit storageTimeEn_10sChanged();
    emit storageTimeEn_30sChanged();
    emit storageTimeEn_1minChanged();
    emit storageTimeEn_5minChanged();
    emit storageTimeEn_10minChanged();
    emit storageTimeEn_30minChanged();
    emit storageTimeEn_1hChanged();
    emit storageTimeEn_12hChanged();
    emit storageTimeEn_24hChanged();
    emit storageTimeEn_3dChanged();
    emit storageTimeEn_7dChanged();
}

bool MeasurementDataLogger::limitPreTriggerTime(StorageTime time)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [=] { return limitPreTriggerTime(time); });
    if (!validTime(time))
        return false;
    // For a storage time of 5 min the longest is 1 min: the flags from 5 s to 1 min are set, those
    // for 10 min and 30 min cleared. The loop leaves out OFF, which is allowed with any storage
    // time.
    const PretriggerTime longest = longestPretrigger(time);
    for (int i = PRETRIGGER_5s; i < kPretriggerCount; ++i)
        m_pretrigTimeEn[i] = i <= longest;
    // Only shortens. A pre-trigger cut down here does not grow back when the storage time is
    // raised again. True tells the caller to announce the change; nothing is stored by this
    // method.
    if (m_preTriggerTime > longest && validPretrigger(m_preTriggerTime)) {
        m_preTriggerTime = longest;
        emit preTriggerTimeChanged();
        emit pretriggerTimeTextChanged();
        return true;
    }
    return false;
}

QString MeasurementDataLogger::maxStorageTimeText() const
{
    return util::callOnOwnerThread(this, [this] {
        // Takes the longest time whose flag is set, so the text names an option the user can
        // choose and not the exact limit. With none of them set the shortest time remains.
        for (int i = STORAGE_TIME_7d; i >= STORAGE_TIME_30s; --i) {
            if (m_storageTimeEn[i])
                return optionText(StorageTime(i));
        }
        return QStringLiteral("10s");
    });
}

void MeasurementDataLogger::displayStorageTimeInfo()
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this] { displayStorageTimeInfo(); });
    information(tr("Maximale Speicherzeit ist ") + maxStorageTimeText(), 4);
}

void MeasurementDataLogger::information(const QString &text, int errorCode)
{
    emit signalPopUpMessage(text, managers::Information, false, managers::ModuleMeasurement,
                            errorCode);
}

// Trigger channel.

void MeasurementDataLogger::setTriggerChannel(const QUuid &id)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, id] { setTriggerChannel(id); });
    // Choosing the same channel again keeps level and unit and just renews the texts, in case its
    // name or description changed. It is no change of settings, so it comes before the question
    // whether a recording is held.
    if (id == m_triggerChannelId) {
        refreshTriggerInformation();
        return;
    }
    if (heldRefuses()) {
        emit triggerInformationChanged();
        return;
    }
    // A level has meaning only in the unit and range of its own channel, so it is dropped along
    // with the old one. The user or applyTrigger() has to set a new one.
    m_triggerChannelId = id;
    m_triggerLevelText.clear();
    m_triggerLevel = std::numeric_limits<double>::quiet_NaN();
    m_triggerLevelSet = false;
    // A channel chosen now replaces the one a configuration waited for.
    m_awaitedName.clear();
    ChannelsManager *list = channels();
    AbstractChannel *channel = list ? list->channelByUuid(id) : nullptr;
    m_triggerChannelName = channel ? channel->name() : QString();
    if (channel) {
        setDecimalPlaces(channel->decimalPlaces());
        // The next level is typed in the unit the channel shows now.
        setTriggerUnit(channel->unitName());
    }
    setTriggerChSelected(true);
    refreshTriggerInformation();
}

QString MeasurementDataLogger::informationOf(const AbstractChannel &channel)
{
    // Joins name and description, and leaves the separator out when there is no description, so
    // that no loose comma is shown. measInfoOf() does the same with a slash.
    const QString description = channel.description();
    return description.isEmpty() ? channel.name() : channel.name() + QStringLiteral(" , ") + description;
}

QString MeasurementDataLogger::measInfoOf(const AbstractChannel &channel)
{
    const QString description = channel.description();
    return description.isEmpty() ? channel.name() : channel.name() + QStringLiteral(" / ") + description;
}

void MeasurementDataLogger::refreshTriggerInformation()
{
    // Whoever chose the channel (a screen, the service, a template), the row names it.
    ChannelsManager *list = channels();
    const AbstractChannel *channel = list ? list->channelByUuid(m_triggerChannelId) : nullptr;
    if (!channel)
        return;
    // The name is kept apart from the channel because messages still need it once the channel has
    // gone. For the same reason a missing channel returns above without clearing anything.
    m_triggerChannelName = channel->name();
    setTriggerInformation(informationOf(*channel));
    setTriggerMeasInfo(measInfoOf(*channel));
}

QString MeasurementDataLogger::levelUnit(const AbstractChannel *channel) const
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, channel] { return levelUnit(channel); });
    double probe = 0;
    // The conversion of 0 is just a question to the channel whether it knows the unit; the
    // converted number is not used. If it does not, the level is taken to be in the unit shown.
    // The channel must not be null.
    if (!m_triggerUnit.isEmpty() && channel->fromUnit(m_triggerUnit, probe))
        return m_triggerUnit;
    return channel->unitName();
}

// For a change of the displayed unit: besides checking the level, it converts number, text and
// unit to what the channel shows now.
void MeasurementDataLogger::followChannelUnit()
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this] { followChannelUnit(); });
    recheckTriggerLevel(true);
}

// Checks without converting: a level that still fits keeps its number and unit, one that does not
// is cleared with a message.
void MeasurementDataLogger::checkTriggerLevel()
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this] { checkTriggerLevel(); });
    recheckTriggerLevel(false);
}

// The level goes from its own unit to the sensor's and from there to the unit shown: 1000 in mbar
// becomes 1 on a channel that now shows bar. With follow set, the result replaces the old level;
// otherwise it serves the range check alone.
void MeasurementDataLogger::recheckTriggerLevel(bool follow)
{
    // The level follows its channel (a unit, a range), the program's own change.
    const heldconfiguration::ProgramChange own;
    ChannelsManager *list = channels();
    AbstractChannel *channel = list ? list->channelByUuid(m_triggerChannelId) : nullptr;
    if (!channel)
        return;
    const QString shown = channel->unitName();
    if (m_triggerLevelSet && !std::isnan(m_triggerLevel)) {
        // An empty unit means that none was recorded for the level, which is then read in the unit
        // shown.
        const QString unit = m_triggerUnit.isEmpty() ? shown : m_triggerUnit;
        // Same level, now in the unit the channel shows. A unit the channel cannot show any
        // more (another quantity or custom unit) leaves a number that means nothing there.
        double v = m_triggerLevel;
        const bool converted = unit == shown || (channel->fromUnit(unit, v) && channel->toUnit(shown, v));
        // Kept as a typed level is: its six digits, which the page shows and the trigger uses.
        if (converted && unit != shown && !keptInside(*channel, v, &v))
            v = std::numeric_limits<double>::infinity();
        // The infinity set above for a level that cannot be kept fails the range check here, so it
        // ends in the message about the range. The unit is set after clearing, so that the next
        // level typed is taken in the unit the user sees.
        if (!converted || !withinRange(*channel, v)) {
            clearTriggerLevel();
            setTriggerUnit(shown);
            announceCleared(converted ? tr("Der Trigger-Level von %1 liegt außerhalb des Messbereichs und wurde gelöscht").arg(channel->name())
                                      : tr("Der Trigger-Level von %1 passt nicht zu seiner Einheit und wurde gelöscht").arg(channel->name()));
            return;
        }
        if (!follow)
            return;
        if (unit != shown) {
            m_triggerLevel = v;
            m_triggerLevelText = shownLevelText(v, channel->decimalPlaces());
            store()->setDataLogger_TriggerLevel(m_triggerLevel);
            setTriggerUnit(shown);
            emit triggerLevelChangedText();
            return;
        }
    }
    // Reached without a level, or with one already in the unit shown. There is no number to
    // convert, so adopting the unit is enough.
    if (follow)
        setTriggerUnit(shown);
}

bool MeasurementDataLogger::keptInside(const AbstractChannel &channel, double level, double *kept)
{
    if (!keptLevel(level, kept))
        return false;
    // If the unrounded level is itself outside, the rounded one is passed on as it is and the
    // caller's own range check refuses it.
    if (withinRange(channel, *kept) || !withinRange(channel, level))
        return true;
    // A level at a range end whose six digits round past it: the next six digits inside.
    const double step = std::pow(10.0, std::floor(std::log10(std::abs(*kept))) - (kLevelDigits - 1));
    // With a range end of 14.50377 the level rounds to 14.5038 and lies outside. One step in the
    // sixth digit is 0.0001, which gives 14.5037, inside again. The logarithm never meets 0, since
    // a level of 0 is unchanged by rounding and has returned above.
    return keptLevel(*kept > level ? *kept - step : *kept + step, kept);
}

QString MeasurementDataLogger::shownLevelText(double kept, int decimals)
{
    // Fewer decimals would show (and a typed copy would fire at) another level; a float's
    // smallest normal number needs 45.
    QString text;
    // Starts with the decimals the channel shows and adds more until the text reads back as the
    // same number. For 0.125 and one decimal it goes on to three and gives \"0,125\", while 2 with
    // two decimals stays \"2,00\".
    for (int d = std::max(decimals, 0); d <= 45; ++d) {
        text = QString::number(kept, 'f', d);
        if (QLocale::c().toDouble(text) == kept)
            break;
    }
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

void MeasurementDataLogger::clearTriggerLevel()
{
    // Number, text and flag are reset together; channel and unit remain, so a new level can be
    // typed at once.
    m_triggerLevel = std::numeric_limits<double>::quiet_NaN();
    m_triggerLevelText.clear();
    setTriggerLevelSet(false);
    emit triggerLevelChangedText();
}

bool MeasurementDataLogger::setTriggerChannelByName(const QString &name)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, name] { return setTriggerChannelByName(name); });
    ChannelsManager *list = channels();
    if (!list)
        return false;
    bool found = false;
    // Goes through the whole list, so of several channels with the same name the last one is
    // chosen. True means that the name was found, not that the choice was accepted:
    // setTriggerChannel() may still refuse it while a recording is held.
    for (AbstractChannel *channel : list->allChannels()) {
        if (channel->name() == name) {
            setTriggerChannel(channel->uuid());
            found = true;
        }
    }
    return found;
}

void MeasurementDataLogger::setDecimalPlaces(int decimals)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, decimals] { setDecimalPlaces(decimals); });
    // The pattern has to accept unfinished input as well, hence the digit counts from 0. With two
    // decimals \"-12,34\" matches and \"12,345\" does not. A negative number of decimals counts as
    // 0, because it would not give a valid repeat count.
    m_decimalPlacesRegExpr.setPattern(QStringLiteral("[+-]?([0-9]{0,6})([.,][0-9]{0,")
                                      + QString::number(std::max(decimals, 0))
                                      + QStringLiteral("})?$"));
    emit decimalPlacesRegExprChanged();
}

void MeasurementDataLogger::updateTriggerChannelProperties()
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this] { updateTriggerChannelProperties(); });
    ChannelsManager *list = channels();
    AbstractChannel *channel = list ? list->channelByUuid(m_triggerChannelId) : nullptr;
    if (!channel)
        return;
    // The unit comes first, as it may convert or clear the level; names and texts are renewed
    // after that. Without a channel nothing happens and the information is not marked as
    // available.
    followChannelUnit();
    refreshTriggerInformation();
    m_triggerInformationAvailable = true;
    emit triggerInformationAvailableChanged();
}

bool MeasurementDataLogger::acceptsTriggerLevel(double level) const
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, level] { return acceptsTriggerLevel(level); });
    ChannelsManager *list = channels();
    AbstractChannel *channel = list ? list->channelByUuid(m_triggerChannelId) : nullptr;
    // What is checked is the level as it is kept.
    double kept = 0;
    // Rounding comes before the range check because it can push a level over the end: 14.50377 is
    // inside a range that ends there, but it would be kept as 14.5038. Without a trigger channel
    // no level is accepted.
    return channel && keptLevel(level, &kept) && withinRange(*channel, kept);
}

bool MeasurementDataLogger::keptLevel(double level, double *kept)
{
    // Six significant digits, and a float (the channel is armed with one) that carries them:
    // zero or a normal float (a smaller number would lose its digits, a larger one become
    // infinite).
    if (!std::isfinite(level))
        return false;
    // Rounds by writing the number with six digits and reading it back, so 1.2345678 gives
    // 1.23457. The result is exactly the number that the shown text stands for, which the
    // comparison in setTriggerLevelText() relies on.
    const double six = QLocale::c().toDouble(QString::number(level, 'g', kLevelDigits));
    // A float reaches from about 1.17549e-38 to 3.40282e38 with full precision: 1e-40 and 1e39 are
    // both refused, and the target then keeps its old content.
    const double size = std::abs(six);
    if (!std::isfinite(six) || (six != 0 && (size < double(std::numeric_limits<float>::min())
                                            || size > double(std::numeric_limits<float>::max()))))
        return false;
    if (kept)
        *kept = six;
    return true;
}

bool MeasurementDataLogger::withinRange(const AbstractChannel &channel, double level)
{
    // The float the channel is armed with must carry it: finite, and zero or a normal number.
    const float kept = float(level);
    if (!std::isfinite(kept) || (kept != 0 && std::abs(kept) < std::numeric_limits<float>::min()))
        return false;
    // A volume is not held to the channel's range; just the test above applies to it.
    if (UnitManager::quantityName(channel.quantity()) == QLatin1String("volume"))
        return true;
    // The level is typed in the unit the channel shows; its range is kept in the sensor's. The
    // ends are compared as floats: a level at an end converted into another unit stays there.
    const double a = channel.toDisplayUnit(channel.rangeMin());
    const double b = channel.toDisplayUnit(channel.rangeMax());
    // The smaller and the larger end are picked after the conversion, because a unit may turn
    // their order round. Both ends belong to the range.
    return kept >= float(std::min(a, b)) && kept <= float(std::max(a, b));
}

bool MeasurementDataLogger::offersUnit(const AbstractChannel &channel, const QString &unit)
{
    if (unit.isEmpty())
        return false;
    // The unit shown is accepted without a look at the option list, so a unit that is displayed
    // but not listed there can still be used.
    if (unit == channel.unitName())
        return true;
    const int quantity = channel.quantity();
    const int index = UnitManager::unitIndex(quantity, unit);
    double probe = 0;
    // The index is tested first, since a unit unknown to this quantity has none to look up. Being
    // an option is not enough: the channel must be able to convert from it too.
    return index >= 0 && UnitsSettings::isOption(quantity, index) && channel.fromUnit(unit, probe);
}

bool MeasurementDataLogger::takesStorageRate(int rate) const
{
    // 0.1 ms only with a fast channel: the setter goes on to 1 ms without one.
    return validRate(rate) && (rate != STORAGE_RATE_0_1ms || m_fastChannels != 0);
}

bool MeasurementDataLogger::takesStorageTime(int time) const
{
    if (!validTime(time))
        return false;
    // Longer than the storage rate, and within the budget of the channels recorded: the setter
    // shortens or lengthens any other time.
    const uint64_t us = kTimes[time].us;
    // Equal is not enough: at a rate of 1 min a time of 1 min is refused, and 5 min passes on to
    // the budget check.
    if (us <= microSeconds(m_storageRate))
        return false;
    uint64_t period = 0, values = 0;
    // Without active channels there is no budget to exceed, so being longer than the rate is all
    // that counts.
    if (!storagePeriod(&period, &values))
        return true;
    return us > period && us <= period * kStoredValueBudget / values;
}

bool MeasurementDataLogger::takesPreTriggerTime(int time) const
{
    return validPretrigger(time) && (time == PRETRIGGER_OFF || m_pretrigTimeEn[time]);
}

bool MeasurementDataLogger::takesTriggerUnit(const QString &unit) const
{
    // A unit the screens offer for the trigger channel; there is none without a channel. The
    // unit says what the level is in: the level read in it stays within the channel's range.
    ChannelsManager *list = channels();
    AbstractChannel *channel = list ? list->channelByUuid(m_triggerChannelId) : nullptr;
    if (!channel || !offersUnit(*channel, unit))
        return false;
    // Without a level there is no number that a new unit could move out of range.
    if (!m_triggerLevelSet || std::isnan(m_triggerLevel))
        return true;
    double v = m_triggerLevel;
    // The number stays and is only read differently. A level of 500 tried as mbar is 0.5 on a
    // channel showing bar, and that 0.5 has to lie within the range. The conversion works on a
    // copy, so asking changes nothing.
    return channel->fromUnit(unit, v) && channel->toUnit(channel->unitName(), v) && withinRange(*channel, v);
}

bool MeasurementDataLogger::acceptsPropertyValue(const QString &name, const QVariant &value) const
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, name, value] { return acceptsPropertyValue(name, value); });
    // Tells beforehand whether the setter would take the value as it is, without correcting or
    // ignoring it. A property with no rule here is accepted, so a setter that gains a new
    // condition needs a matching entry.
    if (name == QLatin1String("storageRate"))
        return takesStorageRate(value.toInt());
    if (name == QLatin1String("storageTime"))
        return takesStorageTime(value.toInt());
    if (name == QLatin1String("preTriggerTime"))
        return takesPreTriggerTime(value.toInt());
    if (name == QLatin1String("autoRepeat"))
        return !value.toBool() || m_triggerEnable;
    if (name == QLatin1String("triggerUnit"))
        return takesTriggerUnit(value.toString());
    if (name == QLatin1String("fileName"))
        return isAcceptableFileName(value.toString());
    return true;
}

bool MeasurementDataLogger::checkTriggerLevelValue(const QString &text)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, text] { return checkTriggerLevelValue(text); });
    ChannelsManager *list = channels();
    // Without a trigger channel the answer is no, but without a message, as the text itself may be
    // in order. A text that cannot be read and a level out of range give the same message. The
    // level is not set here.
    if (!list || !list->channelByUuid(m_triggerChannelId))
        return false;
    double value = 0;
    if (parseLevelText(text, &value) && acceptsTriggerLevel(value))
        return true;
    emit signalPopUpMessage(tr("Trigger-Level außerhalb des gültigen Bereichs"), managers::Error,
                            false, managers::ModuleMeasurement, 3);
    return false;
}

void MeasurementDataLogger::handleChannelRemoved(const QUuid &id)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, id] { handleChannelRemoved(id); });
    // The trigger is dropped before the signal, so receivers of onChannelRemoved() already find it
    // cleared. The signal goes out for any channel removed, not just for the trigger channel.
    dropTriggerChannel(id, &notConnectedText);
    emit onChannelRemoved(id);
}

void MeasurementDataLogger::releaseTriggerChannel(const QUuid &id)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, id] { releaseTriggerChannel(id); });
    dropTriggerChannel(id, &withoutValueText);
}

void MeasurementDataLogger::triggerChannelSwitchedOff(const QUuid &id)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, id] { triggerChannelSwitchedOff(id); });
    dropTriggerChannel(id, &switchedOffText);
}

void MeasurementDataLogger::dropTriggerChannel(const QUuid &id, QString (*why)(const QString &name))
{
    // Channels other than the trigger are ignored. The reason arrives as a function and is turned
    // into text here, because the channel's name is erased by the clearing that follows.
    if (!id.isNull() && id == m_triggerChannelId)
        dropTriggerChannel(why(m_triggerChannelName));
}

void MeasurementDataLogger::dropTriggerChannel(const QString &why)
{
    if (m_triggerChannelId.isNull())
        return;
    // Clearing comes before the message, so whoever reacts to the message sees a state without a
    // trigger. With no channel chosen the method returns above and does not warn.
    clearTriggerChannel();
    announceCleared(clearedText(why));
}

QString MeasurementDataLogger::clearedText(const QString &why)
{
    return why + QStringLiteral(". ") + tr("Der Trigger wurde gelöscht");
}

void MeasurementDataLogger::announceCleared(const QString &text)
{
    emit signalPopUpMessage(text, managers::Warning, false, managers::ModuleMeasurement, 7);
}

QString MeasurementDataLogger::switchedOffText(const QString &name)
{
    return tr("Der Triggereingang %1 ist ausgeschaltet").arg(name);
}

QString MeasurementDataLogger::withoutValueText(const QString &name)
{
    return tr("Der Triggereingang %1 hat keinen Messwert").arg(name);
}

QString MeasurementDataLogger::notConnectedText(const QString &name)
{
    return tr("Der Triggereingang %1 ist nicht angeschlossen").arg(name);
}

void MeasurementDataLogger::clearTriggerChannel()
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this] { clearTriggerChannel(); });
    // Writes the fields directly instead of through their setters. The trigger can thus be removed
    // while a recording is held, and the stored settings are not touched. A name still waited for
    // is kept; callers that want it gone clear it themselves.
    m_triggerChannelId = QUuid();
    m_triggerChannelName.clear();
    m_triggerUnit.clear();
    m_triggerLevel = std::numeric_limits<double>::quiet_NaN();
    m_triggerLevelSet = false;
    m_triggerLevelText.clear();
    setTriggerInformation(QStringLiteral("-,-"));
    setTriggerMeasInfo(QStringLiteral("- / - "));
    m_triggerInformationAvailable = false;
    // Sent whether or not a value differed, because the fields above were changed without their
    // setters.
    emit triggerInformationChanged();
    emit triggerLevelChangedText();
    emit triggerUnitChanged();
    emit triggerLevelSetChanged();
    emit decimalPlacesRegExprChanged();
    emit triggerInformationAvailableChanged();
}

void MeasurementDataLogger::checkTriggerChannel()
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this] { checkTriggerChannel(); });
    ChannelsManager *list = channels();
    if (!list || m_triggerChannelId.isNull())
        return;
    // A channel switched off is no active channel; one in error has no value to cross a level.
    bool active = false;
    // Both must hold: the channel is in the active list and its input is switched on.
    for (const AbstractChannel *channel : list->activeChannels())
        active = active || (channel->uuid() == m_triggerChannelId && channel->isIoEnabled());
    const AbstractChannel *channel = list->channelByUuid(m_triggerChannelId);
    if (active && !channel->isInErr())
        return;
    const QString &name = m_triggerChannelName;
    // The reasons are tried from the strongest down: a missing channel is reported as not
    // connected, not as switched off. The name refers to the field that is about to be cleared, so
    // the text has to be complete before the call.
    dropTriggerChannel(!channel ? notConnectedText(name) : !active ? switchedOffText(name) : withoutValueText(name));
}

void MeasurementDataLogger::applyTrigger(const QString &name, double level, const QString &unit)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [=] { applyTrigger(name, level, unit); });
    if (heldRefuses())
        return;
    ChannelsManager *list = channels();
    const auto all = list ? list->allChannels() : ChannelsManager::ChannelVector();
    const auto found = std::find_if(all.begin(), all.end(), [&name](const AbstractChannel *c) { return c && c->name() == name; });
    if (found == all.end()) {
        // The level belongs to its channel: on no other channel does it mean anything.
        clearTriggerChannel();
        m_awaitedName.clear();
        // A channel that is still expected does not cause a warning. Name, level and unit are put
        // aside, and channelAdded() applies them once it arrives. An empty name means a
        // configuration without a trigger and stays silent too.
        if (list && list->isPending(name)) {
            m_awaitedName = name;
            m_awaitedLevel = level;
            m_awaitedUnit = unit;
        } else if (!name.isEmpty()) {
            announceCleared(clearedText(notConnectedText(name)));
        }
        return;
    }
    const AbstractChannel *trigger = *found;
    // The order matters. Choosing another channel resets the level, so the channel comes first.
    // setTriggerLevelText() labels the number with the unit shown, so the saved unit can be put in
    // after it, and followChannelUnit() then converts. A level saved as 1000 mbar is first
    // labelled bar, then mbar, and ends as 1 on a channel showing bar.
    setTriggerChannel(trigger->uuid());
    setTriggerUnit(trigger->unitName());
    if (!std::isnan(level))
        setTriggerLevelText(QString::number(level, 'g', kLevelDigits));
    // The level is in the unit it was saved with: shown in the channel's unit, and kept only
    // within the channel's range.
    double probe = 0;
    if (trigger->fromUnit(unit, probe))
        setTriggerUnit(unit);
    followChannelUnit();
    // A channel left switched off, or one without a value, cannot trigger.
    checkTriggerChannel();
}

void MeasurementDataLogger::channelAdded(const QUuid &id)
{
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, id] { channelAdded(id); });
    ChannelsManager *list = channels();
    const AbstractChannel *channel = list ? list->channelByUuid(id) : nullptr;
    // Most arrivals end here: nothing is waited for, or the channel has another name. An empty
    // awaited name must not match a channel without a name, hence the separate test.
    if (m_awaitedName.isEmpty() || !channel || channel->name() != m_awaitedName)
        return;
    // The configuration's own trigger, waited for since it was applied.
    const heldconfiguration::ProgramChange own;
    // The name is taken out of the field before the call. applyTrigger() receives it by reference
    // and clears the field on its way, which would otherwise empty its own argument. It also keeps
    // a later channel with that name from applying the trigger again.
    applyTrigger(std::exchange(m_awaitedName, QString()), m_awaitedLevel, m_awaitedUnit);
}
