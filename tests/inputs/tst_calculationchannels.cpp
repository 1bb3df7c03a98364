// The calculated-channel configuration against a real sensor layer: records reaching the
// channel creation, switching on and off, the factor, inputs going and coming back, zeroing,
// template restoring and calls from other threads.
#include "../device/SettingsFixture.h"
#include "CalcRig.h"
#include "OtherThread.h"

#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <limits>
#include <thread>

using namespace CalculationChannelEnums;

namespace {

// One formula input as the derivedResult() table gives it; recordOf() copies the specs into the
// slots in order, the first one to CH1.
struct InputSpec
{
    int quantity;
    double min;
    double max;
    int64_t period;
};

// Builds a record without a rig or real channels. applyFormulaType() decides how many slots there
// are, and the loop stops at the shorter of the two lists: surplus specs are dropped, and a slot
// without a spec stays unassigned.
CalcChannelMetaData recordOf(int formula, const QVector<InputSpec> &inputs, double factor)
{
    CalcChannelMetaData r;
    CalculationChannels::applyFormulaType(r, formula);
    for (int s = 0; s < inputs.size() && s < r.inputs.size(); ++s) {
        r.inputs[s].quantity = inputs[s].quantity;
        r.inputs[s].rangeMin = inputs[s].min;
        r.inputs[s].rangeMax = inputs[s].max;
        r.inputs[s].samplingPeriod = inputs[s].period;
        r.inputAssigned[s] = true;
    }
    r.multiplicityFactor = factor;
    return r;
}

// Counts the zeroing calls that reach a calculated channel.
class ZeroCountingChannel : public AbstractChannel
{
public:
    ZeroCountingChannel()
        : AbstractChannel(nullptr, 0, FORMAT_CALCULATION, DATA_FLOAT, false, nullptr)
    {
    }
    // The empty bodies leave samples, trigger, range and min/max calls without effect, so the
    // counter is the only state that changes here.
    void processSampleBlock(uint64_t, uint32_t, uint16_t, uint16_t, void *) override {}
    void armTrigger(int, float) override {}
    void resetMinMax() override {}
    void setZero() override { ++zeroed; }
    void setInputRange(int32_t, int32_t, int32_t) override {}
    int zeroed = 0;
};

// Stands for "no factor set": a record has this value after its formula is chosen, and
// multiplicityFactor() shows it as an empty text. Compare with std::isnan(), since NaN is not
// equal to itself.
const double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Lets the data tables carry the type in a column. It must stand at global scope, outside the
// unnamed namespace, and before the first use of the type in addColumn() or QFETCH.
Q_DECLARE_METATYPE(QVector<InputSpec>)

class TestCalculationChannels : public QObject
{
    Q_OBJECT
private slots:
    void startsWithNoFormula();
    void derivedResult_data();
    void derivedResult();
    void subtractionReachesChannelCreation();
    void factorText_data();
    void factorText();
    void multiplyFactorSwitchesOn();
    void enableWrite_data();
    void enableWrite();
    void choosingFormulaClearsAndRemoves();
    void inputFilter_data();
    void inputFilter();
    void inputTexts();
    void inputGoneAndBack();
    void canInputFoundBySerialLabel();
    void inputSwitchedOffAndOn();
    void zeroing();
    void resetKeepsName();
    void renaming();
    void namesThatShowNothing_data();
    void namesThatShowNothing();
    void templateInputCount_data();
    void templateInputCount();
    void restoreWhileOn();
    void callsFromOtherThreadsRunOnOwner();
};

void TestCalculationChannels::startsWithNoFormula()
{
    CalculationChannels calc;
    for (int i = 0; i < 2; ++i) {
        const CalcChannelMetaData r = calc.record(i);
        QCOMPARE(r.sensorType, 7);
        // The handle is 512 plus the index. The tests below tell the two CALCs apart by it: 512 is
        // CALC-1 and 513 is CALC-2.
        QCOMPARE(r.sensorHandle, 512 + i);
        QCOMPARE(r.name, QStringLiteral("CALC-%1").arg(i + 1));
        QCOMPARE(r.formulaType, int(None));
        QCOMPARE(r.formulaString, QStringLiteral("-"));
        // usedInputs has three flags even without a formula, while inputs has just as many entries
        // as the formula uses, here none.
        QCOMPARE(r.usedInputs, QVector<bool>(3, false));
        QVERIFY(r.inputs.isEmpty());
        QVERIFY(!r.enable);
        // IOEnable is independent of enable: a CALC that is off still starts with its IO on.
        QVERIFY(r.IOEnable);
    }
    QCOMPARE(calc.multiplicityFactor(), QString());
    QVERIFY(!calc.isCH1Contained());
}

// Each row gives the inputs and the quantity, range, period and formula text that must come out.
// Rows other than multiply pass NaN, because their formulas use no factor.
void TestCalculationChannels::derivedResult_data()
{
    QTest::addColumn<int>("formula");
    QTest::addColumn<QVector<InputSpec>>("inputs");
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("formulaText");

    // The lowest result is 0 - 5 = -5 and the highest 10 - 0 = 10. The period is the shorter of
    // 1000 and 500, and the quantity comes from the first input, 2, not from the second.
    QTest::newRow("subtraction") << int(Subtraction) << QVector<InputSpec>{{2, 0, 10, 1000}, {3, 0, 5, 500}}
                                 << NaN << 2 << -5.0 << 10.0 << 500 << "CH1-CH2";
    // The ends add up separately: -1 + 2 = 1 and 10 + 5 = 15.
    QTest::newRow("addition") << int(Addition) << QVector<InputSpec>{{2, -1, 10, 200}, {2, 2, 5, 500}}
                              << NaN << 2 << 1.0 << 15.0 << 200 << "CH1+CH2";
    // 400 * 60 / 600 = 40. The result has its own quantity, 10, which neither input has.
    QTest::newRow("power one") << int(PowerOne) << QVector<InputSpec>{{2, 0, 400, 1000}, {4, 0, 60, 100}}
                               << NaN << 10 << 0.0 << 40.0 << 100 << "(CH1*CH2)/600";
    // Both lower ends below zero: the corner products decide, not the product of the minima.
    QTest::newRow("power one negative") << int(PowerOne) << QVector<InputSpec>{{2, -10, 20, 1000}, {4, -5, 30, 1000}}
                                        << NaN << 10 << -0.5 << 1.0 << 1000 << "(CH1*CH2)/600";
    // The corners are -60 * 600 / 600 = -60 and 60 * 600 / 600 = 60. Multiplying the two minima
    // would give 0 as the lower end.
    QTest::newRow("power one mixed") << int(PowerOne) << QVector<InputSpec>{{2, -60, 60, 1000}, {4, 0, 600, 1000}}
                                     << NaN << 10 << -60.0 << 60.0 << 1000 << "(CH1*CH2)/600";
    // The difference runs from 0 - 4 = -4 to 10 - 0 = 10; times 60 / 600 this gives -0.4 to 1.0.
    // The shortest of the three periods, 300, wins.
    QTest::newRow("power two") << int(PowerTwo)
                               << QVector<InputSpec>{{2, 0, 10, 1000}, {2, 0, 4, 800}, {4, 0, 60, 300}}
                               << NaN << 10 << -0.4 << 1.0 << 300 << "((CH1-CH2)*CH3)/600";
    // The volume's range is not taken from the flow's 0 to 60: -10 to 10 is expected instead.
    QTest::newRow("volume") << int(Volume) << QVector<InputSpec>{{4, 0, 60, 250}}
                            << NaN << 9 << -10.0 << 10.0 << 250 << "int(CH1)";
    // A negative factor swaps the ends: 5 * -2 = -10 becomes the minimum and -1 * -2 = 2 the
    // maximum. Without the swap the minimum would lie above the maximum.
    QTest::newRow("multiply negative") << int(Multiply) << QVector<InputSpec>{{2, -1, 5, 1000}}
                                       << -2.0 << 2 << -10.0 << 2.0 << 1000 << "CH1 * -2.000000";
    // The ends scale to -1 * 2.5 = -2.5 and 5 * 2.5 = 12.5, and the quantity stays that of the
    // input.
    QTest::newRow("multiply") << int(Multiply) << QVector<InputSpec>{{5, -1, 5, 1000}}
                              << 2.5 << 5 << -2.5 << 12.5 << 1000 << "CH1 * 2.500000";
}

void TestCalculationChannels::derivedResult()
{
    QFETCH(int, formula);
    QFETCH(QVector<InputSpec>, inputs);
    QFETCH(double, factor);
    CalcChannelMetaData r = recordOf(formula, inputs, factor);
    // Checked first, so a row whose record is incomplete fails here and not with a puzzling range
    // further down.
    QVERIFY(CalculationChannels::isCalculationChannelValid(r));
    CalculationChannels::updateRangeAndUnit(r);
    QTEST(r.quantity, "quantity");
    // Doubles are compared with a small tolerance, so values such as -0.4 need not match to the
    // last bit.
    QTEST(r.minRange, "min");
    QTEST(r.maxRange, "max");
    // The cast is needed because QTEST reads the column with the type of the value it is given,
    // and the column holds an int.
    QTEST(int(r.minSamplingPeriod), "period");
    QTEST(r.formula, "formulaText");
}

// Follows one CALC all the way: binding the last input emits the record, and the sensor layer
// behind the rig creates the channel and hands its id back before assign() returns.
void TestCalculationChannels::subtractionReachesChannelCreation()
{
    CalcRig rig;
    AbstractChannel *a = rig.input("INA-1", "pressure", 0, 10, 1000);
    AbstractChannel *b = rig.input("INA-2", "pressure", 0, 5, 500);
    rig.calc.setCalculationChannel1Formula(Subtraction);
    rig.assign(0, 0, a);
    QCOMPARE(rig.added.count(), 0); // not complete yet
    rig.assign(0, 1, b);
    QCOMPARE(rig.added.count(), 1);
    const CalcChannelMetaData sent = CalcRig::lastRecord(rig.added);
    // The second argument says whether the channel is to start in error; a complete record gives
    // false.
    QCOMPARE(rig.added.last().at(1).toBool(), false);
    QCOMPARE(sent.minRange, -5.0);
    QCOMPARE(sent.maxRange, 10.0);
    QCOMPARE(sent.quantity, a->quantity());
    QCOMPARE(sent.minSamplingPeriod, 500);
    QVERIFY(sent.enable);
    // The sensor layer created the channel and reported its id inside the emit.
    AbstractChannel *created = rig.calcChannel(0);
    QVERIFY(created);
    QCOMPARE(created->name(), QStringLiteral("CALC-1"));
    QCOMPARE(created->rangeMin(), -5.0);
    QCOMPARE(created->rangeMax(), 10.0);
    QVERIFY(!created->isInErr());
    QVERIFY(rig.calc.calculationChannel1Enable());
}

// A text that is not a finite number must give 0 and not NaN, since NaN would mean that no factor
// is set.
void TestCalculationChannels::factorText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("factor");
    QTest::newRow("plain") << "2.5" << 2.5;
    QTest::newRow("negative") << "-2" << -2.0;
    QTest::newRow("blanks") << " 3 " << 3.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    // The point is the decimal mark whatever the language, and "1,5" is refused as a whole, not
    // cut down to 1.
    QTest::newRow("comma is no decimal point") << "1,5" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("inf") << "inf" << 0.0;
    QTest::newRow("minus inf") << "-inf" << 0.0;
    QTest::newRow("nan") << "nan" << 0.0;
    // Too large for a double, so the conversion overflows; the expected result is 0 as for the
    // other unusable texts, not infinity.
    QTest::newRow("overflow") << "1e999" << 0.0;
}

