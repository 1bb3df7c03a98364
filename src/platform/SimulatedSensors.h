#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

class QThread;
class QTimer;

namespace platform {

// The sensors on the simulated co-processor's inputs, as its firmware speaks of them: a
// descriptor (id 9) for each plugged sensor, a channel list (id 37, or 53 for the converter)
// when the program answers with the sensor's configuration (id 14 or 36), then sample blocks
// (id 16) of each channel at the channel's period, and id 11 when a sensor is unplugged.
// Values vary slowly (a sine of several seconds with a little noise) so the screens move.
//
// AUX inputs (ids 5 "AUX-1" and 4 "AUX-2") exist once the program configures them (id 14,
// 18 bytes): they are answered with a one-channel list (id 15) and stream blocks of input
// samples with the reference sample last; id 15 from the program switches their signal type and
// id 10 removes them. The LED requests of CAN sensors (id 37 from the program) are kept.
//
// Scenario: the JSON file "/run/cm33-scenario.json" under the device root, when present:
//   {"sensors": [{"id": 0, "port": 0, "part": "TRPA0060", "serial": 1001}, ...]}
// "converters": ["IN-3", "IN-1"] adds a voltage/current/frequency converter (part "TRVM4417",
// which the sensor table does not carry) on each named slot: IN-1..IN-4 are the INA inputs
// (ids 3..0; the program knows the converter's part number only on these internal inputs). A
// converter answers its configuration with the converter channel list (id 53) and streams its
// channel like an INA input.
// Without it the four INA inputs carry pressure and temperature sensors and two CAN sensors
// are plugged, one of them with two channels.
//
// Thread safety: every public member may be called from any thread; blocks are produced by a
// timer on the object's own thread ("CM33 Sensors") and handed to the frame sender there.
class SimulatedSensors : public QObject
{
    Q_OBJECT
public:
    using FrameSender = std::function<void(uint16_t methodId, const QByteArray &payload)>;

    static constexpr const char *kScenarioPath = "/run/cm33-scenario.json";
    static constexpr const char *kConverterPart = "TRVM4417";
    static constexpr int kBlockMs = 10; // each block carries 10 ms of samples
    // AUX inputs sample every 100 us; a block of 100 inputs and the reference fits one buffer.
    static constexpr uint32_t kAuxPeriod = 100;
    static constexpr int kAuxBlockInputs = 100;

    struct SensorSpec
    {
        uint16_t id = 0;
        uint16_t port = 0;
        QByteArray part;
        uint32_t serial = 0;
    };

    explicit SimulatedSensors(FrameSender sender, QObject *parent = nullptr);
    ~SimulatedSensors() override;

    static QVector<SensorSpec> defaultScenario();
    // The converter on a slot named "IN-1".."IN-4" (letter case ignored); false for any other.
    static bool converterSpec(const QString &slot, SensorSpec &out);
    static bool isConverter(const SensorSpec &spec) { return spec.part.startsWith(kConverterPart); }
    // The scenario file's sensors, or the default when the file is absent or unreadable.
    static QVector<SensorSpec> loadScenario();

    // Starts streaming and describes every plugged sensor (the program's link is up).
    void start();
    // The program's time synchronisation: from now on blocks are stamped with the received
    // time plus the time elapsed since it arrived. Before any, time counts from construction.
    void synchronise(int64_t hostMicros);
    // The co-processor's current time in microseconds.
    uint64_t nowMicros() const;
    void stop();

    // What the program sent (any method id; only the configurations are taken).
    void onHostFrame(uint16_t methodId, const QByteArray &payload);

    bool plug(const SensorSpec &spec);
    bool unplug(uint16_t id);
    // Control commands: "plug ID PORT PART [SERIAL]", "unplug ID", "sensors", "describe",
    // "converter plug SLOT [SERIAL]", "converter unplug SLOT".
    QString command(const QStringList &arguments, QStringList *lines);

    // Frame payloads in the firmware's layouts.
    static QByteArray descriptorPayload(const SensorSpec &spec);
    static QByteArray channelListPayload(uint16_t id, const QVector<uint16_t> &canIds,
                                         uint32_t nodeId);
    static QByteArray sampleBlockPayload(uint16_t id, uint16_t index, uint64_t timestamp,
                                         uint32_t period, const QVector<int16_t> &samples);
    // Raw ADC word of an INA input at fraction f of its scale (-1 minimum, +1 maximum).
    static int16_t inaRawFor(double fraction);

    // Produces the blocks due by the given co-processor time (microseconds); the timer calls
    // it with the clock, the benchmark with its own.
    void produceUntil(uint64_t nowMicros);
    int streamingChannels() const;
    // Signal type of a configured AUX input (port 5 or 4), -1 when it is not configured.
    int auxSignalType(uint16_t port) const;
    // Last LED request for the sensor: 1 on, 0 off, -1 none.
    int ledState(uint16_t id) const;
    // Raw sample of an AUX input at fraction f of its signal range, against reference 0.
    static int16_t auxRawFor(int signalType, double fraction);

private:
    struct Channel
    {
        uint32_t period = 1000;
        uint64_t nextTime = 0;
        double phase = 0.0;
        double cycleSeconds = 10.0;
    };
    struct Sensor
    {
        SensorSpec spec;
        bool configured = false;
        std::vector<Channel> channels;
    };

    struct AuxInput
    {
        int signalType = 0;
        Channel channel;
    };

    void configureAux(uint16_t port, int signalType);
    void tick();
    void describe(const Sensor &sensor);
    double fractionAt(const Sensor &sensor, int index, const Channel &channel, uint64_t t);

    FrameSender m_sender;
    QThread *m_thread = nullptr;
    QTimer *m_timer = nullptr;
    mutable std::mutex m_mutex;
    std::map<uint16_t, Sensor> m_sensors;
    std::map<uint16_t, AuxInput> m_aux;
    std::map<uint16_t, int> m_leds;
    uint64_t deviceNowLocked() const;
    void produceUntilLocked(uint64_t nowMicros);

    // Co-processor time m_baseMicros was reached at clock reading m_baseClock.
    uint64_t m_baseMicros = 0;
    uint64_t m_baseClock = 0;
    uint32_t m_noise = 12345;
    bool m_started = false;
};

} // namespace platform
