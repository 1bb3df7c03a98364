#include "maintenance/MiddlewareObjectDirectory.h"

#include "Util/Cbor/TemplObj.h"
#include "Util/Common/FirmwareVersion.h"
#include "Util/Common/ObjectLock.h"
#include "Util/Common/OwnerThread.h"
#include "app/SystemStateManager.h"
#include "app/TouchDisplayTest.h"
#include "device/PersistentSettings.h"
#include "device/SystemManager.h"
#include "maintenance/ObjectDirectoryAccess.h"

#include <QCoreApplication>
#include <QTextCodec>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace api {

using managers::PersistentSettings;
using managers::QtApplicationManager;
using managers::SystemManager;

using namespace directory;

namespace {

using BoolNode = wrapper::TemplObj<wrapper::CBOR_NODE_BOOL, bool>;
using IntNode = wrapper::TemplObj<wrapper::CBOR_NODE_INT, long>;
using DoubleNode = wrapper::TemplObj<wrapper::CBOR_NODE_DOUBLE, double>;
using TextNode = wrapper::TemplObj<wrapper::CBOR_NODE_STRING, std::string>;

// The settings-store texts of "DeviceInfo" served by 0x2000, by sub-index; a null setter marks a
// read-only entry.
struct DeviceInfoKey
{
    int subIndex;
    QString (PersistentSettings::*get)() const;
    void (PersistentSettings::*set)(const QString &);
};

const DeviceInfoKey kDeviceInfoKeys[] = {
    {1, &PersistentSettings::DeviceInfo_ProductName, &PersistentSettings::setDeviceInfo_ProductName},
    {2, &PersistentSettings::DeviceInfo_Serial, &PersistentSettings::setDeviceInfo_Serial},
    {3, &PersistentSettings::DeviceInfo_Manufacturer, &PersistentSettings::setDeviceInfo_Manufacturer},
    {4, &PersistentSettings::DeviceInfo_ProductionDate, &PersistentSettings::setDeviceInfo_ProductionDate},
    {5, &PersistentSettings::DeviceInfo_FCC, &PersistentSettings::setDeviceInfo_FCC},
    {6, &PersistentSettings::DeviceInfo_ZYV, &PersistentSettings::setDeviceInfo_ZYV},
    {7, &PersistentSettings::DeviceInfo_CalibrationDate, &PersistentSettings::setDeviceInfo_CalibrationDate},
    {8, &PersistentSettings::DeviceInfo_FwVersion, nullptr},
    {9, &PersistentSettings::DeviceInfo_HwVersion, nullptr},
    {10, &PersistentSettings::DeviceInfo_Tester, &PersistentSettings::setDeviceInfo_Tester},
};

// The conditioning keys of "ADCActiveConditioning", group by group, three parameters each.
using ParamGetter = QString (PersistentSettings::*)() const;
const ParamGetter kConditioningGetters[5][3] = {
    {&PersistentSettings::ADC_ODUParam0, &PersistentSettings::ADC_ODUParam1,
     &PersistentSettings::ADC_ODUParam2},
    {&PersistentSettings::ADC_FREMD1_U_Param1, &PersistentSettings::ADC_FREMD1_U_Param2,
     &PersistentSettings::ADC_FREMD1_U_Param3},
    {&PersistentSettings::ADC_FREMD2_U_Param1, &PersistentSettings::ADC_FREMD2_U_Param2,
     &PersistentSettings::ADC_FREMD2_U_Param3},
    {&PersistentSettings::ADC_FREMD1_I_Param1, &PersistentSettings::ADC_FREMD1_I_Param2,
     &PersistentSettings::ADC_FREMD1_I_Param3},
    {&PersistentSettings::ADC_FREMD2_I_Param1, &PersistentSettings::ADC_FREMD2_I_Param2,
     &PersistentSettings::ADC_FREMD2_I_Param3},
};

struct CalibrationKey
{
    int subIndex;
    int (PersistentSettings::*get)() const;
    void (PersistentSettings::*set)(int);
};

const CalibrationKey kCalibrationKeys[] = {
    {16, &PersistentSettings::AnalogTempCalibration_Lin, &PersistentSettings::setAnalogTempCalibration_Lin},
    {17, &PersistentSettings::AnalogTempCalibration_Offset, &PersistentSettings::setAnalogTempCalibration_Offset},
    {18, &PersistentSettings::AnalogTempCalibration_Gain, &PersistentSettings::setAnalogTempCalibration_Gain},
};

} // namespace

