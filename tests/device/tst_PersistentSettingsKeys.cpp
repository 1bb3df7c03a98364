/*
 * Tests the settings store through a table of rows, where a row ties a group and key to a type, a
 * fallback, a getter and a setter. A typical test writes a JSON document as the working file of a
 * device root, loads a fresh store from it and compares getters, or calls setters and parses the
 * file again. Values are written as JSON strings inside group objects, so much of the checking is
 * about turning text into typed values and back. The device root has to outlive the use of the
 * store, because setters write to the same file.
 */
#include "SettingsFixture.h"

#include <QLocale>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace settingsfixture;

class TestPersistentSettingsKeys : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and again for each data row, so one row's values
    // are not carried into the next.
    void init() { freshStore(); }
    void cleanupTestCase() { freshStore(); }

    void everyKeyHasItsFallback();
    void everyKeyIsWrittenUnderItsGroupAndKey();
    void factoryFileHoldsEveryKey();
    void conversions_data();
    void conversions();
    void floatingPointTextForm_data();
    void floatingPointTextForm();
    void keyWithLeadingBlank();
    void unknownMembersSurviveWrites();
    void groupThatIsNoObject();

private:
    PersistentSettings *storeWithFile(const TestDeviceRoot &root, const QByteArray &content);
};

// The order matters: the file must be in place before load() reads it, and freshStore() comes in
// between so that the content meets a store without earlier values.
PersistentSettings *TestPersistentSettingsKeys::storeWithFile(
    const TestDeviceRoot &root, const QByteArray &content)
{
    root.writeFile(kWorking, content);
    PersistentSettings *store = freshStore();
    store->load();
    return store;
}

void TestPersistentSettingsKeys::everyKeyHasItsFallback()
{
    TestDeviceRoot root;
    // The fixed count catches a row dropped from the table, which the loops over keyRows() would
    // pass over silently.
    QCOMPARE(int(keyRows().size()), 80);
    // Before loading, with an empty document, and with every group present but empty.
    QJsonObject emptyGroups;
    // Inserting a group again replaces the same member, so the 80 rows collapse to 14 groups.
    for (const KeyRow &row : keyRows())
        emptyGroups.insert(row.group, QJsonObject());
    QCOMPARE(emptyGroups.size(), 14);
    const QList<QByteArray> files = { QByteArray(), "{}", QJsonDocument(emptyGroups).toJson() };
    for (const QByteArray &content : files) {
        PersistentSettings *store = freshStore();
        // Only the null array skips loading; "{}" is not null and goes through the file.
        if (!content.isNull())
            store = storeWithFile(root, content);
        for (const KeyRow &row : keyRows())
            QVERIFY2(row.get(store) == row.fallback, row.key);
    }
}

