// A calculated channel over two simulated INA inputs: descriptors and sample frames of the
// simulated co-processor reach the detection, the inputs feed the formula engine, and the
// engine's frames come back through the sample entry into the calculated channel.
#include "TestDeviceRoot.h"
#include "channels/AbstractChannel.h"
#include "channels/CalculationChannelManager.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "inputs/CalcChannelMetaData.h"
#include "inputs/CalculationChannelEnums.h"
#include "platform/SimulatedSensors.h"
#include "Util/Common/TimeUtils.h"

#include <QtTest>

#include <cmath>
#include <memory>

using managers::ChannelsManager;
using managers::SensorDeviceManager;
using platform::SimulatedSensors;

namespace {

AbstractChannel *byName(ChannelsManager *list, const QString &name)
{
    for (AbstractChannel *c : list->allChannels()) {
        if (c->name() == name)
            return c;
    }
    return nullptr;
}

CalcInputChannel inputOf(const AbstractChannel *ch)
{
    CalcInputChannel in;
    in.name = ch->name();
    in.id = ch->uuid();
    in.rangeMin = ch->rangeMin();
    in.rangeMax = ch->rangeMax();
    in.fullScale = ch->fullScale();
    in.samplingPeriod = ch->samplingPeriod();
    return in;
}

// Co-processor frames reach the detection queued on this thread, as the link hands them over;
// the co-processor gets the monotonic time at link-up, as the time synchronisation sends it.
struct Road
{
    SensorDeviceManager manager;
    QObject guiContext;
    SimulatedSensors sensors;

    Road()
        : sensors([this](uint16_t id, const QByteArray &payload) {
            QMetaObject::invokeMethod(&guiContext, [this, id, payload] {
                QByteArray copy = payload;
                switch (id) {
                case 9: manager.onSensorDescriptorMessage(copy.size(), copy.data()); break;
                case 11: manager.onSensorRemovedMessage(copy.size(), copy.data()); break;
                case 16: manager.onSampleMessage(copy.size(), copy.data()); break;
                case 37: manager.onChannelsMessage(copy.size(), copy.data()); break;
                default: break;
                }
            }, Qt::QueuedConnection);
        })
    {
        manager.setFrameSender([this](int id, int size, const void *p) {
            sensors.onHostFrame(uint16_t(id),
                                QByteArray(static_cast<const char *>(p), size));
            return 0;
        });
    }
};

} // namespace

class tst_calculatedchannelroad : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root.reset(new TestDeviceRoot);
        QVERIFY(m_root->installData("sensor_table.json", SensorTable::kDevicePath));
        m_root->writeFile(SimulatedSensors::kScenarioPath,
                          R"({"sensors":[{"id":0,"port":0,"part":"TRPA0060","serial":1},)"
                          R"({"id":1,"port":1,"part":"TRPA0060","serial":2}]})");
    }
    void cleanup() { m_root.reset(); }

    void sumOfTwoInputsShowsLiveValues()
    {
        Road road;
        ChannelsManager *list = road.manager.channelsManager();
        road.sensors.synchronise(util::TimeUtils::monotonicRawMicros());
        road.sensors.start();
        QTRY_VERIFY(byName(list, "INA-4") && byName(list, "INA-3"));
        AbstractChannel *a = byName(list, "INA-4");
        AbstractChannel *b = byName(list, "INA-3");
        QTRY_VERIFY(!std::isnan(a->currentValue()) && !std::isnan(b->currentValue()));

        CalcChannelMetaData item;
        item.sensorType = 7;
        item.sensorHandle = 512;
        item.name = QStringLiteral("CALC-1");
        item.formulaType = CalculationChannelEnums::Addition;
        item.formula = QStringLiteral("CH1+CH2");
        item.inputs = {inputOf(a), inputOf(b)};
        item.inputAssigned = {true, true};
        item.usedInputs = {true, true, false};
        item.minRange = a->rangeMin() + b->rangeMin();
        item.maxRange = a->rangeMax() + b->rangeMax();
        item.minSamplingPeriod = std::min(a->samplingPeriod(), b->samplingPeriod());
        item.quantity = 1;
        item.IOEnable = true;
        road.manager.createCalculationChannel(item.toVariant(), false);

        AbstractChannel *calc = byName(list, "CALC-1");
        QVERIFY(calc);
        QVERIFY(!calc->isInErr());
        QVERIFY(a->calcSink() == road.manager.calculationChannelManager());
        QVERIFY(road.manager.calculationChannelManager()->errorJson(0).empty());

        // Live values computed from the inputs' blocks; both inputs vary slowly, so the sum of
        // their current values stays close to the calculated value.
        QTRY_VERIFY(!std::isnan(calc->currentValue()));
        QTRY_VERIFY(std::abs(calc->currentValue() - (a->currentValue() + b->currentValue()))
                    < 0.1 * (item.maxRange - item.minRange));

        // Removing it detaches the inputs.
        road.manager.removeCalculationChannel(512);
        QVERIFY(!a->calcSink());
        QVERIFY(!b->calcSink());
        road.sensors.stop();
    }

private:
    std::unique_ptr<TestDeviceRoot> m_root;
};

QTEST_GUILESS_MAIN(tst_calculatedchannelroad)
#include "tst_calculatedchannelroad.moc"
