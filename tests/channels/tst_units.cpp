/*
 * Checks the unit code behind UnitManager: creating unit objects, converting values between a
 * channel's own unit and the globally chosen one, and turning indexes, codes and texts into names.
 * The tests are table driven: a function ending in _data fills the rows, and Qt Test runs the
 * function of the same name once per row. The global unit of a quantity outlives the test that
 * sets it, so cleanup() puts it back to 0 after each run. Expected values are written out as
 * literals, not computed by the code under test.
 */
#include "channels/AbstractUnit.h"
#include "channels/UnitManager.h"
#include "inputs/VADCEnums.h"

#include <QtTest>

#include <cmath>
#include <memory>

using namespace VADCEnums;

// Qt Test finds the tests through the meta-object, so they have to be private slots without
// arguments. A slot with no _data partner runs once. If a _data function is renamed without its
// test, QFETCH finds no column and stops the program.
class TestUnits : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void channelConversion_data();
    void channelConversion();
    void namedUnits_data();
    void namedUnits();
    void tableConversions_data();
    void tableConversions();
    void unknownIndexesLeaveValuesAndNameFirstUnit();
    void indexNames_data();
    void indexNames();
    void quantityNames_data();
    void quantityNames();
    void factory_data();
    void factory();
    void storedUnitNames_data();
    void storedUnitNames();
    void globalUnitsOnlyForListedQuantities();
};

// Qt Test calls this after each row, also when a failed QCOMPARE has left the test early, so one
// failure does not spread into later rows. Codes that hold no global unit may be passed too,
// because setGlobalUnit ignores them.
void TestUnits::cleanup()
{
    for (int q = 0; q <= MAX; ++q)
        UnitManager::setGlobalUnit(q, 0);
}

// A channel's unit (default and current index 0) against the global unit.
void TestUnits::channelConversion_data()
{
    // A row's values must have exactly the column types, in column order. That is why the enum
    // values are cast to int; string literals are accepted for QString columns.
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("global");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::addColumn<QString>("name");
    QTest::newRow("1 bar in psi") << int(PRESSURE) << 3 << 1.0 << 14.503773773020923 << "psi";
    QTest::newRow("25 bar in MPa") << int(PRESSURE) << 1 << 25.0 << 2.5 << "MPa";
    // Temperature needs an offset as well as a factor: 100 * 1.8 + 32 = 212. The next row,
    // starting from 0, shows the offset alone.
    QTest::newRow("100 C in F") << int(TEMPERATURE) << 1 << 100.0 << 212.0 << "\u00b0F";
    QTest::newRow("0 C in K") << int(TEMPERATURE) << 2 << 0.0 << 273.15 << "\u00b0K";
    QTest::newRow("1 L in gal") << int(VOLUME) << 1 << 1.0 << 0.26417205235814845 << "gal";
    QTest::newRow("1 L/min in cm3/min") << int(FLOWRATE) << 2 << 1.0 << 1000.0 << "cm3/min";
    QTest::newRow("1 kW in HP") << int(POWER) << 1 << 1.0 << 1.3410220888438076 << "HP";
    QTest::newRow("2 V in mV") << int(VOLTAGE) << 1 << 2.0 << 2000.0 << "mV";
    QTest::newRow("2 A in mA") << int(CURRENT) << 1 << 2.0 << 2000.0 << "mA";
    // From this row on only the name follows the global index and the number stays. A frequency
    // channel at index 2 is labelled kHz but still shows 5000, although
    // UnitManager::convertFrequency does scale (5000 1/s to 5 kHz in tableConversions_data).
    QTest::newRow("frequency never converts") << int(FREQUENCY) << 2 << 5000.0 << 5000.0 << "kHz";
    QTest::newRow("rotational speed named rpm") << int(ROTATIONALSPEED) << 1 << 7.0 << 7.0 << "rpm";
    QTest::newRow("particle ISO") << int(PARTICLE) << 1 << 7.0 << 7.0 << "ISO";
    QTest::newRow("water in oil") << int(WATEROIL) << 0 << 7.0 << 7.0 << "%";
    QTest::newRow("speed") << int(SPEED) << 1 << 7.0 << 7.0 << "m/s";
    QTest::newRow("binary") << int(BINARY) << 0 << 1.0 << 1.0 << "Binary";
    QTest::newRow("counter has no unit") << int(COUNTER) << 0 << 3.0 << 3.0 << "";
}

