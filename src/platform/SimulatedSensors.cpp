/*
 * Simulates the co-processor's sensor inputs: it announces plugged sensors, answers configuration
 * frames from the host with channel lists, and then streams sample blocks of slow sine waves. A
 * scenario file or a built-in set gives the first sensors, and text commands plug and unplug more.
 * A timer on its own thread calls tick(), which sends the blocks whose time has fully passed,
 * oldest first. Sensors, AUX inputs, LEDs and the time base share one mutex, and frames are sent
 * while it is held, so the sender must not call back into a method that locks it.
 */
#include "platform/SimulatedSensors.h"

#include "Util/Common/TimeUtils.h"
#include "device/Cm33Frame.h"
#include "platform/DevicePath.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {
constexpr uint16_t kAux1 = 5;
constexpr uint16_t kAux2 = 4;
constexpr double kPi = 3.14159265358979323846;

// Copies the value as it lies in memory, so the frame takes the machine's byte order. Callers name
// T explicitly, because it sets the field's width: put<uint16_t>(b, 3) adds two bytes.
template <typename T>
void put(QByteArray &b, T v)
{
    b.append(reinterpret_cast<const char *>(&v), sizeof(T));
}

// memcpy, because a field may lie at an unaligned address. There is no bounds check: offset +
// sizeof(T) must not pass the end of the array.
template <typename T>
T get(const QByteArray &b, int offset)
{
    T v;
    std::memcpy(&v, b.constData() + offset, sizeof(T));
    return v;
}

uint64_t clockMicros()
{
    return static_cast<uint64_t>(util::TimeUtils::monotonicRawMicros());
}

// "0x1F" and "31" both give 31. out is overwritten even on failure, so only the return value tells
// whether it holds a number.
bool parseNumber(const QString &text, uint32_t &out)
{
    bool ok = false;
    const uint v = text.startsWith(QLatin1String("0x")) ? text.mid(2).toUInt(&ok, 16)
                                                        : text.toUInt(&ok, 10);
    out = v;
    return ok;
}
} // namespace

SimulatedSensors::SimulatedSensors(FrameSender sender, QObject *parent)
    : QObject(parent)
    , m_sender(std::move(sender))
    , m_baseClock(clockMicros())
{
    // Nothing is sent yet; start() announces what is stored here. Entries whose id and port do not
    // fit are dropped, and of two fitting entries with one id the later wins.
    for (const SensorSpec &spec : loadScenario()) {
        if (cm33::sensorDescriptorFits(spec.id, spec.port))
            m_sensors[spec.id].spec = spec;
    }
}

SimulatedSensors::~SimulatedSensors()
{
    stop();
}

QVector<SimulatedSensors::SensorSpec> SimulatedSensors::defaultScenario()
{
    return {{0, 0, "TRPA0060", 10010},     {1, 1, "TRPA0400", 10011},
            {2, 2, "TRTA0150", 10012},     {3, 3, "TRPA0600", 10013},
            {256, 6, "TRCP-0060-00", 20001}, {257, 6, "TRCT-0200-00", 20002}};
}

QVector<SimulatedSensors::SensorSpec> SimulatedSensors::loadScenario()
{
    QFile file(devicePath(QString::fromLatin1(kScenarioPath)));
    if (!file.open(QIODevice::ReadOnly))
        return defaultScenario();
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    // The built-in set is used only when neither key holds an array; an empty array counts as
    // given and can leave no sensors at all.
    if (!root.value(QLatin1String("sensors")).isArray()
        && !root.value(QLatin1String("converters")).isArray())
        return defaultScenario();
    QVector<SensorSpec> out;
    // Read before the sensors, so a fitting entry under "sensors" with the same id replaces the
    // converter in the constructor. Unknown slots are skipped.
    for (const QJsonValue &v : root.value(QLatin1String("converters")).toArray()) {
        SensorSpec s;
        if (converterSpec(v.toString(), s))
            out.append(s);
    }
    for (const QJsonValue &v : root.value(QLatin1String("sensors")).toArray()) {
        const QJsonObject o = v.toObject();
        SensorSpec s;
        s.id = static_cast<uint16_t>(o.value(QLatin1String("id")).toInt());
        s.port = static_cast<uint16_t>(o.value(QLatin1String("port")).toInt());
        s.part = o.value(QLatin1String("part")).toString().toUtf8();
        // Read as a double because toInt() covers only signed 32-bit values and would lose serials
        // above 2147483647.
        s.serial = static_cast<uint32_t>(o.value(QLatin1String("serial")).toDouble());
        out.append(s);
    }
    return out;
}

