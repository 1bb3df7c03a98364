/*
 * Keeps the table of sensors by id and turns the co-processor's binary messages into sensors,
 * channels and samples. A descriptor creates a sensor and is answered with its configuration, the
 * channel list that follows creates its channels, and sample blocks are then routed by sensor id
 * and channel index. AUX inputs and calculation channels enter the same table from records handed
 * to the slots. A sensor's channels leave the register and lose their sinks before the sensor is
 * deleted; during a measurement that waits until removeSensorsInErr. The map and the flat array of
 * sensors must change together, through insertSensor and takeSensor.
 */
#include "channels/SensorDeviceManager.h"

#include "channels/AbstractChannel.h"
#include "channels/AnalogCalibration.h"
#include "channels/CalculationChannelManager.h"
#include "channels/ChannelAnalog.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelVelmor.h"
#include "channels/SensorDevice.h"
#include "channels/ChannelCalculation.h"
#include "channels/UnitManager.h"
#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "device/Cm33Frame.h"
#include "inputs/AnalogHandling.h"
#include "inputs/AuxChanelDataItem.h"
#include "inputs/CalcChannelMetaData.h"
#include "inputs/InputRange.h"
#include "inputs/VADCChannelDataItem.h"
#include "measurement/MeasurementSettings.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace managers {

namespace {
constexpr int kAuxRemoved = cm33::AuxSensorRemoved;
constexpr int kSensorConfiguration = cm33::SensorConfiguration;
constexpr int kAuxSignalType = cm33::AuxSignalType;
constexpr int kCanSensorConfiguration = cm33::CanSensorConfiguration;
constexpr int kCanSensorLed = cm33::CanSensorLed;

// The last id configured as an internal sensor; higher ids get the CAN configuration message and,
// from a sensor channel list, CAN channels.
constexpr uint16_t kLastInternalSensor = 255;
const QString kConverterPartNumber = QStringLiteral("TRVM4417");
const QString kAuxSensorName = QStringLiteral("AUX Analog");
const QString kCalculationSensorName = QStringLiteral("Calculation channel");
// The port number doubles as the sensor id of an AUX input, and the order is reversed: AUX-1 is
// port 5, AUX-2 is port 4.
constexpr int kAux1Port = 5;
constexpr int kAux2Port = 4;
constexpr int kCalcPortType = 7;
// The engine's expression index is the handle minus 512, so the two handles give 0 and 1, shown as
// CALC-1 and CALC-2.
constexpr int kFirstCalcHandle = 512;
constexpr int kLastCalcHandle = 513;
constexpr int kAuxVoltage = 2; // AnalogAuxEnums::SIGNAL_INPUT_TYPE_0_10V

// Copies the bytes because a field may lie at an offset that is not aligned for its type. The
// bytes are taken in host order, so the result is little-endian only on a little-endian host.
// There is no bounds check: callers verify the message size first.
template <typename T>
T readLe(const char *data, int offset)
{
    T v;
    std::memcpy(&v, data + offset, sizeof(T));
    return v;
}

// Appends in host byte order. The type given at the call sets the width of the field, whatever the
// type of the argument, so changing it shifts everything behind it in the message.
template <typename T>
void writeLe(QByteArray &out, T v)
{
    out.append(reinterpret_cast<const char *>(&v), sizeof(T));
}

// Converting a double outside the int32_t range is undefined behaviour, so such values become 0,
// as do values that are not numbers. Fractions are cut off: 2.9 gives 2.
int32_t configInt(const QJsonValue &v)
{
    const double d = v.toDouble(0.0);
    if (!std::isfinite(d) || d > 2147483647.0 || d < -2147483648.0)
        return 0;
    return static_cast<int32_t>(d);
}

// Derives the signal class of a converter channel from its quantity and, for a current, its full
// scale. Class 4 is not among the answers: handleChannelList assigns it itself for a converter
// list.
int converterClass(const AbstractChannel *channel)
{
    const QString q = channel->quantityName();
    if (q == QLatin1String("voltage"))
        return 1;
    if (q == QLatin1String("frequency"))
        return 0;
    if (q == QLatin1String("current")) {
        const double fs = channel->fullScale();
        // A relative comparison in the manner of qFuzzyCompare: a full scale of 0.02 gives 0 <=
        // 0.02 and class 3, while 0.01 gives 1e10 <= 0.01, which fails, and class 2.
        return std::fabs(fs - 0.02) * 1e12 <= std::min(std::fabs(fs), 0.02) ? 3 : 2;
    }
    return 5;
}
} // namespace

SensorDeviceManager::SensorDeviceManager(QObject *parent)
    : QObject(parent)
{
    m_table.load();
    // Without a table the register, the engine and the calibration still exist, empty, so that
    // the screens and the recorder never meet a null pointer; no descriptor is answered then.
    m_channelsManager = new ChannelsManager(this);
    m_calculationManager = new CalculationChannelManager(this);
    if (auto *app = parent ? QtApplicationManager::fromObject(parent) : nullptr)
        app->setContextProperty(QStringLiteral("channelsManager"), m_channelsManager);
    m_calibration = new AnalogCalibration(this);
    // A refusal has to mark the channel both in the engine and in the register, which
    // setCalculationChannelInErr does.
    connect(m_calculationManager, &CalculationChannelManager::calculationChannelRefused, this,
            &SensorDeviceManager::setCalculationChannelInErr, Qt::UniqueConnection);
    // The engine finds its input channels in the list and hands its frames to the sample entry.
    ChannelsManager *channels = m_channelsManager;
    m_calculationManager->setChannelLookup(
        [channels](const QUuid &id) { return channels->channelByUuid(id); });
    // The engine's frames carry the same header as the co-processor's, so a calculation channel is
    // found by handle and index like a physical one and needs no path of its own.
    m_calculationManager->setSampleEntry([this](int size, uint8_t *payload) {
        onSampleMessage(size, reinterpret_cast<char *>(payload));
    });
}

