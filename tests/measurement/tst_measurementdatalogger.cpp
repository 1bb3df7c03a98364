/*
 * Exercises MeasurementDataLogger, which settles the rate, duration, pre-trigger, trigger and file
 * name of a recording. init() builds a new settings root, sensor and channel list for each test
 * row, and the loggers are locals of the tests, so they are gone before cleanup() deletes the list
 * they were given. Stored settings have to be written before a logger is constructed, because the
 * constructor reads them. The tests then call the logger directly, watch its signals with
 * QSignalSpy and read the settings back with stored(), so that the shown, the announced and the
 * kept value are compared separately. The global pressure unit in UnitManager is shared between
 * tests, and the tests that change it put it back.
 */
#include "../channels/ChannelFixtures.h"
#include "../device/SettingsFixture.h"
#include "OtherThread.h"
#include "TestDeviceRoot.h"
#include "channels/ChannelsManager.h"
#include "channels/UnitManager.h"
#include "measurement/MeasurementDataLogger.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace MeasurementEnums;
using managers::ChannelsManager;
using managers::PersistentSettings;
using settingsfixture::freshStore;
using settingsfixture::kWorking;

namespace {

// The settings group the logger keeps its values in. Both the raw writes through setValue() and
// the reads through stored() use it, so it has to match the logger's own group name exactly or the
// tests would look at keys the logger never touches.
const QString kGroup = QStringLiteral("Data Logger Settings");

// One recorded signalPopUpMessage. The enums are held as plain ints so that they compare directly
// with the int(...) casts in the tests.
struct PopUp
{
    QString text;
    int type;
    int module;
    int code;
};

// Unpacks what the spy recorded by argument position: 0 is the text, 1 the message type, 3 the
// module and 4 the code. Argument 2 is left out because no test looks at it. A change to the
// signal's parameter order has to be followed here, since QVariant would convert a wrong argument
// to a default value without an error.
QList<PopUp> popUps(const QSignalSpy &spy)
{
    QList<PopUp> out;
    for (const QList<QVariant> &args : spy)
        out.append({args.at(0).toString(), args.at(1).value<managers::MessageType>(),
                    args.at(3).value<managers::ModuleListCode>(), args.at(4).toInt()});
    return out;
}

// The highest storage-time option whose flag is set, or -1.
int longestEnabledTime(const MeasurementDataLogger &logger)
{
    // The order has to be that of the StorageTime enum, because the index found here is compared
    // with enum values: 1 h sits at index 6 and is expected as int(STORAGE_TIME_1h). A new storage
    // time needs its flag at the matching place and a higher loop limit below.
    const bool flags[] = {logger.storageTimeEn_10s(),  logger.storageTimeEn_30s(),
                          logger.storageTimeEn_1min(), logger.storageTimeEn_5min(),
                          logger.storageTimeEn_10min(), logger.storageTimeEn_30min(),
                          logger.storageTimeEn_1h(),   logger.storageTimeEn_12h(),
                          logger.storageTimeEn_24h(),  logger.storageTimeEn_3d(),
                          logger.storageTimeEn_7d()};
    int longest = -1;
    // The scan runs to the end instead of stopping at the first cleared flag, because short times
    // can be disabled too. At a rate of 30 min the options from 10 s to 30 min are off while 1 h
    // to 7 d are on, and the result is then 10.
    for (int i = 0; i < 11; ++i) {
        if (flags[i])
            longest = i;
    }
    return longest;
}

// Reads a key from the settings file instead of asking the logger, so a test can tell a value that
// was merely shown from one that was kept. Values come back as text: a switch reads "0" or "1", an
// option its enum number.
QString stored(const char *key)
{
    return PersistentSettings::getInstance()->readValueFromFile(kGroup, QString::fromLatin1(key));
}

} // namespace

// The channel list does not drive the logger in these tests: a test that adds or removes a channel
// calls channelAdded(), handleChannelRemoved() or checkTriggerChannel() itself, which lets it
// choose the order in which the logger hears of things.
class TestMeasurementDataLogger : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSignalSpy keeps signal arguments as QVariants and needs these enum types known to the
        // meta-type system by the name used in the signal. Without the registration popUps() could
        // not read the type and the module back.
        qRegisterMetaType<managers::MessageType>();
        qRegisterMetaType<managers::ModuleListCode>();
    }
    void init()
    {
        // The settings root comes first, so that the sensor, the channel list and the loggers
        // built after it find factory settings. The defaults the tests rely on come from here: 1
        // ms, 10 min, pre-trigger off, rising edge and the file name REC_0001.
        m_root = settingsfixture::rootWithFactorySettings();
        QVERIFY(m_root);
        m_sensor = new SensorDevice;
        m_list = new ChannelsManager;
    }
    void cleanup()
    {
        // Tears down in the reverse order of init(): the list goes before the sensor its channels
        // were made with, and the store is renewed before the root directory is released.
        delete m_list;
        delete m_sensor;
        freshStore();
        m_root.reset();
    }

    void microSecondConversions_data();
    void microSecondConversions();
    void storageLimits_data();
    void storageLimits();
    void noActiveChannelChangesNothing();
    void storageTimeChangeKeepsBudgetAndPreTrigger();
    void invalidOptionsAreRefused_data();
    void invalidOptionsAreRefused();
    void unknownStoredValuesFallBack();
    void ringMemoryAndRepetition();
    void repetitionNeverLoadedAgainstTheRules();
    void triggerLevelText_data();
    void triggerLevelText();
    void triggerLevelRange();
    void triggerUnitWrites_data();
    void triggerUnitWrites();
    void triggerLevelFollowsItsChannel_data();
    void triggerLevelFollowsItsChannel();
    void levelShownIsTheLevelKept_data();
    void levelShownIsTheLevelKept();
    void triggerChannelSelection();
    void triggerChannelRemoved();
    void inputRowNamesTheTriggerChannel();
    void triggerChannelThatCannotTrigger_data();
    void triggerChannelThatCannotTrigger();
    void triggerWaitsForTheChannelTheConfigurationBringsBack();
    void fileNameRefusesPaths_data();
    void fileNameRefusesPaths();
    void survivesRestart();
    void callsFromOtherThreadsRunOnOwner();

private:
    // Makes a channel with the range -10..100 and appends it to the list. The logger is not told,
    // so a test that needs it to notice the newcomer calls channelAdded(). Names need not be
    // unique; the selection test uses two channels of the same name on purpose. The number of
    // decimals matters because it shapes the pattern for the level input and the text of a
    // converted level.
    ChannelVelmor *channel(const QString &name, int decimals = 2)
    {
        auto *c = fixtures::makeChannel<ChannelVelmor>(m_sensor, name, true, -10, 100);
        c->setDecimalPlaces(decimals);
        m_list->appendChannel(c);
        return c;
    }

    // Has to outlive the store's use of its files, which is why cleanup() resets it last.
    std::unique_ptr<TestDeviceRoot> m_root;
    // Created by init() and deleted by cleanup(), once per test row; the same holds for the list
    // below.
    SensorDevice *m_sensor = nullptr;
    ChannelsManager *m_list = nullptr;
};

// Each row looks one duration up in three separate option lists, so a value can be known in one
// and unknown in another: 10 s is in all three, 0.1 ms is a rate only, 7 d a storage time only and
// 2 s is in none. Zero is the special case, since it means "off" for the pre-trigger but is no
// rate and no storage time.
void TestMeasurementDataLogger::microSecondConversions_data()
{
    QTest::addColumn<quint64>("us");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("pretrigger");
    QTest::newRow("0.1 ms") << quint64(100) << int(STORAGE_RATE_0_1ms) << int(STORAGE_TIME_UNKNOWN) << int(PRETRIGGER_UNKNOWN);
    QTest::newRow("10 s") << quint64(10000000) << int(STORAGE_RATE_10s) << int(STORAGE_TIME_10s) << int(PRETRIGGER_10s);
    QTest::newRow("30 min") << quint64(1800000000) << int(STORAGE_RATE_30min) << int(STORAGE_TIME_30min) << int(PRETRIGGER_30min);
    QTest::newRow("7 d") << quint64(604800000000) << int(STORAGE_RATE_UNKNOWN) << int(STORAGE_TIME_7d) << int(PRETRIGGER_UNKNOWN);
    QTest::newRow("2 s") << quint64(2000000) << int(STORAGE_RATE_UNKNOWN) << int(STORAGE_TIME_UNKNOWN) << int(PRETRIGGER_UNKNOWN);
    QTest::newRow("0") << quint64(0) << int(STORAGE_RATE_UNKNOWN) << int(STORAGE_TIME_UNKNOWN) << int(PRETRIGGER_OFF);
}

