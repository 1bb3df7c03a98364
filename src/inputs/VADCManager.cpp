/*
 * Keeps the converter slots and a set of display properties that mirror the selected one. Plugging
 * a converter in loads its slot with the defaults of its input kind; unplugging only clears the
 * enabled flag. Edits reach a slot through the selection or by position, and both ways store the
 * value before announcing it, once for list models and once as the whole record. A held recording
 * blocks these edits, and a new range end must also fit the stored opposite end. initVADC sizes
 * the list for the panel, and a plug event beyond that size changes no slot.
 */
#include "inputs/VADCManager.h"
#include "measurement/MeasurementSettings.h"

#include "Util/Common/OwnerThread.h"
#include "channels/UnitManager.h"
#include "inputs/InputRange.h"

namespace {
// Answer of the text accessors for a position without a present slot; an empty text could be a
// stored value.
const QString kInvalid = QStringLiteral("Invalid");

// Six significant digits, with an exponent where needed: 5000 stays "5000", while 1234567 becomes
// "1.23457e+06".
QString rangeNumber(double value)
{
    return QString::number(value, 'g', 6);
}

// For -48, 48 and "V" this gives "-48 ... 48 V".
QString joinRange(double min, double max, const QString &unit)
{
    return rangeNumber(min) + QStringLiteral(" ... ") + rangeNumber(max) + QLatin1Char(' ') + unit;
}
} // namespace

// Every public entry below runs on the GUI thread: a call from another thread is handed there
// and waits for its result.
#define VADC_ON_OWNER_THREAD(...)                                                                  \
    if (!util::onOwnerThread(this))                                                                \
        return util::callOnOwnerThread(this, [&] { return __VA_ARGS__; });

VADCManager::VADCManager(QObject *parent)
    : QObject(parent)
{
}

QString VADCManager::vadcChannelsAvailable() const
{
    // The macro has to stand before the first access to a member: on another thread it repeats the
    // whole call on the owner thread and returns from here with that result.
    VADC_ON_OWNER_THREAD(vadcChannelsAvailable())
    return m_vadcChannelsAvailable;
}

// --- display properties -----------------------------------------------------------------------

void VADCManager::setSelectedVADCChannel(int index)
{
    VADC_ON_OWNER_THREAD(setSelectedVADCChannel(index))
    m_selectedVADCChannel = index;
    // A position outside the list shows no slot: no input kind, so no signal screen opens.
    VADCChannelDataItem r;
    if (validPosition(index)) {
        r = m_channels[index];
    } else {
        // A default record has 0 in both codes, which would read as a 5 kHz input configured for 0
        // ... 20 mA.
        r.signalInput = VADCEnums::SIGNAL_INPUT_UNIT_MAX;
        r.signalConfigured = VADCEnums::SIGNAL_CONFIGURED_None;
    }
    setVadcChannelNameAtIndex(r.channelName);
    setVadcChannelInputSignalAtIndex(configuredSignalText(r.signalConfigured));
    // measurementRangeText takes the custom unit from the selected slot, so m_selectedVADCChannel
    // must already hold the new index here.
    setVadcMeasurementRangeAtIndex(measurementRangeText(r.unit, r.minRange, r.maxRange));
    // The record keeps plain integers, and this narrows them to the enum. A slot with an
    // unrecognised input holds SIGNAL_CONFIGURED_MAX (9), which becomes SIGNAL_CONFIGURED_None
    // (8).
    setHighlightedSignal(VADCEnums::signalConfiguredTypeOf(r.signalConfigured));
    setSignalInputType(VADCEnums::signalInputTypeOf(r.signalInput));
    setVadcMinRangeatIndex(r.minRange);
    setVadcMaxRangeatIndex(r.maxRange);
    setVadcUnitAtIndex(unitText(r.unit, r.customUnit));
    setHighlightedUnit(VADCEnums::quantityTypeOf(r.unit));
    // Comes last, so its handlers find the display properties above already refreshed.
    emit selectedVADCChannelChanged();
}

void VADCManager::setCanFrontPannel(bool value)
{
    m_canFrontPannel = value;
    emit canFrontPannelChanged();
}

// This setter and the similar ones below change only what the page shows, not the slot record.
// They emit even when the value is the same, and heldRefuses depends on that to make the page drop
// a refused entry.
void VADCManager::setVadcChannelNameAtIndex(const QString &value)
{
    m_vadcChannelNameAtIndex = value;
    emit vadcChannelNameAtIndexChanged();
}