SensorDeviceManager::~SensorDeviceManager() = default;

int SensorDeviceManager::measurementState() const
{
    // An installed source takes precedence. Otherwise the state is reached through the
    // application, and a missing link on the way answers 0, which onSensorRemovedMessage treats as
    // not measuring.
    if (m_stateSource)
        return m_stateSource();
    auto *app = QtApplicationManager::fromObject(parent());
    GuiManager *gui = app ? app->guiManager() : nullptr;
    MeasurementSettings *measurement = gui ? gui->measurementHandling() : nullptr;
    return measurement ? measurement->measurementState() : 0;
}

// Uses the installed sender if there is one, else the application, and returns -1 when there is
// neither. The callers in this class ignore the result, so their own state changes stand even if
// the message does not go out.
int SensorDeviceManager::send(int methodId, const QByteArray &payload) const
{
    if (m_sender)
        return m_sender(methodId, payload.size(), payload.constData());
    if (auto *app = QtApplicationManager::fromObject(parent()))
        return app->sendDataToCM33(methodId, payload.size(), payload.constData());
    return -1;
}

// Builds the display name from port and id; an unknown port gives an empty name. The names matter
// beyond display: analogActiveConditioningParametersUpdated picks its channels by them.
QString SensorDeviceManager::channelName(int portType, int sensorId, int channelIndex, int *number)
{
    const QString suffix = channelIndex == 1 ? QStringLiteral("T") : QString();
    int n = 0;
    QString name;
    if (portType >= 0 && portType <= 3) {
        // The numbering runs against the ids: id 0 is INA-4 and id 3 is INA-1. The second channel
        // of id 0 is INA-4T.
        n = 4 - sensorId;
        name = QStringLiteral("INA-") + QString::number(n) + suffix;
    } else if (portType == 4) {
        name = QStringLiteral("AUX-2");
    } else if (portType == 5) {
        name = QStringLiteral("AUX-1");
    } else if (portType == 6) {
        n = sensorId - 255;
        // The first id above the internal range, 256, becomes CAN-1.
        name = QStringLiteral("CAN-") + QString::number(n) + suffix;
    } else if (portType == 7) {
        n = sensorId - 511;
        name = QStringLiteral("CALC-") + QString::number(n);
    }
    // AUX and unknown ports leave the caller's number untouched, so the caller has to initialise
    // it.
    if (number && (portType <= 3 || portType == 6 || portType == 7) && portType >= 0)
        *number = n;
    return name;
}

// Creates a sensor from its descriptor and answers with the configuration. Everything that can
// fail is checked before the sensor is allocated, so a refused descriptor leaves neither an entry
// nor a reply.
void SensorDeviceManager::onSensorDescriptorMessage(int size, char *data)
{
    if (size != kDescriptorSize || !data)
        return;
    const auto id = readLe<uint16_t>(data, 0);
    // A sensor unplugged during a measurement still occupies its id. The new descriptor is copied
    // and kept until removeSensorsInErr frees the id; a later one for the same id replaces it.
    if (m_removalQueue.contains(id) && m_sensors.contains(id)) {
        m_pluggedBack.insert(id, QByteArray(data, size));
        return;
    }
    // A descriptor for an id already in use is dropped without a reply.
    if (m_sensors.contains(id) || !m_table.isLoaded())
        return;
    const auto portType = static_cast<uint8_t>(data[2]);
    if (!cm33::sensorDescriptorFits(id, portType))
        return;
    const QString part = SensorTable::partNumber(QByteArray(data + 4, 12), id);

    QJsonObject entry;
    if (!m_table.entry(part, id, entry)) {
        // The built-in description stands in only for the converter, and only when the table does
        // not list that part at all. A part that is listed but yields no entry for this id is
        // refused.
        if (m_table.sensors().contains(part) || part != kConverterPartNumber)
            return;
        entry = AnalogHandling::createVADCSensorDescriptor();
        if (!SensorTable::isUsableEntry(entry, id))
            return;
    }
    const QVector<SensorTable::ConfigGroup> groups = SensorTable::configGroups(entry);
    const QJsonArray channels = entry.value(QLatin1String("channels")).toArray();
    // The head is three 16-bit fields, 6 bytes. A group takes four 16-bit fields and one of 32
    // bits, a channel three of 32 bits, so 12 bytes each: two groups and one channel give 6 + 12 *
    // 3 = 42.
    const int replySize = 6 + 12 * (groups.size() + channels.size());
    // 5460 records give 65526 bytes and pass, 5461 give 65538 and do not. The limit also keeps
    // both counts within their 16-bit fields.
    if (replySize > 0xFFFF)
        return;

    auto *sensor = new SensorDevice(this);
    sensor->setPortType(portType);
    sensor->setSerialNumber(readLe<uint32_t>(data, 16));
    sensor->setVendorId(readLe<uint32_t>(data, 20));
    sensor->setRevisionNumber(readLe<uint32_t>(data, 24));
    sensor->setProductCode(readLe<uint32_t>(data, 28));
    sensor->setSwVersion(static_cast<uint8_t>(data[32]));
    sensor->setHwVersion(static_cast<uint8_t>(data[34]));
    sensor->setName(part);
    if (entry.contains(QLatin1String("description")))
        sensor->setDescription(entry.value(QLatin1String("description")).toString());

    QByteArray reply;
    reply.reserve(replySize);
    writeLe<uint16_t>(reply, id);
    writeLe<uint16_t>(reply, static_cast<uint16_t>(channels.size()));
    writeLe<uint16_t>(reply, static_cast<uint16_t>(groups.size()));
    for (const SensorTable::ConfigGroup &g : groups) {
        writeLe<int16_t>(reply, g.item1);
        writeLe<int16_t>(reply, g.item2);
        writeLe<int16_t>(reply, g.item3);
        writeLe<int16_t>(reply, static_cast<int16_t>(g.byteCount));
        writeLe<uint32_t>(reply, g.value);
    }
    for (int i = 0; i < channels.size(); ++i) {
        QJsonObject channel = channels.at(i).toObject();
        // Internal sensors take the current calibration into their stored description. These
        // values are not part of the reply, which carries only the config array.
        if (id <= kLastInternalSensor) {
            channel.insert(QStringLiteral("conditioning0"), m_calibration->getODUParam0());
            channel.insert(QStringLiteral("conditioning1"), m_calibration->getODUParam1());
            channel.insert(QStringLiteral("conditioning2"), m_calibration->getODUParam2());
        }
        sensor->setChannelConfig(i, channel);
        const QJsonArray config = channel.value(QLatin1String("config")).toArray();
        // Exactly three values go out per channel, with 0 for missing ones and extra ones left
        // out; otherwise the reply would no longer match its counts.
        for (int k = 0; k < 3; ++k)
            writeLe<int32_t>(reply, k < config.size() ? configInt(config.at(k)) : 0);
    }
    // The sensor must be in the table before the reply goes out, because a channel list for an
    // unknown id is dropped.
    insertSensor(id, sensor);
    send(id <= kLastInternalSensor ? kSensorConfiguration : kCanSensorConfiguration, reply);
}

