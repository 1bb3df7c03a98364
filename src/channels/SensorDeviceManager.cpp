#include "channels/SensorDeviceManager.h"

#include "channels/AbstractChannel.h"
#include "channels/AnalogCalibration.h"
#include "channels/CalculationChannelManager.h"
#include "channels/ChannelAnalog.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelVelmor.h"
#include "channels/SensorDevice.h"
#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "device/Cm33Frame.h"
#include "inputs/AnalogHandling.h"
#include "measurement/MeasurementSettings.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <cstring>

namespace managers {

namespace {
constexpr int kSensorConfiguration = cm33::SensorConfiguration;
constexpr int kCanSensorConfiguration = cm33::CanSensorConfiguration;
constexpr int kCanSensorLed = cm33::CanSensorLed;

constexpr uint16_t kLastInternalSensor = 255;
const QString kConverterPartNumber = QStringLiteral("TRVM4417");

template <typename T>
T readLe(const char *data, int offset)
{
    T v;
    std::memcpy(&v, data + offset, sizeof(T));
    return v;
}

template <typename T>
void writeLe(QByteArray &out, T v)
{
    out.append(reinterpret_cast<const char *>(&v), sizeof(T));
}

int32_t configInt(const QJsonValue &v)
{
    const double d = v.toDouble(0.0);
    if (!std::isfinite(d) || d > 2147483647.0 || d < -2147483648.0)
        return 0;
    return static_cast<int32_t>(d);
}

int converterClass(const AbstractChannel *channel)
{
    const QString q = channel->quantityName();
    if (q == QLatin1String("voltage"))
        return 1;
    if (q == QLatin1String("frequency"))
        return 0;
    if (q == QLatin1String("current")) {
        const double fs = channel->fullScale();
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
}

SensorDeviceManager::~SensorDeviceManager() = default;

int SensorDeviceManager::measurementState() const
{
    if (m_stateSource)
        return m_stateSource();
    auto *app = QtApplicationManager::fromObject(parent());
    GuiManager *gui = app ? app->guiManager() : nullptr;
    MeasurementSettings *measurement = gui ? gui->measurementHandling() : nullptr;
    return measurement ? measurement->measurementState() : 0;
}

int SensorDeviceManager::send(int methodId, const QByteArray &payload) const
{
    if (m_sender)
        return m_sender(methodId, payload.size(), payload.constData());
    if (auto *app = QtApplicationManager::fromObject(parent()))
        return app->sendDataToCM33(methodId, payload.size(), payload.constData());
    return -1;
}

QString SensorDeviceManager::channelName(int portType, int sensorId, int channelIndex, int *number)
{
    const QString suffix = channelIndex == 1 ? QStringLiteral("T") : QString();
    int n = 0;
    QString name;
    if (portType >= 0 && portType <= 3) {
        n = 4 - sensorId;
        name = QStringLiteral("INA-") + QString::number(n) + suffix;
    } else if (portType == 4) {
        name = QStringLiteral("AUX-2");
    } else if (portType == 5) {
        name = QStringLiteral("AUX-1");
    } else if (portType == 6) {
        n = sensorId - 255;
        name = QStringLiteral("CAN-") + QString::number(n) + suffix;
    } else if (portType == 7) {
        n = sensorId - 511;
        name = QStringLiteral("CALC-") + QString::number(n);
    }
    if (number && (portType <= 3 || portType == 6 || portType == 7) && portType >= 0)
        *number = n;
    return name;
}

void SensorDeviceManager::onSensorDescriptorMessage(int size, char *data)
{
    if (size != kDescriptorSize || !data)
        return;
    const auto id = readLe<uint16_t>(data, 0);
    if (m_sensors.contains(id) || !m_table.isLoaded())
        return;
    const auto portType = static_cast<uint8_t>(data[2]);
    const QString part = SensorTable::partNumber(QByteArray(data + 4, 12), id);

    QJsonObject entry;
    if (!m_table.entry(part, id, entry)) {
        if (m_table.sensors().contains(part) || part != kConverterPartNumber)
            return;
        entry = AnalogHandling::createVADCSensorDescriptor();
        if (!SensorTable::isUsableEntry(entry, id))
            return;
    }
    const QVector<SensorTable::ConfigGroup> groups = SensorTable::configGroups(entry);
    const QJsonArray channels = entry.value(QLatin1String("channels")).toArray();
    const int replySize = 6 + 12 * (groups.size() + channels.size());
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
        if (id <= kLastInternalSensor) {
            channel.insert(QStringLiteral("conditioning0"), m_calibration->getODUParam0());
            channel.insert(QStringLiteral("conditioning1"), m_calibration->getODUParam1());
            channel.insert(QStringLiteral("conditioning2"), m_calibration->getODUParam2());
        }
        sensor->setChannelConfig(i, channel);
        const QJsonArray config = channel.value(QLatin1String("config")).toArray();
        for (int k = 0; k < 3; ++k)
            writeLe<int32_t>(reply, k < config.size() ? configInt(config.at(k)) : 0);
    }
    m_sensors.insert(id, sensor);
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

void SensorDeviceManager::handleChannelList(int size, const char *data, ListKind kind)
{
    if (!data || size < kChannelListHeader)
        return;
    const auto id = readLe<uint16_t>(data, 0);
    const int n = readLe<uint16_t>(data, 2);
    if (size != kChannelListHeader + 2 * n)
        return;
    SensorDevice *sensor = m_sensors.value(id);
    if (!sensor)
        return;

    // A repeated list replaces the sensor's channels: the earlier ones leave the register
    // before they are deleted, so no deleted channel stays listed.
    for (AbstractChannel *old : sensor->channels()) {
        emit removeSensor(old->uuid());
        retireChannel(old);
        old->deleteLater();
    }

    if (kind == ListKind::Sensor)
        sensor->setNodeId(readLe<uint32_t>(data, 4));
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
        m_channelsManager->appendChannel(channel);
        if (kind == ListKind::Aux) {
            emit sendAuxChannelId(sensor->portType(), channel->uuid());
        } else if (converter) {
            channel->setVadcChannel(true);
            const int signalClass = kind == ListKind::Converter ? 4 : converterClass(channel);
            channel->setVadcSignalClass(signalClass);
            emit onVADCChannel(number, channel->uuid(), signalClass);
        }
        emit onAddingNewChannel(channel->uuid());
    }
    if (kind != ListKind::Aux)
        emit onAddingNewChannelTemplateCompare();
    publishActiveCount();
}

void SensorDeviceManager::onSampleMessage(int size, char *data)
{
    if (!data || size < kSampleHeader)
        return;
    const auto byteCount = readLe<uint16_t>(data, 18);
    if (size != kSampleHeader + byteCount)
        return;
    SensorDevice *sensor = m_sensors.value(readLe<uint16_t>(data, 0));
    if (!sensor)
        return;
    AbstractChannel *channel = sensor->channel(readLe<uint16_t>(data, 2));
    if (!channel)
        return;
    channel->processSampleBlock(readLe<uint64_t>(data, 4), readLe<uint32_t>(data, 12),
                                readLe<uint16_t>(data, 16), byteCount, data + kSampleHeader);
}

void SensorDeviceManager::onSensorRemovedMessage(int size, char *data)
{
    if (size != 2 || !data)
        return;
    const auto id = readLe<uint16_t>(data, 0);
    SensorDevice *sensor = m_sensors.value(id);
    if (!sensor)
        return;
    const bool measuring = measurementState() != 0;
    for (AbstractChannel *channel : sensor->channels()) {
        if (measuring)
            m_channelsManager->setChannelInErr(channel);
        else
            retireChannel(channel);
        emit removeSensor(channel->uuid());
    }
    if (measuring) {
        m_removalQueue.append(id);
    } else {
        dropSensor(id);
        publishActiveCount();
    }
    if (allChannelsInErr())
        emit onAllSensorsInErr();
}

void SensorDeviceManager::removeSensorsInErr()
{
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
    m_removalQueue.clear();
    publishActiveCount();
}

void SensorDeviceManager::retireChannel(AbstractChannel *channel)
{
    m_channelsManager->removeChannel(channel);
    channel->setRecorder(nullptr);
    channel->setChartSink(nullptr);
    channel->setCalcFeedEnabled(false);
    channel->setCalcSink(nullptr);
}

void SensorDeviceManager::dropSensor(uint16_t id)
{
    if (SensorDevice *sensor = m_sensors.take(id))
        sensor->deleteLater();
}

void SensorDeviceManager::publishActiveCount()
{
    emit sendActiveChannelNumber(m_channelsManager->numberOfActiveChannels(),
                                 m_channelsManager->fastChannelCount());
}

bool SensorDeviceManager::allChannelsInErr() const
{
    for (const AbstractChannel *channel : m_channelsManager->activeChannels()) {
        if (!channel->isInErr())
            return false;
    }
    return true;
}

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

void SensorDeviceManager::analogActiveConditioningParametersUpdated(int, int, int) {}
void SensorDeviceManager::resetCalculationChannelsTime() {}
void SensorDeviceManager::createAnalogAuxSensor(QVariant) {}
void SensorDeviceManager::removeAnalogAuxSensor(QVariant) {}
void SensorDeviceManager::analogAuxInputSignalUpdated(QVariant) {}
void SensorDeviceManager::analogAuxChannelDescriptionUpdated(QVariant) {}
void SensorDeviceManager::analogAuxChannelUnitUpdated(QVariant) {}
void SensorDeviceManager::analogAuxChannelRangeUpdated(QVariant) {}
void SensorDeviceManager::analogAuxChannelUpdated(QVariant) {}
void SensorDeviceManager::updateVADCChannel(QVariant) {}
void SensorDeviceManager::createCalculationChannel(QVariant, bool) {}
void SensorDeviceManager::restartCalculationChannel(QVariant) {}
void SensorDeviceManager::removeCalculationChannel(int) {}
void SensorDeviceManager::setCalculationChannelInErr(QUuid) {}
void SensorDeviceManager::calculationChannelDescriptionUpdated(QUuid, QString) {}

} // namespace managers