void TestUnits::channelConversion()
{
    QFETCH(int, quantity);
    QFETCH(int, global);
    QFETCH(double, in);
    QFETCH(double, out);
    QFETCH(QString, name);
    UnitManager::setGlobalUnit(quantity, global);
    std::unique_ptr<AbstractUnit> unit(UnitManager::createUnit(quantity, 0, 0, QString(), nullptr));
    QCOMPARE(unit->convert(in), out);
    QCOMPARE(unit->unitName(), name);
    // A value given in the shown unit goes back into the sensor's, offsets included.
    double back = out;
    QVERIFY(unit->fromNamedUnit(name, back));
    // QCOMPARE on doubles allows a small relative error, which absorbs rounding on the way there
    // and back. Around zero that tolerance vanishes, so the "0 C in K" row needs 273.15 to come
    // back as exactly 0.
    QCOMPARE(back, in);
    double there = in;
    QVERIFY(unit->toNamedUnit(name, there));
    QCOMPARE(there, out);
}

// A value given in a unit other than the shown one: any unit of the quantity's table is taken,
// a unit the channel never shows is refused and leaves the value.
void TestUnits::namedUnits_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("global");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("given");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("sensor");
    // The last column is the value in the sensor's unit, whatever unit is shown: (100.5 - 32) /
    // 1.8 = 38.0556 C, here with C as the global unit.
    QTest::newRow("F while C is shown") << int(TEMPERATURE) << 0 << "" << "\u00b0F" << 100.5 << true << 38.05555555555556;
    QTest::newRow("C while F is shown") << int(TEMPERATURE) << 1 << "" << "\u00b0C" << 50.0 << true << 50.0;
    QTest::newRow("psi while MPa is shown") << int(PRESSURE) << 1 << "" << "psi" << 145.03773773020922 << true << 10.0;
    QTest::newRow("G/min") << int(FLOWRATE) << 0 << "" << "G/min" << 1.0 << true << 3.785411784;
    QTest::newRow("gal") << int(VOLUME) << 0 << "" << "gal" << 2.0 << true << 7.570823568;
    QTest::newRow("HP") << int(POWER) << 0 << "" << "HP" << 1.0 << true << 0.745699872;
    // Refused rows repeat the given number in the last column, because a refused call must leave
    // its argument as it was.
    QTest::newRow("psi on a temperature") << int(TEMPERATURE) << 1 << "" << "psi" << 7.0 << false << 7.0;
    QTest::newRow("no unit on a pressure") << int(PRESSURE) << 3 << "" << "" << 7.0 << false << 7.0;
    // CURRENT_MA takes only its own unit of the two: mA passes with no factor of 1000, and A is
    // refused although CURRENT lists both.
    QTest::newRow("mA channel in mA") << int(CURRENT_MA) << 0 << "" << "mA" << 12.0 << true << 12.0;
    QTest::newRow("mA channel in A") << int(CURRENT_MA) << 0 << "" << "A" << 12.0 << false << 12.0;
    QTest::newRow("custom unit") << int(CUSTOM) << 0 << "Hub" << "Hub" << 3.0 << true << 3.0;
    QTest::newRow("another custom unit") << int(CUSTOM) << 0 << "Hub" << "mm" << 3.0 << false << 3.0;
}

