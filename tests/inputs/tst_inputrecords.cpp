/*
 * Checks the plain records that describe input channels: their signal spans and display texts,
 * their passage through QVariant, the formula preset table and the JSON sensor descriptor.
 * Table-driven tests take their rows from a paired data slot, and the others build their input
 * inline. The test class has no fields, so each test works on records it creates itself.
 */
#include "channels/UnitManager.h"
#include "inputs/AnalogHandling.h"
#include "inputs/AuxChanelDataItem.h"
#include "inputs/CalcChannelMetaData.h"
#include "inputs/CalculationChannelEnums.h"
#include "inputs/VADCChannelDataItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <cmath>

class TestInputRecords : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the table slot of the same name plus "_data" and runs it once per
    // row. Rename both together, or the test loses its rows.
    void auxSignalSpans_data();
    void auxSignalSpans();
    void auxTexts();
    void recordsTravelByValue();
    void wrongVariantsAreRefused();
    void formulaPresets_data();
    void formulaPresets();
    void calcDefaults();
    void converterDescriptor();
};

void TestInputRecords::auxSignalSpans_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("text");
    // Currents are stored as 1000 per mA and voltages as 1000000 per V: 4 mA becomes 4000, while
    // 10 V becomes 10000000.
    QTest::newRow("0-20 mA") << 0 << 0 << 20000 << "0 ... 20 mA";
    QTest::newRow("4-20 mA") << 1 << 4000 << 20000 << "4 ... 20 mA";
    QTest::newRow("0-10 V") << 2 << 0 << 10000000 << "0 ... 10 V";
    // An unrecognised type must leave the limits as they were, hence the 111 and 222 preset by the
    // test, and it has an empty text.
    QTest::newRow("unknown keeps span") << 3 << 111 << 222 << "";
}

void TestInputRecords::auxSignalSpans()
{
    QFETCH(int, type);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, text);
    AuxChanelDataItem item;
    // These two values match no known span, so a known type that failed to write its limits would
    // show up here.
    item.minInputSignal = 111;
    item.maxInputSignal = 222;
    item.setInputSignalType(type);
    // The type is stored even when it is unknown, as the row with type 3 demands.
    QCOMPARE(item.inputSignalType, type);
    QCOMPARE(item.minInputSignal, min);
    QCOMPARE(item.maxInputSignal, max);
    QCOMPARE(AuxChanelDataItem::signalText(type), text);
}

void TestInputRecords::auxTexts()
{
    QCOMPARE(AuxChanelDataItem::rangeText(0.0, 100.0), QString("0 ... 100"));
    // The limit is rounded to a whole number; cutting off the fraction would give 99.
    QCOMPARE(AuxChanelDataItem::rangeText(0.0, 99.6), QString("0 ... 100"));
    // Type 1 returns the caller's own text, even when empty. The other types tested have a fixed
    // unit, so type 2 ignores "Nm" and gives "bar".
    QCOMPARE(AuxChanelDataItem::unitText(1, ""), QString(""));
    QCOMPARE(AuxChanelDataItem::unitText(1, "Nm"), QString("Nm"));
    QCOMPARE(AuxChanelDataItem::unitText(2, "Nm"), QString("bar"));
    QCOMPARE(AuxChanelDataItem::unitText(3, ""), QString("\u00b0C"));
    QCOMPARE(AuxChanelDataItem::unitText(6, ""), QString("1/min"));
    QCOMPARE(AuxChanelDataItem::unitText(10, ""), QString("kW"));
}

void TestInputRecords::recordsTravelByValue()
{
    AuxChanelDataItem aux;
    aux.port = 4;
    aux.name = "Aux channel 2";
    aux.channelId = QUuid::createUuid();
    const QVariant v = aux.toVariant();
    // Changing the source after packing proves that the variant holds its own copy.
    aux.name = "changed";
    AuxChanelDataItem back;
    QVERIFY(AuxChanelDataItem::fromVariant(v, back));
    QCOMPARE(back.name, QString("Aux channel 2"));
    QCOMPARE(back.port, 4);
    QCOMPARE(QString(QMetaType::typeName(v.userType())), QString("AuxChanelDataItem"));

    VADCChannelDataItem vadc;
    VADCChannelDataItem vadcBack;
    // Starts out true so that the check below fails if unpacking a default record writes nothing.
    vadcBack.enabled = true;
    QVERIFY(VADCChannelDataItem::fromVariant(vadc.toVariant(), vadcBack));
    QVERIFY(vadcBack.channelId.isNull());
    QVERIFY(!vadcBack.enabled);
    QCOMPARE(vadcBack.signalConfigured, 0);

    CalcChannelMetaData::registerMetaType();
    CalcChannelMetaData calc;
    calc.sensorHandle = 513;
    calc.inputs.append(CalcInputChannel{});
    calc.inputs[0].name = "INA-1";
    calc.multiplicityFactor = std::nan("");
    CalcChannelMetaData calcBack;
    const QVariant cv = calc.toVariant();
    QCOMPARE(QString(cv.typeName()), QString("CalcChannelMetaData"));
    QVERIFY(CalcChannelMetaData::fromVariant(cv, calcBack));
    QCOMPARE(calcBack.sensorHandle, 513);
    QCOMPARE(calcBack.inputs.at(0).name, QString("INA-1"));
    // NaN is not equal to itself, so the test asks for it by isnan.
    QVERIFY(std::isnan(calcBack.multiplicityFactor));
}

