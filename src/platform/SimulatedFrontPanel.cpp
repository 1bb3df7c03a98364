/*
 * Plays the co-processor's side for panel status, keys and battery by passing binary payloads to a
 * callback given at construction. start() sends the first status and battery frames and sets up a
 * timer that ages the battery and reports it again; command() parses text commands and sends the
 * matching frames at once. The battery values are shared between threads under a mutex, which is
 * released before a frame goes out. The timers need a running event loop on the object's thread.
 */
#include "platform/SimulatedFrontPanel.h"

#include "device/Cm33Frame.h"
#include "platform/DevicePath.h"
#include "platform/SimulatedSensors.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {
// Appends the low 16 bits, low byte first: 7900 (0x1EDC) becomes DC 1E. Higher bits are dropped,
// so callers keep values within 0 to 65535.
void putWord(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

// A decimal number within [low, high] (C locale).
std::optional<int> number(const QString &text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}
} // namespace

SimulatedFrontPanel::SimulatedFrontPanel(FrameSender sender, QObject *parent)
    : QObject(parent)
    , m_sender(std::move(sender))
    , m_variant(scenarioVariant())
{
}

int SimulatedFrontPanel::scenarioVariant()
{
    QFile file(devicePath(QString::fromLatin1(SimulatedSensors::kScenarioPath)));
    if (!file.open(QIODevice::ReadOnly))
        return kDefaultVariant;
    // Unreadable JSON, a missing key and a fraction such as 16.5 all end as -1 here, and so as the
    // default variant below.
    const QJsonValue panel = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("panel"));
    const int variant = panel.toInt(-1);
    return (panel.isDouble() && variant >= 0 && variant <= 255) ? variant : kDefaultVariant;
}

QStringList SimulatedFrontPanel::verbs()
{
    return {QStringLiteral("key"), QStringLiteral("battery"), QStringLiteral("panel"),
            QStringLiteral("overcurrent"), QStringLiteral("candetect"), QStringLiteral("sensorfw")};
}

QString SimulatedFrontPanel::usage()
{
    return QStringLiteral("key F1|F2|F3|F4|POWER [HOLD_MS], battery MILLIVOLTS CHARGER, panel VARIANT, "
                          "overcurrent STATE, candetect STATE, sensorfw STATE");
}

QByteArray SimulatedFrontPanel::statusPayload(int variant)
{
    // Panel firmware 1.10.0, boot loader 1.2.0.
    QByteArray bytes(9, '\0');
    // Bytes 1 and 5 keep the zero from the fill; the two versions sit in bytes 2 to 4 and 6 to 8.
    bytes[0] = char(variant);
    bytes[2] = 1;
    bytes[3] = 10;
    bytes[4] = 0;
    bytes[6] = 1;
    bytes[7] = 2;
    bytes[8] = 0;
    return bytes;
}

QByteArray SimulatedFrontPanel::batteryPayload(const Battery &b)
{
    const int full = 8200;
    QByteArray bytes;
    putWord(bytes, b.millivolts);
    putWord(bytes, b.temperature);
    putWord(bytes, b.charger ? 5050 : 0);
    // Without the floor, 100 mV would give -50, which putWord would send as 65486.
    putWord(bytes, std::max(0, b.millivolts - 150));
    // Drops to 0 from 8200 mV on, although tickBattery lets a plugged battery climb to 8300.
    putWord(bytes, b.charger && b.millivolts < full ? 900 : 0);
    putWord(bytes, b.charger ? 0 : 350);
    putWord(bytes, b.charger ? 1200 : 0);
    putWord(bytes, 0);
    putWord(bytes, b.charger ? kVbusPresentBit : 0);
    return bytes;
}

SimulatedFrontPanel::Battery SimulatedFrontPanel::battery() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_battery;
}

void SimulatedFrontPanel::start()
{
    // A second call would otherwise add another timer and double the discharge rate.
    if (m_started)
        return;
    m_started = true;
    reportStatus(m_variant);
    reportBattery();
    m_batteryTimer = new QTimer(this);
    m_batteryTimer->setInterval(kBatteryPeriodMs);
    connect(m_batteryTimer, &QTimer::timeout, this, &SimulatedFrontPanel::tickBattery);
    m_batteryTimer->start();
}