void TestUnits::namedUnits()
{
    QFETCH(int, quantity);
    QFETCH(int, global);
    QFETCH(QString, custom);
    QFETCH(QString, unit);
    QFETCH(double, given);
    QFETCH(bool, taken);
    QFETCH(double, sensor);
    UnitManager::setGlobalUnit(quantity, global);
    std::unique_ptr<AbstractUnit> u(UnitManager::createUnit(quantity, 0, 0, custom, nullptr));
    double v = given;
    // The value is changed in place and the return value tells whether the unit was accepted. The
    // second call starts from the first one's result, so an accepted row must return to the given
    // number and a refused row must survive both calls unchanged.
    QCOMPARE(u->fromNamedUnit(unit, v), taken);
    QCOMPARE(v, sensor);
    QCOMPARE(u->toNamedUnit(unit, v), taken);
    QCOMPARE(v, given);
}

void TestUnits::tableConversions_data()
{
    // The kind letter picks the UnitManager function to call. These conversions take both indexes
    // as arguments, so neither a unit object nor the global unit plays a part.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::newRow("10 MPa to psi") << "p" << 1 << 3 << 10.0 << 1450.377377302092;
    // Neither side needs to be the first unit of the table. For 1 psi to mbar: 1 / 14.5037738 =
    // 0.0689476 bar, times 1000 is 68.9476 mbar.
    QTest::newRow("1 psi to mbar") << "p" << 3 << 4 << 1.0 << 68.94757293168361;
    QTest::newRow("1 psi to kPa") << "p" << 3 << 2 << 1.0 << 6.894757293168361;
    QTest::newRow("100 kPa to psi") << "p" << 2 << 3 << 100.0 << 14.503773773020923;
    QTest::newRow("1000 mbar to psi") << "p" << 4 << 3 << 1000.0 << 14.503773773020923;
    QTest::newRow("kPa to MPa") << "p" << 2 << 1 << 5000.0 << 5.0;
    QTest::newRow("mbar to bar") << "p" << 4 << 0 << 1000.0 << 1.0;
    QTest::newRow("psi to bar") << "p" << 3 << 0 << 14.503773773020923 << 1.0;
    QTest::newRow("psi to MPa") << "p" << 3 << 1 << 145.03773773020922 << 1.0;
    QTest::newRow("equal units") << "p" << 2 << 2 << 3.5 << 3.5;
    QTest::newRow("1000 cm3 to gal") << "v" << 2 << 1 << 1000.0 << 0.26417205235814845;
    QTest::newRow("1 gal to cm3") << "v" << 1 << 2 << 1.0 << 3785.411784;
    QTest::newRow("1 gal to L") << "v" << 1 << 0 << 1.0 << 3.785411784;
    QTest::newRow("0 K to C") << "t" << 2 << 0 << 0.0 << -273.15;
    QTest::newRow("212 F to C") << "t" << 1 << 0 << 212.0 << 100.0;
    // Both offsets apply here: 32 F is 0 C, which is 273.15 K.
    QTest::newRow("F to K") << "t" << 1 << 2 << 32.0 << 273.15;
    QTest::newRow("K to F") << "t" << 2 << 1 << 273.15 << 32.0;
    QTest::newRow("kHz to Hz") << "f" << 2 << 0 << 5.0 << 5000.0;
    QTest::newRow("1/s to kHz") << "f" << 1 << 2 << 5000.0 << 5.0;
    QTest::newRow("Hz to 1/s") << "f" << 0 << 1 << 5.0 << 5.0;
}

void TestUnits::tableConversions()
{
    QFETCH(QString, kind);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, in);
    QFETCH(double, out);
    double v = in;
    // Any letter other than p, v and t ends up in convertFrequency, so a new kind needs its own
    // branch here.
    if (kind == "p")
        UnitManager::convertPressure(v, from, to);
    else if (kind == "v")
        UnitManager::convertVolume(v, from, to);
    else if (kind == "t")
        UnitManager::convertTemperature(v, from, to);
    else
        UnitManager::convertFrequency(v, from, to);
    QCOMPARE(v, out);
}