// The lookups take exact matches only and do not round to a neighbour: 2 s gives unknown three
// times although shorter and longer options exist.
void TestMeasurementDataLogger::microSecondConversions()
{
    QFETCH(quint64, us);
    QFETCH(int, rate);
    QFETCH(int, time);
    QFETCH(int, pretrigger);
    QCOMPARE(int(MeasurementDataLogger::storageRateFromMicroSeconds(us)), rate);
    QCOMPARE(int(MeasurementDataLogger::storageTimeFromMicroSeconds(us)), time);
    QCOMPARE(int(MeasurementDataLogger::preTriggerTimeFromMicroSeconds(us)), pretrigger);
    // Round trip for every known member; unknown members are 0 µs and have no text.
    if (rate != STORAGE_RATE_UNKNOWN)
        QCOMPARE(MeasurementDataLogger::microSeconds(StorageRate(rate)), us);
    QCOMPARE(MeasurementDataLogger::microSeconds(STORAGE_TIME_UNKNOWN), quint64(0));
    QVERIFY(MeasurementDataLogger::optionText(STORAGE_RATE_UNKNOWN).isEmpty());
}

// The expected maxima follow from a budget of 8,000,000 values. At 1 ms one channel gets 8,000,000
// x 1000 µs = 8000 s, and sixteen get 500 s. In the rows at 1 s and 30 min a channel counts three
// times: 8,000,000 x 1 s / (4 x 3) is 666,666 s. The storage time is then the longest option that
// fits, so 500 s gives 5 min because 10 min would need 600 s.
void TestMeasurementDataLogger::storageLimits_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("fast");
    QTest::addColumn<int>("timeBefore");
    QTest::addColumn<quint64>("maximum");
    QTest::addColumn<int>("rateAfter");
    QTest::addColumn<int>("timeAfter");
    QTest::addColumn<int>("shortestEnabled");
    QTest::addColumn<int>("longestEnabled");
    QTest::addColumn<QString>("popUp"); // empty: none
    QTest::addColumn<QString>("maxText");

    QTest::newRow("1 ms, one channel")
        << int(STORAGE_RATE_1ms) << 1 << 0 << int(STORAGE_TIME_24h) << quint64(8000000000)
        << int(STORAGE_RATE_1ms) << int(STORAGE_TIME_1h) << int(STORAGE_TIME_10s)
        << int(STORAGE_TIME_1h) << "Aktualisierung der Speicherzeit auf 1 h" << "1 h";
    QTest::newRow("1 ms, 16 channels")
        << int(STORAGE_RATE_1ms) << 16 << 0 << int(STORAGE_TIME_10min) << quint64(500000000)
        << int(STORAGE_RATE_1ms) << int(STORAGE_TIME_5min) << int(STORAGE_TIME_10s)
        << int(STORAGE_TIME_5min) << "Aktualisierung der Speicherzeit auf 5 min" << "5 min";
    // Here the time is raised, not shortened. With a value every 30 min a recording of 10 min is
    // too short, and 30 min itself is not offered either, so 1 h is the shortest option left. The
    // pop-up is the same as for a shortened time.
    QTest::newRow("30 min rate, one channel")
        << int(STORAGE_RATE_30min) << 1 << 0 << int(STORAGE_TIME_10min)
        << quint64(4800000000000000) << int(STORAGE_RATE_30min) << int(STORAGE_TIME_1h)
        << int(STORAGE_TIME_1h) << int(STORAGE_TIME_7d)
        << "Aktualisierung der Speicherzeit auf 1 h" << "7 d";
    // A fast channel at 0.1 ms counts as ten channels at 1 ms, the other one as one: 8,000,000 x
    // 1000 µs / (10 + 1) = 727,272,727 µs. That is about 727 s, so 10 min fits and 30 min does
    // not.
    QTest::newRow("0.1 ms, two channels, one fast")
        << int(STORAGE_RATE_0_1ms) << 2 << 1 << int(STORAGE_TIME_30min) << quint64(727272727)
        << int(STORAGE_RATE_0_1ms) << int(STORAGE_TIME_10min) << int(STORAGE_TIME_10s)
        << int(STORAGE_TIME_10min) << "Aktualisierung der Speicherzeit auf 10 min" << "10 min";
    // The rate of 0.1 ms needs at least one fast channel. Without one the rate falls back to 1 ms,
    // and the budget is worked out with the new rate: 8000 s / 2 = 4000 s, which still allows 1 h.
    // The change of rate brings no pop-up, only storageRateChanged.
    QTest::newRow("0.1 ms without fast channel")
        << int(STORAGE_RATE_0_1ms) << 2 << 0 << int(STORAGE_TIME_1min) << quint64(4000000000)
        << int(STORAGE_RATE_1ms) << int(STORAGE_TIME_1min) << int(STORAGE_TIME_10s)
        << int(STORAGE_TIME_1h) << "" << "1 h";
    // About 666,666 s are allowed and 7 d are 604,800 s, so the longest option stays and nothing
    // is announced.
    QTest::newRow("within the budget")
        << int(STORAGE_RATE_1s) << 4 << 0 << int(STORAGE_TIME_7d) << quint64(666666666666)
        << int(STORAGE_RATE_1s) << int(STORAGE_TIME_7d) << int(STORAGE_TIME_10s)
        << int(STORAGE_TIME_7d) << "" << "7 d";
}

void TestMeasurementDataLogger::storageLimits()
{
    QFETCH(int, rate);
    QFETCH(int, active);
    QFETCH(int, fast);
    QFETCH(int, timeBefore);
    QFETCH(quint64, maximum);
    QFETCH(int, rateAfter);
    QFETCH(int, timeAfter);
    QFETCH(int, shortestEnabled);
    QFETCH(int, longestEnabled);
    QFETCH(QString, popUp);
    QFETCH(QString, maxText);

    PersistentSettings *s = PersistentSettings::getInstance();
    // Written before the logger exists, because its constructor loads rate and time. Going through
    // the settings also lets a row start from a time that the budget would refuse at the setter.
    s->setDataLogger_StorageRate(rate);
    s->setDataLogger_StorageTime(timeBefore);
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    QSignalSpy messages(&logger, &MeasurementDataLogger::signalPopUpMessage);
    QSignalSpy rateChanged(&logger, &MeasurementDataLogger::storageRateChanged);

    logger.updateStorageLimits(active, fast);

    QCOMPARE(int(logger.storageRate()), rateAfter);
    QCOMPARE(rateChanged.size(), rate != rateAfter ? 1 : 0);
    // The 0.1 ms option depends on the number of fast channels alone, whatever rate is set at the
    // moment.
    QCOMPARE(logger.storageRateEn_0_1ms(), fast != 0);
    QCOMPARE(logger.maxStorageTimeMicroSeconds(), maximum);
    QCOMPARE(int(logger.storageTime()), timeAfter);
    QVERIFY(logger.storageTimeMicroSeconds() <= maximum);
    QCOMPARE(longestEnabledTime(logger), longestEnabled);
    QCOMPARE(logger.storageTimeEn_10s(), shortestEnabled == STORAGE_TIME_10s);
    // Passes trivially where short times are allowed; for the 30 min rate it demands that 30 min
    // is off. The check below adds that 1 h is on, which fixes the lower edge of the enabled
    // options exactly between the two.
    QVERIFY(!logger.storageTimeEn_30min() || shortestEnabled <= STORAGE_TIME_30min);
    if (shortestEnabled > STORAGE_TIME_10s)
        QVERIFY(!logger.storageTimeEn_30min() && logger.storageTimeEn_1h());

    const QList<PopUp> shown = popUps(messages);
    if (popUp.isEmpty()) {
        QVERIFY(shown.isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, popUp);
        QCOMPARE(shown[0].type, int(managers::Information));
        QCOMPARE(shown[0].module, int(managers::ModuleMeasurement));
        QCOMPARE(shown[0].code, 3);
    }
    // The shortened time is not the user's choice: the settings keep it for a later set of
    // channels.
    QCOMPARE(stored("Storage Time"), QString::number(timeBefore));

    // The text names the longest option that fits and not the computed maximum: 8000 s are shown
    // as "1 h", and the huge maximum of the 30 min row as "7 d".
    QCOMPARE(logger.maxStorageTimeText(), maxText);
    // Drops the pop-up of the limit update, so that the count below covers
    // displayStorageTimeInfo() alone. That one carries code 4, whereas an adjusted storage time
    // carries code 3.
    messages.clear();
    logger.displayStorageTimeInfo();
    QCOMPARE(popUps(messages).size(), 1);
    QCOMPARE(popUps(messages)[0].text, "Maximale Speicherzeit ist " + maxText);
    QCOMPARE(popUps(messages)[0].code, 4);
}

