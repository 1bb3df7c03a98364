/*
 * Checks the display filter setting on its way from the stored JSON file through DataFiletring to
 * the channels and to QML. Each test gets its own device root, and freshStore() writes a settings
 * file there and rebuilds the settings singletons, so it runs before a DataFiletring is created.
 * The setting is an index, not a depth: 0, 1, 2 and 3 give filterDepth() 1, 2, 3 and 0.
 * filterDepth() is static and thus not tied to one object, while a channel learns of a change
 * through displayFilterChanged.
 */
#include "../channels/ChannelFixtures.h"
#include "TestDeviceRoot.h"
#include "app/DataFiletring.h"
#include "app/DisplayFilteringEnums.h"
#include "device/DeviceInformationHandle.h"
#include "device/PersistentSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using managers::PersistentSettings;

namespace {
const QString kSettings = QStringLiteral("/mnt/mntuser/config/PersistentSettings.json");

// The stored value as the file holds it, or "" when the key is missing.
QString storedFilter(const TestDeviceRoot &root)
{
    // A missing object or key ends in an empty string. toString() is also empty for a JSON number,
    // so the comparisons only pass when the setting is stored as text.
    const QJsonObject top = QJsonDocument::fromJson(root.readFile(kSettings)).object();
    return top.value(QStringLiteral("Display")).toObject().value(QStringLiteral("DisplayFiltering")).toString();
}
} // namespace

class TestDisplayFilter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void settingGivesDepthAndText_data();
    void settingGivesDepthAndText();
    void missingKeyStartsOff();
    void storedValueIsLoaded();
    void everyWriteIsStoredAndAnnounced();
    void mediumMakesChannelsAverageNineReadings();
    void enumerationReachesQml();
    void writeFromAnotherThreadLandsOnGuiThread();

private:
    void freshStore(const QByteArray &settings = QByteArray());
    TestDeviceRoot *m_root = nullptr;
};

void TestDisplayFilter::init()
{
    m_root = new TestDeviceRoot;
}

void TestDisplayFilter::cleanup()
{
    delete PersistentSettings::existingInstance();
    delete managers::DeviceInformationHandle::existingInstance();
    delete m_root;
    m_root = nullptr;
}

void TestDisplayFilter::freshStore(const QByteArray &settings)
{
    delete PersistentSettings::existingInstance();
    delete managers::DeviceInformationHandle::existingInstance();
    QDir().mkpath(m_root->path(QStringLiteral("/mnt/mntuser/config")));
    // The file has to be in place before init() below; an empty argument becomes an empty JSON
    // object.
    QVERIFY(m_root->writeFile(kSettings, settings.isEmpty() ? QByteArray("{}") : settings));
    managers::DeviceInformationHandle::getInstance();
    PersistentSettings::getInstance()->init();
}

void TestDisplayFilter::settingGivesDepthAndText_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("text");
    QTest::newRow("low") << int(DisplayFilteringEnums::DISPLAY_FILETRING_LOW) << 1 << "Anzeigefilter Niedrig";
    QTest::newRow("medium") << int(DisplayFilteringEnums::DISPLAY_FILETRING_MEDIUM) << 2 << "Anzeigefilter Mittel";
    QTest::newRow("high") << int(DisplayFilteringEnums::DISPLAY_FILETRING_HIGH) << 3 << "Anzeigefilter Hoch";
    QTest::newRow("off") << int(DisplayFilteringEnums::DISPLAY_FILETRING_OFF) << 0 << "Anzeigefilter Aus";
    // Values outside 0 to 3 act like off for depth and text, though displayFilter() and the file
    // keep the 4 or -1.
    QTest::newRow("beyond the table") << 4 << 0 << "Anzeigefilter Aus";
    QTest::newRow("negative") << -1 << 0 << "Anzeigefilter Aus";
}

void TestDisplayFilter::settingGivesDepthAndText()
{
    QFETCH(int, setting);
    QFETCH(int, depth);
    QFETCH(QString, text);
    freshStore();
    DataFiletring filter;
    filter.setDisplayFilter(setting);
    QCOMPARE(filter.displayFilter(), setting);
    QCOMPARE(DataFiletring::filterDepth(), depth);
    QCOMPARE(filter.displayFilterString(), text);
    // Kept as given, out-of-range values included.
    QCOMPARE(storedFilter(*m_root), QString::number(setting));
}

