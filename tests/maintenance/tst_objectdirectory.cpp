#include "MaintenanceTestSupport.h"
#include "SensorMessages.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "Util/Cbor/TemplObj.h"
#include "app/BacklightManager.h"
#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "app/StartUpManager.h"
#include "app/WiFiConnectivitySettings.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "inputs/CalculationChannelEnums.h"
#include "inputs/CalculationChannels.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementSettings.h"
#include "device/PersistentSettings.h"
#include "maintenance/MiddlewareObjectDirectory.h"
#include "platform/SystemCommandRunner.h"
#include "storage/UpdateManager.h"

#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTranslator>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <limits>
#include <thread>
#include <memory>

using api::MiddlewareObjectDirectory;
using managers::PersistentSettings;
using managers::QtApplicationManager;

using namespace maintenancetest;

namespace {

QVariantList values(const std::shared_ptr<wrapper::List> &row)
{
    QVariantList out;
    for (const auto &child : row->children)
        out << value(child);
    return out;
}

} // namespace

// The object directory inside the application as the start-up builds it, called from other
// threads the way the maintenance server calls it.
class TestObjectDirectory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void refusedWritesChangeNothing_data();
    void refusedWritesChangeNothing();
    void textsTakeWhatTheirScreenTakes_data();
    void textsTakeWhatTheirScreenTakes();
    void everyWritableEntryTakesOnlyWhatItDocuments_data();
    void everyWritableEntryTakesOnlyWhatItDocuments();
    void refusedWritesInTheDataLoggersStateChangeNothing_data();
    void refusedWritesInTheDataLoggersStateChangeNothing();
    void textsThatAreNoUtf8AreRefused_data();
    void textsThatAreNoUtf8AreRefused();
    void enumPropertiesTakeOnlyTheirValues();
    void rows();
    void rowWrites();
    void wifiTextsReadAreTakenBack();
    void accessorsRunOnTheGuiThread();
    void updateStartIsTakenOnlyWhenItRuns();
    void clockWrites();
    void aTriggerTheServiceTakesAwayIsAnnounced();
    void anInputTheServiceSwitchesOffIsSaidSwitchedOff_data();
    void anInputTheServiceSwitchesOffIsSaidSwitchedOff();
    void aCalcTheServiceSwitchesOffIsSaidSwitchedOff_data();
    void aCalcTheServiceSwitchesOffIsSaidSwitchedOff();
    void levelReadIsTheLevelThePageShows_data();
    void levelReadIsTheLevelThePageShows();

private:
    QString stored(const char *group, const char *key) const
    {
        return PersistentSettings::getInstance()->readValueFromFile(group, key);
    }
    MiddlewareObjectDirectory *dir() const { return m_directory; }
    // A write as the maintenance server makes it.
    bool set(int index, int subIndex, const QVariant &v) const;
    // AUX-1 (or AUX-2) at 0 ... 10 bar, switched on and confirmed, with the trigger on it.
    bool auxTriggerAt(double level, int input = 1);
    void auxTriggerOff(int input = 1);
    QMap<QString, QByteArray> storedFiles() const { return storedSettingsFiles(*m_root); }

    std::unique_ptr<TestDeviceRoot> m_root;
    QtApplicationManager *m_app = nullptr;
    MiddlewareObjectDirectory *m_directory = nullptr;
};

void TestObjectDirectory::initTestCase()
{
    m_root.reset(new TestDeviceRoot);
    m_directory = startDirectory(*m_root);
    QVERIFY(m_directory);
    m_app = QtApplicationManager::fromObject();
}

void TestObjectDirectory::cleanupTestCase()
{
    platform::SystemCommandRunner::instance().setBackendOverride(0);
}

void TestObjectDirectory::reads_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<QVariant>("expected"); // invalid: no value

    const QVariant none;
    QTest::newRow("identity count") << 0x2000 << 0 << QVariant(qlonglong(9));
    QTest::newRow("product name") << 0x2000 << 1 << QVariant(QStringLiteral("QOV"));
    QTest::newRow("hardware version") << 0x2000 << 9 << QVariant(QStringLiteral("V1"));
    QTest::newRow("identity 11") << 0x2000 << 11 << none;
    QTest::newRow("negative sub-index") << 0x2000 << -1 << none;
    QTest::newRow("firmware constant") << 0x2002 << 5 << QVariant(QStringLiteral("25.21.00"));
    QTest::newRow("architecture") << 0x2002 << 6 << QVariant(QStringLiteral("Arm64"));
    QTest::newRow("brightness count") << 0x2070 << 0 << QVariant(qlonglong(2));
    QTest::newRow("idle time at 0") << 0x2071 << 0 << QVariant(qlonglong(600));
    QTest::newRow("idle time at 5") << 0x2071 << 5 << QVariant(qlonglong(600));
    QTest::newRow("reserved bool") << 0x2090 << 3 << QVariant(false);
    QTest::newRow("reserved int") << 0x2090 << 7 << QVariant(qlonglong(0));
    QTest::newRow("reserved text") << 0x2090 << 9 << QVariant(QString());
    QTest::newRow("access point time-out") << 0x2090 << 10 << QVariant(qlonglong(600000));
    QTest::newRow("access point open") << 0x2090 << 12 << QVariant(qlonglong(0));
    QTest::newRow("no Wi-Fi stick") << 0x2090 << 1 << QVariant(false);
    QTest::newRow("marker") << 0x2160 << 1 << QVariant(qlonglong(2989));
    QTest::newRow("no update found") << 0x2161 << 1 << QVariant(QString());
    QTest::newRow("update without count") << 0x2161 << 0 << none;
    QTest::newRow("conditioning FREMD1_U_Param2") << 0x2175 << 5 << QVariant(qlonglong(1073741824));
    QTest::newRow("conditioning count") << 0x2175 << 0 << QVariant(qlonglong(15));
    QTest::newRow("temperature gain") << 0x2175 << 18 << QVariant(qlonglong(0));
    QTest::newRow("conditioning 19") << 0x2175 << 19 << none;
    QTest::newRow("service object") << 0x3000 << 1 << none;
    QTest::newRow("unknown index") << 0x1234 << 0 << none;
}

void TestObjectDirectory::reads()
{
    QFETCH(int, index);
    QFETCH(int, subIndex);
    QFETCH(QVariant, expected);
    const auto got = offGuiThread([&] { return dir()->getValue(index, subIndex); });
    QCOMPARE(value(got), expected);
}

void TestObjectDirectory::writes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("storedText");
    QTest::addColumn<QVariant>("readBack");

    QTest::newRow("serial") << 0x2000 << 2 << QVariant(QStringLiteral("Ä-42")) << "DeviceInfo"
                            << "Serial" << "Ä-42" << QVariant(QStringLiteral("Ä-42"));
    QTest::newRow("tester") << 0x2000 << 10 << QVariant(QStringLiteral("Kim")) << "DeviceInfo"
                            << "Tester" << "Kim" << QVariant(QStringLiteral("Kim"));
    const QString longestIdentity(80, QLatin1Char('m'));
    QTest::newRow("manufacturer of 80 characters") << 0x2000 << 3 << QVariant(longestIdentity) << "DeviceInfo"
                                                   << "Manufacturer" << longestIdentity << QVariant(longestIdentity);
    const QString longestPassPhrase(63, QLatin1Char('p'));
    QTest::newRow("Wi-Fi pass phrase of 63 characters") << 0x2090 << 4 << QVariant(longestPassPhrase) << "WLAN"
                                                        << "Password" << longestPassPhrase << QVariant(longestPassPhrase);
    QTest::newRow("conditioning 15") << 0x2175 << 15 << QVariant(qlonglong(12))
                                     << "ADCActiveConditioning" << "FREMD2_I_Param3" << "12"
                                     << QVariant(qlonglong(12));
    QTest::newRow("conditioning 1 negative") << 0x2175 << 1 << QVariant(qlonglong(-7))
                                             << "ADCActiveConditioning" << "ODUParam0" << "-7"
                                             << QVariant(qlonglong(-7));
    QTest::newRow("idle time any sub-index") << 0x2071 << 9 << QVariant(qlonglong(900))
                                             << "IdleTimePowerOff" << "IdleTimePowerOff_Time"
                                             << "900" << QVariant(qlonglong(900));
}