void SimulatedFrontPanel::reportStatus(int variant)
{
    m_sender(cm33::FrontPanelVariant, statusPayload(variant));
    // Panels with CAN look for CAN sensors after they report.
    if (variant == 16 || variant == 17) {
        QByteArray running;
        putWord(running, 2);
        m_sender(cm33::CanDetectionState, running);
        // With this object as context, the pending call is dropped if the object is destroyed
        // first.
        QTimer::singleShot(kCanDetectionMs, this, [this] {
            QByteArray finished;
            putWord(finished, 0);
            m_sender(cm33::CanDetectionState, finished);
        });
    }
}

void SimulatedFrontPanel::reportBattery()
{
    m_sender(cm33::BatteryState, batteryPayload(battery()));
}

void SimulatedFrontPanel::tickBattery()
{
    {
        // The lock ends with this block because reportBattery() takes the same non-recursive mutex
        // through battery(). One step every 3 s makes 20 mV a minute down or 40 up, so 7900 mV
        // reaches 8200 after 150 ticks, 7.5 minutes.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Slowly: a full battery lasts more than an hour on the desktop.
        if (m_battery.charger)
            m_battery.millivolts = std::min(8300, m_battery.millivolts + 2);
        else
            m_battery.millivolts = std::max(0, m_battery.millivolts - 1);
    }
    reportBattery();
}

void SimulatedFrontPanel::sendKey(std::uint8_t code)
{
    m_sender(cm33::KeyCode, QByteArray(1, char(code)));
}

QString SimulatedFrontPanel::keyCommand(const QStringList &args)
{
    if (args.isEmpty())
        return QStringLiteral("error usage: key F1|F2|F3|F4|POWER [HOLD_MS]");
    const QString name = args[0].toUpper();
    // -1 marks no match, since 0 is a real code (PowerDown). F3 gives 2 + ('3' - '1') = 4.
    int code = -1;
    if (name == QLatin1String("POWER"))
        code = PowerDown;
    else if (name.size() == 2 && name[0] == QLatin1Char('F') && name[1] >= QLatin1Char('1') && name[1] <= QLatin1Char('4'))
        code = F1 + (name[1].unicode() - '1');
    if (code < 0)
        return QStringLiteral("error unknown key");
    int hold = kDefaultHoldMs;
    // Checked before the press is sent, so a bad hold time sends no frame at all. Function keys
    // accept the value but do not use it.
    if (args.size() > 1) {
        const auto parsed = number(args[1], 0, kMaxHoldMs);
        if (!parsed)
            return QStringLiteral("error bad hold time");
        hold = *parsed;
    }
    sendKey(std::uint8_t(code));
    // The function keys report only their press; the power key its release too.
    if (code == PowerDown)
        QTimer::singleShot(hold, this, [this] { sendKey(PowerUp); });
    return QStringLiteral("ok");
}

QString SimulatedFrontPanel::command(const QStringList &arguments)
{
    const QString verb = arguments.value(0).toLower();
    const QStringList args = arguments.mid(1);
    if (verb == QLatin1String("key"))
        return keyCommand(args);
    if (verb == QLatin1String("battery")) {
        const auto mv = number(args.value(0), 0, 65535);
        const auto charger = number(args.value(1), 0, 1);
        if (args.size() != 2 || !mv || !charger)
            return QStringLiteral("error usage: battery MILLIVOLTS CHARGER");
        {
            // Both values change under one lock, so no report pairs the new voltage with the old
            // charger state.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_battery.millivolts = *mv;
            m_battery.charger = *charger == 1;
        }
        reportBattery();
        return QStringLiteral("ok");
    }
    struct Single
    {
        const char *verb;
        std::uint16_t id;
        int max;
    };
    static const Single singles[] = {
        {"panel", cm33::FrontPanelVariant, 255},
        {"overcurrent", cm33::OverCurrent, 255},
        {"candetect", cm33::CanDetectionState, 65535},
        {"sensorfw", cm33::SensorFirmwareUpdate, 255},
    };
    for (const Single &s : singles) {
        if (verb != QLatin1String(s.verb))
            continue;
        const auto value = number(args.value(0), 0, s.max);
        if (args.size() != 1 || !value)
            return QStringLiteral("error usage: %1 STATE (0..%2)").arg(verb).arg(s.max);
        if (s.id == cm33::FrontPanelVariant) {
            // start() reports m_variant, so a panel command given before the link is up also sets
            // the first status.
            m_variant = *value;
            reportStatus(*value);
        } else if (s.id == cm33::CanDetectionState) {
            // This state travels as two bytes, hence its limit of 65535; overcurrent and sensorfw
            // send one byte.
            QByteArray word;
            putWord(word, *value);
            m_sender(s.id, word);
        } else {
            m_sender(s.id, QByteArray(1, char(*value)));
        }
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command");
}

} // namespace platform