bool SimulatedSensors::converterSpec(const QString &slot, SensorSpec &out)
{
    const QString name = slot.trimmed().toUpper();
    bool ok = false;
    SensorSpec s;
    if (name.startsWith(QLatin1String("IN-"))) {
        const int n = name.mid(3).toInt(&ok);
        if (!ok || n < 1 || n > 4)
            return false;
        // Slots count down against ids: IN-1 is id 3, IN-4 is id 0.
        s.id = uint16_t(4 - n);
        s.port = s.id;
    } else {
        return false;
    }
    // out is written only on success. The default serial follows the id, so IN-1 gets 44170003.
    s.part = kConverterPart;
    s.serial = 44170000u + s.id;
    out = s;
    return true;
}

void SimulatedSensors::start()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_started)
            return;
        // From here on plug() and unplug() announce changes themselves. The descriptors go out
        // before the thread exists, so no sample block can precede them.
        m_started = true;
        for (auto &entry : m_sensors)
            describe(entry.second);
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("CM33 Sensors"));
    m_timer = new QTimer;
    // Each tick covers about two blocks; production goes by the clock, not by the number of ticks,
    // so a late tick only delays data.
    m_timer->setInterval(2 * kBlockMs);
    m_timer->moveToThread(m_thread);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { tick(); },
                     Qt::DirectConnection);
    // A QTimer must be started from its own thread, hence through the started signal; on finish
    // the timer is deleted there as well.
    QObject::connect(m_thread, &QThread::started, m_timer, qOverload<>(&QTimer::start));
    QObject::connect(m_thread, &QThread::finished, m_timer, &QObject::deleteLater);
    m_thread->start();
}

namespace {
// The co-processor samples every input on one clock: a channel's first sample falls on the next
// tick of its period, so channels of one period, whenever configured, are sampled at the same
// times (the calculated channels pair their samples by time).
uint64_t onSampleTick(uint64_t now, uint64_t period)
{
    // Rounds up: with a period of 1000, 1001 becomes 2000 and 2000 stays. Period 0 would divide by
    // zero.
    return period == 0 ? now : (now + period - 1) / period * period;
}
} // namespace

uint64_t SimulatedSensors::deviceNowLocked() const
{
    // Base time plus what the clock has run since it was set. The caller holds m_mutex, as both
    // base fields change together.
    return m_baseMicros + (clockMicros() - m_baseClock);
}

uint64_t SimulatedSensors::nowMicros() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return deviceNowLocked();
}

void SimulatedSensors::synchronise(int64_t hostMicros)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Must be read before the two base fields change, since the shift is measured against the old
    // time.
    const uint64_t before = deviceNowLocked();
    m_baseClock = clockMicros();
    m_baseMicros = uint64_t(std::max<int64_t>(0, hostMicros));
    // Streams already running continue in the new time base without a burst, on the ticks of
    // the new base (a gap of less than a sample).
    const uint64_t shift = m_baseMicros - before; // modulo 2^64: a move back works as well
    // Example with a move back: old time 5000000, new time 2000300, next sample at 5001000 with
    // period 1000. The shifted time is 2001300, which rounds up to 2002000.
    for (auto &entry : m_sensors)
        for (Channel &ch : entry.second.channels)
            ch.nextTime = onSampleTick(ch.nextTime + shift, ch.period);
    for (auto &entry : m_aux)
        entry.second.channel.nextTime = onSampleTick(entry.second.channel.nextTime + shift, kAuxPeriod);
}

void SimulatedSensors::stop()
{
    if (!m_thread)
        return;
    // The mutex is not held while waiting, because a tick in progress may need it to finish and
    // the wait would never end. The timer is deleted through the finished signal, so its pointer
    // is only cleared.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_timer = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_started = false;
}

void SimulatedSensors::describe(const Sensor &sensor)
{
    m_sender(cm33::SensorDescriptor, descriptorPayload(sensor.spec));
}