// A unit index that came from a template or the maintenance server and is not in the tables.
void TestUnits::unknownIndexesLeaveValuesAndNameFirstUnit()
{
    // 5 is the first index past the five pressure names, the longest table in indexNames_data. The
    // negative values catch a check of the upper end only, and the two extremes catch arithmetic
    // done on an index before it is checked.
    const int bad[] = {-1, 5, 7, 1000, INT_MIN, INT_MAX};
    for (int index : bad) {
        for (int q : {int(PRESSURE), int(TEMPERATURE), int(FLOWRATE), int(VOLUME), int(POWER),
                      int(VOLTAGE), int(CURRENT), int(FREQUENCY), int(PARTICLE)}) {
            UnitManager::setGlobalUnit(q, index);
            std::unique_ptr<AbstractUnit> unit(UnitManager::createUnit(q, 0, 0, {}, nullptr));
            QCOMPARE(unit->convert(12.5), 12.5);
            QCOMPARE(unit->unitName(), UnitManager::unitIndexText(q, 0));
            double v = 12.5;
            // The global index is still the bad one, so source and target are both unknown in this
            // call. It is set back to 0 before the next quantity.
            UnitManager::convertToGlobal(q, index, v);
            QCOMPARE(v, 12.5);
            UnitManager::setGlobalUnit(q, 0);
        }
        // One value runs through all the calls, with the bad index on one side and a valid one on
        // the other. Treating a bad index as the first unit would show: 3.0 taken as litres would
        // become about 0.79 gal.
        double v = 3.0;
        UnitManager::convertPressure(v, 0, index);
        UnitManager::convertPressure(v, index, 0);
        UnitManager::convertTemperature(v, index, 1);
        UnitManager::convertVolume(v, index, 1);
        UnitManager::convertFlow(v, 1, index);
        UnitManager::convertPower(v, index, 0);
        UnitManager::convertFrequency(v, index, 2);
        QCOMPARE(v, 3.0);
        QCOMPARE(UnitManager::unitName(PRESSURE, index, {}), QString("bar"));
    }
    // NaN and infinities pass through as arithmetic gives them.
    UnitManager::setGlobalUnit(PRESSURE, 3);
    double nan = std::nan("");
    UnitManager::convertToGlobal(PRESSURE, 0, nan);
    // NaN is unequal even to itself, so the result is tested with isnan. Bar to psi is a real
    // conversion here, not the equal-units case.
    QVERIFY(std::isnan(nan));
}

void TestUnits::indexNames_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QStringList>("names");
    // A name's position in the list is its unit index, so the order matters as much as the
    // spelling.
    QTest::newRow("pressure") << int(PRESSURE) << QStringList{"bar", "MPa", "kPa", "psi", "mbar"};
    QTest::newRow("temperature") << int(TEMPERATURE)
                                 << QStringList{"\u00b0C", "\u00b0F", "\u00b0K"};
    QTest::newRow("flow") << int(FLOWRATE) << QStringList{"L/min", "G/min", "cm3/min"};
    QTest::newRow("frequency") << int(FREQUENCY) << QStringList{"Hz", "1/s", "kHz"};
    QTest::newRow("rotational") << int(ROTATIONALSPEED) << QStringList{"1/min", "rpm"};
    QTest::newRow("particle") << int(PARTICLE) << QStringList{"NAS", "ISO"};
    QTest::newRow("volume") << int(VOLUME) << QStringList{"L", "gal", "cm3"};
    QTest::newRow("power") << int(POWER) << QStringList{"kW", "HP"};
    QTest::newRow("voltage") << int(VOLTAGE) << QStringList{"V", "mV"};
    QTest::newRow("current") << int(CURRENT) << QStringList{"A", "mA"};
}

void TestUnits::indexNames()
{
    QFETCH(int, quantity);
    QFETCH(QStringList, names);
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(UnitManager::unitIndexText(quantity, i), names.at(i));
        UnitManager::setGlobalUnit(quantity, i);
        std::unique_ptr<AbstractUnit> unit(UnitManager::createUnit(quantity, 0, 0, {}, nullptr));
        QCOMPARE(unit->unitName(), names.at(i));
        // A unit whose current index differs from its default names its current unit.
        std::unique_ptr<AbstractUnit> fixed(UnitManager::createUnit(quantity, 99, i, {}, nullptr));
        QCOMPARE(fixed->unitName(), names.at(i));
    }
    // One past the last name falls back to the first: for A and mA, index 2 gives A.
    QCOMPARE(UnitManager::unitIndexText(quantity, names.size()), names.at(0));
}