void TestCalculationChannels::factorText()
{
    QFETCH(QString, text);
    QTEST(CalculationChannels::factorFromText(text), "factor");
}

// Multiply needs both an input and a factor. The input comes first here, so writing the factor is
// what completes the record and switches the CALC on.
void TestCalculationChannels::multiplyFactorSwitchesOn()
{
    CalcRig rig;
    AbstractChannel *in = rig.input("INA-1", "pressure", -1, 5);
    rig.calc.setCalculationChannel1Formula(Multiply);
    rig.assign(0, 0, in);
    QCOMPARE(rig.added.count(), 0); // no factor yet
    QSignalSpy factorChanged(&rig.calc, &CalculationChannels::multiplicityFactorChanged);
    QSignalSpy enableChanged(&rig.calc, &CalculationChannels::calculationChannel1EnableChanged);

    rig.calc.setMultiplicityFactor(QStringLiteral("-2"));
    QCOMPARE(rig.added.count(), 1);
    CalcChannelMetaData sent = CalcRig::lastRecord(rig.added);
    // The input runs from -1 to 5, so the factor -2 gives 5 * -2 = -10 and -1 * -2 = 2.
    QCOMPARE(sent.minRange, -10.0);
    QCOMPARE(sent.maxRange, 2.0);
    QCOMPARE(sent.formula, QStringLiteral("CH1 * -2.000000"));
    // The text for the screen has two decimals, the formula text sent to the sensor layer six.
    QCOMPARE(rig.calc.multiplicityFactor(), QStringLiteral("-2.00"));
    QVERIFY(rig.calc.calculationChannel1Enable());
    QCOMPARE(enableChanged.count(), 0); // switched on by itself, silently
    QCOMPARE(factorChanged.count(), 1);

    rig.calc.setMultiplicityFactor(QStringLiteral("abc"));
    // The CALC is already on, so a new factor restarts it; adding it again would create a second
    // channel.
    QCOMPARE(rig.restarted.count(), 1);
    sent = CalcRig::lastRecord(rig.restarted);
    QCOMPARE(sent.formula, QStringLiteral("CH1 * 0.000000"));
    QCOMPARE(rig.calc.multiplicityFactor(), QStringLiteral("0.00"));

    // On a CALC that is off, a text that is no number still gives a valid factor: it switches on.
    AbstractChannel *other = rig.input("INA-2", "pressure", 0, 1);
    rig.calc.setCalculationChannel2Formula(Multiply);
    rig.assign(1, 0, other);
    // The setter names no CALC. After the work on CALC-2 above it is expected to reach that one,
    // which handle 513 confirms below.
    rig.calc.setMultiplicityFactor(QStringLiteral("abc"));
    QCOMPARE(rig.calc.multiplicityFactor(), QStringLiteral("0.00"));
    QVERIFY(rig.calc.calculationChannel2Enable());
    QCOMPARE(CalcRig::lastRecord(rig.added).sensorHandle, 513);
    QVERIFY(rig.calcChannel(1));
}

