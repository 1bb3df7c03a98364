/*
 * Drives the object directory of a fully started application from a second thread and checks what
 * each entry reads, which writes it takes and what those writes change behind it. One application
 * and one device root are set up at the start and shared by all test functions, so settings,
 * battery readings and the service mode carry over from one function to the next unless a test
 * puts them back. Checks go in through get, set and row, and are then compared with the managers,
 * with the settings file under the test root, or with texts built here from the channels' own
 * values. Channels are the exception to the shared state: the list is noted before and restored
 * after each function and each data row.
 */
#include "../channels/ChannelFixtures.h"
#include "MaintenanceTestSupport.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "Util/Cbor/TemplObj.h"
#include "app/BatteryManager.h"
#include "app/KeypadsManager.h"
#include "app/QtApplicationManager.h"
#include "app/StartUpManager.h"
#include "app/SystemStateManager.h"
#include "app/TouchDisplayTest.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "device/CM33PersistentSettings.h"
#include "maintenance/Maintenance.h"
#include "maintenance/MiddlewareObjectDirectory.h"
#include "platform/SystemCommandRunner.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <thread>
#include <memory>

using api::MiddlewareObjectDirectory;
using managers::ChannelsManager;
using managers::QtApplicationManager;
using managers::SystemStateManager;

using namespace maintenancetest;

namespace {

// Packs one battery reading as nine 16-bit words, 18 bytes in all, the form handleBatteryMessage
// is fed here. The caller keeps the returned array alive while the manager works on its data().
QByteArray batteryMessage(quint16 millivolts, qint16 celsius, quint16 vbusMillivolts, quint16 charge,
                          quint16 discharge, bool vbus)
{
    // The position in this array is the meaning of a word, so the order must not change. The
    // battery voltage goes into words 0 and 3, the charger voltage into word 2, and word 8 carries
    // only the charger bit. A negative temperature keeps its two's complement bits: -5 becomes
    // 65531.
    const quint16 words[9] = {millivolts, quint16(celsius), vbusMillivolts, millivolts, charge,
                              discharge, 0, 0, quint16(vbus ? BatteryManager::kVbusPresentBit : 0)};
    QByteArray bytes;
    for (quint16 w : words) {
        // Low byte first, whatever the host's own byte order: 3850 is 0x0F0A and goes out as 0A
        // 0F.
        bytes.append(char(w & 0xFF));
        bytes.append(char(w >> 8));
    }
    return bytes;
}

} // namespace

// The service, test, reserved, channel, battery and co-processor objects of the object
// directory inside the application as the start-up builds it, called from another thread the
// way the maintenance server calls them.
class TestServiceObjects : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void neutralAndMissingEntries_data();
    void neutralAndMissingEntries();
    void serviceModeRecordsKeys();
    void serviceModeEndsWithTheConnection();
    void restartFalseDoesNothing();
    void touchAndDisplayTests();
    void coprocessorWords_data();
    void coprocessorWords();
    void coprocessorFlagAndEqualWrites();
    void batteryValues();
    void channelDescriptions();
    void channelSummaries();
    void channelWithoutValueReadsInErr_data();
    void channelWithoutValueReadsInErr();

private:
    // An entry that is missing or write-only comes back as an invalid QVariant, which the tests
    // compare against directly.
    QVariant get(int index, int subIndex) { return readEntry(m_directory, index, subIndex); }
    // Answers whether the directory took the value. A read-only entry, a missing one or a value of
    // the wrong type gives false.
    bool set(int index, int subIndex, const QVariant &v) { return writeEntry(m_directory, index, subIndex, v); }
    // Reads a whole object at once, with getRow running off the GUI thread. An object that has no
    // readable row gives an invalid QVariant, as 0x9080 and 0x9050 do.
    QVariant row(int index)
    {
        return value(offGuiThread([&] { return m_directory->getRow(index); }));
    }
    // Reads one stored word straight from the file, past the settings object, so that a write that
    // stayed in memory is noticed. There is no bounds check: the file must exist and hold byte 2 *
    // word + 1.
    quint16 wordInFile(int word) const
    {
        const QByteArray block = m_root->readFile(QStringLiteral("/cm33_fw/cm33_persistent_data.bin"));
        // The casts to quint8 stop a byte above 127 from being sign-extended into the upper half.
        // Word 10 lies at bytes 20 and 21; 40 9C there gives 0x9C40, which is 40000.
        return quint16(quint8(block[2 * word]) | (quint8(block[2 * word + 1]) << 8));
    }

    ChannelsManager *channelList() const { return m_app->sensorDeviceManager()->channelsManager(); }

    // Owned here and kept for the whole run, because the application's files are looked up below
    // it.
    std::unique_ptr<TestDeviceRoot> m_root;
    QtApplicationManager *m_app = nullptr;
    MiddlewareObjectDirectory *m_directory = nullptr;
    SensorDevice *m_sensor = nullptr;
    // The channel list as a function found it; what it added leaves with it.
    ChannelsManager::ChannelVector m_channelsBefore;
};

