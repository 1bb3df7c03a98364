/*
 * Checks which steps the system state manager takes, and in what order, when the device is
 * switched off, restarted, idle or out of battery. A Harness puts recording functions in place of
 * its peers and turns each peer call, screen signal and system program into a line of one list, so
 * a test compares a whole sequence at once. A requested sequence runs to its exit line inside the
 * request call, turning the event loop during its waits, so the list can be compared as soon as
 * the call returns. Each test has its own root and factory settings, because the automatic
 * power-off is read from and written to the settings store.
 */
#include "../device/SettingsFixture.h"
#include "TestDeviceRoot.h"
#include "app/SystemStateManager.h"
#include "platform/SystemCommandRunner.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using managers::PersistentSettings;
using managers::SystemStateManager;

// The power key and its menu, the locks, the power-off, restart and battery-empty sequences
// and the automatic power-off.
class TestSystemStateManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void idleTimeString_data();
    void idleTimeString();
    void shortPress_data();
    void shortPress();
    void menuStaysWhileAStoredMeasurementLoads();
    void sequences_data();
    void sequences();
    void laterRequestsAreIgnored();
    void hangingSyncIsLeftBehind();
    void programEndSavesAndFlushesOnly();
    void autoPowerOffSwitch();
    void idleTimeoutPowersOff_data();
    void idleTimeoutPowersOff();
    void noIdlePowerOffWhileBusy_data();
    void noIdlePowerOffWhileBusy();
    void storedAutoPowerOffCountsFromStart();

private:
    // Holds the root with the factory settings for one test; cleanup lets it go after the store
    // was renewed.
    std::unique_ptr<TestDeviceRoot> m_root;
};

namespace {

// A system state manager with recording peers: every step of a sequence, every signal to the
// screens and every system program run becomes one line of events, in order.
class Harness : public QObject
{
public:
    // The state member is already constructed when this body runs, so it has read the stored
    // settings by then. A test that needs other stored values has to write them before it makes a
    // Harness.
    Harness()
    {
        SystemStateManager::Peers peers;
        // The two questions read the plain flags below at the moment they are asked, so a test can
        // change the answer between steps.
        peers.chargerPresent = [this] { return charger; };
        peers.recordingToKeep = [this] { return recording; };
        peers.forceSaveMeasurement = [this] { note(QStringLiteral("force save")); };
        peers.saveDefaultTemplate = [this] { note(QStringLiteral("template")); };
        // The sequences expect reason 0 without a charger, 1 with one and 2 for a restart.
        peers.powerOffCoProcessor = [this](int reason) { note(QStringLiteral("co-processor %1").arg(reason)); };
        peers.releaseCoProcessorLink = [this] { note(QStringLiteral("release link")); };
        state.setPeers(peers);
        // The value is read from the manager when the signal comes, so the line shows what a
        // screen would read at that moment.
        connect(&state, &SystemStateManager::progressUpdateChanged, this,
                [this] { note(QStringLiteral("progress %1").arg(state.progressUpdate())); });
        connect(&state, &SystemStateManager::loadShutDownScreenSignal, this, [this] { note(QStringLiteral("screen")); });
        connect(&state, &SystemStateManager::exitApplication, this,
                [this](int code) { note(QStringLiteral("exit %1").arg(code)); });
        connect(&state, &SystemStateManager::signalPopUpMessage, this,
                [this](QString message, managers::MessageType type, bool confirm, managers::ModuleListCode module, int code) {
                    // Type, confirmation, module, code and text, as in "popup 5 0 3 1 ...". The
                    // text is put in last, so a percent sign with a digit in it could not be taken
                    // for a place still to be filled.
                    note(QStringLiteral("popup %1 %2 %3 %4 %5").arg(int(type)).arg(confirm).arg(int(module)).arg(code).arg(message));
                });
    }