// A variant that holds something else leaves the receiver's record untouched.
void TestInputRecords::wrongVariantsAreRefused()
{
    AuxChanelDataItem aux;
    aux.name = "kept";
    VADCChannelDataItem vadc;
    vadc.channelName = "kept";
    CalcChannelMetaData calc;
    calc.name = "kept";
    // The map has a "name" key, yet must still be refused: matching fields are not enough, the
    // stored type has to fit. The VADC record is valid input for its own class, which is therefore
    // tested separately after the loop.
    const QList<QVariant> wrong{QVariant(), QVariant(5), QVariant("AUX"),
                                QVariant::fromValue(VADCChannelDataItem{}),
                                QVariantMap{{"name", "x"}}};
    for (const QVariant &v : wrong) {
        QVERIFY(!AuxChanelDataItem::fromVariant(v, aux));
        QVERIFY(!CalcChannelMetaData::fromVariant(v, calc));
    }
    QVERIFY(!VADCChannelDataItem::fromVariant(QVariant::fromValue(AuxChanelDataItem{}), vadc));
    QCOMPARE(aux.name, QString("kept"));
    QCOMPARE(vadc.channelName, QString("kept"));
    QCOMPARE(calc.name, QString("kept"));
}

void TestInputRecords::formulaPresets_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("inputs");
    QTest::newRow("Subtraction") << 0 << "CH1-CH2" << "Ch1 - Ch2" << "Subtraktion" << 2;
    QTest::newRow("Addition") << 1 << "CH1+CH2" << "Ch1 + Ch2" << "Addition" << 2;
    QTest::newRow("PowerOne") << 2 << "(CH1*CH2)/600" << "p[kW] = (p*Q)/600" << "Leistung" << 2;
    QTest::newRow("PowerTwo") << 3 << "((CH1-CH2)*CH3)/600" << "p[kW] = (p1 - p2)*Q)/600"
                              << "Leistung" << 3;
    QTest::newRow("Volume") << 4 << "int(CH1)" << "V = Q*t" << "Volumen" << 1;
    QTest::newRow("Multiply") << 5 << "CH1 * x" << "Ch1*x" << "Multiplizieren" << 1;
    QTest::newRow("None") << 6 << "" << "-" << "-" << 0;
    // Numbers outside the table give the same empty preset as type 6, with no formula and zero
    // inputs.
    QTest::newRow("out of range") << 17 << "" << "-" << "-" << 0;
}

void TestInputRecords::formulaPresets()
{
    QFETCH(int, type);
    QFETCH(QString, formula);
    QFETCH(QString, display);
    QFETCH(QString, description);
    QFETCH(int, inputs);
    const auto preset = CalcChannelMetaData::formulaPreset(type);
    QCOMPARE(preset.formula, formula);
    QCOMPARE(preset.formulaString, display);
    QCOMPARE(QString(preset.descriptionSource), description);
    QCOMPARE(preset.inputCount, inputs);
}

void TestInputRecords::calcDefaults()
{
    CalcChannelMetaData record;
    QCOMPARE(record.multiplicityFactor, 0.0);
    // Zero is the subtraction preset, not "None", so a new record does not start without a
    // formula.
    QCOMPARE(record.formulaType, 0);
    QVERIFY(record.id.isNull());
    QVERIFY(!record.enable && !record.IOEnable);
    // Must agree with the type number of the "None" row in the preset table.
    QCOMPARE(int(CalculationChannelEnums::None), 6);
    CalcInputChannel in;
    QCOMPARE(in.samplingPeriod, int64_t(0));
}

void TestInputRecords::converterDescriptor()
{
    // Parsing the literal and writing it back removes its spacing and sorts the object keys, so
    // only content and array order count in the comparison.
    const QByteArray expected = QJsonDocument::fromJson(R"({
        "channels": [{"index": 0, "quantity": "custom", "description": "VADC",
                      "fullScale": 100, "minValue": -100, "maxValue": 100,
                      "minSamplingPeriod": 1000, "config": [1000, -3000000, 3000000],
                      "customUnit": "%"}],
        "description": "TRVM-VADC-4417"})").toJson(QJsonDocument::Compact);
    QJsonObject first = AnalogHandling::createVADCSensorDescriptor();
    QCOMPARE(QJsonDocument(first).toJson(QJsonDocument::Compact), expected);
    QCOMPARE(first.keys(), (QStringList{"channels", "description"}));
    const QJsonObject ch = first.value("channels").toArray().at(0).toObject();
    QCOMPARE(ch.keys().size(), 9);
    QCOMPARE(ch.value("config").toArray(), (QJsonArray{1000, -3000000, 3000000}));

    // Each call builds a fresh object.
    first.insert("description", "changed");
    // Called through an object this time, where the first call used the class name; the edit to
    // the first result must not show up here.
    AnalogHandling handling;
    QCOMPARE(QJsonDocument(handling.createVADCSensorDescriptor()).toJson(QJsonDocument::Compact),
             expected);
}

// Supplies a main without a GUI application, so the test needs no display. The moc include after
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestInputRecords)
#include "tst_inputrecords.moc"