MiddlewareObjectDirectory::MiddlewareObjectDirectory(QObject *parent)
    : QObject(parent)
{
    addDeviceObjects();
    addNetworkObjects();
    addUpdateObjects();
    addConditioningObjects();
    addSettingsObjects();
    addMeasurementObjects();
    addInputObjects();
    addServiceObjects();
    addChannelDescriptionObjects();
    addReservedObjects();
    addChannelBatteryCoprocessorObjects();
    holdWhileMeasuring();
}

MiddlewareObjectDirectory::~MiddlewareObjectDirectory() = default;

bool MiddlewareObjectDirectory::oemSettZyvVisible()
{
    return m_oemSettZyvVisible;
}

// --- entry kinds ------------------------------------------------------------------------------

MiddlewareObjectDirectory::Entry MiddlewareObjectDirectory::fixed(Type type, Value value)
{
    Entry entry;
    entry.type = type;
    entry.access = Read;
    entry.read = [value](Value *out) {
        *out = value;
        return true;
    };
    entry.onGuiThread = false;
    return entry;
}

MiddlewareObjectDirectory::Entry MiddlewareObjectDirectory::count(int value)
{
    return fixed(Type::Int, value);
}

MiddlewareObjectDirectory::Entry MiddlewareObjectDirectory::reserved(Type type)
{
    return reserved(type, ReadWrite);
}

MiddlewareObjectDirectory::Entry MiddlewareObjectDirectory::reserved(Type type, int access)
{
    static const Value neutral[] = {0, QString(), false, 0.0};
    Entry entry = fixed(type, neutral[int(type)]);
    entry.access = access;
    // Nothing keeps another value: only the neutral one, which a read gives, is taken.
    entry.write = [value = neutral[int(type)]](const Value &written) { return written == value; };
    return entry;
}

MiddlewareObjectDirectory::Entry MiddlewareObjectDirectory::limited(Entry entry, std::function<bool(int)> ok)
{
    // On top of what the entry took so far.
    entry.accepts = [previous = entry.accepts, ok = std::move(ok)](const Value &value) {
        return (!previous || previous(value)) && ok(std::get<int>(value));
    };
    return entry;
}

MiddlewareObjectDirectory::Entry MiddlewareObjectDirectory::keepsOnlyItsValue(Entry entry)
{
    entry.write = [read = entry.read](const Value &written) {
        Value now = written;
        return read && read(&now) && now == written;
    };
    return entry;
}

MiddlewareObjectDirectory::Entry MiddlewareObjectDirectory::readOnly(Type type,
                                                                     std::function<bool(Value *)> read)
{
    Entry entry;
    entry.type = type;
    entry.access = Read;
    entry.read = std::move(read);
    return entry;
}

MiddlewareObjectDirectory::Entry MiddlewareObjectDirectory::readWrite(
    Type type, std::function<bool(Value *)> read, std::function<bool(const Value &)> write)
{
    Entry entry = readOnly(type, std::move(read));
    entry.access = ReadWrite;
    entry.write = std::move(write);
    return entry;
}

// --- objects -----------------------------------------------------------------------------------