    // The system programs run since the last note come first.
    void note(const QString &event)
    {
        // Programs send no signal here, so they are picked up at the next event: the sync run
        // between the template and the progress of 0.5 appears between those two lines. A program
        // run after the last event would not appear at all.
        const QStringList commands = platform::SystemCommandRunner::instance().recordedCommands();
        for (int i = m_commandsSeen; i < commands.size(); ++i)
            events << QStringLiteral("run ") + commands.at(i);
        m_commandsSeen = commands.size();
        events << event;
    }

    int count(const QString &event) const { return events.count(event); }

    // Without a charger unless a test sets it, so a power-off gives reason 0 and exit code 1 by
    // default.
    bool charger = false;
    bool recording = false; // a recording runs or waits to be saved
    QStringList events;
    // Declared after the flags and the list, so it is destroyed before them while its peers still
    // refer to them.
    SystemStateManager state;

private:
    // Starts at 0, so the runner's list has to be empty when a Harness is made; commands left from
    // before would be written in front of its first event.
    int m_commandsSeen = 0;
};

// The end that the power-off and restart sequences share, after the lines given in before. The
// template is saved ahead of the sync so that the sync flushes it, and the co-processor gets its
// reason before the link to it is released. steps({"screen"}, 1, 0) starts with "screen" and ends
// with "co-processor 1", "release link", "exit 0".
QStringList steps(const QStringList &before, int reason, int exitCode)
{
    return before
           + QStringList{"progress 0.25", "template", "run /bin/sync", "progress 0.5", "progress 0.75",
                         "progress 1", QStringLiteral("co-processor %1").arg(reason), "release link",
                         QStringLiteral("exit %1").arg(exitCode)};
}

} // namespace

void TestSystemStateManager::init()
{
    // Needed before anything runs a program, so that the commands are recorded and can be written
    // into the events.
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    m_root = settingsfixture::rootWithFactorySettings();
    // A null pointer here means the root could not be prepared; the test then stops before its
    // body runs.
    QVERIFY(m_root);
}

void TestSystemStateManager::cleanup()
{
    // The runner outlives the test: the hanging sync scripted by one test would otherwise hold up
    // the power-offs of the later ones.
    platform::SystemCommandRunner::instance().clearScriptedResults();
    platform::SystemCommandRunner::instance().setBackendOverride(0);
    // Some tests store a switched-on automatic power-off or an idle time of one second; left in
    // the store, these would start a power-off in a later test.
    settingsfixture::freshStore();
    m_root.reset();
}

void TestSystemStateManager::idleTimeString_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00:00";
    QTest::newRow("default ten minutes") << 600 << "00:10:00";
    // 3661 = 1 x 3600 + 1 x 60 + 1, one of each part.
    QTest::newRow("hour minute second") << 3661 << "01:01:01";
    QTest::newRow("last second of a day") << 86399 << "23:59:59";
    // 360000 / 3600 = 100: the hours are not wrapped at a day and may take three digits.
    QTest::newRow("hundred hours") << 360000 << "100:00:00";
    // Only the text is held at zero; the test below still expects idleTime() to answer -5.
    QTest::newRow("negative") << -5 << "00:00:00";
}

void TestSystemStateManager::idleTimeString()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    Harness h;
    QSignalSpy stringChanged(&h.state, &SystemStateManager::idleTimeStringChanged);
    QSignalSpy timeChanged(&h.state, &SystemStateManager::idleTimeChanged);
    h.state.setIdleTime(seconds);
    QCOMPARE(h.state.idleTime(), seconds);
    QCOMPARE(h.state.idleTimeString(), text);
    // Read by name through the meta object, the way QML reaches it.
    QCOMPARE(h.state.property("idleTimeString").toString(), text);
    QCOMPARE(stringChanged.count(), 1);
    QCOMPARE(timeChanged.count(), 1);
}

