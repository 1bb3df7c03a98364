/*
 * Runs what the power key does and each ordered way out of the program. Every way out passes
 * beginSequence(), which sets a flag that nothing here clears, so later requests from the key, the
 * screen or the idle timer are dropped. Then runShutdownSteps() saves and flushes while it moves
 * the progress value, and exitApplication carries the exit code to whoever is connected. Work on
 * other managers goes through the functions in m_peers, which are tested before each call, so a
 * sequence also runs with some of them unset. The waits spin local event loops, so slots of this
 * object can be entered between two steps.
 */
#include "app/SystemStateManager.h"

#include "app/BatteryManager.h"
#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "device/OpenAMPManager.h"
#include "device/PersistentSettings.h"
#include "measurement/MeasurementEnums.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementSettings.h"
#include "platform/SystemCommandRunner.h"
#include "templates/HandleSaveTemplate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent>

#include <climits>

namespace managers {

// The six values follow the field order of StepWaits. Here they add up to 1900 ms, the time the
// file system flush takes coming on top.
const SystemStateManager::StepWaits SystemStateManager::kPowerOffWaits{100, 100, 500, 500, 500, 200};
// Adds up to 1100 ms, so a restart shows its progress for a shorter time than a power-off.
const SystemStateManager::StepWaits SystemStateManager::kRestartWaits{100, 200, 200, 200, 200, 200};
// Nothing to watch on a screen: the end only waits for what it saves.
const SystemStateManager::StepWaits SystemStateManager::kEndWaits{0, 0, 0, 0, 0, 0};

SystemStateManager::SystemStateManager(QObject *parent)
    : QObject(parent)
{
    // The members are set directly and not through setAutoPowerOff(), which would write the value
    // just read back to the store and send signals.
    PersistentSettings *store = PersistentSettings::getInstance();
    m_autoPowerOff = store->IdleTimePowerOff_Option();
    m_idleTime = store->IdleTimePowerOff_Time();
    m_idleTimeString = idleTimeText(m_idleTime);
    m_peers = defaultPeers();
    if (auto *app = QtApplicationManager::fromObject(parent))
        app->setContextProperty(QStringLiteral("systemStateManager"), this);
    // A stored automatic power-off counts from the start as well, not only once it is switched
    // on again.
    if (m_autoPowerOff)
        startIdleTime();
}

SystemStateManager::Peers SystemStateManager::defaultPeers()
{
    // The application object is looked up on each call, not once here, so a peer sees the managers
    // as they are at that moment. A null on the way makes it answer false or do nothing. The
    // functions capture this object and must not be called after it is gone.
    const auto app = [this] { return QtApplicationManager::fromObject(parent()); };
    Peers peers;
    peers.chargerPresent = [app] {
        BatteryManager *battery = app() ? app()->batteryManager() : nullptr;
        return battery && battery->vbusPresence();
    };
    peers.recordingToKeep = [app] {
        GuiManager *gui = app() ? app()->guiManager() : nullptr;
        MeasurementSettings *settings = gui ? gui->measurementHandling() : nullptr;
        // Also one whose save was asked for and still waits for the blocks on their way.
        MeasurementManager *engine = app() ? app()->measurementManager() : nullptr;
        return (settings
                && (settings->measurementState() == MeasurementEnums::RUNNING || settings->recordingWaitsForSave()))
               || (engine && engine->saveWaitsForTail());
    };
    peers.forceSaveMeasurement = [app] {
        if (MeasurementManager *measurement = app() ? app()->measurementManager() : nullptr)
            measurement->forceSaveMeasurement();
    };
    peers.saveDefaultTemplate = [app] {
        if (HandleSaveTemplate *templates = app() ? app()->handleSaveTemplate() : nullptr)
            templates->saveDefaultTemplate(true);
    };
    peers.powerOffCoProcessor = [app](int reason) {
        if (OpenAMPManager *link = app() ? app()->openAMPManager() : nullptr)
            link->shutdownCM33(reason);
    };
    peers.releaseCoProcessorLink = [app] {
        // Deletion is left to the event loop, so calls of the link still on the stack can finish
        // first.
        if (OpenAMPManager *link = app() ? app()->openAMPManager() : nullptr)
            link->deleteLater();
    };
    return peers;
}

void SystemStateManager::setPeers(Peers peers)
{
    // Replaces the whole set: a function left empty is skipped and does not fall back to the
    // default one. To change a single one, copy peers(), alter the copy and pass it in.
    m_peers = std::move(peers);
}

QString SystemStateManager::idleTimeText(int seconds)
{
    // Negative times count as 0. Two digits are the least, not the most: 7325 gives "02:02:05" and
    // 360000 gives "100:00:00".
    seconds = qMax(0, seconds);
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, zero)
        .arg((seconds / 60) % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero);
}