void SimulatedSensors::configureAux(uint16_t port, int signalType)
{
    AuxInput &aux = m_aux[port];
    aux.signalType = signalType;
    aux.channel.period = kAuxPeriod;
    aux.channel.nextTime = onSampleTick(deviceNowLocked(), kAuxPeriod);
    aux.channel.cycleSeconds = port == kAux1 ? 9.0 : 12.0;
    aux.channel.phase = 0.5 * port;
    m_sender(cm33::AuxChannels, channelListPayload(port, {0}, 0));
}

// Frames with an unexpected id or length are dropped without an answer. A configuration frame is
// the one kind that is answered, with a channel list, and it starts the streaming.
void SimulatedSensors::onHostFrame(uint16_t methodId, const QByteArray &payload)
{
    const auto isAux = [](uint16_t port) { return port == kAux1 || port == kAux2; };
    if (methodId == cm33::AuxSensorRemoved && payload.size() == 2) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aux.erase(get<uint16_t>(payload, 0));
        return;
    }
    if (methodId == cm33::AuxSignalType && payload.size() == 4) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_aux.find(get<uint16_t>(payload, 0));
        if (it != m_aux.end())
            it->second.signalType = get<uint16_t>(payload, 2);
        return;
    }
    if (methodId == cm33::CanSensorLed && payload.size() == 4) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint16_t id = static_cast<uint16_t>(get<int16_t>(payload, 0));
        if (m_sensors.count(id))
            m_leds[id] = get<int16_t>(payload, 2) != 0 ? 1 : 0;
        return;
    }
    if ((methodId != cm33::SensorConfiguration && methodId != cm33::CanSensorConfiguration)
        || payload.size() < 6)
        return;
    const uint16_t id = get<uint16_t>(payload, 0);
    const int c = get<uint16_t>(payload, 2);
    const int g = get<uint16_t>(payload, 4);
    // Groups come before channels, in records of 12 bytes: with c = 2 and g = 1 the frame must
    // have 6 + 12 * 3 = 42 bytes. The exact match keeps the period reads in the loop below inside
    // the payload.
    if (payload.size() != 6 + 12 * (g + c))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (methodId == cm33::SensorConfiguration && isAux(id) && !m_sensors.count(id)) {
        // An AUX input has one channel and no groups; its record carries the signal type.
        const int32_t type = get<int32_t>(payload, 6);
        if (c == 1 && g == 0 && type >= 0 && type <= 2)
            configureAux(id, type);
        return;
    }
    auto it = m_sensors.find(id);
    if (it == m_sensors.end())
        return;
    Sensor &sensor = it->second;
    sensor.channels.clear();
    QVector<uint16_t> canIds;
    // Read once, so channels of one period start on the same tick.
    const uint64_t now = deviceNowLocked();
    for (int i = 0; i < c; ++i) {
        Channel ch;
        const int32_t period = get<int32_t>(payload, 6 + 12 * g + 12 * i);
        // A period of zero or less becomes 1000 us; block production divides by it.
        ch.period = period > 0 ? uint32_t(period) : 1000u;
        ch.nextTime = onSampleTick(now, ch.period);
        // Each channel gets its own slow cycle and phase, so no two tiles move alike.
        ch.cycleSeconds = 8.0 + 3.0 * ((id + i) % 5);
        ch.phase = 0.7 * id + 1.9 * i;
        sensor.channels.push_back(ch);
        // CAN ids start at 0x180 and step by two per sensor: sensor 257, channel 1 gets 0x180 + 2
        // + 1 = 0x183. Other sensors list 0 for each channel.
        canIds.append(static_cast<uint16_t>(id > 255 ? 0x180 + (id - 256) * 2 + i : 0));
    }
    sensor.configured = true;
    const bool converter = isConverter(sensor.spec);
    // The lock is still held, so this list goes out before the first block of the new channels.
    // Node ids count from 1: sensor 256 is node 1; sensors below 256 send 0.
    m_sender(converter ? cm33::ConverterChannels : cm33::SensorChannels,
             channelListPayload(id, canIds, id > 255 ? uint32_t(id - 255) : 0));
}

bool SimulatedSensors::plug(const SensorSpec &spec)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_sensors.count(spec.id))
        return false;
    Sensor &sensor = m_sensors[spec.id];
    sensor.spec = spec;
    // Before start() the sensor is only stored, and start() announces it. It streams nothing until
    // the host configures it.
    if (m_started)
        describe(sensor);
    return true;
}