void VADCManager::setVadcChannelInputSignalAtIndex(const QString &value)
{
    m_vadcChannelInputSignalAtIndex = value;
    emit vadcChannelInputSignalAtIndexChanged();
}

void VADCManager::setVadcMeasurementRangeAtIndex(const QString &value)
{
    m_vadcMeasurementRangeAtIndex = value;
    emit vadcMeasurementRangeAtIndexChanged();
}

void VADCManager::setSignalInputType(VADCEnums::SignalInputType value)
{
    m_signalInputType = value;
    emit signalInputTypeChanged();
}

void VADCManager::setHighlightedSignal(VADCEnums::SignalConfiguredType value)
{
    m_highlightedSignal = value;
    emit highlightedSignalChanged();
}

void VADCManager::setVadcMinRangeatIndex(double value)
{
    m_vadcMinRangeatIndex = value;
    emit vadcMinRangeatIndexChanged();
}

void VADCManager::setVadcMaxRangeatIndex(double value)
{
    m_vadcMaxRangeatIndex = value;
    emit vadcMaxRangeatIndexChanged();
}

void VADCManager::setVadcUnitAtIndex(const QString &value)
{
    m_vadcUnitAtIndex = value;
    emit vadcUnitAtIndexChanged();
}

void VADCManager::setHighlightedUnit(VADCEnums::QuantityType value)
{
    // Unlike the setters above, this one stays silent when the value is unchanged.
    if (m_highlightedUnit == value)
        return;
    m_highlightedUnit = value;
    emit highlightedUnitChanged();
}

void VADCManager::setCustomUnit(const QString &value)
{
    m_customUnit = value;
    emit customUnitChanged();
}

// --- texts ------------------------------------------------------------------------------------

QString VADCManager::configuredSignalText(int code)
{
    switch (code) {
    case VADCEnums::SIGNAL_CONFIGURED_0_20mA: return QStringLiteral("0 ... 20 mA");
    case VADCEnums::SIGNAL_CONFIGURED_4_20mA: return QStringLiteral("4 ... 20 mA");
    case VADCEnums::SIGNAL_CONFIGURED_MINUS20_20mA: return QStringLiteral("-20 ... 20 mA");
    case VADCEnums::SIGNAL_CONFIGURED_0_48V: return QStringLiteral("0 ... 48V");
    case VADCEnums::SIGNAL_CONFIGURED_MINUS48_48V: return QStringLiteral("-48 ... 48V");
    case VADCEnums::SIGNAL_CONFIGURED_0_4A: return QStringLiteral("0 ... 4 A");
    case VADCEnums::SIGNAL_CONFIGURED_MINUS4_4A: return QStringLiteral("-4 ... 4 A");
    case VADCEnums::SIGNAL_CONFIGURED_0_5kHz: return QStringLiteral("0 ... 5 kHz");
    // Reached by SIGNAL_CONFIGURED_None and SIGNAL_CONFIGURED_MAX as well as by codes outside the
    // enum.
    default: return QStringLiteral("UNKNOWN");
    }
}

QString VADCManager::unitText(int quantity, const QString &customUnit)
{
    // The custom text counts only where the base name is "custom". A text left over from an
    // earlier custom unit is therefore ignored after a change to another quantity, and an empty
    // one leaves "custom" showing.
    const QString base = UnitManager::baseUnitName(quantity);
    return base == QLatin1String("custom") && !customUnit.isEmpty() ? customUnit : base;
}

// Quantity and ends come from the caller but the custom unit from the selected slot, so the result
// fits only values of that slot.
QString VADCManager::measurementRangeText(int quantity, double min, double max) const
{
    const QString custom = hasSelection() ? m_channels[m_selectedVADCChannel].customUnit : QString();
    return joinRange(min, max, unitText(quantity, custom));
}

// Indexes the list directly: callers must have checked hasSelection and stored the new value
// first.
void VADCManager::refreshRangeText()
{
    const VADCChannelDataItem &r = m_channels[m_selectedVADCChannel];
    setVadcMeasurementRangeAtIndex(measurementRangeText(r.unit, r.minRange, r.maxRange));
}

