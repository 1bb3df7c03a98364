/*
 * Keeps the records of the two calculated channels and turns edits, template data and news about
 * input channels into signals that add, restart or remove a channel. A formula type fixes which
 * slots a record has; once the used slots are assigned, and a factor is set for Multiply, range
 * and quantity are derived from the inputs and a copy of the record is sent out. Lost inputs keep
 * their description in the slot, so a returning sensor can be bound again. Records are read and
 * changed on the owner thread. Formula and name reach the settings store only after
 * restoreAndKeepConfiguration has run.
 */
#include "inputs/CalculationChannels.h"
#include "measurement/MeasurementSettings.h"

#include "Util/Common/OwnerThread.h"
#include "app/QtApplicationManager.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "device/PersistentSettings.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace CalculationChannelEnums;

namespace {

// Quantity numbers as the channels report them; they filter the inputs offered for a slot and mark
// the quantity of a result.
constexpr int kPressure = 2;
constexpr int kFlowRate = 4;
constexpr int kVolume = 9;
constexpr int kPower = 10;
constexpr int kSlotCount = ChannelNumber_MAX;

// Slots a record really holds: never more than the inputs and their flags.
int slotCount(const CalcChannelMetaData &r)
{
    return std::min(r.inputs.size(), r.inputAssigned.size());
}

// A slot number outside the list counts as unused, so callers may pass a slot without checking it
// first.
bool used(const CalcChannelMetaData &r, int slot)
{
    return slot >= 0 && slot < r.usedInputs.size() && r.usedInputs[slot];
}

// Assigned means bound to a channel that is present and active. The slot's id can outlive this
// flag: checkChannelIOChanged clears the flag alone, checkChannelRemove clears both.
bool assigned(const CalcChannelMetaData &r, int slot)
{
    return slot >= 0 && slot < slotCount(r) && r.inputAssigned[slot];
}

// The first of the record's slots that holds this channel.
int slotOf(const CalcChannelMetaData &r, const QUuid &id)
{
    // A null id would match an empty slot, so callers turn null ids away before they search.
    for (int s = 0; s < slotCount(r); ++s) {
        if (r.inputs[s].id == id)
            return s;
    }
    return -1;
}

// What an input slot takes from its channel (all but the serial label).
void takeFrom(CalcInputChannel &in, const AbstractChannel *channel)
{
    // The serial label is left out because checkChannelAdded compares it to recognise a sensor;
    // assignInputChannel sets it when a channel is chosen.
    in.id = channel->uuid();
    in.name = channel->name();
    in.description = channel->description();
    in.rangeMin = channel->rangeMin();
    in.rangeMax = channel->rangeMax();
    in.fullScale = channel->fullScale();
    in.quantity = channel->quantity();
    in.samplingPeriod = channel->samplingPeriod();
    in.unit = channel->unitName();
}

bool validIndex(int index)
{
    return index >= 0 && index < ChannelCALC_MAX;
}

} // namespace

// Both CALCs start switched off and without a formula, named "CALC-1" and "CALC-2". The handle is
// kFirstHandle plus the index, so each record keeps a handle of its own whatever formula it gets.
CalculationChannels::CalculationChannels(QObject *parent)
    : QObject(parent)
    , m_records(ChannelCALC_MAX)
{
    CalcChannelMetaData::registerMetaType();
    for (int i = 0; i < ChannelCALC_MAX; ++i) {
        CalcChannelMetaData &r = m_records[i];
        r.sensorType = kSensorType;
        r.sensorHandle = kFirstHandle + i;
        r.name = QStringLiteral("CALC-%1").arg(i + 1);
        r.enable = false;
        r.IOEnable = true;
        applyFormulaType(r, None);
    }
}

void CalculationChannels::setChannelList(managers::ChannelsManager *list)
{
    m_channelList = list;
}

managers::ChannelsManager *CalculationChannels::channels() const
{
    // A list set with setChannelList goes first; otherwise the path runs from the parent
    // application through its sensor manager. The result is null when a link of that path is
    // absent, so callers must check it.
    if (m_channelList)
        return m_channelList;
    auto *app = managers::QtApplicationManager::fromObject(parent());
    managers::SensorDeviceManager *sensors = app ? app->sensorDeviceManager() : nullptr;
    return sensors ? sensors->channelsManager() : nullptr;
}

// ---- Record rules ----

