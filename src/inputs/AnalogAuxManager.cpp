/*
 * Holds the settings of the two AUX inputs, decides which new values are accepted and tells pages
 * and channels about them. Setters run through edit on the owner thread, and most check the value,
 * ask heldconfiguration::refuses if it would change something, store it and emit signals. A
 * refused value usually still emits the property's signal, so that a page returns to the stored
 * value. Presets move to and from the library by saveToLibrary and loadFromLibrary. Inputs are
 * indexed 0 for AUX1 and 1 for AUX2, and the setters expect one of these two.
 */
#include "inputs/AnalogAuxManager.h"
#include "measurement/MeasurementSettings.h"
#include "inputs/InputRange.h"

#include "Util/Common/OwnerThread.h"
#include "Util/Common/TextLine.h"
#include "app/QtApplicationManager.h"
#include "app/UnitsSettings.h"
#include "inputs/AnalogAuxDataItem.h"
#include "inputs/AnalogAuxEnums.h"
#include "inputs/AnalogAuxLibraryDataList.h"

#include <QtQml>

#include <cmath>

namespace {
using Notify = void (AnalogAuxManager::*)();
// These tables are indexed by input, so one setter can serve both inputs and still emit the signal
// that belongs to the right one. The order AUX1, AUX2 must be the same in each table.
const Notify kNameChanged[2] = {&AnalogAuxManager::AUX1NameChanged, &AnalogAuxManager::AUX2NameChanged};
const Notify kUnitChanged[2] = {&AnalogAuxManager::AUX1UnitChanged, &AnalogAuxManager::AUX2UnitChanged};
const Notify kEnableChanged[2] = {&AnalogAuxManager::AUX1EnableChanged, &AnalogAuxManager::AUX2EnableChanged};
const Notify kInputSignalChanged[2] = {&AnalogAuxManager::AUX1InputSignalChanged,
                                       &AnalogAuxManager::AUX2InputSignalChanged};
const Notify kMinRangeChanged[2] = {&AnalogAuxManager::AUX1MinRangeChanged, &AnalogAuxManager::AUX2MinRangeChanged};
const Notify kMaxRangeChanged[2] = {&AnalogAuxManager::AUX1MaxRangeChanged, &AnalogAuxManager::AUX2MaxRangeChanged};
const Notify kCustomUnitChanged[2] = {&AnalogAuxManager::AUX1CustomUnitChanged,
                                      &AnalogAuxManager::AUX2CustomUnitChanged};
// The ports run against the input order: AUX1 is on port 5 and AUX2 on port 4. auxSensorCreated
// finds the input by this number.
const int kPorts[2] = {5, 4};

AuxChanelDataItem defaults(int input)
{
    AuxChanelDataItem r;
    r.port = kPorts[input];
    r.name = input == 0 ? QStringLiteral("Aux channel 1") : QStringLiteral("Aux channel 2");
    r.customUnit = QString("");
    return r;
}
} // namespace

AnalogAuxManager::AnalogAuxManager(QObject *parent)
    : QObject(parent)
{
    qmlRegisterUncreatableMetaObject(AnalogAuxEnums::staticMetaObject, "qov2.enums", 1, 0,
                                     "AnalogAuxEnums", QStringLiteral("Error: only enums"));
    qRegisterMetaType<AuxChanelDataItem>("AuxChanelDataItem");
    // The order of the two appends fixes the indices that the tables above and the setters use.
    m_inputs.append(defaults(0));
    m_inputs.append(defaults(1));
}

// Runs a whole check-and-store sequence on the owner thread, so a value cannot change between its
// check and its assignment through another edit.
template <typename F>
void AnalogAuxManager::edit(F change)
{
    util::callOnOwnerThread(this, change);
}

// Returns a copy of the complete record taken in one step. Callers that need two fields, such as
// both range ends or the unit with its custom text, therefore get values that belong together. An
// index outside the inputs gives a default record.
AuxChanelDataItem AnalogAuxManager::record(int input) const
{
    if (input < 0 || input >= m_inputs.size())
        return AuxChanelDataItem();
    return util::callOnOwnerThread(this, [=] { return m_inputs[input]; });
}

