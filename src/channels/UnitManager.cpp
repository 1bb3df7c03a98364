/*
 * Maps quantity codes to names, unit texts and unit objects, and converts values between units of
 * one quantity. A unit is an index into its quantity's text list in unitTable, and the conversion
 * tables use the same order, so a unit added or moved in one must be changed in the other.
 * convertToGlobal looks up the display unit set by setGlobalUnit and passes it to convert, which
 * picks the function for the quantity. Conversions change the value in place and leave it alone
 * when an index is out of range.
 */
#include "channels/UnitManager.h"

#include "channels/AbstractUnit.h"
#include "channels/UnitBinary.h"
#include "channels/UnitCurrent.h"
#include "channels/UnitCustom.h"
#include "channels/UnitFlowrate.h"
#include "channels/UnitFrequency.h"
#include "channels/UnitNone.h"
#include "channels/UnitParticle.h"
#include "channels/UnitPower.h"
#include "channels/UnitPressure.h"
#include "channels/UnitRotationalSpeed.h"
#include "channels/UnitSpeed.h"
#include "channels/UnitTemperature.h"
#include "channels/UnitVoltage.h"
#include "channels/UnitVolume.h"
#include "channels/UnitWaterOil.h"
#include "inputs/VADCEnums.h"

#include <array>

using namespace VADCEnums;

namespace {

// The arrays of this size are indexed directly by quantity code, so their entries must stay in the
// order of the codes.
constexpr int kQuantityCount = MAX + 1;

// Quantity text per code; null where the code has no text of its own.
const char *const kQuantityTexts[kQuantityCount] = {
    nullptr,  "custom", "pressure", "temperature", "flowrate", "frequency", "rotationalspeed",
    "particle", "wateroil", "volume", "power", "binary", "speed", "none", "voltage", "current",
    nullptr,  "counter", "state", nullptr};

// Unlike the quantity texts this table has no null entries, so baseUnitName needs only a range
// check.
const char *const kBaseUnits[kQuantityCount] = {
    "unknown", "custom", "bar", "\u00b0C", "L/min", "1/s", "1/min", "NAS", "%", "L",
    "kW",      "binary", "m/s", "none",    "V",     "A",   "mA",    "counter", "state", "unknown"};

// The texts of one quantity; those beyond count are null and must not be read.
struct UnitTable
{
    int count;
    const char *texts[5];
};

// The position of a text is the unit index that is stored, shown and converted, so reordering a
// row changes the meaning of existing indexes.
UnitTable unitTable(int quantity)
{
    switch (quantity) {
    case PRESSURE: return {5, {"bar", "MPa", "kPa", "psi", "mbar"}};
    case TEMPERATURE: return {3, {"\u00b0C", "\u00b0F", "\u00b0K"}};
    case FLOWRATE: return {3, {"L/min", "G/min", "cm3/min"}};
    case FREQUENCY: return {3, {"Hz", "1/s", "kHz"}};
    case ROTATIONALSPEED: return {2, {"1/min", "rpm"}};
    case PARTICLE: return {2, {"NAS", "ISO"}};
    case VOLUME: return {3, {"L", "gal", "cm3"}};
    case POWER: return {2, {"kW", "HP"}};
    case VOLTAGE: return {2, {"V", "mV"}};
    case CURRENT: return {2, {"A", "mA"}};
    default: return {0, {}};
    }
}

// Guards access to g_globalUnits: a code outside the array matches no case here and so never
// reaches the index.
bool hasGlobalUnit(int quantity)
{
    switch (quantity) {
    case PRESSURE: case TEMPERATURE: case FLOWRATE: case FREQUENCY: case ROTATIONALSPEED:
    case PARTICLE: case WATEROIL: case VOLUME: case POWER: case SPEED: case VOLTAGE: case CURRENT:
        return true;
    default:
        return false;
    }
}

// Zero at start, so each quantity is first shown in the first unit of its table. Indexes are
// stored without a range check.
std::array<int32_t, kQuantityCount> g_globalUnits{};

// The units' definitions, exact: a shown value is rounded once, from the exact conversion.
constexpr double kKilopascalsPerPsi = 6.894757293168361; // 1 lbf/in2
// One bar is 100 kPa, which gives about 14.5038 psi.
constexpr double kPsiPerBar = 100.0 / kKilopascalsPerPsi;
constexpr double kLitresPerGallon = 3.785411784;          // US gallon
constexpr double kKilowattsPerHorsepower = 0.745699872;   // mechanical horsepower

// One conversion step: multiply or divide by a factor; identity when factor is 0.
struct Step
{
    // Division is kept as its own operation, so both directions of a conversion can use the same
    // constant instead of a rounded reciprocal.
    bool multiply;
    double factor;
};

void apply(double &value, const Step &step)
{
    // Factor 0 marks the diagonal of the tables, where both units are the same; it must return
    // before a division by zero or a product of 0.
    if (step.factor == 0.0)
        return;
    value = step.multiply ? value * step.factor : value / step.factor;
}

bool inRange(int index, int count) { return index >= 0 && index < count; }

// Volume and flow share their factors: L, gal, cm3.
void convertVolumeLike(double &value, int from, int to)
{
    // Rows are the source unit, columns the target. From L to gal, 10 is divided by 3.785411784
    // and gives about 2.642; from gal to cm3, 1 becomes 3785.411784.
    static const Step table[3][3] = {
        {{true, 0.0}, {false, kLitresPerGallon}, {true, 1000.0}},
        {{true, kLitresPerGallon}, {true, 0.0}, {true, kLitresPerGallon * 1000.0}},
        {{false, 1000.0}, {false, kLitresPerGallon * 1000.0}, {true, 0.0}},
    };
    if (!inRange(from, 3) || !inRange(to, 3))
        return;
    apply(value, table[from][to]);
}

// Two-unit quantities whose second unit is the first times the factor.
void convertPair(double &value, int from, int to, double factor)
{
    // Equal indexes, and indexes other than 0 and 1, match neither branch and leave the value as
    // it is.
    if (from == 0 && to == 1)
        value *= factor;
    else if (from == 1 && to == 0)
        value /= factor;
}

} // namespace