void SensorDeviceManager::onChannelsMessage(int size, char *data)
{
    handleChannelList(size, data, ListKind::Sensor);
}

void SensorDeviceManager::onConverterChannelsMessage(int size, char *data)
{
    handleChannelList(size, data, ListKind::Converter);
}

void SensorDeviceManager::onAuxChannelsMessage(int size, char *data)
{
    handleChannelList(size, data, ListKind::Aux);
}

// Replaces the channels of a known sensor with those of a list: sensor id at offset 0, channel
// count at 2, and after the header one 16-bit value per channel, which is read only for CAN
// channels. The kind of list and the id decide the channel class.
void SensorDeviceManager::handleChannelList(int size, const char *data, ListKind kind)
{
    if (!data || size < kChannelListHeader)
        return;
    const auto id = readLe<uint16_t>(data, 0);
    const int n = readLe<uint16_t>(data, 2);
    // The size must match the count exactly, which keeps the per-channel reads below inside the
    // message.
    if (size != kChannelListHeader + 2 * n)
        return;
    SensorDevice *sensor = m_sensors.value(id);
    if (!sensor)
        return;

    // A repeated list replaces the sensor's channels: the earlier ones leave the register
    // before they are deleted, so no deleted channel stays listed. Each new one takes the place,
    // colour and active flag the user gave the one it replaces.
    struct Look
    {
        int index;
        QString colour;
        bool active;
        // Position in the full list, or -1 if the channel was not listed; activePlace is the same
        // for the active list.
        int place;
        int activePlace;
    };
    QVector<Look> looks;
    {
        // Both lists are read before the first channel is retired, since each removal would shift
        // the places of the channels behind it.
        const ChannelsManager::ChannelVector all = m_channelsManager->allChannels();
        const ChannelsManager::ChannelVector active = m_channelsManager->activeChannels();
        for (AbstractChannel *old : sensor->channels())
            looks.append({old->channelIndex(), old->colour(), old->isIoEnabled(), int(all.indexOf(old)),
                          int(active.indexOf(old))});
    }
    for (AbstractChannel *old : sensor->channels()) {
        emit removeSensor(old->uuid());
        retireChannel(old);
        // Deferred, so that a pointer taken before the channel was detached does not dangle within
        // the current call.
        old->deleteLater();
    }

    // Only a sensor list has its node id read from the header; the other kinds leave the sensor's
    // value as it was.
    if (kind == ListKind::Sensor)
        sensor->setNodeId(readLe<uint32_t>(data, 4));
    // A converter is recognised by its description, which came from the table entry or the
    // built-in descriptor, not by its id or port.
    const bool converter = sensor->description().contains(QLatin1String("VADC"));
    for (int i = 0; i < n; ++i) {
        AbstractChannel *channel = nullptr;
        if (kind == ListKind::Aux) {
            channel = sensor->createChannelAnalogAux(i);
        } else if (kind == ListKind::Sensor && id > kLastInternalSensor) {
            channel = sensor->createChannelVelmor(i);
            sensor->setCanMessageId(i, readLe<uint16_t>(data, kChannelListHeader + 2 * i));
        } else {
            channel = sensor->createChannelAnalog(i);
        }
        int number = 0;
        channel->setName(channelName(sensor->portType(), id, i, &number));
        // Matched by channel index, not by position in the list. A channel without a predecessor
        // keeps its own colour and flag. This happens before appendChannel, so the register
        // receives the channel with its flag already restored.
        for (const Look &look : qAsConst(looks)) {
            if (look.index == i) {
                channel->setColour(look.colour);
                channel->setIoEnabled(look.active);
            }
        }
        m_channelsManager->appendChannel(channel);
        if (kind == ListKind::Aux) {
            // The channel's uuid is passed on with its port because later AUX records name their
            // channel by uuid, and followAuxRecord looks it up that way.
            emit sendAuxChannelId(sensor->portType(), channel->uuid());
        } else if (converter) {
            channel->setVadcChannel(true);
            // A sensor list says nothing about the signal, so the class is worked out from
            // quantity and full scale there.
            const int signalClass = kind == ListKind::Converter ? 4 : converterClass(channel);
            channel->setVadcSignalClass(signalClass);
            emit onVADCChannel(number, channel->uuid(), signalClass, channel->name());
        }
        emit onAddingNewChannel(channel->uuid());
    }
    // In the order of the places, so that each move leaves the places before it as they were.
    std::sort(looks.begin(), looks.end(), [](const Look &a, const Look &b) { return a.place < b.place; });
    // With places 2 and 5, the channel for 2 moves first and then the one for 5. The other way
    // round, inserting at 2 would push the one already at 5 on to 6. The current position is
    // looked up anew for every move because earlier moves shift it.
    for (const Look &look : qAsConst(looks)) {
        AbstractChannel *channel = sensor->channel(look.index);
        if (!channel || look.place < 0)
            continue;
        m_channelsManager->moveChannel(m_channelsManager->allChannels().indexOf(channel), look.place);
    }
    // The active list has an order of its own, so the looks are sorted again. Those that were not
    // active have -1, come first and are skipped.
    std::sort(looks.begin(), looks.end(), [](const Look &a, const Look &b) { return a.activePlace < b.activePlace; });
    for (const Look &look : qAsConst(looks)) {
        AbstractChannel *channel = sensor->channel(look.index);
        if (channel && look.activePlace >= 0)
            m_channelsManager->moveActiveChannel(m_channelsManager->activeChannels().indexOf(channel),
                                                 look.activePlace);
    }
    if (kind != ListKind::Aux)
        emit onAddingNewChannelTemplateCompare();
    publishActiveCount();
}

