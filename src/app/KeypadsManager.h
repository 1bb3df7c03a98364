#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"

#include <QObject>

#include <functional>

class QTimer;

// The power key and the four function keys reported by the co-processor (message 44): turns
// key codes into signals for the screens, measures how long the power key is held and routes
// F1 to F3 to the power-button menu while it is open.
//
// The hold is the time between the link's reception of the key-down and the key-up frame, so a
// GUI thread that handles them late still tells a short press, a hold and a long press apart.
//
// GUI thread only; lastKeyCode is read by the maintenance server's object directory.
class KeypadsManager : public QObject
{
    Q_OBJECT

public:
    // Key codes of message 44.
    enum KeyCode { PowerDown = 0, PowerUp = 1, KeyF1 = 2, KeyF2 = 3, KeyF3 = 4, KeyF4 = 5 };
    static constexpr int kLongPressMs = 5000;
    // Released with more than this left on the long-press timer: a short press.
    static constexpr int kShortPressRemainingMs = 4000;
    static constexpr int kNoKey = 255;

    explicit KeypadsManager(QObject *parent = nullptr);
    ~KeypadsManager() override;

    // The last key code while an operation mode is set, else 255.
    int lastKeyCode() const;
    // Plain accessors of the states the system state manager drives. The menu's getter has
    // its own name: the signal powerButtonOptionsVisibility(bool) must stay unambiguous.
    bool touchEnableDisable() const { return m_touchLocked; }
    bool displayEnableDisable() const { return m_displayOff; }
    bool powerButtonOptionsVisible() const { return m_menuOpen; }
    bool onlineMeasurement() const { return m_onlineMeasurement; }

    // The monotonic clock in µs that key times are read on (CLOCK_MONOTONIC, the clock the link
    // stamps its frames with); tests put their own.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    Q_INVOKABLE qint64 clockUs() const;
    // While a key's signal is emitted: whether the key was pressed at sinceUs or later (the
    // link's reception of its frame; a key signalled without a frame is pressed as it is
    // signalled). A screen that must not take a press meant for the screen before it asks this.
    Q_INVOKABLE bool keyPressedSince(qint64 sinceUs) const;

signals:
    // To the screens (Connections on keyPads: onOnF1Pressed ... onOnPWRPressed).
    void onPWRPressed();
    void onF1Pressed();
    void onF2Pressed();
    void onF3Pressed();
    void onF4Pressed();
    void displayEnableDisableOption(bool value);
    void touchEnableDisableOption(bool value);
    void powerButtonOptionsVisibility(bool value);
    void shutDownDeviceHardwareButton(bool isACOK);
    // 0 short press, 1 held for five seconds.
    void pwrButtonOption(int option);
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation,
                            managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

public slots:
    void systemOperationMode(int mode);
    void onlineMeasurementUpdate(bool online);
    void setTouchEnableDisable(bool value);
    void setDisplayEnableDisable(bool value);
    void setPowerButtonOptionsVisibility(bool value);
    void powerButtonPressedfor5Secconds();
    // Message 44; the dispatch hands at least one byte. receivedAtUs: when the link took the
    // frame (CLOCK_MONOTONIC, µs), -1 for now.
    void handleKeyMessage(char *data, qint64 receivedAtUs = -1);

public:
    // Called when the long press falls due, before it is reported: dispatches the frames the
    // link has taken but the GUI thread not yet handled (a key-up among them ends the press).
    void setPendingFramesDispatch(std::function<void()> dispatch) { m_dispatchPending = std::move(dispatch); }

private:
    void closeMenu();
    // The PC's online measurement has the instrument: the screens were told of it, and the
    // engine still holds its recording or its start.
    bool pcRecordsOnline() const;
    bool chargerPresent() const;
    void longPressDue();
    void endPowerKeyTimer();
    // Emits a function key's signal with its reception time at hand.
    void signalKey(void (KeypadsManager::*key)(), qint64 atUs);

    QTimer *m_powerKeyTimer = nullptr;
    qint64 m_powerDownAtUs = 0; // reception of the key-down that m_powerKeyTimer times
    qint64 m_keyAtUs = -1;      // reception of the function key being signalled, -1: none
    Clock m_clock;
    std::function<void()> m_dispatchPending;
    int m_lastKeyCode = kNoKey;
    int m_operationMode = 0;
    bool m_touchLocked = false;
    bool m_displayOff = false;
    bool m_menuOpen = false;
    bool m_onlineMeasurement = false;
};
