// The object directory's service, test and reserved objects (0x3000-0x6008) and its channel,
// battery and co-processor objects (0x9050-0x9090). Every accessor here runs on the GUI thread
// (see MiddlewareObjectDirectory::readEntry), where the managers it reads live.
#include "maintenance/MiddlewareObjectDirectory.h"

#include "app/BatteryManager.h"
#include "app/KeypadsManager.h"
#include "app/QtApplicationManager.h"
#include "app/SystemStateManager.h"
#include "app/TouchDisplayTest.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelAnalog.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "device/CM33PersistentSettings.h"
#include "device/SystemManager.h"
#include "maintenance/ObjectDirectoryAccess.h"

#include <QMetaObject>

#include <cmath>

namespace api {

using managers::ChannelsManager;
using managers::SensorDeviceManager;
using managers::QtApplicationManager;
using managers::SystemStateManager;
using directory::fromApplication;

namespace {

constexpr auto keypads = &fromApplication<&QtApplicationManager::keypadsManager>;
constexpr auto touchDisplayTest = &fromApplication<&QtApplicationManager::touchDisplayTest>;
constexpr auto systemStateManager = &fromApplication<&QtApplicationManager::systemStateManager>;
constexpr auto batteryManager = &fromApplication<&QtApplicationManager::batteryManager>;
constexpr auto coprocessorSettings = &fromApplication<&QtApplicationManager::cm33PersistentSettings>;

ChannelsManager *channelsManager()
{
    SensorDeviceManager *sensors = fromApplication<&QtApplicationManager::sensorDeviceManager>();
    return sensors ? sensors->channelsManager() : nullptr;
}

using WordGetter = quint16 (CM33PersistentSettings::*)() const;
using WordSetter = void (CM33PersistentSettings::*)(const quint16 &);

// A text of the battery manager ("3,85", "---") as a number; 0 when it is none.
double batteryNumber(QString text)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok); // QString reads in the C locale
    return ok ? value : 0.0;
}

// The raw input of an analog channel of the expected class, in whole millivolts toward zero;
// false for a channel of any other class, whatever its name says.
bool averageMillivolts(const AbstractChannel *channel, const QString &prefix, int *millivolts)
{
    int32_t microvolts = 0;
    if (prefix == QLatin1String("INA")) {
        const auto *analog = qobject_cast<const ChannelAnalog *>(channel);
        if (!analog)
            return false;
        microvolts = analog->averageInput();
    } else {
        const auto *aux = qobject_cast<const ChannelAnalogAux *>(channel);
        if (!aux)
            return false;
        microvolts = aux->averageInput();
    }
    *millivolts = int(microvolts / 1000);
    return true;
}

// The live description of the active channels whose name begins with prefix. Analog prefixes
// add the raw input; a channel that carries such a name without being that kind of channel (a
// calculated channel named by the user, say) is left out rather than described wrongly.
QString channelDescriptions(const QString &prefix)
{
    ChannelsManager *channels = channelsManager();
    if (!channels)
        return QString();
    const bool analog = prefix != QLatin1String("CAN");
    QString text;
    for (const AbstractChannel *channel : channels->activeChannels()) {
        const QString name = channel->name();
        if (!name.startsWith(prefix, Qt::CaseSensitive))
            continue;
        int millivolts = 0;
        if (analog && !averageMillivolts(channel, prefix, &millivolts))
            continue;
        // Without a value (in error, or before its first block) it reads "InErr", as 0x9050
        // does, never its last value or "nan".
        const double value = channel->displayValue();
        const QString valueText = channel->isInErr() || std::isnan(value) ? QStringLiteral("InErr")
                                                                          : QString::number(value, 'g', 6);
        text += name + QLatin1Char(';') + valueText + QLatin1Char(';') + channel->unitName() + QLatin1Char(';');
        if (analog)
            text += QString::number(millivolts) + QLatin1String("mV;");
    }
    return text;
}

} // namespace