void TestPersistentSettingsKeys::everyKeyIsWrittenUnderItsGroupAndKey()
{
    TestDeviceRoot root;
    PersistentSettings *store = storeWithFile(root, "{}");
    DeviceInformationHandle *info = DeviceInformationHandle::getInstance();

    const QMetaObject *meta = store->metaObject();
    // Spies are filed by signal name and held by pointer, since a QSignalSpy is a QObject and
    // cannot be copied. Starting at methodOffset() leaves out inherited signals such as
    // destroyed().
    std::map<QByteArray, std::unique_ptr<QSignalSpy>> spies;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            spies[method.name()] = std::make_unique<QSignalSpy>(store, method);
    }
    QCOMPARE(int(spies.size()), 21);

    for (const KeyRow &row : keyRows()) {
        QVariant value;
        QString text;
        switch (row.type) {
        // The key inside the value makes each text recognisable, and the quotes force escaping in
        // the JSON file.
        case KeyType::Text:
            value = QString("x \"%1\"").arg(row.key);
            text = value.toString();
            break;
        case KeyType::Int:
            value = -5;
            text = "-5";
            break;
        case KeyType::Flag:
            // The opposite of the fallback is written, so a getter that merely returned its
            // fallback would fail. A fallback of true gives the value false and the text "0".
            value = !row.fallback.toBool();
            text = value.toBool() ? "1" : "0";
            break;
        case KeyType::Int64:
            value = Q_INT64_C(3600000000); // beyond 32 bits
            text = "3600000000";
            break;
        case KeyType::Double:
            // 0.25 is exact in binary and short in decimal, so both comparisons can be exact.
            value = 0.25;
            text = "0.25";
            break;
        }
        // The spies live through the whole loop and keep counting, so each row needs its own
        // starting counts.
        std::map<QByteArray, int> before;
        for (auto &spy : spies)
            before[spy.first] = spy.second->count();

        row.set(store, value);

        QJsonObject top;
        QVERIFY(parseObject(root.readFile(kWorking), &top));
        const QJsonValue stored = top.value(row.group).toObject().value(row.key);
        // Numbers and flags must be JSON strings too. A missing group or key gives an undefined
        // value, which fails here with the key's name.
        QVERIFY2(stored.isString(), row.key);
        QCOMPARE(stored.toString(), text);
        QVERIFY2(row.get(store) == value, row.key);
        for (auto &spy : spies) {
            // A row without a signal has a null pointer, which the && stops from being compared.
            // With 4 earlier emissions the row's own signal must reach 5, while a signal of
            // another name at 4 must stay at 4.
            const int expected = before[spy.first] + (row.signal && spy.first == row.signal);
            QVERIFY2(spy.second->count() == expected, row.key);
        }
        // Signals without an argument are only counted; those with one must carry the new value.
        if (row.signal && spies[row.signal]->last().size() == 1)
            QCOMPARE(spies[row.signal]->last().at(0), value);
        // Some keys are mirrored as a property of the device information object, which must follow
        // the setter at once.
        if (row.infoProperty)
            QCOMPARE(info->property(row.infoProperty).toString(), text);
    }
}

void TestPersistentSettingsKeys::factoryFileHoldsEveryKey()
{
    TestDeviceRoot root;
    QVERIFY(root.installData("PersistentSettings.json", kWorking));
    QJsonObject factory;
    QVERIFY(parseObject(root.readFile(kWorking), &factory));
    PersistentSettings *store = freshStore();
    store->load();
    for (const KeyRow &row : keyRows()) {
        const QByteArray group = row.group;
        const QByteArray key = row.key;
        const QJsonValue value = factory.value(row.group).toObject().value(row.key);
        if (key == "Fw Version") { // shipped as in the default document, rewritten by every start
            QCOMPARE(value.toString(), QString("V1"));
            continue;
        }
        // The raw file is checked before the getter, because a getter would hide a missing key
        // behind its fallback.
        QVERIFY2(value.isString(), row.key);
        // Settings ship with the values the program falls back to; the identity and the
        // calibration coefficients are the device's own.
        if (group != "ADCActiveConditioning" && !row.infoProperty)
            QVERIFY2(row.get(store) == row.fallback, row.key);
    }
    // These getters return text, so the number 1073741824 is compared as a string.
    QCOMPARE(store->ADC_ODUParam1(), QString::number(1 << 30));
    QCOMPARE(store->ADC_FREMD2_I_Param3(), QString("0"));
    QCOMPARE(store->WLAN_Password(), QString()); // no built-in pass phrase
}