// --- properties -------------------------------------------------------------------------------

void SystemStateManager::setProgressUpdate(double value)
{
    // Signals even when the value stays the same, as the other property setters here do, so a slot
    // on the change signal must not set the value again.
    m_progressUpdate = value;
    emit progressUpdateChanged();
}

void SystemStateManager::setPowerOffRebootOption(bool value)
{
    m_powerOffRebootOption = value;
    emit powerOffRebootOptionChanged();
}

void SystemStateManager::setNoTouchDisplayImage(bool value)
{
    m_noTouchDisplayImage = value;
    emit noTouchDisplayImageChanged();
}

void SystemStateManager::setIdleTimeString(QString value)
{
    // Changes the text alone; the timer's length comes from m_idleTime, which setIdleTime() sets
    // together with the text.
    m_idleTimeString = value;
    emit idleTimeStringChanged();
}

void SystemStateManager::setPowerButtonOptionsEnabled(bool value)
{
    // While a measurement loads, the menu stays as it is: opening and closing are both dropped,
    // and no signal tells of it.
    if (m_measurementLoading)
        return;
    m_powerButtonOptionsEnabled = value;
    emit powerButtonOptionsVisibility(value);
    emit powerButtonOptionsEnabledChanged();
}

void SystemStateManager::setDisplayEnableDisable(bool value)
{
    // The request goes out before the member changes: a directly connected slot still reads the
    // old value here and the new one at the change signal below. setTouchEnableDisable() keeps the
    // same order.
    emit displayEnableDisableOption(value);
    m_displayEnableDisable = value;
    emit displayEnableDisableChanged();
}

void SystemStateManager::setTouchEnableDisable(bool value)
{
    emit touchEnableDisableOption(value);
    m_touchEnableDisable = value;
    emit touchEnableDisableChanged();
}

void SystemStateManager::setMeasurementOnGoingStatus(bool status)
{
    // A running idle timer is not stopped by this. startIdleTime() refuses while the flag is set,
    // and handleIdleTimeReached() counts anew.
    m_measurementRunning = status;
}

void SystemStateManager::checkMeasurementIsLoading(bool status)
{
    m_measurementLoading = status;
}

void SystemStateManager::setDisablePowerButtonOnProgress(bool value)
{
    // Blocks the short press and puts off the automatic power-off; a press with option 1 still
    // gets through.
    m_powerKeyDisabled = value;
}

bool SystemStateManager::chargerPresent() const
{
    return m_peers.chargerPresent && m_peers.chargerPresent();
}

// --- power key --------------------------------------------------------------------------------

void SystemStateManager::hardwarePressPowerButton(int option)
{
    if (m_sequenceRunning)
        return;
    // Tested before m_powerKeyDisabled, so holding the key powers off even while short presses are
    // blocked.
    if (option == 1) {
        shutDownDevice(chargerPresent());
        return;
    }
    if (option != 0 || m_powerKeyDisabled)
        return;
    // The first case that fits wins. An open menu closes; with the display flag alone set, that
    // flag is cleared; with both flags set or both clear, the menu opens; with the touch flag
    // alone set, that one is cleared.
    if (m_powerButtonOptionsEnabled) {
        setPowerButtonOptionsEnabled(false);
    } else if (m_displayEnableDisable && !m_touchEnableDisable) {
        setDisplayEnableDisable(false);
        setNoTouchDisplayImage(false);
        emit touchEventPowerButton();
    } else if (!m_touchEnableDisable || m_displayEnableDisable) {
        setPowerButtonOptionsEnabled(true);
    } else {
        setTouchEnableDisable(false);
        setNoTouchDisplayImage(false);
    }
}

// --- sequences --------------------------------------------------------------------------------