bool SimulatedSensors::unplug(uint16_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_sensors.erase(id))
        return false;
    // A sensor plugged later under the same id must not inherit the LED state. The channels went
    // with the map entry, which ends the stream.
    m_leds.erase(id);
    if (m_started) {
        QByteArray payload;
        put<uint16_t>(payload, id);
        m_sender(cm33::SensorUnplugged, payload);
    }
    return true;
}

QString SimulatedSensors::command(const QStringList &args, QStringList *lines)
{
    const QString verb = args.value(0);
    if (verb == QLatin1String("plug")) {
        SensorSpec s;
        uint32_t id = 0;
        uint32_t port = 0;
        // Parsed as 32 bits and checked against 0xFFFF, so 65536 is refused and not cut down to id
        // 0.
        if (args.size() < 4 || !parseNumber(args[1], id) || !parseNumber(args[2], port)
            || id > 0xFFFF || port > 0xFFFF)
            return QStringLiteral("error usage: plug ID PORT PART [SERIAL]");
        if (!cm33::sensorDescriptorFits(id, port))
            return QStringLiteral("error id %1 does not fit port %2 (INA: id 0-3 on port 0-3, "
                                  "CAN: id 256 or above on port 6)").arg(id).arg(port);
        s.id = uint16_t(id);
        s.port = uint16_t(port);
        s.part = args[3].toUtf8();
        if (args.size() > 4 && !parseNumber(args[4], s.serial))
            return QStringLiteral("error bad serial number");
        return plug(s) ? QStringLiteral("ok") : QStringLiteral("error sensor already plugged");
    }
    if (verb == QLatin1String("unplug")) {
        uint32_t id = 0;
        if (args.size() < 2 || !parseNumber(args[1], id) || id > 0xFFFF)
            return QStringLiteral("error usage: unplug ID");
        return unplug(uint16_t(id)) ? QStringLiteral("ok") : QStringLiteral("error no such sensor");
    }
    if (verb == QLatin1String("sensors")) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &entry : m_sensors) {
            const Sensor &s = entry.second;
            if (!lines)
                continue;
            // channels=-1 marks a sensor not configured yet, as opposed to one configured with 0
            // channels.
            QString line = QStringLiteral("sensor %1 port=%2 part=%3 serial=%4 channels=%5")
                               .arg(s.spec.id)
                               .arg(s.spec.port)
                               .arg(QString::fromUtf8(s.spec.part))
                               .arg(s.spec.serial)
                               .arg(s.configured ? int(s.channels.size()) : -1);
            const auto led = m_leds.find(entry.first);
            if (led != m_leds.end())
                line += led->second ? QStringLiteral(" led=on") : QStringLiteral(" led=off");
            lines->append(line);
        }
        for (const auto &entry : m_aux) {
            if (lines)
                lines->append(QStringLiteral("aux %1 signal=%2 channels=1")
                                  .arg(entry.first)
                                  .arg(entry.second.signalType));
        }
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("converter")) {
        const QString action = args.value(1);
        SensorSpec s;
        if ((action != QLatin1String("plug") && action != QLatin1String("unplug")) || args.size() < 3)
            return QStringLiteral("error usage: converter plug SLOT [SERIAL] | converter unplug SLOT");
        if (!converterSpec(args[2], s))
            return QStringLiteral("error bad slot %1 (IN-1 to IN-4)").arg(args[2]);
        if (action == QLatin1String("unplug"))
            return unplug(s.id) ? QStringLiteral("ok") : QStringLiteral("error no such sensor");
        if (args.size() > 3 && !parseNumber(args[3], s.serial))
            return QStringLiteral("error bad serial number");
        return plug(s) ? QStringLiteral("ok") : QStringLiteral("error sensor already plugged");
    }
    if (verb == QLatin1String("describe")) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto &entry : m_sensors)
            describe(entry.second);
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command");
}

