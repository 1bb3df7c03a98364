/*
 * Tests how the fifteen conditioning coefficients travel between the settings file,
 * PersistentSettings and AnalogCalibration. Constructing the calibration reads the group, turns
 * the texts into integers and writes defaults for keys that are missing. After that the object
 * holds its own values: its setters leave the file alone, and a lasting change goes through the
 * store. A table of member pointers lets one loop check all coefficients, and the store has to be
 * renewed after the file is written and before a calibration is built.
 */
#include "../device/SettingsFixture.h"
#include "channels/AnalogCalibration.h"

#include <QtTest>

using namespace settingsfixture;

namespace {

// Ties a key in the file to its getter, its setter and the default expected when the key is
// absent.
struct Coefficient
{
    const char *key;
    qint32 (AnalogCalibration::*get)() const;
    void (AnalogCalibration::*set)(qint32);
    qint32 fallback;
};

// The default is 0 except for the middle coefficient of each group of three, which is 0x40000000.
// Note that the ODU group counts from 0, so its middle one is ODUParam1 and not ODUParam2.
const Coefficient kCoefficients[] = {
    { "FREMD1_U_Param1", &AnalogCalibration::getFREMD1_U_Param1,
        &AnalogCalibration::setFREMD1_U_Param1, 0 },
    { "FREMD1_U_Param2", &AnalogCalibration::getFREMD1_U_Param2,
        &AnalogCalibration::setFREMD1_U_Param2, 0x40000000 },
    { "FREMD1_U_Param3", &AnalogCalibration::getFREMD1_U_Param3,
        &AnalogCalibration::setFREMD1_U_Param3, 0 },
    { "FREMD2_U_Param1", &AnalogCalibration::getFREMD2_U_Param1,
        &AnalogCalibration::setFREMD2_U_Param1, 0 },
    { "FREMD2_U_Param2", &AnalogCalibration::getFREMD2_U_Param2,
        &AnalogCalibration::setFREMD2_U_Param2, 0x40000000 },
    { "FREMD2_U_Param3", &AnalogCalibration::getFREMD2_U_Param3,
        &AnalogCalibration::setFREMD2_U_Param3, 0 },
    { "FREMD1_I_Param1", &AnalogCalibration::getFREMD1_I_Param1,
        &AnalogCalibration::setFREMD1_I_Param1, 0 },
    { "FREMD1_I_Param2", &AnalogCalibration::getFREMD1_I_Param2,
        &AnalogCalibration::setFREMD1_I_Param2, 0x40000000 },
    { "FREMD1_I_Param3", &AnalogCalibration::getFREMD1_I_Param3,
        &AnalogCalibration::setFREMD1_I_Param3, 0 },
    { "FREMD2_I_Param1", &AnalogCalibration::getFREMD2_I_Param1,
        &AnalogCalibration::setFREMD2_I_Param1, 0 },
    { "FREMD2_I_Param2", &AnalogCalibration::getFREMD2_I_Param2,
        &AnalogCalibration::setFREMD2_I_Param2, 0x40000000 },
    { "FREMD2_I_Param3", &AnalogCalibration::getFREMD2_I_Param3,
        &AnalogCalibration::setFREMD2_I_Param3, 0 },
    { "ODUParam0", &AnalogCalibration::getODUParam0, &AnalogCalibration::setODUParam0, 0 },
    { "ODUParam1", &AnalogCalibration::getODUParam1, &AnalogCalibration::setODUParam1, 0x40000000 },
    { "ODUParam2", &AnalogCalibration::getODUParam2, &AnalogCalibration::setODUParam2, 0 },
};

// Parses the file itself instead of asking the store, so the tests see what was really written. A
// missing group comes back as an empty object of size 0.
QJsonObject conditioningGroup(const TestDeviceRoot &root)
{
    QJsonObject top;
    parseObject(root.readFile(kWorking), &top);
    return top.value("ADCActiveConditioning").toObject();
}

// The order counts: the file is in place before the new store reads it in init(), and the
// calibration is built by the caller afterwards.
PersistentSettings *storeWithFile(const TestDeviceRoot &root, const QByteArray &content)
{
    root.writeFile(kWorking, content);
    PersistentSettings *store = freshStore();
    store->init();
    return store;
}

} // namespace

class TestAnalogCalibration : public QObject
{
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanupTestCase() { freshStore(); }

    void missingGroupWritesEveryDefault();
    void eachKeyFeedsItsCoefficient();
    void textThatIsNoNumberGivesZeroAndStays();
    void settersChangeOnlyTheValueHeld();
    void runtimeUpdateIsReadAtNextStart();
};