void MiddlewareObjectDirectory::addServiceObjects()
{
    // The last key recorded while the service mode is on, 255 otherwise; served by all three
    // test objects.
    const auto lastKeyCode = readOnly(Type::Int, reader(keypads, [](KeypadsManager &k) {
                                          return k.lastKeyCode();
                                      }));

    // 0x3000: restart and operating mode.
    Object &service = m_objects[0x3000];
    service.entries[0] = count(3);
    Entry restart;
    restart.type = Type::Bool;
    restart.access = Write;
    // Queued: the restart sequence runs its own waits on the GUI thread, and the client gets
    // its answer before the program goes down.
    restart.write = writer(systemStateManager, [](SystemStateManager &s, const Value &value) {
        if (std::get<bool>(value))
            QMetaObject::invokeMethod(&s, &SystemStateManager::restartDevice, Qt::QueuedConnection);
        return true;
    });
    service.entries[1] = restart;
    service.entries[2] = readWrite(
        Type::Int,
        [](Value *out) {
            *out = managers::SystemManager::getInstance()->operatingMode();
            return true;
        },
        [](const Value &value) {
            managers::SystemManager::getInstance()->setOperatingMode(std::get<int>(value));
            return true;
        });
    service.entries[3] = lastKeyCode;

    // 0x3001: touch test.
    Object &touch = m_objects[0x3001];
    touch.entries[0] = count(3);
    touch.entries[1] = readWrite(
        Type::Bool, reader(touchDisplayTest, [](TouchDisplayTest &t) { return t.touchTestEnabled(); }),
        writer(touchDisplayTest, [](TouchDisplayTest &t, const Value &value) {
            t.setTouchTestEnabled(std::get<bool>(value));
            return true;
        }));
    touch.entries[2] = readOnly(
        Type::Bool, reader(touchDisplayTest, [](TouchDisplayTest &t) { return t.touchTestPassed(); }));
    touch.entries[3] = lastKeyCode;

    // 0x3002: display test; a pattern written while the test is off is accepted and ignored.
    Object &display = m_objects[0x3002];
    display.entries[0] = count(3);
    display.entries[1] = readWrite(
        Type::Bool, reader(touchDisplayTest, [](TouchDisplayTest &t) { return t.displayTestEnable(); }),
        writer(touchDisplayTest, [](TouchDisplayTest &t, const Value &value) {
            t.setDisplayTestEnable(std::get<bool>(value));
            return true;
        }));
    display.entries[2] = limited(readWrite(
        Type::Int, reader(touchDisplayTest, [](TouchDisplayTest &t) { return t.displayTestStatus(); }),
        writer(touchDisplayTest, [](TouchDisplayTest &t, const Value &value) {
            // The test keeps a pattern only while it is shown.
            if (!t.displayTestEnable())
                return false;
            t.setDisplayTestStatus(std::get<int>(value));
            return true;
        })), &TouchDisplayTest::isPattern);
    display.entries[3] = lastKeyCode;

    // 0x3004: the two co-processor words sent with the time synchronisation.
    Object &words = m_objects[0x3004];
    const std::tuple<int, WordGetter, WordSetter> syncWords[] = {
        {1, &CM33PersistentSettings::persistentWord9, &CM33PersistentSettings::setPersistentWord9},
        {2, &CM33PersistentSettings::persistentWord10, &CM33PersistentSettings::setPersistentWord10}};
    // 0 and 65535 are no value to the link: a start would put the default back.
    for (const auto &[subIndex, get, set] : syncWords)
        words.entries[subIndex] = limited(persistentWord(get, set), &CM33PersistentSettings::isSyncWord);
}

MiddlewareObjectDirectory::Entry MiddlewareObjectDirectory::persistentWord(WordGetter get,
                                                                           WordSetter set)
{
    // Unsigned 16-bit words: 0-65535 read and written, anything else refused (it would be cut).
    return limited(readWrite(
        Type::Int,
        reader(coprocessorSettings, [get](CM33PersistentSettings &c) { return int((c.*get)()); }),
        writer(coprocessorSettings, [set](CM33PersistentSettings &c, const Value &value) {
            (c.*set)(quint16(std::get<int>(value)));
            return true;
        })), [](int word) { return word >= 0 && word <= 0xFFFF; });
}

void MiddlewareObjectDirectory::addChannelDescriptionObjects()
{
    // 0x3003: the live CAN, INA and AUX channels as text.
    Object &descriptions = m_objects[0x3003];
    const std::pair<int, const char *> prefixes[] = {{1, "CAN"}, {2, "INA"}, {3, "AUX"}};
    for (const auto &[subIndex, prefix] : prefixes) {
        descriptions.entries[subIndex] = readOnly(Type::Text, [prefix = QString::fromLatin1(prefix)](Value *out) {
            *out = channelDescriptions(prefix);
            return true;
        });
    }
}

void MiddlewareObjectDirectory::addReservedObjects()
{
    struct Range
    {
        int index;
        int first;
        int last;
        Type type;
        int access;
    };
    const Range ranges[] = {
        {0x4000, 1, 6, Type::Text, ReadWrite}, {0x4000, 7, 7, Type::Text, Read},
        {0x4000, 8, 8, Type::Text, ReadWrite}, {0x4005, 1, 6, Type::Int, Read},
        {0x4005, 9, 9, Type::Int, Read},       {0x4005, 18, 21, Type::Int, Read},
        {0x4006, 1, 3, Type::Bool, ReadWrite}, {0x4007, 1, 2, Type::Bool, ReadWrite},
        {0x6000, 1, 8, Type::Text, Read},      {0x6001, 1, 1, Type::Bool, Write},
        {0x6001, 2, 3, Type::Int, ReadWrite},  {0x6006, 2, 3, Type::Bool, ReadWrite},
        {0x6007, 2, 3, Type::Bool, ReadWrite},
    };
    for (const Range &range : ranges) {
        for (int subIndex = range.first; subIndex <= range.last; ++subIndex)
            m_objects[range.index].entries[subIndex] = reserved(range.type, range.access);
    }
    // Write-only values on every sub-index.
    for (int index : {0x4008, 0x6008}) {
        Object &object = m_objects[index];
        object.singleValue = true;
        object.entries[0] = reserved(Type::Int, Write);
    }
}