void TestSystemStateManager::shortPress_data()
{
    QTest::addColumn<bool>("menu");
    QTest::addColumn<bool>("displayOff");
    QTest::addColumn<bool>("touchLocked");
    QTest::addColumn<bool>("updateRunning");
    // The signals expected from the press, in order.
    QTest::addColumn<QStringList>("emitted");
    // menu, display off, touch locked, no-touch picture afterwards (shown before the press)
    QTest::addColumn<QList<bool>>("after");
    // The press turns the menu over, and the no-touch picture stays as it was.
    QTest::newRow("nothing locked opens the menu")
        << false << false << false << false << QStringList{"menu true"} << QList<bool>{true, false, false, true};
    QTest::newRow("menu open closes it")
        << true << false << false << false << QStringList{"menu false"} << QList<bool>{false, false, false, true};
    // Here the press only wakes the display and leaves the menu closed. The picture goes as well,
    // and the press is reported as a touch after the display signal.
    QTest::newRow("display off switches it on")
        << false << true << false << false << QStringList{"display false", "power key touch"}
        << QList<bool>{false, false, false, false};
    // Unlocking takes the picture away too, but unlike the display case it reports no touch.
    QTest::newRow("touch locked unlocks it")
        << false << false << true << false << QStringList{"touch false"} << QList<bool>{false, false, false, false};
    // With both locks set neither is lifted: the press goes to the menu as if nothing were locked,
    // and the picture stays.
    QTest::newRow("both locked opens the menu")
        << false << true << true << false << QStringList{"menu true"} << QList<bool>{true, true, true, true};
    // During an update the short press is dropped. The long press is not; sequences_data has a row
    // for that.
    QTest::newRow("update running does nothing")
        << false << false << false << true << QStringList{} << QList<bool>{false, false, false, true};
}

void TestSystemStateManager::shortPress()
{
    QFETCH(bool, menu);
    QFETCH(bool, displayOff);
    QFETCH(bool, touchLocked);
    QFETCH(bool, updateRunning);
    QFETCH(QStringList, emitted);
    QFETCH(QList<bool>, after);
    Harness h;
    SystemStateManager &s = h.state;
    // The starting state is set before the connections below, so the signals of these setters do
    // not get into seen.
    s.setPowerButtonOptionsEnabled(menu);
    s.setDisplayEnableDisable(displayOff);
    s.setTouchEnableDisable(touchLocked);
    s.setNoTouchDisplayImage(true);
    s.setDisablePowerButtonOnProgress(updateRunning);

    QStringList seen;
    connect(&s, &SystemStateManager::powerButtonOptionsVisibility, this, [&](bool v) { seen << QStringLiteral("menu %1").arg(v ? "true" : "false"); });
    connect(&s, &SystemStateManager::displayEnableDisableOption, this, [&](bool v) { seen << QStringLiteral("display %1").arg(v ? "true" : "false"); });
    connect(&s, &SystemStateManager::touchEnableDisableOption, this, [&](bool v) { seen << QStringLiteral("touch %1").arg(v ? "true" : "false"); });
    connect(&s, &SystemStateManager::touchEventPowerButton, this, [&] { seen << QStringLiteral("power key touch"); });
    // Option 0 is the short press of the key, option 1 the long one that powers off.
    s.hardwarePressPowerButton(0);

    QCOMPARE(seen, emitted);
    QCOMPARE((QList<bool>{s.powerButtonOptionsEnabled(), s.displayEnableDisable(), s.touchEnableDisable(),
                          s.noTouchDisplayImage()}),
             after);
    // Options other than the two presses do nothing.
    seen.clear();
    // Any other option must leave the signals alone, even now that the state has been changed by
    // the first press.
    s.hardwarePressPowerButton(7);
    QCOMPARE(seen, QStringList{});
    // Neither call may have begun a power-off.
    QVERIFY(!s.sequenceRunning());
}

void TestSystemStateManager::menuStaysWhileAStoredMeasurementLoads()
{
    Harness h;
    QSignalSpy visibility(&h.state, &SystemStateManager::powerButtonOptionsVisibility);
    // While a stored measurement loads, the press is dropped and not kept for later. A press that
    // opened the menu afterwards would have the second press below close it again.
    h.state.checkMeasurementIsLoading(true);
    h.state.hardwarePressPowerButton(0);
    QVERIFY(!h.state.powerButtonOptionsEnabled());
    QCOMPARE(visibility.count(), 0);
    h.state.checkMeasurementIsLoading(false);
    h.state.hardwarePressPowerButton(0);
    QVERIFY(h.state.powerButtonOptionsEnabled());
    QCOMPARE(visibility.count(), 1);
}