// Runs once before all test functions. The device root has to exist before startDirectory, which
// takes it, and the application is looked up only once the directory has come up. If the check
// fails, Qt Test runs none of the test functions.
void TestServiceObjects::initTestCase()
{
    m_root.reset(new TestDeviceRoot);
    m_directory = startDirectory(*m_root);
    QVERIFY(m_directory);
    m_app = QtApplicationManager::fromObject();
    m_sensor = new SensorDevice;
}

// Qt Test calls this before every function and every data row, so the snapshot is always that of
// the test about to run.
void TestServiceObjects::init()
{
    m_channelsBefore = channelList()->allChannels();
}

// Runs after a failed check too. Channels left in the list would move the 0x9050 positions and
// could be the ones 0x3003 picks in the next test.
void TestServiceObjects::cleanup()
{
    for (AbstractChannel *c : channelList()->allChannels()) {
        if (!m_channelsBefore.contains(c))
            channelList()->removeChannel(c);
    }
}

// Each row names one entry, the value it reads and whether it takes a write. The rows sit mostly
// at the edges of an object: its sub-index 0, the last sub-index that exists and the first that
// does not, for example 0x4005 with 9 present and 10 missing.
void TestServiceObjects::neutralAndMissingEntries_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<QVariant>("read");  // invalid: no value
    QTest::addColumn<bool>("writable");  // a write of a value of the entry's type

    const QVariant none;
    QTest::newRow("restart is write-only") << 0x3000 << 1 << none << true;
    QTest::newRow("service count") << 0x3000 << 0 << QVariant(qlonglong(3)) << false;
    QTest::newRow("touch passed is read-only") << 0x3001 << 2 << QVariant(false) << false;
    QTest::newRow("descriptions have no count") << 0x3003 << 0 << none << false;
    QTest::newRow("sync words have no count") << 0x3004 << 0 << none << false;
    QTest::newRow("reserved text") << 0x4000 << 3 << QVariant(QString()) << true;
    QTest::newRow("reserved read-only text") << 0x4000 << 7 << QVariant(QString()) << false;
    QTest::newRow("reserved int 9") << 0x4005 << 9 << QVariant(qlonglong(0)) << false;
    QTest::newRow("reserved int 10 missing") << 0x4005 << 10 << none << false;
    QTest::newRow("no object 0x4001") << 0x4001 << 1 << none << false;
    QTest::newRow("reserved bool") << 0x4007 << 2 << QVariant(false) << true;
    // This object answers at any sub-index, so one row takes 0 and the next a number far beyond
    // the other objects' ranges.
    QTest::newRow("write-only any at 0") << 0x4008 << 0 << none << true;
    QTest::newRow("write-only any at 12345") << 0x4008 << 12345 << none << true;
    QTest::newRow("reserved read-only texts") << 0x6000 << 8 << QVariant(QString()) << false;
    QTest::newRow("reserved write-only bool") << 0x6001 << 1 << none << true;
    QTest::newRow("reserved int pair") << 0x6001 << 3 << QVariant(qlonglong(0)) << true;
    QTest::newRow("no object 0x6003") << 0x6003 << 2 << none << false;
    QTest::newRow("0x6006 starts at 2") << 0x6006 << 1 << none << false;
    QTest::newRow("0x6008 write-only") << 0x6008 << 7 << none << true;
    QTest::newRow("summary 17") << 0x9050 << 17 << none << false;
    QTest::newRow("battery reserved int") << 0x9080 << 5 << QVariant(qlonglong(0)) << false;
    QTest::newRow("battery reserved double") << 0x9080 << 7 << QVariant(0.0) << false;
    QTest::newRow("battery reserved writable") << 0x9080 << 9 << QVariant(0.0) << true;
    QTest::newRow("battery reserved bool") << 0x9080 << 13 << QVariant(false) << false;
    QTest::newRow("battery voltage read-only") << 0x9080 << 2 << QVariant(0.0) << false;
    QTest::newRow("battery 14") << 0x9080 << 14 << none << false;
    QTest::newRow("words reserved int") << 0x9081 << 9 << QVariant(qlonglong(0)) << true;
    QTest::newRow("words reserved bool") << 0x9081 << 10 << QVariant(false) << true;
    QTest::newRow("words 0 missing") << 0x9081 << 0 << none << false;
    QTest::newRow("vbus read-only at 0") << 0x9090 << 0 << QVariant(0.0) << false;
    QTest::newRow("vbus read-only at 7") << 0x9090 << 7 << QVariant(0.0) << false;
}

