#pragma once

#include "channels/ChannelsManager.h"
#include "channels/SensorTable.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

class AbstractChannel;
class AnalogCalibration;
class ChannelAnalogAux;
struct AuxChanelDataItem;
class CalculationChannelManager;
class SensorDevice;

namespace managers {

// Turns the co-processor's sensor messages into sensors and channels: answers each sensor
// descriptor with the sensor's configuration, creates the channels of each channel list,
// routes every sample block to its channel and removes sensors when they are unplugged (during
// a measurement only once it ends). Owns the channel list, the formula engine and the analog
// calibration parameters; they exist also without a sensor table (empty, and then no
// descriptor is answered).
//
// GUI thread only; holds no lock (the channels guard their own values).
class SensorDeviceManager : public QObject
{
    Q_OBJECT

public:
    // Sends one frame to the co-processor; the status is ignored.
    using FrameSender = std::function<int(int methodId, int size, const void *payload)>;
    // The measurement state; anything but 0 means a measurement is running.
    using MeasurementStateSource = std::function<int()>;

    static constexpr int kDescriptorSize = 36;
    static constexpr int kChannelListHeader = 8;
    static constexpr int kSampleHeader = 20;

    explicit SensorDeviceManager(QObject *parent = nullptr);
    ~SensorDeviceManager() override;

    ChannelsManager *channelsManager() const { return m_channelsManager; }
    CalculationChannelManager *calculationChannelManager() const { return m_calculationManager; }
    AnalogCalibration *analogCalibration() const { return m_calibration; }
    bool hasSensorTable() const { return m_table.isLoaded(); }
    QString tableVersion() const { return m_table.version(); }
    QMap<uint16_t, SensorDevice *> sensors() const { return m_sensors; }
    QList<uint16_t> removalQueue() const { return m_removalQueue; }

    static QString channelName(int portType, int sensorId, int channelIndex, int *number = nullptr);
    bool allChannelsInErr() const;
    void removeSensorsInErr();
    void setCanSensorLed(QUuid channelId, bool state);

    // Where frames go and where the measurement state comes from; by default the application
    // object and its measurement settings.
    void setFrameSender(FrameSender sender) { m_sender = std::move(sender); }
    void setMeasurementStateSource(MeasurementStateSource source) { m_stateSource = std::move(source); }

signals:
    void sendActiveChannelNumber(int activeChannels, int fastChannels);
    void sendAuxChannelId(int port, QUuid id);
    void removeSensor(QUuid id);
    void onAddingNewChannel(QUuid id);
    void onAddingNewChannelTemplateCompare();
    void onAllSensorsInErr();
    // A converter channel on input sensorIndex (its channel's number), named channelName.
    void onVADCChannel(int sensorIndex, QUuid id, int inputSignal, QString channelName);
    void onCalcChannelIDChanged(int chNumber, QUuid id);

public slots:
    void onSensorDescriptorMessage(int size, char *data);
    void onSensorRemovedMessage(int size, char *data);
    void onAuxChannelsMessage(int size, char *data);
    void onSampleMessage(int size, char *data);
    void onChannelsMessage(int size, char *data);
    void onConverterChannelsMessage(int size, char *data);
    void updateGlobalUnit();
    void updateDisplayFilter();

    // Configured inputs: AUX inputs, calculated channels and converter channel settings. Each
    // takes the configuration screens' record in a QVariant; a variant holding another type, or
    // a record naming no AUX input (port 4 or 5) or calculated channel (512 or 513), is refused.
    void createAnalogAuxSensor(QVariant auxChannelData);
    void removeAnalogAuxSensor(QVariant auxChannelData);
    void analogAuxInputSignalUpdated(QVariant auxChannelData);
    void analogAuxChannelDescriptionUpdated(QVariant auxChannelData);
    void analogAuxChannelUnitUpdated(QVariant auxChannelData);
    void analogAuxChannelRangeUpdated(QVariant auxChannelData);
    void analogAuxChannelUpdated(QVariant auxChannelData);
    void analogActiveConditioningParametersUpdated(int channelType, int paramIndex, int paramValue);
    void createCalculationChannel(QVariant calculationChannelData, bool inErr);
    void restartCalculationChannel(QVariant calculationChannelData);
    void removeCalculationChannel(int sensorHandle);
    void setCalculationChannelInErr(QUuid id);
    void calculationChannelDescriptionUpdated(QUuid chId, QString newDescription);
    void resetCalculationChannelsTime();
    void updateVADCChannel(QVariant data);

private:
    enum class ListKind { Sensor, Converter, Aux };

    void handleChannelList(int size, const char *data, ListKind kind);
    // Takes a channel out of the list and detaches the recorder, the chart and the formula
    // engine from it; the object itself goes later with its sensor (or by deleteLater).
    void retireChannel(AbstractChannel *channel);
    void dropSensor(uint16_t id);
    // The map of present sensors and its flat index change only through these two.
    void insertSensor(uint16_t id, SensorDevice *sensor);
    SensorDevice *takeSensor(uint16_t id);
    // The present sensor with the id, or null: a flat table for the per-block lookup.
    SensorDevice *sensorById(uint16_t id) const
    {
        return id < kFlatSensorIds ? m_sensorById[id] : m_sensors.value(id);
    }
    // Takes a configured sensor's channels out of the list (removeSensor for each, sinks
    // detached), erases it from the map and deletes it later; false when there was none.
    bool retireSensor(uint16_t id);
    // The AUX input's sensor in the map (port 4 or 5), or null.
    SensorDevice *auxSensor(int port) const;
    SensorDevice *calculationSensor(int sensorHandle) const;
    void auxConditioning(int port, int inputSignalType, int32_t out[3]) const;
    // What the AUX channel is made from: the input's record with its conditioning.
    QJsonObject auxChannelConfig(const AuxChanelDataItem &item) const;
    // Keeps the record as what the input's sensor makes its channel from; the channel the
    // record names, or null.
    ChannelAnalogAux *followAuxRecord(const AuxChanelDataItem &item);
    void publishActiveCount();
    int measurementState() const;
    int send(int methodId, const QByteArray &payload) const;

    SensorTable m_table;
    QMap<uint16_t, SensorDevice *> m_sensors;
    // Sensor ids of INA inputs, AUX inputs, CAN sensors and calculated channels all lie below.
    static constexpr uint16_t kFlatSensorIds = 1024;
    std::vector<SensorDevice *> m_sensorById = std::vector<SensorDevice *>(kFlatSensorIds, nullptr);
    ChannelsManager *m_channelsManager = nullptr;
    CalculationChannelManager *m_calculationManager = nullptr;
    AnalogCalibration *m_calibration = nullptr;
    QList<uint16_t> m_removalQueue;
    // Descriptors of sensors plugged back while their unplugged predecessor waits in the
    // removal queue: answered once that one is gone, so the recording keeps its channels.
    QMap<uint16_t, QByteArray> m_pluggedBack;
    FrameSender m_sender;
    MeasurementStateSource m_stateSource;
};

} // namespace managers