void MiddlewareObjectDirectory::addDeviceObjects()
{
    // 0x2000: device identity.
    Object &identity = m_objects[0x2000];
    identity.entries[0] = count(9);
    for (const DeviceInfoKey &key : kDeviceInfoKeys) {
        auto read = [get = key.get](Value *out) {
            *out = (PersistentSettings::getInstance()->*get)();
            return true;
        };
        if (!key.set) {
            identity.entries[key.subIndex] = readOnly(Type::Text, read);
            continue;
        }
        // The store reports no failure of its own: the value read back tells whether it was kept.
        auto write = [get = key.get, set = key.set](const Value &value) {
            PersistentSettings *store = PersistentSettings::getInstance();
            const QString text = std::get<QString>(value);
            (store->*set)(text);
            return (store->*get)() == text;
        };
        identity.entries[key.subIndex] = readWrite(Type::Text, read, write);
    }

    // 0x2002: operating-system information.
    Object &system = m_objects[0x2002];
    system.entries[0] = count(7);
    using SystemText = QString (SystemManager::*)() const;
    const std::pair<int, SystemText> systemTexts[] = {
        {1, &SystemManager::nodename}, {2, &SystemManager::sysname}, {3, &SystemManager::release},
        {4, &SystemManager::version}, {6, &SystemManager::architecture}};
    for (const auto &[subIndex, get] : systemTexts) {
        system.entries[subIndex] = readOnly(Type::Text, [get = get](Value *out) {
            *out = (SystemManager::getInstance()->*get)();
            return true;
        });
    }
    system.entries[5] = fixed(Type::Text, QString::fromLatin1(FIRMWARE_VERSION));

    // 0x2050: local date and time. Only the forms the clock tool takes are passed on.
    m_objects[0x2050].entries[1] = readWrite(
        Type::Text, reader(&timeDateSettings, [](TimeDateSettings &t) { return t.getTimeDateDiagnoseTool(); }),
        writer(&timeDateSettings, [](TimeDateSettings &t, const Value &value) {
            const QString text = std::get<QString>(value);
            if (!TimeDateSettings::isAcceptedDateTimeText(text))
                return false;
            t.setTimeDateDiagnoseTool(text);
            return true;
        }));

    // 0x2070: display brightness option.
    Object &brightness = m_objects[0x2070];
    brightness.entries[0] = count(2);
    brightness.entries[1] = limited(readWrite(
        Type::Int,
        reader(&backlightManager,
               [](managers::BacklightManager &b) { return b.backlightBrightnessOption(); }),
        writer(&backlightManager, [](managers::BacklightManager &b, const Value &value) {
            b.setBacklightBrightnessOption(std::get<int>(value));
            return true;
        })), &managers::BacklightManager::isBrightnessOption);

    // 0x2071: idle time before the automatic power-off, on every sub-index.
    Object &idle = m_objects[0x2071];
    idle.singleValue = true;
    idle.entries[0] = limited(readWrite(
        Type::Int,
        [](Value *out) {
            *out = PersistentSettings::getInstance()->IdleTimePowerOff_Time();
            return true;
        },
        [](const Value &value) {
            PersistentSettings *store = PersistentSettings::getInstance();
            store->setIdleTimePowerOff_Time(std::get<int>(value));
            return store->IdleTimePowerOff_Time() == std::get<int>(value);
        }), &managers::SystemStateManager::isIdleTime);
}