void TestAnalogCalibration::missingGroupWritesEveryDefault()
{
    TestDeviceRoot root;
    storeWithFile(root, R"({"Backlight": {"Backlight Dimming": "2"}})");
    AnalogCalibration calibration;
    const QJsonObject group = conditioningGroup(root);
    // Four groups of three for FREMD1 and FREMD2, U and I, plus three for ODU.
    QCOMPARE(group.size(), 15);
    for (const Coefficient &c : kCoefficients) {
        QCOMPARE((calibration.*c.get)(), c.fallback);
        QCOMPARE(group.value(c.key).toString(), QString::number(c.fallback));
    }
    // Identity: no quadratic term, unit gain, no offset.
    QCOMPARE(calibration.getODUParam1(), 1 << 30);
    // Adding the missing group must leave the others in the file as they were.
    QCOMPARE(freshStore()->readValueFromFile("Backlight", "Backlight Dimming"), QString("2"));
}

void TestAnalogCalibration::eachKeyFeedsItsCoefficient()
{
    TestDeviceRoot root;
    QJsonObject group;
    // Steps of 1000003 from -7 give 999996, 1999999 and so on up to 15000038. All values differ,
    // so two swapped keys would be noticed, and all fit into 32 bits.
    qint32 value = -7;
    for (const Coefficient &c : kCoefficients)
        group.insert(c.key, QString::number(value += 1000003));
    storeWithFile(
        root, QJsonDocument(QJsonObject({ { "ADCActiveConditioning", group } })).toJson());
    const QByteArray before = root.readFile(kWorking);

    AnalogCalibration calibration;
    for (const Coefficient &c : kCoefficients)
        QCOMPARE(QString::number((calibration.*c.get)()), group.value(c.key).toString());
    QCOMPARE(root.readFile(kWorking), before); // nothing to write back
}

void TestAnalogCalibration::textThatIsNoNumberGivesZeroAndStays()
{
    TestDeviceRoot root;
    storeWithFile(
        root, R"({"ADCActiveConditioning": {"ODUParam1": "abc", "FREMD2_I_Param2": "1.5"}})");
    // The default is for absent keys only. "abc" and "1.5" are present but no integers, so they
    // read as 0, not 0x40000000, and their text stays in the file. The other thirteen keys are
    // filled in, which makes 15 again.
    AnalogCalibration calibration;
    QCOMPARE(calibration.getODUParam1(), 0);
    QCOMPARE(calibration.getFREMD2_I_Param2(), 0);
    QCOMPARE(calibration.getFREMD1_I_Param2(), 0x40000000);
    const QJsonObject group = conditioningGroup(root);
    QCOMPARE(group.value("ODUParam1").toString(), QString("abc"));
    QCOMPARE(group.value("FREMD2_I_Param2").toString(), QString("1.5"));
    QCOMPARE(group.size(), 15);
}

void TestAnalogCalibration::settersChangeOnlyTheValueHeld()
{
    TestDeviceRoot root;
    storeWithFile(root, "{}");
    AnalogCalibration calibration;
    // Read only after the constructor has added the defaults to the empty file, so what remains to
    // be seen is the effect of the setters.
    const QByteArray before = root.readFile(kWorking);
    // A different value for each coefficient, 11 to 25, so a setter paired with the wrong getter
    // shows.
    qint32 value = 11;
    for (const Coefficient &c : kCoefficients) {
        (calibration.*c.set)(value);
        QCOMPARE((calibration.*c.get)(), value);
        ++value;
    }
    QCOMPARE(root.readFile(kWorking), before);
}

void TestAnalogCalibration::runtimeUpdateIsReadAtNextStart()
{
    TestDeviceRoot root;
    PersistentSettings *store = storeWithFile(root, "{}");
    {
        AnalogCalibration calibration;
        // Two separate steps: the store writes the file, the setter changes the value in use.
        // Leaving out the first would lose the value at the next start, leaving out the second
        // would keep the old one until then.
        QVERIFY(store->setActiveConditioningParam(0, 2, 1000));
        calibration.setODUParam2(1000);
        QCOMPARE(calibration.getODUParam2(), 1000);
    }
    // A new store reads the file again, as a restart would, so the 1000 below can only come from
    // there.
    freshStore()->init();
    AnalogCalibration next;
    QCOMPARE(next.getODUParam2(), 1000);
    // The neighbouring coefficient still has its default, so the update hit just the one addressed
    // by (0, 2).
    QCOMPARE(next.getODUParam1(), 0x40000000);
}

QTEST_GUILESS_MAIN(TestAnalogCalibration)
#include "tst_AnalogCalibration.moc"