void TestSystemStateManager::sequences_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<bool>("charger");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<bool>("rebootText");
    QTest::addColumn<QStringList>("events");
    // These texts have the form the Harness writes: type 5, confirmation 0, module 4, code 2, then
    // the message.
    const QString lowE4 = QStringLiteral("popup 5 0 4 2 Batterie leer. Automat. Speicherung der Messung");
    const QString lowE3 = QStringLiteral("popup 5 0 3 1 Batterie leer. Gerät fährt herunter.");
    const QString keepI4 = QStringLiteral("popup 3 0 4 1 Automat. Speicherung der Messung");
    // "queued" is an event posted before the request: the waits let it through.
    QTest::newRow("long press without charger") << "long press" << false << false << false
                                                << steps({"screen", "queued"}, 0, 1);
    // The charger changes the end only: reason 1 and exit code 0 instead of 0 and 1.
    QTest::newRow("long press with charger") << "long press" << true << false << false
                                             << steps({"screen", "queued"}, 1, 0);
    // An update blocks the short press but not this one, so the device can still be switched off.
    QTest::newRow("long press while an update runs") << "long press update" << false << false << false
                                                     << steps({"screen", "queued"}, 0, 1);
    QTest::newRow("menu power off with charger") << "menu" << true << false << false
                                                 << steps({"screen", "queued"}, 1, 0);
    // A restart has its own reason and exit code, both 2, and it alone sets the restart text on
    // the screen.
    QTest::newRow("restart") << "restart" << true << false << true << steps({"screen", "queued"}, 2, 2);
    // A power-off the user starts keeps the recording as the empty battery does, before the
    // template and the sync.
    QTest::newRow("long press while recording") << "long press" << false << true << false
                                                << steps({"screen", keepI4, "queued", "force save"}, 0, 1);
    QTest::newRow("menu power off while recording") << "menu" << false << true << false
                                                    << steps({"screen", keepI4, "queued", "force save"}, 0, 1);
    QTest::newRow("restart while recording") << "restart" << true << true << true
                                             << steps({"screen", keepI4, "queued", "force save"}, 2, 2);
    // An empty battery turns the beginning around: the message comes first and stands through a
    // wait, and only then is the progress set to 0 and the shut-down screen loaded.
    QTest::newRow("battery empty") << "battery" << false << false << false
                                   << steps({lowE3, "queued", "progress 0", "screen"}, 0, 1);
    // The recording is saved between the two messages, so the user learns of the saving first and
    // of the shut-down after it.
    QTest::newRow("battery empty while recording")
        << "battery" << false << true << false
        << steps({lowE4, "queued", "force save", lowE3, "progress 0", "screen"}, 0, 1);
}

void TestSystemStateManager::sequences()
{
    QFETCH(QString, request);
    QFETCH(bool, charger);
    QFETCH(bool, recording);
    QFETCH(bool, rebootText);
    QFETCH(QStringList, events);
    Harness h;
    h.charger = charger;
    h.recording = recording;
    // Posted before the request, this can run only once the sequence lets the event loop turn. Its
    // place in the list marks the first wait: what stands before it happened without a pause, so
    // the screen or the message can be painted during that wait.
    QTimer::singleShot(0, &h, [&h] { h.note(QStringLiteral("queued")); });
    if (request == "long press update") {
        // Set before the press, as when an update is already running.
        h.state.setDisablePowerButtonOnProgress(true);
        h.state.hardwarePressPowerButton(1);
    } else if (request == "long press") {
        h.state.hardwarePressPowerButton(1);
    } else if (request == "menu") {
        h.state.shutDownDeviceGUI();
    } else if (request == "restart") {
        h.state.restartDevice();
    } else {
        h.state.forceShutDownDevice();
    }
    // The whole list is compared, so a step too many, a missing one or two exchanged ones fail
    // alike.
    QCOMPARE(h.events, events);
    QCOMPARE(h.state.powerOffRebootOption(), rebootText);
    // The sequence counts as running even after its exit line, which is what turns later requests
    // away.
    QVERIFY(h.state.sequenceRunning());
}