void MiddlewareObjectDirectory::addNetworkObjects()
{
    // 0x2080: wired network address.
    Object &wired = m_objects[0x2080];
    wired.entries[0] = count(6);
    wired.entries[1] = readOnly(Type::Text, [](Value *out) {
        *out = SystemManager::getInstance()->getIpAdress();
        return true;
    });

    // 0x2090: Wi-Fi access point. Names and pass phrases go through the settings adapter, which
    // refuses values the access point cannot take; a refused value is reported as such.
    Object &wifi = m_objects[0x2090];
    wifi.entries[0] = count(12);
    // Whether a Wi-Fi stick is plugged is no setting: only its own state is taken.
    wifi.entries[1] = keepsOnlyItsValue(readWrite(
        Type::Bool,
        reader(&wifiManager, [](managers::WifiManager &w) { return w.isWifiDeviceConnected(); }),
        nullptr));
    using WifiText = QString (managers::WifiManager::*)() const;
    using WifiSetter = void (WiFiConnectivitySettings::*)(QString);
    const std::tuple<int, WifiText, WifiSetter> wifiTexts[] = {
        {2, &managers::WifiManager::ssid, &WiFiConnectivitySettings::setWifiSSID},
        {4, &managers::WifiManager::password, &WiFiConnectivitySettings::setWifiPassword}};
    for (const auto &[subIndex, get, set] : wifiTexts) {
        wifi.entries[subIndex] = readWrite(
            Type::Text, reader(&wifiManager, [get = get](managers::WifiManager &w) { return (w.*get)(); }),
            writer(&wifiSettings, [get = get, set = set](WiFiConnectivitySettings &w, const Value &value) {
                const QString text = std::get<QString>(value);
                (w.*set)(text);
                return w.wifiManager() && (w.wifiManager()->*get)() == text;
            }));
    }
    // What the Wi-Fi page takes; its setters refuse anything else but would answer the old value,
    // which may equal what was written. The value read is taken back as it is, so that a client
    // can write back what it read: the factory's empty name, or a pass phrase kept from an open
    // network once WPA is chosen.
    wifi.entries[2].allows = [](const Value &value) {
        const QString text = std::get<QString>(value);
        const managers::WifiManager *manager = wifiManager();
        return WiFiConnectivitySettings::isValidSsid(text) || (manager && manager->ssid() == text);
    };
    wifi.entries[4].allows = [](const Value &value) {
        const QString text = std::get<QString>(value);
        const WiFiConnectivitySettings *settings = wifiSettings();
        const managers::WifiManager *manager = wifiManager();
        return (settings && WiFiConnectivitySettings::isValidPassword(text, settings->securityType()))
               || (manager && manager->password() == text);
    };
    wifi.entries[3] = reserved(Type::Bool);
    wifi.entries[5] = reserved(Type::Bool);
    wifi.entries[6] = reserved(Type::Int);
    wifi.entries[7] = reserved(Type::Int);
    wifi.entries[8] = reserved(Type::Text);
    wifi.entries[9] = reserved(Type::Text);
    // A time-out of 0 or less would switch the access point off at once (a timer takes no
    // negative time).
    wifi.entries[10] = limited(readWrite(
        Type::Int, reader(&wifiManager, [](managers::WifiManager &w) { return w.timeoutMs(); }),
        writer(&wifiManager, [](managers::WifiManager &w, const Value &value) {
            w.setTimeoutMs(std::get<int>(value));
            return true;
        })), [](int ms) { return ms >= 1; });
    wifi.entries[11] = reserved(Type::Int);
    // Past the count, so that rows stay as they were: the access point's security as the Wi-Fi
    // page sets it (0 open, 2 WPA2 with a pass phrase).
    wifi.entries[12] = readOnly(
        Type::Int, reader(&wifiManager, [](managers::WifiManager &w) { return w.securityFormat(); }));

    // 0x2160: marker.
    Object &marker = m_objects[0x2160];
    marker.entries[0] = count(2);
    marker.entries[1] = fixed(Type::Int, 0xBAD);
}

