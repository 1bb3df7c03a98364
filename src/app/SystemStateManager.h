#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <climits>
#include <functional>

class QTimer;

namespace managers {

// What the power key does, the power-button menu, the touch and display locks, and the ways out
// of the program: power off, restart, empty battery and the automatic power-off after the idle
// time. Each way out but the program's own end first stores a recording that runs or waits to
// be saved (forceSaveMeasurement), then saves the default template, flushes the file systems, tells the
// co-processor, lets its link go and ends the event loop with the code main acts on (0 only
// ends, 1 powers the system off, 2 restarts it). The program's own end saves and flushes alike
// and ends with 0.
//
// The sequences wait in local event loops (the screen and queued signals keep running) and run
// once: a request that arrives after one has begun is ignored.
//
// GUI thread only.
class SystemStateManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double progressUpdate READ progressUpdate WRITE setProgressUpdate NOTIFY progressUpdateChanged)
    Q_PROPERTY(bool powerButtonOptionsEnabled READ powerButtonOptionsEnabled WRITE setPowerButtonOptionsEnabled NOTIFY powerButtonOptionsEnabledChanged)
    Q_PROPERTY(bool powerOffRebootOption READ powerOffRebootOption WRITE setPowerOffRebootOption NOTIFY powerOffRebootOptionChanged)
    Q_PROPERTY(bool autoPowerOff READ autoPowerOff WRITE setAutoPowerOff NOTIFY autoPowerOffChanged)
    Q_PROPERTY(int idleTime READ idleTime WRITE setIdleTime NOTIFY idleTimeChanged)
    Q_PROPERTY(QString idleTimeString READ idleTimeString WRITE setIdleTimeString NOTIFY idleTimeStringChanged)
    Q_PROPERTY(bool touchEnableDisable READ touchEnableDisable WRITE setTouchEnableDisable NOTIFY touchEnableDisableChanged)
    Q_PROPERTY(bool displayEnableDisable READ displayEnableDisable WRITE setDisplayEnableDisable NOTIFY displayEnableDisableChanged)
    Q_PROPERTY(bool noTouchDisplayImage READ noTouchDisplayImage WRITE setNoTouchDisplayImage NOTIFY noTouchDisplayImageChanged)

public:
    // Exit codes of the event loop.
    enum ExitCode { ExitOnly = 0, ExitPowerOff = 1, ExitRestart = 2 };
    // Power-off reasons told to the co-processor.
    enum PowerOffReason { ReasonPowerOff = 0, ReasonPowerOffCharging = 1, ReasonRestart = 2 };
    static constexpr int kSyncTimeoutMs = 30000;
    static constexpr int kDefaultIdleTime = 600;
    // Idle times in seconds the power-off timer can run: at least one second (none would power
    // off at once), at most what its milliseconds hold.
    static constexpr int kMaxIdleTime = INT_MAX / 1000;
    static bool isIdleTime(int seconds) { return seconds >= 1 && seconds <= kMaxIdleTime; }

    // What the sequences use of other managers; by default those of the application object
    // (GUI thread). Tests put their own.
    struct Peers
    {
        std::function<bool()> chargerPresent;
        // A recording runs, or stopped waits on the save screen: a power-off keeps it.
        std::function<bool()> recordingToKeep;
        std::function<void()> forceSaveMeasurement;
        std::function<void()> saveDefaultTemplate;
        std::function<void(int reason)> powerOffCoProcessor; // message, 1 s, link torn down
        std::function<void()> releaseCoProcessorLink;        // the link object goes
    };

    explicit SystemStateManager(QObject *parent = nullptr);

    void setPeers(Peers peers);
    const Peers &peers() const { return m_peers; }
    // How long the sequences wait for "/bin/sync" at most.
    void setSyncTimeoutMs(int ms) { m_syncTimeoutMs = ms; }
    // A power-off, restart or battery-empty sequence has begun.
    bool sequenceRunning() const { return m_sequenceRunning; }
    bool idleTimerActive() const;

    // Seconds as hours, minutes and seconds, two digits each at least: 3661 -> "01:01:01".
    static QString idleTimeText(int seconds);

    double progressUpdate() const { return m_progressUpdate; }
    void setProgressUpdate(double value);
    bool powerOffRebootOption() const { return m_powerOffRebootOption; }
    void setPowerOffRebootOption(bool value);
    bool noTouchDisplayImage() const { return m_noTouchDisplayImage; }
    void setNoTouchDisplayImage(bool value);