QString AnalogAuxManager::inputSignalText(int input) const
{
    return AuxChanelDataItem::signalText(inputSignal(input));
}

QString AnalogAuxManager::mesRange(int input) const
{
    const AuxChanelDataItem r = record(input);
    return AuxChanelDataItem::rangeText(r.minRange, r.maxRange);
}

QString AnalogAuxManager::unitText(int input) const
{
    const AuxChanelDataItem r = record(input);
    return AuxChanelDataItem::unitText(r.unit, r.customUnit);
}

QString AnalogAuxManager::rangeText(int input, double AuxChanelDataItem::*field) const
{
    // Two decimals at least, more where the ends would look alike.
    const AuxChanelDataItem r = record(input);
    // Both ends are formatted although one is returned, because the number of decimals depends on
    // the pair.
    const QPair<QString, QString> ends = AuxChanelDataItem::rangeEnds(r.minRange, r.maxRange, 2);
    return field == &AuxChanelDataItem::minRange ? ends.first : ends.second;
}

namespace {
// U+FEFF is the byte-order mark, which is invisible in a text, so a field starting with it is
// refused here. cleanedField removes it instead.
bool fitsField(const QString &text, int length)
{
    return util::TextLine::fits(text, length) && !text.startsWith(QChar(0xFEFF));
}

// The length limit comes last, so that leading marks which are removed anyway do not use up places
// of the text that stays.
QString cleanedField(const QString &text, int length)
{
    QString line = util::TextLine::oneLine(text, text.size());
    while (line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    return util::TextLine::oneLine(line, length);
}
} // namespace

bool AnalogAuxManager::isName(const QString &name)
{
    return fitsField(name, kNameLength);
}

bool AnalogAuxManager::isCustomUnit(const QString &unit)
{
    return fitsField(unit, kCustomUnitLength);
}

bool AnalogAuxManager::isInputSignal(int signal)
{
    return signal >= AnalogAuxEnums::SIGNAL_INPUT_TYPE_0_20mA && signal <= AnalogAuxEnums::SIGNAL_INPUT_TYPE_0_10V;
}

// CUSTOM is allowed on its own because its unit text comes from the customUnit field. Other
// quantities need at least an option 0 in UnitsSettings.
bool AnalogAuxManager::isUnit(int quantity)
{
    return quantity == AnalogAuxEnums::CUSTOM || UnitsSettings::isOption(quantity, 0);
}

// Numbers are either right or the whole preset is refused, while texts are repaired. A signal type
// of 3, for example, is refused because the codes end at 2. A refused preset is returned
// unchanged; otherwise the cleaned texts are written back into it, and the result tells whether
// they differ from what the file held.
AnalogAuxManager::Preset AnalogAuxManager::takePreset(AnalogAuxDataItem &preset)
{
    if (!isInputSignal(preset.signalInputType) || !isUnit(preset.physicalQuantity)
        || !isCarriedRange(preset.minRange, preset.maxRange))
        return Preset::Refused;
    const QString name = cleanedField(preset.name, kNameLength);
    const QString customUnit = cleanedField(preset.customUnit, kCustomUnitLength);
    const bool cleaned = name != preset.name || customUnit != preset.customUnit;
    preset.name = name;
    preset.customUnit = customUnit;
    return cleaned ? Preset::Cleaned : Preset::Taken;
}

bool AnalogAuxManager::parseRange(const QString &text, double *value)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    *value = number;
    return true;
}

bool AnalogAuxManager::isCarriedRange(double minRange, double maxRange)
{
    return inputs::isCarriedRange(minRange, maxRange);
}

// Checks the new end together with the other end as it is stored now. For a stored range of 0 to
// 10, the text "20" as maximum tests the pair 0 and 20.
bool AnalogAuxManager::takesRange(int input, bool maximum, const QString &text) const
{
    double number = 0;
    if (input < 0 || input >= m_inputs.size() || !parseRange(text, &number))
        return false;
    const AuxChanelDataItem r = record(input);
    return maximum ? isCarriedRange(r.minRange, number) : isCarriedRange(number, r.maxRange);
}

void AnalogAuxManager::setName(int input, const QString &value)
{
    takeName(input, value, false);
}