void MiddlewareObjectDirectory::addUpdateObjects()
{
    using managers::UpdateManager;

    // 0x2161: firmware update (no count entry). Sub-index 3 searches the internal update folder
    // first. Only an update on offer is named: one declined on the firmware screen, or whose
    // stick was pulled, is no longer offered (a new search offers it again).
    Object &firmware = m_objects[0x2161];
    const auto offered = [](UpdateManager &u) {
        return u.updateFound() ? u.getNewSoftWareName() : QString();
    };
    firmware.entries[1] = readOnly(Type::Text, reader(&updateManager, offered));
    firmware.entries[3] = readOnly(Type::Text, reader(&updateManager, [offered](UpdateManager &u) {
        u.findNewestFirmwareFile(QStringLiteral("/mnt/mntuser/config/firmwareUpdate/"));
        return offered(u);
    }));
    using UpdateFlag = bool (UpdateManager::*)() const;
    using UpdateSignal = void (MiddlewareObjectDirectory::*)(bool);
    const std::tuple<int, UpdateFlag, UpdateSignal> requests[] = {
        {2, &UpdateManager::startUpdateObjectDirectoryUSBOption,
         &MiddlewareObjectDirectory::startFirmwareUpdateUSB},
        {4, &UpdateManager::startUpdateObjectDirectoryInternalOption,
         &MiddlewareObjectDirectory::startFirmwareUpdateInternal}};
    // true is taken only when the update runs: nothing on offer, or a gate that refuses (the
    // screen says which), is refused, never answered as a start that then does not come. The
    // update manager decides in the signal's call, on its own (the GUI) thread, where the write
    // runs. false asks for nothing.
    for (const auto &[subIndex, get, signal] : requests) {
        firmware.entries[subIndex] = readWrite(
            Type::Bool, reader(&updateManager, [get = get](UpdateManager &u) { return (u.*get)(); }),
            [this, signal = signal](const Value &value) {
                const bool start = std::get<bool>(value);
                UpdateManager *update = updateManager();
                if (start && (!update || !update->updateFound()
                              || update->thread() != QThread::currentThread()))
                    return false;
                emit(this->*signal)(start);
                return !start || update->updateProcessFlag();
            });
    }

    // 0x2162: language update (no count entry).
    Object &language = m_objects[0x2162];
    language.entries[1] = readOnly(
        Type::Text, reader(&languageUpdateList, [](LanguageUpdateList &l) {
            return l.findNewLanguageFromObjectDirectory();
        }));
    language.entries[2] = readWrite(
        Type::Bool, reader(&languageUpdateList, [](LanguageUpdateList &l) { return l.installRequested(); }),
        writer(&languageUpdateList, [](LanguageUpdateList &l, const Value &value) {
            l.setInstallRequested(std::get<bool>(value));
            return true;
        }));
}

void MiddlewareObjectDirectory::addConditioningObjects()
{
    // 0x2175: conditioning parameters of the analog inputs and the temperature calibration.
    Object &conditioning = m_objects[0x2175];
    conditioning.entries[0] = count(15);
    for (int group = 0; group < 5; ++group) {
        for (int param = 0; param < 3; ++param) {
            conditioning.entries[group * 3 + param + 1] = readWrite(
                Type::Int,
                [this, group, param](Value *out) {
                    int value = 0;
                    getAdcConditioningParam(group, param, value);
                    *out = value;
                    return true;
                },
                [group, param](const Value &value) {
                    return PersistentSettings::getInstance()->setActiveConditioningParam(
                        group, param, std::get<int>(value));
                });
        }
    }
    for (const CalibrationKey &key : kCalibrationKeys) {
        conditioning.entries[key.subIndex] = readWrite(
            Type::Int,
            [get = key.get](Value *out) {
                *out = (PersistentSettings::getInstance()->*get)();
                return true;
            },
            [get = key.get, set = key.set](const Value &value) {
                PersistentSettings *store = PersistentSettings::getInstance();
                (store->*set)(std::get<int>(value));
                return (store->*get)() == std::get<int>(value);
            });
    }
}

bool MiddlewareObjectDirectory::getAdcConditioningParam(int group, int param, int &out)
{
    if (group < 0 || group > 4 || param < 0 || param > 2)
        return true;
    const QString text = (PersistentSettings::getInstance()->*kConditioningGetters[group][param])();
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    out = ok ? value : 0;
    return true;
}

// What a recording stores of its channels (names, units, ranges, signals, which channels and
// how their values are formed), what its method, data logger and trigger run by, and the
// conditioning the INA and AUX inputs take at once: a change while a recording is held would
// rewrite it or leave the trigger on other values than the page shows.
void MiddlewareObjectDirectory::holdWhileMeasuring()
{
    for (auto &[index, object] : m_objects) {
        const bool whole = index == 0x8001 || index == 0x9000 || index == 0x9002 || (index >= 0x9010 && index <= 0x9049);
        for (auto &[subIndex, entry] : object.entries) {
            const bool conditioning = index == 0x2175 && subIndex >= 1 && subIndex <= 15;
            entry.heldWhileMeasuring = (whole || conditioning) && (entry.access & Write);
        }
    }
}