void CalculationChannels::applyFormulaType(CalcChannelMetaData &r, int formulaType)
{
    // Starts the record over for a formula: Volume, with one input, gives usedInputs {true, false,
    // false} and a single empty slot. The channel id is cleared as well, so a caller that still
    // has to remove the running channel must copy the id beforehand. Name and enable are not
    // touched, which leaves switching off to the caller.
    const CalcChannelMetaData::FormulaPreset preset = CalcChannelMetaData::formulaPreset(formulaType);
    r.formulaType = formulaType;
    r.formula = preset.formula;
    r.formulaString = preset.formulaString;
    r.formulaDescription = preset.description();
    // NaN stands for "no factor yet" and keeps Multiply invalid until one is entered; 0 would
    // count as a factor.
    r.multiplicityFactor = std::numeric_limits<double>::quiet_NaN();
    r.id = QUuid();
    r.usedInputs.fill(false, kSlotCount);
    for (int s = 0; s < preset.inputCount; ++s)
        r.usedInputs[s] = true;
    r.inputs = QVector<CalcInputChannel>(preset.inputCount);
    r.inputAssigned = QVector<bool>(preset.inputCount, false);
}

bool CalculationChannels::isCalculationChannelValid(const CalcChannelMetaData &r)
{
    // Decides whether a record can be calculated: each slot the formula uses must be assigned, and
    // Multiply needs a factor too. None and unknown types are never valid, so a CALC without a
    // formula cannot be switched on.
    switch (r.formulaType) {
    case Subtraction:
    case Addition:
    case PowerOne:
    case PowerTwo:
    case Volume:
        for (int s = 0; s < kSlotCount; ++s) {
            if (used(r, s) && !assigned(r, s))
                return false;
        }
        return true;
    case Multiply:
        if (used(r, 0) && !assigned(r, 0))
            return false;
        return !std::isnan(r.multiplicityFactor);
    default:
        return false;
    }
}

void CalculationChannels::updateRangeAndUnit(CalcChannelMetaData &r)
{
    // The count comes from the formula rather than from the record, so the slot accesses below
    // stay within inputs. Assignment is not looked at here; callers check validity first.
    const int needed = CalcChannelMetaData::formulaPreset(r.formulaType).inputCount;
    if (r.inputs.size() < needed)
        return; // only complete records are derived
    const auto in = [&r](int s) -> const CalcInputChannel & { return r.inputs[s]; };
    const auto smaller = [](int64_t a, int64_t b) { return a < b ? a : b; };
    switch (r.formulaType) {
    case Subtraction:
        r.quantity = in(0).quantity;
        // The lowest difference takes the smallest first value and the largest second one. Inputs
        // 0 to 400 and 0 to 250 give -250 to 400.
        r.minRange = in(0).rangeMin - in(1).rangeMax;
        r.maxRange = in(0).rangeMax - in(1).rangeMin;
        r.minSamplingPeriod = int32_t(smaller(in(0).samplingPeriod, in(1).samplingPeriod));
        break;
    case Addition:
        r.quantity = in(0).quantity;
        // The ends simply add up: 0 to 400 and 0 to 250 give 0 to 650.
        r.minRange = in(0).rangeMin + in(1).rangeMin;
        r.maxRange = in(0).rangeMax + in(1).rangeMax;
        r.minSamplingPeriod = int32_t(smaller(in(0).samplingPeriod, in(1).samplingPeriod));
        break;
    case PowerOne: {
        // The product of two ranges spans its four corner products, whatever their signs.
        const double corners[] = {in(0).rangeMin * in(1).rangeMin, in(0).rangeMin * in(1).rangeMax,
                                  in(0).rangeMax * in(1).rangeMin, in(0).rangeMax * in(1).rangeMax};
        // Taking only min times min and max times max would fail with negative ends: -10 to 10 and
        // 0 to 100 have corners from -1000 to 1000 before the division, not 0 to 1000.
        r.quantity = kPower;
        r.minRange = *std::min_element(std::begin(corners), std::end(corners)) / double(kDivisor);
        r.maxRange = *std::max_element(std::begin(corners), std::end(corners)) / double(kDivisor);
        r.minSamplingPeriod = int32_t(smaller(in(0).samplingPeriod, in(1).samplingPeriod));
        break;
    }
    case PowerTwo: {
        const double a = in(0).rangeMax - in(1).rangeMin;
        const double b = in(1).rangeMax - in(0).rangeMin;
        const double c = in(0).rangeMin - in(1).rangeMax;
        const double d = in(1).rangeMin - in(0).rangeMax;
        const double e = c > d ? c : d;
        r.quantity = kPower;
        r.minRange = std::min(e * in(2).rangeMin, e * in(2).rangeMax) / double(kDivisor);
        r.maxRange = (a > b ? a : b) * in(2).rangeMax / double(kDivisor);
        r.minSamplingPeriod = int32_t(smaller(in(0).samplingPeriod, in(1).samplingPeriod));
        // The first two periods are already compared, so the third input only replaces the result
        // when it is shorter still.
        if (in(2).samplingPeriod < r.minSamplingPeriod)
            r.minSamplingPeriod = int32_t(in(2).samplingPeriod);
        break;
    }
    case Volume:
        // The result has a quantity of its own and a fixed range; only the sampling period comes
        // from the input.
        r.quantity = kVolume;
        r.minRange = -10.0;
        r.maxRange = 10.0;
        r.minSamplingPeriod = int32_t(in(0).samplingPeriod);
        break;
    case Multiply: {
        const double f = r.multiplicityFactor;
        r.quantity = in(0).quantity;
        // A negative factor swaps the ends, which keeps the minimum below the maximum: 10 to 100
        // times -2 gives -200 to -20.
        r.minRange = f < 0 ? in(0).rangeMax * f : in(0).rangeMin * f;
        r.maxRange = f < 0 ? in(0).rangeMin * f : in(0).rangeMax * f;
        r.minSamplingPeriod = int32_t(in(0).samplingPeriod);
        // Replaces the preset's "CH1 * x" by the real number with six decimals, so 2.5 becomes
        // "CH1 * 2.500000". This has to happen before the record is sent, since the signal carries
        // a copy.
        r.formula = QStringLiteral("CH1 * ") + QString::number(f, 'f', 6);
        break;
    }
    default:
        break;
    }
}