void TestUnits::quantityNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");
    QTest::newRow("custom") << "custom" << 1 << "custom" << "custom";
    QTest::newRow("pressure") << "pressure" << 2 << "pressure" << "bar";
    QTest::newRow("temperature") << "temperature" << 3 << "temperature" << "\u00b0C";
    QTest::newRow("rotationalspeed") << "rotationalspeed" << 6 << "rotationalspeed" << "1/min";
    QTest::newRow("wateroil") << "wateroil" << 8 << "wateroil" << "%";
    QTest::newRow("current") << "current" << 15 << "current" << "A";
    QTest::newRow("state") << "state" << 18 << "state" << "state";
    // The lookup is case-sensitive: "Pressure" gives code 0, the same as a text that is not in the
    // table.
    QTest::newRow("capital P") << "Pressure" << 0 << "unknown" << "unknown";
    QTest::newRow("unknown text") << "humidity" << 0 << "unknown" << "unknown";
    // Code 16 does not map back to a text: its name is reported as unknown, yet it has a base
    // unit, mA.
    QTest::newRow("no text") << "" << 16 << "unknown" << "mA";
}

void TestUnits::quantityNames()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, base);
    QCOMPARE(UnitManager::quantityFromName(text), code);
    QCOMPARE(UnitManager::quantityName(code), name);
    QCOMPARE(UnitManager::baseUnitName(code), base);
    // 19 is the first code after state (18). These three checks do not depend on the row.
    QCOMPARE(UnitManager::quantityName(19), QString("unknown"));
    QCOMPARE(UnitManager::quantityName(-4), QString("unknown"));
    QCOMPARE(UnitManager::baseUnitName(77), QString("unknown"));
}

void TestUnits::factory_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("storedQuantity");
    QTest::addColumn<int>("current");
    QTest::newRow("custom") << 1 << "UnitCustom" << 1 << 0;
    // A QObject subclass without the Q_OBJECT macro reports its nearest base's meta-object, so
    // this name does not tell the concrete type of a pressure unit.
    QTest::newRow("pressure (base meta-object)") << 2 << "AbstractUnit" << 2 << 0;
    QTest::newRow("flow") << 4 << "UnitFlowrate" << 4 << 0;
    QTest::newRow("volume") << 9 << "UnitVolume" << 9 << 0;
    QTest::newRow("current") << 15 << "UnitCurrent" << 15 << 0;
    // Codes 15 and 16 share a class. Code 16 is told apart by its current index, which becomes 1
    // although the test passes 0.
    QTest::newRow("mA") << 16 << "UnitCurrent" << 16 << 1;
    QTest::newRow("unknown") << 0 << "UnitNone" << 0 << 0;
    QTest::newRow("none") << 13 << "UnitNone" << 13 << 0;
    QTest::newRow("counter") << 17 << "UnitNone" << 17 << 0;
    // An unlisted code gets a UnitNone object, not a null pointer, and that object still reports
    // 42 as its quantity.
    QTest::newRow("out of table") << 42 << "UnitNone" << 42 << 0;
}