void TestObjectDirectory::writes()
{
    QFETCH(int, index);
    QFETCH(int, subIndex);
    QFETCH(QVariant, written);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, storedText);
    QFETCH(QVariant, readBack);
    // The other tests find the value as the factory settings have it.
    const QVariant before = value(offGuiThread([&] { return dir()->getValue(index, subIndex); }));
    QVERIFY(before.isValid());
    const auto restore = qScopeGuard([&] {
        if (!offGuiThread([&] { return dir()->setValue(index, subIndex, node(before)); }))
            qWarning("the value before the test could not be written back");
    });
    QVERIFY(offGuiThread([&] { return dir()->setValue(index, subIndex, node(written)); }));
    QCOMPARE(stored(group.toUtf8(), key.toUtf8()), storedText);
    QCOMPARE(value(offGuiThread([&] { return dir()->getValue(index, subIndex); })), readBack);
}

void TestObjectDirectory::refusedWritesChangeNothing_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<QVariant>("written");

    QTest::newRow("count entry") << 0x2000 << 0 << QVariant(qlonglong(3));
    QTest::newRow("stored firmware version") << 0x2000 << 8 << QVariant(QStringLiteral("9"));
    QTest::newRow("hardware version") << 0x2000 << 9 << QVariant(QStringLiteral("V9"));
    QTest::newRow("no such entry") << 0x2000 << 11 << QVariant(QStringLiteral("x"));
    QTest::newRow("int node for text") << 0x2000 << 1 << QVariant(qlonglong(5));
    QTest::newRow("text node for int") << 0x2175 << 1 << QVariant(QStringLiteral("5"));
    QTest::newRow("double node for int") << 0x2175 << 1 << QVariant(2.5);
    QTest::newRow("bool node for int") << 0x2071 << 0 << QVariant(true);
    QTest::newRow("int node for bool") << 0x2162 << 2 << QVariant(qlonglong(1));
    QTest::newRow("no node") << 0x2175 << 2 << QVariant();
    QTest::newRow("read-only system text") << 0x2002 << 1 << QVariant(QStringLiteral("x"));
    QTest::newRow("Wi-Fi name too long") << 0x2090 << 2 << QVariant(QString(40, QLatin1Char('n')));
    QTest::newRow("Wi-Fi name with control") << 0x2090 << 2 << QVariant(QStringLiteral("a\nb"));
    // What a screen's text field would never take: more than 80 characters, a second line.
    QTest::newRow("product name of 81 characters") << 0x2000 << 1 << QVariant(QString(81, QLatin1Char('n')));
    QTest::newRow("serial of 65400 characters") << 0x2000 << 2 << QVariant(QString(65400, QLatin1Char('4')));
    QTest::newRow("tester on two lines") << 0x2000 << 10 << QVariant(QStringLiteral("Kim\nLee"));
    // hostapd takes no pass phrase longer than 63 bytes, also for the open network (the factory
    // setting here).
    QTest::newRow("Wi-Fi pass phrase of 64 characters") << 0x2090 << 4 << QVariant(QString(64, QLatin1Char('p')));
    QTest::newRow("Wi-Fi pass phrase of 65400 characters") << 0x2090 << 4 << QVariant(QString(65400, QLatin1Char('p')));
}

void TestObjectDirectory::refusedWritesChangeNothing()
{
    QFETCH(int, index);
    QFETCH(int, subIndex);
    QFETCH(QVariant, written);
    const QByteArray before = m_root->readFile(QStringLiteral("/mnt/mntuser/config/PersistentSettings.json"));
    QVERIFY(!offGuiThread([&] { return dir()->setValue(index, subIndex, node(written)); }));
    QCOMPARE(m_root->readFile(QStringLiteral("/mnt/mntuser/config/PersistentSettings.json")), before);
}

void TestObjectDirectory::textsTakeWhatTheirScreenTakes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("taken");

    const QString lineSeparator(QChar(0x2028));
    QTest::newRow("file name that leads out") << 0x9002 << 11 << "../../x" << false;
    QTest::newRow("file name on two lines") << 0x9002 << 11 << "x\ny" << false;
    QTest::newRow("file name of 60000 characters") << 0x9002 << 11 << QString(60000, QLatin1Char('f')) << false;
    QTest::newRow("file name of 21 characters") << 0x9002 << 11 << QString(21, QLatin1Char('f')) << false;
    QTest::newRow("file name of 20 characters") << 0x9002 << 11 << QString(20, QLatin1Char('f')) << true;
    // Its recordings are listed to the PC, whose listing carries no U+FFFE or U+FFFF.
    QTest::newRow("file name with U+FFFF") << 0x9002 << 11 << QString::fromUtf16(u"a\uffffb") << false;
    QTest::newRow("file name with U+FFFE") << 0x9002 << 11 << QString(QChar(0xfffe)) << false;
    QTest::newRow("file name beyond U+FFFF") << 0x9002 << 11 << QString::fromUtf16(u"Rec\U0001F600") << true;
    QTest::newRow("trigger channel no channel has") << 0x9002 << 6 << "NoSuchChannel" << false;
    QTest::newRow("trigger unit of 81 characters") << 0x9002 << 7 << QString(81, QLatin1Char('u')) << false;
    QTest::newRow("trigger unit with a line separator") << 0x9002 << 7 << "bar" + lineSeparator + "x" << false;
    QTest::newRow("trigger unit without a trigger channel") << 0x9002 << 7 << "psi" << false;
    QTest::newRow("AUX name of 40000 characters") << 0x9010 << 2 << QString(40000, QLatin1Char('a')) << false;
    QTest::newRow("AUX name of 17 characters") << 0x9010 << 2 << QString(17, QLatin1Char('a')) << false;
    QTest::newRow("AUX name of 16 characters") << 0x9010 << 2 << QString(16, QLatin1Char('a')) << true;
    QTest::newRow("AUX name with a paragraph separator") << 0x9011 << 2 << QString("a") + QChar(0x2029) << false;
    QTest::newRow("AUX name with a right-to-left override") << 0x9011 << 2 << QString(QChar(0x202E)) + "ab" << false;
    QTest::newRow("AUX name with an embedding") << 0x9011 << 2 << QString(QChar(0x202A)) + "ab" << false;
    QTest::newRow("AUX custom unit of 7 characters") << 0x9010 << 6 << "abcdefg" << false;
    QTest::newRow("AUX custom unit of 6 characters") << 0x9010 << 6 << "l/min²" << true;
    QTest::newRow("CALC name with an isolate") << 0x9030 << 2 << QString("a") + QChar(0x2066) + "b" + QChar(0x2069) << false;
    QTest::newRow("CALC name of 17 characters") << 0x9031 << 2 << QString(17, QLatin1Char('c')) << false;
    QTest::newRow("CALC name of 16 characters") << 0x9031 << 2 << QString(16, QLatin1Char('c')) << true;
    // The store keeps no empty name: it would be "CALC-1" again after a restart.
    QTest::newRow("empty CALC-1 name") << 0x9030 << 2 << QString() << false;
    QTest::newRow("empty CALC-2 name") << 0x9031 << 2 << QString() << false;
    // A name that shows nothing is refused as an empty one.
    QTest::newRow("CALC name of a blank") << 0x9030 << 2 << " " << false;
    QTest::newRow("CALC name of a no-break space") << 0x9031 << 2 << QString(QChar(0xa0)) << false;
    QTest::newRow("CALC name of a zero width space") << 0x9030 << 2 << QString(QChar(0x200b)) << false;
    QTest::newRow("CALC name of blanks of every kind") << 0x9031 << 2 << QString::fromUtf16(u" \u3000\u200b\u2060 ") << false;
    QTest::newRow("CALC name with a blank inside") << 0x9030 << 2 << QString::fromUtf16(u" \u00a0x") << true;
    QTest::newRow("CALC input with a tab") << 0x9030 << 4 << "IN\tA" << false;
    QTest::newRow("CALC input of 60000 characters") << 0x9031 << 6 << QString(60000, QLatin1Char('i')) << false;
    QTest::newRow("converter name of 33 characters") << 0x9040 << 2 << QString(33, QLatin1Char('v')) << false;
    QTest::newRow("converter unit with a line feed") << 0x9045 << 6 << "m\n" << false;
    QTest::newRow("converter unit of 13 characters") << 0x9041 << 6 << QString(13, QLatin1Char('v')) << false;
    QTest::newRow("reserved text of 60000 characters") << 0x8011 << 5 << QString(60000, QLatin1Char('r')) << false;
    QTest::newRow("reserved text on two lines") << 0x8011 << 5 << "r\nr" << false;
    QTest::newRow("serial with a pop directional isolate") << 0x2000 << 2 << QString("S") + QChar(0x2069) << false;
}