// Each call allocates a new object and passes parent on to it; with a null parent the caller has
// to keep track of it. Only the custom unit uses customUnit.
AbstractUnit *UnitManager::createUnit(int quantity, int defaultUnit, int currentUnit,
                                      const QString &customUnit, QObject *parent)
{
    switch (quantity) {
    // A custom quantity has no unit table, so the indexes passed in are replaced by 0.
    case CUSTOM: return new UnitCustom(CUSTOM, 0, 0, customUnit, parent);
    case PRESSURE: return new UnitPressure(quantity, defaultUnit, currentUnit, parent);
    case TEMPERATURE: return new UnitTemperature(quantity, defaultUnit, currentUnit, parent);
    case FLOWRATE: return new UnitFlowrate(quantity, defaultUnit, currentUnit, parent);
    case FREQUENCY: return new UnitFrequency(quantity, defaultUnit, currentUnit, parent);
    case ROTATIONALSPEED:
        return new UnitRotationalSpeed(quantity, defaultUnit, currentUnit, parent);
    case PARTICLE: return new UnitParticle(quantity, defaultUnit, currentUnit, parent);
    case WATEROIL: return new UnitWaterOil(quantity, defaultUnit, currentUnit, parent);
    case VOLUME: return new UnitVolume(quantity, defaultUnit, currentUnit, parent);
    case POWER: return new UnitPower(quantity, defaultUnit, currentUnit, parent);
    case BINARY: return new UnitBinary(quantity, defaultUnit, currentUnit, parent);
    case SPEED: return new UnitSpeed(quantity, defaultUnit, currentUnit, parent);
    case NONE: return new UnitNone(quantity, defaultUnit, currentUnit, parent);
    case VOLTAGE: return new UnitVoltage(quantity, defaultUnit, currentUnit, parent);
    case CURRENT: return new UnitCurrent(quantity, defaultUnit, currentUnit, parent);
    // The caller's current unit is ignored: index 1 is "mA" in the CURRENT table.
    case CURRENT_MA: return new UnitCurrent(CURRENT_MA, defaultUnit, 1, parent);
    // Codes without a class of their own, UNKNOWN among them, still get an object, so the result
    // is not null. It keeps the code it was asked for.
    default: return new UnitNone(quantity, defaultUnit, currentUnit, parent);
    }
}