// With no active channel there is nothing to divide the budget by, so the update leaves time and
// options alone. A maximum of 0 therefore means "not worked out" and not "no time allowed": 7 d
// stays selected and enabled beside it.
void TestMeasurementDataLogger::noActiveChannelChangesNothing()
{
    PersistentSettings::getInstance()->setDataLogger_StorageTime(STORAGE_TIME_7d);
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    QSignalSpy messages(&logger, &MeasurementDataLogger::signalPopUpMessage);
    QSignalSpy timeChanged(&logger, &MeasurementDataLogger::storageTimeChanged);
    logger.updateStorageLimits(0, 0);
    QCOMPARE(logger.storageTime(), STORAGE_TIME_7d);
    QVERIFY(logger.storageTimeEn_7d());
    QVERIFY(messages.isEmpty());
    QVERIFY(timeChanged.isEmpty());
    QCOMPARE(logger.maxStorageTimeMicroSeconds(), quint64(0));
}

void TestMeasurementDataLogger::storageTimeChangeKeepsBudgetAndPreTrigger()
{
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    // The storage time is set first, because a pre-trigger longer than the storage time is
    // refused, as the attempt with 1 min further down shows. Equal lengths are allowed: 30 min
    // with 30 min, and later 10 s with 10 s.
    logger.setStorageTime(STORAGE_TIME_30min);
    logger.setPreTriggerTime(PRETRIGGER_30min);
    QCOMPARE(logger.preTriggerTime(), PRETRIGGER_30min);
    QSignalSpy messages(&logger, &MeasurementDataLogger::signalPopUpMessage);

    // Pre-trigger follows a shorter storage time.
    logger.setStorageTime(STORAGE_TIME_10s);
    QCOMPARE(logger.preTriggerTime(), PRETRIGGER_10s);
    QCOMPARE(logger.pretriggerTimeText(), QString("10 s"));
    QCOMPARE(popUps(messages).size(), 1);
    QCOMPARE(popUps(messages)[0].text, QString("Aktualisierung der Pretriggerzeit auf 10 s"));
    QCOMPARE(popUps(messages)[0].code, 2);
    QVERIFY(logger.pretrigTimeEn_5s() && logger.pretrigTimeEn_10s());
    QVERIFY(!logger.pretrigTimeEn_30s() && !logger.pretrigTimeEn_1min()
            && !logger.pretrigTimeEn_10min() && !logger.pretrigTimeEn_30min());
    QCOMPARE(stored("Storage Time"), QString::number(STORAGE_TIME_10s));
    // A disabled pre-trigger option is refused.
    logger.setPreTriggerTime(PRETRIGGER_1min);
    QCOMPARE(logger.preTriggerTime(), PRETRIGGER_10s);

    // Sixteen channels at 1 ms: a longer storage time than the budget allows (asked for by a
    // template or the maintenance server) is shortened at once and stored shortened.
    logger.updateStorageLimits(16, 0);
    // Going from one to sixteen channels may itself bring messages; they are dropped so that the
    // count below belongs to setStorageTime(). Unlike a change that comes from the channel count,
    // a time asked for through the setter is written to the settings in its shortened form.
    messages.clear();
    logger.setStorageTime(STORAGE_TIME_7d);
    QCOMPARE(logger.storageTime(), STORAGE_TIME_5min);
    QVERIFY(logger.storageTimeMicroSeconds() <= logger.maxStorageTimeMicroSeconds());
    QCOMPARE(popUps(messages).size(), 1);
    QCOMPARE(popUps(messages)[0].text, QString("Aktualisierung der Speicherzeit auf 5 min"));
    QCOMPARE(stored("Storage Time"), QString::number(STORAGE_TIME_5min));

    // The measurement control checks the budget again with the channels present at the start.
    for (int i = 0; i < 16; ++i)
        channel(QStringLiteral("CAN-%1").arg(i + 1));
    // The list now says 16 while the logger is told 1 in the next line. With one channel 1 h fits
    // into 8000 s and is taken; checkStorageBudget() then has to fetch the 16 from the list by
    // itself and cut the time to 5 min, because only 500 s are left.
    m_list->setNumberOfActiveChannels(16);
    logger.updateStorageLimits(1, 0);
    logger.setStorageTime(STORAGE_TIME_1h);
    QCOMPARE(logger.storageTime(), STORAGE_TIME_1h);
    logger.checkStorageBudget();
    QCOMPARE(logger.activeChannels(), 16);
    QCOMPARE(logger.storageTime(), STORAGE_TIME_5min);
}

void TestMeasurementDataLogger::invalidOptionsAreRefused_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("value");
    // Values on both sides of the valid options. They reach the setters as ints cast to the enum,
    // so a setter cannot rely on its parameter being a named member.
    for (int v : {-1, 14, 99})
        QTest::newRow(qPrintable(QString("rate %1").arg(v))) << "rate" << v;
    // The storage times run from 0 to 10, with 7 d as number 10, so 11 is the first value past the
    // end.
    for (int v : {-1, 11})
        QTest::newRow(qPrintable(QString("time %1").arg(v))) << "time" << v;
    for (int v : {-1, 7})
        QTest::newRow(qPrintable(QString("pretrigger %1").arg(v))) << "pretrigger" << v;
    for (int v : {2, 5})
        QTest::newRow(qPrintable(QString("slope %1").arg(v))) << "slope" << v;
}

void TestMeasurementDataLogger::invalidOptionsAreRefused()
{
    QFETCH(QString, what);
    QFETCH(int, value);
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    logger.updateStorageLimits(1, 0);
    // Taken after updateStorageLimits(), so that anything written up to here is already in the
    // snapshot. Comparing the whole file at the end proves that a refused value leaves no trace
    // under any key, not just under its own.
    const QByteArray before = m_root->readFile(kWorking);
    if (what == "rate")
        logger.setStorageRate(StorageRate(value));
    else if (what == "time")
        logger.setStorageTime(StorageTime(value));
    else if (what == "pretrigger")
        logger.setPreTriggerTime(PretriggerTime(value));
    else
        logger.setTriggerSlope(TriggerSlope(value));
    // The four options are checked whatever the row tried to change: a refused value must neither
    // land in its own option nor shift another one, such as the pre-trigger that follows the
    // storage time.
    QCOMPARE(logger.storageRate(), STORAGE_RATE_1ms);
    QCOMPARE(logger.storageTime(), STORAGE_TIME_10min);
    QCOMPARE(logger.storageTimeMicroSeconds(), quint64(600000000));
    QCOMPARE(logger.preTriggerTime(), PRETRIGGER_OFF);
    QCOMPARE(logger.triggerSlope(), RISING_EDGE);
    QCOMPARE(m_root->readFile(kWorking), before);
}

void TestMeasurementDataLogger::unknownStoredValuesFallBack()
{
    // The values go in as raw text with setValue(), and load() then makes the store take them
    // over, as it would with an edited file. The logger has to replace each one by its default,
    // for instance rate 14 by 1 ms, so that the µs values and texts derived from it stay usable.
    PersistentSettings *s = PersistentSettings::getInstance();
    s->setValue(kGroup, "Storage Rate", "14");
    s->setValue(kGroup, "Storage Time", "-3");
    s->setValue(kGroup, "Pre Trigger Time", "12");
    s->setValue(kGroup, "Trigger Slope", "7");
    s->load();
    MeasurementDataLogger logger;
    QCOMPARE(logger.storageRate(), STORAGE_RATE_1ms);
    QCOMPARE(logger.storageRateMicroSeconds(), quint64(1000));
    QCOMPARE(logger.storageTime(), STORAGE_TIME_10min);
    QCOMPARE(logger.preTriggerTime(), PRETRIGGER_OFF);
    QCOMPARE(logger.triggerSlope(), RISING_EDGE);
    QCOMPARE(logger.storageTimeText(), QString("10 min"));
}