double CalculationChannels::factorFromText(const QString &text)
{
    bool ok = false;
    // The C locale makes the point the decimal mark whatever language is set. Unreadable text
    // gives 0, and so do "nan" and "inf"; a NaN let through would read as a factor that was never
    // set.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// ---- Properties ----

QString CalculationChannels::name(int index) const
{
    return util::callOnOwnerThread(this, [this, index] { return m_records[index].name; });
}

void CalculationChannels::setName(int index, const QString &name)
{
    if (!isName(name))
        return;
    util::callOnOwnerThread(this, [this, index, name] {
        CalcChannelMetaData &r = m_records[index];
        // Writing the name the record already has is not refused. A refused change is still
        // announced, so that a bound field reads the old name back.
        if (name != r.name && heldconfiguration::refuses()) {
            emitFor(index, &CalculationChannels::calculationChannel1NameChanged,
                    &CalculationChannels::calculationChannel2NameChanged);
            return;
        }
        r.name = name;
        keepConfiguration(index);
        // State and id are copied before the first signal, because a receiver may change the
        // record while it is handled.
        const bool on = r.enable;
        const QUuid id = r.id;
        emitFor(index, &CalculationChannels::calculationChannel1NameChanged,
                &CalculationChannels::calculationChannel2NameChanged);
        // Only a switched-on CALC has a running channel whose name must follow.
        if (on)
            emit calculationChannelNameChanged(id, name);
    });
}

FormulaType CalculationChannels::formula(int index) const
{
    return util::callOnOwnerThread(this, [this, index] { return FormulaType(m_records[index].formulaType); });
}

void CalculationChannels::setFormula(int index, int type)
{
    // Choosing a formula empties the slots and the factor even when the type is the same as
    // before, and switches the CALC off. It starts again once the new formula's inputs are
    // assigned.
    util::callOnOwnerThread(this, [this, index, type] {
        CalcChannelMetaData &r = m_records[index];
        if (heldconfiguration::refuses()) {
            emitFor(index, &CalculationChannels::calculationChannel1FormulaChanged,
                    &CalculationChannels::calculationChannel2FormulaChanged);
            return;
        }
        const QUuid channel = r.id; // the new formula forgets it
        applyFormulaType(r, type);
        keepConfiguration(index);
        const bool wasOn = r.enable;
        // Cleared before the removal is announced, so receivers that read the record back already
        // find it switched off.
        r.enable = false;
        if (wasOn)
            removeSwitchedOff(channel, r.sensorHandle);
        emitFor(index, &CalculationChannels::calculationChannel1FormulaChanged,
                &CalculationChannels::calculationChannel2FormulaChanged);
    });
}

void CalculationChannels::retranslate()
{
    util::callOnOwnerThread(this, [this] {
        // The records hold the description as translated text, so a language change reaches them
        // only by building it anew from the preset.
        for (CalcChannelMetaData &r : m_records)
            r.formulaDescription = CalcChannelMetaData::formulaPreset(r.formulaType).description();
        emit formulaDescriptionsChanged();
    });
}

QString CalculationChannels::formulaString(int index) const
{
    return util::callOnOwnerThread(this, [this, index] { return m_records[index].formulaString; });
}

QString CalculationChannels::formulaDescription(int index) const
{
    return util::callOnOwnerThread(this, [this, index] { return m_records[index].formulaDescription; });
}

bool CalculationChannels::enable(int index) const
{
    return util::callOnOwnerThread(this, [this, index] { return m_records[index].enable; });
}

void CalculationChannels::removeSwitchedOff(const QUuid &channel, int sensorHandle)
{
    // Told first: once the channel is gone it cannot be told from one that was unplugged.
    emit channelSwitchedOff(channel);
    emit removeCalculationChannel(sensorHandle);
}

void CalculationChannels::setEnable(int index, bool on)
{
    util::callOnOwnerThread(this, [this, index, on] {
        CalcChannelMetaData &r = m_records[index];
        // Writing the current value changes nothing; the screens still hear it.
        if (on != r.enable && !heldconfiguration::refuses()) {
            if (r.enable) {
                // The id stays in the record after switching off; only a new formula, a reset, a
                // loaded record or a new id replaces it.
                r.enable = false;
                removeSwitchedOff(r.id, r.sensorHandle);
            } else if (isCalculationChannelValid(r)) {
                // Flags and derived values must be in place before toVariant, because the receiver
                // works on that copy and not on this record.
                r.enable = true;
                r.IOEnable = true;
                updateRangeAndUnit(r);
                emit addCalculationChannel(r.toVariant(), false);
            } else {
                // An incomplete record stays off. The change signal below then lets a switch on
                // the screen fall back to its real state.
                emit signalPopUpMessage(QObject::tr("CALC-Einstellungen ungültig"),
                                        managers::MessageType::Error, false, managers::ModuleCalc, 1);
            }
        }
        emitFor(index, &CalculationChannels::calculationChannel1EnableChanged,
                &CalculationChannels::calculationChannel2EnableChanged);
    });
}

QString CalculationChannels::inputText(int index, int slot) const
{
    return util::callOnOwnerThread(this, [this, index, slot] {
        const CalcChannelMetaData &r = m_records[index];
        // An unassigned slot reads as empty even while it still remembers the name of the channel
        // it lost.
        if (!assigned(r, slot))
            return QString();
        const CalcInputChannel &input = r.inputs[slot];
        return input.description.isEmpty() ? input.name
                                           : input.name + QLatin1Char(',') + input.description;
    });
}

bool CalculationChannels::slotUsed(int slot) const
{
    return util::callOnOwnerThread(this, [this, slot] { return used(m_records[m_selectedCalc], slot); });
}

QString CalculationChannels::multiplicityFactor() const
{
    return util::callOnOwnerThread(this, [this] {
        const double f = m_records[m_selectedCalc].multiplicityFactor;
        // Only the display is cut to two decimals: a factor of 1.234567 shows as "1.23", while the
        // formula text carries "CH1 * 1.234567". NaN, meaning no factor, shows as an empty field.
        return std::isnan(f) ? QString() : QString::number(f, 'f', 2);
    });
}

void CalculationChannels::setMultiplicityFactor(const QString &text)
{
    util::callOnOwnerThread(this, [this, text] {
        if (heldconfiguration::refuses()) {
            emit multiplicityFactorChanged();
            return;
        }
        m_records[m_selectedCalc].multiplicityFactor = factorFromText(text);
        // Entering the factor can complete a Multiply record, and this then switches the CALC on
        // without a separate setEnable. When the input is still unassigned the factor just waits,
        // and assignInputChannel starts the CALC later.
        if (isCalculationChannelValid(m_records[m_selectedCalc]))
            startOrRestart(m_selectedCalc);
        emit multiplicityFactorChanged();
    });
}

CalcChannelNumber CalculationChannels::selectedCalculationChannel() const
{
    return util::callOnOwnerThread(this, [this] { return CalcChannelNumber(m_selectedCalc); });
}

ChannelNumberInCalcChannel CalculationChannels::selectedChannelInCalculationChannel() const
{
    return util::callOnOwnerThread(this, [this] { return ChannelNumberInCalcChannel(m_selectedSlot); });
}

CalcChannelMetaData CalculationChannels::record(int index) const
{
    // An index outside the two CALCs gets a default record instead of reaching into the list.
    if (!validIndex(index))
        return CalcChannelMetaData();
    return util::callOnOwnerThread(this, [this, index] { return m_records[index]; });
}

void CalculationChannels::startOrRestart(int index)
{
    CalcChannelMetaData &r = m_records[index];
    // The caller has to have checked that the record is valid; here it is only derived again and
    // sent. A running CALC is restarted with the new record, one that is off is switched on and
    // added.
    updateRangeAndUnit(r);
    r.IOEnable = true;
    if (r.enable) {
        emit restartCalculationChannel(r.toVariant());
    } else {
        r.enable = true;
        emit addCalculationChannel(r.toVariant(), false);
    }
}

// ---- Change signals by CALC ----

void CalculationChannels::emitFor(int index, Notify calc1, Notify calc2)
{
    (this->*(index == 0 ? calc1 : calc2))();
}

// The three slots are announced together, whichever of them changed, so callers need not work out
// the one concerned.
void CalculationChannels::emitInputsChanged(int index)
{
    emitFor(index, &CalculationChannels::calculationChannel1SelectedChannelInput1Changed,
            &CalculationChannels::calculationChannel2SelectedChannelInput1Changed);
    emitFor(index, &CalculationChannels::calculationChannel1SelectedChannelInput2Changed,
            &CalculationChannels::calculationChannel2SelectedChannelInput2Changed);
    emitFor(index, &CalculationChannels::calculationChannel1SelectedChannelInput3Changed,
            &CalculationChannels::calculationChannel2SelectedChannelInput3Changed);
}

// ---- Slots ----

void CalculationChannels::setSelectedCalculationChannel(CalcChannelNumber newSelectedCalculationChannel)
{
    // Only the two CALCs can be worked on; other numbers keep the current choice.
    if (!validIndex(newSelectedCalculationChannel))
        return;
    util::callOnOwnerThread(this, [this, newSelectedCalculationChannel] {
        m_selectedCalc = newSelectedCalculationChannel;
    });
}

void CalculationChannels::setSelectedChannelInCalculationChannel(ChannelNumberInCalcChannel newSelectedChannel)
{
    // ChannelNumber_MAX and ChannelNumberInvalid are refused as well, so the selected slot remains
    // one of 0 to 2.
    if (newSelectedChannel < ChannelNumber1 || newSelectedChannel >= ChannelNumber_MAX)
        return;
    util::callOnOwnerThread(this, [this, newSelectedChannel] { m_selectedSlot = newSelectedChannel; });
}

void CalculationChannels::setCalculationChannelId(int chNumber, QUuid id)
{
    if (!validIndex(chNumber))
        return;
    // This id links the record to its running channel: renaming, zeroing, error reports and
    // removal go by it. A new formula clears it, so it has to be set again for the next channel.
    util::callOnOwnerThread(this, [this, chNumber, id] { m_records[chNumber].id = id; });
}

void CalculationChannels::setCalcChannelNewName(QUuid id, QString name)
{
    if (id.isNull())
        return;
    util::callOnOwnerThread(this, [this, id, name] {
        for (int i = 0; i < ChannelCALC_MAX; ++i) {
            if (m_records[i].id == id) {
                // Going through setName brings its name check, the refusal, the store and the
                // signals along.
                setName(i, name);
                return;
            }
        }
    });
}

void CalculationChannels::updateCalculationChannelDescription(QUuid id, QString name)
{
    if (id.isNull() || !isName(name))
        return;
    util::callOnOwnerThread(this, [this, id, name] {
        for (CalcChannelMetaData &r : m_records) {
            // Takes the name over silently, in contrast to setCalcChannelNewName, which announces
            // it.
            if (r.id == id)
                r.name = name;
        }
    });
}

void CalculationChannels::checkChannelRemove(QUuid id)
{
    // Empty slots hold a null id: a null id names no input.
    if (id.isNull())
        return;
    util::callOnOwnerThread(this, [this, id] {
        for (int i = 0; i < ChannelCALC_MAX; ++i) {
            CalcChannelMetaData &r = m_records[i];
            const int slot = slotOf(r, id);
            if (slot < 0)
                continue;
            // Only the id and the flag go. Name, serial label, range and quantity stay in the
            // slot, because checkChannelAdded needs them to recognise the sensor when it comes
            // back under another id.
            r.inputs[slot].id = QUuid();
            r.inputAssigned[slot] = false;
            const bool on = r.enable;
            const QUuid calcId = r.id;
            emitInputsChanged(i);
            // The CALC stays switched on and is reported as being in error, so it can resume once
            // its input is back.
            if (on)
                emit setCalcChannelInERR(calcId);
        }
    });
}

void CalculationChannels::checkChannelIOChanged(QUuid id, bool activeIO)
{
    if (id.isNull())
        return;
    util::callOnOwnerThread(this, [this, id, activeIO] {
        for (int i = 0; i < ChannelCALC_MAX; ++i) {
            CalcChannelMetaData &r = m_records[i];
            if (!r.enable)
                continue;
            const int slot = slotOf(r, id);
            if (slot < 0)
                continue;
            // Only a real change acts; hearing the same state twice sends nothing. The id stays in
            // the slot while the input is inactive, which is how slotOf finds it again when it
            // becomes active.
            if (activeIO && !r.inputAssigned[slot]) {
                r.inputAssigned[slot] = true;
                emit restartCalculationChannel(r.toVariant());
            } else if (!activeIO && r.inputAssigned[slot]) {
                r.inputAssigned[slot] = false;
                emit setCalcChannelInERR(r.id);
            }
        }
    });
}

void CalculationChannels::checkChannelAdded(QUuid id)
{
    util::callOnOwnerThread(this, [this, id] {
        managers::ChannelsManager *list = channels();
        // An unknown id ends here, and so does a calculated channel, so no CALC is bound to the
        // output of a CALC by this path.
        const AbstractChannel *channel = list ? list->channelByUuid(id) : nullptr;
        if (!channel || channel->formatType() == AbstractChannel::FORMAT_CALCULATION)
            return;
        for (int i = 0; i < ChannelCALC_MAX; ++i) {
            CalcChannelMetaData &r = m_records[i];
            for (int s = 0; s < slotCount(r); ++s) {
                // A slot bound to a live channel keeps it: a second channel of the same sensor
                // with the same range and quantity must not take its place.
                if (!used(r, s) || r.inputAssigned[s])
                    continue;
                CalcInputChannel &in = r.inputs[s];
                // The serial label identifies a CAN sensor even after it was renamed; other
                // channels can only be recognised by their name.
                const bool sameSensor = channel->formatType() == AbstractChannel::FORMAT_CAN_SENSOR
                                            ? channel->serialLabel() == in.serialLabel
                                            : false;
                // Comparing doubles exactly works because the slot's range was copied unchanged
                // from a channel. A sensor that returns with another range or quantity is left
                // out, since it would alter what the CALC computes.
                if (in.rangeMin != channel->rangeMin() || in.rangeMax != channel->rangeMax()
                    || in.quantity != channel->quantity()
                    || !(sameSensor || channel->name() == in.name))
                    continue;
                takeFrom(in, channel); // the serial label stays
                r.inputAssigned[s] = true;
            }
            // With several inputs lost, the first one to return does not restart the CALC:
            // PowerTwo with two empty slots waits until both are bound.
            if (r.enable && isCalculationChannelValid(r)) {
                updateRangeAndUnit(r);
                emit restartCalculationChannel(r.toVariant());
            }
        }
    });
}

void CalculationChannels::setDeltaToZero()
{
    util::callOnOwnerThread(this, [this] {
        managers::ChannelsManager *list = channels();
        for (const CalcChannelMetaData &r : qAsConst(m_records)) {
            // Applies to running pressure differences only. The quantity is the one derived from
            // the first input, so a difference of other quantities keeps its zero.
            if (!r.enable || r.formulaType != Subtraction || r.quantity != kPressure || !list)
                continue;
            // The zero is set on the CALC's own channel and not on its inputs, whose values stay
            // as they are.
            if (AbstractChannel *channel = list->channelByUuid(r.id))
                channel->setZero();
        }
    });
}

void CalculationChannels::setVolumeToZero()
{
    util::callOnOwnerThread(this, [this] {
        for (int i = 0; i < ChannelCALC_MAX; ++i) {
            // Zeroing a volume means restarting its channel with the same record; nothing in the
            // record itself changes.
            if (m_records[i].enable && m_records[i].formulaType == Volume)
                emit restartCalculationChannel(m_records[i].toVariant());
        }
    });
}

void CalculationChannels::resetSelectedCalculationChannel()
{
    util::callOnOwnerThread(this, [this] {
        if (heldconfiguration::refuses())
            return;
        const int index = m_selectedCalc;
        CalcChannelMetaData &r = m_records[index];
        const bool wasOn = r.enable;
        const QUuid channel = r.id; // the reset forgets it
        // The record is fully reset before any signal goes out, so a receiver never sees the old
        // formula with the new state. The CALC's name survives the reset.
        r.enable = false;
        applyFormulaType(r, None);
        keepConfiguration(index);
        if (wasOn)
            removeSwitchedOff(channel, r.sensorHandle);
        emitFor(index, &CalculationChannels::calculationChannel1FormulaChanged,
                &CalculationChannels::calculationChannel2FormulaChanged);
        emitInputsChanged(index);
        emitFor(index, &CalculationChannels::calculationChannel1FormulaStringChanged,
                &CalculationChannels::calculationChannel2FormulaStringChanged);
        emit isCH1ContainedChanged();
        emit isCH2ContainedChanged();
        emit isCH3ContainedChanged();
    });
}

// ---- Operations of the input list and of template restoring ----

void CalculationChannels::assignInputChannel(AbstractChannel *channel)
{
    if (!channel)
        return;
    util::callOnOwnerThread(this, [this, channel] {
        if (heldconfiguration::refuses())
            return;
        const int index = m_selectedCalc;
        const int slot = m_selectedSlot;
        CalcChannelMetaData &r = m_records[index];
        // A slot the formula does not have is ignored: with Subtraction, which takes two inputs,
        // slot 2 changes nothing.
        if (!used(r, slot) || slot >= slotCount(r))
            return;
        CalcInputChannel &in = r.inputs[slot];
        takeFrom(in, channel);
        in.serialLabel = channel->serialLabel();
        r.inputAssigned[slot] = true;
        // The last missing input switches the CALC on by itself, and replacing an input of a
        // running one restarts it. While a slot or the factor is still open, the choice is only
        // stored.
        if (isCalculationChannelValid(r))
            startOrRestart(index);
    });
}

void CalculationChannels::inputChannelFilter(QList<QUuid> &exclude, int &quantity) const
{
    util::callOnOwnerThread(this, [this, &exclude, &quantity] {
        // -1 stands for any quantity. Both results are cleared first, so a formula or slot without
        // a rule, such as Multiply, offers every channel.
        quantity = -1;
        exclude.clear();
        const CalcChannelMetaData &r = m_records[m_selectedCalc];
        const int slot = m_selectedSlot;
        // The other input of a difference or sum: the same quantity, not the same channel.
        const auto pairedWith = [&](int other, bool sameQuantity) {
            if (!assigned(r, other))
                return;
            // With Subtraction, slot 0 selected and a pressure channel in slot 1, that channel is
            // excluded and quantity becomes 2. While the other slot is unassigned, nothing is
            // restricted.
            exclude.append(r.inputs[other].id);
            if (sameQuantity)
                quantity = r.inputs[other].quantity;
        };
        switch (r.formulaType) {
        case Subtraction:
        case Addition:
            if (slot == 0)
                pairedWith(1, true);
            else if (slot == 1)
                pairedWith(0, true);
            break;
        case PowerOne:
            if (slot == 0)
                quantity = kPressure;
            else if (slot == 1)
                quantity = kFlowRate;
            break;
        case PowerTwo:
            if (slot == 0 || slot == 1) {
                quantity = kPressure;
                // 1 - slot is the other pressure input. Its quantity is not taken over, because
                // the formula already demands pressure.
                pairedWith(1 - slot, false);
            } else if (slot == 2) {
                quantity = kFlowRate;
            }
            break;
        case Volume:
            if (slot == 0)
                quantity = kFlowRate;
            break;
        default:
            break;
        }
    });
}

void CalculationChannels::loadCalculationChannel(int index, CalcChannelMetaData record)
{
    if (!validIndex(index))
        return;
    util::callOnOwnerThread(this, [this, index, &record] {
        // The template's texts are not relied on: the formula type alone decides them, and the
        // description comes out in the current language. Nothing is announced here;
        // restoreCalculationChannel sends the record on.
        const CalcChannelMetaData::FormulaPreset preset = CalcChannelMetaData::formulaPreset(record.formulaType);
        const int n = preset.inputCount;
        CalcChannelMetaData &r = m_records[index];
        r = record;
        r.formula = preset.formula;
        r.formulaString = preset.formulaString;
        r.formulaDescription = preset.description();
        r.usedInputs.fill(false, kSlotCount);
        for (int s = 0; s < n; ++s)
            r.usedInputs[s] = true;
        // Exactly the formula's inputs: a template with more drops them, one with fewer gets
        // unassigned slots. A slot without a channel is never taken as assigned.
        const int given = r.inputs.size();
        // A Subtraction record that brings one input gets an empty second slot, and one that
        // brings three loses the third. Both lists must end up equally long, since slotCount goes
        // by the shorter.
        r.inputs.resize(n);
        r.inputAssigned.resize(n);
        for (int s = 0; s < n; ++s) {
            if (s >= given || r.inputs[s].id.isNull())
                r.inputAssigned[s] = false;
        }
        // Type and handle belong to the place and not to the record, so a record saved from the
        // first CALC and loaded into the second takes the second one's handle.
        r.sensorType = kSensorType;
        r.sensorHandle = kFirstHandle + index;
        keepConfiguration(index);
    });
}

void CalculationChannels::restoreAndKeepConfiguration()
{
    util::callOnOwnerThread(this, [this] {
        // Stored values are read before anything is written back. Until this method has run,
        // keepConfiguration does nothing, so edits made earlier cannot overwrite what the store
        // still holds.
        const managers::PersistentSettings *store = managers::PersistentSettings::getInstance();
        const int formulas[ChannelCALC_MAX] = {store->CalcChannel_Calc1Formula(), store->CalcChannel_Calc2Formula()};
        const QString names[ChannelCALC_MAX] = {store->CalcChannel_Calc1Name(), store->CalcChannel_Calc2Name()};
        for (int i = 0; i < ChannelCALC_MAX; ++i) {
            CalcChannelMetaData &r = m_records[i];
            if (r.enable)
                continue; // set up already (a template): that one counts
            // None or an unknown number in the store leaves the record's formula as it is. Only
            // formula and name come back; the slots start empty and the inputs have to be chosen
            // again.
            if (formulas[i] >= Subtraction && formulas[i] < None)
                applyFormulaType(r, formulas[i]);
            if (isName(names[i]))
                r.name = names[i];
            emitFor(i, &CalculationChannels::calculationChannel1FormulaChanged,
                    &CalculationChannels::calculationChannel2FormulaChanged);
            emitFor(i, &CalculationChannels::calculationChannel1NameChanged,
                    &CalculationChannels::calculationChannel2NameChanged);
        }
        // Writing is allowed only now, after both records are settled. The loop below then brings
        // the store in line, also for a CALC that a template had set up.
        m_keepInStore = true;
        for (int i = 0; i < ChannelCALC_MAX; ++i)
            keepConfiguration(i);
    });
}

void CalculationChannels::keepConfiguration(int index)
{
    // Callers may call this after every change; before the restore it simply returns.
    if (!m_keepInStore || !validIndex(index))
        return;
    managers::PersistentSettings *store = managers::PersistentSettings::getInstance();
    const CalcChannelMetaData &r = m_records[index];
    // Written only when changed: every write rewrites the whole settings file.
    if (index == 0) {
        if (store->CalcChannel_Calc1Formula() != r.formulaType)
            store->setCalcChannel_Calc1Formula(r.formulaType);
        if (store->CalcChannel_Calc1Name() != r.name)
            store->setCalcChannel_Calc1Name(r.name);
    } else {
        if (store->CalcChannel_Calc2Formula() != r.formulaType)
            store->setCalcChannel_Calc2Formula(r.formulaType);
        if (store->CalcChannel_Calc2Name() != r.name)
            store->setCalcChannel_Calc2Name(r.name);
    }
}

void CalculationChannels::restoreCalculationChannel(int index, bool IOEnable)
{
    if (!validIndex(index))
        return;
    util::callOnOwnerThread(this, [this, index, IOEnable] {
        CalcChannelMetaData &r = m_records[index];
        const bool wasOn = r.enable;
        r.enable = true;
        r.IOEnable = IOEnable;
        // The old channel is removed without channelSwitchedOff, because the CALC was not switched
        // off by the user and is added again right away.
        if (wasOn)
            emit removeCalculationChannel(r.sensorHandle);
        if (isCalculationChannelValid(r)) {
            updateRangeAndUnit(r);
            emit addCalculationChannel(r.toVariant(), false);
        } else {
            // An incomplete record is still added, with true marking the error case. Ids are
            // cleared only in the copy that is sent; the record keeps its own, so its inputs can
            // still be found, and checkChannelAdded restarts the CALC once the missing ones are
            // bound.
            CalcChannelMetaData errorMetaData = r;
            for (int s = 0; s < slotCount(errorMetaData); ++s) {
                if (used(errorMetaData, s) && errorMetaData.inputAssigned[s])
                    errorMetaData.inputs[s].id = QUuid();
            }
            emit addCalculationChannel(errorMetaData.toVariant(), true);
        }
        emit calculationChannel1EnableChanged();
        emit calculationChannel2EnableChanged();
    });
}