void TestDisplayFilter::missingKeyStartsOff()
{
    freshStore(R"({"Display": {"Other": "1"}})");
    DataFiletring filter;
    // The default has to be 3 (off); a plain 0 would mean low, with depth 1.
    QCOMPARE(filter.displayFilter(), int(DisplayFilteringEnums::DISPLAY_FILETRING_OFF));
    QCOMPARE(DataFiletring::filterDepth(), 0);
}

void TestDisplayFilter::storedValueIsLoaded()
{
    freshStore(R"({"Display": {"DisplayFiltering": "2"}})");
    DataFiletring filter;
    QCOMPARE(filter.displayFilter(), 2);
    QCOMPARE(DataFiletring::filterDepth(), 3);
    QCOMPARE(filter.displayFilterString(), QStringLiteral("Anzeigefilter Hoch"));
}

void TestDisplayFilter::everyWriteIsStoredAndAnnounced()
{
    freshStore();
    DataFiletring filter;
    QSignalSpy changed(&filter, &DataFiletring::displayFilterChanged);
    QSignalSpy textChanged(&filter, &DataFiletring::displayFilterStringChanged);
    filter.setDisplayFilter(1);
    // Changes the file behind the object's back. Without this it would still hold 1 from the first
    // call, and the check could not tell whether the second call wrote anything.
    QVERIFY(m_root->writeFile(kSettings, R"({"Display": {"DisplayFiltering": "3"}})"));
    filter.setDisplayFilter(1); // the same value again is written again
    QCOMPARE(storedFilter(*m_root), QStringLiteral("1"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(textChanged.count(), 2);
}

void TestDisplayFilter::mediumMakesChannelsAverageNineReadings()
{
    freshStore();
    DataFiletring filter;
    filter.setDisplayFilter(DisplayFilteringEnums::DISPLAY_FILETRING_OFF);
    SensorDevice sensor;
    auto *channel = fixtures::makeChannel<ChannelVelmor>(&sensor, QStringLiteral("CAN-1"));
    // Connected before the switch to medium, because the channel learns of the new setting from
    // this signal.
    connect(&filter, &DataFiletring::displayFilterChanged, channel, &AbstractChannel::updateDisplayFilter);

    filter.setDisplayFilter(DisplayFilteringEnums::DISPLAY_FILETRING_MEDIUM);
    QCOMPARE(storedFilter(*m_root), QStringLiteral("1"));
    // A ring of nine zeros fills with nines: the mean climbs by one per reading and holds at
    // nine once all nine slots are new.
    QList<double> shown;
    for (int i = 0; i < 11; ++i) {
        // Set anew in each pass, since filterValue() replaces it with the mean. The first pass
        // gives 9 / 9 = 1, the second 18 / 9 = 2; passes ten and eleven show that it stays at
        // nine.
        double v = 9.0;
        channel->filterValue(v);
        shown << v;
    }
    QCOMPARE(shown, (QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}));
}

void TestDisplayFilter::enumerationReachesQml()
{
    freshStore();
    DataFiletring filter;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport qov2.enums 1.0\nQtObject { property var values: ["
                      "DisplayFilteringEnums.DISPLAY_FILETRING_LOW, DisplayFilteringEnums.DISPLAY_FILETRING_MEDIUM, "
                      "DisplayFilteringEnums.DISPLAY_FILETRING_HIGH, DisplayFilteringEnums.DISPLAY_FILETRING_OFF] }",
                      QUrl());
    // create() returns null when the import does not resolve, and the next line then prints why.
    // The numbers matter beyond QML: the settings file stores them, so renumbering would change
    // what a stored value means.
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("values").toList(), (QVariantList{0, 1, 2, 3}));
}

void TestDisplayFilter::writeFromAnotherThreadLandsOnGuiThread()
{
    freshStore();
    DataFiletring filter;
    QThread *signalThread = nullptr;
    // A direct connection runs the lambda in whichever thread emits; a queued one would report the
    // GUI thread in any case and prove nothing.
    connect(&filter, &DataFiletring::displayFilterChanged, this,
            [&signalThread] { signalThread = QThread::currentThread(); }, Qt::DirectConnection);
    QThread *worker = QThread::create([&filter] { filter.setDisplayFilter(2); });
    worker->start();
    // The GUI thread is blocked here, so a setter that waited for it would run into the timeout;
    // the change arrives once QTRY_COMPARE runs the event loop.
    QVERIFY(worker->wait(10000));
    delete worker;
    QTRY_COMPARE(filter.displayFilter(), 2);
    QCOMPARE(signalThread, QThread::currentThread());
    QCOMPARE(storedFilter(*m_root), QStringLiteral("2"));
}

QTEST_MAIN(TestDisplayFilter)
#include "tst_displayfilter.moc"