void VADCManager::refreshVADCChannelsAvailable()
{
    VADC_ON_OWNER_THREAD(refreshVADCChannelsAvailable())
    QString text;
    // With the first and third slots enabled the text is "IN-1, IN-3"; with none enabled it is
    // empty.
    for (int i = 0; i < m_channels.size(); ++i) {
        if (!m_channels[i].enabled)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        // "IN-" on every panel: the summary names the converter's inputs, not the slot labels.
        text += QStringLiteral("IN-") + QString::number(i + 1);
    }
    m_vadcChannelsAvailable = text;
    emit vadcChannelsAvailableChanged();
}

// --- the slot list ----------------------------------------------------------------------------

int VADCManager::vadcChannelCount() const
{
    VADC_ON_OWNER_THREAD(vadcChannelCount())
    return m_channels.size();
}

QVector<VADCChannelDataItem> VADCManager::vadcChannelList() const
{
    VADC_ON_OWNER_THREAD(vadcChannelList())
    return m_channels;
}

// Hands out a copy. A position outside the list gives a default record, whose enabled flag is
// false, so callers that test the flag treat it as an absent slot.
VADCChannelDataItem VADCManager::getVADCChannelAtIndex(int index)
{
    VADC_ON_OWNER_THREAD(getVADCChannelAtIndex(index))
    return validPosition(index) ? m_channels[index] : VADCChannelDataItem();
}

void VADCManager::setFrontPannelVersion(int type)
{
    VADC_ON_OWNER_THREAD(setFrontPannelVersion(type))
    m_frontPanelVariant = type;
    // The slot count and labels depend on the variant, so they are rebuilt at once, which also
    // marks every slot as absent until its converter is reported again.
    initVADC();
}

void VADCManager::initVADC()
{
    VADC_ON_OWNER_THREAD(initVADC())
    m_canFrontPannel = true;
    // Variant 0 has four slots, "IN-1" to "IN-4"; any other value has six, "CAN-1" to "CAN-6".
    const bool can = m_frontPanelVariant != 0;
    // Slots that survive the resize keep their name, range, unit and id. Only the label and the
    // enabled flag are set anew below.
    m_channels.resize(can ? 6 : 4);
    const QString prefix = can ? QStringLiteral("CAN-") : QStringLiteral("IN-");
    for (int i = 0; i < m_channels.size(); ++i) {
        m_channels[i].channelDescriptor = prefix + QString::number(i + 1);
        m_channels[i].enabled = false;
    }
}

// Loads the defaults of the reported input kind over the range, unit and configured signal, so
// earlier edits of these do not survive a new report. The slot's own channelName and customUnit
// stay; the channelName argument only decides the label.
void VADCManager::onNewChannelAvailable(int sensorIndex, QUuid id, int inputSignal, const QString &channelName)
{
    VADC_ON_OWNER_THREAD(onNewChannelAvailable(sensorIndex, id, inputSignal, channelName))
    emit beginResetModel();
    // Sensor numbers start at 1 and list positions at 0, so sensor 3 fills m_channels[2]. The
    // reset pair around this block is emitted even when the number fits no slot.
    if (sensorIndex >= 1 && sensorIndex <= m_channels.size()) {
        VADCChannelDataItem &r = m_channels[sensorIndex - 1];
        // The CAN panels' slots are labelled "CAN-", yet a converter on IN-1 measures as INA-1:
        // the list names the input it is plugged on.
        if (channelName.startsWith(QLatin1String("INA-")))
            r.channelDescriptor = QStringLiteral("IN-") + QString::number(sensorIndex);
        // onChannelGone and updateVADCDescription find the slot again by this id.
        r.channelId = id;
        r.signalInput = inputSignal;
        // Adds a row to VADCDataModel, which counts enabled slots live; that is why it happens
        // inside the reset.
        r.enabled = true;
        using namespace VADCEnums;
        switch (inputSignal) {
        case SIGNAL_INPUT_5kHz:
            r.minRange = 0;
            // The 5 kHz of the signal label, written in hertz.
            r.maxRange = 5000;
            r.unit = FREQUENCY;
            r.signalConfigured = SIGNAL_CONFIGURED_0_5kHz;
            break;
        case SIGNAL_INPUT_48V:
        // An input that takes all signal kinds starts out as a voltage input.
        case SIGNAL_INPUT_All:
            r.minRange = -48;
            r.maxRange = 48;
            r.unit = VOLTAGE;
            r.signalConfigured = SIGNAL_CONFIGURED_MINUS48_48V;
            break;
        case SIGNAL_INPUT_4A:
            r.minRange = -4;
            r.maxRange = 4;
            r.unit = CURRENT;
            r.signalConfigured = SIGNAL_CONFIGURED_MINUS4_4A;
            break;
        case SIGNAL_INPUT_20mA:
            r.minRange = -20;
            r.maxRange = 20;
            r.unit = CURRENT_MA;
            r.signalConfigured = SIGNAL_CONFIGURED_MINUS20_20mA;
            break;
        // An unrecognised input still gets a range with two distinct ends. Its signal code lies
        // just past the named ones, so it is shown as "UNKNOWN".
        default:
            r.minRange = 0;
            r.maxRange = 100;
            r.unit = UNKNOWN;
            r.signalConfigured = SIGNAL_CONFIGURED_MAX;
            break;
        }
    }
    emit endResetModel();
    // One configuration from the plug on: the channel measures in the range and unit the slot
    // shows, not in the sensor's own until the first edit.
    if (sensorIndex >= 1 && sensorIndex <= m_channels.size())
        emit vadcChannelDescriptionChanged(m_channels[sensorIndex - 1].toVariant());
    // Needs the enabled flag set above, as the summary lists only enabled slots.
    refreshVADCChannelsAvailable();
}