// Entry for sample blocks of physical and calculation channels alike. The header holds the sensor
// id at 0, the channel index at 2, three values handed on to the channel at 4, 12 and 16, and the
// byte count at 18. Blocks that do not fit or have no target are dropped silently.
void SensorDeviceManager::onSampleMessage(int size, char *data)
{
    if (!data || size < kSampleHeader)
        return;
    const auto byteCount = readLe<uint16_t>(data, 18);
    // The declared count must equal the bytes that follow the header, so the channel is never told
    // of more data than the message holds.
    if (size != kSampleHeader + byteCount)
        return;
    SensorDevice *sensor = sensorById(readLe<uint16_t>(data, 0));
    if (!sensor)
        return;
    AbstractChannel *channel = sensor->channel(readLe<uint16_t>(data, 2));
    if (!channel)
        return;
    channel->processSampleBlock(readLe<uint64_t>(data, 4), readLe<uint32_t>(data, 12),
                                readLe<uint16_t>(data, 16), byteCount, data + kSampleHeader);
}

// Handles an unplugged sensor in two ways. When idle, it is taken out at once; during a
// measurement its channels are only marked in error, and the sensor stays in the table, queued for
// removeSensorsInErr.
void SensorDeviceManager::onSensorRemovedMessage(int size, char *data)
{
    if (size != 2 || !data)
        return;
    const auto id = readLe<uint16_t>(data, 0);
    SensorDevice *sensor = m_sensors.value(id);
    if (!sensor)
        return;
    // A descriptor kept from an earlier replug is stale once the sensor is pulled again; replaying
    // it would bring back a sensor that is gone.
    m_pluggedBack.remove(id);
    // Read once, so that the channels and the sensor itself are treated alike even if a slot
    // changes the state meanwhile.
    const bool measuring = measurementState() != 0;
    for (AbstractChannel *channel : sensor->channels()) {
        if (measuring)
            m_channelsManager->setChannelInErr(channel);
        else
            retireChannel(channel);
        emit removeSensor(channel->uuid());
    }
    if (measuring) {
        // The same id may be queued twice if it is reported again; removeSensorsInErr finds no
        // sensor for the second entry and skips it.
        m_removalQueue.append(id);
    } else {
        // Gone now: the pending removal must not take a sensor plugged under the id later.
        m_removalQueue.removeAll(id);
        dropSensor(id);
        publishActiveCount();
    }
    // An empty active list also counts as all in error, so removing the last active channel while
    // idle emits the signal too.
    if (allChannelsInErr())
        emit onAllSensorsInErr();
}

// Completes the removals put off during a measurement and then takes in the sensors plugged back
// under those ids. The order matters: an id must be free before its kept descriptor can be
// accepted.
void SensorDeviceManager::removeSensorsInErr()
{
    // The loop runs over a copy, so a slot reached from the signals cannot disturb it by changing
    // the queue.
    const QList<uint16_t> queue = m_removalQueue;
    for (uint16_t id : queue) {
        SensorDevice *sensor = m_sensors.value(id);
        if (!sensor)
            continue;
        for (AbstractChannel *channel : sensor->channels()) {
            emit removeSensor(channel->uuid());
            retireChannel(channel);
        }
        dropSensor(id);
    }
    // An id left in the queue would make the next call drop the sensor that the replay below
    // creates for it.
    m_removalQueue.clear();
    publishActiveCount();
    // A sensor plugged back meanwhile is taken as if it had just been plugged.
    const QMap<uint16_t, QByteArray> pluggedBack = std::exchange(m_pluggedBack, {});
    // Each descriptor is a copy because the handler takes a mutable pointer. The member was
    // emptied beforehand, so a descriptor set aside during the replay waits for the next call.
    for (QByteArray descriptor : pluggedBack)
        onSensorDescriptorMessage(descriptor.size(), descriptor.data());
}