// Two rules are kept here: repetition needs the trigger, and repetition and ring memory exclude
// each other. Between those two the one switched on last wins and turns the other off, in the
// logger and in the settings alike.
void TestMeasurementDataLogger::ringMemoryAndRepetition()
{
    MeasurementDataLogger logger;
    QSignalSpy repeatChanged(&logger, &MeasurementDataLogger::autoRepeatChanged);
    QSignalSpy ringChanged(&logger, &MeasurementDataLogger::ringBufferChanged);

    // Without trigger, repetition stays off, and the switch is told so.
    logger.setAutoRepeat(true);
    QVERIFY(!logger.autoRepeat());
    // The signal is sent although the value stayed false. A switch in the user interface has
    // already moved when the setter is called and needs this signal to go back.
    QCOMPARE(repeatChanged.size(), 1);
    QCOMPARE(stored("Auto Repeat"), QString("0"));

    // The trigger has to be on before repetition is asked for, or the call would be refused as
    // above. Ring memory is switched on in between so that setAutoRepeat() has something to turn
    // off.
    logger.setTriggerEnable(true);
    logger.setRingBuffer(true);
    logger.setAutoRepeat(true);
    QVERIFY(logger.autoRepeat());
    QVERIFY(!logger.ringBuffer());
    QCOMPARE(stored("Auto Repeat"), QString("1"));
    QCOMPARE(stored("Ring Buffer"), QString("0"));

    logger.setRingBuffer(true);
    QVERIFY(logger.ringBuffer());
    QVERIFY(!logger.autoRepeat());
    QCOMPARE(stored("Ring Buffer"), QString("1"));
    QCOMPARE(stored("Auto Repeat"), QString("0"));

    // Sets up repetition with the trigger still on and empties the spy, so that the one signal
    // counted below is caused by switching the trigger off.
    logger.setRingBuffer(false);
    logger.setAutoRepeat(true);
    repeatChanged.clear();
    logger.setTriggerEnable(false);
    QVERIFY(!logger.autoRepeat());
    QCOMPARE(repeatChanged.size(), 1);
    QCOMPARE(stored("TriggerEnabled"), QString("0"));
    QCOMPARE(stored("Auto Repeat"), QString("0"));
}

// A file can hold combinations the setters would not produce. While loading there is no "last one
// wins": with both flags set, ring memory stays and repetition goes. The corrected value is also
// written back, so the file does not keep the contradiction.
void TestMeasurementDataLogger::repetitionNeverLoadedAgainstTheRules()
{
    PersistentSettings *s = PersistentSettings::getInstance();
    s->setValue(kGroup, "TriggerEnabled", "1");
    s->setValue(kGroup, "Ring Buffer", "1");
    s->setValue(kGroup, "Auto Repeat", "1");
    s->load();
    {
        MeasurementDataLogger logger;
        QVERIFY(logger.ringBuffer());
        QVERIFY(!logger.autoRepeat());
        QCOMPARE(stored("Auto Repeat"), QString("0"));
    }
    s->setValue(kGroup, "Ring Buffer", "0");
    s->setValue(kGroup, "TriggerEnabled", "0");
    s->setValue(kGroup, "Auto Repeat", "1");
    s->load();
    MeasurementDataLogger logger;
    QVERIFY(!logger.autoRepeat());
    QCOMPARE(stored("Auto Repeat"), QString("0"));
}

// Point and comma are both read as the decimal separator. The text shown uses the comma and keeps
// a typed plus sign, while the settings hold the bare number with a point: "+40" is shown as "+40"
// and stored as "40". Text that gives no number is dropped as a whole, including a lone sign or
// separator.
void TestMeasurementDataLogger::triggerLevelText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("level");
    QTest::addColumn<QString>("storedLevel");
    QTest::newRow("point") << "12.5" << true << "12,5" << 12.5 << "12.5";
    QTest::newRow("comma") << "12,5" << true << "12,5" << 12.5 << "12.5";
    QTest::newRow("negative") << "-3,25" << true << "-3,25" << -3.25 << "-3.25";
    QTest::newRow("integer") << "+40" << true << "+40" << 40.0 << "40";
    QTest::newRow("empty") << "" << false << "" << 0.0 << "";
    QTest::newRow("sign only") << "-" << false << "" << 0.0 << "";
    QTest::newRow("separator only") << "," << false << "" << 0.0 << "";
    QTest::newRow("letters") << "abc" << false << "" << 0.0 << "";
    QTest::newRow("two separators") << "1,2.5" << false << "" << 0.0 << "";
}

void TestMeasurementDataLogger::triggerLevelText()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    QFETCH(double, level);
    QFETCH(QString, storedLevel);

    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    ChannelVelmor *c = channel("CAN-1", 2);
    logger.setTriggerChannel(c->uuid());
    QVERIFY(logger.triggerChSelected());
    // The input pattern is built from the channel's decimals: two decimals allow up to two digits
    // after the separator. It also lets "" and "-" through, since a field passes through such
    // states while typing, so the setter has to check the text again.
    QCOMPARE(logger.decimalPlacesRegExpr().pattern(),
             QString("[+-]?([0-9]{0,6})([.,][0-9]{0,2})?$"));
    // NaN stands for "no level", because 0 is a valid level. Comparing with == would not find it,
    // hence isnan() throughout.
    QVERIFY(std::isnan(logger.triggerLevel()));
    QSignalSpy levelSet(&logger, &MeasurementDataLogger::triggerLevelSetChanged);

    logger.setTriggerLevelText(text);
    QCOMPARE(logger.triggerLevelSet(), accepted);
    QCOMPARE(levelSet.size(), accepted ? 1 : 0);
    QCOMPARE(logger.triggerLevelText(), shown);
    if (accepted) {
        QCOMPARE(double(logger.triggerLevel()), level);
        QCOMPARE(stored("Trigger Level"), storedLevel);
    } else {
        QVERIFY(std::isnan(logger.triggerLevel()));
        // After a refusal the settings still hold the factory text "0", whereas the logger itself
        // says NaN.
        QCOMPARE(stored("Trigger Level"), QString("0"));
    }
}

void TestMeasurementDataLogger::triggerLevelRange()
{
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    QSignalSpy messages(&logger, &MeasurementDataLogger::signalPopUpMessage);
    // No trigger channel yet: refused without a word.
    QVERIFY(!logger.checkTriggerLevelValue("5"));
    QVERIFY(messages.isEmpty());

    ChannelVelmor *pressure = channel("CAN-1");
    logger.setTriggerChannel(pressure->uuid());
    // The ends of the range belong to it: -10 passes on a channel of -10..100, while 100.01 and
    // -10,5 do not. Text that is no number gets the same message as a number out of range.
    QVERIFY(logger.checkTriggerLevelValue("-10"));
    QVERIFY(logger.checkTriggerLevelValue("99,9"));
    QVERIFY(messages.isEmpty());
    for (const char *bad : {"100.01", "-10,5", "x", ""}) {
        messages.clear();
        QVERIFY2(!logger.checkTriggerLevelValue(bad), bad);
        QCOMPARE(popUps(messages).size(), 1);
        QCOMPARE(popUps(messages)[0].text, QString("Trigger-Level außerhalb des gültigen Bereichs"));
        QCOMPARE(popUps(messages)[0].type, int(managers::Error));
        QCOMPARE(popUps(messages)[0].code, 3);
    }

    // The range is compared in the unit the user types in (the global display unit).
    const int before = UnitManager::globalUnit(2);
    UnitManager::setGlobalUnit(2, 1);
    const double shownMax = pressure->toDisplayUnit(100);
    // Guards the test itself: if unit 1 showed the same number as the channel's own unit, the
    // check would pass without any conversion having taken place. The factor 0.999 keeps the level
    // inside the range after rounding to two decimals.
    const bool converts = std::abs(shownMax - 100) > 1;
    const QString nearMax = QString::number(shownMax * 0.999, 'f', 2);
    const bool accepted = logger.checkTriggerLevelValue(nearMax);
    UnitManager::setGlobalUnit(2, before);
    QVERIFY(converts);
    QVERIFY(accepted);

    // Any readable level passes on a volume channel.
    ChannelVelmor *volume = channel("CAN-2");
    volume->setUnitQuantity(9, QString());
    logger.setTriggerChannel(volume->uuid());
    // The exponent form counts as readable here, although the input pattern for the field would
    // not let it be typed.
    QVERIFY(logger.checkTriggerLevelValue("1e9"));
    QVERIFY(!logger.checkTriggerLevelValue("volume"));
}