void VADCManager::onChannelGone(QUuid id)
{
    VADC_ON_OWNER_THREAD(onChannelGone(id))
    emit beginResetModel();
    for (VADCChannelDataItem &r : m_channels) {
        if (r.channelId == id) {
            // The record stays in place with its values, so the positions of the other slots and
            // the selected index do not shift.
            r.enabled = false;
            break;
        }
    }
    emit endResetModel();
    refreshVADCChannelsAvailable();
}

void VADCManager::updateVADCDescription(QUuid id, QString name)
{
    VADC_ON_OWNER_THREAD(updateVADCDescription(id, name))
    for (VADCChannelDataItem &r : m_channels) {
        // Matches by id alone, so a slot that is currently disabled takes the name too.
        if (r.channelId == id)
            r.channelName = name;
    }
}

void VADCManager::setIndexOfSelectedChannelByDescriptor(QString descriptor)
{
    VADC_ON_OWNER_THREAD(setIndexOfSelectedChannelByDescriptor(descriptor))
    for (int i = 0; i < m_channels.size(); ++i) {
        // The search goes on after a match, so the last slot with this label would end up
        // selected. A label that matches nothing leaves the selection as it is.
        if (m_channels[i].channelDescriptor == descriptor)
            setSelectedVADCChannel(i);
    }
}

VADCEnums::SignalInputType VADCManager::getVADCSignalInputAtIndex()
{
    VADC_ON_OWNER_THREAD(getVADCSignalInputAtIndex())
    if (!hasSelection())
        return VADCEnums::SIGNAL_INPUT_UNIT_MAX;
    // The stored code is a plain integer; one outside the enum, such as 7, comes back as
    // SIGNAL_INPUT_UNIT_MAX.
    return VADCEnums::signalInputTypeOf(m_channels[m_selectedVADCChannel].signalInput);
}

// --- edits of the selected slot ---------------------------------------------------------------

void VADCManager::announceAt(int index)
{
    // The change must already be stored: list models read the slot again on the first signal, and
    // the second carries a copy of the record. The index is not checked here.
    emit postDataChanged(index);
    emit vadcChannelDescriptionChanged(m_channels[index].toVariant());
}

// A held recording keeps its converter channels: refused with the one message, and the page
// shows again what still holds.
bool VADCManager::heldRefuses()
{
    // False lets the edit go on. True means the refusal has been dealt with, and the caller only
    // has to return. Callers test the selection or position first, so an edit without a target
    // never gets this far.
    if (!heldconfiguration::refuses())
        return false;
    // Selecting the same slot again sends its stored values through the display setters, which
    // replaces the refused entry on the page.
    if (hasSelection())
        setSelectedVADCChannel(m_selectedVADCChannel);
    return true;
}

void VADCManager::announceSelected()
{
    announceAt(m_selectedVADCChannel);
}

// The edits of the selected slot share one order: check, store in the record, announce, then
// refresh the display properties that depend on the value.
void VADCManager::setVADCChannelNameAtSelectedIndex(QString channelName)
{
    VADC_ON_OWNER_THREAD(setVADCChannelNameAtSelectedIndex(channelName))
    if (!hasSelection() || heldRefuses())
        return;
    m_channels[m_selectedVADCChannel].channelName = channelName;
    announceSelected();
    setVadcChannelNameAtIndex(m_channels[m_selectedVADCChannel].channelName);
}