// Inverse of quantityName for the codes that have a text. An empty name means CURRENT_MA; a text
// not in the table, including "unknown", gives UNKNOWN. The comparison is case-sensitive.
int UnitManager::quantityFromName(const QString &name)
{
    if (name.isEmpty())
        return CURRENT_MA;
    for (int code = 0; code < kQuantityCount; ++code) {
        if (kQuantityTexts[code] && name == QLatin1String(kQuantityTexts[code]))
            return code;
    }
    return UNKNOWN;
}

QString UnitManager::quantityName(int quantity)
{
    // The range check must come first, since it protects the array access after it.
    if (inRange(quantity, kQuantityCount) && kQuantityTexts[quantity])
        return QString::fromLatin1(kQuantityTexts[quantity]);
    return QStringLiteral("unknown");
}

QString UnitManager::baseUnitName(int quantity)
{
    if (inRange(quantity, kQuantityCount))
        return QString::fromUtf8(kBaseUnits[quantity]);
    return QStringLiteral("unknown");
}

QString UnitManager::baseUnitLabel(int quantity)
{
    switch (quantity) {
    case CUSTOM: case BINARY: case NONE:
        // Empty but not null, so isNull tells a quantity shown without a unit from an unhandled
        // one, which gets a null text below.
        return QString("");
    case PRESSURE: case TEMPERATURE: case FLOWRATE: case FREQUENCY: case ROTATIONALSPEED:
    case PARTICLE: case WATEROIL: case VOLUME: case POWER: case SPEED: case VOLTAGE:
        return baseUnitName(quantity);
    case CURRENT:
        return QStringLiteral("mA");
    default:
        return QString();
    }
}

QString UnitManager::unitIndexText(int quantity, int unitIndex)
{
    const UnitTable table = unitTable(quantity);
    if (table.count == 0)
        return QString();
    // Pressure with index 7, for example, gives "bar".
    return QString::fromUtf8(table.texts[inRange(unitIndex, table.count) ? unitIndex : 0]);
}

// The text must match exactly, case included: "psi" gives 3 for pressure, "PSI" gives -1.
// Quantities without a table skip the loop and give -1 too.
int UnitManager::unitIndex(int quantity, const QString &text)
{
    const UnitTable table = unitTable(quantity);
    for (int i = 0; i < table.count; ++i) {
        if (text == QString::fromUtf8(table.texts[i]))
            return i;
    }
    return -1;
}

QString UnitManager::unitName(int quantity, int unitIndex, const QString &customUnit)
{
    switch (quantity) {
    case CUSTOM: return customUnit;
    case PRESSURE: case TEMPERATURE: case ROTATIONALSPEED: case PARTICLE: case VOLUME: case POWER:
    case VOLTAGE:
        return unitIndexText(quantity, unitIndex);
    // From here on the index is ignored: flow gives "L/min" even for index 1, whose table text is
    // "G/min".
    case FLOWRATE: return QStringLiteral("L/min");
    case FREQUENCY: return QStringLiteral("1/s");
    case WATEROIL: return QStringLiteral("%");
    case SPEED: return QStringLiteral("m/s");
    case BINARY: case NONE: return QString("");
    case CURRENT: return QStringLiteral("mA");
    default: return QString();
    }
}

// A quantity without a global unit reads as 0, and setGlobalUnit ignores it silently.
int UnitManager::globalUnit(int quantity)
{
    return hasGlobalUnit(quantity) ? g_globalUnits[quantity] : 0;
}

void UnitManager::setGlobalUnit(int quantity, int index)
{
    if (hasGlobalUnit(quantity))
        g_globalUnits[quantity] = index;
}

void UnitManager::convertToGlobal(int quantity, int fromUnit, double &value)
{
    // The global unit is read at each call, so a changed setting takes effect with the next value
    // converted.
    convert(quantity, fromUnit, globalUnit(quantity), value);
}

void UnitManager::convert(int quantity, int fromUnit, int toUnit, double &value)
{
    switch (quantity) {
    case PRESSURE: convertPressure(value, fromUnit, toUnit); break;
    case TEMPERATURE: convertTemperature(value, fromUnit, toUnit); break;
    case FLOWRATE: convertFlow(value, fromUnit, toUnit); break;
    case VOLUME: convertVolume(value, fromUnit, toUnit); break;
    case POWER: convertPower(value, fromUnit, toUnit); break;
    case VOLTAGE: convertVoltage(value, fromUnit, toUnit); break;
    case CURRENT: convertCurrent(value, fromUnit, toUnit); break;
    // Frequency, rotational speed, particle, water-oil and speed values also end here unchanged.
    default: break;
    }
}