void TestPersistentSettingsKeys::conversions_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("json"); // the stored value as it stands in the file
    QTest::addColumn<QVariant>("expected");

    const QByteArray dimming = "Backlight Dimming";
    const QByteArray brightness = "Backlight Brightness";
    QTest::newRow("int text") << QByteArray("Backlight") << dimming << QByteArray("\"-5\"")
                              << QVariant(-5);
    // This key is parsed as a whole integer, so a fraction is a failed conversion. The result is
    // then 0 and not the key's fallback of 4, which applies when the value is absent.
    QTest::newRow("int of 7.9") << QByteArray("Backlight") << dimming << QByteArray("\"7.9\"")
                                << QVariant(0);
    QTest::newRow("int of abc") << QByteArray("Backlight") << dimming << QByteArray("\"abc\"")
                                << QVariant(0);
    QTest::newRow("int of empty") << QByteArray("Backlight") << dimming << QByteArray("\"\"")
                                  << QVariant(0);
    // 4294967297 is 2^32 + 1. Cutting it to 32 bits would give 1, so the expected 0 shows that
    // overflow counts as a failed conversion.
    QTest::newRow("int beyond 32 bit")
        << QByteArray("Backlight") << dimming << QByteArray("\"4294967297\"") << QVariant(0);
    QTest::newRow("int JSON number")
        << QByteArray("Backlight") << dimming << QByteArray("2") << QVariant(2);
    // Unlike dimming, brightness accepts a fraction and cuts it toward zero: -7.9 becomes -7,
    // where rounding down would give -8.
    QTest::newRow("brightness 7.9")
        << QByteArray("Backlight") << brightness << QByteArray("\"7.9\"") << QVariant(7);
    QTest::newRow("brightness -7.9")
        << QByteArray("Backlight") << brightness << QByteArray("\"-7.9\"") << QVariant(-7);
    QTest::newRow("brightness abc")
        << QByteArray("Backlight") << brightness << QByteArray("\"abc\"") << QVariant(0);

    const QByteArray ring = "Ring Buffer";
    const QByteArray logger = "Data Logger Settings";
    // False is the word in any of these letter cases, a plain zero, the empty text or the JSON
    // literal.
    for (const char *no : { "\"false\"", "\"FALSE\"", "\"False\"", "\"0\"", "\"\"", "false" })
        QTest::newRow(QByteArray("flag ") + no)
            << logger << ring << QByteArray(no) << QVariant(false);
    // Other texts count as true, even " 0": the leading blank is not trimmed, so it does not equal
    // "0".
    for (const char *yes : { "\"1\"", "\"yes\"", "\"2\"", "\"true\"", "\" 0\"", "true" })
        QTest::newRow(QByteArray("flag ") + yes)
            << logger << ring << QByteArray(yes) << QVariant(true);
    // "Backlight Enabled" falls back to true, but a stored "0" is false.
    QTest::newRow("enabled 0") << QByteArray("Backlight") << QByteArray("Backlight Enabled")
                               << QByteArray("\"0\"") << QVariant(false);

    const QByteArray level = "Trigger Level";
    QTest::newRow("double") << logger << level << QByteArray("\"1.23457e+06\"")
                            << QVariant(1234570.0);
    QTest::newRow("double abc") << logger << level << QByteArray("\"abc\"") << QVariant(0.0);
    // The point is the only decimal separator tested as valid; a comma makes the whole conversion
    // fail instead of yielding 0 from a partial parse or 0.5.
    QTest::newRow("double comma") << logger << level << QByteArray("\"0,5\"") << QVariant(0.0);
    QTest::newRow("int64") << QByteArray("Measurement Method")
                           << QByteArray("Measurement Method Duration Max")
                           << QByteArray("\"3600000000\"") << QVariant(Q_INT64_C(3600000000));

    QTest::newRow("text as it stands") << QByteArray("WLAN") << QByteArray("Channel")
                                       << QByteArray("\"11\"") << QVariant(QString("11"));
    // Text keys also accept bare JSON numbers and booleans, which are returned in their text form.
    QTest::newRow("text of number")
        << QByteArray("WLAN") << QByteArray("Channel") << QByteArray("6") << QVariant(QString("6"));
    QTest::newRow("text of bool") << QByteArray("WLAN") << QByteArray("Name") << QByteArray("true")
                                  << QVariant(QString("true"));
}

void TestPersistentSettingsKeys::conversions()
{
    QFETCH(QByteArray, group);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, json);
    QFETCH(QVariant, expected);
    TestDeviceRoot root;
    // The json column is inserted without added quotes, so the row decides between string and
    // literal: "text of number" yields {"WLAN": {"Channel": 6}}.
    PersistentSettings *store
        = storeWithFile(root, "{\"" + group + "\": {\"" + key + "\": " + json + "}}");
    QCOMPARE(keyRow(group, key).get(store), expected);
}

void TestPersistentSettingsKeys::floatingPointTextForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("readBack");
    QTest::newRow("quarter") << 0.25 << "0.25" << 0.25;
    QTest::newRow("negative") << -3.5 << "-3.5" << -3.5;
    // Writing keeps six significant digits, so 1234567 is stored as 1.23457e+06 and the last
    // digits are lost for good.
    QTest::newRow("six digits") << 1234567.0 << "1.23457e+06" << 1234570.0;
    QTest::newRow("small") << 0.0001234567 << "0.000123457" << 0.000123457;
    QTest::newRow("zero") << 0.0 << "0" << 0.0;
}

