#include "channels/SensorDevice.h"

#include <QJsonObject>
#include <QtTest>

class TestSensorDevice : public QObject
{
    Q_OBJECT
private slots:
    void identityAndMaps();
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
    device.setChannelConfig(0, QJsonObject{{"quantity", "temperature"}});
    QCOMPARE(device.channelConfig(0).toObject().value("quantity").toString(),
             QString("temperature"));
    QVERIFY(device.channelConfig(1).isNull());

    QCOMPARE(device.canMessageId(3), 0);
    device.setCanMessageId(3, 0x181);
    QCOMPARE(device.canMessageId(3), 0x181);
}

QTEST_GUILESS_MAIN(TestSensorDevice)
#include "tst_sensordevice.moc"
