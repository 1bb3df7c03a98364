#pragma once

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class AbstractChannel;
class ChannelAnalog;
class ChannelAnalogAux;
class ChannelCalculation;
class ChannelVelmor;

// One detected or configured sensor: its identity, the description of each of its channels and
// the channel objects, which are its Qt children.
class SensorDevice : public QObject
{
    Q_OBJECT
public:
    explicit SensorDevice(QObject *parent = nullptr);
    ~SensorDevice() override;

    void setName(const QString &v) { m_name = v; }
    QString name() const { return m_name; }
    void setDescription(const QString &v) { m_description = v; }
    QString description() const { return m_description; }
    void setSerialNumber(uint32_t v) { m_serialNumber = v; }
    uint32_t serialNumber() const { return m_serialNumber; }
    void setVendorId(uint32_t v) { m_vendorId = v; }
    uint32_t vendorId() const { return m_vendorId; }
    void setProductCode(uint32_t v) { m_productCode = v; }
    uint32_t productCode() const { return m_productCode; }
    void setRevisionNumber(uint32_t v) { m_revisionNumber = v; }
    uint32_t revisionNumber() const { return m_revisionNumber; }
    void setPortType(uint8_t v) { m_portType = v; }
    uint8_t portType() const { return m_portType; }
    void setSwVersion(uint8_t v) { m_swVersion = v; }
    uint8_t swVersion() const { return m_swVersion; }
    void setHwVersion(uint8_t v) { m_hwVersion = v; }
    uint8_t hwVersion() const { return m_hwVersion; }
    void setNodeId(uint32_t v) { m_nodeId = v; }
    uint32_t nodeId() const { return m_nodeId; }

    void setChannelConfig(int channelIndex, const QJsonValue &config);
    // A copy of the channel's description, or a null value when the index has none.
    QJsonValue channelConfig(int channelIndex) const;

    int channelCount() const;
    // The present channels in index order.
    QList<AbstractChannel *> channels() const;
    AbstractChannel *channel(int channelIndex) const;

    void setCanMessageId(int channelIndex, int32_t id);
    int32_t canMessageId(int channelIndex) const;

    ChannelAnalog *createChannelAnalog(int channelIndex);
    ChannelAnalogAux *createChannelAnalogAux(int channelIndex);
    ChannelCalculation *createChannelCalculation(int channelIndex);
    ChannelVelmor *createChannelVelmor(int channelIndex);

private:
    void storeChannel(int channelIndex, AbstractChannel *channel);

    QString m_name;
    QString m_description;
    uint32_t m_serialNumber = 0;
    uint32_t m_vendorId = 0;
    uint32_t m_productCode = 0;
    uint32_t m_revisionNumber = 0;
    uint8_t m_portType = 0;
    uint8_t m_swVersion = 0;
    uint8_t m_hwVersion = 0;
    uint32_t m_nodeId = 0;
    QMap<int, QJsonValue> m_channelConfig;
    // Guarded pointers: a channel deleted on its own leaves no dangling entry.
    QMap<int, QPointer<AbstractChannel>> m_channels;
    // The same pointers inline by index for the per-block lookup (indices below kFlatChannels):
    // one load from this object, no guard to read. A channel's destruction clears its entry.
    static constexpr int kFlatChannels = 16;
    AbstractChannel *m_channelByIndex[kFlatChannels] = {};
    QMap<int, int32_t> m_canMessageIds;
};