// A text is taken only as the screen that edits it would take it; any other write is answered
// as refused and leaves the value as it was.
void TestObjectDirectory::textsTakeWhatTheirScreenTakes()
{
    QFETCH(int, index);
    QFETCH(int, subIndex);
    QFETCH(QString, written);
    QFETCH(bool, taken);
    const QVariant before = value(offGuiThread([&] { return dir()->getValue(index, subIndex); }));
    QVERIFY(before.isValid());
    const auto restore = qScopeGuard([&] {
        if (taken && !offGuiThread([&] { return dir()->setValue(index, subIndex, node(before)); }))
            qWarning("the value before the test could not be written back");
    });
    QCOMPARE(offGuiThread([&] { return dir()->setValue(index, subIndex, node(written)); }), taken);
    QCOMPARE(value(offGuiThread([&] { return dir()->getValue(index, subIndex); })),
             taken ? QVariant(written) : before);
}

// The edges of every writable entry, in and out: a value the entry documents (an option its
// screen offers) is taken and read back; any other is refused, reads as before and leaves every
// stored file as it was. A write the program would not keep (a reserved entry, an absent
// converter entry, a pattern while the display test is off) is refused as well.
void TestObjectDirectory::everyWritableEntryTakesOnlyWhatItDocuments_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("readsBack"); // false: a clock, which reads the time that passes

    const auto n = [](qlonglong v) { return QVariant(v); };
    const auto row = [](const char *what, int index, int subIndex, const QVariant &written, bool taken,
                        bool readsBack = true) {
        QTest::addRow("%04x/%d %s %s", index, subIndex, taken ? "takes" : "refuses", what)
            << index << subIndex << written << taken << readsBack;
    };
    const auto ints = [&](int index, int subIndex, std::initializer_list<qlonglong> in,
                          std::initializer_list<qlonglong> out) {
        for (qlonglong v : in)
            row(qPrintable(QString::number(v)), index, subIndex, n(v), true);
        for (qlonglong v : out)
            row(qPrintable(QString::number(v)), index, subIndex, n(v), false);
    };
    const auto bools = [&](int index, int subIndex) {
        row("true", index, subIndex, true, true);
        row("false", index, subIndex, false, true);
        row("an int", index, subIndex, n(1), false);
    };
    // A reserved entry keeps nothing: only its neutral value, the one it reads, is taken.
    const auto reserved = [&](int index, int subIndex, const QVariant &neutral, const QVariant &other) {
        row("its neutral value", index, subIndex, neutral, true);
        row("another value", index, subIndex, other, false);
    };
    const QVariant nan = std::numeric_limits<double>::quiet_NaN();
    const QVariant infinity = std::numeric_limits<double>::infinity();

    // Device objects.
    for (int subIndex : {1, 2, 3, 4, 5, 6, 7, 10}) {
        row("a text", 0x2000, subIndex, QStringLiteral("Edge 7"), true);
        row("81 characters", 0x2000, subIndex, QString(81, QLatin1Char('e')), false);
        row("an int", 0x2000, subIndex, n(7), false);
    }
    row("date and time", 0x2050, 1, QStringLiteral("2026-03-04 05:06"), true, false);
    row("a 13th month", 0x2050, 1, QStringLiteral("2026-13-04 05:06"), false, false);
    ints(0x2070, 1, {0, 4}, {5, -1, 999});
    ints(0x2071, 0, {1, 2147483}, {0, -5, 2147484});
    ints(0x2071, 9, {600}, {-1});
    row("the stick's own state", 0x2090, 1, false, true);
    row("a stick that is not there", 0x2090, 1, true, false);
    row("a name", 0x2090, 2, QStringLiteral("Werkstatt"), true);
    row("an empty name once one is set", 0x2090, 2, QString(), false); // the row above set one
    row("a name of 33 bytes", 0x2090, 2, QString(33, QLatin1Char('w')), false);
    row("a pass phrase of 63", 0x2090, 4, QString(63, QLatin1Char('p')), true);
    row("a pass phrase of 64", 0x2090, 4, QString(64, QLatin1Char('p')), false);
    for (int subIndex : {3, 5})
        reserved(0x2090, subIndex, false, true);
    for (int subIndex : {6, 7, 11})
        reserved(0x2090, subIndex, n(0), n(1));
    for (int subIndex : {8, 9})
        reserved(0x2090, subIndex, QString(), QStringLiteral("x"));
    ints(0x2090, 10, {1, 600000, 2147483647}, {0, -1});
    row("read-only security", 0x2090, 12, n(2), false);
    // Starting an update is tried elsewhere: false only.
    for (const auto [index, subIndex] : {std::pair{0x2161, 2}, {0x2161, 4}, {0x2162, 2}})
        row("false", index, subIndex, false, true);
    // Conditioning and calibration numbers are any int.
    // Entries hold 32-bit ints: a larger number is refused, never cut to its low bits.
    for (int subIndex : {1, 8, 15, 16, 17, 18})
        ints(0x2175, subIndex, {-2147483647 - 1, 0, 2147483647}, {2147483648LL, -2147483649LL, (1LL << 32) + 5});

    // Service objects (restart and the tests' states are tried in tst_serviceobjects).
    row("no restart", 0x3000, 1, false, true);
    row("an int for the restart", 0x3000, 1, n(1), false);
    ints(0x3000, 2, {0}, {});
    ints(0x3002, 2, {}, {3, 7, -1}); // the test is off here
    // The link's words: 0 and 65535 are no value to it.
    for (int subIndex : {1, 2})
        ints(0x3004, subIndex, {1, 65534}, {0, 65535, 65536, 70000, -1, -5});
    for (int subIndex : {1, 6, 8})
        reserved(0x4000, subIndex, QString(), QStringLiteral("x"));
    for (const auto [index, subIndex] : {std::pair{0x4006, 1}, {0x4006, 3}, {0x4007, 2}, {0x6001, 1},
                                         {0x6006, 2}, {0x6007, 3}})
        reserved(index, subIndex, false, true);
    for (const auto [index, subIndex] : {std::pair{0x4008, 0}, {0x4008, 77}, {0x6008, 3}, {0x6001, 2}, {0x6001, 3}})
        reserved(index, subIndex, n(0), n(1));

    // Settings objects: the options the screens offer.
    ints(0x8000, 1, {0, 4}, {5, -1, 999});
    ints(0x8000, 2, {0, 4}, {5, -1, 999});
    ints(0x8000, 3, {0, 3}, {4, -1, 999});
    bools(0x8000, 4);
    ints(0x8001, 1, {0, 4}, {5, -1, 999});
    for (int subIndex = 2; subIndex <= 6; ++subIndex)
        ints(0x8001, subIndex, {0, 1}, {2, -1, 999});
    ints(0x8002, 1, {}, {1000, -1}); // places in the list are tried in the settings tests
    ints(0x8003, 1, {0, 1}, {});
    // Any other value is the 24-hour clock, which reads 1.
    row("2 as the 24-hour clock", 0x8003, 1, n(2), true, false);
    ints(0x8003, 2, {0, 1}, {2, -1, 999});
    bools(0x8003, 3);
    row("a time", 0x8003, 4, QStringLiteral("05:06"), true, false);
    row("hour 25", 0x8003, 4, QStringLiteral("25:06"), false, false);
    row("a date", 0x8003, 5, QStringLiteral("2026-03-04"), true, false);
    row("a date in the read form", 0x8003, 5, QStringLiteral("04.03.2026"), false, false);
    ints(0x8004, 0, {0, 2}, {3, -1, 999});
    ints(0x8004, 5, {1}, {3});
    bools(0x8005, 0);
    reserved(0x8011, 1, false, true);
    reserved(0x8011, 5, QString(), QStringLiteral("x"));
    row("read-only", 0x8011, 2, n(0), false);
    ints(0x9000, 1, {0, 1}, {2, -1, 999});
    ints(0x9000, 2, {1, 2147483647}, {0, -1});
    ints(0x9002, 1, {6, 13}, {14, -1, 0}); // 0.1 ms: there is no fast channel here
    ints(0x9002, 2, {0}, {11, -1});
    ints(0x9002, 4, {0}, {7, -1});
    ints(0x9002, 8, {0, 1}, {2, -1});
    for (int subIndex : {3, 9})
        bools(0x9002, subIndex);
    row("no automatic repeat", 0x9002, 10, false, true);
    row("an automatic repeat without trigger", 0x9002, 10, true, false);
    // No trigger channel is chosen here: the screen offers no level and no unit.
    row("a level without a trigger channel", 0x9002, 5, 1.5, false);
    row("an int level without a trigger channel", 0x9002, 5, n(-3), false);
    row("no number", 0x9002, 5, nan, false);
    row("an infinite level", 0x9002, 5, infinity, false);
    row("a unit without a trigger channel", 0x9002, 7, QStringLiteral("psi"), false);
    row("a file name", 0x9002, 11, QStringLiteral("Edge"), true);
    row("a trigger channel no channel has", 0x9002, 6, QStringLiteral("Nowhere"), false);
    for (int aux : {0x9010, 0x9011}) {
        bools(aux, 1);
        row("a name", aux, 2, QStringLiteral("Edge"), true);
        ints(aux, 3, {0, 2}, {3, -1});
        row("a range start", aux, 4, -1.25, true);
        row("a range end", aux, 5, 250.5, true);
        row("no number", aux, 4, nan, false);
        row("an infinite end", aux, 5, -std::numeric_limits<double>::infinity(), false);
        // Ends the channel's counts carry, as the page's field of 16 digits gives them.
        row("a range end of 1e308", aux, 5, 1e308, false);
        row("a range end beyond single precision", aux, 5, 3.5e38, false);
        row("a range end of 17 digits", aux, 5, 2e16, false);
        row("a range start of 17 digits", aux, 4, -2e16, false);
        row("a range end of 16 digits", aux, 5, 1e15, true);
        row("a range end on its start", aux, 5, 0.0, false);
        row("an inverted range", aux, 4, 150.0, true);
        // Too small for its numbers: a trigger level's six digits in a float.
        row("a range end of 1e-300", aux, 5, 1e-300, false);
        row("a range end of 5e-324", aux, 5, 5e-324, false);
        row("a range start too near its end", aux, 4, 99.995, false);
        row("a range start 1e-4 of its end apart", aux, 4, 99.99, true);
        row("a custom unit", aux, 6, QStringLiteral("l/h"), true);
        // The units page: the quantities with a unit list and the custom unit.
        ints(aux, 7, {1, 2, 3, 4, 6, 9, 10}, {0, 5, 7, 8, 11, 13, 19, 999, -1});
    }
    for (int calc : {0x9030, 0x9031}) {
        row("off", calc, 1, false, true);
        row("on without inputs", calc, 1, true, false);
        row("a name", calc, 2, QStringLiteral("Edge"), true);
        ints(calc, 3, {0, 5}, {6, 7, -1});
        for (int subIndex : {4, 5, 6}) {
            row("the input it shows", calc, subIndex, QString(), true);
            row("another input", calc, subIndex, QStringLiteral("IN1"), false);
        }
    }
    // No converter is present here: nothing written to one could be kept.
    for (int converter : {0x9040, 0x9043, 0x9044, 0x9049}) {
        row("a name", converter, 2, QStringLiteral("V"), false);
        row("a signal", converter, 3, n(1), false);
        row("a range start", converter, 4, 1.0, false);
        row("a range end", converter, 5, 2.0, false);
        row("a custom unit", converter, 6, QStringLiteral("u"), false);
        row("a unit", converter, 7, n(2), false);
        row("read-only", converter, 8, 0.0, false);
    }
    for (int subIndex : {8, 11})
        reserved(0x9080, subIndex, 0.0, 1.5);
    for (int subIndex : {1, 2, 3, 6, 7})
        ints(0x9081, subIndex, {0, 65535}, {65536, 70000, -1, -5});
    // The battery manager's limits in mV: full 7500 to 9000, empty 5000 to 6500.
    ints(0x9081, 4, {7500, 9000}, {7499, 9001, 0, 5600, 65535, -1});
    ints(0x9081, 5, {5000, 6500}, {4999, 6501, 9000, 8200, 0, 65535, -1});
    bools(0x9081, 8);
    reserved(0x9081, 9, n(0), n(1));
    reserved(0x9081, 10, false, true);
}

