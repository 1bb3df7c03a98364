#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class QTimer;

namespace platform {

// The simulated co-processor's front panel, keys and battery, as its firmware reports them:
// the front-panel status (id 23) once the program's link is up, followed on panels with CAN by
// a CAN sensor detection (id 35: running, then finished); a battery message (id 39) every few
// seconds from a battery that discharges slowly, or charges while the charger is plugged; and
// key frames (id 44: 0 power key down, 1 up, 2 to 5 F1 to F4).
//
// Scenario: "panel" in the scenario file ("/run/cm33-scenario.json" under the device root)
// chooses the variant (0 AUX panel, 16 CAN panel with the four INA inputs, 17 both); the
// default is 16.
//
// Control commands (answered "ok" or "error ..."):
//   key F1|F2|F3|F4|POWER [HOLD_MS]   press, hold (default 100 ms), release
//   battery MILLIVOLTS CHARGER         set the battery (CHARGER 0 or 1) and report it at once
//   panel VARIANT                      report this panel variant (0..255)
//   overcurrent STATE                  over-current on an input (id 31, 0..255)
//   candetect STATE                    CAN sensor detection state (id 35, 0..65535)
//   sensorfw STATE                     sensor-input firmware update state (id 45, 0..255)
//
// Thread safety: lives on the simulator's thread (its timers run there); sendKey and the
// payload builders may be called from any thread.
class SimulatedFrontPanel : public QObject
{
    Q_OBJECT
public:
    using FrameSender = std::function<void(std::uint16_t methodId, const QByteArray &payload)>;

    enum KeyCode : std::uint8_t { PowerDown = 0, PowerUp = 1, F1 = 2, F2 = 3, F3 = 4, F4 = 5 };
    static constexpr int kDefaultVariant = 16;
    static constexpr int kBatteryPeriodMs = 3000;
    static constexpr int kDefaultHoldMs = 100;
    static constexpr int kMaxHoldMs = 600000;
    static constexpr int kCanDetectionMs = 800;
    static constexpr std::uint16_t kVbusPresentBit = 0x4000;

    struct Battery
    {
        int millivolts = 7900;
        bool charger = false;
        int temperature = 25;
    };

    explicit SimulatedFrontPanel(FrameSender sender, QObject *parent = nullptr);

    // The scenario file's panel variant, or the default.
    static int scenarioVariant();
    // Verbs of the control commands, with their usage for "help".
    static QStringList verbs();
    static QString usage();

    // The program's link is up: status, CAN detection, and the battery reports begin.
    void start();
    // One key frame (any thread).
    void sendKey(std::uint8_t code);
    QString command(const QStringList &arguments);

    Battery battery() const;

    static QByteArray statusPayload(int variant);
    static QByteArray batteryPayload(const Battery &battery);

private:
    void reportStatus(int variant);
    void reportBattery();
    void tickBattery();
    QString keyCommand(const QStringList &args);

    FrameSender m_sender;
    QTimer *m_batteryTimer = nullptr;
    mutable std::mutex m_mutex;
    Battery m_battery;
    int m_variant = kDefaultVariant;
    bool m_started = false;
};

} // namespace platform