void TestUnits::factory()
{
    QFETCH(int, quantity);
    QFETCH(QString, className);
    QFETCH(int, storedQuantity);
    QFETCH(int, current);
    // The units made below are children of this object and are deleted with it, also when a check
    // fails and returns early. The other tests pass no parent and hold the unit in a unique_ptr.
    QObject parent;
    AbstractUnit *unit = UnitManager::createUnit(quantity, 0, 0, "psi-ish", &parent);
    QCOMPARE(unit->parent(), &parent);
    QCOMPARE(QString(unit->metaObject()->className()), className);
    QCOMPARE(unit->quantity(), storedQuantity);
    QCOMPARE(unit->currentUnitType(), current);

    // A quantity text the table does not know gives UnitNone: no name, no conversion.
    AbstractUnit *unknown = UnitManager::createUnit(UnitManager::quantityFromName("Pressure"), 0,
                                                    0, {}, &parent);
    QCOMPARE(QString(unknown->metaObject()->className()), QString("UnitNone"));
    QCOMPARE(unknown->unitName(), QString(""));
    QCOMPARE(unknown->convert(1.5), 1.5);

    // A custom unit takes its name from the text and drops the default index it is given: 3 goes
    // in, 0 comes out.
    AbstractUnit *custom = UnitManager::createUnit(1, 3, 4, "Nm", &parent);
    QCOMPARE(custom->unitName(), QString("Nm"));
    QCOMPARE(custom->defaultUnitType(), 0);

    // The mA quantity names mA and never converts, whatever the global current unit.
    UnitManager::setGlobalUnit(CURRENT, 1);
    AbstractUnit *ma = UnitManager::createUnit(16, 0, 0, {}, &parent);
    QCOMPARE(ma->unitName(), QString("mA"));
    QCOMPARE(ma->convert(4.0), 4.0);
    // The name of a CURRENT unit follows the global index, so this has to be 0 again before the
    // next check can expect A.
    UnitManager::setGlobalUnit(CURRENT, 0);
    QCOMPARE(UnitManager::createUnit(15, 0, 0, {}, &parent)->unitName(), QString("A"));
}

void TestUnits::storedUnitNames_data()
{
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isNull");
    QTest::newRow("custom") << 1 << 0 << "Nm" << false;
    QTest::newRow("psi") << 2 << 3 << "psi" << false;
    // UnitManager::unitName numbers units differently from unitIndexText: flow index 1 is L/min
    // here but G/min there, and frequency index 2 is 1/s here but kHz there. An index meant for
    // one must not be passed to the other.
    QTest::newRow("flow index 1") << 4 << 1 << "L/min" << false;
    QTest::newRow("frequency") << 5 << 2 << "1/s" << false;
    QTest::newRow("wateroil") << 8 << 0 << "%" << false;
    QTest::newRow("speed") << 12 << 0 << "m/s" << false;
    QTest::newRow("binary") << 11 << 0 << "" << false;
    QTest::newRow("current") << 15 << 0 << "mA" << false;
    QTest::newRow("counter") << 17 << 0 << "" << true;
    QTest::newRow("unknown") << 0 << 0 << "" << true;
}

void TestUnits::storedUnitNames()
{
    QFETCH(int, quantity);
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(bool, isNull);
    const QString got = UnitManager::unitName(quantity, index, "Nm");
    QCOMPARE(got, name);
    // A null QString compares equal to an empty one, so the check of the text alone would not tell
    // them apart.
    QCOMPARE(got.isNull(), isNull);
}

void TestUnits::globalUnitsOnlyForListedQuantities()
{
    // Setting a global unit for a quantity that has none, or for a code outside the range, is
    // ignored without an error, and reading it gives 0.
    UnitManager::setGlobalUnit(BINARY, 1);
    QCOMPARE(UnitManager::globalUnit(BINARY), 0);
    UnitManager::setGlobalUnit(-3, 1);
    UnitManager::setGlobalUnit(500, 1);
    QCOMPARE(UnitManager::globalUnit(500), 0);
    UnitManager::setGlobalUnit(WATEROIL, 2);
    QCOMPARE(UnitManager::globalUnit(WATEROIL), 2);
    // The label differs from baseUnitName, which gives A for code 15 in quantityNames_data.
    QCOMPARE(UnitManager::baseUnitLabel(CURRENT), QString("mA"));
    QCOMPARE(UnitManager::baseUnitLabel(CUSTOM), QString(""));
    QVERIFY(!UnitManager::baseUnitLabel(CUSTOM).isNull());
    QVERIFY(UnitManager::baseUnitLabel(COUNTER).isNull());
    QCOMPARE(UnitManager::baseUnitLabel(POWER), QString("kW"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestUnits)
#include "tst_units.moc"