// Reads first and writes second, since the value to write is derived from the one read.
void TestServiceObjects::neutralAndMissingEntries()
{
    QFETCH(int, index);
    QFETCH(int, subIndex);
    QFETCH(QVariant, read);
    QFETCH(bool, writable);
    if (index == 0x9080 || index == 0x9090) {
        // The battery as before its first reading, whatever a former function fed it: no volts
        // on the battery nor on the charger input (the charger bit keeps an empty battery from
        // asking for the shutdown).
        QByteArray message = batteryMessage(0, 25, 0, 0, 0, true);
        m_app->batteryManager()->handleBatteryMessage(message.data());
    }
    QCOMPARE(get(index, subIndex), read);
    // The value read where there is one (a reserved entry takes only its own), else an int 0
    // (the neutral value of the write-only ones).
    QVariant written = read.isValid() ? read : QVariant(qlonglong(0));
    // The entry reads as nothing, so the fallback would be an int, which a bool entry refuses.
    // False has the right type and does not start a restart.
    if (index == 0x3000 && subIndex == 1)
        written = false; // the restart command itself is tried elsewhere
    // This write-only entry is a bool as well and needs a bool in place of the int fallback.
    if ((index == 0x6001 && subIndex == 1))
        written = false;
    QCOMPARE(set(index, subIndex, written), writable);
}

// Follows one key through the service mode off, on and off again. Off, F2 raises its signal and
// the key entry stays at 255; on, the signal count stands still and the entry shows the key.
void TestServiceObjects::serviceModeRecordsKeys()
{
    KeypadsManager *keys = m_app->keypadsManager();
    QSignalSpy f2(keys, &KeypadsManager::onF2Pressed);
    char f2Code = char(KeypadsManager::KeyF2);
    QCOMPARE(get(0x3000, 3), QVariant(qlonglong(255)));
    keys->handleKeyMessage(&f2Code);
    QCOMPARE(f2.size(), 1);
    QCOMPARE(get(0x3000, 3), QVariant(qlonglong(255)));

    QVERIFY(set(0x3000, 2, qlonglong(1)));
    QCOMPARE(get(0x3000, 2), QVariant(qlonglong(1)));
    keys->handleKeyMessage(&f2Code);
    QCOMPARE(f2.size(), 1); // recorded, not acted on
    // The last key is one shared value, shown at sub-index 3 of the service, touch and display
    // objects alike.
    for (int index : {0x3000, 0x3001, 0x3002})
        QCOMPARE(get(index, 3), QVariant(qlonglong(3)));

    // Leaving the mode also forgets the recorded key, so the entry is back at 255 before F2 is
    // pressed again and acts.
    QVERIFY(set(0x3000, 2, qlonglong(0)));
    QCOMPARE(get(0x3000, 3), QVariant(qlonglong(255)));
    keys->handleKeyMessage(&f2Code);
    QCOMPARE(f2.size(), 2);
}