void TestSystemStateManager::laterRequestsAreIgnored()
{
    Harness h;
    h.charger = true;
    // Requests from every source arrive while the power-off waits, and after it.
    auto everyRequest = [&h] {
        // Each way to ask for a power-off or a restart, the short press for the menu, and the end
        // of the idle time.
        h.state.shutDownDevice(false);
        h.state.shutDownDeviceGUI();
        h.state.restartDevice();
        h.state.forceShutDownDevice();
        h.state.hardwarePressPowerButton(1);
        h.state.hardwarePressPowerButton(0);
        h.state.handleIdleTimeReached();
    };
    // Once only: were the guard gone, each request would run a sequence of its own, and
    // requests from within those again.
    bool requested = false;
    connect(&h.state, &SystemStateManager::progressUpdateChanged, this, [&] {
        // At 0.5 the template is saved and the sync done but the co-processor not yet told, so the
        // requests arrive in the middle of the sequence, from within one of its signals.
        if (h.state.progressUpdate() == 0.5 && !requested) {
            requested = true;
            everyRequest();
        }
    });
    // The argument says that the charger is present, hence reason 1 and exit code 0 below.
    h.state.shutDownDevice(true);
    everyRequest();
    // Without this the test would pass even if the progress never reached 0.5 and nothing had been
    // asked during the sequence.
    QVERIFY(requested);
    // Checked ahead of the full comparison because it prints the whole list, which shows where a
    // second sequence began.
    QVERIFY2(h.count(QStringLiteral("screen")) == 1 && h.events.filter(QStringLiteral("exit ")).size() == 1,
             qPrintable(QStringLiteral("a request while the power-off ran started another sequence:\n")
                        + h.events.join(QLatin1Char('\n'))));
    QCOMPARE(h.events, steps({"screen"}, 1, 0));
    // The short press among the requests must not have opened the menu, nor the restart request
    // have changed the screen's text.
    QVERIFY(!h.state.powerButtonOptionsEnabled());
    QVERIFY(!h.state.powerOffRebootOption());
}

// The program's own end: saved and flushed as at a power-off, then only the event loop ends;
// the co-processor keeps running and later requests start nothing.
void TestSystemStateManager::programEndSavesAndFlushesOnly()
{
    Harness h;
    h.state.endProgram();
    // The shared end without the co-processor and link lines, and without a shut-down screen
    // before it.
    const QStringList once{"progress 0.25", "template", "run /bin/sync", "progress 0.5", "progress 0.75",
                           "progress 1", "exit 0"};
    QCOMPARE(h.events, once);
    QVERIFY(h.state.sequenceRunning());
    // The program's end takes the same guard as a power-off, so a second call or a later request
    // adds no line.
    h.state.endProgram();
    h.state.shutDownDevice(false);
    h.state.restartDevice();
    QCOMPARE(h.events, once);
}