// Takes a channel off the register and detaches it from recorder, chart and calculation engine.
// The object stays alive; deleting it, directly or with its sensor, is left to the caller.
void SensorDeviceManager::retireChannel(AbstractChannel *channel)
{
    m_channelsManager->removeChannel(channel);
    channel->setRecorder(nullptr);
    channel->setChartSink(nullptr);
    // The feed is switched off before its sink is cleared, so the channel is never left with an
    // enabled feed and no sink.
    channel->setCalcFeedEnabled(false);
    channel->setCalcSink(nullptr);
}

// Does not touch the channels, so they must have been retired before; they are deleted along with
// the sensor as its children.
void SensorDeviceManager::dropSensor(uint16_t id)
{
    if (SensorDevice *sensor = takeSensor(id))
        sensor->deleteLater();
}

// Stores the sensor in the map and, for ids below kFlatSensorIds, in the array as well. Writing to
// only one of them would let the two lookups disagree.
void SensorDeviceManager::insertSensor(uint16_t id, SensorDevice *sensor)
{
    m_sensors.insert(id, sensor);
    if (id < kFlatSensorIds)
        m_sensorById[id] = sensor;
}

// Removes the sensor from both stores without deleting it. An unknown id gives nullptr.
SensorDevice *SensorDeviceManager::takeSensor(uint16_t id)
{
    if (id < kFlatSensorIds)
        m_sensorById[id] = nullptr;
    return m_sensors.take(id);
}

// Takes a sensor out together with its channels and tells whether there was one. It neither
// publishes the active count nor informs the co-processor; callers do so where needed.
bool SensorDeviceManager::retireSensor(uint16_t id)
{
    SensorDevice *sensor = m_sensors.value(id);
    if (!sensor)
        return false;
    for (AbstractChannel *channel : sensor->channels()) {
        emit removeSensor(channel->uuid());
        retireChannel(channel);
    }
    // Deferred: the recorder's thread or a queued call may still hold a channel pointer that it
    // took before the sinks were detached.
    dropSensor(id);
    return true;
}

// Finds the sensor only if port and name show that it was made by createAnalogAuxSensor. The
// co-processor may have detected another sensor under the same id, and the AUX slots must leave
// that one alone.
SensorDevice *SensorDeviceManager::auxSensor(int port) const
{
    if (port != kAux1Port && port != kAux2Port)
        return nullptr;
    SensorDevice *sensor = m_sensors.value(static_cast<uint16_t>(port));
    if (!sensor || sensor->portType() != port || sensor->name() != kAuxSensorName)
        return nullptr;
    return sensor;
}

// As with auxSensor, type and name are checked besides the handle, because ids 512 and 513 may
// also belong to a detected sensor.
SensorDevice *SensorDeviceManager::calculationSensor(int sensorHandle) const
{
    if (sensorHandle < kFirstCalcHandle || sensorHandle > kLastCalcHandle)
        return nullptr;
    SensorDevice *sensor = m_sensors.value(static_cast<uint16_t>(sensorHandle));
    if (!sensor || sensor->portType() != kCalcPortType || sensor->name() != kCalculationSensorName)
        return nullptr;
    return sensor;
}

void SensorDeviceManager::auxConditioning(int port, int inputSignalType, int32_t out[3]) const
{
    const AnalogCalibration *c = m_calibration;
    const bool voltage = inputSignalType == kAuxVoltage;
    if (port == kAux1Port) {
        out[0] = voltage ? c->getFREMD1_U_Param1() : c->getFREMD1_I_Param1();
        out[1] = voltage ? c->getFREMD1_U_Param2() : c->getFREMD1_I_Param2();
        out[2] = voltage ? c->getFREMD1_U_Param3() : c->getFREMD1_I_Param3();
    } else {
        out[0] = voltage ? c->getFREMD2_U_Param1() : c->getFREMD2_I_Param1();
        out[1] = voltage ? c->getFREMD2_U_Param2() : c->getFREMD2_I_Param2();
        out[2] = voltage ? c->getFREMD2_U_Param3() : c->getFREMD2_I_Param3();
    }
}

namespace {
// The AUX record in the variant, when it names an AUX input.
bool auxRecord(const QVariant &variant, AuxChanelDataItem &item)
{
    return AuxChanelDataItem::fromVariant(variant, item)
           && (item.port == kAux1Port || item.port == kAux2Port);
}

// Accepts only handles 512 and 513 with the calculation port type. The slots rely on this when
// they narrow the handle to 16 bits and subtract 512 for the engine's index.
bool calculationRecord(const QVariant &variant, CalcChannelMetaData &item)
{
    return CalcChannelMetaData::fromVariant(variant, item) && item.sensorType == kCalcPortType
           && item.sensorHandle >= kFirstCalcHandle && item.sensorHandle <= kLastCalcHandle;
}
} // namespace