// A unit written for the level says what the level is in: taken only among the units the
// screens offer for the channel's quantity, and only while the level read in it stays within the
// channel's range (0..60 here). A unit set past that check (as a setter's caller may) is checked
// again when the level follows the channel: the level is cleared where it fell out.
void TestMeasurementDataLogger::triggerUnitWrites_data()
{
    // The expected text shows how a converted level is written: six significant digits, filled up
    // to the channel's three decimals. 60 psi become 4,13685 bar, and 6 MPa become 60,000. Where
    // the unit stays the same the typed text is left as it is, so "60" in bar gets no decimals.
    QTest::addColumn<int>("quantity"); // 2 pressure, 3 temperature, 4 flow
    QTest::addColumn<QString>("level"); // empty: none
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("followed"); // the level text once it followed the channel
    QTest::newRow("MPa with 60: 600 bar") << 2 << "60" << "MPa" << false << "";
    QTest::newRow("MPa with 6: 60 bar") << 2 << "6" << "MPa" << true << "60,000";
    QTest::newRow("psi with 60") << 2 << "60" << "psi" << true << "4,13685";
    QTest::newRow("mbar with 60") << 2 << "60" << "mbar" << true << "0,060";
    QTest::newRow("MPa without a level") << 2 << "" << "MPa" << true << "";
    QTest::newRow("bar as shown") << 2 << "60" << "bar" << true << "60";
    QTest::newRow("a temperature unit on pressure") << 2 << "6" << "\u00b0C" << false << "";
    // Being refused as a written unit and being convertible are two different things. 300 °K is
    // not accepted, yet once set it converts to 26,850 °C and the level stays; 150 °K gives
    // -123.15 °C, below the range, and the level goes.
    QTest::newRow("°K, which no page offers") << 3 << "300" << "\u00b0K" << false << "26,850";
    QTest::newRow("°K below the range") << 3 << "150" << "\u00b0K" << false << "";
    QTest::newRow("°F with 122: 50 °C") << 3 << "122" << "\u00b0F" << true << "50,000";
    QTest::newRow("°F with 150: 65.6 °C") << 3 << "150" << "\u00b0F" << false << "";
    QTest::newRow("G/min with 60: 227 L/min") << 4 << "60" << "G/min" << false << "";
    QTest::newRow("G/min with 10") << 4 << "10" << "G/min" << true << "37,8541";
    QTest::newRow("cm3/min, which no page offers") << 4 << "1" << "cm3/min" << false << "0,001";
}

void TestMeasurementDataLogger::triggerUnitWrites()
{
    QFETCH(int, quantity);
    QFETCH(QString, level);
    QFETCH(QString, unit);
    QFETCH(bool, taken);
    QFETCH(QString, followed);
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    auto *c = fixtures::makeChannel<ChannelVelmor>(m_sensor, "INA-4", true, 0, 60);
    c->setUnitQuantity(quantity, QString());
    c->setDecimalPlaces(3);
    m_list->appendChannel(c);
    logger.setTriggerChannel(c->uuid());
    // Remembered before the unit is overwritten. Following the channel has to end in this unit in
    // each row, even where the level was cleared.
    const QString shown = c->unitName();
    if (!level.isEmpty())
        logger.setTriggerLevelText(level);
    // Asked before setTriggerUnit(), because the answer depends on the level as it stands now: 60
    // read as MPa would be 600 bar and leaves the range, 6 read as MPa is 60 bar and just fits.
    QCOMPARE(logger.acceptsPropertyValue("triggerUnit", unit), taken);
    // Set all the same, then shown: the level in the channel's unit, or none where it fell out.
    logger.setTriggerUnit(unit);
    logger.followChannelUnit();
    QCOMPARE(logger.triggerLevelText(), followed);
    QCOMPARE(logger.triggerLevelSet(), !followed.isEmpty());
    QCOMPARE(logger.triggerUnit(), shown);
    QCOMPARE(logger.triggerChannelId(), c->uuid());
}

// The level is checked again on every change of its channel's range or unit (an AUX input at
// 0..250 bar, level 200): kept, in the unit shown now, while it lies within the range; cleared
// as on unplug where it fell out or its unit measures something else now. The channel stays.
void TestMeasurementDataLogger::triggerLevelFollowsItsChannel_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("unit");
    QTest::newRow("range end 10") << "200" << "range 0 10" << "" << "bar";
    // Both ends count as inside, so a level of 200 survives a range that ends at 200.
    QTest::newRow("range end at the level") << "200" << "range 0 200" << "200" << "bar";
    QTest::newRow("range start above the level") << "200" << "range 201 250" << "" << "bar";
    // A range given with its ends swapped is still the span between them: 200 lies between 250 and
    // 0 and is kept.
    QTest::newRow("inverted range") << "200" << "range 250 0" << "200" << "bar";
    QTest::newRow("unit °C") << "200" << "quantity 3" << "" << "\u00b0C";
    QTest::newRow("custom unit") << "200" << "custom" << "" << "abc";
    // 200 bar are 2900.7548 psi. Cut to six digits that is 2900.75, and the channel's three
    // decimals make it "2900,750".
    QTest::newRow("shown in psi") << "200" << "psi" << "2900,750" << "psi";
    QTest::newRow("shown in psi, level at the end") << "250" << "psi" << "3625,940" << "psi";
    QTest::newRow("shown in MPa, level at the start") << "0" << "MPa" << "0,000" << "MPa";
    // 100 bar are 1450.3774 psi: six digits would round past the range's end.
    QTest::newRow("shown in psi, level at the end of 0..100") << "100" << "range 0 100, psi" << "1450,370" << "psi";
}

void TestMeasurementDataLogger::triggerLevelFollowsItsChannel()
{
    QFETCH(QString, before);
    QFETCH(QString, change);
    QFETCH(QString, level);
    QFETCH(QString, unit);
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    auto *aux = fixtures::makeChannel<ChannelAnalogAux>(m_sensor, "AUX-1", true, 0, 250);
    aux->setUnitQuantity(2, QString());
    aux->setRange(0, 250);
    aux->setDecimalPlaces(3);
    m_list->appendChannel(aux);
    logger.setTriggerChannel(aux->uuid());
    // Proves that the level is valid before the change, so that a level missing afterwards was
    // lost through the change and not by a bad start.
    QVERIFY(logger.checkTriggerLevelValue(before));
    logger.setTriggerLevelText(before);
    const int globalPressure = UnitManager::globalUnit(2);
    // Restores the shared unit on each way out of the function, including the early return of a
    // failing QCOMPARE.
    const auto restore = qScopeGuard([globalPressure] { UnitManager::setGlobalUnit(2, globalPressure); });
    QStringList words = change.split(' ');
    // This row changes two things in turn: the range first, followed once, and then the unit. The
    // word list is replaced because the split text still starts with "range", and its last part
    // "100," with the comma would not read as a number.
    if (change.endsWith(", psi")) {
        aux->setRange(0, 100);
        logger.followChannelUnit();
        words = QStringList{"psi"};
    }
    if (words[0] == "range")
        aux->setRange(words[1].toDouble(), words[2].toDouble());
    else if (words[0] == "quantity")
        aux->setUnitQuantity(words[1].toInt(), QString());
    else if (words[0] == "custom")
        aux->setUnitQuantity(1, "abc");
    else
        UnitManager::setGlobalUnit(2, UnitManager::unitIndex(2, words[0]));
    // The spy starts after the preparations, so the follow-up of the combined row's range change
    // is not counted.
    QSignalSpy messages(&logger, &MeasurementDataLogger::signalPopUpMessage);
    logger.followChannelUnit();
    // A level that went is announced, naming its channel; one that stays is not.
    const QString why = words[0] == "range" ? "liegt außerhalb des Messbereichs" : "passt nicht zu seiner Einheit";
    QCOMPARE(popUps(messages).size(), level.isEmpty() ? 1 : 0);
    if (level.isEmpty()) {
        QCOMPARE(popUps(messages)[0].text, "Der Trigger-Level von AUX-1 " + why + " und wurde gelöscht");
        QCOMPARE(popUps(messages)[0].type, int(managers::Warning));
        QCOMPARE(popUps(messages)[0].module, int(managers::ModuleMeasurement));
    }
    QCOMPARE(logger.triggerLevelText(), level);
    QCOMPARE(logger.triggerLevelSet(), !level.isEmpty());
    QCOMPARE(std::isnan(logger.triggerLevel()), level.isEmpty());
    QCOMPARE(logger.triggerUnit(), unit);
    QCOMPARE(logger.triggerChannelId(), aux->uuid());
}