void SystemStateManager::wait(int ms)
{
    if (ms <= 0)
        return;
    // Timers run on the monotonic clock: a clock set meanwhile (PC link, time settings) does
    // not stretch or cut the wait.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Qt's default coarse timers may be off by about five percent.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    // Queued signals and user input are handled in here, so a caller must not rely on state it
    // read before the wait.
    loop.exec();
}

void SystemStateManager::letEventsRun()
{
    // Handles what is pending, for 100 ms at most, and returns at once when there is nothing.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

bool SystemStateManager::beginSequence()
{
    if (m_sequenceRunning)
        return false;
    // Set before the idle timer goes, and from here on startIdleTime() refuses, so no idle time
    // can run out during the waits. A plain flag is enough because all callers share the GUI
    // thread.
    m_sequenceRunning = true;
    resetIdleTime();
    return true;
}

void SystemStateManager::syncFileSystems()
{
    // The program runs on a worker so that the screen keeps moving; a sync that does not end
    // in time is left behind (the runner ends it at the same limit).
    const int limit = qMax(0, m_syncTimeoutMs);
    QtApplicationManager::traceReport(QStringLiteral("file systems sync"));
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    // The limit is captured by value because the worker may outlive this function when the timer
    // wins; the watcher's end neither cancels the run nor waits for it. The result is not looked
    // at, so the sequence goes on after a failed sync too.
    watcher.setFuture(QtConcurrent::run([limit] {
        platform::SystemCommandRunner::instance().run(QStringLiteral("/bin/sync"), {}, limit);
    }));
    timer.start(limit);
    // A quit() that comes before exec() has no effect, so a sync already finished must not enter
    // the loop, or it would wait there for the timer.
    if (!watcher.isFinished())
        loop.exec();
    letEventsRun();
}

void SystemStateManager::runShutdownSteps(const StepWaits &waits)
{
    // The template is saved before the flush so that the flush covers it, and 0.5 is reached once
    // the flush has ended or run out of time. With kEndWaits each wait returns at once.
    wait(waits.beforeQuarter);
    setProgressUpdate(0.25);
    wait(waits.afterQuarter);
    if (m_peers.saveDefaultTemplate)
        m_peers.saveDefaultTemplate();
    wait(waits.afterTemplate);
    syncFileSystems();
    setProgressUpdate(0.5);
    wait(waits.afterHalf);
    setProgressUpdate(0.75);
    wait(waits.afterThreeQuarters);
    setProgressUpdate(1.0);
    wait(waits.afterFull);
}

void SystemStateManager::finishSequence(int reason, int exitCode)
{
    // The order matters: the message needs the link, the 300 ms give it time to go out, and the
    // exit comes last because it is meant to end the loop these steps run in.
    if (m_peers.powerOffCoProcessor)
        m_peers.powerOffCoProcessor(reason);
    wait(kAfterCoProcessorMs);
    if (m_peers.releaseCoProcessorLink)
        m_peers.releaseCoProcessorLink();
    emit exitApplication(exitCode);
}

bool SystemStateManager::keepRecording(const QString &message, MessageType type, int code, int showMs)
{
    if (!m_peers.recordingToKeep || !m_peers.recordingToKeep())
        return false;
    emit signalPopUpMessage(message, type, false, ModuleMeasurement, code);
    // Lets the pop-up appear before the save. With showMs at 0 this is the one turn it gets, as
    // wait(0) returns at once.
    letEventsRun();
    wait(showMs);
    if (m_peers.forceSaveMeasurement)
        m_peers.forceSaveMeasurement();
    return true;
}

void SystemStateManager::shutDownDeviceGUI()
{
    shutDownDevice(chargerPresent());
}

void SystemStateManager::shutDownDevice(bool isACOK)
{
    if (!beginSequence())
        return;
    // Set before the screen is asked for, so that a screen reading it while loading finds the
    // value of this sequence.
    setPowerOffRebootOption(false);
    emit loadShutDownScreenSignal();
    // The user's recording outlives the power-off, as on an empty battery.
    keepRecording(tr("Automat. Speicherung der Messung"), Information, 1);
    runShutdownSteps(kPowerOffWaits);
    // On the charger the program just ends (reason 1, exit code 0); without it the system powers
    // off (reason 0, exit code 1).
    finishSequence(isACOK ? ReasonPowerOffCharging : ReasonPowerOff, isACOK ? ExitOnly : ExitPowerOff);
}

void SystemStateManager::restartDevice()
{
    if (!beginSequence())
        return;
    setPowerOffRebootOption(true);
    emit loadShutDownScreenSignal();
    keepRecording(tr("Automat. Speicherung der Messung"), Information, 1);
    runShutdownSteps(kRestartWaits);
    finishSequence(ReasonRestart, ExitRestart);
}

void SystemStateManager::endProgram()
{
    if (!beginSequence())
        return;
    runShutdownSteps(kEndWaits);
    emit exitApplication(ExitOnly);
}

void SystemStateManager::forceShutDownDevice()
{
    if (!beginSequence())
        return;
    // Pop-ups carry the German source text; the pop-up bar translates it.
    keepRecording(tr("Batterie leer. Automat. Speicherung der Messung"), Error, 2, 1000);
    emit signalPopUpMessage(tr("Batterie leer. Gerät fährt herunter."), Error, false, ModulePower, 1);
    letEventsRun();
    // The shutdown screen follows at least 2 s after the start, or 3 s when a recording's message
    // was shown for 1 s before.
    wait(2000);
    setProgressUpdate(0);
    emit loadShutDownScreenSignal();
    letEventsRun();
    runShutdownSteps(kPowerOffWaits);
    finishSequence(ReasonPowerOff, ExitPowerOff);
}

// --- automatic power-off ----------------------------------------------------------------------

void SystemStateManager::retranslate()
{
    emit autopowerOffStringSignal(m_autoPowerOff ? tr("Automatisch aktiv") : tr("Automatisch inaktiv"));
}

void SystemStateManager::setAutoPowerOff(bool value)
{
    // Written without the store's change signal, which leads back here; the store compares.
    PersistentSettings::getInstance()->setIdleTimePowerOff_OptionQuiet(value);
    // Must be set before startIdleTime(), which returns while it is false. Setting true again
    // restarts the count from the full time.
    m_autoPowerOff = value;
    emit autoPowerOffChanged();
    emit autoPowerOffOption(value);
    retranslate();
    if (!value)
        resetIdleTime();
    else if (!m_measurementRunning)
        startIdleTime();
}

void SystemStateManager::setIdleTime(int seconds)
{
    // Kept as given and not written to the store here; idleTimeMs() applies the bounds. A running
    // timer keeps its old length until its next start.
    m_idleTime = seconds;
    setIdleTimeString(idleTimeText(seconds));
    emit idleTimeChanged();
}

int SystemStateManager::idleTimeMs() const
{
    // The bound keeps the product inside an int: 2147483 s gives 2147483000 ms, while one second
    // more would overflow. A negative time becomes 0 and runs out on the next turn of the event
    // loop.
    return qBound(0, m_idleTime, kMaxIdleTime) * 1000;
}

bool SystemStateManager::idleTimerActive() const
{
    return m_idleTimer && m_idleTimer->isActive();
}

void SystemStateManager::startIdleTime()
{
    if (!m_autoPowerOff || m_measurementRunning || m_sequenceRunning)
        return;
    if (!m_idleTimer) {
        m_idleTimer = new QTimer(this);
        m_idleTimer->setSingleShot(true);
        connect(m_idleTimer, &QTimer::timeout, this, &SystemStateManager::handleIdleTimeReached);
    }
    // Starting a running timer counts from the beginning, so a repeated call puts the power-off
    // back by the full idle time.
    m_idleTimer->start(idleTimeMs());
}

void SystemStateManager::resetIdleTime()
{
    if (!m_idleTimer)
        return;
    m_idleTimer->stop();
    // This can run inside the timer's own timeout signal, through handleIdleTimeReached(), where a
    // direct delete would destroy the sender. The pointer is cleared at once, so the next start
    // makes a new timer.
    m_idleTimer->deleteLater();
    m_idleTimer = nullptr;
}

void SystemStateManager::handleIdleTimeReached()
{
    if (!m_idleTimer)
        return;
    // Never in the middle of a recording or a firmware update: count the idle time anew. A
    // recording is running from the user's start on: the engine's word of it comes later (by
    // seconds on a busy instrument), and the screens know it at once.
    if (m_measurementRunning || m_powerKeyDisabled || (m_peers.recordingToKeep && m_peers.recordingToKeep())) {
        m_idleTimer->start(idleTimeMs());
        return;
    }
    resetIdleTime();
    shutDownDevice(chargerPresent());
}

} // namespace managers