// --- the four operations ----------------------------------------------------------------------

const MiddlewareObjectDirectory::Entry *MiddlewareObjectDirectory::findEntry(int index,
                                                                            int subIndex) const
{
    const auto object = m_objects.find(index);
    if (object == m_objects.end())
        return nullptr;
    if (object->second.singleValue)
        return subIndex < 0 ? nullptr : &object->second.entries.begin()->second;
    const auto entry = object->second.entries.find(subIndex);
    return entry == object->second.entries.end() ? nullptr : &entry->second;
}

bool MiddlewareObjectDirectory::readEntry(const Entry &entry, Value *value)
{
    if (!entry.onGuiThread)
        return entry.read(value);
    QObject *gui = QCoreApplication::instance();
    if (!gui)
        return entry.read(value);
    return util::callOnOwnerThread(gui, [&entry, value] { return entry.read(value); });
}

bool MiddlewareObjectDirectory::writeEntry(const Entry &entry, const Value &value)
{
    // Checked, then written, in one call: nothing changes the state in between, and a value the
    // state does not allow never reaches a setter.
    auto checkedWrite = [&entry, &value] {
        if (entry.heldWhileMeasuring && measurementHoldsConfiguration())
            return false;
        return (!entry.allows || entry.allows(value)) && entry.write(value);
    };
    if (!entry.onGuiThread)
        return checkedWrite();
    QObject *gui = QCoreApplication::instance();
    if (!gui)
        return checkedWrite();
    return util::callOnOwnerThread(gui, checkedWrite);
}

std::shared_ptr<wrapper::Obj> MiddlewareObjectDirectory::getValue(int index, int subIndex)
{
    util::ObjectLock lock(this);
    const Entry *entry = findEntry(index, subIndex);
    if (!entry || !(entry->access & Read) || !entry->read)
        return nullptr;
    static const Value empty[] = {0, QString(), false, 0.0};
    Value value = empty[int(entry->type)];
    if (!readEntry(*entry, &value))
        return nullptr;
    return toNode(value);
}

bool MiddlewareObjectDirectory::setValue(int index, int subIndex, std::shared_ptr<wrapper::Obj> node)
{
    util::ObjectLock lock(this);
    const auto object = m_objects.find(index);
    const Entry *entry = object != m_objects.end() && object->second.writeAny
                             ? object->second.writeAny.get()
                             : findEntry(index, subIndex);
    if (!entry || !(entry->access & Write) || !entry->write)
        return false;
    Value value;
    if (!toValue(entry->type, node, &value))
        return false;
    // No text longer than its screen field or of more than one line reaches the settings.
    if (entry->type == Type::Text && !util::TextLine::fits(std::get<QString>(value), entry->maxTextLength))
        return false;
    // No entry documents an infinite or undefined number, nor a value outside its options.
    if (entry->type == Type::Double && !std::isfinite(std::get<double>(value)))
        return false;
    if (entry->accepts && !entry->accepts(value))
        return false;
    return writeEntry(*entry, value);
}

std::shared_ptr<wrapper::List> MiddlewareObjectDirectory::getRow(int index)
{
    util::ObjectLock lock(this);
    const std::shared_ptr<wrapper::Obj> countNode = getValue(index, 0);
    // A single-value object of another type than int gives no count.
    if (!countNode || countNode->getCode() != wrapper::CBOR_NODE_INT)
        return nullptr;
    auto row = std::make_shared<wrapper::List>();
    const long countValue = static_cast<IntNode &>(*countNode).value;
    const long count = std::min<long>(countValue, kMaxRowLength + 1L);
    const auto object = m_objects.find(index);
    const bool singleValue = object != m_objects.end() && object->second.singleValue;
    for (long i = 1; i < count; ++i) {
        // Every sub-index of a single-value object answers the value already read.
        std::shared_ptr<wrapper::Obj> value =
            singleValue ? toNode(Value(int(countValue))) : getValue(index, int(i));
        if (value)
            row->add(value);
    }
    return row;
}