// A client that switched the service mode on and went (closed, vanished, or sent the
// disconnect request) leaves keys that act again.
void TestServiceObjects::serviceModeEndsWithTheConnection()
{
    KeypadsManager *keys = m_app->keypadsManager();
    QSignalSpy f2(keys, &KeypadsManager::onF2Pressed);
    char f2Code = char(KeypadsManager::KeyF2);
    QVERIFY(set(0x3000, 2, qlonglong(1)));
    QCoreApplication::processEvents(); // the keypads take the mode queued
    keys->handleKeyMessage(&f2Code);
    QCOMPARE(f2.size(), 0);
    QCOMPARE(get(0x3000, 3), QVariant(qlonglong(3)));

    // A fresh handler that never switched the mode on itself. Its disconnect still ends the mode,
    // because the mode belongs to the application and not to one handler.
    managers::Maintenance handler;
    offGuiThread([&] {
        handler.onDisconnect();
        return true;
    });
    QCOMPARE(get(0x3000, 2), QVariant(qlonglong(0)));
    // The mode entry changes at once, but the recorded key is cleared only when the event loop
    // delivers the change to the keypads, so this check waits for it.
    QTRY_COMPARE(get(0x3000, 3), QVariant(qlonglong(255)));
    keys->handleKeyMessage(&f2Code);
    QCOMPARE(f2.size(), 1);
}

// The write is accepted, yet the shutdown screen must not be asked for. Events are processed
// before counting, so that a queued request would have shown up by then.
void TestServiceObjects::restartFalseDoesNothing()
{
    QSignalSpy screen(m_app->systemStateManager(), &SystemStateManager::loadShutDownScreenSignal);
    QVERIFY(set(0x3000, 1, false));
    QCoreApplication::processEvents();
    QCOMPARE(screen.size(), 0);
    QVERIFY(!set(0x3000, 1, qlonglong(1))); // not a bool
}

// Takes the touch test and then the display test through the directory while the TouchDisplayTest
// object plays the screen. Both are switched off again at the end for the functions that follow.
void TestServiceObjects::touchAndDisplayTests()
{
    TouchDisplayTest *test = m_app->touchDisplayTest();
    QVERIFY(set(0x3001, 1, true));
    // The row holds the switch first and the result second.
    QCOMPARE(row(0x3001), QVariant(QVariantList{true, false}));
    test->setRectangle1(true);
    test->setRectangle2(true);
    test->setRectangle3(true);
    test->setRectangle4(true);
    // Four of the five rectangles are not enough; the test passes only with the fifth.
    QCOMPARE(get(0x3001, 2), QVariant(false));
    test->setRectangle5(true);
    QCOMPARE(row(0x3001), QVariant(QVariantList{true, true}));
    // Switching it on again starts from nothing touched.
    QVERIFY(set(0x3001, 1, true));
    QCOMPARE(get(0x3001, 2), QVariant(false));
    QVERIFY(set(0x3001, 1, false));
    QVERIFY(!test->touchTestEnabled());

    // A pattern written while the display test is off would be kept nowhere: refused.
    QCOMPARE(get(0x3002, 2), QVariant(qlonglong(0)));
    QVERIFY(!set(0x3002, 2, qlonglong(3)));
    QCOMPARE(get(0x3002, 2), QVariant(qlonglong(0)));
    QVERIFY(set(0x3002, 1, true));
    QVERIFY(set(0x3002, 2, qlonglong(3)));
    QCOMPARE(get(0x3002, 2), QVariant(qlonglong(3)));
    // The accepted pattern has to reach the object the screen works with, not just read back from
    // the directory.
    QCOMPARE(test->displayTestStatus(), 3);
    QVERIFY(set(0x3002, 1, false));
    QCOMPARE(get(0x3002, 1), QVariant(false));
}

// Links a sub-index to its word in the file: sub-index n of 0x9081 is word n - 1 for n up to 7,
// and sub-index n of 0x3004 is word n + 8. Values such as 65535 and 40000 do not fit a signed
// 16-bit number and would come back negative if a step on the way were signed.
void TestServiceObjects::coprocessorWords_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<int>("word");
    QTest::addColumn<qlonglong>("written");
    QTest::addColumn<int>("stored");

    QTest::newRow("word 0, 65535") << 0x9081 << 1 << 0 << qlonglong(65535) << 65535;
    QTest::newRow("word 6, 0") << 0x9081 << 7 << 6 << qlonglong(0) << 0;
    QTest::newRow("word 2, 7") << 0x9081 << 3 << 2 << qlonglong(7) << 7;
    QTest::newRow("word 3, 9000") << 0x9081 << 4 << 3 << qlonglong(9000) << 9000;
    QTest::newRow("word 4, 5000") << 0x9081 << 5 << 4 << qlonglong(5000) << 5000;
    QTest::newRow("word 9, 65534") << 0x3004 << 1 << 9 << qlonglong(65534) << 65534;
    QTest::newRow("word 10, 40000") << 0x3004 << 2 << 10 << qlonglong(40000) << 40000;
}

