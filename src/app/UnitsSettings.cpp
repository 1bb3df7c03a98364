/*
 * Ties each quantity's unit index to its text, its stored setting and its signals through one
 * table, kRows. The constructor copies the stored indexes into the unit manager and prepares the
 * texts; later changes go through setUnit, which updates manager, store and text before announcing
 * them. The getters read the unit manager, as no index is kept here.
 */
#include "app/UnitsSettings.h"
#include "measurement/MeasurementSettings.h"

#include "Util/Common/OwnerThread.h"
#include "channels/UnitManager.h"
#include "device/PersistentSettings.h"

#include <iterator>

using managers::PersistentSettings;

namespace {

// One quantity's unit code, option texts, store accessors and signals. Rows are picked by position
// through Quantity but searched by code in unitText, and the two differ: temperature is the last
// row yet has code 3. A new quantity needs its enum value and its row at the same place.
struct QuantityRow
{
    int code;
    const char *texts[5]; // unused places are null
    int (PersistentSettings::*read)() const;
    void (PersistentSettings::*write)(int);
    void (UnitsSettings::*changed)();
    void (UnitsSettings::*textChanged)();
};

// In the order of UnitsSettings::Quantity.
const QuantityRow kRows[] = {
    {2, {"bar", "MPa", "kPa", "psi", "mbar"}, &PersistentSettings::GlobalUnit_Pressure,
     &PersistentSettings::setGlobalUnit_Pressure, &UnitsSettings::pressureChanged,
     &UnitsSettings::pressureStringChanged},
    {4, {"L/min", "G/min"}, &PersistentSettings::GlobalUnit_Flow,
     &PersistentSettings::setGlobalUnit_Flow, &UnitsSettings::flowChanged,
     &UnitsSettings::flowStringChanged},
    {6, {"1/min", "Rpm"}, &PersistentSettings::GlobalUnit_RotationalSpeed,
     &PersistentSettings::setGlobalUnit_RotationalSpeed, &UnitsSettings::rotationalSpeedChanged,
     &UnitsSettings::rotationalSpeedStringChanged},
    {9, {"L", "gal"}, &PersistentSettings::GlobalUnit_Volume,
     &PersistentSettings::setGlobalUnit_Volume, &UnitsSettings::volumeChanged,
     &UnitsSettings::volumeStringChanged},
    {10, {"kW", "HP"}, &PersistentSettings::GlobalUnit_Power,
     &PersistentSettings::setGlobalUnit_Power, &UnitsSettings::powerChanged,
     &UnitsSettings::powerStringChanged},
    {3, {"\u00b0C", "\u00b0F"}, &PersistentSettings::GlobalUnit_Temperature,
     &PersistentSettings::setGlobalUnit_Temperature, &UnitsSettings::temperatureChanged,
     &UnitsSettings::temperatureStringChanged},
};

} // namespace

UnitsSettings::UnitsSettings(QObject *parent)
    : QObject(parent)
{
    PersistentSettings *store = PersistentSettings::getInstance();
    for (int q = 0; q < QuantityCount; ++q) {
        const QuantityRow &row = kRows[q];
        // The store is only read here; going through setUnit would write every value back and
        // could be refused.
        const int index = (store->*row.read)();
        UnitManager::setGlobalUnit(row.code, index);
        setText(Quantity(q), unitText(row.code, index));
    }
}

// Searches by code, so it also serves callers that know no Quantity. Code 4 with index 1 gives
// "G/min"; index 2 meets a null place and index 5 lies past the array, so both give an empty text,
// as does an unknown code.
QString UnitsSettings::unitText(int quantityCode, int index)
{
    for (const QuantityRow &row : kRows) {
        if (row.code != quantityCode)
            continue;
        if (index < 0 || index >= int(std::size(row.texts)) || !row.texts[index])
            return QString();
        return QString::fromUtf8(row.texts[index]);
    }
    return QString();
}

void UnitsSettings::setText(Quantity quantity, const QString &text)
{
    m_texts[quantity] = text;
    emit(this->*kRows[quantity].textChanged)();
}

void UnitsSettings::setUnit(Quantity quantity, int index)
{
    // On another thread the whole call is repeated on the owner thread, where this test passes.
    if (!util::onOwnerThread(this))
        return util::callOnOwnerThread(this, [this, quantity, index] { return setUnit(quantity, index); });
    const QuantityRow &row = kRows[quantity];
    // The units a held recording shows and stores stay until it is saved or discarded.
    if (index != UnitManager::globalUnit(row.code) && heldconfiguration::refuses()) {
        // Nothing has changed, but the signal makes a control that already shows the new choice
        // read the old unit again. Choosing the unit already in force never gets here.
        emit(this->*row.changed)();
        return;
    }
    UnitManager::setGlobalUnit(row.code, index);
    (PersistentSettings::getInstance()->*row.write)(index);
    // Manager and store already hold the new index, so receivers of the three signals that follow
    // read consistent values. The general signal comes last, after the quantity's own.
    setText(quantity, unitText(row.code, index));
    emit(this->*row.changed)();
    emit globalUnitUpdated();
}

int UnitsSettings::pressure() const { return UnitManager::globalUnit(kRows[Pressure].code); }
int UnitsSettings::flow() const { return UnitManager::globalUnit(kRows[Flow].code); }
int UnitsSettings::rotationalSpeed() const { return UnitManager::globalUnit(kRows[RotationalSpeed].code); }
int UnitsSettings::volume() const { return UnitManager::globalUnit(kRows[Volume].code); }
int UnitsSettings::power() const { return UnitManager::globalUnit(kRows[Power].code); }
int UnitsSettings::temperature() const { return UnitManager::globalUnit(kRows[Temperature].code); }
void UnitsSettings::setPressure(int index) { setUnit(Pressure, index); }
void UnitsSettings::setFlow(int index) { setUnit(Flow, index); }
void UnitsSettings::setRotationalSpeed(int index) { setUnit(RotationalSpeed, index); }
void UnitsSettings::setVolume(int index) { setUnit(Volume, index); }
void UnitsSettings::setPower(int index) { setUnit(Power, index); }
void UnitsSettings::setTemperature(int index) { setUnit(Temperature, index); }