// The table is read as source row, target column: 2 bar to psi uses row 0, column 3 and gives
// about 29.008. A new unit needs a row, a column and a higher limit in the check.
void UnitManager::convertPressure(double &value, int fromUnit, int toUnit)
{
    // bar, MPa, kPa, psi, mbar
    static const Step table[5][5] = {
        {{true, 0.0}, {true, 0.1}, {true, 100.0}, {true, kPsiPerBar}, {true, 1000.0}},
        {{true, 10.0}, {true, 0.0}, {true, 1000.0}, {true, kPsiPerBar * 10.0}, {true, 10000.0}},
        {{true, 0.01}, {false, 1000.0}, {true, 0.0}, {false, kKilopascalsPerPsi}, {true, 10.0}},
        {{false, kPsiPerBar}, {false, kPsiPerBar * 10.0}, {true, kKilopascalsPerPsi}, {true, 0.0},
         {true, kKilopascalsPerPsi * 10.0}},
        {{true, 0.001}, {true, 0.0001}, {true, 0.1}, {false, kKilopascalsPerPsi * 10.0}, {true, 0.0}},
    };
    if (!inRange(fromUnit, 5) || !inRange(toUnit, 5))
        return;
    apply(value, table[fromUnit][toUnit]);
}

void UnitManager::convertTemperature(double &value, int fromUnit, int toUnit)
{
    // °C, °F, °K
    if (!inRange(fromUnit, 3) || !inRange(toUnit, 3))
        return;
    const double v = value;
    // Packs both indexes into one number, so °F to °K is 1 * 3 + 2 = 5 and 212 becomes 373.15.
    // This relies on the range check: a target of 3 from °C would otherwise look like °F to °C.
    // Equal units give 0, 4 or 8 and fall to default.
    switch (fromUnit * 3 + toUnit) {
    case 0 * 3 + 1: value = v * 1.8 + 32; break;
    case 0 * 3 + 2: value = v + 273.15; break;
    case 1 * 3 + 0: value = (v - 32) / 1.8; break;
    case 1 * 3 + 2: value = (v - 32) / 1.8 + 273.15; break;
    case 2 * 3 + 0: value = v - 273.15; break;
    case 2 * 3 + 1: value = (v - 273.15) * 1.8 + 32; break;
    default: break;
    }
}

void UnitManager::convertFlow(double &value, int fromUnit, int toUnit)
{
    // Both sides are per minute, so the volume factors hold for flow as well.
    convertVolumeLike(value, fromUnit, toUnit);
}

void UnitManager::convertVolume(double &value, int fromUnit, int toUnit)
{
    convertVolumeLike(value, fromUnit, toUnit);
}

void UnitManager::convertPower(double &value, int fromUnit, int toUnit)
{
    // Turned into HP per kW, about 1.341, because convertPair multiplies on the way from index 0
    // to 1; 10 kW give about 13.41 HP.
    convertPair(value, fromUnit, toUnit, 1.0 / kKilowattsPerHorsepower);
}

void UnitManager::convertVoltage(double &value, int fromUnit, int toUnit)
{
    convertPair(value, fromUnit, toUnit, 1000.0);
}

void UnitManager::convertCurrent(double &value, int fromUnit, int toUnit)
{
    // From A to mA 0.02 becomes 20, and the way back divides by 1000.
    convertPair(value, fromUnit, toUnit, 1000.0);
}

void UnitManager::convertFrequency(double &value, int fromUnit, int toUnit)
{
    // Hz, 1/s, kHz; Hz and 1/s are the same.
    if (!inRange(fromUnit, 3) || !inRange(toUnit, 3))
        return;
    // Only kHz differs in scale, so the nine index pairs shrink to two cases: 1500 from index 1 to
    // 2 gives 1.5, and 0 to 1 changes nothing.
    const bool fromK = fromUnit == 2;
    const bool toK = toUnit == 2;
    if (!fromK && toK)
        value /= 1000.0;
    else if (fromK && !toK)
        value *= 1000.0;
}