// The columns adds, removes and popUps count what the single write of "written" causes, without
// the signals of the preparation.
void TestCalculationChannels::enableWrite_data()
{
    QTest::addColumn<int>("formula"); // None: not valid; Volume: valid with its input
    QTest::addColumn<bool>("onBefore");
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("adds");
    QTest::addColumn<int>("removes");
    QTest::addColumn<int>("popUps");
    QTest::addColumn<bool>("onAfter");

    QTest::newRow("none, switch on") << int(None) << false << true << 0 << 0 << 1 << false;
    // The formula is set but its inputs are not bound, so the record is refused just as one
    // without a formula.
    QTest::newRow("incomplete, switch on") << int(Subtraction) << false << true << 0 << 0 << 1 << false;
    QTest::newRow("valid, switch on") << int(Volume) << false << true << 1 << 0 << 0 << true;
    QTest::newRow("on, switch off") << int(Volume) << true << false << 0 << 1 << 0 << false;
    // Writing the state the CALC already has neither adds nor removes a channel.
    QTest::newRow("on, write on") << int(Volume) << true << true << 0 << 0 << 0 << true;
    QTest::newRow("off, write off") << int(Volume) << false << false << 0 << 0 << 0 << false;
}

void TestCalculationChannels::enableWrite()
{
    QFETCH(int, formula);
    QFETCH(bool, onBefore);
    QFETCH(bool, written);
    CalcRig rig;
    rig.calc.setCalculationChannel1Formula(FormulaType(formula));
    if (formula == Volume) {
        rig.assign(0, 0, rig.input("INA-1", "flowrate", 0, 60)); // switches on by itself
        // Binding the only input has just switched the CALC on, so the rows that start with it off
        // must switch it off again.
        if (!onBefore)
            rig.calc.setCalculationChannel1Enable(false);
    }
    // Checks the starting state, so a row cannot pass just because the preparation went wrong.
    QCOMPARE(rig.calc.calculationChannel1Enable(), onBefore);
    // Drops the adds and removes caused by the preparation; the counts below must cover the one
    // write alone.
    rig.clearSpies();
    QSignalSpy enableChanged(&rig.calc, &CalculationChannels::calculationChannel1EnableChanged);

    rig.calc.setCalculationChannel1Enable(written);
    QTEST(int(rig.added.count()), "adds");
    QTEST(int(rig.removed.count()), "removes");
    QTEST(int(rig.popUps.count()), "popUps");
    QTEST(rig.calc.calculationChannel1Enable(), "onAfter");
    // The signal is expected once for each write, even when the value stays the same or the
    // switching on is refused, so whatever shows the state reads it again.
    QCOMPARE(enableChanged.count(), 1);
    // Uses the onAfter column a second time: the channel must exist exactly when the CALC is on.
    QTEST(rig.calcChannel(0) != nullptr, "onAfter");
    // The two refused rows get here, and they check the pop-up's text, type, module and remaining
    // arguments.
    if (!rig.popUps.isEmpty()) {
        const QList<QVariant> p = rig.popUps.first();
        QCOMPARE(p.at(0).toString(), QStringLiteral("CALC-Einstellungen ungültig"));
        QCOMPARE(p.at(1).value<managers::MessageType>(), managers::MessageType::Error);
        QCOMPARE(p.at(2).toBool(), false);
        QCOMPARE(p.at(3).value<managers::ModuleListCode>(), managers::ModuleCalc);
        QCOMPARE(p.at(4).toInt(), 1);
    }
}