// Serves two sources. A name from the input's own pages is subject to the hold if it differs from
// the stored one; one from the channel edit page is not asked about again.
void AnalogAuxManager::takeName(int input, const QString &value, bool fromChannel)
{
    edit([=] {
        // Refused: the page shows the value that still holds, and a channel named on the
        // channel edit page goes back to it.
        // The channel edit page's name comes through its own confirm, which asks the hold.
        if (!fromChannel && value != m_inputs[input].name && heldconfiguration::refuses()) {
            emit (this->*kNameChanged[input])();
            return;
        }
        const bool taken = isName(value);
        if (taken)
            m_inputs[input].name = value;
        emit (this->*kNameChanged[input])();
        // A name from the channel edit page is answered even if it was not valid. The record then
        // still carries the old name, and this signal puts the channel back to it.
        if (taken || fromChannel)
            emit channelDescriptionChanged(m_inputs[input].toVariant());
    });
}

void AnalogAuxManager::setUnit(int input, int value)
{
    edit([=] {
        // The hold is asked only for a valid value that differs from the stored one. Writing the
        // present value again therefore passes during a hold and still emits both signals below.
        if (!isUnit(value) || (value != m_inputs[input].unit && heldconfiguration::refuses())) {
            emit (this->*kUnitChanged[input])();
            return;
        }
        m_inputs[input].unit = value;
        emit (this->*kUnitChanged[input])();
        emit unitChanged(m_inputs[input].toVariant());
    });
}

void AnalogAuxManager::setCustomUnit(int input, const QString &value)
{
    edit([=] {
        if (!isCustomUnit(value) || (value != m_inputs[input].customUnit && heldconfiguration::refuses())) {
            emit (this->*kCustomUnitChanged[input])();
            return;
        }
        m_inputs[input].customUnit = value;
        emit (this->*kCustomUnitChanged[input])();
        // Announced as a change of unit, since the displayed unit is formed from the quantity and
        // this text together.
        emit unitChanged(m_inputs[input].toVariant());
    });
}

// The member pointer selects which end is meant, and with it the table of signals and the side
// that takesRange checks.
void AnalogAuxManager::setRange(int input, double AuxChanelDataItem::*field, const QString &value)
{
    edit([=] {
        const bool maximum = field == &AuxChanelDataItem::maxRange;
        const Notify *changed = maximum ? kMaxRangeChanged : kMinRangeChanged;
        double number = 0;
        // takesRange judges the text but does not hand out the number, so parseRange runs again to
        // fetch it before it is compared and stored.
        if (!takesRange(input, maximum, value) || !parseRange(value, &number)
            || (number != m_inputs[input].*field && heldconfiguration::refuses())) {
            // Refused: the page shows the value that still holds.
            emit (this->*changed[input])();
            return;
        }
        m_inputs[input].*field = number;
        emit (this->*changed[input])();
        emit rangeChanged(m_inputs[input].toVariant());
    });
}

void AnalogAuxManager::setInputSignal(int input, int value)
{
    edit([=] {
        if (!isInputSignal(value) || (value != m_inputs[input].inputSignalType && heldconfiguration::refuses())) {
            emit (this->*kInputSignalChanged[input])();
            return;
        }
        // Goes through the record's own setter, unlike the other values, which are assigned
        // directly. loadFromLibrary also comes through here.
        m_inputs[input].setInputSignalType(value);
        emit (this->*kInputSignalChanged[input])();
        emit inputSignalChanged(m_inputs[input].toVariant());
    });
}

void AnalogAuxManager::setEnable(int input, bool value)
{
    edit([=] {
        AuxChanelDataItem &r = m_inputs[input];
        // Returns without a signal, so switching on an input that is already on does not ask for a
        // second sensor.
        if (r.enable == value)
            return;
        if (heldconfiguration::refuses()) {
            emit (this->*kEnableChanged[input])();
            return;
        }
        r.enable = value;
        r.IOEnable = true;
        emit (this->*kEnableChanged[input])();
        if (value) {
            // The request carries the record, but the new channel's id is not known yet. It
            // reaches the record through auxSensorCreated.
            emit createAnalogSensor(r.toVariant());
        } else {
            // Sent before the removal, so directly connected receivers hear of the switch-off
            // first. The id is the one auxSensorCreated stored.
            emit channelSwitchedOff(r.channelId);
            emit removeAnalogAuxSensor(r.toVariant());
        }
    });
}