void VADCManager::setVADCChannelConfiguredSignalTypeAtSelectedIndex(VADCEnums::SignalConfiguredType value)
{
    VADC_ON_OWNER_THREAD(setVADCChannelConfiguredSignalTypeAtSelectedIndex(value))
    if (!hasSelection() || heldRefuses())
        return;
    m_channels[m_selectedVADCChannel].signalConfigured = value;
    announceSelected();
    setVadcChannelInputSignalAtIndex(configuredSignalText(value));
    setHighlightedSignal(value);
}

void VADCManager::setVADCChannelMinRangeAtSelectedIndex(double value)
{
    VADC_ON_OWNER_THREAD(setVADCChannelMinRangeAtSelectedIndex(value))
    if (!hasSelection() || heldRefuses())
        return;
    // The new end is tested against the stored other end, so the order of two edits matters. Going
    // from -48 ... 48 to 48 ... 96, a minimum of 48 is refused first because the span would be 0;
    // with the maximum set to 96 before it, both are taken.
    if (!takesRange(m_selectedVADCChannel, false, value)) {
        // Refused: the page shows the end that still holds.
        emit vadcMinRangeatIndexChanged();
        return;
    }
    m_channels[m_selectedVADCChannel].minRange = value;
    announceSelected();
    // Reads both ends from the record, so it has to follow the store.
    refreshRangeText();
    setVadcMinRangeatIndex(value);
}

void VADCManager::setVADCChannelMaxRangeAtSelectedIndex(double value)
{
    VADC_ON_OWNER_THREAD(setVADCChannelMaxRangeAtSelectedIndex(value))
    if (!hasSelection() || heldRefuses())
        return;
    if (!takesRange(m_selectedVADCChannel, true, value)) {
        // Nothing has changed, but the signal makes the page read the property again and drop the
        // refused entry.
        emit vadcMaxRangeatIndexChanged();
        return;
    }
    m_channels[m_selectedVADCChannel].maxRange = value;
    announceSelected();
    refreshRangeText();
    setVadcMaxRangeatIndex(value);
}

void VADCManager::setVADCChannelUnitAtSelectedIndex(VADCEnums::QuantityType value)
{
    VADC_ON_OWNER_THREAD(setVADCChannelUnitAtSelectedIndex(value))
    if (!hasSelection() || heldRefuses())
        return;
    VADCChannelDataItem &r = m_channels[m_selectedVADCChannel];
    // customUnit is left alone, so a later return to the custom quantity brings the earlier text
    // back.
    r.unit = value;
    announceSelected();
    refreshRangeText();
    setVadcUnitAtIndex(unitText(r.unit, r.customUnit));
    setHighlightedUnit(value);
}

void VADCManager::setVADCChannelCustomUnitAtSelectedIndex(QString value)
{
    VADC_ON_OWNER_THREAD(setVADCChannelCustomUnitAtSelectedIndex(value))
    if (!hasSelection() || heldRefuses())
        return;
    VADCChannelDataItem &r = m_channels[m_selectedVADCChannel];
    // Entering a unit text also switches the quantity to custom, whatever it was before; otherwise
    // unitText would go on showing the old quantity's name.
    r.unit = VADCEnums::CUSTOM;
    r.customUnit = value;
    announceSelected();
    // The entered text as it stands, also when it is empty.
    setVadcMeasurementRangeAtIndex(joinRange(r.minRange, r.maxRange, value));
    // Bypasses unitText, so an empty entry shows as empty until the slot is selected again; from
    // then on the base name appears.
    setVadcUnitAtIndex(value);
    setHighlightedUnit(VADCEnums::CUSTOM);
    setCustomUnit(value);
}

void VADCManager::setVADCSignalInputAtSelectedIndex(int inputType)
{
    VADC_ON_OWNER_THREAD(setVADCSignalInputAtSelectedIndex(inputType))
    if (!hasSelection() || heldRefuses())
        return;
    // Only the input kind changes; range, unit and configured signal keep their values.
    m_channels[m_selectedVADCChannel].signalInput = inputType;
    announceSelected();
}

// --- slot-position accessors and setters ------------------------------------------------------