// Compares each write in two places, the entry read back and the word in the file.
void TestServiceObjects::coprocessorWords()
{
    QFETCH(int, index);
    QFETCH(int, subIndex);
    QFETCH(int, word);
    QFETCH(qlonglong, written);
    QFETCH(int, stored);
    QVERIFY(set(index, subIndex, written));
    // Read back unsigned, never negative, and written through to the file at once.
    QCOMPARE(get(index, subIndex), QVariant(qlonglong(stored)));
    QCOMPARE(int(wordInFile(word)), stored);
    // The whole block is stored whichever word changed, so its size stays at 512 bytes, room for
    // 256 words.
    QCOMPARE(m_root->readFile(QStringLiteral("/cm33_fw/cm33_persistent_data.bin")).size(), 512);
}

// Sub-index 8 shows word 7 as a bool, then sub-index 2 shows when the file is written, and at last
// a row write shows what remains after a refusal.
void TestServiceObjects::coprocessorFlagAndEqualWrites()
{
    CM33PersistentSettings *settings = m_app->cm33PersistentSettings();
    QVERIFY(set(0x9081, 8, true));
    QCOMPARE(settings->persistentWord7(), quint16(1));
    QCOMPARE(wordInFile(7), quint16(1));
    // Set behind the directory's back to a value that is neither 0 nor 1: any nonzero word reads
    // as true, while a write of true stores exactly 1.
    settings->setPersistentWord7(300);
    QCOMPARE(get(0x9081, 8), QVariant(true));
    QVERIFY(set(0x9081, 8, false));
    QCOMPARE(wordInFile(7), quint16(0));
    QVERIFY(!set(0x9081, 8, qlonglong(1)));

    // An equal value answers true and leaves the file alone.
    QVERIFY(set(0x9081, 2, qlonglong(1234)));
    // With the file gone, a needless write would show itself by bringing the file back. The equal
    // 1234 leaves it missing, and 1235 creates it again.
    QVERIFY(QFile::remove(m_root->path(QStringLiteral("/cm33_fw/cm33_persistent_data.bin"))));
    QVERIFY(set(0x9081, 2, qlonglong(1234)));
    QVERIFY(!QFile::exists(m_root->path(QStringLiteral("/cm33_fw/cm33_persistent_data.bin"))));
    QVERIFY(set(0x9081, 2, qlonglong(1235)));
    QCOMPARE(wordInFile(1), quint16(1235));
    // A row writes words 0, 1, 2, ... and stops at the first refused element.
    auto list = std::make_shared<wrapper::List>();
    list->add(node(qlonglong(11)));
    // The second element is a text where word 1 takes a number, so the row fails there.
    list->add(node(QStringLiteral("x")));
    QVERIFY(!offGuiThread([&] { return m_directory->setRow(0x9081, list); }));
    // The row is not undone on failure: word 0 keeps the new 11, and word 1 still has 1235 from
    // before.
    QCOMPARE(wordInFile(0), quint16(11));
    QCOMPARE(wordInFile(1), quint16(1235));
}