// Builds the whole description from the record, so storing it replaces every earlier setting. The
// conditioning values are looked up for the record's signal type and are not part of the record.
QJsonObject SensorDeviceManager::auxChannelConfig(const AuxChanelDataItem &item) const
{
    int32_t conditioning[3];
    auxConditioning(item.port, item.inputSignalType, conditioning);
    QJsonObject config;
    config.insert(QStringLiteral("minValue"), item.minRange);
    config.insert(QStringLiteral("maxValue"), item.maxRange);
    config.insert(QStringLiteral("fullScale"), inputs::fullScale(item.minRange, item.maxRange));
    config.insert(QStringLiteral("quantity"), UnitManager::quantityName(item.unit));
    config.insert(QStringLiteral("interval"), item.interval);
    config.insert(QStringLiteral("minInputSignal"), item.minInputSignal);
    config.insert(QStringLiteral("maxInputSignal"), item.maxInputSignal);
    config.insert(QStringLiteral("inputSignalType"), item.inputSignalType);
    config.insert(QStringLiteral("minSamplingPeriod"), 1000);
    config.insert(QStringLiteral("customUnit"), item.customUnit);
    config.insert(QStringLiteral("description"), item.name);
    config.insert(QStringLiteral("IOENable"), item.IOEnable);
    config.insert(QStringLiteral("conditioning0"), conditioning[0]);
    config.insert(QStringLiteral("conditioning1"), conditioning[1]);
    config.insert(QStringLiteral("conditioning2"), conditioning[2]);
    return config;
}

ChannelAnalogAux *SensorDeviceManager::followAuxRecord(const AuxChanelDataItem &item)
{
    // The channel comes only with the co-processor's list and is made from what its sensor
    // keeps: a setting changed after the switch-on, while that list is on its way, would
    // otherwise be lost to the switch-on's.
    if (SensorDevice *sensor = auxSensor(item.port))
        sensor->setChannelConfig(0, auxChannelConfig(item));
    // Null until the channel list has arrived. Callers can then simply return, because the setting
    // is already in the sensor's description.
    return qobject_cast<ChannelAnalogAux *>(m_channelsManager->channelByUuid(item.channelId));
}

// Registers an AUX input and asks the co-processor to enable it. A second call for the same port
// retires the earlier sensor and starts again, with a new channel to come.
void SensorDeviceManager::createAnalogAuxSensor(QVariant auxChannelData)
{
    AuxChanelDataItem item;
    if (!auxRecord(auxChannelData, item))
        return;
    const auto port = static_cast<uint16_t>(item.port);
    // A sensor the co-processor detected under this id is not ours to replace.
    if (m_sensors.contains(port) && !auxSensor(port))
        return;
    const bool replaced = retireSensor(port);

    auto *sensor = new SensorDevice(this);
    sensor->setPortType(static_cast<uint8_t>(port));
    sensor->setName(kAuxSensorName);
    sensor->setChannelConfig(0, auxChannelConfig(item));
    insertSensor(static_cast<uint16_t>(port), sensor);
    // A fresh sensor has no channel yet, so the count changes only when an earlier one was
    // retired.
    if (replaced)
        publishActiveCount();

    // The channel follows when the co-processor confirms the input with its channel list.
    QByteArray payload;
    // Same layout as the reply to a descriptor: id, one channel, no groups, then the channel's
    // three values, the first being the signal type, 18 bytes in all.
    writeLe<uint16_t>(payload, port);
    writeLe<uint16_t>(payload, 1);
    writeLe<uint16_t>(payload, 0);
    writeLe<int32_t>(payload, item.inputSignalType);
    writeLe<int32_t>(payload, 0);
    writeLe<int32_t>(payload, 0);
    send(kSensorConfiguration, payload);
}

void SensorDeviceManager::removeAnalogAuxSensor(QVariant auxChannelData)
{
    AuxChanelDataItem item;
    // Without an AUX sensor on the port nothing is sent, so a detected sensor that holds the id is
    // not switched off.
    if (!auxRecord(auxChannelData, item) || !auxSensor(item.port))
        return;
    retireSensor(static_cast<uint16_t>(item.port));
    QByteArray payload;
    writeLe<uint16_t>(payload, static_cast<uint16_t>(item.port));
    send(kAuxRemoved, payload);
    publishActiveCount();
}

// Tells the co-processor the new signal type and then applies it here. The message goes out even
// if the channel does not exist yet.
void SensorDeviceManager::analogAuxInputSignalUpdated(QVariant auxChannelData)
{
    AuxChanelDataItem item;
    if (!auxRecord(auxChannelData, item))
        return;
    QByteArray payload;
    writeLe<uint16_t>(payload, static_cast<uint16_t>(item.port));
    writeLe<uint16_t>(payload, static_cast<uint16_t>(item.inputSignalType));
    send(kAuxSignalType, payload);
    ChannelAnalogAux *channel = followAuxRecord(item);
    if (!channel)
        return;
    int32_t conditioning[3];
    auxConditioning(item.port, item.inputSignalType, conditioning);
    // Each signal type has its own conditioning set, so the values change along with the type;
    // keeping the old ones would scale the new signal with the wrong calibration.
    channel->setConditioning(conditioning[0], conditioning[1], conditioning[2]);
    channel->setInputRange(item.inputSignalType, item.minInputSignal, item.maxInputSignal);
}

void SensorDeviceManager::analogAuxChannelDescriptionUpdated(QVariant auxChannelData)
{
    AuxChanelDataItem item;
    if (!auxRecord(auxChannelData, item))
        return;
    // The whole record is stored with the sensor, but only the description is applied to the live
    // channel.
    if (ChannelAnalogAux *channel = followAuxRecord(item))
        channel->setDescription(item.name);
}

void SensorDeviceManager::analogAuxChannelUnitUpdated(QVariant auxChannelData)
{
    AuxChanelDataItem item;
    if (!auxRecord(auxChannelData, item))
        return;
    if (ChannelAnalogAux *channel = followAuxRecord(item))
        channel->setUnitQuantity(item.unit, item.customUnit);
}