template <typename Read, typename Result>
Result VADCManager::readPresent(int index, Read read, Result absent) const
{
    // The type of absent fixes Result, and what read returns is converted to it. The record is
    // read on the owner thread, inside the repeated call.
    VADC_ON_OWNER_THREAD(readPresent(index, read, absent))
    return presentPosition(index) ? Result(read(m_channels[index])) : absent;
}

// Common path of the setters by position: change edits the record in place and the announcement
// follows, so list models and listeners see the new value. An absent slot or a held recording
// leaves the record untouched.
template <typename Change>
void VADCManager::changePresent(int index, Change change)
{
    VADC_ON_OWNER_THREAD(changePresent(index, change))
    if (!presentPosition(index) || heldRefuses())
        return;
    change(m_channels[index]);
    announceAt(index);
}

bool VADCManager::isVADCChannelEnabled(int index) const
{
    // The lambda ignores the record: being called at all already means that the slot is present.
    return readPresent(index, [](const VADCChannelDataItem &) { return true; }, false);
}

int VADCManager::vadcConfiguredSignalAt(int index) const
{
    // The cast makes Result an int, matching the stored code, instead of the enum type.
    return readPresent(index, [](const VADCChannelDataItem &r) { return r.signalConfigured; },
                       int(VADCEnums::SIGNAL_CONFIGURED_None));
}

int VADCManager::vadcUnitAt(int index) const
{
    // The 0 for an absent slot is also the code of UNKNOWN, so only isVADCChannelEnabled tells the
    // two apart.
    return readPresent(index, [](const VADCChannelDataItem &r) { return r.unit; }, 0);
}

double VADCManager::vadcMinRangeAt(int index) const
{
    // Zero is also a valid range end, so it does not prove that the slot is absent.
    return readPresent(index, [](const VADCChannelDataItem &r) { return r.minRange; }, 0.0);
}

double VADCManager::vadcMaxRangeAt(int index) const
{
    return readPresent(index, [](const VADCChannelDataItem &r) { return r.maxRange; }, 0.0);
}

QString VADCManager::vadcChannelNameAt(int index) const
{
    return readPresent(index, [](const VADCChannelDataItem &r) { return r.channelName; }, kInvalid);
}

QString VADCManager::vadcCustomUnitAt(int index) const
{
    return readPresent(index, [](const VADCChannelDataItem &r) { return r.customUnit; }, kInvalid);
}

bool VADCManager::takesRange(int index, bool maximum, double value) const
{
    VADC_ON_OWNER_THREAD(takesRange(index, maximum, value))
    if (!presentPosition(index))
        return false;
    const VADCChannelDataItem &r = m_channels[index];
    // Against a stored maximum of 48, a minimum of 47.99 passes, as its span of 0.01 exceeds 48 *
    // 1e-4 = 0.0048. A minimum of 47.996 fails with a span of 0.004.
    return maximum ? inputs::isCarriedRange(r.minRange, value) : inputs::isCarriedRange(value, r.maxRange);
}

void VADCManager::setVADCMinRangeAt(int index, double value)
{
    // A value that does not fit is dropped without a signal, unlike in the setter for the selected
    // slot. The held check follows inside changePresent, so it is reached only by values that fit.
    if (takesRange(index, false, value))
        changePresent(index, [value](VADCChannelDataItem &r) { r.minRange = value; });
}

void VADCManager::setVADCMaxRangeAt(int index, double value)
{
    if (takesRange(index, true, value))
        changePresent(index, [value](VADCChannelDataItem &r) { r.maxRange = value; });
}

void VADCManager::setVADCUnitAt(int index, int value)
{
    // The code is stored as given. When the slot is selected, the highlight narrows it through
    // quantityTypeOf, so a code of 25 would appear as NONE.
    changePresent(index, [value](VADCChannelDataItem &r) { r.unit = value; });
}

void VADCManager::setVADCConfiguredSignalAt(int index, int value)
{
    // Changes the code alone; the range and unit that came with the previous signal stay.
    changePresent(index, [value](VADCChannelDataItem &r) { r.signalConfigured = value; });
}

void VADCManager::setVADCChannelNameAt(int index, const QString &value)
{
    changePresent(index, [value](VADCChannelDataItem &r) { r.channelName = value; });
}

void VADCManager::setVADCCustomUnitAt(int index, const QString &value)
{
    // Both fields change in one step, so the single announcement carries the text together with
    // the quantity that makes it count.
    changePresent(index, [value](VADCChannelDataItem &r) {
        r.unit = VADCEnums::CUSTOM;
        r.customUnit = value;
    });
}