signals:
    void progressUpdateChanged();
    void powerButtonOptionsEnabledChanged();
    void powerOffRebootOptionChanged();
    void autoPowerOffChanged();
    void idleTimeChanged();
    void idleTimeStringChanged();
    void displayEnableDisableChanged();
    void touchEnableDisableChanged();
    void noTouchDisplayImageChanged();
    void loadShutDownScreenSignal();
    void autoPowerOffOption(bool value);
    void autopowerOffStringSignal(QString text);
    void displayEnableDisableOption(bool value);
    void touchEnableDisableOption(bool value);
    void powerButtonOptionsVisibility(bool value);
    void touchEventPowerButton();
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void exitApplication(int code);

public slots:
    // 0 short press, 1 held for five seconds.
    void hardwarePressPowerButton(int option);
    void shutDownDeviceGUI();
    void shutDownDevice(bool isACOK);
    void forceShutDownDevice();
    void restartDevice();
    // The program's own end (a termination signal, the window closed on a desktop): the default
    // template is saved and the file systems flushed as at a power-off, then the event loop
    // ends with 0; the co-processor and the system are left running.
    void endProgram();
    void startIdleTime();
    void resetIdleTime();
    void handleIdleTimeReached();
    void checkMeasurementIsLoading(bool status);

    bool autoPowerOff() const { return m_autoPowerOff; }
    void setAutoPowerOff(bool value);
    // Sends the automatic power-off text anew in the language now loaded.
    void retranslate();
    int idleTime() const { return m_idleTime; }
    void setIdleTime(int seconds);
    QString idleTimeString() const { return m_idleTimeString; }
    void setIdleTimeString(QString value);
    bool measurementOnGoingStatus() const { return m_measurementRunning; }
    void setMeasurementOnGoingStatus(bool status);
    bool powerButtonOptionsEnabled() const { return m_powerButtonOptionsEnabled; }
    void setPowerButtonOptionsEnabled(bool value);
    bool displayEnableDisable() const { return m_displayEnableDisable; }
    void setDisplayEnableDisable(bool value);
    bool touchEnableDisable() const { return m_touchEnableDisable; }
    void setTouchEnableDisable(bool value);
    bool disablePowerButtonOnProgress() const { return m_powerKeyDisabled; }
    void setDisablePowerButtonOnProgress(bool value);

private:
    // The waits of one sequence between its steps, in milliseconds.
    struct StepWaits
    {
        int beforeQuarter;
        int afterQuarter;
        int afterTemplate;
        int afterHalf;
        int afterThreeQuarters;
        int afterFull;
    };
    static const StepWaits kPowerOffWaits;
    // Stores a running or waiting recording, its message shown showMs before; false when there
    // is none.
    bool keepRecording(const QString &message, MessageType type, int code, int showMs = 0);
    static const StepWaits kRestartWaits;
    static const StepWaits kEndWaits;
    static constexpr int kAfterCoProcessorMs = 300;

    Peers defaultPeers();
    bool beginSequence();
    void runShutdownSteps(const StepWaits &waits);
    void finishSequence(int reason, int exitCode);
    void syncFileSystems();
    void letEventsRun();
    bool chargerPresent() const;
    // Holds the caller for ms while the event loop runs (a monotonic timer quits it).
    static void wait(int ms);
    int idleTimeMs() const;

    Peers m_peers;
    int m_syncTimeoutMs = kSyncTimeoutMs;
    double m_progressUpdate = 0;
    bool m_powerButtonOptionsEnabled = false;
    bool m_powerOffRebootOption = false;
    bool m_autoPowerOff = false;
    int m_idleTime = kDefaultIdleTime;
    QString m_idleTimeString;
    bool m_touchEnableDisable = false;
    bool m_displayEnableDisable = false;
    bool m_noTouchDisplayImage = false;
    bool m_measurementRunning = false;
    bool m_measurementLoading = false;
    bool m_powerKeyDisabled = false;
    bool m_sequenceRunning = false;
    QPointer<QTimer> m_idleTimer;
};

} // namespace managers