// Feeds two readings, one discharging and one charging, and checks how the raw millivolts and the
// two current words turn into entries.
void TestServiceObjects::batteryValues()
{
    BatteryManager *battery = m_app->batteryManager();
    QByteArray message = batteryMessage(3850, 25, 5020, 0, 230, true);
    battery->handleBatteryMessage(message.data());
    // The current is one signed number, negative while the battery discharges: 0 charging and 230
    // discharging read as -230.
    QCOMPARE(get(0x9080, 1), QVariant(-230.0));
    // Millivolts become volts: 3850 reads as 3.85, as the charger's 5020 reads as 5.02 further
    // down.
    QCOMPARE(get(0x9080, 2), QVariant(3.85));
    QCOMPARE(get(0x9080, 3), QVariant(battery->valueText()));
    QCOMPARE(get(0x9080, 4), QVariant(25.0));
    // Charging and charger present are separate entries. Here the charger is there but the battery
    // is discharging, so 6 is false and 12 is true.
    QCOMPARE(get(0x9080, 6), QVariant(false));
    QCOMPARE(get(0x9080, 12), QVariant(true));
    // 0x9090 gives the charger voltage at sub-index 0 and at 7 alike, and takes no write.
    QCOMPARE(get(0x9090, 0), QVariant(5.02));
    QCOMPARE(get(0x9090, 7), QVariant(5.02));
    QVERIFY(!set(0x9090, 3, 1.0));
    QVERIFY(!set(0x9080, 2, 1.0));
    QCOMPARE(row(0x9080), QVariant());

    // Charging: the charge current as it is; too cold to charge reads the temperature as 0.
    message = batteryMessage(3850, 0, 5020, 900, 0, true);
    battery->handleBatteryMessage(message.data());
    // The manager has a placeholder text and no number for this reading. The entry is a double and
    // must still answer with one, so it reads 0.0.
    QCOMPARE(battery->temperature(), QStringLiteral("---"));
    QCOMPARE(get(0x9080, 1), QVariant(900.0));
    QCOMPARE(get(0x9080, 4), QVariant(0.0));
    QCOMPARE(get(0x9080, 6), QVariant(true));
}

// Checks which channel each 0x3003 sub-index describes and the text it gives. A kind goes by the
// channel's type and not by its name, so the list also holds a calculated channel called INA-9 and
// a CAN channel called AUX-7. Of several CAN channels the first one appended is shown, which is
// CAN-1.
void TestServiceObjects::channelDescriptions()
{
    using namespace fixtures;
    ChannelsManager *channels = channelList();
    auto *can = makeChannel<ChannelVelmor>(m_sensor, QStringLiteral("CAN-1"));
    auto *idle = makeChannel<ChannelVelmor>(m_sensor, QStringLiteral("CAN-2"), false);
    // An INA input with an input range and a unit calibration, so that its raw input is real.
    const int inaIndex = m_sensor->channelCount();
    QJsonObject inaConfig = channelConfig(QStringLiteral("pressure"), 0, 100);
    inaConfig.insert(QStringLiteral("config"), QJsonArray{1000, -5000000, 5000000});
    inaConfig.insert(QStringLiteral("conditioning1"), 1 << 30);
    m_sensor->setChannelConfig(inaIndex, inaConfig);
    ChannelAnalog *ina = m_sensor->createChannelAnalog(inaIndex);
    ina->setName(QStringLiteral("INA-1"));
    ina->setIoEnabled(true);
    auto *aux = makeChannel<ChannelAnalogAux>(m_sensor, QStringLiteral("AUX-1"));
    aux->setInputRange(2, -10000000, 10000000); // 0-10 V, widened for a negative input
    aux->setConditioning(0, 1 << 30, 0);
    // A calculated channel the user named like an analog input.
    auto *fake = makeChannel<ChannelCalculation>(m_sensor, QStringLiteral("INA-9"));
    auto *fakeAux = makeChannel<ChannelVelmor>(m_sensor, QStringLiteral("AUX-7"));
    // The channels exist by now but are not in the list yet, and the entry is still empty: it
    // looks at the list alone.
    QCOMPARE(get(0x3003, 1), QVariant(QString()));
    for (AbstractChannel *c : {static_cast<AbstractChannel *>(can), static_cast<AbstractChannel *>(idle),
                               static_cast<AbstractChannel *>(ina), static_cast<AbstractChannel *>(fake),
                               static_cast<AbstractChannel *>(aux), static_cast<AbstractChannel *>(fakeAux)})
        channels->appendChannel(c);
    feedCounts(can, {1200, 1200});
    std::vector<int16_t> raw(20, -3000);
    // The length is given in bytes, not samples: 20 samples of two bytes make 40.
    ina->processSampleBlock(1000, 1000, 0, uint16_t(2 * raw.size()), raw.data()); // the first is dropped
    raw.assign(20, -3000);
    ina->processSampleBlock(2000, 1000, 0, uint16_t(2 * raw.size()), raw.data());
    // Ten samples followed by one reference value, 22 bytes in all.
    std::vector<int16_t> auxRaw(11, -700);
    auxRaw.back() = 0; // the reference
    aux->processSampleBlock(1000, 100, 0, uint16_t(2 * auxRaw.size()), auxRaw.data());
    // Filled anew, so that the second block does not depend on how the first call left the buffer.
    auxRaw.assign(11, -700);
    auxRaw.back() = 0;
    aux->processSampleBlock(2000, 100, 0, uint16_t(2 * auxRaw.size()), auxRaw.data());
    // Negative and not whole millivolts: the text drops the rest toward zero.
    QVERIFY2(ina->averageInput() < 0 && ina->averageInput() % 1000 != 0, qPrintable(QString::number(ina->averageInput())));
    QVERIFY2(aux->averageInput() < 0 && aux->averageInput() % 1000 != 0, qPrintable(QString::number(aux->averageInput())));

    // Builds the expected text as name, value and unit, each closed by a semicolon, and the input
    // in millivolts for analog channels; otherwise the microvolts are ignored. An input of -1500
    // microvolts gives -1mV, where rounding down would give -2mV.
    auto described = [](AbstractChannel *c, int microvolts, bool analog) {
        QString text = c->name() + ';' + QString::number(c->displayValue(), 'g', 6) + ';' + c->unitName() + ';';
        if (analog)
            text += QString::number(int(std::trunc(microvolts / 1000.0))) + QStringLiteral("mV;");
        return text;
    };
    QCOMPARE(get(0x3003, 1), QVariant(described(can, 0, false)));
    QCOMPARE(get(0x3003, 2), QVariant(described(ina, ina->averageInput(), true)));
    QCOMPARE(get(0x3003, 3), QVariant(described(aux, aux->averageInput(), true)));
    QVERIFY(!set(0x3003, 1, QStringLiteral("x")));
}