void MiddlewareObjectDirectory::addChannelBatteryCoprocessorObjects()
{
    // 0x9050: one summary per channel of the list, "Channel not connected" past its end.
    Object &summaries = m_objects[0x9050];
    for (int subIndex = 1; subIndex <= 16; ++subIndex) {
        summaries.entries[subIndex] = readOnly(
            Type::Text, reader(&channelsManager, [subIndex](ChannelsManager &c) {
                return c.channelSummaryAt(subIndex - 1);
            }));
    }

    // 0x9080: battery and charger.
    Object &battery = m_objects[0x9080];
    battery.entries[1] = readOnly(
        Type::Double, reader(batteryManager, [](BatteryManager &b) { return b.signedBatteryCurrent(); }));
    battery.entries[2] = readOnly(Type::Double, reader(batteryManager, [](BatteryManager &b) {
                                      return batteryNumber(b.batteryVoltage());
                                  }));
    battery.entries[3] = readOnly(
        Type::Text, reader(batteryManager, [](BatteryManager &b) { return b.valueText(); }));
    battery.entries[4] = readOnly(Type::Double, reader(batteryManager, [](BatteryManager &b) {
                                      return batteryNumber(b.temperature());
                                  }));
    battery.entries[5] = readOnly(
        Type::Int, reader(batteryManager, [](BatteryManager &b) { return b.reservedValue(); }));
    battery.entries[6] = readOnly(
        Type::Bool, reader(batteryManager, [](BatteryManager &b) { return b.isChargeCurrentPresent(); }));
    battery.entries[7] = reserved(Type::Double, Read);
    for (int subIndex = 8; subIndex <= 11; ++subIndex)
        battery.entries[subIndex] = reserved(Type::Double, ReadWrite);
    battery.entries[12] = readOnly(
        Type::Bool, reader(batteryManager, [](BatteryManager &b) { return b.isVbusVoltagePresent(); }));
    battery.entries[13] = reserved(Type::Bool, Read);

    // 0x9081: the first eight words of the co-processor's persistent block.
    Object &words = m_objects[0x9081];
    const std::pair<WordGetter, WordSetter> blockWords[] = {
        {&CM33PersistentSettings::persistentWord0, &CM33PersistentSettings::setPersistentWord0},
        {&CM33PersistentSettings::persistentWord1, &CM33PersistentSettings::setPersistentWord1},
        {&CM33PersistentSettings::persistentWord2, &CM33PersistentSettings::setPersistentWord2},
        {&CM33PersistentSettings::persistentWord3, &CM33PersistentSettings::setPersistentWord3},
        {&CM33PersistentSettings::persistentWord4, &CM33PersistentSettings::setPersistentWord4},
        {&CM33PersistentSettings::persistentWord5, &CM33PersistentSettings::setPersistentWord5},
        {&CM33PersistentSettings::persistentWord6, &CM33PersistentSettings::setPersistentWord6}};
    int subIndex = 1;
    for (const auto &[get, set] : blockWords)
        words.entries[subIndex++] = persistentWord(get, set);
    // Words 3 and 4 are the battery manager's limits: only voltages its logic can use.
    words.entries[4] = limited(words.entries[4], &CM33PersistentSettings::isBatteryFullVoltage);
    words.entries[5] = limited(words.entries[5], &CM33PersistentSettings::isBatteryEmptyVoltage);
    words.entries[8] = readWrite(
        Type::Bool,
        reader(coprocessorSettings, [](CM33PersistentSettings &c) { return c.persistentWord7() != 0; }),
        writer(coprocessorSettings, [](CM33PersistentSettings &c, const Value &value) {
            c.setPersistentWord7(std::get<bool>(value) ? 1 : 0);
            return true;
        }));
    words.entries[9] = reserved(Type::Int, ReadWrite);
    words.entries[10] = reserved(Type::Bool, ReadWrite);

    // 0x9090: the USB supply voltage on every sub-index.
    Object &vbus = m_objects[0x9090];
    vbus.singleValue = true;
    vbus.entries[0] = readOnly(Type::Double, reader(batteryManager, [](BatteryManager &b) {
                                   return batteryNumber(b.voltageVBUS());
                               }));
}

} // namespace api
