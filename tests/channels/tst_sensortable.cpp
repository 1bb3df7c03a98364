/*
 * Tests the sensor table: loading its JSON file from the device path, the checks an entry has to
 * pass, and the static helpers for config groups and part numbers. The first test walks through
 * the installed table itself, while the load and entry tests write small tables of their own. The
 * sensor id passed in decides whether the rules for internal or for CAN sensors apply.
 */
#include "TestDeviceRoot.h"
#include "channels/SensorTable.h"
#include "channels/UnitManager.h"

#include <QJsonArray>
#include <QtTest>

class TestSensorTable : public QObject
{
    Q_OBJECT
private slots:
    void shippedTableIsComplete();
    void loadFailures_data();
    void loadFailures();
    void entryChecks_data();
    void entryChecks();
    void configGroups();
    void partNumbers();
};

// The installed table parses, every entry is usable and the quantities are all covered.
void TestSensorTable::shippedTableIsComplete()
{
    TestDeviceRoot root;
    QVERIFY(root.installData("sensor_table.json", SensorTable::kDevicePath));
    SensorTable table;
    QVERIFY(table.load());
    QVERIFY(!table.version().isEmpty());
    QSet<QString> quantities;
    int internal = 0;
    int can = 0;
    for (auto it = table.sensors().begin(); it != table.sensors().end(); ++it) {
        // The key length tells the kinds apart, 12 characters for CAN and 8 for internal sensors.
        // The ids 256 and 1 passed to entry() select the matching rules, so a CAN entry without a
        // config fails here.
        const bool isCan = it.key().size() == 12;
        QVERIFY2(isCan || it.key().size() == 8, qPrintable(it.key()));
        QJsonObject entry;
        QVERIFY2(table.entry(it.key(), isCan ? 256 : 1, entry), qPrintable(it.key()));
        (isCan ? can : internal)++;
        for (const QJsonValue &ch : entry.value("channels").toArray()) {
            const QJsonObject c = ch.toObject();
            const QString q = c.value("quantity").toString();
            QVERIFY2(UnitManager::quantityFromName(q) != 0, qPrintable(q));
            quantities.insert(q);
            QVERIFY(c.value("maxValue").toDouble() > c.value("minValue").toDouble());
            QVERIFY(c.value("minSamplingPeriod").toDouble() > 0);
            QCOMPARE(c.value("config").toArray().size(), 3);
        }
    }
    QVERIFY(internal >= 6);
    QVERIFY(can >= 10);
    for (const char *q : {"custom", "pressure", "temperature", "flowrate", "frequency",
                          "rotationalspeed", "particle", "wateroil", "volume", "power", "binary",
                          "speed", "voltage", "current", "counter", "state"})
        QVERIFY2(quantities.contains(q), q);
}

void TestSensorTable::loadFailures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("entries");
    QTest::newRow("not json") << QByteArray("{\"sensors\": {") << false << 0;
    QTest::newRow("root array") << QByteArray("[1,2]") << false << 0;
    QTest::newRow("no sensors") << QByteArray("{\"version\":\"1\"}") << false << 0;
    // A sensors value of the wrong type still loads, with no entries, whereas a missing one is a
    // failure.
    QTest::newRow("sensors not object") << QByteArray("{\"sensors\":[1]}") << true << 0;
    QTest::newRow("good") << QByteArray("{\"version\":3,\"sensors\":{\"A\":{\"channels\":[]}}}")
                          << true << 1;
}

void TestSensorTable::loadFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    QFETCH(int, entries);
    TestDeviceRoot root;
    SensorTable table;
    // This failed load must not keep the same table object from loading once the file is there.
    QVERIFY(!table.load()); // missing file
    QVERIFY(root.writeFile(SensorTable::kDevicePath, content));
    QCOMPARE(table.load(), loaded);
    QCOMPARE(table.isLoaded(), loaded);
    QCOMPARE(table.sensors().size(), entries);
    // In the row without sensors the version is a text, but a failed load must leave it empty too.
    QVERIFY(table.version().isEmpty()); // a non-text version reads as empty
}