void TestObjectDirectory::everyWritableEntryTakesOnlyWhatItDocuments()
{
    QFETCH(int, index);
    QFETCH(int, subIndex);
    QFETCH(QVariant, written);
    QFETCH(bool, taken);
    QFETCH(bool, readsBack);
    if (index == 0x9040 || index == 0x9043 || index == 0x9044 || index == 0x9049)
        QCOMPARE(value(offGuiThread([&] { return dir()->getValue(index, 1); })), QVariant(false));
    const QVariant before = value(offGuiThread([&] { return dir()->getValue(index, subIndex); }));
    const QMap<QString, QByteArray> files = storedFiles();
    const auto restore = qScopeGuard([&] {
        if (taken && before.isValid() && before != written)
            offGuiThread([&] { return dir()->setValue(index, subIndex, node(before)); });
    });
    QCOMPARE(offGuiThread([&] { return dir()->setValue(index, subIndex, node(written)); }), taken);
    const QVariant after = value(offGuiThread([&] { return dir()->getValue(index, subIndex); }));
    if (!taken) {
        // NaN (no trigger level) is no value equal to itself: compared as text.
        if (readsBack)
            QCOMPARE(after.toString(), before.toString());
        const QMap<QString, QByteArray> now = storedFiles();
        for (auto it = now.begin(); it != now.end(); ++it)
            QVERIFY2(files.value(it.key()) == it.value(), qPrintable(it.key() + QStringLiteral(" changed")));
        QCOMPARE(now.keys(), files.keys());
    } else if (readsBack && before.isValid()) {
        // An int written to a double entry reads as that double.
        QCOMPARE(after, written.type() == QVariant::LongLong && after.type() == QVariant::Double
                            ? QVariant(written.toDouble()) : written);
    }
}