// Compares all sixteen summaries with the channel list: sub-index n shows the channel at position
// n - 1, switched off or not, and the places past the end of the list say that nothing is
// connected.
void TestServiceObjects::channelSummaries()
{
    using namespace fixtures;
    ChannelsManager *channels = channelList();
    // Channels of each kind, one of them switched off.
    auto *can = makeChannel<ChannelVelmor>(m_sensor, QStringLiteral("CAN-1"));
    for (AbstractChannel *c : {static_cast<AbstractChannel *>(can),
                               static_cast<AbstractChannel *>(makeChannel<ChannelVelmor>(m_sensor, QStringLiteral("CAN-2"), false)),
                               static_cast<AbstractChannel *>(makeChannel<ChannelAnalogAux>(m_sensor, QStringLiteral("AUX-1"))),
                               static_cast<AbstractChannel *>(makeChannel<ChannelCalculation>(m_sensor, QStringLiteral("CALC-1")))})
        channels->appendChannel(c);
    feedCounts(can, {1200, 1200});
    const auto all = channels->allChannels();
    // Fewer than sixteen channels leave at least one empty place, so the text for a missing
    // channel is checked too.
    QVERIFY(all.size() >= 3 && all.size() < 16);
    // Name, value, range ends, full scale and unit, joined without blanks; built from the
    // channel's own values, not from the summary the directory reads.
    // Only CAN-1 was fed: the others have no value yet.
    auto summary = [can](const AbstractChannel *c) {
        // The value uses the channel's own number of decimals, unlike the 0x3003 text with its six
        // significant digits.
        return QStringList{c->name(), c == can ? QString::number(c->displayValue(), 'f', c->decimalPlaces()) : QStringLiteral("InErr"),
                           c->rangeMinText(), c->rangeMaxText(), c->fullScaleText(), c->unitName()}
            .join(QLatin1Char(','));
    };
    for (int subIndex = 1; subIndex <= 16; ++subIndex) {
        const QString expected = subIndex <= all.size() ? summary(all.at(subIndex - 1))
                                                        : QStringLiteral("Channel not connected");
        QCOMPARE(get(0x9050, subIndex), QVariant(expected));
    }
    QVERIFY(get(0x9050, 1).toString().startsWith(all.first()->name() + ','));
    QCOMPARE(row(0x9050), QVariant());
}

// A channel's value on every entry that shows one (its 0x9050 summary and the 0x3003 text of its
// kind), for each kind of channel 0x3003 describes: a number once its blocks came, "InErr" before
// its first block (an AUX input just switched on) and while it is in error (unplugged during a
// recording), never its last value or "nan".
void TestServiceObjects::channelWithoutValueReadsInErr_data()
{
    // Three kinds with three states each make nine rows. An error on a channel that never had data
    // is not among them.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fed");
    QTest::addColumn<bool>("inError");
    for (const char *kind : {"CAN", "INA", "AUX"}) {
        QTest::addRow("%s before its first block", kind) << kind << false << false;
        QTest::addRow("%s with its blocks", kind) << kind << true << false;
        QTest::addRow("%s in error after its blocks", kind) << kind << true << true;
    }
}