// Choosing a formula starts the record afresh, even when it is the formula already set: inputs,
// factor, channel id and the channel itself all go.
void TestCalculationChannels::choosingFormulaClearsAndRemoves()
{
    CalcRig rig;
    rig.calc.setCalculationChannel1Formula(Volume);
    rig.assign(0, 0, rig.input("INA-1", "flowrate", 0, 60));
    QVERIFY(rig.calc.calculationChannel1Enable());
    QSignalSpy formulaChanged(&rig.calc, &CalculationChannels::calculationChannel1FormulaChanged);
    QSignalSpy enableChanged(&rig.calc, &CalculationChannels::calculationChannel1EnableChanged);
    rig.calc.setCalculationChannel1Formula(Volume); // the same formula again
    QCOMPARE(rig.removed.count(), 1);
    // The removal names the channel by its handle, 512 for CALC-1.
    QCOMPARE(rig.removed.first().at(0).toInt(), 512);
    QVERIFY(!rig.calc.calculationChannel1Enable());
    QVERIFY(!rig.calcChannel(0));
    // Volume still has its one slot, now unbound.
    QCOMPARE(rig.calc.record(0).inputAssigned, QVector<bool>{false});
    QVERIFY(rig.calc.record(0).id.isNull());
    QVERIFY(std::isnan(rig.calc.record(0).multiplicityFactor));
    QCOMPARE(formulaChanged.count(), 1);
    // The CALC is off now, but the enable signal stays silent; the formula signal is the one that
    // reports the change.
    QCOMPARE(enableChanged.count(), 0);
    QCOMPARE(rig.calc.calculationChannel1FormulaDescription(), QStringLiteral("Volumen"));
}

// A quantity of -1 means that a channel of any quantity may be offered. In these rows 2 is
// pressure and 4 is flow.
void TestCalculationChannels::inputFilter_data()
{
    QTest::addColumn<int>("formula");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("assignedSlot"); // -1: none; the other slot holds a pressure channel
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("excludesAssigned");

    // The bound pressure channel fixes the quantity of the other slot and is itself excluded, so a
    // channel cannot be subtracted from itself.
    QTest::newRow("subtraction slot 2 after slot 1") << int(Subtraction) << 1 << 0 << 2 << true;
    QTest::newRow("addition slot 1 after slot 2") << int(Addition) << 0 << 1 << 2 << true;
    // Nothing is bound, so there is no partner whose quantity would have to match.
    QTest::newRow("subtraction slot 1 alone") << int(Subtraction) << 0 << -1 << -1 << false;
    QTest::newRow("power one pressure") << int(PowerOne) << 0 << -1 << 2 << false;
    // The bound channel is in the pressure slot and cannot fit the flow slot anyway, so it need
    // not be excluded.
    QTest::newRow("power one flow") << int(PowerOne) << 1 << 0 << 4 << false;
    QTest::newRow("power two slot 2") << int(PowerTwo) << 1 << 0 << 2 << true;
    QTest::newRow("power two slot 3") << int(PowerTwo) << 2 << 0 << 4 << false;
    QTest::newRow("volume") << int(Volume) << 0 << -1 << 4 << false;
    QTest::newRow("multiply") << int(Multiply) << 0 << -1 << -1 << false;
    QTest::newRow("none") << int(None) << 0 << -1 << -1 << false;
}

void TestCalculationChannels::inputFilter()
{
    QFETCH(int, formula);
    QFETCH(int, slot);
    QFETCH(int, assignedSlot);
    CalcRig rig;
    AbstractChannel *pressure = rig.input("INA-1", "pressure", 0, 10);
    rig.calc.setCalculationChannel1Formula(FormulaType(formula));
    if (assignedSlot >= 0)
        rig.assign(0, assignedSlot, pressure);
    // Set after the binding, so this slot is the selected one when the filter runs.
    rig.calc.setSelectedChannelInCalculationChannel(ChannelNumberInCalcChannel(slot));
    QList<QUuid> exclude{QUuid::createUuid()}; // emptied first
    // A value found in no row: if the filter left the output unwritten, the comparison would fail.
    int quantity = 99;
    rig.calc.inputChannelFilter(exclude, quantity);
    QTEST(quantity, "quantity");
    QFETCH(bool, excludesAssigned);
    QCOMPARE(exclude, excludesAssigned ? QList<QUuid>{pressure->uuid()} : QList<QUuid>{});
}

void TestCalculationChannels::inputTexts()
{
    CalcRig rig;
    AbstractChannel *a = rig.input("INA-1", "pressure", 0, 10);
    AbstractChannel *b = rig.input("INA-2", "pressure", 0, 10);
    // Without a description the input text is the name alone; with one it is name, comma and
    // description, as for INA-2 below.
    a->setDescription(QString());
    b->setDescription(QStringLiteral("Pumpe"));
    rig.calc.setCalculationChannel2Formula(Addition);
    rig.calc.setSelectedCalculationChannel(ChannelCALC2);
    // The contained flags describe the selected CALC, so CALC-2 must be selected first. Addition
    // uses CH1 and CH2 but not CH3.
    QVERIFY(rig.calc.isCH1Contained());
    QVERIFY(rig.calc.isCH2Contained());
    QVERIFY(!rig.calc.isCH3Contained());
    QCOMPARE(rig.calc.calculationChannel2SelectedChannelInput1(), QString());
    rig.assign(1, 0, a);
    rig.assign(1, 1, b);
    QCOMPARE(rig.calc.calculationChannel2SelectedChannelInput1(), QStringLiteral("INA-1"));
    QCOMPARE(rig.calc.calculationChannel2SelectedChannelInput2(), QStringLiteral("INA-2,Pumpe"));
    QCOMPARE(rig.calc.calculationChannel2SelectedChannelInput3(), QString());
    // The bindings of CALC-2 must not show up in the texts of CALC-1, which has no formula.
    QCOMPARE(rig.calc.calculationChannel1SelectedChannelInput1(), QString());
    // A slot the formula does not use is ignored, as is a null channel.
    rig.assign(1, 2, a);
    rig.assign(1, 0, nullptr);
    // The refused writes neither add a third input nor clear the first, which the next line
    // checks.
    QCOMPARE(rig.calc.record(1).inputs.size(), 2);
    QCOMPARE(rig.calc.calculationChannel2SelectedChannelInput1(), QStringLiteral("INA-1"));
}

