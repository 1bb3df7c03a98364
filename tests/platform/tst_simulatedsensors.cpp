#include "TestDeviceRoot.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDevice.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "platform/SimulatedSensors.h"

#include <QtTest>

using managers::SensorDeviceManager;
using platform::SimulatedSensors;

namespace {
// Hands the simulator's frames to the detection on the GUI thread, as the link's queued signal
// does, and the detection's frames back to the simulator.
struct Bench
{
    SensorDeviceManager manager;
    QObject guiContext;
    SimulatedSensors sensors;

    Bench()
        : sensors([this](uint16_t id, const QByteArray &payload) {
            QMetaObject::invokeMethod(&guiContext, [this, id, payload] {
                QByteArray copy = payload;
                dispatch(manager, id, copy);
            }, Qt::QueuedConnection);
        })
    {
        manager.setFrameSender([this](int id, int size, const void *p) {
            sensors.onHostFrame(uint16_t(id), QByteArray(static_cast<const char *>(p), size));
            return 0;
        });
    }

    static void dispatch(SensorDeviceManager &m, uint16_t id, QByteArray &p)
    {
        switch (id) {
        case 9: m.onSensorDescriptorMessage(p.size(), p.data()); break;
        case 11: m.onSensorRemovedMessage(p.size(), p.data()); break;
        case 16: m.onSampleMessage(p.size(), p.data()); break;
        case 37: m.onChannelsMessage(p.size(), p.data()); break;
        case 53: m.onConverterChannelsMessage(p.size(), p.data()); break;
        default: break;
        }
    }
};

QStringList values(ChannelsDataModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.data(model.index(r), ChannelsDataModel::InstantValueRole).toString();
    return out;
}
} // namespace

class TestSimulatedSensors : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_root.reset(new TestDeviceRoot);
        QVERIFY(m_root->installData("sensor_table.json", SensorTable::kDevicePath));
    }
    void cleanup() { m_root.reset(); }

    void defaultScenarioStreamsChangingValues()
    {
        Bench b;
        ChannelsDataModel model;
        model.setList(b.manager.channelsManager());
        b.sensors.start();
        QTRY_COMPARE(b.manager.channelsManager()->allChannels().size(), 9);
        QStringList names;
        for (auto *c : b.manager.channelsManager()->allChannels())
            names << c->name();
        QCOMPARE(names, QStringList({"INA-4", "INA-4T", "INA-3", "INA-3T", "INA-2", "INA-1",
                                     "CAN-1", "CAN-1T", "CAN-2"}));
        QTRY_VERIFY(!values(model).join("").contains("nan"));
        const QStringList first = values(model);
        QTest::qWait(1200);
        const QStringList later = values(model);
        int changed = 0;
        for (int i = 0; i < first.size(); ++i)
            changed += first[i] != later[i];
        QVERIFY2(changed >= 6, qPrintable(first.join('|') + " / " + later.join('|')));
    }

    void plugAndUnplugAtRunTime()
    {
        m_root->writeFile(SimulatedSensors::kScenarioPath,
                          R"({"sensors":[{"id":0,"port":0,"part":"TRTA0150","serial":5}]})");
        Bench b;
        b.sensors.start();
        QTRY_COMPARE(b.manager.channelsManager()->allChannels().size(), 1);
        QStringList lines;
        QCOMPARE(b.sensors.command({"plug", "0x100", "6", "TRCP-0060-00", "77"}, &lines),
                 QString("ok"));
        QCOMPARE(b.sensors.command({"plug", "256", "6", "TRCP-0060-00"}, &lines).left(5),
                 QString("error"));
        QTRY_COMPARE(b.manager.channelsManager()->allChannels().size(), 3);
        QCOMPARE(b.manager.channelsManager()->allChannels().at(1)->description(), QString("S/N 77"));
        QCOMPARE(b.sensors.command({"sensors"}, &lines), QString("ok"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(b.sensors.command({"unplug", "0"}, &lines), QString("ok"));
        QTRY_COMPARE(b.manager.channelsManager()->allChannels().size(), 2);
        QCOMPARE(b.sensors.command({"unplug", "0"}, &lines).left(5), QString("error"));
        QCOMPARE(b.sensors.command({"bogus"}, &lines).left(5), QString("error"));
    }

private:
    std::unique_ptr<TestDeviceRoot> m_root;
};

QTEST_MAIN(TestSimulatedSensors)
#include "tst_simulatedsensors.moc"