void TestPersistentSettingsKeys::floatingPointTextForm()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(double, readBack);
    TestDeviceRoot root;
    PersistentSettings *store = storeWithFile(root, "{}");
    // The user's locale (German here) must not turn the point into a comma.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    store->setDataLogger_TriggerLevel(value);
    // Restored before the checks, because a failing QCOMPARE returns from the function and would
    // leave the German default in force for later tests.
    QLocale::setDefault(saved);
    QCOMPARE(store->readValueFromFile("Data Logger Settings", "Trigger Level"), text);
    // The getter gives the rounded value right after the set, 1234570 for 1234567, so callers
    // cannot rely on getting back exactly what they passed.
    QCOMPARE(store->DataLogger_TriggerLevel(), readBack);
}

// The store's key is " AutoSync" with a blank in front. The member without the blank is a
// different one: it is ignored when reading and left alone when writing, which is why the group
// ends up with two members.
void TestPersistentSettingsKeys::keyWithLeadingBlank()
{
    TestDeviceRoot root;
    PersistentSettings *store = storeWithFile(root, R"({"Time Settings": {"AutoSync": "1"}})");
    QCOMPARE(store->TimeSettings_AutoSync(), false);
    store->setTimeSettings_AutoSync(true);
    QCOMPARE(store->TimeSettings_AutoSync(), true);
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(kWorking), &top));
    const QJsonObject group = top.value("Time Settings").toObject();
    QCOMPARE(group.size(), 2);
    QCOMPARE(group.value(" AutoSync").toString(), QString("1"));
    QCOMPARE(group.value("AutoSync").toString(), QString("1"));
}

// A setter must change just its own member and carry over unknown groups, unknown keys and
// top-level values with their JSON types. The written key itself changes type, from the number 4
// to the string "2".
void TestPersistentSettingsKeys::unknownMembersSurviveWrites()
{
    TestDeviceRoot root;
    PersistentSettings *store = storeWithFile(root, R"({
        "Vendor": {"Mode": 5, "Label": "x"},
        "Backlight": {"Backlight Dimming": 4, "Extra": true},
        "Revision": 3
    })");
    store->setBacklight_Dimming(2);
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(kWorking), &top));
    QCOMPARE(top.value("Vendor").toObject().value("Mode"), QJsonValue(5));
    QCOMPARE(top.value("Vendor").toObject().value("Label"), QJsonValue("x"));
    QCOMPARE(top.value("Backlight").toObject().value("Extra"), QJsonValue(true));
    QCOMPARE(top.value("Backlight").toObject().value("Backlight Dimming"), QJsonValue("2"));
    QCOMPARE(top.value("Revision"), QJsonValue(3));
    // The store checks no range.
    store->setDataLogger_StorageRate(12345);
    QCOMPARE(store->readValueFromFile("Data Logger Settings", "Storage Rate"), QString("12345"));
}

void TestPersistentSettingsKeys::groupThatIsNoObject()
{
    TestDeviceRoot root;
    PersistentSettings *store = storeWithFile(root, R"({"Backlight": 5, "Display": [1]})");
    // A group that is a number or an array is read as if it were absent, so the fallbacks apply.
    QCOMPARE(store->Backlight_Dimming(), 4);
    QCOMPARE(store->Backlight_Enabled(), true);
    QCOMPARE(store->Display_DisplayFiltering(), 3);
    // The number 5 cannot hold a member, so the setter replaces it with a new object that contains
    // just the written key.
    store->setBacklight_Dimming(1);
    QJsonObject top;
    QVERIFY(parseObject(root.readFile(kWorking), &top));
    QCOMPARE(top.value("Backlight").toObject(), QJsonObject({ { "Backlight Dimming", "1" } }));
    QCOMPARE(store->Backlight_Dimming(), 1);
}

QTEST_GUILESS_MAIN(TestPersistentSettingsKeys)
#include "tst_PersistentSettingsKeys.moc"