// An input that goes leaves its data in the slot, and the returning sensor is recognised by them.
// In between the CALC stays on and keeps its channel, in error.
void TestCalculationChannels::inputGoneAndBack()
{
    CalcRig rig;
    AbstractChannel *a = rig.input("INA-1", "pressure", 0, 10);
    AbstractChannel *b = rig.input("INA-2", "pressure", 0, 5);
    rig.calc.setCalculationChannel1Formula(Subtraction);
    rig.assign(0, 0, a);
    rig.assign(0, 1, b);
    // Kept to check that losing and regaining an input leaves the CALC with the same channel.
    const QUuid calcId = rig.calc.record(0).id;
    QSignalSpy inputs1(&rig.calc, &CalculationChannels::calculationChannel1SelectedChannelInput1Changed);
    // Watches a slot that Subtraction does not use: its text signal is expected too when input 1
    // goes.
    QSignalSpy inputs3(&rig.calc, &CalculationChannels::calculationChannel1SelectedChannelInput3Changed);

    // The sensor of input 1 goes: the slot is unbound, the CALC stays on, in error.
    const QUuid gone = a->uuid();
    // The list loses the channel before the configuration hears of it, so checkChannelRemove() has
    // to manage with the id alone.
    rig.list()->removeChannel(a);
    rig.calc.checkChannelRemove(gone);
    CalcChannelMetaData r = rig.calc.record(0);
    QVERIFY(r.inputs[0].id.isNull());
    QCOMPARE(r.inputAssigned, (QVector<bool>{false, true}));
    QCOMPARE(r.inputs[0].name, QStringLiteral("INA-1")); // kept to recognise it
    QCOMPARE(inputs1.count(), 1);
    QCOMPARE(inputs3.count(), 1);
    // The error signal carries the id of the calculated channel, not that of the input that went.
    QCOMPARE(rig.inError.count(), 1);
    QCOMPARE(rig.inError.first().at(0).toUuid(), calcId);
    QVERIFY(rig.calc.calculationChannel1Enable());
    QVERIFY(rig.calcChannel(0)->isInErr());
    // A null id and an unknown id name no input.
    rig.calc.checkChannelRemove(QUuid());
    rig.calc.checkChannelRemove(QUuid::createUuid());
    // Still the one signal from before. The slot that lost its input holds a null id, so a null id
    // must not be taken as a match for it.
    QCOMPARE(rig.inError.count(), 1);

    // Another channel with a different range does not take the slot, but the CALC restarts.
    rig.clearSpies();
    // The name fits the stored one but the range, 0 to 20 instead of 0 to 10, does not; both count
    // when a sensor is recognised.
    rig.calc.checkChannelAdded(rig.input("INA-1", "pressure", 0, 20)->uuid());
    QVERIFY(!rig.calc.record(0).inputAssigned[0]);
    QCOMPARE(rig.restarted.count(), 0); // still incomplete: nothing to restart

    // The same sensor comes back: bound again and restarted, out of error.
    AbstractChannel *back = rig.input("INA-1", "pressure", 0, 10, 250);
    rig.calc.checkChannelAdded(back->uuid());
    r = rig.calc.record(0);
    // The slot takes the new channel's id, since a sensor that comes back is a new channel object.
    QCOMPARE(r.inputs[0].id, back->uuid());
    QCOMPARE(r.inputAssigned, (QVector<bool>{true, true}));
    QCOMPARE(rig.restarted.count(), 1);
    // The returned channel's own period, 250, is expected in the record that is sent.
    QCOMPARE(CalcRig::lastRecord(rig.restarted).minSamplingPeriod, 250);
    QVERIFY(!rig.calcChannel(0)->isInErr());
    // A restart keeps the id of the calculated channel; restoreWhileOn() shows the other case,
    // where a new one is created.
    QCOMPARE(rig.calc.record(0).id, calcId);

    // A calculated channel being added is ignored.
    rig.clearSpies();
    rig.calc.checkChannelAdded(calcId);
    QCOMPARE(rig.restarted.count(), 0);
}

// A CAN sensor is recognised by the serial number in its label, so it may come back under another
// name. An analog input has to match by name.
void TestCalculationChannels::canInputFoundBySerialLabel()
{
    CalcRig rig;
    AbstractChannel *p = rig.input("CAN-1", "pressure", 0, 60, 1000, 4711, true, 0);
    rig.calc.setCalculationChannel1Formula(Volume);
    rig.calc.setCalculationChannel2Formula(Multiply);
    rig.calc.setSelectedCalculationChannel(ChannelCALC2);
    // The factor is set before the input here, the reverse of multiplyFactorSwitchesOn(), so
    // binding the input completes the record.
    rig.calc.setMultiplicityFactor(QStringLiteral("1"));
    rig.assign(1, 0, p);
    // Here the configuration hears of the removal while the channel is still in the list, the
    // other order than in inputGoneAndBack().
    rig.calc.checkChannelRemove(p->uuid());
    rig.list()->removeChannel(p);

    // Plugged at another port: another name, the same serial number.
    AbstractChannel *again = rig.input("CAN-3", "pressure", 0, 60, 1000, 4711, true, 0);
    rig.calc.checkChannelAdded(again->uuid());
    QCOMPARE(rig.calc.record(1).inputs[0].id, again->uuid());
    QCOMPARE(rig.calc.calculationChannel2SelectedChannelInput1(), QStringLiteral("CAN-3,S/N 4711"));
    // A second channel of that sensor with the same range does not take the bound slot.
    AbstractChannel *second = rig.input("CAN-3T", "pressure", 0, 60, 1000, 4711, true, 0);
    rig.calc.checkChannelAdded(second->uuid());
    QCOMPARE(rig.calc.record(1).inputs[0].id, again->uuid());
    // An analog channel with another name is not the CAN sensor.
    rig.calc.checkChannelRemove(again->uuid());
    // Range, quantity and serial number are those of the lost sensor, but this is not a CAN
    // channel and its name differs, so the slot must stay unbound.
    rig.calc.checkChannelAdded(rig.input("INA-2", "pressure", 0, 60, 1000, 4711)->uuid());
    QVERIFY(!rig.calc.record(1).inputAssigned[0]);
}