// A level of six digits typed in bar, then the pressure unit changed: the level is the same
// pressure, kept to its six digits, and the text shows all of them (not the channel's two
// decimals), so that the text is the level the trigger uses and a way back gives the typed level.
void TestMeasurementDataLogger::levelShownIsTheLevelKept_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("bar"); // one of the unit in bar
    QTest::newRow("bar") << "bar" << "0,123457" << 1.0;
    QTest::newRow("kPa") << "kPa" << "12,3457" << 0.01;
    QTest::newRow("mbar") << "mbar" << "123,457" << 0.001;
    QTest::newRow("MPa") << "MPa" << "0,0123457" << 10.0;
    QTest::newRow("psi") << "psi" << "1,79059" << 0.0689475729;
}

// The typed 0.123457 bar has six digits, more than the channel's two decimals. Each row converts
// it, checks that text and number agree, and goes back to bar. In psi it becomes 1,79059, which is
// 0.1234568 bar and rounds to the typed value again.
void TestMeasurementDataLogger::levelShownIsTheLevelKept()
{
    QFETCH(QString, unit);
    QFETCH(QString, shown);
    QFETCH(double, bar);
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    ChannelVelmor *c = channel("INA-1", 2);
    logger.setTriggerChannel(c->uuid());
    const int globalPressure = UnitManager::globalUnit(2);
    const auto restore = qScopeGuard([globalPressure] { UnitManager::setGlobalUnit(2, globalPressure); });
    // Sets the starting unit explicitly, as "0.123457" is meant in bar and the global unit could
    // be another one.
    UnitManager::setGlobalUnit(2, UnitManager::unitIndex(2, "bar"));
    logger.followChannelUnit();
    logger.setTriggerLevelText("0.123457");
    UnitManager::setGlobalUnit(2, UnitManager::unitIndex(2, unit));
    logger.followChannelUnit();
    QCOMPARE(logger.triggerUnit(), unit);
    QCOMPARE(logger.triggerLevelText(), shown);
    // What the text says is what is kept, read by the service and armed.
    const double number = QString(shown).replace(',', '.').toDouble();
    QCOMPARE(logger.triggerLevel(), number);
    double read = logger.triggerLevel();
    // Passing the level through keptLevel() once more must not move it. If the rounding were not
    // stable, a level would drift a little each time it is handed on.
    QVERIFY(MeasurementDataLogger::keptLevel(read, &read));
    QCOMPARE(read, number);
    // Rounding to six significant digits shifts a number by at most 5 parts in a million, which is
    // the tolerance used here.
    QVERIFY(std::abs(number * bar - 0.123457) < 0.123457 * 5e-6);
    // Back in bar: the level typed.
    UnitManager::setGlobalUnit(2, UnitManager::unitIndex(2, "bar"));
    logger.followChannelUnit();
    QCOMPARE(logger.triggerLevelText(), QString("0,123457"));
}

void TestMeasurementDataLogger::triggerChannelSelection()
{
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    // Two channels share the name but differ in decimals, 3 and 1, so the input pattern shows
    // which of them was chosen. With a shared name only the uuid selects the first one.
    ChannelVelmor *first = channel("CAN-1", 3);
    first->setDescription("Pump");
    ChannelVelmor *twin = channel("CAN-1", 1);
    ChannelVelmor *other = channel("CAN-2", 0);

    logger.setTriggerChannelByName("CAN-9");
    QVERIFY(logger.triggerChannelId().isNull());
    // The last channel of that name wins.
    logger.setTriggerChannelByName("CAN-1");
    QCOMPARE(logger.triggerChannelId(), twin->uuid());
    QCOMPARE(logger.decimalPlacesRegExpr().pattern(), QString("[+-]?([0-9]{0,6})([.,][0-9]{0,1})?$"));

    logger.setTriggerChannel(first->uuid());
    logger.setTriggerLevelText("1.5");
    QVERIFY(logger.triggerLevelSet());
    // Created after the channel was chosen and the level set, so the one signal counted comes from
    // updateTriggerChannelProperties().
    QSignalSpy available(&logger, &MeasurementDataLogger::triggerInformationAvailableChanged);
    logger.updateTriggerChannelProperties();
    QCOMPARE(logger.triggerInformation(), QString("CAN-1 , Pump"));
    QCOMPARE(logger.triggerMeasInfo(), QString("CAN-1 / Pump"));
    QVERIFY(logger.triggerInformationAvailable());
    QCOMPARE(available.size(), 1);

    // A new channel drops the old level.
    logger.setTriggerChannel(other->uuid());
    QVERIFY(!logger.triggerLevelSet());
    QVERIFY(logger.triggerLevelText().isEmpty());
    QVERIFY(std::isnan(logger.triggerLevel()));
    logger.updateTriggerChannelProperties();
    QCOMPARE(logger.triggerInformation(), QString("CAN-2"));
    QCOMPARE(logger.triggerMeasInfo(), QString("CAN-2"));
}

void TestMeasurementDataLogger::triggerChannelRemoved()
{
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    ChannelVelmor *trigger = channel("CAN-1");
    ChannelVelmor *other = channel("CAN-2");
    logger.setTriggerChannel(trigger->uuid());
    logger.setTriggerUnit("bar");
    logger.setTriggerLevelText("5");
    logger.updateTriggerChannelProperties();
    QSignalSpy removed(&logger, &MeasurementDataLogger::onChannelRemoved);
    QSignalSpy information(&logger, &MeasurementDataLogger::triggerInformationChanged);

    // Another channel leaves the trigger alone but is passed on.
    logger.handleChannelRemoved(other->uuid());
    QCOMPARE(logger.triggerChannelId(), trigger->uuid());
    QCOMPARE(removed.size(), 1);

    // Clears channel, level, level text and unit together; a level left without its channel would
    // have no unit or range to be read in. The input row falls back to the placeholder "-,-".
    logger.handleChannelRemoved(trigger->uuid());
    QVERIFY(logger.triggerChannelId().isNull());
    QVERIFY(std::isnan(logger.triggerLevel()));
    QVERIFY(logger.triggerLevelText().isEmpty());
    QVERIFY(logger.triggerUnit().isEmpty());
    QVERIFY(!logger.triggerLevelSet());
    QVERIFY(!logger.triggerInformationAvailable());
    QCOMPARE(logger.triggerInformation(), QString("-,-"));
    QVERIFY(logger.triggerChSelected());
    QCOMPARE(removed.size(), 2);
    QCOMPARE(removed.at(1).at(0).toUuid(), trigger->uuid());
    QVERIFY(information.size() >= 1);
}