QByteArray SimulatedSensors::descriptorPayload(const SensorSpec &spec)
{
    QByteArray b;
    put<uint16_t>(b, spec.id);
    put<uint16_t>(b, spec.port);
    // Exactly 12 bytes: shorter names are filled with zeros, longer ones cut. "TRCP-0060-00" fills
    // the field, so no zero ends it.
    b.append(spec.part.leftJustified(12, '\0', true));
    put<uint32_t>(b, spec.serial);
    put<uint32_t>(b, 0x0000004du); // vendor id
    put<uint32_t>(b, 1);           // revision
    put<uint32_t>(b, 0x00010000u + spec.id); // product code
    put<uint16_t>(b, 3);           // software version
    put<uint16_t>(b, 2);           // hardware version
    return b;
}

QByteArray SimulatedSensors::channelListPayload(uint16_t id, const QVector<uint16_t> &canIds,
                                                uint32_t nodeId)
{
    QByteArray b;
    put<uint16_t>(b, id);
    put<uint16_t>(b, static_cast<uint16_t>(canIds.size()));
    put<uint32_t>(b, nodeId);
    for (uint16_t c : canIds)
        put<uint16_t>(b, c);
    return b;
}

QByteArray SimulatedSensors::sampleBlockPayload(uint16_t id, uint16_t index, uint64_t timestamp,
                                                uint32_t period,
                                                const QVector<int16_t> &samples)
{
    QByteArray b;
    // 20 header bytes (2 + 2 + 8 + 4 + 2 + 2), then two per sample. The last header field is the
    // data length in bytes, not the sample count.
    b.reserve(20 + 2 * samples.size());
    put<uint16_t>(b, id);
    put<uint16_t>(b, index);
    put<uint64_t>(b, timestamp);
    put<uint32_t>(b, period);
    put<uint16_t>(b, 0);
    put<uint16_t>(b, static_cast<uint16_t>(2 * samples.size()));
    b.append(reinterpret_cast<const char *>(samples.constData()), 2 * samples.size());
    return b;
}

int16_t SimulatedSensors::inaRawFor(double fraction)
{
    // Inverse of the INA input path for the shipped input range (+-3000000 of 3600000 units).
    const double w = fraction * (3000000.0 / 3600000.0) * double(1 << 30);
    // Fraction 0 gives 1073741824 / 156991 - 6833 = 6.5, rounded to 7 and returned as 28; fraction
    // 1 gives 5706 and 22824.
    const long word = std::lround((w + double(1 << 30)) / 156991.0 - 6833.0);
    // Clamping to 14 bits keeps the product within int16_t: 8191 * 4 = 32764 and -8192 * 4 =
    // -32768.
    return static_cast<int16_t>(4 * std::max(-8192L, std::min(8191L, word)));
}

double SimulatedSensors::fractionAt(const Sensor &sensor, int index, const Channel &ch, uint64_t t)
{
    Q_UNUSED(sensor);
    Q_UNUSED(index);
    const double seconds = double(t) / 1e6;
    // The generator's state is shared by all channels, so callers hold m_mutex, and the noise
    // depends on the order of calls.
    m_noise = m_noise * 1103515245u + 12345u;
    // Fifteen bits scaled to -0.002 to 0.002; the result therefore stays between -0.702 and 0.302.
    const double noise = (double((m_noise >> 16) & 0x7fff) / 32767.0 - 0.5) * 0.004;
    return -0.2 + 0.5 * std::sin(2.0 * kPi * seconds / ch.cycleSeconds + ch.phase) + noise;
}

void SimulatedSensors::produceUntil(uint64_t now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    produceUntilLocked(now);
}