// Switching off the IO of an input works like unplugging it, and switching it on again like its
// return, although the channel stays in the list throughout.
void TestCalculationChannels::inputSwitchedOffAndOn()
{
    CalcRig rig;
    AbstractChannel *q = rig.input("INA-3", "flowrate", 0, 60);
    rig.calc.setCalculationChannel2Formula(Volume);
    rig.assign(1, 0, q);
    rig.clearSpies();
    rig.calc.checkChannelIOChanged(q->uuid(), false);
    QCOMPARE(rig.inError.count(), 1);
    QVERIFY(rig.calcChannel(1)->isInErr());
    // The slot no longer holds this id, so a repeated report must not raise the error a second
    // time.
    rig.calc.checkChannelIOChanged(q->uuid(), false); // already unbound
    QCOMPARE(rig.inError.count(), 1);
    rig.calc.checkChannelIOChanged(q->uuid(), true);
    QCOMPARE(rig.restarted.count(), 1);
    QVERIFY(!rig.calcChannel(1)->isInErr());
    // While the CALC is off nothing happens.
    rig.calc.setCalculationChannel2Enable(false);
    rig.clearSpies();
    rig.calc.checkChannelIOChanged(q->uuid(), false);
    QCOMPARE(rig.inError.count() + rig.restarted.count(), 0);
}

// The two kinds of zeroing take different ways: a pressure difference is zeroed in its channel, a
// volume by restarting the CALC.
void TestCalculationChannels::zeroing()
{
    CalcRig rig;
    AbstractChannel *a = rig.input("INA-1", "pressure", 0, 10);
    AbstractChannel *b = rig.input("INA-2", "pressure", 0, 10);
    AbstractChannel *q = rig.input("INA-3", "flowrate", 0, 60);
    rig.calc.setCalculationChannel1Formula(Subtraction);
    rig.assign(0, 0, a);
    rig.assign(0, 1, b);
    rig.calc.setCalculationChannel2Formula(Volume);
    rig.assign(1, 0, q);
    // The zeroing reaches the channel the record names.
    ZeroCountingChannel delta;
    // The channel must be in the list, because the zeroing finds it there by the id in the record.
    rig.list()->appendChannel(&delta);
    // Points CALC-1's record at the counting channel in place of the one the rig created.
    rig.calc.setCalculationChannelId(0, delta.uuid());
    rig.clearSpies();

    rig.calc.setDeltaToZero();
    QCOMPARE(delta.zeroed, 1);
    QCOMPARE(rig.restarted.count(), 0);
    rig.calc.setVolumeToZero();
    QCOMPARE(rig.restarted.count(), 1);
    // The restarted record is that of CALC-2, the one with the Volume formula.
    QCOMPARE(CalcRig::lastRecord(rig.restarted).sensorHandle, 513);

    // Off, or not a pressure difference: nothing.
    rig.calc.setCalculationChannel2Enable(false);
    rig.calc.setVolumeToZero();
    QCOMPARE(rig.restarted.count(), 1);
    rig.calc.setCalculationChannel1Enable(false);
    rig.calc.setDeltaToZero();
    QCOMPARE(delta.zeroed, 1);
    // The list holds a pointer to a local object that is destroyed before the rig, so it must be
    // taken out first.
    rig.list()->removeChannel(&delta);
}

// A reset clears formula, inputs and channel but leaves the name the user gave, and it touches
// only the selected CALC.
void TestCalculationChannels::resetKeepsName()
{
    CalcRig rig;
    rig.calc.setCalculationChannel2Name(QStringLiteral("Durchfluss"));
    rig.calc.setCalculationChannel2Formula(Volume);
    rig.assign(1, 0, rig.input("INA-3", "flowrate", 0, 60));
    QSignalSpy order(&rig.calc, &CalculationChannels::calculationChannel2FormulaStringChanged);
    QSignalSpy contained(&rig.calc, &CalculationChannels::isCH3ContainedChanged);
    // Watches the CALC that is not selected; it must stay silent.
    QSignalSpy others(&rig.calc, &CalculationChannels::calculationChannel1FormulaChanged);
    rig.calc.setSelectedCalculationChannel(ChannelCALC2);
    rig.calc.resetSelectedCalculationChannel();
    QCOMPARE(rig.removed.count(), 1);
    QCOMPARE(rig.removed.first().at(0).toInt(), 513);
    const CalcChannelMetaData r = rig.calc.record(1);
    QCOMPARE(r.name, QStringLiteral("Durchfluss"));
    QCOMPARE(r.formulaType, int(None));
    QVERIFY(!r.enable);
    QCOMPARE(order.count(), 1);
    QCOMPARE(contained.count(), 1);
    QCOMPARE(others.count(), 0);
    // CALC-2 is still selected, and without a formula it uses no input.
    QVERIFY(!rig.calc.isCH1Contained());
}

