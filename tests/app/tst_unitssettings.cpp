/*
 * Checks how UnitsSettings ties together a property, the unit index held in UnitManager, the text
 * shown for it and the value stored under "Global Units". A write has to reach all of these and
 * announce itself in a fixed order, while construction only reads the store. UnitManager's indices
 * outlive a single test, so cleanup() puts them back to 0 and init() supplies a new device root.
 * The quantity table connects the three names under which the tests address the same unit.
 */
#include "../channels/ChannelFixtures.h"
#include "../device/SettingsFixture.h"
#include "TestDeviceRoot.h"
#include "app/UnitsSettings.h"
#include "channels/UnitManager.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using managers::PersistentSettings;

namespace {

// One quantity under its three identities: the property of UnitsSettings, the code UnitManager
// takes, and the key in the settings file.
struct Quantity
{
    const char *property;
    int code;
    const char *key;
};

// The codes have gaps (2, 3, 4, 6, 9, 10), so a code is no index into this table.
const Quantity kQuantities[] = {
    {"pressure", 2, "Global Unit Pressure"},
    {"temperature", 3, "Global Unit Temperature"},
    {"flow", 4, "Global Unit Flow"},
    {"rotationalSpeed", 6, "Global Unit RotationalSpeed"},
    {"volume", 9, "Global Unit Volume"},
    {"power", 10, "Global Unit Power"},
};

// Finds the row by property name. A reference has to be returned, so a misspelt name in the test
// data ends the program instead of yielding a made-up row.
const Quantity &quantity(const QString &property)
{
    for (const Quantity &q : kQuantities) {
        if (property == QLatin1String(q.property))
            return q;
    }
    std::abort();
}

} // namespace

// Names the signals it is connected to, in the order they arrive.
class SignalOrder : public QObject
{
    Q_OBJECT
public:
    QStringList names;
    // Looks the signal up by name at run time, so "pressure" plus "Changed" finds
    // pressureChanged(). Only signals without arguments match, because "()" is appended. An
    // unknown name leaves the function before method(-1) could be connected.
    void watch(QObject *sender, const QString &signal)
    {
        const QMetaObject *meta = sender->metaObject();
        const int index = meta->indexOfSignal(qPrintable(signal + "()"));
        QVERIFY2(index >= 0, qPrintable(signal));
        connect(sender, meta->method(index), this,
                metaObject()->method(metaObject()->indexOfSlot("hit()")));
    }
public slots:
    // sender() and senderSignalIndex() are valid only while a signal is calling this slot
    // directly, so hit() cannot be called by hand.
    void hit() { names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name()); }
};

class TestUnitsSettings : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_root = settingsfixture::rootWithFactorySettings();
        QVERIFY(m_root);
    }
    void cleanup()
    {
        // These indices are static state shared by the tests; left alone, a unit chosen in one
        // would show up in the next.
        for (const Quantity &q : kQuantities)
            UnitManager::setGlobalUnit(q.code, 0);
        settingsfixture::freshStore();
        m_root.reset();
    }

    void defaults();
    void setUnit_data();
    void setUnit();
    void restoredAtStart();
    void indexOutsideTheList();

private:
    std::unique_ptr<TestDeviceRoot> m_root;
};

void TestUnitsSettings::defaults()
{
    UnitsSettings units;
    QCOMPARE(units.pressureString(), QString("bar"));
    QCOMPARE(units.temperatureString(), QString::fromUtf8("°C"));
    QCOMPARE(units.flowString(), QString("L/min"));
    QCOMPARE(units.rotationalSpeedString(), QString("1/min"));
    QCOMPARE(units.volumeString(), QString("L"));
    QCOMPARE(units.powerString(), QString("kW"));
    for (const Quantity &q : kQuantities)
        QCOMPARE(units.property(q.property).toInt(), 0);
}

void TestUnitsSettings::setUnit_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    const char *pressure[] = {"bar", "MPa", "kPa", "psi", "mbar"};
    for (int i = 0; i < 5; ++i)
        QTest::newRow(qPrintable(QString("pressure %1").arg(i))) << "pressure" << i << pressure[i];
    QTest::newRow("temperature 1") << "temperature" << 1 << QString::fromUtf8("°F");
    QTest::newRow("flow 1") << "flow" << 1 << "G/min";
    QTest::newRow("rotational speed 1") << "rotationalSpeed" << 1 << "Rpm";
    QTest::newRow("volume 1") << "volume" << 1 << "gal";
    QTest::newRow("power 1") << "power" << 1 << "HP";
    // Power has the entries 0 and 1, so 2 lies past the end, as -1 lies before the start in the
    // next row. The text is then empty, but the index is still kept and stored.
    QTest::newRow("power 2") << "power" << 2 << "";
    QTest::newRow("volume -1") << "volume" << -1 << "";
}