void SimulatedSensors::produceUntilLocked(uint64_t now)
{
    // Blocks leave in the order of their times across all sensors, as the co-processor makes
    // them: after a late timer one sensor's later blocks must not overtake another's earlier
    // ones (a trigger on the other sensor would come after blocks that follow it).
    for (;;) {
        Sensor *sensor = nullptr;
        size_t index = 0;
        uint16_t auxId = 0;
        AuxInput *aux = nullptr;
        uint64_t earliest = std::numeric_limits<uint64_t>::max();
        for (auto &entry : m_sensors) {
            Sensor &s = entry.second;
            if (!s.configured)
                continue;
            for (size_t i = 0; i < s.channels.size(); ++i) {
                const Channel &ch = s.channels[i];
                // At least one period long, so a slow channel still gets a block with one sample.
                const uint64_t span = std::max<uint64_t>(uint64_t(kBlockMs) * 1000, ch.period);
                // Due only when the whole span has passed. On equal times the first one found
                // wins, so sensors come before AUX inputs.
                if (ch.nextTime + span <= now && ch.nextTime < earliest) {
                    earliest = ch.nextTime;
                    sensor = &s;
                    index = i;
                    aux = nullptr;
                }
            }
        }
        for (auto &entry : m_aux) {
            const Channel &ch = entry.second.channel;
            const uint64_t span = uint64_t(kAuxBlockInputs) * kAuxPeriod;
            if (ch.nextTime + span <= now && ch.nextTime < earliest) {
                earliest = ch.nextTime;
                aux = &entry.second;
                auxId = entry.first;
                sensor = nullptr;
            }
        }
        if (sensor) {
            Channel &ch = sensor->channels[index];
            const bool can = sensor->spec.id > 255;
            const uint64_t span = std::max<uint64_t>(uint64_t(kBlockMs) * 1000, ch.period);
            const int n = int(span / ch.period);
            QVector<int16_t> samples(n);
            for (int k = 0; k < n; ++k) {
                // Uses the time of the sample itself, so the wave runs on without a step between
                // blocks.
                const double f = fractionAt(*sensor, int(index), ch, ch.nextTime + uint64_t(k) * ch.period);
                samples[k] = can ? static_cast<int16_t>(std::lround(f * 20000.0)) : inaRawFor(f);
            }
            m_sender(cm33::SampleBlock, sampleBlockPayload(sensor->spec.id, uint16_t(index),
                                                          ch.nextTime, ch.period, samples));
            // Moving on by the span is what ends the loop: each turn sends one block, until
            // nothing is due.
            ch.nextTime += span;
        } else if (aux) {
            Channel &ch = aux->channel;
            QVector<int16_t> samples(kAuxBlockInputs + 1);
            for (int k = 0; k < kAuxBlockInputs; ++k) {
                const double f = fractionAt(Sensor(), 0, ch, ch.nextTime + uint64_t(k) * kAuxPeriod);
                samples[k] = auxRawFor(aux->signalType, f);
            }
            samples[kAuxBlockInputs] = 0; // reference
            m_sender(cm33::SampleBlock, sampleBlockPayload(auxId, 0, ch.nextTime, kAuxPeriod, samples));
            ch.nextTime += uint64_t(kAuxBlockInputs) * kAuxPeriod;
        } else {
            break;
        }
    }
}

int SimulatedSensors::streamingChannels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = int(m_aux.size());
    for (const auto &entry : m_sensors)
        n += entry.second.configured ? int(entry.second.channels.size()) : 0;
    return n;
}

int SimulatedSensors::auxSignalType(uint16_t port) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_aux.find(port);
    return it == m_aux.end() ? -1 : it->second.signalType;
}

int SimulatedSensors::ledState(uint16_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_leds.find(id);
    // -1 means the host has not set this LED since the sensor was plugged.
    return it == m_leds.end() ? -1 : it->second;
}

int16_t SimulatedSensors::auxRawFor(int signalType, double fraction)
{
    // Signal span in uA (current) or uV (voltage); 6652 counts above the reference (after the
    // two-bit shift) are 24000 uA or 10810843 uV.
    double lo = 0.0;
    // Values for type 0, also used for types other than 1 and 2. Type 1 raises the lower end to
    // 4000 uA, type 2 switches to microvolts.
    double hi = 20000.0;
    double unit = 24000.0;
    if (signalType == 1) {
        lo = 4000.0;
    } else if (signalType == 2) {
        hi = 10000000.0;
        unit = 10810843.0;
    }
    // Maps -1..1 onto lo..hi. Type 1 with fraction 0 gives 12000 uA, then 12000 / 24000 * 6652 =
    // 3326, and 13304 after the factor 4.
    const double value = lo + (fraction + 1.0) / 2.0 * (hi - lo);
    const long word = std::lround(value / unit * 6652.0);
    return static_cast<int16_t>(4 * std::max(-8192L, std::min(8191L, word)));
}

void SimulatedSensors::tick()
{
    // Read the time under the same lock, so a synchronisation cannot fall in between.
    std::lock_guard<std::mutex> lock(m_mutex);
    // nowMicros() and produceUntil() would lock the mutex a second time, so the locked variants
    // are used.
    produceUntilLocked(deviceNowLocked());
}

} // namespace platform