void TestSystemStateManager::hangingSyncIsLeftBehind()
{
    auto &runner = platform::SystemCommandRunner::instance();
    platform::CommandResult hangs;
    // A program that was started but does not finish, unlike one that could not be started.
    hangs.started = true;
    hangs.hang = true;
    runner.setScriptedResult(QStringLiteral("/bin/sync"), hangs);
    Harness h;
    // Shortens the limit for the sync so that the test need not sit out the default.
    h.state.setSyncTimeoutMs(1500);
    // The screen keeps being served while the sync hangs: an event due halfway through it
    // (500 ms after the template, then 1500 ms of sync) comes in time, not after it.
    QElapsedTimer sinceTemplate;
    // Stays -1 if the timer below does not fire before the sequence ends.
    qint64 servedAfter = -1;
    // Works on a copy of the Harness's peers, so the others go on recording and only the template
    // step is exchanged.
    SystemStateManager::Peers peers = h.state.peers();
    peers.saveDefaultTemplate = [&] {
        h.note(QStringLiteral("template"));
        sinceTemplate.start();
        // 1250 ms = 500 ms of wait + 750 ms, half of the 1500 ms the sync is given. The timer
        // starts in the template step, so earlier waits do not count.
        QTimer::singleShot(1250, &h, [&] { servedAfter = sinceTemplate.elapsed(); });
    };
    h.state.setPeers(peers);
    QElapsedTimer clock;
    clock.start();
    h.state.shutDownDevice(false);
    // The power-off goes on past the sync; its own waits and the sync's limit, not the 30 s
    // default.
    QCOMPARE(h.events, steps({"screen"}, 0, 1));
    // The bound lies below the 30 s default, so a limit that was not taken over would show here.
    QVERIFY(clock.elapsed() < 20000);
    // The sync is given up at about 500 + 1500 = 2000 ms. An event served only after it would be
    // later than 1900 ms; one served during it comes near 1250 ms.
    QVERIFY2(servedAfter >= 0 && servedAfter < 1900, qPrintable(QString::number(servedAfter)));
}

void TestSystemStateManager::autoPowerOffSwitch()
{
    Harness h;
    PersistentSettings *store = PersistentSettings::getInstance();
    // Watches the store itself, to show that the manager's own writing does not set off the
    // store's signal.
    QSignalSpy storeSignal(store, &PersistentSettings::idleTimePowerOffOptionChanged);
    QSignalSpy option(&h.state, &SystemStateManager::autoPowerOffOption);
    QSignalSpy text(&h.state, &SystemStateManager::autopowerOffStringSignal);
    QSignalSpy changed(&h.state, &SystemStateManager::autoPowerOffChanged);

    h.state.setAutoPowerOff(true);
    QVERIFY(h.state.autoPowerOff());
    // The switch is also written to the store, from where the next start takes it.
    QVERIFY(store->IdleTimePowerOff_Option());
    QVERIFY(h.state.idleTimerActive());
    QCOMPARE(option.takeFirst().at(0).toBool(), true);
    // takeFirst() empties the spy again, so the next check of the text reads the next signal and
    // not this one.
    QCOMPARE(text.takeFirst().at(0).toString(), QStringLiteral("Automatisch aktiv"));

    // Switched on during a recording: no timer until the engine reports the end.
    h.state.setAutoPowerOff(false);
    QVERIFY(!h.state.idleTimerActive());
    QCOMPARE(text.takeFirst().at(0).toString(), QStringLiteral("Automatisch inaktiv"));
    // With a recording going on the switch is stored as on, but the idle time does not begin.
    h.state.setMeasurementOnGoingStatus(true);
    h.state.setAutoPowerOff(true);
    QVERIFY(!h.state.idleTimerActive());
    // Asking for the timer during the recording is refused as well; after the status is cleared,
    // the same call starts it.
    h.state.startIdleTime();
    QVERIFY(!h.state.idleTimerActive());
    h.state.setMeasurementOnGoingStatus(false);
    h.state.startIdleTime();
    QVERIFY(h.state.idleTimerActive());
    // Stops the timer while the switch stays on.
    h.state.resetIdleTime();
    QVERIFY(!h.state.idleTimerActive());

    // On, off and on again; starting and stopping the timer do not count as a change of the
    // switch.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(storeSignal.count(), 0); // written quietly: the store's signal leads back here
    // The store's own setter (maintenance, screens) reaches the switch through that signal.
    connect(store, &PersistentSettings::idleTimePowerOffOptionChanged, &h.state, &SystemStateManager::setAutoPowerOff);
    // The store's signal calls setAutoPowerOff(false), which writes the value back without a
    // signal. The count therefore ends at 1 and the two do not call each other without end.
    store->setIdleTimePowerOff_Option(false);
    QVERIFY(!h.state.autoPowerOff());
    QCOMPARE(storeSignal.count(), 1);
    // Switching and timer alone ran no step and showed no pop-up.
    QCOMPARE(h.events, QStringList{});
}