// A value the data logger's present state does not allow is refused before its setter runs: the
// setter would go on to another value (1 ms for 0.1 ms without a fast channel, the shortest time
// above the rate), store it and only then be found out.
void TestObjectDirectory::refusedWritesInTheDataLoggersStateChangeNothing_data()
{
    QTest::addColumn<QVariantList>("setUp"); // sub-index, value, ... written first, in order
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<qlonglong>("written");

    QTest::newRow("0.1 ms without a fast channel") << QVariantList{1, 6} << 1 << 0LL;
    QTest::newRow("10 s at 30 min") << QVariantList{1, 13, 2, 10} << 2 << 0LL;
    QTest::newRow("30 s at 1 min") << QVariantList{1, 10, 2, 8} << 2 << 1LL;
    QTest::newRow("30 min at 30 min") << QVariantList{1, 13, 2, 10} << 2 << 5LL;
    QTest::newRow("pre-trigger of 30 s in 10 s") << QVariantList{1, 6, 2, 0, 4, 0} << 4 << 3LL;
}

void TestObjectDirectory::refusedWritesInTheDataLoggersStateChangeNothing()
{
    QFETCH(QVariantList, setUp);
    QFETCH(int, subIndex);
    QFETCH(qlonglong, written);
    // The data logger's entries (the object has no count, so no row).
    const auto row = [this] {
        QVariantList out;
        for (int sub = 1; sub <= 11; ++sub)
            out << value(offGuiThread([&] { return dir()->getValue(0x9002, sub); })).toString();
        return out;
    };
    const QVariantList factory = row();
    const auto restore = qScopeGuard([&] {
        // Rate and time back in an order each allows.
        for (int sub : {1, 2, 4, 1, 2})
            offGuiThread([&] { return dir()->setValue(0x9002, sub, node(factory.at(sub - 1).toLongLong())); });
    });
    for (int i = 0; i + 1 < setUp.size(); i += 2) {
        const int sub = setUp.at(i).toInt();
        QVERIFY2(offGuiThread([&] { return dir()->setValue(0x9002, sub, node(qlonglong(setUp.at(i + 1).toInt()))); }),
                 qPrintable(QStringLiteral("set-up write of sub-index %1").arg(sub)));
    }
    const QVariantList before = row();
    const QMap<QString, QByteArray> files = storedFiles();
    QVERIFY(!offGuiThread([&] { return dir()->setValue(0x9002, subIndex, node(written)); }));
    QCOMPARE(row(), before);
    QCOMPARE(storedFiles(), files);
}

// Every writable text entry takes UTF-8 only: the bytes of another text would be kept as U+FFFD
// and echoed as they came, which no strict decoder reads. A text that begins with a byte order
// mark is refused too: a decoder that dropped it would answer written for a text other than the
// one stored ("\ufeff" alone would be written as "").
void TestObjectDirectory::textsThatAreNoUtf8AreRefused_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<QByteArray>("bytes");

    const std::pair<int, int> entries[] = {{0x2000, 1}, {0x2000, 10}, {0x2050, 1}, {0x2090, 2}, {0x2090, 4},
                                           {0x2090, 8}, {0x4000, 1}, {0x8003, 4}, {0x8003, 5}, {0x8011, 5},
                                           {0x9002, 6}, {0x9002, 7}, {0x9002, 11}, {0x9010, 2}, {0x9011, 6},
                                           {0x9030, 2}, {0x9031, 4}, {0x9040, 2}, {0x9049, 6}};
    const std::pair<const char *, QByteArray> texts[] = {
        {"a byte that starts nothing", QByteArray("a\xff" "b")},
        {"an encoded surrogate", QByteArray("a\xed\xa0\x80")},
        {"a lone low surrogate", QByteArray("\xed\xbf\xbf")},
        {"an overlong slash", QByteArray("\xc0\xaf")},
        {"a cut sequence", QByteArray("Tank\xe2\x82")},
        {"past U+10FFFF", QByteArray("\xf4\x90\x80\x80")},
        {"a leading byte order mark", QByteArray("\xef\xbb\xbf" "AB")},
        {"a byte order mark alone", QByteArray("\xef\xbb\xbf")}};
    for (const auto &[index, subIndex] : entries) {
        for (const auto &[what, bytes] : texts)
            QTest::addRow("%04x/%d %s", index, subIndex, what) << index << subIndex << bytes;
    }
}

void TestObjectDirectory::textsThatAreNoUtf8AreRefused()
{
    QFETCH(int, index);
    QFETCH(int, subIndex);
    QFETCH(QByteArray, bytes);
    const QVariant before = value(offGuiThread([&] { return dir()->getValue(index, subIndex); }));
    const QMap<QString, QByteArray> files = storedFiles();
    auto &runner = platform::SystemCommandRunner::instance();
    const int commands = runner.recordedCommands().size();
    const auto text = std::make_shared<TextNode>(bytes.toStdString());
    QVERIFY(!offGuiThread([&] { return dir()->setValue(index, subIndex, text); }));
    // The clock reads the time running on: its write would be the clock tool's call.
    if (index != 0x2050)
        QCOMPARE(value(offGuiThread([&] { return dir()->getValue(index, subIndex); })), before);
    QCOMPARE(runner.recordedCommands().size(), commands);
    QCOMPARE(storedFiles(), files);
}

namespace {
// An enum property whose setter keeps whatever it is given, as a setter without a check of its
// own would.
class EnumHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Mode mode READ mode WRITE setMode)
public:
    enum Mode { Off = 0, On = 1, Auto = 5 };
    Q_ENUM(Mode)
    Mode mode() const { return m_mode; }
    void setMode(Mode mode) { m_mode = mode; }

private:
    Mode m_mode = Off;
};
} // namespace

// The check before a property's setter takes an enum's values only, as ints: every other number
// would reach the setter as a value its type cannot hold (the enum entries of the directory
// check their options too; this holder has nothing else).
void TestObjectDirectory::enumPropertiesTakeOnlyTheirValues()
{
    EnumHolder holder;
    for (int number : {0, 1, 5})
        QVERIFY2(MiddlewareObjectDirectory::propertyTakes(&holder, "mode", number), qPrintable(QString::number(number)));
    for (const QVariant &other : {QVariant(2), QVariant(-1), QVariant(6), QVariant(std::numeric_limits<int>::min()),
                                  QVariant(QStringLiteral("On")), QVariant(true), QVariant(1.0)})
        QVERIFY2(!MiddlewareObjectDirectory::propertyTakes(&holder, "mode", other), qPrintable(other.toString()));
    QCOMPARE(holder.mode(), EnumHolder::Off);
    // A property of another type has no such rule.
    QVERIFY(MiddlewareObjectDirectory::propertyTakes(&holder, "objectName", QStringLiteral("x")));
}