// The name also serves as the description of the calculated channel, so a rename has to reach that
// channel when there is one.
void TestCalculationChannels::renaming()
{
    CalcRig rig;
    QSignalSpy renamed(&rig.calc, &CalculationChannels::calculationChannelNameChanged);
    rig.calc.setCalculationChannel1Name(QStringLiteral("Delta"));
    QCOMPARE(renamed.count(), 0); // off: no channel to describe
    rig.calc.setCalculationChannel1Formula(Volume);
    rig.assign(0, 0, rig.input("INA-3", "flowrate", 0, 60));
    // The name given while the CALC was off is picked up when its channel is created.
    QCOMPARE(rig.calcChannel(0)->description(), QStringLiteral("Delta"));
    rig.calc.setCalculationChannel1Name(QStringLiteral("Menge"));
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(rig.calcChannel(0)->description(), QStringLiteral("Menge"));
    // Edited in the channel list.
    QSignalSpy nameChanged(&rig.calc, &CalculationChannels::calculationChannel1NameChanged);
    const QUuid id = rig.calc.record(0).id;
    // Both calls carry the same new name, yet one change signal is expected for the pair.
    rig.calc.setCalcChannelNewName(id, QStringLiteral("Liter"));
    rig.calc.updateCalculationChannelDescription(id, QStringLiteral("Liter"));
    QCOMPARE(rig.calc.calculationChannel1Name(), QStringLiteral("Liter"));
    QCOMPARE(nameChanged.count(), 1);
    // CALC-2 is off and its id is null; a null id must not count as a match and rename it.
    rig.calc.setCalcChannelNewName(QUuid(), QStringLiteral("x")); // CALC-2 has a null id
    QCOMPARE(rig.calc.calculationChannel2Name(), QStringLiteral("CALC-2"));
}

// The column "taken" says whether the name is accepted; a refused one leaves the default CALC name
// in place.
void TestCalculationChannels::namesThatShowNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blank") << " " << false;
    QTest::newRow("no-break space") << QString(QChar(0xa0)) << false;
    QTest::newRow("zero width space") << QString(QChar(0x200b)) << false;
    QTest::newRow("ideographic space, word joiner, byte order mark")
        << QString::fromUtf16(u"\u3000\u2060\ufeff") << false;
    QTest::newRow("filler") << QString(QChar(0x3164)) << false;
    QTest::newRow("variation selector") << QString(QChar(0xfe0f)) << false;
    // One visible letter is enough. The blanks before it are kept, as the test compares the whole
    // name.
    QTest::newRow("letter after blanks") << QString::fromUtf16(u" \u00a0\u200bx") << true;
    QTest::newRow("dot") << "." << true;
    // This character takes two UTF-16 units in a QString, so a check that looks at single units
    // must not refuse it.
    QTest::newRow("beyond U+FFFF") << QString::fromUtf16(u"\U0001F600") << true;
}

// A name that shows nothing is refused as an empty one: by the setter (the page, the service,
// the channel list) and from the last configuration at a restart.
void TestCalculationChannels::namesThatShowNothing()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    const auto root = settingsfixture::rootWithFactorySettings();
    QVERIFY(root);
    // The store goes with this test's device root.
    const auto dropStore = qScopeGuard([] {
        delete managers::PersistentSettings::existingInstance();
        delete managers::DeviceInformationHandle::existingInstance();
    });
    {
        // The inner block ends the rig before the restart is played through with a second
        // configuration object.
        CalcRig rig;
        QCOMPARE(CalculationChannels::isName(name), taken);
        rig.calc.setCalculationChannel1Name(name);
        QCOMPARE(rig.calc.calculationChannel1Name(), taken ? name : QStringLiteral("CALC-1"));
    }
    // Writes to the store directly, past the setter and its check, so the restoring has to refuse
    // the name by itself.
    managers::PersistentSettings::getInstance()->setCalcChannel_Calc2Name(name);
    CalculationChannels restarted;
    restarted.restoreAndKeepConfiguration();
    QCOMPARE(restarted.calculationChannel2Name(), taken ? name : QStringLiteral("CALC-2"));
}

// A template may bring more or fewer inputs and flags than its formula uses. "expected" is the
// slot count of the formula, and "valid" needs each of these slots to have both an input and its
// flag.
void TestCalculationChannels::templateInputCount_data()
{
    QTest::addColumn<int>("formula");
    QTest::addColumn<int>("inputs");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("valid");

    QTest::newRow("exact") << int(Subtraction) << 2 << 2 << 2 << true;
    // Volume uses one slot, so the second and third input are cut off and the rest is valid.
    QTest::newRow("extra inputs") << int(Volume) << 3 << 3 << 1 << true;
    QTest::newRow("missing inputs") << int(PowerTwo) << 1 << 1 << 3 << false;
    QTest::newRow("flags longer") << int(Addition) << 1 << 3 << 2 << false;
    // The second input is there but has no flag, so it counts as not assigned.
    QTest::newRow("flags shorter") << int(Addition) << 2 << 1 << 2 << false;
    // An unknown formula gets no slots at all, and the record is not valid.
    QTest::newRow("unknown formula") << 42 << 2 << 2 << 0 << false;
}

