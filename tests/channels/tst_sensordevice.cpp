/*
 * Checks SensorDevice on its own, without a manager: the identity fields, the configurations and
 * CAN message ids kept per index, and the lookup of channels by index. Channels are created
 * through the device and then deleted from outside, so the tests show that the lookup follows the
 * channels' lifetime.
 */
#include "channels/AbstractChannel.h"
#include "channels/ChannelVelmor.h"
#include "channels/SensorDevice.h"

#include <QJsonObject>
#include <QtTest>

class TestSensorDevice : public QObject
{
    Q_OBJECT
private slots:
    void identityAndMaps();
    void channelsByIndex();
};

void TestSensorDevice::identityAndMaps()
{
    SensorDevice device;
    QCOMPARE(device.serialNumber(), 0u);
    device.setName("TRPA0400");
    device.setSerialNumber(123456);
    device.setPortType(7);
    device.setNodeId(12);
    QCOMPARE(device.name(), QString("TRPA0400"));
    QCOMPARE(device.serialNumber(), 123456u);
    QCOMPARE(device.portType(), uint8_t(7));
    QCOMPARE(device.nodeId(), 12u);

    QVERIFY(device.channelConfig(0).isNull());
    device.setChannelConfig(0, QJsonObject{{"quantity", "pressure"}});
    // A second call for index 0 replaces the whole object: the check below finds temperature,
    // while index 1, which was not set, still reads null.
    device.setChannelConfig(0, QJsonObject{{"quantity", "temperature"}});
    QCOMPARE(device.channelConfig(0).toObject().value("quantity").toString(),
             QString("temperature"));
    QVERIFY(device.channelConfig(1).isNull());

    QCOMPARE(device.canMessageId(3), 0);
    device.setCanMessageId(3, 0x181);
    QCOMPARE(device.canMessageId(3), 0x181);
}

// The per-block lookup by channel index: low indices from the sensor's own table, others from
// its map; a channel that goes leaves no entry behind, and never clears its successor's.
void TestSensorDevice::channelsByIndex()
{
    SensorDevice device;
    for (int index : {0, 1, 15, 16, 40})
        device.setChannelConfig(index, QJsonObject{{"quantity", "pressure"}});
    AbstractChannel *c0 = device.createChannelVelmor(0);
    AbstractChannel *c15 = device.createChannelVelmor(15);
    AbstractChannel *c16 = device.createChannelVelmor(16);
    AbstractChannel *c40 = device.createChannelVelmor(40);
    QCOMPARE(device.channel(0), c0);
    QCOMPARE(device.channel(15), c15);
    QCOMPARE(device.channel(16), c16);
    QCOMPARE(device.channel(40), c40);
    // Index 1 has a configuration but no channel, so it reads null too: configuring an index does
    // not create its channel.
    for (int absent : {-1, 1, 14, 17, 65535})
        QCOMPARE(device.channel(absent), static_cast<AbstractChannel *>(nullptr));

    delete c15;
    delete c40;
    QCOMPARE(device.channel(15), static_cast<AbstractChannel *>(nullptr));
    QCOMPARE(device.channel(40), static_cast<AbstractChannel *>(nullptr));
    // Five indices were configured and four channels made. Deleting 15 and 40 leaves 0 and 16, so
    // the count follows live channels, not configurations.
    QCOMPARE(device.channelCount(), 2);

    AbstractChannel *replacement = device.createChannelVelmor(0);
    QCOMPARE(device.channel(0), replacement);
    delete c0; // the replaced one goes later: the new entry stays
    QCOMPARE(device.channel(0), replacement);
}

QTEST_GUILESS_MAIN(TestSensorDevice)
#include "tst_sensordevice.moc"