void TestObjectDirectory::rows()
{
    const auto identity = offGuiThread([&] { return dir()->getRow(0x2000); });
    QVERIFY(identity);
    const QVariantList texts = values(identity);
    QCOMPARE(texts.size(), 8); // sub-indices 1 to 8: not the hardware version or the tester
    QCOMPARE(texts.first().toString(), PersistentSettings::getInstance()->DeviceInfo_ProductName());
    QCOMPARE(texts.last().toString(), PersistentSettings::getInstance()->DeviceInfo_FwVersion());

    QCOMPARE(offGuiThread([&] { return dir()->getRow(0x2002); })->children.size(), size_t(6));
    QCOMPARE(offGuiThread([&] { return dir()->getRow(0x2080); })->children.size(), size_t(1));
    QCOMPARE(offGuiThread([&] { return dir()->getRow(0x2090); })->children.size(), size_t(11));
    QCOMPARE(offGuiThread([&] { return dir()->getRow(0x2175); })->children.size(), size_t(14));
    QVERIFY(!offGuiThread([&] { return dir()->getRow(0x2161); }));
    QVERIFY(!offGuiThread([&] { return dir()->getRow(0x4711); }));

    // A single-value object: its value is the count.
    QVERIFY(offGuiThread([&] { return dir()->setValue(0x2071, 0, node(qlonglong(4))); }));
    QCOMPARE(values(offGuiThread([&] { return dir()->getRow(0x2071); })),
             (QVariantList{qlonglong(4), qlonglong(4), qlonglong(4)}));
    // A huge one is cut to what one message could ever carry.
    QVERIFY(offGuiThread([&] { return dir()->setValue(0x2071, 0, node(qlonglong(2147483))); }));
    QCOMPARE(offGuiThread([&] { return dir()->getRow(0x2071); })->children.size(),
             size_t(MiddlewareObjectDirectory::kMaxRowLength));
    QVERIFY(offGuiThread([&] { return dir()->setValue(0x2071, 0, node(qlonglong(600))); }));
}

void TestObjectDirectory::rowWrites()
{
    auto row = [](QVariantList items) {
        auto list = std::make_shared<wrapper::List>();
        for (const QVariant &item : items)
            list->add(node(item));
        return list;
    };
    QVERIFY(offGuiThread([&] { return dir()->setRow(0x2175, row({})); }));
    QVERIFY(offGuiThread([&] { return dir()->setRow(0x2175, row({qlonglong(31), qlonglong(32)})); }));
    QCOMPARE(stored("ADCActiveConditioning", "ODUParam0"), QStringLiteral("31"));
    QCOMPARE(stored("ADCActiveConditioning", "ODUParam1"), QStringLiteral("32"));
    // The second element is refused: the first stays written.
    QVERIFY(!offGuiThread([&] { return dir()->setRow(0x2175, row({qlonglong(41), QStringLiteral("x"), qlonglong(43)})); }));
    QCOMPARE(stored("ADCActiveConditioning", "ODUParam0"), QStringLiteral("41"));
    QCOMPARE(stored("ADCActiveConditioning", "ODUParam1"), QStringLiteral("32"));
    QCOMPARE(stored("ADCActiveConditioning", "ODUParam2"), QStringLiteral("0"));
}

// What a Wi-Fi text reads is taken back as it is, also where the page would not take it: the
// factory's empty name, an empty pass phrase once WPA is chosen. So a row read is written back whole.
void TestObjectDirectory::wifiTextsReadAreTakenBack()
{
    WiFiConnectivitySettings *wifi = m_app->guiManager()->wifiConnectivityHandling();
    managers::WifiManager *manager = wifi->wifiManager();
    const QString name = manager->ssid();
    const QString phrase = manager->password();
    const int security = wifi->securityType();
    const auto restore = qScopeGuard([=] {
        manager->setSsid(name);
        manager->setPassword(phrase);
        wifi->setSecurityType(security);
    });
    // As the device comes from the factory: no name, no pass phrase, an open network.
    manager->setSsid(QString());
    manager->setPassword(QString());
    wifi->setSecurityType(0);
    const auto read = [&](int subIndex) { return value(offGuiThread([&] { return dir()->getValue(0x2090, subIndex); })); };
    QCOMPARE(read(2), QVariant(QString()));
    QVERIFY(offGuiThread([&] { return dir()->setValue(0x2090, 2, node(QString())); }));
    QCOMPARE(read(2), QVariant(QString()));
    const auto row = offGuiThread([&] { return dir()->getRow(0x2090); });
    QVERIFY(row);
    QVERIFY(offGuiThread([&] { return dir()->setRow(0x2090, row); }));
    QCOMPARE(values(offGuiThread([&] { return dir()->getRow(0x2090); })), values(row));

    // WPA chosen on the page before a pass phrase: the empty one reads and is taken back, no
    // other one WPA refuses.
    wifi->setSecurityType(2);
    QCOMPARE(read(4), QVariant(QString()));
    QVERIFY(offGuiThread([&] { return dir()->setValue(0x2090, 4, node(QString())); }));
    QVERIFY(!offGuiThread([&] { return dir()->setValue(0x2090, 4, node(QStringLiteral("short"))); }));
    QCOMPARE(read(4), QVariant(QString()));

    // Once a name is set, the empty one would clear it: refused, as on the page.
    QVERIFY(offGuiThread([&] { return dir()->setValue(0x2090, 2, node(QStringLiteral("Werkstatt"))); }));
    QVERIFY(!offGuiThread([&] { return dir()->setValue(0x2090, 2, node(QString())); }));
    QCOMPARE(read(2), QVariant(QStringLiteral("Werkstatt")));
}

void TestObjectDirectory::accessorsRunOnTheGuiThread()
{
    managers::BacklightManager *backlight = m_app->backlightManager();
    QThread *seenOn = nullptr;
    const auto connection = connect(
        backlight, &managers::BacklightManager::backlightBrightnessOptionChanged, this,
        [&seenOn] { seenOn = QThread::currentThread(); }, Qt::DirectConnection);
    QVERIFY(offGuiThread([&] { return dir()->setValue(0x2070, 1, node(qlonglong(2))); }));
    disconnect(connection);
    QCOMPARE(seenOn, QThread::currentThread());
    QCOMPARE(backlight->backlightBrightnessOption(), 2);
    QCOMPARE(value(offGuiThread([&] { return dir()->getValue(0x2070, 1); })), QVariant(qlonglong(2)));

    // The Wi-Fi name goes through the settings adapter to the manager and the store.
    QVERIFY(offGuiThread([&] { return dir()->setValue(0x2090, 2, node(QStringLiteral("Werkstatt"))); }));
    QCOMPARE(m_app->guiManager()->wifiConnectivityHandling()->wifiSSID(), QStringLiteral("Werkstatt"));
    QCOMPARE(value(offGuiThread([&] { return dir()->getValue(0x2090, 2); })),
             QVariant(QStringLiteral("Werkstatt")));

    // WPA as the Wi-Fi page sets it is read, never written, through 0x2090 sub-index 12.
    WiFiConnectivitySettings *wifi = m_app->guiManager()->wifiConnectivityHandling();
    const auto open = qScopeGuard([wifi] { wifi->setSecurityType(0); });
    wifi->setSecurityType(2);
    QCOMPARE(value(offGuiThread([&] { return dir()->getValue(0x2090, 12); })), QVariant(qlonglong(2)));
    QVERIFY(!offGuiThread([&] { return dir()->setValue(0x2090, 12, node(qlonglong(0))); }));
    wifi->setSecurityType(0);
    QCOMPARE(value(offGuiThread([&] { return dir()->getValue(0x2090, 12); })), QVariant(qlonglong(0)));
}

