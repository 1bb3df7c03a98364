/*
 * Checks that the C++ enum values can be read from QML by name with their expected numbers, and
 * that the types holding them cannot be instantiated there. Registration runs once, before the
 * data-driven tests, and applies to the whole process, so the fresh engine built for each row
 * finds the types. Each row becomes a small QML document compiled from memory.
 */
#include "app/QmlEnumRegistration.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

class TestQmlEnumRegistration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void enumsReadable_data();
    void enumsReadable();
    void holdersAreUncreatable_data();
    void holdersAreUncreatable();
};

void TestQmlEnumRegistration::initTestCase()
{
    QmlEnumRegistration::registerAll();
    QmlEnumRegistration::registerAll(); // twice is harmless
}

// Each row pairs a QML expression with the number it must yield. The numbers are written out
// rather than taken from the C++ enums, so renumbering an enumerator fails its row.
void TestQmlEnumRegistration::enumsReadable_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("value");
    QTest::newRow("running") << "MeasurementEnums.RUNNING" << 2;
    QTest::newRow("status unknown") << "MeasurementEnums.STATUS_UNKNOWN" << 255;
    QTest::newRow("rate 30min") << "MeasurementEnums.STORAGE_RATE_30min" << 13;
    QTest::newRow("time 7d") << "MeasurementEnums.STORAGE_TIME_7d" << 10;
    QTest::newRow("pretrigger") << "MeasurementEnums.PRETRIGGER_30min" << 6;
    QTest::newRow("falling") << "MeasurementEnums.FALLING_EDGE" << 1;
    QTest::newRow("datalogger") << "MeasurementEnums.DATALOGGER_MEASUREMENT" << 1;
    QTest::newRow("online") << "MeasurementEnums.MEASUREMENT_METHOD_TYPE_ONLINE_MEASUREMENT" << 7;
    QTest::newRow("aux 0-10V") << "AnalogAuxEnums.SIGNAL_INPUT_TYPE_0_10V" << 2;
    QTest::newRow("aux unit mA") << "AnalogAuxEnums.SIGNAL_INPUT_UNIT_MILLIAMPERE" << 3;
    QTest::newRow("aux custom") << "AnalogAuxEnums.CUSTOM" << 1;
    QTest::newRow("aux state") << "AnalogAuxEnums.STATE" << 18;
    QTest::newRow("power two") << "CalculationChannelEnums.PowerTwo" << 3;
    QTest::newRow("calc none") << "CalculationChannelEnums.None" << 6;
    QTest::newRow("calc 1") << "CalculationChannelEnums.ChannelCALC1" << 0;
    QTest::newRow("calc invalid") << "CalculationChannelEnums.ChannelCALCInvalid" << 3;
    QTest::newRow("input 2") << "CalculationChannelEnums.ChannelNumber2" << 1;
    QTest::newRow("input invalid") << "CalculationChannelEnums.ChannelNumberInvalid" << 4;
    QTest::newRow("vadc all") << "VADCEnums.SIGNAL_INPUT_All" << 4;
    QTest::newRow("vadc 0-20") << "VADCEnums.SIGNAL_CONFIGURED_0_20mA" << 0;
    QTest::newRow("vadc max") << "VADCEnums.SIGNAL_CONFIGURED_MAX" << 9;
    QTest::newRow("vadc mA") << "VADCEnums.CURRENT_MA" << 16;
}

void TestQmlEnumRegistration::enumsReadable()
{
    QFETCH(QString, expression);
    QFETCH(int, value);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The expression becomes the binding of an int property: the row "power two" compiles QtObject
    // { property int v: CalculationChannelEnums.PowerTwo } and must read back 3.
    component.setData(("import QtQml 2.15\nimport qov2.enums 1.0\nQtObject { property int v: "
                       + expression + " }")
                          .toUtf8(),
                      QUrl());
    // The caller owns what create() returns. Declared after the engine, the object is destroyed
    // before it. A document that does not compile gives null, and the next check then prints the
    // QML errors.
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("v").toInt(), value);
}

void TestQmlEnumRegistration::holdersAreUncreatable_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("MeasurementEnums") << "MeasurementEnums";
    QTest::newRow("AnalogAuxEnums") << "AnalogAuxEnums";
    QTest::newRow("CalculationChannelEnums") << "CalculationChannelEnums";
    QTest::newRow("VADCEnums") << "VADCEnums";
}

void TestQmlEnumRegistration::holdersAreUncreatable()
{
    QFETCH(QString, type);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(("import QtQml 2.15\nimport qov2.enums 1.0\n" + type + " {}").toUtf8(),
                      QUrl());
    // Making a holder the root object already fails while the document compiles, so create() is
    // not needed.
    QVERIFY(component.isError());
    // An unknown type name or a failed import would be an error too; the registered reason text
    // shows that the type was found and refused.
    QVERIFY2(component.errorString().contains("Error: only enums"),
             qPrintable(component.errorString()));
}

QTEST_GUILESS_MAIN(TestQmlEnumRegistration)
#include "tst_qmlenumregistration.moc"