void TestSensorTable::entryChecks_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("sensorId");
    QTest::addColumn<bool>("usable");
    // The same entry passes for id 1 and fails for id 256: the config may be absent only for
    // internal sensors.
    QTest::newRow("internal without config") << QByteArray("{\"channels\":[{}]}") << 1 << true;
    QTest::newRow("CAN without config") << QByteArray("{\"channels\":[{}]}") << 256 << false;
    QTest::newRow("config of 8") << QByteArray("{\"channels\":[],\"config\":[1,2,3,\"A\",1,2,3,\"B\"]}")
                                 << 300 << true;
    // Config items come in groups of four, so 8 items form two groups and 6 leave one incomplete.
    // An internal sensor may omit its config, but one that is present is still checked.
    QTest::newRow("config of 6") << QByteArray("{\"channels\":[],\"config\":[1,2,3,\"A\",1,2]}")
                                 << 1 << false;
    QTest::newRow("no channels") << QByteArray("{\"config\":[]}") << 1 << false;
    QTest::newRow("channels not array") << QByteArray("{\"channels\":{}}") << 1 << false;
    QTest::newRow("config not array") << QByteArray("{\"channels\":[],\"config\":\"x\"}") << 1
                                      << false;
    QTest::newRow("entry not object") << QByteArray("7") << 1 << false;
}

void TestSensorTable::entryChecks()
{
    QFETCH(QByteArray, entry);
    QFETCH(int, sensorId);
    QFETCH(bool, usable);
    TestDeviceRoot root;
    QVERIFY(root.writeFile(SensorTable::kDevicePath,
                           "{\"sensors\":{\"PN\":" + entry + "}}"));
    SensorTable table;
    QVERIFY(table.load());
    QJsonObject out;
    QCOMPARE(table.entry("PN", sensorId, out), usable);
    QVERIFY(!table.entry("OTHER", sensorId, out));
}

void TestSensorTable::configGroups()
{
    const QJsonObject entry{{"config", QJsonArray{1, -2, 70000, "1A2B", "x", 5, 6, "XYZ"}}};
    const auto groups = SensorTable::configGroups(entry);
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[0].item1, int16_t(1));
    QCOMPARE(groups[0].item2, int16_t(-2));
    // 70000 does not fit into 16 bits and wraps to 70000 - 65536 = 4464.
    QCOMPARE(groups[0].item3, int16_t(70000 - 65536));
    // Two hex digits make one byte, so 1A2B gives 2. The three characters of XYZ give 1, the odd
    // one not counting, and as they are not hex the value is 0.
    QCOMPARE(groups[0].byteCount, uint8_t(2));
    QCOMPARE(groups[0].value, uint32_t(0x1A2B));
    QCOMPARE(groups[1].item1, int16_t(0)); // non-numeric counts as 0
    QCOMPARE(groups[1].byteCount, uint8_t(1));
    QCOMPARE(groups[1].value, uint32_t(0));
}

void TestSensorTable::partNumbers()
{
    const QByteArray field("TRPA0400XYZW", 12);
    // Internal ids take the first 8 characters of the 12-byte field, CAN ids all 12, which matches
    // the key lengths in the table.
    QCOMPARE(SensorTable::partNumber(field, 3), QString("TRPA0400"));
    QCOMPARE(SensorTable::partNumber(field, 256), QString("TRPA0400XYZW"));
    // The explicit length is needed, because the constructor would otherwise stop at the first
    // zero byte, after 7 characters. The padding is kept, so the result still has 12.
    const QByteArray padded("TRCT-20\0\0\0\0\0", 12);
    QCOMPARE(SensorTable::partNumber(padded, 300).size(), 12);
}

QTEST_GUILESS_MAIN(TestSensorTable)
#include "tst_sensortable.moc"