// A start request (0x2161 sub-index 2 or 4) is taken only when the update then runs: with
// nothing on offer (none found, or the offer declined on the screen) or a gate that refuses, it
// is refused, and the offer's name reads "" once declined.
void TestObjectDirectory::updateStartIsTakenOnlyWhenItRuns()
{
    managers::UpdateManager *update = m_app->updateManager();
    QVERIFY(update);
    // As the post-GUI step connects them.
    const QMetaObject::Connection toStick =
        connect(dir(), &MiddlewareObjectDirectory::startFirmwareUpdateUSB, update,
                &managers::UpdateManager::setStartUpdateObjectDirectoryUSBOption);
    const QMetaObject::Connection toFolder =
        connect(dir(), &MiddlewareObjectDirectory::startFirmwareUpdateInternal, update,
                &managers::UpdateManager::setStartUpdateObjectDirectoryInternalOption);
    int percent = 100;
    update->setPeers({[&percent] { return percent; }, [] { return false; }, [] { return false; }});
    const auto restore = qScopeGuard([&] {
        disconnect(toStick);
        disconnect(toFolder);
        update->setPeers({});
        update->setUpdateFound(false);
    });
    QSignalSpy started(update, &managers::UpdateManager::disablePowerButtonOnProgressSignal);
    QSignalSpy popUp(update, &managers::UpdateManager::signalPopUpMessage);
    const auto read = [&](int subIndex) { return readEntry(dir(), 0x2161, subIndex); };
    const auto write = [&](int subIndex, bool start) { return writeEntry(dir(), 0x2161, subIndex, start); };

    // Nothing found: refused; false asks for nothing and is taken.
    QVERIFY(!update->updateFound());
    for (int subIndex : {2, 4}) {
        QVERIFY(!write(subIndex, true));
        QCOMPARE(read(subIndex), QVariant(false));
        QVERIFY(write(subIndex, false));
    }

    const QString folder = QStringLiteral("/mnt/mntuser/config/firmwareUpdate/");
    const QString name = QStringLiteral("firmware_qov_v25.22.00");
    // Found, but not signed with the key the program checks: a start fails at the check.
    QVERIFY(m_root->writeFile(folder + name + ".tar.gz", "archive"));
    QVERIFY(m_root->writeFile(folder + name + ".sig", "signature"));
    const auto removeArchive = qScopeGuard([&] {
        QFile::remove(m_root->path(folder + name + ".tar.gz"));
        QFile::remove(m_root->path(folder + name + ".sig"));
    });
    QCOMPARE(read(3), QVariant(name));
    QCOMPARE(read(1), QVariant(name));

    // Declined on the screen: no longer named, and not started.
    update->setUpdateFound(false);
    QCOMPARE(read(1), QVariant(QString()));
    for (int subIndex : {2, 4})
        QVERIFY(!write(subIndex, true));
    QCOMPARE(popUp.count(), 0);

    // Offered again by a search; the battery refuses (the screen says why): refused too.
    QCOMPARE(read(3), QVariant(name));
    percent = 20;
    QVERIFY(!write(4, true));
    QCOMPARE(popUp.count(), 1);
    QCOMPARE(read(4), QVariant(false));
    QCOMPARE(started.count(), 0);
    QVERIFY(!update->updateProcessFlag());

    // Past the gates: taken, and the update runs (until its check fails).
    percent = 100;
    QSignalSpy failed(update, &managers::UpdateManager::updateFailedExitScreen);
    QVERIFY(write(4, true));
    // The check runs on its own: it may have failed (and given the power key back) before the
    // next look, or fail later.
    QVERIFY(!started.isEmpty());
    QCOMPARE(started.first().first(), QVariant(true));
    QVERIFY(failed.count() > 0 || failed.wait(60000));
    QCOMPARE(read(4), QVariant(false));
}

void TestObjectDirectory::clockWrites()
{
    auto &runner = platform::SystemCommandRunner::instance();
    const int before = runner.recordedCommands().size();
    for (const QString text : {QStringLiteral("yesterday"), QStringLiteral("2026-02-30 10:00:00"),
                               QStringLiteral("2026-01-01 10:00:00 --help"), QStringLiteral("-s now")})
        QVERIFY2(!offGuiThread([&] { return dir()->setValue(0x2050, 1, node(text)); }), qPrintable(text));
    QCOMPARE(runner.recordedCommands().size(), before);
    QVERIFY(offGuiThread([&] { return dir()->setValue(0x2050, 1, node(QStringLiteral("2026-03-04 05:06:07"))); }));
    QTRY_VERIFY(runner.recordedCommands().size() == before + 1);
    QVERIFY(runner.recordedCommands().last().contains(QStringLiteral("2026-03-04 05:06:07")));
    QVERIFY(runner.recordedCommands().last().contains(QStringLiteral("timedatectl")));
    // The read answers the clock in the same form.
    const QString now = value(offGuiThread([&] { return dir()->getValue(0x2050, 1); })).toString();
    QVERIFY2(QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid(), qPrintable(now));
}

bool TestObjectDirectory::set(int index, int subIndex, const QVariant &v) const
{
    return offGuiThread([&] { return dir()->setValue(index, subIndex, node(v)); });
}

bool TestObjectDirectory::auxTriggerAt(double level, int input)
{
    // Confirmed as the co-processor confirms it (AUX-1 on port 5, AUX-2 on 4).
    const int index = 0x9010 + input - 1;
    if (!set(index, 1, true))
        return false;
    QByteArray list = sensormessages::channelList(uint16_t(input == 1 ? 5 : 4), QVector<uint16_t>(1, 0), 0);
    m_app->sensorDeviceManager()->onAuxChannelsMessage(list.size(), list.data());
    return set(index, 7, qlonglong(2)) && set(index, 5, 10.0) && set(index, 4, 0.0) && set(0x9002, 3, true)
           && set(0x9002, 6, QStringLiteral("AUX-%1").arg(input)) && set(0x9002, 5, level);
}

void TestObjectDirectory::auxTriggerOff(int input)
{
    const int index = 0x9010 + input - 1;
    set(index, 1, false);
    // Back to 0 ... 100 in steps whose ends never meet.
    set(index, 5, 50.0);
    set(index, 4, 0.0);
    set(index, 5, 100.0);
    set(0x9002, 3, false);
}

// A level of six digits in bar on AUX-1, then the display unit of pressure written: the service
// reads the level the trigger page shows (all six digits, in the new unit), which is the level
// the trigger takes.
void TestObjectDirectory::levelReadIsTheLevelThePageShows_data()
{
    QTest::addColumn<int>("unit"); // 0x8001/1
    QTest::addColumn<double>("read");
    QTest::addColumn<QString>("shown");
    QTest::newRow("bar") << 0 << 0.123457 << "0,123457";
    QTest::newRow("MPa") << 1 << 0.0123457 << "0,0123457";
    QTest::newRow("kPa") << 2 << 12.3457 << "12,3457";
    QTest::newRow("psi") << 3 << 1.79059 << "1,79059";
    QTest::newRow("mbar") << 4 << 123.457 << "123,457";
}

void TestObjectDirectory::levelReadIsTheLevelThePageShows()
{
    QFETCH(int, unit);
    QFETCH(double, read);
    QFETCH(QString, shown);
    const auto restore = qScopeGuard([this] {
        set(0x8001, 1, qlonglong(0));
        auxTriggerOff();
    });
    QVERIFY(set(0x8001, 1, qlonglong(0)));
    QVERIFY(auxTriggerAt(0.123457));
    QVERIFY(set(0x8001, 1, qlonglong(unit)));
    MeasurementDataLogger *logger = m_app->guiManager()->measurementHandling()->dataLogger();
    QCOMPARE(logger->triggerLevelText(), shown);
    QCOMPARE(value(offGuiThread([&] { return dir()->getValue(0x9002, 5); })).toDouble(), read);
    QCOMPARE(logger->triggerLevel(), read);
}