void SensorDeviceManager::analogAuxChannelRangeUpdated(QVariant auxChannelData)
{
    AuxChanelDataItem item;
    if (!auxRecord(auxChannelData, item))
        return;
    ChannelAnalogAux *channel = followAuxRecord(item);
    if (!channel)
        return;
    channel->setRange(item.minRange, item.maxRange);
    // The full scale is derived from the two limits and has to follow whenever they change.
    channel->setFullScale(inputs::fullScale(item.minRange, item.maxRange));
}

// Applies description, unit, range and signal settings to the live channel in one go. Unlike
// analogAuxInputSignalUpdated it sends nothing to the co-processor.
void SensorDeviceManager::analogAuxChannelUpdated(QVariant auxChannelData)
{
    AuxChanelDataItem item;
    if (!auxRecord(auxChannelData, item))
        return;
    ChannelAnalogAux *channel = followAuxRecord(item);
    if (!channel)
        return;
    channel->setDescription(item.name);
    channel->setUnitQuantity(item.unit, item.customUnit);
    channel->setRange(item.minRange, item.maxRange);
    channel->setFullScale(inputs::fullScale(item.minRange, item.maxRange));
    int32_t conditioning[3];
    auxConditioning(item.port, item.inputSignalType, conditioning);
    channel->setConditioning(conditioning[0], conditioning[1], conditioning[2]);
    channel->setInputRange(item.inputSignalType, item.minInputSignal, item.maxInputSignal);
}

// Writes one calibration value and hands the complete set it belongs to on to the channels
// concerned, so that a change takes effect without creating them again.
void SensorDeviceManager::analogActiveConditioningParametersUpdated(int channelType,
                                                                    int paramIndex,
                                                                    int paramValue)
{
    using Setter = void (AnalogCalibration::*)(qint32);
    struct Set
    {
        Setter p[3];
        const char *name;
        int port;
        bool voltage;
    };
    AnalogCalibration *c = m_calibration;
    static const Set sets[5] = {
        {{&AnalogCalibration::setODUParam0, &AnalogCalibration::setODUParam1,
          &AnalogCalibration::setODUParam2}, "INA", 0, false},
        {{&AnalogCalibration::setFREMD1_U_Param1, &AnalogCalibration::setFREMD1_U_Param2,
          &AnalogCalibration::setFREMD1_U_Param3}, "AUX-1", kAux1Port, true},
        {{&AnalogCalibration::setFREMD2_U_Param1, &AnalogCalibration::setFREMD2_U_Param2,
          &AnalogCalibration::setFREMD2_U_Param3}, "AUX-2", kAux2Port, true},
        {{&AnalogCalibration::setFREMD1_I_Param1, &AnalogCalibration::setFREMD1_I_Param2,
          &AnalogCalibration::setFREMD1_I_Param3}, "AUX-1", kAux1Port, false},
        {{&AnalogCalibration::setFREMD2_I_Param1, &AnalogCalibration::setFREMD2_I_Param2,
          &AnalogCalibration::setFREMD2_I_Param3}, "AUX-2", kAux2Port, false},
    };
    if (channelType < 0 || channelType > 4)
        return;
    const Set &set = sets[channelType];
    // Taken out of the table first: GCC 12's -fsanitize=undefined miscompiles a call through
    // an indexed table entry.
    const auto setter = set.p[paramIndex == 0 ? 0 : paramIndex == 1 ? 1 : 2];
    (c->*setter)(paramValue);

    // A channel takes its three values together, so the two unchanged ones are read back along
    // with the new one.
    int32_t p[3];
    if (channelType == 0) {
        p[0] = c->getODUParam0();
        p[1] = c->getODUParam1();
        p[2] = c->getODUParam2();
    } else {
        // The changed set goes to the channel whatever signal type it has at the moment.
        auxConditioning(set.port, set.voltage ? kAuxVoltage : 0, p);
    }
    // The name is matched as a part, so "INA" covers INA-1 as well as INA-1T. The casts below then
    // leave out channels of another class.
    const QLatin1String name(set.name);
    for (AbstractChannel *channel : m_channelsManager->allChannels()) {
        if (!channel->name().contains(name))
            continue;
        if (channelType == 0) {
            if (auto *analog = qobject_cast<ChannelAnalog *>(channel))
                analog->setConditioning(p[0], p[1], p[2]);
        } else if (auto *aux = qobject_cast<ChannelAnalogAux *>(channel)) {
            aux->setConditioning(p[0], p[1], p[2]);
        }
    }
}

// Creates sensor, channel and expression in one step, since no channel list from the co-processor
// follows for a calculation. An existing calculation under the same handle is replaced.
void SensorDeviceManager::createCalculationChannel(QVariant calculationChannelData, bool inErr)
{
    CalcChannelMetaData item;
    if (!calculationRecord(calculationChannelData, item))
        return;
    const auto handle = static_cast<uint16_t>(item.sensorHandle);
    if (m_sensors.contains(handle) && !calculationSensor(handle))
        return;
    const int index = item.sensorHandle - kFirstCalcHandle;
    // The old expression goes together with its channel, before the new one takes over the index.
    if (retireSensor(handle))
        m_calculationManager->removeChannel(index);

    auto *sensor = new SensorDevice(this);
    sensor->setPortType(static_cast<uint8_t>(item.sensorType));
    sensor->setName(kCalculationSensorName);
    QJsonObject config;
    config.insert(QStringLiteral("minValue"), item.minRange);
    config.insert(QStringLiteral("maxValue"), item.maxRange);
    // Here the full scale is the upper limit itself, not derived from both limits as for AUX
    // inputs.
    config.insert(QStringLiteral("fullScale"), item.maxRange);
    config.insert(QStringLiteral("quantity"), UnitManager::quantityName(item.quantity));
    config.insert(QStringLiteral("minSamplingPeriod"), item.minSamplingPeriod);
    config.insert(QStringLiteral("customUnit"), item.customUnit);
    config.insert(QStringLiteral("description"), item.name);
    config.insert(QStringLiteral("IOENable"), item.IOEnable);
    // The description has to be in place first, because the channel is made from what its sensor
    // keeps.
    sensor->setChannelConfig(0, config);
    insertSensor(static_cast<uint16_t>(handle), sensor);

    ChannelCalculation *channel = sensor->createChannelCalculation(0);
    channel->setName(channelName(sensor->portType(), handle, 0));
    if (inErr)
        channel->setInErr(true);
    // The channel is registered before the engine gets the formula: a refusal reported while it is
    // being added is looked up in the register by uuid and would otherwise find nothing.
    m_channelsManager->appendChannel(channel);

    // The channel has just been created, so the id that came with the record cannot be its own;
    // the engine has to report and feed under the new one.
    item.id = channel->uuid();
    m_calculationManager->addExpression(index, item);

    emit onAddingNewChannel(channel->uuid());
    publishActiveCount();
    emit onCalcChannelIDChanged(index, channel->uuid());
}