// However the channel is chosen (the screen's list, the service by name), the input row and the
// measurement information name that channel, with no page opened in between.
void TestMeasurementDataLogger::inputRowNamesTheTriggerChannel()
{
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    ChannelVelmor *three = channel("INA-3");
    three->setDescription("S/N 10011");
    ChannelVelmor *four = channel("INA-4");
    four->setDescription("S/N 10012");
    ChannelVelmor *bare = channel("CAN-1");

    logger.setTriggerChannel(three->uuid());
    QCOMPARE(logger.triggerInformation(), QString("INA-3 , S/N 10011"));
    QCOMPARE(logger.triggerMeasInfo(), QString("INA-3 / S/N 10011"));
    // Starts after the first choice, so the single signal belongs to the change to INA-4: one
    // choice sends one update.
    QSignalSpy information(&logger, &MeasurementDataLogger::triggerInformationChanged);
    QVERIFY(logger.setTriggerChannelByName("INA-4"));
    QCOMPARE(logger.triggerInformation(), QString("INA-4 , S/N 10012"));
    QCOMPARE(logger.triggerMeasInfo(), QString("INA-4 / S/N 10012"));
    QCOMPARE(information.size(), 1);
    QVERIFY(logger.setTriggerChannelByName("CAN-1"));
    QCOMPARE(logger.triggerInformation(), QString("CAN-1"));
    QCOMPARE(logger.triggerMeasInfo(), QString("CAN-1"));
    // A description changed meanwhile shows when the channel is chosen again.
    bare->setDescription("Pumpe");
    // Choosing the channel that is already selected must not be skipped as "no change", because
    // this is how the new description reaches the input row.
    logger.setTriggerChannel(bare->uuid());
    QCOMPARE(logger.triggerInformation(), QString("CAN-1 , Pumpe"));
    // A name no channel has changes nothing.
    QVERIFY(!logger.setTriggerChannelByName("CAN-9"));
    QCOMPARE(logger.triggerChannelId(), bare->uuid());
    QCOMPARE(logger.triggerInformation(), QString("CAN-1 , Pumpe"));
}

// A trigger channel that can no longer trigger is cleared as an unplugged one is: channel, level,
// unit and input row; one that still can keeps everything.
void TestMeasurementDataLogger::triggerChannelThatCannotTrigger_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QString>("message"); // the pop-up that says so
    const QString cleared = QStringLiteral(". Der Trigger wurde gelöscht");
    // The reason in the text depends on what the logger finds: switched off, without a value, or
    // not connected. The three are kept apart because the user has to do something different in
    // each case.
    QTest::newRow("still on") << "none" << false << "";
    QTest::newRow("switched off for input") << "off" << true << "Der Triggereingang CALC-1 ist ausgeschaltet" + cleared;
    QTest::newRow("without a value") << "error" << true << "Der Triggereingang CALC-1 hat keinen Messwert" + cleared;
    QTest::newRow("gone from the list") << "gone" << true << "Der Triggereingang CALC-1 ist nicht angeschlossen" + cleared;
    QTest::newRow("unplugged") << "unplug" << true << "Der Triggereingang CALC-1 ist nicht angeschlossen" + cleared;
    // Its input switched off by the user (told before the channel goes, then taken away).
    QTest::newRow("its input switched off") << "switch off" << true << "Der Triggereingang CALC-1 ist ausgeschaltet" + cleared;
    QTest::newRow("another input switched off") << "switch off other" << false << "";
    QTest::newRow("released by another channel") << "release other" << false << "";
    QTest::newRow("released itself (a calculated channel without inputs)") << "release" << true
        << "Der Triggereingang CALC-1 hat keinen Messwert" + cleared;
}

void TestMeasurementDataLogger::triggerChannelThatCannotTrigger()
{
    QFETCH(QString, change);
    QFETCH(bool, cleared);
    QFETCH(QString, message);
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    ChannelVelmor *trigger = channel("CALC-1");
    ChannelVelmor *other = channel("INA-4");
    logger.setTriggerChannel(trigger->uuid());
    logger.setTriggerLevelText("50");
    logger.updateTriggerChannelProperties();
    QCOMPARE(logger.triggerInformation(), QString("CALC-1"));
    QSignalSpy removed(&logger, &MeasurementDataLogger::onChannelRemoved);
    QSignalSpy messages(&logger, &MeasurementDataLogger::signalPopUpMessage);

    if (change == "off") {
        // As the channel settings' confirm leaves it: off, and out of the active list.
        trigger->setIoEnabled(false);
        // Both are needed for this state: the channel's own flag and the active list, which now
        // holds just the other channel.
        m_list->setActiveChannels({other});
    } else if (change == "error") {
        trigger->setInErr(true);
    } else if (change == "gone") {
        m_list->removeChannel(trigger);
    }
    if (change.startsWith("release")) {
        logger.releaseTriggerChannel(change == "release" ? trigger->uuid() : other->uuid());
    } else if (change.startsWith("switch off")) {
        AbstractChannel *off = change == "switch off" ? static_cast<AbstractChannel *>(trigger) : other;
        // The order matters. The logger hears of the switch-off first and clears the trigger with
        // that reason; the removal that follows finds no trigger any more and stays silent. The
        // other way round the user would read that the input is not connected.
        logger.triggerChannelSwitchedOff(off->uuid());
        logger.handleChannelRemoved(off->uuid());
    } else if (change == "unplug") {
        logger.handleChannelRemoved(trigger->uuid());
    } else {
        logger.checkTriggerChannel();
    }
    QCOMPARE(popUps(messages).size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(popUps(messages)[0].text, message);
        QCOMPARE(popUps(messages)[0].type, int(managers::Warning));
        QCOMPARE(popUps(messages)[0].module, int(managers::ModuleMeasurement));
    }
    // Said once: the trigger is gone, nothing more to clear.
    logger.checkTriggerChannel();
    QCOMPARE(popUps(messages).size(), message.isEmpty() ? 0 : 1);

    // The channel is read only in the rows where the trigger was kept. In the "gone" row it has
    // been taken out of the list by now, so the conditional keeps the test from touching it.
    QCOMPARE(logger.triggerChannelId(), cleared ? QUuid() : trigger->uuid());
    QCOMPARE(std::isnan(logger.triggerLevel()), cleared);
    QCOMPARE(logger.triggerLevelText(), cleared ? QString() : QString("50"));
    QCOMPARE(logger.triggerLevelSet(), !cleared);
    QCOMPARE(logger.triggerUnit(), cleared ? QString() : trigger->unitName());
    QCOMPARE(logger.triggerInformation(), cleared ? QString("-,-") : QString("CALC-1"));
    QCOMPARE(logger.triggerInformationAvailable(), !cleared);
    // The channel is still there for the trigger-input list: only an unplug removes its row.
    QCOMPARE(removed.size(), change == "unplug" || change.startsWith("switch off") ? 1 : 0);
}

// The last configuration or a template names a trigger channel that comes only after it is
// applied (an AUX input or calculated channel it sets up again): the channel takes the trigger
// when it comes. A channel missing otherwise clears the trigger, and says so.
void TestMeasurementDataLogger::triggerWaitsForTheChannelTheConfigurationBringsBack()
{
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    QSignalSpy messages(&logger, &MeasurementDataLogger::signalPopUpMessage);
    ChannelVelmor *before = channel("INA-4");
    logger.setTriggerChannel(before->uuid());
    logger.setTriggerLevelText("20");

    // Pending is what makes the difference between waiting and giving up: the list still expects
    // AUX-1, so applyTrigger() drops the old trigger at once, keeps name, level and unit for later
    // and says nothing.
    m_list->setAux1Pending(true);
    m_list->setAux1Active(true);
    logger.applyTrigger("AUX-1", 45, "bar");
    QVERIFY(logger.triggerChannelId().isNull());
    QVERIFY(messages.isEmpty());
    // Another channel first: nothing.
    ChannelVelmor *other = channel("INA-5");
    logger.channelAdded(other->uuid());
    QVERIFY(logger.triggerChannelId().isNull());
    auto *aux = fixtures::makeChannel<ChannelAnalogAux>(m_sensor, "AUX-1", true, 0, 100);
    aux->setRange(0, 100);
    aux->setDescription("Tank");
    m_list->appendChannel(aux);
    // The waiting trigger is matched by name and takes level and unit with it. The level of 45
    // lies within the range 0..100 set just before.
    logger.channelAdded(aux->uuid());
    QCOMPARE(logger.triggerChannelId(), aux->uuid());
    QCOMPARE(logger.triggerLevelText(), QString("45"));
    QCOMPARE(logger.triggerLevel(), 45.0);
    QCOMPARE(logger.triggerUnit(), QString("bar"));
    QCOMPARE(logger.triggerInformation(), QString("AUX-1 , Tank"));
    QVERIFY(messages.isEmpty());

    // A channel chosen meanwhile is the user's: the one that comes later does not take over.
    m_list->setCalc1Pending(true);
    logger.applyTrigger("CALC-1", 5, "bar");
    // The choice made in between ends the waiting. Without that, CALC-1 would take the trigger
    // away from the user when it arrives.
    logger.setTriggerChannel(before->uuid());
    ChannelVelmor *calc = channel("CALC-1");
    logger.channelAdded(calc->uuid());
    QCOMPARE(logger.triggerChannelId(), before->uuid());

    // Nothing brings it back: cleared, with a word naming it.
    logger.applyTrigger("INA-9", 5, "bar");
    QVERIFY(logger.triggerChannelId().isNull());
    QCOMPARE(popUps(messages).size(), 1);
    QCOMPARE(popUps(messages)[0].text, QString("Der Triggereingang INA-9 ist nicht angeschlossen. Der Trigger wurde gelöscht"));

    // One that it brings back switched off for input cannot trigger: cleared when it comes, and
    // said to be switched off, not missing.
    m_list->setAux2Pending(true);
    // Expected back, but switched off. applyTrigger() still waits without a message, since the
    // channel can only be judged once it is there. Appending it to the list applies the stored
    // state, which is why the channel made as usual reads as not enabled below.
    m_list->setAux2Active(false);
    logger.applyTrigger("AUX-2", 5, "bar");
    QCOMPARE(popUps(messages).size(), 1);
    auto *off = fixtures::makeChannel<ChannelAnalogAux>(m_sensor, "AUX-2", true, 0, 10);
    m_list->appendChannel(off);
    QVERIFY(!off->isIoEnabled());
    logger.channelAdded(off->uuid());
    QVERIFY(logger.triggerChannelId().isNull());
    QCOMPARE(popUps(messages).size(), 2);
    QCOMPARE(popUps(messages)[1].text, QString("Der Triggereingang AUX-2 ist ausgeschaltet. Der Trigger wurde gelöscht"));
}