bool MiddlewareObjectDirectory::setRow(int index, std::shared_ptr<wrapper::List> row)
{
    util::ObjectLock lock(this);
    if (!row)
        return false;
    int subIndex = 1;
    for (const std::shared_ptr<wrapper::Obj> &element : row->children) {
        if (!setValue(index, subIndex++, element))
            return false;
    }
    return true;
}

void MiddlewareObjectDirectory::stopTouchTest()
{
    util::ObjectLock lock(this);
    QtApplicationManager *app = application();
    if (!app || !app->touchDisplayTest())
        return;
    TouchDisplayTest *test = app->touchDisplayTest();
    util::callOnOwnerThread(test, [test] { test->setProperty("touchTestEnabled", false); });
}

void MiddlewareObjectDirectory::endServiceMode()
{
    util::ObjectLock lock(this);
    SystemManager *system = SystemManager::getInstance();
    if (system->operatingMode() != 0)
        system->setOperatingMode(0);
}

// --- values and nodes --------------------------------------------------------------------------

bool MiddlewareObjectDirectory::toValue(Type type, const std::shared_ptr<wrapper::Obj> &node,
                                        Value *value)
{
    if (!node)
        return false;
    const wrapper::CborNodeCode code = node->getCode();
    switch (type) {
    case Type::Int: {
        if (code != wrapper::CBOR_NODE_INT)
            return false;
        // Entries hold 32-bit ints: a larger number is refused, never cut to another one.
        const IntNode &integer = static_cast<IntNode &>(*node);
        if (integer.outOfRange || integer.value < std::numeric_limits<int32_t>::min()
            || integer.value > std::numeric_limits<int32_t>::max())
            return false;
        *value = int(integer.value);
        return true;
    }
    case Type::Text: {
        if (code != wrapper::CBOR_NODE_STRING)
            return false;
        // Only UTF-8: invalid bytes would be kept as U+FFFD, and encoded surrogates are no text.
        const std::string &bytes = static_cast<TextNode &>(*node).value;
        if (bytes.size() > size_t(INT_MAX))
            return false;
        // Decoded as sent: the codec would drop a leading U+FEFF, and the write would be answered
        // for a text other than the one stored.
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        const QString text = QTextCodec::codecForMib(106)->toUnicode(bytes.data(), int(bytes.size()), &state);
        if (state.invalidChars != 0 || state.remainingChars != 0)
            return false;
        // A leading byte order mark is the client's encoding showing through, no part of a name,
        // and the settings store could not keep it (its JSON reading drops a U+FEFF that opens a
        // string): refused, never dropped unasked.
        if (text.startsWith(QChar(0xFEFF)))
            return false;
        *value = text;
        return true;
    }
    case Type::Bool:
        if (code != wrapper::CBOR_NODE_BOOL)
            return false;
        *value = static_cast<BoolNode &>(*node).value;
        return true;
    case Type::Double:
        if (code == wrapper::CBOR_NODE_DOUBLE)
            *value = static_cast<DoubleNode &>(*node).value;
        else if (code == wrapper::CBOR_NODE_INT && !static_cast<IntNode &>(*node).outOfRange)
            *value = double(static_cast<IntNode &>(*node).value);
        else
            return false;
        return true;
    }
    return false;
}

std::shared_ptr<wrapper::Obj> MiddlewareObjectDirectory::toNode(const Value &value)
{
    switch (value.index()) {
    case 0: return std::make_shared<IntNode>(long(std::get<int>(value)));
    case 1: return std::make_shared<TextNode>(std::get<QString>(value).toStdString());
    case 2: return std::make_shared<BoolNode>(std::get<bool>(value));
    default: return std::make_shared<DoubleNode>(std::get<double>(value));
    }
}

} // namespace api