void AnalogAuxManager::setIOEnable(int input, bool value)
{
    edit([=] { m_inputs[input].IOEnable = value; });
}

// Matches the input by port: a sensor on port 5 gives its id to AUX1, one on port 4 to AUX2, and
// other ports change nothing.
void AnalogAuxManager::auxSensorCreated(int port, QUuid id)
{
    edit([=] {
        for (AuxChanelDataItem &r : m_inputs) {
            if (r.port == port && (port == kPorts[0] || port == kPorts[1]))
                r.channelId = id;
        }
    });
}

void AnalogAuxManager::updateAuxDescription(int channel, QString newDescription)
{
    // Channels count from 1 here and inputs from 0, so channel 2 is input 1. Other numbers are
    // dropped before they could index m_inputs.
    if (channel != 1 && channel != 2)
        return;
    // The channel edit page names the channel itself: the input takes the name as its own
    // pages do, so that its pages and a channel made anew show it too.
    takeName(channel - 1, newDescription, true);
}

// Copies the settings that describe the measurement. The port, the on state and the channel id
// belong to the input and are not part of a preset. The marks of the new item stay false, so a
// saved preset is not selected by being saved. Success or failure is reported to the user by the
// library.
void AnalogAuxManager::saveToLibrary(int input)
{
    edit([=] {
        auto *app = managers::QtApplicationManager::fromObject(this);
        AnalogAuxLibraryDataList *library = app ? app->analogAuxLibraryDataList() : nullptr;
        if (!library)
            return;
        const AuxChanelDataItem &r = m_inputs[input];
        AnalogAuxDataItem item;
        item.name = r.name;
        item.signalInputType = r.inputSignalType;
        item.physicalQuantity = r.unit;
        item.minRange = r.minRange;
        item.maxRange = r.maxRange;
        item.customUnit = r.customUnit;
        library->handleSaveAuxChannelToLibrary(item);
    });
}

// Takes the preset marked for this input, so one has to be selected in the library beforehand.
// Without a mark, or while the configuration is held, the input stays unchanged. The preset is a
// local copy, and cleaning its texts does not alter the library's entry.
void AnalogAuxManager::loadFromLibrary(int input)
{
    edit([=] {
        auto *app = managers::QtApplicationManager::fromObject(this);
        AnalogAuxLibraryDataList *library = app ? app->analogAuxLibraryDataList() : nullptr;
        AnalogAuxDataItem preset;
        if (!library)
            return;
        const bool found = input == 0 ? library->getSelectedChannelAUX1(preset)
                                      : library->getSelectedChannelAUX2(preset);
        if (!found || heldconfiguration::refuses())
            return;
        // The file comes from a stick: its preset is taken only as the input's entries take
        // their values, and the user learns when it is not taken as it stands.
        const Preset taken = takePreset(preset);
        if (taken == Preset::Refused)
            return library->reportPreset(false);
        // The values are written directly because takePreset has checked them, with the range as a
        // pair. Through setRange each end would be tested against the other end of the old range,
        // and each step would send its own signals.
        AuxChanelDataItem &r = m_inputs[input];
        r.port = kPorts[input];
        r.name = preset.name;
        r.unit = preset.physicalQuantity;
        r.minRange = preset.minRange;
        r.maxRange = preset.maxRange;
        r.customUnit = preset.customUnit;
        // The input stays as it is: one switched off meanwhile (through the service, while the
        // library page was open) takes the preset for when it is switched on again, and no
        // page shows it on without its channel.
        r.IOEnable = true;
        r.interval = 1000;
        // Stored through its setter, which sends the signals for the input signal. channelChanged
        // follows it, so that the record it carries already holds the complete preset.
        setInputSignal(input, preset.signalInputType);
        emit channelChanged(r.toVariant());
        if (taken == Preset::Cleaned)
            library->reportPreset(true);
    });
}