// Refused names fall into four groups: those that would lead out of the folder or hide the file,
// those with characters the save screen refuses, those over 20 characters and those that are not
// well-formed text.
void TestMeasurementDataLogger::fileNameRefusesPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "Pumpe_3" << true;
    QTest::newRow("blank inside") << "Test 1" << true;
    QTest::newRow("umlaut") << QString::fromUtf8("Prüfstand") << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << "../x" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("hidden") << ".rec" << false;
    QTest::newRow("control") << "a\nb" << false;
    // It becomes a measurement name: what the save screen refuses is refused here too.
    QTest::newRow("colon") << "a:b" << false;
    QTest::newRow("star") << "a*b" << false;
    QTest::newRow("20 characters") << "ABCDEFGHIJKLMNOPQRST" << true;
    QTest::newRow("21 characters") << "ABCDEFGHIJKLMNOPQRSTU" << false;
    // Its recordings are listed to the PC: only characters the listing carries.
    QTest::newRow("U+FFFF") << QString::fromUtf16(u"a\uffffb") << false;
    QTest::newRow("U+FFFE") << QString(QChar(0xfffe)) + "b" << false;
    QTest::newRow("high surrogate alone") << (QString("a") + QChar(0xd83d) + "b") << false;
    QTest::newRow("low surrogate alone") << (QString("a") + QChar(0xde00)) << false;
    // A high surrogate as the last character has no successor, so the check for its partner must
    // not read past the end of the name.
    QTest::newRow("pair at the end cut") << (QString("a") + QChar(0xd83d)) << false;
    // A correct pair is one character beyond the 16-bit range and is accepted, so surrogates
    // cannot simply be refused as such. U+FFFD in the next row is the last accepted value just
    // below the refused U+FFFE and U+FFFF.
    QTest::newRow("whole pair") << QString::fromUtf16(u"Pumpe\U0001F600") << true;
    QTest::newRow("U+FFFD") << QString::fromUtf16(u"a\ufffdb") << true;
}

void TestMeasurementDataLogger::fileNameRefusesPaths()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    MeasurementDataLogger logger;
    QSignalSpy changed(&logger, &MeasurementDataLogger::fileNameChanged);
    logger.setFileName(name);
    QCOMPARE(logger.fileName(), accepted ? name : QString("REC_0001"));
    QCOMPARE(stored("File Name"), accepted ? name : QString("REC_0001"));
    // fileNameChanged is sent for a refused name as well, so that an input field showing the
    // refused text returns to the name that is kept.
    QCOMPARE(changed.size(), 1);

    // The last configuration (an edited or older file) holds it: taken at start only as the
    // setter takes it.
    PersistentSettings::getInstance()->setDataLogger_FileName(name);
    freshStore()->init();
    MeasurementDataLogger restarted;
    QCOMPARE(restarted.fileName(), accepted ? name : QString("REC_0001"));
}

void TestMeasurementDataLogger::survivesRestart()
{
    {
        MeasurementDataLogger logger;
        logger.setStorageRate(STORAGE_RATE_100ms);
        logger.setStorageTime(STORAGE_TIME_12h);
        logger.setPreTriggerTime(PRETRIGGER_10min);
        // The trigger goes on before repetition, because setAutoRepeat() would otherwise be
        // refused and the restart would have nothing to bring back.
        logger.setTriggerEnable(true);
        logger.setAutoRepeat(true);
        logger.setTriggerSlope(FALLING_EDGE);
        logger.setFileName("Pumpe");
        logger.setTriggerUnit("bar");
    }
    // A restart: the store reads the file again.
    freshStore()->init();
    MeasurementDataLogger logger;
    QCOMPARE(logger.storageRate(), STORAGE_RATE_100ms);
    QCOMPARE(logger.storageRateText(), QString("100 ms"));
    QCOMPARE(logger.storageTime(), STORAGE_TIME_12h);
    QCOMPARE(logger.preTriggerTime(), PRETRIGGER_10min);
    QVERIFY(logger.triggerEnable());
    QVERIFY(logger.autoRepeat());
    QVERIFY(!logger.ringBuffer());
    QCOMPARE(logger.triggerSlope(), FALLING_EDGE);
    QCOMPARE(logger.fileName(), QString("Pumpe"));
    // Not set above, so this is the value from the factory settings.
    QVERIFY(logger.recordMinMax());
    // The trigger channel belongs to this run's channels: it starts empty.
    QVERIFY(logger.triggerChannelId().isNull());
    // The unit was set before the restart, yet it starts empty: it belongs to the trigger channel
    // and goes with it.
    QVERIFY(logger.triggerUnit().isEmpty());
    QVERIFY(std::isnan(logger.triggerLevel()));
}

void TestMeasurementDataLogger::callsFromOtherThreadsRunOnOwner()
{
    MeasurementDataLogger logger;
    logger.setChannelsManager(m_list);
    logger.updateStorageLimits(16, 0);
    QThread *owner = QThread::currentThread();
    QThread *seen = nullptr;
    // The direct connection runs the lambda in the thread that sends the signal, which is what the
    // test wants to know. A queued connection would run it in the receiver's thread and show the
    // owner in any case.
    connect(&logger, &MeasurementDataLogger::storageTimeChanged, this,
            [&] { seen = QThread::currentThread(); }, Qt::DirectConnection);

    StorageTime read = STORAGE_TIME_UNKNOWN;
    QString text;
    // The getters are called right after the setters in the same foreign thread. They can give 5
    // min only if setStorageTime() has finished, including the cut to the budget of sixteen
    // channels, by the time it returns; a call that was merely queued would still show the old
    // time.
    qovii::test::runOnAnotherThread([&] {
        logger.setStorageTime(STORAGE_TIME_7d);
        logger.setTriggerLevelText("1,5");
        read = logger.storageTime();
        text = logger.storageTimeText();
    });
    QCOMPARE(seen, owner);
    QCOMPARE(read, STORAGE_TIME_5min);
    QCOMPARE(text, QString("5 min"));
    QCOMPARE(logger.triggerLevelText(), QString("1,5"));
}

// The test class with Q_OBJECT is defined in this source file and not in a header, so the moc
// output has to be included after it; without it the meta-object code would be missing at link
// time.
QTEST_MAIN(TestMeasurementDataLogger)
#include "tst_measurementdatalogger.moc"