void TestSystemStateManager::idleTimeoutPowersOff_data()
{
    QTest::addColumn<bool>("charger");
    QTest::addColumn<int>("reason");
    QTest::addColumn<int>("exitCode");
    // The idle time-out asks for the charger itself, so the reason and exit code are those of a
    // power-off by hand.
    QTest::newRow("without charger") << false << 0 << 1;
    QTest::newRow("with charger") << true << 1 << 0;
}

void TestSystemStateManager::idleTimeoutPowersOff()
{
    QFETCH(bool, charger);
    QFETCH(int, reason);
    QFETCH(int, exitCode);
    Harness h;
    h.charger = charger;
    QSignalSpy exit(&h.state, &SystemStateManager::exitApplication);
    // One second is the shortest whole idle time; it is set before the switch, which starts the
    // timer with it.
    h.state.setIdleTime(1);
    h.state.setAutoPowerOff(true);
    QVERIFY(exit.wait(15000));
    // The same lines as for a power-off by hand, with the shut-down screen first.
    QCOMPARE(h.events, steps(QStringList{"screen"}, reason, exitCode));
    // The timer must not go on during or after the sequence it started.
    QVERIFY(!h.state.idleTimerActive());
}

void TestSystemStateManager::noIdlePowerOffWhileBusy_data()
{
    QTest::addColumn<QString>("busy");
    QTest::newRow("recording") << "recording";
    // The user started it; the engine's word of it has not come yet.
    QTest::newRow("recording on the screens") << "screens";
    QTest::newRow("firmware update") << "update";
}

void TestSystemStateManager::noIdlePowerOffWhileBusy()
{
    QFETCH(QString, busy);
    Harness h;
    // Sets the one condition the row names: the engine's status, the flag behind the
    // recordingToKeep peer, or the update. The other two stay off, so each has to hold back the
    // power-off on its own.
    auto setBusy = [&](bool value) {
        if (busy == "recording")
            h.state.setMeasurementOnGoingStatus(value);
        else if (busy == "screens")
            h.recording = value;
        else
            h.state.setDisablePowerButtonOnProgress(value);
    };
    QSignalSpy exit(&h.state, &SystemStateManager::exitApplication);
    h.state.setIdleTime(1);
    h.state.setAutoPowerOff(true);
    // Busy after the idle time began (a recording whose engine did not stop the timer, an
    // update): the time-out passes without a power-off and the idle time counts anew.
    setBusy(true);
    // 1600 ms lies past the first time-out at 1 s and before the second at about 2 s, so exactly
    // one time-out is passed over here.
    QVERIFY(!exit.wait(1600));
    QVERIFY(!h.state.sequenceRunning());
    // The timer has to be running again after that, or the device would stay on for good once the
    // work was done.
    QVERIFY(h.state.idleTimerActive());
    setBusy(false);
    QVERIFY(exit.wait(15000));
    // Exit code 1, since the Harness has no charger unless told otherwise.
    QCOMPARE(exit.takeFirst().at(0).toInt(), 1);
}

void TestSystemStateManager::storedAutoPowerOffCountsFromStart()
{
    // Both values are stored before the Harness is made, because the manager takes them over when
    // it is constructed. No setter is called on the manager itself in this test.
    PersistentSettings::getInstance()->setIdleTimePowerOff_Time(1);
    PersistentSettings::getInstance()->setIdleTimePowerOff_Option(true);
    Harness h;
    QVERIFY(h.state.autoPowerOff());
    QCOMPARE(h.state.idleTimeString(), QStringLiteral("00:00:01"));
    QVERIFY(h.state.idleTimerActive());
    // The spy may come after the timer has started: a time-out is delivered only when the event
    // loop turns, and that first happens in the wait below.
    QSignalSpy exit(&h.state, &SystemStateManager::exitApplication);
    QVERIFY(exit.wait(15000));
}

// Screens are present only as signals here, so an event loop without a GUI is enough.
QTEST_GUILESS_MAIN(TestSystemStateManager)
#include "tst_systemstatemanager.moc"