void TestCalculationChannels::templateInputCount()
{
    QFETCH(int, formula);
    QFETCH(int, inputs);
    QFETCH(int, flags);
    CalcRig rig;
    QVector<AbstractChannel *> live;
    CalcChannelMetaData t;
    t.formulaType = formula;
    t.name = QStringLiteral("Vorlage");
    t.multiplicityFactor = NaN;
    for (int s = 0; s < inputs; ++s) {
        // The quantities fit the formulas, a flow for Volume and for the third slot, so a row can
        // fail to be valid only through its counts or its formula.
        AbstractChannel *c = rig.input(QStringLiteral("INA-%1").arg(s + 1), s == 2 || formula == Volume ? "flowrate" : "pressure", 0, 10);
        live.append(c);
        CalcInputChannel in;
        in.name = c->name();
        in.id = c->uuid();
        in.quantity = c->quantity();
        in.rangeMax = 10;
        in.samplingPeriod = 1000;
        t.inputs.append(in);
    }
    t.inputAssigned = QVector<bool>(flags, true);
    // Four flags, one more than a record holds: loading must bring them back to three and mark
    // just the slots the formula uses.
    t.usedInputs = {true, true, true, true}; // re-derived from the formula
    // A handle foreign to the CALCs; loading must put that of the target, 512, in its place.
    t.sensorHandle = 999;

    rig.calc.loadCalculationChannel(0, t);
    QCOMPARE(rig.added.count(), 0); // loading sends nothing
    CalcChannelMetaData r = rig.calc.record(0);
    QFETCH(int, expected);
    QCOMPARE(r.inputs.size(), expected);
    QCOMPARE(r.inputAssigned.size(), expected);
    QCOMPARE(r.usedInputs.size(), 3);
    QCOMPARE(r.usedInputs.count(true), expected);
    QCOMPARE(r.sensorHandle, 512);
    QCOMPARE(r.name, QStringLiteral("Vorlage"));
    // Compares just the slots that have an input, a flag and a use in the formula, so the shortest
    // of the three counts ends the loop.
    for (int s = 0; s < expected && s < inputs && s < flags; ++s)
        QCOMPARE(r.inputs[s].id, live[s]->uuid());

    // The flag becomes the IOEnable of the record that is sent. Unlike loading, restoring sends
    // it, and it does so even when the record is not valid.
    rig.calc.restoreCalculationChannel(0, false);
    QCOMPARE(rig.added.count(), 1);
    QFETCH(bool, valid);
    // An incomplete template still gets its channel, but one that starts in error.
    QCOMPARE(rig.added.first().at(1).toBool(), !valid);
    const CalcChannelMetaData sent = CalcRig::lastRecord(rig.added);
    QCOMPARE(sent.inputs.size(), expected);
    QCOMPARE(sent.IOEnable, false);
    for (int s = 0; s < expected; ++s) {
        // The error copy names no live input; the stored record keeps its ids.
        if (!valid && sent.inputAssigned[s])
            QVERIFY(sent.inputs[s].id.isNull());
    }
    // r was read before the restore, so this shows that clearing the ids in the error copy did not
    // reach the stored record.
    for (int s = 0; s < expected; ++s)
        QCOMPARE(rig.calc.record(0).inputs[s].id, r.inputs[s].id);
    // The CALC is on even when the record is not valid, whereas writing the enable property would
    // be refused with a pop-up.
    QVERIFY(rig.calc.calculationChannel1Enable());
    QVERIFY(rig.calcChannel(0));
    QCOMPARE(rig.calcChannel(0)->isInErr(), !valid);
}

// Restoring a CALC that is on must take its old channel away before adding the new one, or the
// list would hold both.
void TestCalculationChannels::restoreWhileOn()
{
    CalcRig rig;
    rig.calc.setCalculationChannel1Formula(Volume);
    rig.assign(0, 0, rig.input("INA-3", "flowrate", 0, 60));
    const QUuid before = rig.calc.record(0).id;
    QSignalSpy enable1(&rig.calc, &CalculationChannels::calculationChannel1EnableChanged);
    QSignalSpy enable2(&rig.calc, &CalculationChannels::calculationChannel2EnableChanged);
    rig.clearSpies();
    rig.calc.loadCalculationChannel(0, rig.calc.record(0));
    rig.calc.restoreCalculationChannel(0, true);
    QCOMPARE(rig.removed.count(), 1);
    QCOMPARE(rig.added.count(), 1);
    QCOMPARE(enable1.count(), 1);
    // The other CALC's enable signal is expected as well, although only CALC-1 was restored.
    QCOMPARE(enable2.count(), 1);
    QVERIFY(rig.calc.record(0).id != before); // a new channel
    QVERIFY(rig.calcChannel(0));
    // One input and one calculated channel: the old calculated channel is gone.
    QCOMPARE(rig.list()->allChannels().size(), 2);
    // Indexes other than the two CALCs change nothing.
    rig.calc.loadCalculationChannel(2, CalcChannelMetaData());
    rig.calc.restoreCalculationChannel(-1, true);
    QCOMPARE(rig.added.count(), 1);
}

// Setters and getters may be called from another thread, but the work and its signals must run in
// the thread that owns the configuration.
void TestCalculationChannels::callsFromOtherThreadsRunOnOwner()
{
    CalcRig rig;
    rig.input("INA-3", "flowrate", 0, 60);
    QThread *owner = QThread::currentThread();
    QList<QThread *> seen;
    // A direct connection runs the lambda in the emitting thread, so it records where the signal
    // really came from. A queued one would report the owner in any case and prove nothing.
    QObject::connect(&rig.calc, &CalculationChannels::calculationChannel1NameChanged, &rig.calc,
                     [&] { seen << QThread::currentThread(); }, Qt::DirectConnection);
    QObject::connect(&rig.calc, &CalculationChannels::calculationChannel1EnableChanged, &rig.calc,
                     [&] { seen << QThread::currentThread(); }, Qt::DirectConnection);
    // The formula has no input bound, so switching on below is refused and no channel is needed.
    rig.calc.setCalculationChannel1Formula(Volume);

    QString name;
    bool enabled = true;
    // The lambda writes to locals of this function that are read right afterwards, so the calls
    // must have finished when the helper returns.
    qovii::test::runOnAnotherThread([&] {
        rig.calc.setCalculationChannel1Name(QStringLiteral("Fern"));
        rig.calc.setCalculationChannel1Enable(true); // not valid: pop-up, stays off
        name = rig.calc.calculationChannel1Name();
        enabled = rig.calc.calculationChannel1Enable();
    });
    QCOMPARE(name, QStringLiteral("Fern"));
    QVERIFY(!enabled);
    // One entry for the new name and one for the refused switching on, which signals as well; both
    // must come from the owner.
    QCOMPARE(seen, (QList<QThread *>{owner, owner}));
    QCOMPARE(rig.popUps.count(), 1);
}

QTEST_MAIN(TestCalculationChannels)
#include "tst_calculationchannels.moc"
