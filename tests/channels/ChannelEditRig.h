/*
 * Sets up a working sensor layer in memory and connects it to a simulated co-processor. Sensors
 * come in as descriptor and channel-list messages through plug(), calculated channels as records
 * through calc(); frames the manager sends go to the simulator and are counted. Tests take rows(),
 * change the copy and hand it back through applyChannelEdits(). The manager refers to the
 * simulator through its frame sender, which fixes the order of teardown.
 */
#pragma once

// A channel list as the sensor layer builds it, for the channel edit and sensor information
// tests: INA-4, INA-4T, CAN-1, CAN-1T, CAN-2, CALC-1, CALC-2 (INA-4 inactive), with the frames to
// the co-processor handed to the simulated co-processor, whose LED states the tests read.

#include "SensorMessages.h"
#include "TestDeviceRoot.h"
#include "channels/AbstractChannel.h"
#include "inputs/CalcChannelMetaData.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "device/DeviceInformationHandle.h"
#include "device/PersistentSettings.h"
#include "platform/SimulatedSensors.h"

#include <memory>

// The record of a calculated channel (CH1+CH2, -10 to 10 bar, active) as the configuration
// hands it to the sensor layer.
inline QVariant calcRecord(int handle, const QString &name)
{
    CalcChannelMetaData calc;
    calc.sensorType = 7;
    calc.sensorHandle = handle;
    calc.name = name;
    calc.formula = QStringLiteral("CH1+CH2");
    calc.minRange = -10.0;
    calc.maxRange = 10.0;
    calc.minSamplingPeriod = 1000;
    calc.quantity = 2;
    calc.IOEnable = true;
    return calc.toVariant();
}

class ChannelEditRig
{
public:
    ChannelEditRig()
        : m_root(new TestDeviceRoot)
    {
        m_root->installData("sensor_table.json", SensorTable::kDevicePath);
        // The callback does nothing, so whatever the simulator hands out is dropped; the sensors
        // of the rig come from plug() alone.
        m_sim = std::make_unique<platform::SimulatedSensors>([](uint16_t, const QByteArray &) {});
        m_manager = std::make_unique<managers::SensorDeviceManager>();
        // The sender captures this and uses m_sim, so the simulator has to exist for as long as
        // the manager may send. QByteArray copies the bytes, so the caller's buffer is not kept.
        m_manager->setFrameSender([this](int id, int size, const void *p) {
            const QByteArray bytes(static_cast<const char *>(p), size);
            ++m_sent;
            m_sim->onHostFrame(uint16_t(id), bytes);
            return 0;
        });
        // The number of ids decides the number of channels: {0, 0} gives INA-4 and INA-4T, {0x181,
        // 0x182} gives CAN-1 and CAN-1T, {0x1a0} only CAN-2.
        plug(0, 0, "TRPA0060", 1001, {0, 0}, 0);
        plug(256, 6, "TRCP-0060-00", 20001, {0x181, 0x182}, 7);
        plug(257, 6, "TRCT-0200-00", 20002, {0x1a0}, 0x2f);
        calc(512, "CALC-1");
        calc(513, "CALC-2");
        // Position 0 is INA-4, plugged first. The flag is cleared on the channel itself, then the
        // unedited rows go through the edit path once.
        list()->allChannels().at(0)->setIoEnabled(false);
        list()->applyChannelEdits(rows());
    }
    // The manager goes first because its sender still points at the simulator. The two singletons
    // are deleted so that the next rig does not inherit them, and the device root, a member,
    // outlasts them all.
    ~ChannelEditRig()
    {
        m_manager.reset();
        m_sim.reset();
        delete managers::PersistentSettings::existingInstance();
        delete managers::DeviceInformationHandle::existingInstance();
    }

    managers::ChannelsManager *list() const { return m_manager->channelsManager(); }
    managers::SensorDeviceManager *sensors() const { return m_manager.get(); }
    platform::SimulatedSensors *simulator() const { return m_sim.get(); }
    // Counts from construction on and is not reset after the set-up, so compare with a value taken
    // before the action under test.
    int framesSent() const { return m_sent; }

    std::vector<ChannelInfo> rows() const
    {
        std::vector<ChannelInfo> out;
        list()->channelInfos(out);
        return out;
    }

    // Both messages carry the same id: the descriptor introduces the sensor, then the list gives
    // it its channels.
    void plug(uint16_t id, uint16_t port, const QByteArray &part, uint32_t serial,
              QVector<uint16_t> canIds, uint32_t node)
    {
        QByteArray d = sensormessages::descriptor(id, port, part, serial);
        m_manager->onSensorDescriptorMessage(d.size(), d.data());
        QByteArray l = sensormessages::channelList(id, canIds, node);
        m_manager->onChannelsMessage(l.size(), l.data());
    }
    void unplug(uint16_t id)
    {
        QByteArray b;
        sensormessages::put<uint16_t>(b, id);
        m_manager->onSensorRemovedMessage(b.size(), b.data());
    }
    void calc(int handle, const QString &name)
    {
        m_manager->createCalculationChannel(calcRecord(handle, name), false);
    }

private:
    std::unique_ptr<TestDeviceRoot> m_root;
    std::unique_ptr<platform::SimulatedSensors> m_sim;
    std::unique_ptr<managers::SensorDeviceManager> m_manager;
    int m_sent = 0;
};