// Restarts a calculation on its existing channel, which keeps its uuid, name and place in the
// lists. Without a calculation sensor for the handle nothing happens.
void SensorDeviceManager::restartCalculationChannel(QVariant calculationChannelData)
{
    CalcChannelMetaData item;
    if (!calculationRecord(calculationChannelData, item))
        return;
    SensorDevice *sensor = calculationSensor(item.sensorHandle);
    if (!sensor)
        return;
    // The channel is reset before the engine restarts, so that an error the engine reports on
    // restarting (a formula it refuses) stays on the channel.
    for (AbstractChannel *channel : sensor->channels()) {
        channel->setRangeMin(item.minRange);
        channel->setRangeMax(item.maxRange);
        channel->setFullScale(item.maxRange);
        channel->setSamplingPeriod(item.minSamplingPeriod);
        channel->clearMinMax();
        channel->setInErr(false);
        // The engine gets the uuid of the live channel, whatever id the record carried.
        item.id = channel->uuid();
    }
    m_calculationManager->restartChannel(item.sensorHandle - kFirstCalcHandle, item);
}

void SensorDeviceManager::removeCalculationChannel(int sensorHandle)
{
    if (!calculationSensor(sensorHandle))
        return;
    retireSensor(static_cast<uint16_t>(sensorHandle));
    m_calculationManager->removeChannel(sensorHandle - kFirstCalcHandle);
    publishActiveCount();
}

// Marks the error on both sides, in the engine by id and in the register by channel. It serves
// direct calls as well as the engine's refusal signal.
void SensorDeviceManager::setCalculationChannelInErr(QUuid id)
{
    m_calculationManager->setChannelInErr(id);
    m_channelsManager->setChannelInErr(m_channelsManager->channelByUuid(id));
}

void SensorDeviceManager::calculationChannelDescriptionUpdated(QUuid chId, QString newDescription)
{
    if (AbstractChannel *channel = m_channelsManager->channelByUuid(chId))
        channel->setDescription(newDescription);
}

void SensorDeviceManager::resetCalculationChannelsTime()
{
    m_calculationManager->resetTime();
}

void SensorDeviceManager::updateVADCChannel(QVariant data)
{
    VADCChannelDataItem item;
    if (!VADCChannelDataItem::fromVariant(data, item))
        return;
    AbstractChannel *channel = m_channelsManager->channelByUuid(item.channelId);
    if (!channel)
        return;
    channel->setDescription(item.channelName);
    channel->setRangeMin(item.minRange);
    channel->setRangeMax(item.maxRange);
    channel->setFullScale(inputs::fullScale(item.minRange, item.maxRange));
    channel->setVadcInputSignal(item.signalConfigured);
    channel->setUnitQuantity(item.unit, item.customUnit);
    // The recorded extremes belong to the old range and unit, so they are dropped after the new
    // settings are in.
    channel->clearMinMax();
    channel->resetMinMax();
}

// Sends the register's current totals instead of differences, so it has to run after the register
// has changed, and an extra call merely repeats the figures.
void SensorDeviceManager::publishActiveCount()
{
    emit sendActiveChannelNumber(m_channelsManager->numberOfActiveChannels(),
                                 m_channelsManager->fastChannelCount());
}

// True as well when no channel is active.
bool SensorDeviceManager::allChannelsInErr() const
{
    for (const AbstractChannel *channel : m_channelsManager->activeChannels()) {
        if (!channel->isInErr())
            return false;
    }
    return true;
}

// Searches the sensors for the channel, because the message addresses the sensor id and not the
// channel. The first match ends the search, and an unknown uuid sends nothing.
void SensorDeviceManager::setCanSensorLed(QUuid channelId, bool state)
{
    for (auto it = m_sensors.constBegin(); it != m_sensors.constEnd(); ++it) {
        for (const AbstractChannel *channel : it.value()->channels()) {
            if (channel->uuid() != channelId)
                continue;
            QByteArray payload;
            writeLe<int16_t>(payload, static_cast<int16_t>(it.key()));
            writeLe<int16_t>(payload, state ? 1 : 0);
            send(kCanSensorLed, payload);
            return;
        }
    }
}

void SensorDeviceManager::updateGlobalUnit()
{
    m_channelsManager->updateDecimalPlaces();
}

void SensorDeviceManager::updateDisplayFilter()
{
    m_channelsManager->updateDisplayFilter();
}


} // namespace managers