void TestUnitsSettings::setUnit()
{
    QFETCH(QString, property);
    QFETCH(int, index);
    QFETCH(QString, text);
    const Quantity &q = quantity(property);
    UnitsSettings units;
    SignalOrder order;
    // The observer is connected before the first write, so the recorded list covers both writes
    // completely.
    for (const QString &name : {property + "StringChanged", property + "Changed",
                                QString("globalUnitUpdated")})
        order.watch(&units, name);
    QSignalSpy updated(&units, &UnitsSettings::globalUnitUpdated);

    // One write is followed to its four destinations. For "pressure 3" that is index 3 under code
    // 2, 3 from the property, "psi" as text and "3" in the file.
    QVERIFY(units.setProperty(q.property, index));
    QCOMPARE(UnitManager::globalUnit(q.code), index);
    QCOMPARE(units.property(q.property).toInt(), index);
    QCOMPARE(units.property(qPrintable(property + "String")).toString(), text);
    QCOMPARE(PersistentSettings::getInstance()->readValueFromFile("Global Units", q.key),
             QString::number(index));
    // The text's signal, the quantity's, then the one that makes the channels follow.
    const QStringList once{property + "StringChanged", property + "Changed", "globalUnitUpdated"};
    QCOMPARE(order.names, once);
    // Writing the same value again repeats everything.
    QVERIFY(units.setProperty(q.property, index));
    QCOMPARE(order.names, once + once);
    QCOMPARE(updated.size(), 2);
}

void TestUnitsSettings::restoredAtStart()
{
    PersistentSettings *s = PersistentSettings::getInstance();
    s->setGlobalUnit_Pressure(3);
    s->setGlobalUnit_Temperature(1);
    s->setGlobalUnit_Power(1);
    // Taken after the three writes above, so a later difference could only come from constructing
    // or reading UnitsSettings.
    const QByteArray before = m_root->readFile(settingsfixture::kWorking);
    UnitsSettings units;
    QSignalSpy updated(&units, &UnitsSettings::globalUnitUpdated);
    // Mind the numbers: code 2 is pressure with index 3, code 3 is temperature with index 1.
    QCOMPARE(UnitManager::globalUnit(2), 3);
    QCOMPARE(UnitManager::globalUnit(3), 1);
    QCOMPARE(units.pressure(), 3);
    QCOMPARE(units.pressureString(), QString("psi"));
    QCOMPARE(units.temperatureString(), QString::fromUtf8("°F"));
    QCOMPARE(units.powerString(), QString("HP"));
    QCOMPARE(units.flowString(), QString("L/min"));
    QCOMPARE(m_root->readFile(settingsfixture::kWorking), before); // nothing written back
    QCOMPARE(updated.size(), 0);
}

void TestUnitsSettings::indexOutsideTheList()
{
    SensorDevice sensor;
    // Built as a pressure channel, so it follows the global pressure unit set below.
    ChannelVelmor *channel = fixtures::makeChannel<ChannelVelmor>(&sensor, "CAN-1", true, 0, 100);
    UnitsSettings units;
    // The pressure list ends at index 4, so 7 has no unit behind it, yet it is stored and passed
    // on unchanged.
    units.setPressure(7);
    QCOMPARE(PersistentSettings::getInstance()->GlobalUnit_Pressure(), 7);
    QCOMPARE(UnitManager::globalUnit(2), 7);
    QVERIFY(units.pressureString().isEmpty());
    // A channel of that quantity keeps working: no conversion, the first unit's name.
    QCOMPARE(channel->toDisplayUnit(42.0), 42.0);
    QCOMPARE(channel->unitName(), QString("bar"));
    channel->updateDecimalPlaces();
    QCOMPARE(channel->decimalPlaces(), 2);
    // And a later start reads the 7 back as it was stored.
    UnitsSettings again;
    QCOMPARE(again.pressure(), 7);
    QVERIFY(again.pressureString().isEmpty());
}

QTEST_MAIN(TestUnitsSettings)
#include "tst_unitssettings.moc"