// Sets up one channel of the kind, brings it into the wanted state and reads its value from both
// texts.
void TestServiceObjects::channelWithoutValueReadsInErr()
{
    using namespace fixtures;
    QFETCH(QString, kind);
    QFETCH(bool, fed);
    QFETCH(bool, inError);
    // Held by the base type, so that feeding, the error flag and the lookups below are the same
    // code for all kinds.
    AbstractChannel *channel = nullptr;
    int description = 0; // the 0x3003 sub-index of its kind
    if (kind == QLatin1String("CAN")) {
        channel = makeChannel<ChannelVelmor>(m_sensor, QStringLiteral("CAN-1"));
        description = 1;
    } else if (kind == QLatin1String("INA")) {
        const int index = m_sensor->channelCount();
        QJsonObject config = channelConfig(QStringLiteral("pressure"), 0, 100);
        config.insert(QStringLiteral("config"), QJsonArray{1000, -5000000, 5000000});
        config.insert(QStringLiteral("conditioning1"), 1 << 30);
        m_sensor->setChannelConfig(index, config);
        channel = m_sensor->createChannelAnalog(index);
        channel->setName(QStringLiteral("INA-1"));
        channel->setIoEnabled(true);
        description = 2;
    } else {
        auto *aux = makeChannel<ChannelAnalogAux>(m_sensor, QStringLiteral("AUX-2"));
        aux->setInputRange(2, 0, 10000000);
        aux->setConditioning(0, 1 << 30, 0);
        channel = aux;
        description = 3;
    }
    channelList()->appendChannel(channel);
    if (fed) {
        // Two blocks: an analog input drops its first.
        for (uint64_t t : {1000u, 2000u}) {
            if (kind == QLatin1String("CAN")) {
                // The CAN branch takes no time from the loop; it is simply fed the same two counts
                // twice.
                feedCounts(channel, {1200, 1200});
            } else if (kind == QLatin1String("INA")) {
                std::vector<int16_t> raw(20, 3000);
                channel->processSampleBlock(t, 1000, 0, uint16_t(2 * raw.size()), raw.data());
            } else {
                std::vector<int16_t> raw(11, 700);
                raw.back() = 0; // the reference
                channel->processSampleBlock(t, 100, 0, uint16_t(2 * raw.size()), raw.data());
            }
        }
    }
    // Set after the feeding, so that in the error rows a real last value exists which both texts
    // must hide.
    channel->setInErr(inError);
    // The start-up may have put channels in front of this one, so its place is looked up. List
    // positions count from 0 and sub-indices from 1, and 0x9050 reaches only sixteen channels.
    const int position = int(channelList()->allChannels().indexOf(channel));
    QVERIFY(position >= 0 && position < 16);
    const QStringList summary = get(0x9050, position + 1).toString().split(QLatin1Char(','));
    // Six fields are name, value, two range ends, full scale and unit. A comma inside one of them
    // would shift the rest, so the count is checked before the fields are used.
    QCOMPARE(summary.size(), 6);
    QCOMPARE(summary.at(0), channel->name());
    const QStringList described = get(0x3003, description).toString().split(QLatin1Char(';'));
    // The closing semicolon adds an empty last part, and analog kinds have the millivolts as well,
    // so only a minimum is asked for: name, value and unit.
    QVERIFY2(described.size() >= 3, qPrintable(described.join(';')));
    QCOMPARE(described.at(0), channel->name());
    for (const QString &value : {summary.at(1), described.at(1)}) {
        if (fed && !inError) {
            bool number = false;
            QVERIFY2(std::isfinite(value.toDouble(&number)) && number, qPrintable(value));
        } else {
            QCOMPARE(value, QStringLiteral("InErr"));
        }
    }
}

// Written out to run the tests under TestApp. The application object is made before the test
// object and, being declared first, is destroyed after it. The exit code is that of qExec, zero
// when all tests passed.
int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestServiceObjects test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_serviceobjects.moc"
