// The object directory's device-settings (0x8000-0x8011), measurement (0x9000, 0x9002) and
// input-configuration (0x9010-0x9049) objects. Every entry reads or writes the adapter the
// screens use, on the GUI thread (the directory marshals the call), so a write has the same
// effect as the change made on the screen.
#include "maintenance/MiddlewareObjectDirectory.h"

#include "app/DataFiletring.h"
#include "app/KeyboardSettings.h"
#include "app/UnitsSettings.h"
#include "device/PersistentSettings.h"
#include "inputs/AnalogAuxEnums.h"
#include "inputs/AnalogAuxManager.h"
#include "inputs/CalculationChannelEnums.h"
#include "inputs/CalculationChannels.h"
#include "inputs/VADCManager.h"
#include "maintenance/ObjectDirectoryAccess.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementNames.h"
#include "measurement/MeasurementWriter.h"

#include <QMetaProperty>

namespace api {

using namespace directory;

namespace {

DataFiletring *displayFiltering() { return gui<&GuiManager::displayFiltering>(); }
UnitsSettings *unitsSettings() { return gui<&GuiManager::unitsHandling>(); }
KeyboardSettings *keyboardSettings() { return gui<&GuiManager::keyboardHandling>(); }
AnalogAuxManager *auxManager() { return gui<&GuiManager::analogAuxManager>(); }
CalculationChannels *calculationChannels() { return gui<&GuiManager::calculationChannels>(); }
VADCManager *vadcManager() { return gui<&GuiManager::vadcManager>(); }

// The lengths the screens' text fields take.
constexpr int kAuxNameLength = AnalogAuxManager::kNameLength;
constexpr int kAuxCustomUnitLength = AnalogAuxManager::kCustomUnitLength;
constexpr int kCalcNameLength = 16;
constexpr int kConverterNameLength = 32;
constexpr int kConverterCustomUnitLength = 12;

// Converter objects 0x9040-0x9049 by slot: two views of the first four list entries, then the
// fifth and sixth.
constexpr int kConverterEntry[10] = {0, 1, 2, 3, 0, 1, 2, 3, 4, 5};

// A converter writer that refuses while the entry at is not present.
template <class Set>
auto whilePresent(int at, Set set)
{
    return [at, set](VADCManager &v, const auto &value) { return v.isVADCChannelEnabled(at) && set(v, value); };
}

// A directory value (a variant of its entry types) as the QVariant a property takes.
template <class Variant>
QVariant toVariant(const Variant &value)
{
    return std::visit([](const auto &x) { return QVariant::fromValue(x); }, value);
}

// The options the screens offer where the directory checks them itself (the adapters' setters
// take any number from their callers).
bool isMeasurementMethod(int method)
{
    return method == MeasurementEnums::STARTSTOP_MEASUREMENT || method == MeasurementEnums::DATALOGGER_MEASUREMENT;
}

// The AUX entries take what the input takes from its pages and from a preset.
bool isAuxInputSignal(int signal)
{
    return AnalogAuxManager::isInputSignal(signal);
}

bool isAuxUnit(int quantity)
{
    return AnalogAuxManager::isUnit(quantity);
}

// The formula page offers the six formulas; None is only the state before the first choice.
bool isFormula(int formula)
{
    return formula >= CalculationChannelEnums::Subtraction && formula < CalculationChannelEnums::None;
}

} // namespace

MiddlewareObjectDirectory::Entry MiddlewareObjectDirectory::propertyEntry(
    std::function<QObject *()> object, const QByteArray &name, Type type)
{
    auto read = [object, name, type](Value *out) {
        QObject *m = object();
        if (!m)
            return false;
        const QVariant v = m->property(name.constData());
        switch (type) {
        case Type::Int: *out = v.toInt(); break;
        case Type::Bool: *out = v.toBool(); break;
        case Type::Text: *out = v.toString(); break;
        case Type::Double: *out = v.toDouble(); break;
        }
        return true;
    };
    auto write = [object, name, read](const Value &value) {
        QObject *m = object();
        if (!m || !m->setProperty(name.constData(), toVariant(value)))
            return false;
        // Checked before: a setter that still keeps another value did not take the write.
        Value now = value;
        return read(&now) && now == value;
    };
    Entry entry = readWrite(type, read, write);
    entry.allows = [object, name](const Value &value) {
        QObject *m = object();
        return m && propertyTakes(m, name, toVariant(value));
    };
    return entry;
}

bool MiddlewareObjectDirectory::propertyTakes(QObject *object, const QByteArray &name, const QVariant &value)
{
    // An enum property takes only its enum's values: any other int would reach the setter as a
    // value its type cannot hold.
    const QMetaObject *meta = object->metaObject();
    const int at = meta->indexOfProperty(name.constData());
    if (at >= 0 && meta->property(at).isEnumType()) {
        bool isInt = false;
        const int number = value.toInt(&isInt);
        if (value.type() != QVariant::Int || !isInt || !meta->property(at).enumerator().valueToKey(number))
            return false;
    }
    // An object whose setters adjust or refuse values in some states says which it takes now.
    if (meta->indexOfMethod("acceptsPropertyValue(QString,QVariant)") < 0)
        return true;
    bool accepted = false;
    return QMetaObject::invokeMethod(object, "acceptsPropertyValue", Qt::DirectConnection,
                                     Q_RETURN_ARG(bool, accepted), Q_ARG(QString, QString::fromLatin1(name)),
                                     Q_ARG(QVariant, value))
           && accepted;
}

void MiddlewareObjectDirectory::addSettingsObjects()
{
    // 0x8000: display and energy.
    Object &display = m_objects[0x8000];
    display.entries[1] = limited(property(&backlightManager, "backlightBrightnessOption", Type::Int),
                                 &managers::BacklightManager::isBrightnessOption);
    display.entries[2] = limited(property(&backlightManager, "dimmingIntervalOption", Type::Int),
                                 &managers::BacklightManager::isDimmingOption);
    display.entries[3] = limited(property(&displayFiltering, "displayFilter", Type::Int), &DataFiletring::isOption);
    display.entries[4] = readWrite(
        Type::Bool,
        [](Value *out) {
            *out = managers::PersistentSettings::getInstance()->IdleTimePowerOff_Option();
            return true;
        },
        [](const Value &value) {
            // Stored only when it changes; the store's signal then switches the power-off.
            managers::PersistentSettings *store = managers::PersistentSettings::getInstance();
            if (store->IdleTimePowerOff_Option() != std::get<bool>(value))
                store->setIdleTimePowerOff_Option(std::get<bool>(value));
            return true;
        });

    // 0x8001: global display units.
    Object &units = m_objects[0x8001];
    const std::pair<const char *, int> unitNames[] = {
        {"pressure", AnalogAuxEnums::PRESSURE}, {"temperature", AnalogAuxEnums::TEMPERATURE},
        {"flow", AnalogAuxEnums::FLOWRATE},     {"rotationalSpeed", AnalogAuxEnums::ROTATIONALSPEED},
        {"volume", AnalogAuxEnums::VOLUME},     {"power", AnalogAuxEnums::POWER}};
    for (int i = 0; i < 6; ++i) {
        const int quantity = unitNames[i].second;
        units.entries[i + 1] = limited(property(&unitsSettings, unitNames[i].first, Type::Int),
                                       [quantity](int index) { return UnitsSettings::isOption(quantity, index); });
    }

    // 0x8002: language. Reads by sub-index; every write, whatever its sub-index, selects.
    Object &language = m_objects[0x8002];
    language.entries[1] = readOnly(Type::Int, reader(&languageUpdateList, [](LanguageUpdateList &l) {
                                       return l.selectedLanguageIndex();
                                   }));
    language.entries[2] = readOnly(Type::Text, reader(&languageUpdateList, [](LanguageUpdateList &l) {
                                       return l.languageListText();
                                   }));
    language.writeAny = std::make_shared<Entry>(readWrite(
        Type::Int, nullptr, writer(&languageUpdateList, [](LanguageUpdateList &l, const Value &value) {
            // A place outside the list (negative ones too) is refused.
            const int place = std::get<int>(value);
            if (place < 0 || place >= l.count())
                return false;
            l.selectLanguage(place);
            return true;
        })));

    // 0x8003: time and date. Texts reach the clock only in the forms its tool takes.
    Object &clock = m_objects[0x8003];
    // Any value but 0 is the 24-hour clock (a client may write 2 for it), read back as 1.
    clock.entries[1] = readWrite(
        Type::Int, reader(&timeDateSettings, [](TimeDateSettings &t) { return int(t.timeFormat()); }),
        writer(&timeDateSettings, [](TimeDateSettings &t, const Value &value) {
            t.setTimeFormat(std::get<int>(value) != 0);
            return true;
        }));
    clock.entries[2] = limited(property(&timeDateSettings, "dateFormat", Type::Int), &TimeDateSettings::isDateFormat);
    clock.entries[3] = property(&timeDateSettings, "autoSyncPC", Type::Bool);
    clock.entries[4] = readWrite(
        Type::Text, reader(&timeDateSettings, [](TimeDateSettings &t) { return t.time(); }),
        writer(&timeDateSettings, [](TimeDateSettings &t, const Value &value) {
            return t.applyDateTimeText(std::get<QString>(value));
        }));
    clock.entries[5] = readWrite(
        Type::Text, reader(&timeDateSettings, [](TimeDateSettings &t) { return t.date(); }),
        writer(&timeDateSettings, [](TimeDateSettings &t, const Value &value) {
            return t.appendCurrentTime(std::get<QString>(value));
        }));

    // 0x8004: keyboard layout; 0x8005: stop confirmation (one value each on every sub-index).
    Object &keyboard = m_objects[0x8004];
    keyboard.singleValue = true;
    keyboard.entries[0] = limited(property(&keyboardSettings, "keyboardFormat", Type::Int), &KeyboardSettings::isLayout);
    Object &stop = m_objects[0x8005];
    stop.singleValue = true;
    stop.entries[0] = property(&measurementSettings, "measurementStopEnable", Type::Bool);

    // 0x8011: reserved.
    Object &reservedObject = m_objects[0x8011];
    reservedObject.entries[1] = reserved(Type::Bool);
    reservedObject.entries[2] = fixed(Type::Int, 0);
    reservedObject.entries[3] = fixed(Type::Text, QString());
    reservedObject.entries[4] = fixed(Type::Int, 0);
    reservedObject.entries[5] = reserved(Type::Text);
}

void MiddlewareObjectDirectory::addMeasurementObjects()
{
    // 0x9000: measurement method and the longest recording.
    Object &method = m_objects[0x9000];
    method.entries[1] = limited(property(&measurementSettings, "activeMeasurement", Type::Int), &isMeasurementMethod);
    // The writer keeps no limit of zero or less hours (a recording would end at once).
    method.entries[2] = limited(readWrite(
        Type::Int, reader(&measurementWriter, [](MeasurementWriter &w) { return w.maxDurationHours(); }),
        writer(&measurementWriter, [](MeasurementWriter &w, const Value &value) {
            w.setMaxDurationHours(std::get<int>(value));
            return w.maxDurationHours() == std::get<int>(value);
        })), [](int hours) { return hours >= 1; });

    // 0x9002: data logger, in the order a row write sets them (rate before time, trigger before
    // auto repeat).
    Object &logger = m_objects[0x9002];
    const std::pair<const char *, Type> loggerProperties[] = {
        {"storageRate", Type::Int}, {"storageTime", Type::Int}, {"triggerEnable", Type::Bool},
        {"preTriggerTime", Type::Int}, {nullptr, Type::Double}, {nullptr, Type::Text},
        {"triggerUnit", Type::Text}, {"triggerSlope", Type::Int}, {"ringBuffer", Type::Bool},
        {"autoRepeat", Type::Bool}, {"fileName", Type::Text}};
    for (int i = 0; i < 11; ++i) {
        if (loggerProperties[i].first)
            logger.entries[i + 1] = property(&dataLogger, loggerProperties[i].first, loggerProperties[i].second);
    }
    logger.entries[11].maxTextLength = MeasurementNames::kMaxNameLength;
    // The level reads as it is kept: its six digits, the number the page shows.
    logger.entries[5] = readWrite(
        Type::Double, reader(&dataLogger, [](MeasurementDataLogger &d) { return d.triggerLevel(); }),
        writer(&dataLogger, [](MeasurementDataLogger &d, const Value &value) {
            d.setTriggerLevelText(QString::number(std::get<double>(value), 'g', 6));
            return true;
        }));
    // Only a level the screen takes: within the chosen trigger channel's range, none without one.
    logger.entries[5].allows = [](const Value &value) {
        const MeasurementDataLogger *d = dataLogger();
        return d && d->acceptsTriggerLevel(std::get<double>(value));
    };
    logger.entries[6] = readWrite(
        Type::Text, reader(&measurementSettings, [](MeasurementSettings &m) { return m.getTriggerChannelName(); }),
        writer(&dataLogger, [](MeasurementDataLogger &d, const Value &value) {
            return d.setTriggerChannelByName(std::get<QString>(value));
        }));
}

void MiddlewareObjectDirectory::addInputObjects()
{
    // 0x9010, 0x9011: AUX1 and AUX2.
    for (int input = 1; input <= 2; ++input) {
        Object &aux = m_objects[0x9010 + input - 1];
        const QByteArray prefix = "AUX" + QByteArray::number(input);
        auto name = [&prefix](const char *field) { return prefix + field; };
        aux.entries[1] = property(&auxManager, name("Enable"), Type::Bool);
        aux.entries[2] = textProperty(&auxManager, name("Name"), kAuxNameLength);
        aux.entries[2].accepts = [](const Value &value) { return AnalogAuxManager::isName(std::get<QString>(value)); };
        aux.entries[3] = limited(property(&auxManager, name("InputSignal"), Type::Int), &isAuxInputSignal);
        // The ranges travel through the manager's text: six significant digits in, two
        // decimals out.
        for (const auto &[subIndex, field] : {std::pair<int, const char *>{4, "MinRange"}, {5, "MaxRange"}}) {
            const QByteArray rangeName = name(field);
            const bool maximum = subIndex == 5;
            auto text = [](const Value &value) { return QString::number(std::get<double>(value), 'g', 6); };
            aux.entries[subIndex] = readWrite(
                Type::Double,
                reader(&auxManager, [rangeName](AnalogAuxManager &m) {
                    return m.property(rangeName.constData()).toString().toDouble();
                }),
                writer(&auxManager, [rangeName, text](AnalogAuxManager &m, const Value &value) {
                    return m.setProperty(rangeName.constData(), text(value));
                }));
            // Only a range the channel's counts carry, with the other end as it is.
            aux.entries[subIndex].allows = [input, maximum, text](const Value &value) {
                const AnalogAuxManager *m = auxManager();
                return m && m->takesRange(input - 1, maximum, text(value));
            };
        }
        aux.entries[6] = textProperty(&auxManager, name("CustomUnit"), kAuxCustomUnitLength);
        aux.entries[6].accepts = [](const Value &value) {
            return AnalogAuxManager::isCustomUnit(std::get<QString>(value));
        };
        aux.entries[7] = limited(property(&auxManager, name("Unit"), Type::Int), &isAuxUnit);
    }

    // 0x9030, 0x9031: CALC-1 and CALC-2. The chosen inputs are shown, not set, from here.
    for (int channel = 1; channel <= 2; ++channel) {
        Object &calc = m_objects[0x9030 + channel - 1];
        const QByteArray prefix = "calculationChannel" + QByteArray::number(channel);
        auto name = [&prefix](const char *field) { return prefix + field; };
        calc.entries[1] = property(&calculationChannels, name("Enable"), Type::Bool);
        calc.entries[2] = textProperty(&calculationChannels, name("Name"), kCalcNameLength);
        calc.entries[2].accepts = [](const Value &value) { return CalculationChannels::isName(std::get<QString>(value)); };
        calc.entries[3] = limited(property(&calculationChannels, name("Formula"), Type::Int), &isFormula);
        for (int input = 1; input <= 3; ++input) {
            calc.entries[3 + input] = keepsOnlyItsValue(property(
                &calculationChannels, prefix + "SelectedChannelInput" + QByteArray::number(input), Type::Text));
        }
    }

    // 0x9040-0x9049: converter entries; an entry that is not present (or past the list's end)
    // reads as absent and refuses writes, which it could not keep.
    for (int slot = 0; slot < 10; ++slot) {
        Object &converter = m_objects[0x9040 + slot];
        const int at = kConverterEntry[slot];
        converter.entries[1] = readOnly(
            Type::Bool, reader(&vadcManager, [at](VADCManager &v) { return v.isVADCChannelEnabled(at); }));
        converter.entries[2] = readWrite(
            Type::Text, reader(&vadcManager, [at](VADCManager &v) { return v.vadcChannelNameAt(at); }),
            writer(&vadcManager, whilePresent(at, [at](VADCManager &v, const Value &value) {
                v.setVADCChannelNameAt(at, std::get<QString>(value));
                return true;
            })));
        converter.entries[2].maxTextLength = kConverterNameLength;
        converter.entries[3] = readWrite(
            Type::Int, reader(&vadcManager, [at](VADCManager &v) { return v.vadcConfiguredSignalAt(at); }),
            writer(&vadcManager, whilePresent(at, [at](VADCManager &v, const Value &value) {
                // A code without a signal is refused, not stored.
                if (!VADCEnums::isSignalConfiguredCode(std::get<int>(value)))
                    return false;
                v.setVADCConfiguredSignalAt(at, std::get<int>(value));
                return true;
            })));
        converter.entries[4] = readWrite(
            Type::Double, reader(&vadcManager, [at](VADCManager &v) { return v.vadcMinRangeAt(at); }),
            writer(&vadcManager, whilePresent(at, [at](VADCManager &v, const Value &value) {
                v.setVADCMinRangeAt(at, std::get<double>(value));
                return true;
            })));
        // Only a range the channel's numbers carry, as the AUX ranges, with the other end as it is.
        converter.entries[4].allows = [at](const Value &value) {
            const VADCManager *v = vadcManager();
            return v && v->takesRange(at, false, std::get<double>(value));
        };
        converter.entries[5] = readWrite(
            Type::Double, reader(&vadcManager, [at](VADCManager &v) { return v.vadcMaxRangeAt(at); }),
            writer(&vadcManager, whilePresent(at, [at](VADCManager &v, const Value &value) {
                v.setVADCMaxRangeAt(at, std::get<double>(value));
                return true;
            })));
        // Only a range the channel's numbers carry, as the AUX ranges, with the other end as it is.
        converter.entries[5].allows = [at](const Value &value) {
            const VADCManager *v = vadcManager();
            return v && v->takesRange(at, true, std::get<double>(value));
        };
        converter.entries[6] = readWrite(
            Type::Text, reader(&vadcManager, [at](VADCManager &v) { return v.vadcCustomUnitAt(at); }),
            writer(&vadcManager, whilePresent(at, [at](VADCManager &v, const Value &value) {
                v.setVADCCustomUnitAt(at, std::get<QString>(value));
                return true;
            })));
        converter.entries[6].maxTextLength = kConverterCustomUnitLength;
        converter.entries[7] = readWrite(
            Type::Int, reader(&vadcManager, [at](VADCManager &v) { return v.vadcUnitAt(at); }),
            writer(&vadcManager, whilePresent(at, [at](VADCManager &v, const Value &value) {
                if (!VADCEnums::isQuantityCode(std::get<int>(value)))
                    return false;
                v.setVADCUnitAt(at, std::get<int>(value));
                return true;
            })));
        converter.entries[8] = fixed(Type::Double, 0.0);
        converter.entries[9] = fixed(Type::Double, 0.0);
    }
}

} // namespace api