// The service edits the AUX input a trigger rests on (AUX-1 at 8 bar of 0 ... 10): a minimum of
// 100 leaves the level out, and the input switched off takes the channel; each time the user
// is told, naming the channel. The maximum 0 then holds 8 again, but the level stays gone.
void TestObjectDirectory::aTriggerTheServiceTakesAwayIsAnnounced()
{
    const auto level = [this] { return value(offGuiThread([&] { return dir()->getValue(0x9002, 5); })).toDouble(); };
    const auto restore = qScopeGuard([this] { auxTriggerOff(); });
    QVERIFY(auxTriggerAt(8.0));
    MeasurementDataLogger *logger = m_app->guiManager()->measurementHandling()->dataLogger();
    QSignalSpy said(logger, &MeasurementDataLogger::signalPopUpMessage);

    QVERIFY(set(0x9010, 4, 100.0));
    QVERIFY(std::isnan(level()));
    QCOMPARE(said.size(), 1);
    QCOMPARE(said.at(0).at(0).toString(), QStringLiteral("Der Trigger-Level von AUX-1 liegt außerhalb des Messbereichs und wurde gelöscht"));
    QVERIFY(set(0x9010, 5, 0.0));
    QVERIFY(std::isnan(level()));
    QCOMPARE(said.size(), 1);

    QVERIFY(set(0x9002, 5, 50.0));
    QVERIFY(set(0x9010, 1, false));
    QCOMPARE(value(offGuiThread([&] { return dir()->getValue(0x9002, 6); })), QVariant(QString()));
    QCOMPARE(said.size(), 2);
    QCOMPARE(said.at(1).at(0).toString(), QStringLiteral("Der Triggereingang AUX-1 ist ausgeschaltet. Der Trigger wurde gelöscht"));
}

// The trigger on an AUX input: the service switching the input off (0x9010/1, 0x9011/1) takes
// the trigger, and the user is told that the input is switched off; the co-processor reporting
// the input's sensor gone (unplugged) says that it is not connected. In either language.
void TestObjectDirectory::anInputTheServiceSwitchesOffIsSaidSwitchedOff_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<bool>("unplugged");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("said");
    QTest::newRow("AUX-1 switched off") << 1 << false << false << "Der Triggereingang AUX-1 ist ausgeschaltet. Der Trigger wurde gelöscht";
    QTest::newRow("AUX-2 switched off") << 2 << false << false << "Der Triggereingang AUX-2 ist ausgeschaltet. Der Trigger wurde gelöscht";
    QTest::newRow("AUX-2 switched off, English") << 2 << false << true << "The trigger input AUX-2 is switched off. The trigger was cleared";
    QTest::newRow("AUX-1 unplugged") << 1 << true << false << "Der Triggereingang AUX-1 ist nicht angeschlossen. Der Trigger wurde gelöscht";
    QTest::newRow("AUX-1 unplugged, English") << 1 << true << true << "The trigger input AUX-1 is not connected. The trigger was cleared";
}

void TestObjectDirectory::anInputTheServiceSwitchesOffIsSaidSwitchedOff()
{
    QFETCH(int, input);
    QFETCH(bool, unplugged);
    QFETCH(bool, english);
    QFETCH(QString, said);
    const auto restore = qScopeGuard([this, input] { auxTriggerOff(input); });
    QVERIFY(auxTriggerAt(5.0, input));
    MeasurementDataLogger *logger = m_app->guiManager()->measurementHandling()->dataLogger();
    QSignalSpy told(logger, &MeasurementDataLogger::signalPopUpMessage);
    QTranslator translator;
    if (english) {
        QVERIFY(translator.load(QStringLiteral(QOVII_BINARY_DIR "/translations/QOVII_en.qm")));
        QCoreApplication::installTranslator(&translator);
    }
    if (unplugged) {
        QByteArray removed(2, '\0');
        qToLittleEndian<quint16>(quint16(input == 1 ? 5 : 4), removed.data());
        m_app->sensorDeviceManager()->onSensorRemovedMessage(removed.size(), removed.data());
    } else {
        QVERIFY(set(0x9010 + input - 1, 1, false));
    }
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(value(offGuiThread([&] { return dir()->getValue(0x9002, 6); })), QVariant(QString()));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).at(0).toString(), said);
    QCOMPARE(told.at(0).at(1).value<managers::MessageType>(), managers::Warning);
}

// CALC-1 = AUX-1 + AUX-2 with the trigger on it: the service switching CALC-1 off
// (0x9030/1) or giving it another formula (0x9030/3, which switches it off) takes the trigger,
// and the user is told that the input is switched off.
void TestObjectDirectory::aCalcTheServiceSwitchesOffIsSaidSwitchedOff_data()
{
    QTest::addColumn<int>("subIndex");
    QTest::addColumn<QVariant>("written");
    QTest::newRow("switched off") << 1 << QVariant(false);
    QTest::newRow("another formula") << 3 << QVariant(qlonglong(CalculationChannelEnums::Subtraction));
}

void TestObjectDirectory::aCalcTheServiceSwitchesOffIsSaidSwitchedOff()
{
    QFETCH(int, subIndex);
    QFETCH(QVariant, written);
    const auto restore = qScopeGuard([this] {
        set(0x9030, 1, false);
        auxTriggerOff(1);
        auxTriggerOff(2);
    });
    QVERIFY(auxTriggerAt(5.0, 2));
    QVERIFY(auxTriggerAt(5.0, 1));
    CalculationChannels *calc = m_app->guiManager()->calculationChannels();
    QVERIFY(set(0x9030, 3, qlonglong(CalculationChannelEnums::Addition)));
    // The inputs are chosen on the device.
    calc->setSelectedCalculationChannel(CalculationChannelEnums::ChannelCALC1);
    const auto channels = m_app->sensorDeviceManager()->channelsManager()->allChannels();
    for (const QString name : {QStringLiteral("AUX-1"), QStringLiteral("AUX-2")}) {
        const auto found = std::find_if(channels.begin(), channels.end(), [&](AbstractChannel *c) { return c->name() == name; });
        QVERIFY(found != channels.end());
        calc->setSelectedChannelInCalculationChannel(name == QLatin1String("AUX-1") ? CalculationChannelEnums::ChannelNumber1
                                                                                   : CalculationChannelEnums::ChannelNumber2);
        calc->assignInputChannel(*found);
    }
    QVERIFY(calc->calculationChannel1Enable());
    QVERIFY(set(0x9002, 6, QStringLiteral("CALC-1")));
    QVERIFY(set(0x9002, 5, 5.0));
    MeasurementDataLogger *logger = m_app->guiManager()->measurementHandling()->dataLogger();
    QSignalSpy told(logger, &MeasurementDataLogger::signalPopUpMessage);
    QVERIFY(set(0x9030, subIndex, written));
    QVERIFY(!calc->calculationChannel1Enable());
    QCOMPARE(value(offGuiThread([&] { return dir()->getValue(0x9002, 6); })), QVariant(QString()));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).at(0).toString(), QStringLiteral("Der Triggereingang CALC-1 ist ausgeschaltet. Der Trigger wurde gelöscht"));
}

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestObjectDirectory test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_objectdirectory.moc"
