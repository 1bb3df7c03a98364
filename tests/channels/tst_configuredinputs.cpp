/*
 * Follows inputs that come from the configuration and not from detection: the AUX inputs, the
 * calculated channels and the settings of voltage converters. A record goes into the
 * SensorDeviceManager as a QVariant; for an AUX input it creates a sensor and sends a frame, and
 * the channel appears once the co-processor's channel list comes back. Calculated channels are
 * made at once and send nothing. Most tests use a manager whose frames are only recorded and feed
 * the co-processor's messages by hand; one runs the round trip through the simulator.
 */
#include "TestDeviceRoot.h"
#include "channels/AbstractChannel.h"
#include "channels/AnalogCalibration.h"
#include "channels/CalculationChannelManager.h"
#include "channels/ChannelAnalog.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDevice.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "inputs/AuxChanelDataItem.h"
#include "inputs/CalcChannelMetaData.h"
#include "inputs/CalculationChannelEnums.h"
#include "inputs/VADCChannelDataItem.h"
#include "inputs/VADCDataModel.h"
#include "inputs/VADCEnums.h"
#include "inputs/VADCManager.h"
#include "platform/SimulatedSensors.h"

#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include "SensorMessages.h"

#include <cmath>
#include <memory>

using managers::ChannelsManager;
using managers::SensorDeviceManager;
using platform::SimulatedSensors;

using namespace sensormessages;

namespace {
template <typename T>
T at(const QByteArray &b, int offset)
{
    return qFromLittleEndian<T>(b.constData() + offset);
}

// A list message for the given sensor id with the wanted number of channels, each with the value
// 0; the tests here care about the count and the id.
QByteArray channelList(uint16_t id, int channels)
{
    return sensormessages::channelList(id, QVector<uint16_t>(channels, 0), 0);
}

// Builds a sample message: 20 bytes of header, then four bytes per value. The last header field is
// the length of the values alone, so three values give 12 there and 32 bytes in all.
QByteArray floatBlock(uint16_t id, QVector<float> values)
{
    QByteArray b;
    put<uint16_t>(b, id);
    put<uint16_t>(b, 0);
    put<uint64_t>(b, 1000);
    put<uint32_t>(b, 1000);
    put<uint16_t>(b, 6);
    put<uint16_t>(b, uint16_t(4 * values.size()));
    for (float v : values)
        put<float>(b, v);
    return b;
}

// A complete, valid record that tests then change in one place. Port 5 is AUX-1 and port 4 is
// AUX-2; signal type 0 is 0-20 mA, 1 is 4-20 mA and 2 is 0-10 V.
AuxChanelDataItem auxItem(int port, int signalType)
{
    AuxChanelDataItem item;
    item.port = port;
    item.name = QStringLiteral("Tank level");
    item.setInputSignalType(signalType);
    item.unit = 2; // pressure
    item.minRange = 0.0;
    item.maxRange = 16.0;
    item.IOEnable = true;
    item.interval = 1000;
    return item;
}

// Handle 512 stands for CALC-1 and any other for CALC-2, which the tests create under 513. The
// sensor type and the handle must both be non-zero for the record to be accepted.
CalcChannelMetaData calcItem(int handle)
{
    CalcChannelMetaData item;
    item.sensorType = 7;
    item.sensorHandle = handle;
    item.name = handle == 512 ? QStringLiteral("CALC-1") : QStringLiteral("CALC-2");
    item.formulaType = CalculationChannelEnums::Addition;
    item.formula = QStringLiteral("CH1+CH2");
    item.minRange = -10.0;
    item.maxRange = 10.0;
    item.minSamplingPeriod = 1000;
    item.quantity = 2;
    item.IOEnable = true;
    return item;
}

// Answers null when no channel has the name, which the tests also use to show that a channel has
// gone.
AbstractChannel *byName(ChannelsManager *list, const QString &name)
{
    for (AbstractChannel *c : list->allChannels()) {
        if (c->name() == name)
            return c;
    }
    return nullptr;
}

// The detection and the simulated co-processor's sensors, frames passed as the link does:
// co-processor frames reach the detection queued on this thread, the detection's frames go to
// the simulator at once and are recorded.
struct Bench
{
    SensorDeviceManager manager;
    // Receives the queued calls from the simulator. It is declared before "sensors", so it exists
    // when the callback is set up and is still there when the simulator is destroyed; calls still
    // waiting for it are dropped with it.
    QObject guiContext;
    SimulatedSensors sensors;
    QVector<Sent> sent;

    Bench()
        : sensors([this](uint16_t id, const QByteArray &payload) {
            // The payload is captured by value because the call runs later, from the event loop,
            // when the simulator's reference may no longer hold.
            QMetaObject::invokeMethod(&guiContext, [this, id, payload] {
                // dispatch() needs bytes it may hand out as a writable pointer, and the captured
                // payload is const inside the lambda.
                QByteArray copy = payload;
                dispatch(id, copy);
            }, Qt::QueuedConnection);
        })
    {
        manager.setFrameSender([this](int id, int size, const void *p) {
            // Copies the bytes at once, since the pointer is only known to be good during the
            // call. The frame is recorded before the simulator sees it, so the record has the
            // order of sending.
            const QByteArray bytes(static_cast<const char *>(p), size);
            sent.append({id, bytes});
            sensors.onHostFrame(uint16_t(id), bytes);
            return 0;
        });
    }

    // Routes a frame by its id to the manager's entry for it, in place of the real link. Ids
    // without a case are dropped, so a new message type needs its own line before a test can use
    // it.
    void dispatch(uint16_t id, QByteArray &p)
    {
        switch (id) {
        case 9: manager.onSensorDescriptorMessage(p.size(), p.data()); break;
        case 11: manager.onSensorRemovedMessage(p.size(), p.data()); break;
        case 15: manager.onAuxChannelsMessage(p.size(), p.data()); break;
        case 16: manager.onSampleMessage(p.size(), p.data()); break;
        case 37: manager.onChannelsMessage(p.size(), p.data()); break;
        case 53: manager.onConverterChannelsMessage(p.size(), p.data()); break;
        default: break;
        }
    }

    int count(int id) const
    {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Sent &s : sent)
            n += s.id == id;
        return n;
    }
};
} // namespace

// Tests either take a manager from make(), where frames end in m_sent and nothing answers, or a
// Bench, where the simulator replies and the event loop has to run.
class TestConfiguredInputs : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_root.reset(new TestDeviceRoot);
        QVERIFY(m_root->installData("sensor_table.json", SensorTable::kDevicePath));
        // No sensor plugged: only what the tests configure streams.
        m_root->writeFile(SimulatedSensors::kScenarioPath, R"({"sensors":[]})");
        m_sent.clear();
    }
    void cleanup() { m_root.reset(); }

    // The set depends on the input and on voltage or current, not on the exact signal: 0-20 mA and
    // 4-20 mA on AUX-1 both expect 31, 32, 33.
    void auxConfigurationBytes_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("signalType");
        QTest::addColumn<QVector<int>>("conditioning");
        // Calibration sets are told apart by their values (see make()).
        QTest::newRow("AUX-1 0-10 V") << 5 << 2 << QVector<int>{11, 12, 13};
        QTest::newRow("AUX-1 0-20 mA") << 5 << 0 << QVector<int>{31, 32, 33};
        QTest::newRow("AUX-1 4-20 mA") << 5 << 1 << QVector<int>{31, 32, 33};
        QTest::newRow("AUX-2 0-10 V") << 4 << 2 << QVector<int>{21, 22, 23};
        QTest::newRow("AUX-2 4-20 mA") << 4 << 1 << QVector<int>{41, 42, 43};
    }
    void auxConfigurationBytes()
    {
        QFETCH(int, port);
        QFETCH(int, signalType);
        QFETCH(QVector<int>, conditioning);
        auto m = make();
        const AuxChanelDataItem item = auxItem(port, signalType);
        m->createAnalogAuxSensor(item.toVariant());

        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent[0].id, 14);
        const QByteArray &p = m_sent[0].payload;
        // The frame is rebuilt field by field: three fields of two bytes and three of four, 18
        // bytes in all. The signal type sits in the first four-byte field.
        QByteArray expected;
        put<uint16_t>(expected, uint16_t(port));
        put<uint16_t>(expected, 1);
        put<uint16_t>(expected, 0);
        put<int32_t>(expected, signalType);
        put<int32_t>(expected, 0);
        put<int32_t>(expected, 0);
        QCOMPARE(p.size(), 18);
        QCOMPARE(p.toHex(), expected.toHex());

        // The sensor is filed under its port number, with no id from the co-processor needed.
        SensorDevice *s = m->sensors().value(uint16_t(port));
        QVERIFY(s);
        QCOMPARE(int(s->portType()), port);
        QCOMPARE(s->name(), QString("AUX Analog"));
        QCOMPARE(s->channelCount(), 0); // the channel waits for the co-processor's list
        // The settings wait in the sensor's configuration until the channel is made. The full
        // scale is the range's end here, and the unit number 2 is stored as the name "pressure".
        const QJsonObject c = s->channelConfig(0).toObject();
        QCOMPARE(c.value("minValue").toDouble(), 0.0);
        QCOMPARE(c.value("maxValue").toDouble(), 16.0);
        QCOMPARE(c.value("fullScale").toDouble(), 16.0);
        QCOMPARE(c.value("quantity").toString(), QString("pressure"));
        QCOMPARE(c.value("inputSignalType").toInt(), signalType);
        QCOMPARE(c.value("minInputSignal").toInt(), item.minInputSignal);
        QCOMPARE(c.value("maxInputSignal").toInt(), item.maxInputSignal);
        QCOMPARE(c.value("minSamplingPeriod").toInt(), 1000);
        QCOMPARE(c.value("interval").toInt(), 1000);
        QCOMPARE(c.value("description").toString(), QString("Tank level"));
        QCOMPARE(c.value("IOENable").toBool(), true);
        QCOMPARE(c.value("conditioning0").toInt(), conditioning[0]);
        QCOMPARE(c.value("conditioning1").toInt(), conditioning[1]);
        QCOMPARE(c.value("conditioning2").toInt(), conditioning[2]);
    }

    // AUX-1 through the simulated co-processor: configured, listed, streaming, removed.
    void auxThroughSimulatedCoProcessor()
    {
        Bench b;
        ChannelsManager *list = b.manager.channelsManager();
        QSignalSpy ids(&b.manager, &SensorDeviceManager::sendAuxChannelId);
        QSignalSpy added(&b.manager, &SensorDeviceManager::onAddingNewChannel);
        QSignalSpy removed(&b.manager, &SensorDeviceManager::removeSensor);
        QSignalSpy counts(&b.manager, &SensorDeviceManager::sendActiveChannelNumber);
        b.sensors.start();

        b.manager.createAnalogAuxSensor(auxItem(5, 2).toVariant());
        // The frame and its effect in the simulator can be checked straight away, because the
        // sender passes it on directly. The channel needs the QTRY below, as the simulator's
        // answer arrives queued.
        QCOMPARE(b.count(14), 1);
        QCOMPARE(b.sensors.auxSignalType(5), 2);
        QTRY_COMPARE(list->allChannels().size(), 1);
        AbstractChannel *aux = list->allChannels().first();
        QCOMPARE(aux->name(), QString("AUX-1"));
        QCOMPARE(aux->description(), QString("Tank level"));
        QVERIFY(qobject_cast<ChannelAnalogAux *>(aux));
        QCOMPARE(ids.size(), 1);
        QCOMPARE(ids[0][0].toInt(), 5);
        QCOMPARE(ids[0][1].toUuid(), aux->uuid());
        QCOMPARE(added.size(), 1);
        QCOMPARE(counts.last()[0].toInt(), 1);
        // The simulated input streams values inside the 0 ... 16 range.
        QTRY_VERIFY(!std::isnan(aux->currentValue()));
        QVERIFY(aux->currentValue() >= -1.0 && aux->currentValue() <= 17.0);

        QStringList lines;
        QCOMPARE(b.sensors.command({"sensors"}, &lines), QString("ok"));
        QCOMPARE(lines, QStringList{"aux 5 signal=2 channels=1"});

        // The signal type reaches the co-processor even before any channel exists.
        AuxChanelDataItem current = auxItem(5, 0);
        current.channelId = aux->uuid();
        b.manager.analogAuxInputSignalUpdated(current.toVariant());
        QCOMPARE(b.sent.last().id, 15);
        // The port comes first, 5 in two bytes with the low one in front, followed by the signal
        // type 0.
        QCOMPARE(b.sent.last().payload.toHex(), QByteArray("05000000"));
        QCOMPARE(b.sensors.auxSignalType(5), 0);

        const QPointer<AbstractChannel> guard(aux);
        counts.clear();
        b.manager.removeAnalogAuxSensor(auxItem(5, 2).toVariant());
        QCOMPARE(b.sent.last().id, 10);
        QCOMPARE(b.sent.last().payload.toHex(), QByteArray("0500"));
        QCOMPARE(removed.size(), 1);
        // The removed channel can still be asked for its uuid, because its deletion is left to the
        // event loop, which has not run since the removal.
        QCOMPARE(removed[0][0].toUuid(), guard->uuid());
        QVERIFY(list->allChannels().isEmpty());
        QVERIFY(!b.manager.sensors().contains(5));
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts[0][0].toInt(), 0);
        // The simulator answers -1 for an input that isn't configured, unlike 0, which is a signal
        // type.
        QCOMPARE(b.sensors.auxSignalType(5), -1);

        // Removing it again, or AUX-2 that was never created, sends nothing.
        const int before = b.sent.size();
        b.manager.removeAnalogAuxSensor(auxItem(5, 2).toVariant());
        b.manager.removeAnalogAuxSensor(auxItem(4, 2).toVariant());
        QCOMPARE(b.sent.size(), before);
        QCOMPARE(removed.size(), 1);
        // Stops the simulator while every part of the bench is still there to take its frames.
        b.sensors.stop();
    }

    void auxChannelGoesOnlyLaterAndDetached()
    {
        auto m = make();
        m->createAnalogAuxSensor(auxItem(4, 1).toVariant());
        QByteArray list = channelList(4, 1);
        m->onAuxChannelsMessage(list.size(), list.data());
        AbstractChannel *aux = byName(m->channelsManager(), "AUX-2");
        QVERIFY(aux);
        // Connects the channel to the calculation as a running one would be, so that the removal
        // has a link to cut and the empty sink below means something.
        aux->setCalcSink(m->calculationChannelManager());
        aux->setCalcFeedEnabled(true);
        const QPointer<AbstractChannel> channel(aux);
        const QPointer<SensorDevice> sensor(aux->sensorDevice());

        m->removeAnalogAuxSensor(auxItem(4, 1).toVariant());
        // Still there for anyone who took the pointer before, but out of reach of new blocks.
        QVERIFY(channel);
        QVERIFY(sensor);
        QVERIFY(!channel->calcSink());
        QVERIFY(!byName(m->channelsManager(), "AUX-2"));
        // The test body doesn't return to the event loop, so the pending deletions are carried out
        // by hand. Before this line both objects must exist and after it neither may.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!channel);
        QVERIFY(!sensor);
    }

    void recreatedAuxReplacesItsChannel()
    {
        auto m = make();
        QSignalSpy removed(m.get(), &SensorDeviceManager::removeSensor);
        m->createAnalogAuxSensor(auxItem(5, 0).toVariant());
        QByteArray list = channelList(5, 1);
        m->onAuxChannelsMessage(list.size(), list.data());
        const QPointer<AbstractChannel> first(byName(m->channelsManager(), "AUX-1"));
        QVERIFY(first);

        // Creating the input on a port in use first takes the old channel off the list and
        // announces it, then sends a new configuration. The two frames are both configurations; no
        // removal frame goes out between them.
        m->createAnalogAuxSensor(auxItem(5, 2).toVariant());
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0][0].toUuid(), first->uuid());
        QVERIFY(m->channelsManager()->allChannels().isEmpty());
        QCOMPARE(m_sent.size(), 2);
        QCOMPARE(m_sent[1].id, 14);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        // The same list message as before now makes the channel of the new sensor, and there is
        // one channel and not two.
        m->onAuxChannelsMessage(list.size(), list.data());
        QCOMPARE(m->channelsManager()->allChannels().size(), 1);
    }

    // The records fail in different ways: no record at all, a record of the wrong type, or the
    // right type with a port that isn't an AUX input. Port 0 matters most, since it is also the id
    // of the INA sensor plugged in the test.
    void refusedRecords_data()
    {
        QTest::addColumn<QVariant>("record");
        AuxChanelDataItem port0 = auxItem(5, 2);
        port0.port = 0;
        AuxChanelDataItem port3 = auxItem(5, 2);
        port3.port = 3;
        VADCChannelDataItem converter;
        QTest::newRow("empty") << QVariant();
        QTest::newRow("int") << QVariant(5);
        QTest::newRow("converter record") << converter.toVariant();
        QTest::newRow("calculated record") << calcItem(512).toVariant();
        QTest::newRow("port 0") << port0.toVariant();
        QTest::newRow("port 3") << port3.toVariant();
    }
    // Nothing is sent and the INA sensor under id 0 stays, whatever slot gets the record.
    void refusedRecords()
    {
        QFETCH(QVariant, record);
        auto m = make();
        QByteArray d = descriptor(0, 0, "TRPA0060");
        m->onSensorDescriptorMessage(d.size(), d.data());
        QByteArray l = channelList(0, 2);
        m->onChannelsMessage(l.size(), l.data());
        SensorDevice *ina = m->sensors().value(0);
        QVERIFY(ina);
        AbstractChannel *ina4 = byName(m->channelsManager(), "INA-4");
        QVERIFY(ina4);
        const QString description = ina4->description();
        // What the manager sent while the INA sensor was set up is not part of the question.
        m_sent.clear();

        m->createAnalogAuxSensor(record);
        m->analogAuxInputSignalUpdated(record);
        m->analogAuxChannelUpdated(record);
        m->analogAuxChannelRangeUpdated(record);
        m->removeAnalogAuxSensor(record);
        // The calculated record is a valid one for this slot and would create CALC-1, so in that
        // row an empty record takes its place.
        m->createCalculationChannel(record.userType() == qMetaTypeId<CalcChannelMetaData>()
                                        ? QVariant()
                                        : record,
                                    false);
        m->updateVADCChannel(record);
        QVERIFY(m_sent.isEmpty());
        // The same object must still be filed under id 0; a sensor replaced by another of the same
        // kind would fail here.
        QCOMPARE(m->sensors().value(0), ina);
        QCOMPARE(m->channelsManager()->allChannels().size(), 2);
        QCOMPARE(ina4->description(), description);
    }

    // The AUX inputs' and calculated channels' ids belong to the configuration: a descriptor
    // that claims one is refused, so the configured input (with a valid port or handle) still
    // gets its sensor and is never turned away in favour of a detected one.
    void configuredIdsStayWithTheConfiguration_data()
    {
        // "id" is what the descriptor claims and "port" where it says it is plugged. The AUX-2 row
        // has id 4 on port 3, so the id alone is enough for the refusal.
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QString>("sensorName");
        QTest::newRow("AUX-1") << 5 << 5 << QByteArray("TRPA0060") << "AUX Analog";
        QTest::newRow("AUX-2 on an INA port") << 4 << 3 << QByteArray("TRPA0060") << "AUX Analog";
        QTest::newRow("CALC-1 as CAN") << 512 << 6 << QByteArray("TRCP-0060-00")
                                       << "Calculation channel";
        QTest::newRow("CALC-2 as CAN") << 513 << 6 << QByteArray("TRCP-0060-00")
                                       << "Calculation channel";
    }
    void configuredIdsStayWithTheConfiguration()
    {
        QFETCH(int, id);
        QFETCH(int, port);
        QFETCH(QByteArray, part);
        QFETCH(QString, sensorName);
        auto m = make();
        QByteArray d = descriptor(uint16_t(id), uint16_t(port), part);
        m->onSensorDescriptorMessage(d.size(), d.data());
        // The refused descriptor leaves no trace: no frame in answer and no sensor under the id.
        QVERIFY(m_sent.isEmpty());
        QVERIFY(!m->sensors().contains(uint16_t(id)));

        // The calculated channels have the ids from 512 up, the AUX inputs their port numbers.
        if (id >= 512)
            m->createCalculationChannel(calcItem(id).toVariant(), true);
        else
            m->createAnalogAuxSensor(auxItem(id, 2).toVariant());
        SensorDevice *sensor = m->sensors().value(uint16_t(id));
        QVERIFY(sensor);
        // The name tells the sensor made from the configuration from one that a descriptor would
        // have made.
        QCOMPARE(sensor->name(), sensorName);
    }

    // Three records that carry the right type and still must not create anything: one with nothing
    // filled in, one with handle 0 and one with sensor type 0. The last two differ from a valid
    // record in one field each.
    void defaultCalculationRecordRefused()
    {
        auto m = make();
        m->createCalculationChannel(CalcChannelMetaData().toVariant(), false);
        CalcChannelMetaData handle0 = calcItem(512);
        handle0.sensorHandle = 0;
        m->createCalculationChannel(handle0.toVariant(), false);
        CalcChannelMetaData type0 = calcItem(512);
        type0.sensorType = 0;
        m->createCalculationChannel(type0.toVariant(), false);
        QVERIFY(m->sensors().isEmpty());
        QVERIFY(m->channelsManager()->allChannels().isEmpty());
    }

    void auxSettingsReachTheChannel()
    {
        auto m = make();
        m->createAnalogAuxSensor(auxItem(5, 0).toVariant());
        QByteArray list = channelList(5, 1);
        m->onAuxChannelsMessage(list.size(), list.data());
        auto *aux = qobject_cast<ChannelAnalogAux *>(byName(m->channelsManager(), "AUX-1"));
        QVERIFY(aux);
        QCOMPARE(aux->scaling().conditioning0, 31); // current set

        // This record differs from the running channel in several settings at once. Each call
        // below must take over its own part and leave the rest, as the unchanged description after
        // the range update shows.
        AuxChanelDataItem item = auxItem(5, 2);
        item.channelId = aux->uuid();
        item.name = QStringLiteral("Level");
        item.unit = 14; // voltage
        item.minRange = -5.0;
        item.maxRange = 25.0;

        m->analogAuxChannelRangeUpdated(item.toVariant());
        QCOMPARE(aux->rangeMin(), -5.0);
        QCOMPARE(aux->rangeMax(), 25.0);
        QCOMPARE(aux->fullScale(), 25.0);
        QCOMPARE(aux->description(), QString("Tank level"));

        m->analogAuxChannelDescriptionUpdated(item.toVariant());
        QCOMPARE(aux->description(), QString("Level"));
        m->analogAuxChannelUnitUpdated(item.toVariant());
        QCOMPARE(aux->quantityName().isEmpty(), false);
        QCOMPARE(aux->quantity(), 14);

        m_sent.clear();
        m->analogAuxInputSignalUpdated(item.toVariant());
        // A new signal type is the one setting among these that the co-processor has to know, so
        // it sends a frame. It also moves the channel from the current set (31) to the voltage set
        // (11).
        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(aux->scaling().conditioning0, 11); // voltage set
        QCOMPARE(aux->scaling().inputMax, 993208229);

        // All at once: no message.
        AuxChanelDataItem all = auxItem(5, 1);
        all.channelId = aux->uuid();
        all.name = QStringLiteral("Flow");
        all.maxRange = 40.0;
        m_sent.clear();
        m->analogAuxChannelUpdated(all.toVariant());
        // The same kind of change sends nothing when it comes through analogAuxChannelUpdated(); a
        // caller that needs the co-processor to know has to use analogAuxInputSignalUpdated() as
        // well.
        QVERIFY(m_sent.isEmpty());
        QCOMPARE(aux->description(), QString("Flow"));
        QCOMPARE(aux->quantity(), 2);
        QCOMPARE(aux->rangeMax(), 40.0);
        QCOMPARE(aux->fullScale(), 40.0);
        QCOMPARE(aux->scaling().conditioning1, 32);
        // The lower end of 4-20 mA is 4000 of 24000, one sixth of 2^30, which gives 178956970 with
        // the fraction cut off. The product is over four million million, so it is worked out in
        // 64 bits and narrowed at the end.
        QCOMPARE(aux->scaling().inputMin, int32_t(int64_t(4000) * (1 << 30) / 24000));

        // A record for a channel that does not exist changes nothing.
        AuxChanelDataItem stranger = all;
        stranger.channelId = QUuid::createUuid();
        stranger.name = QStringLiteral("Other");
        m->analogAuxChannelUpdated(stranger.toVariant());
        m->analogAuxChannelDescriptionUpdated(stranger.toVariant());
        QCOMPARE(aux->description(), QString("Flow"));
    }

    // Type 0 is the INA set, 1 and 2 are the voltage sets of AUX-1 and AUX-2, 3 and 4 their
    // current sets, and other types change nothing. An index above 2 counts as the third
    // parameter.
    void conditioningParameterChanges_data()
    {
        QTest::addColumn<int>("channelType");
        QTest::addColumn<int>("paramIndex");
        QTest::addColumn<QString>("changed"); // channel that takes the new set
        QTest::newRow("INA 0") << 0 << 0 << "INA-4";
        QTest::newRow("INA other") << 0 << 7 << "INA-4";
        QTest::newRow("AUX-1 voltage while on current") << 1 << 1 << "AUX-1";
        QTest::newRow("AUX-2 voltage") << 2 << 2 << "AUX-2";
        QTest::newRow("AUX-1 current") << 3 << 0 << "AUX-1";
        QTest::newRow("AUX-2 current") << 4 << 1 << "AUX-2";
        QTest::newRow("unknown type") << 5 << 0 << "";
    }
    void conditioningParameterChanges()
    {
        QFETCH(int, channelType);
        QFETCH(int, paramIndex);
        QFETCH(QString, changed);
        auto m = make();
        QByteArray d = descriptor(0, 0, "TRPA0060");
        m->onSensorDescriptorMessage(d.size(), d.data());
        QByteArray l = channelList(0, 2);
        m->onChannelsMessage(l.size(), l.data());
        for (int port : {5, 4}) {
            // With both inputs on current, the rows for voltage show that a changed set reaches
            // the channel even when its signal type would call for the other one.
            m->createAnalogAuxSensor(auxItem(port, 0).toVariant()); // both on current
            QByteArray a = channelList(uint16_t(port), 1);
            m->onAuxChannelsMessage(a.size(), a.data());
        }
        const auto conditioning = [&](const QString &name) {
            AbstractChannel *c = byName(m->channelsManager(), name);
            if (auto *aux = qobject_cast<ChannelAnalogAux *>(c))
                return QVector<int>{aux->scaling().conditioning0, aux->scaling().conditioning1,
                                    aux->scaling().conditioning2};
            auto *ina = qobject_cast<ChannelAnalog *>(c);
            return QVector<int>{ina->scaling().conditioning0, ina->scaling().conditioning1,
                                ina->scaling().conditioning2};
        };
        // The values before the change are the expectation for each channel that must be left
        // alone, so all four are compared in every row and not just the one that changes.
        QMap<QString, QVector<int>> before;
        for (const QString &n : {"INA-4", "INA-4T", "AUX-1", "AUX-2"})
            before[n] = conditioning(n);

        m->analogActiveConditioningParametersUpdated(channelType, paramIndex, 999);

        for (const QString &n : before.keys()) {
            QVector<int> expected = before[n];
            // A match by prefix, so that "INA-4" takes in INA-4T, the second channel of the same
            // sensor. The second condition covers the unknown type, where no channel may change.
            if (n.startsWith(changed) && !changed.isEmpty()) {
                // The whole changed set, whatever signal type the AUX channel has now.
                const int base = channelType == 0 ? -1
                                                  : QVector<int>{0, 10, 20, 30, 40}[channelType];
                // For AUX the expectation is the full set from make(): type 3 with index 0 gives
                // 999, 32, 33. For INA the two other parameters keep what they were.
                for (int k = 0; k < 3; ++k)
                    expected[k] = base < 0 ? before[n][k] : base + 1 + k;
                // Index 7 lands on the third parameter, since min(7, 2) is 2.
                expected[qMin(paramIndex, 2)] = 999;
            }
            QCOMPARE(conditioning(n), expected);
        }
        // The new number must also be kept in the calibration, from which channels made later take
        // their set.
        if (channelType == 1)
            QCOMPARE(m->analogCalibration()->getFREMD1_U_Param2(), 999);
    }

    void calculatedChannelLifecycle()
    {
        auto m = make();
        ChannelsDataModel model;
        model.setList(m->channelsManager());
        QSignalSpy added(m.get(), &SensorDeviceManager::onAddingNewChannel);
        QSignalSpy idChanged(m.get(), &SensorDeviceManager::onCalcChannelIDChanged);
        QSignalSpy counts(m.get(), &SensorDeviceManager::sendActiveChannelNumber);
        QSignalSpy removed(m.get(), &SensorDeviceManager::removeSensor);

        // With true the channel starts in error and shows "InErr";
        // secondCalculatedChannelKeepsTheFirst() passes false and gets a channel that isn't.
        m->createCalculationChannel(calcItem(512).toVariant(), true);
        AbstractChannel *calc = byName(m->channelsManager(), "CALC-1");
        QVERIFY(calc);
        QCOMPARE(calc->formatType(), AbstractChannel::FORMAT_CALCULATION);
        QVERIFY(calc->isInErr());
        QCOMPARE(model.data(model.index(0), ChannelsDataModel::InstantValueRole).toString(),
                 QString("InErr"));
        QCOMPARE(calc->description(), QString("CALC-1"));
        QCOMPARE(calc->rangeMax(), 10.0);
        QCOMPARE(calc->samplingPeriod(), 1000);
        QCOMPARE(added.size(), 1);
        QCOMPARE(added[0][0].toUuid(), calc->uuid());
        QCOMPARE(idChanged.size(), 1);
        // The first argument counts the calculated channels from 0, so handle 512 is announced as
        // 0; the calculation manager is asked with the same number below.
        QCOMPARE(idChanged[0][0].toInt(), 0);
        QCOMPARE(idChanged[0][1].toUuid(), calc->uuid());
        QCOMPARE(counts.last()[0].toInt(), 1);
        QVERIFY(m_sent.isEmpty());

        // Values arrive through the sample entry; then a restart clears error and extremes.
        calc->setInErr(false);
        QByteArray block = floatBlock(512, {1.0f, 4.0f, -2.0f});
        m->onSampleMessage(block.size(), block.data());
        // The extreme has to exist before the restart, or its clearing would go unnoticed.
        QVERIFY(!std::isnan(calc->maximum()));
        calc->setInErr(true);
        CalcChannelMetaData restart = calcItem(512);
        restart.minRange = -20.0;
        restart.maxRange = 30.0;
        restart.minSamplingPeriod = 5000;
        // A restart takes the range and the sampling period from the record. The name in it must
        // not reach the channel, neither as its name nor as its description.
        restart.name = QStringLiteral("ignored");
        m->restartCalculationChannel(restart.toVariant());
        QVERIFY(!calc->isInErr());
        // NaN stands for no extreme yet, so the first value after the restart sets both anew.
        QVERIFY(std::isnan(calc->maximum()));
        QVERIFY(std::isnan(calc->minimum()));
        QCOMPARE(calc->rangeMin(), -20.0);
        QCOMPARE(calc->rangeMax(), 30.0);
        QCOMPARE(calc->fullScale(), 30.0);
        QCOMPARE(calc->samplingPeriod(), 5000);
        QCOMPARE(calc->name(), QString("CALC-1"));
        QCOMPARE(calc->description(), QString("CALC-1"));
        QVERIFY(!m->calculationChannelManager()->isChannelInErr(0));

        // In error from the configuration: engine and channel.
        m->setCalculationChannelInErr(calc->uuid());
        // The state is kept twice, in the channel for the display and in the calculation manager
        // for the engine, and both must agree.
        QVERIFY(calc->isInErr());
        QVERIFY(m->calculationChannelManager()->isChannelInErr(0));

        m->calculationChannelDescriptionUpdated(calc->uuid(), QStringLiteral("Delta p"));
        QCOMPARE(calc->description(), QString("Delta p"));

        // Kept before the removal, because the removal signal carries the id of a channel that
        // must no longer be used afterwards.
        const QUuid id = calc->uuid();
        counts.clear();
        m->removeCalculationChannel(512);
        QVERIFY(!byName(m->channelsManager(), "CALC-1"));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0][0].toUuid(), id);
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts[0][0].toInt(), 0);
        QVERIFY(!m->sensors().contains(512));

        // Unknown handles and a second removal do nothing.
        m->removeCalculationChannel(512);
        m->removeCalculationChannel(0);
        // CALC-2 was never created, so the restart finds no sensor and must not make one.
        m->restartCalculationChannel(calcItem(513).toVariant());
        QCOMPARE(counts.size(), 1);
        QCOMPARE(removed.size(), 1);
        QVERIFY(m_sent.isEmpty());
    }

    void secondCalculatedChannelKeepsTheFirst()
    {
        auto m = make();
        m->createCalculationChannel(calcItem(512).toVariant(), false);
        m->createCalculationChannel(calcItem(513).toVariant(), false);
        QStringList names;
        for (AbstractChannel *c : m->channelsManager()->allChannels())
            names << c->name();
        QCOMPARE(names, QStringList({"CALC-1", "CALC-2"}));
        QVERIFY(!byName(m->channelsManager(), "CALC-2")->isInErr());

        // Creating CALC-1 again replaces its channel; no deleted one stays listed.
        const QPointer<AbstractChannel> old(byName(m->channelsManager(), "CALC-1"));
        m->createCalculationChannel(calcItem(512).toVariant(), false);
        QCOMPARE(m->channelsManager()->allChannels().size(), 2);
        // Compared before the pending deletion runs. Afterwards the QPointer would be null and the
        // two would differ whatever had happened.
        QVERIFY(byName(m->channelsManager(), "CALC-1") != old.data());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        QCOMPARE(m->channelsManager()->allChannels().size(), 2);
    }

    // A converter just plugged measures in the range and unit its slot shows (the converter page
    // and the service), not in the sensor's own until the first edit.
    void pluggedConverterMeasuresAsItsSlotShows()
    {
        auto m = make();
        VADCManager vadc;
        vadc.setFrontPannelVersion(0);
        // Wired as the application wires them.
        connect(m.get(), &SensorDeviceManager::onVADCChannel, &vadc, &VADCManager::onNewChannelAvailable);
        connect(&vadc, &VADCManager::vadcChannelDescriptionChanged, m.get(), &SensorDeviceManager::updateVADCChannel);
        AbstractChannel *c = plugConverter(*m);
        QVERIFY(c && c->isVadcChannel());
        // Slots count from 0, so the converter on INA-4 has slot 3.
        const int slot = 3;
        QVERIFY(vadc.isVADCChannelEnabled(slot));
        QCOMPARE(c->rangeMin(), vadc.vadcMinRangeAt(slot));
        QCOMPARE(c->rangeMax(), vadc.vadcMaxRangeAt(slot));
        QCOMPARE(c->quantity(), vadc.vadcUnitAt(slot));
        QCOMPARE(c->vadcInputSignal(), vadc.vadcConfiguredSignalAt(slot));
        QCOMPARE(c->unitName(), QStringLiteral("V"));
    }

    // The converter page lists a converter under the input it is plugged on, as its channel is
    // named, on every front panel: the CAN panels' slots are labelled "CAN-".
    void convertersListedByTheirInput_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<int>("sensorId");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("listed");
        QTest::newRow("IN-1 on the AUX panel") << 0 << 3 << 3 << "INA-1" << "IN-1";
        QTest::newRow("IN-1 on the combined panel") << 17 << 3 << 3 << "INA-1" << "IN-1";
        QTest::newRow("IN-3 on the CAN panel") << 16 << 1 << 1 << "INA-3" << "IN-3";
    }

    void convertersListedByTheirInput()
    {
        QFETCH(int, panel);
        QFETCH(int, sensorId);
        QFETCH(int, port);
        QFETCH(QString, channel);
        QFETCH(QString, listed);
        auto m = make();
        VADCManager vadc;
        // Set before the converter is plugged, so the slot is assigned under the panel being
        // tested.
        vadc.setFrontPannelVersion(panel);
        connect(m.get(), &SensorDeviceManager::onVADCChannel, &vadc, &VADCManager::onNewChannelAvailable);
        QByteArray d = descriptor(uint16_t(sensorId), uint16_t(port), "TRVM4417");
        m->onSensorDescriptorMessage(d.size(), d.data());
        QByteArray l = channelList(uint16_t(sensorId), 1);
        m->onConverterChannelsMessage(l.size(), l.data());
        QVERIFY(byName(m->channelsManager(), channel));
        VADCDataModel model;
        model.setList(&vadc);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 0), VADCDataModel::ChannelDescriptorRole).toString(), listed);
        // The row's tap selects its slot.
        vadc.setIndexOfSelectedChannelByDescriptor(listed);
        // The number after the dash, less one, is the slot: "IN-3" gives 2.
        QCOMPARE(vadc.selectedVADCChannel(), listed.mid(listed.indexOf('-') + 1).toInt() - 1);
    }

    void converterSettings()
    {
        auto m = make();
        AbstractChannel *c = plugConverter(*m);
        QVERIFY(c && c->isVadcChannel());

        VADCChannelDataItem item;
        item.channelId = c->uuid();
        item.channelName = QStringLiteral("Motor current");
        item.minRange = 0.0;
        item.maxRange = 4.0;
        item.signalConfigured = VADCEnums::SIGNAL_CONFIGURED_0_4A;
        item.unit = 15; // current
        m->updateVADCChannel(item.toVariant());
        QCOMPARE(c->description(), QString("Motor current"));
        QCOMPARE(c->rangeMin(), 0.0);
        QCOMPARE(c->rangeMax(), 4.0);
        QCOMPARE(c->fullScale(), 4.0);
        QCOMPARE(c->vadcInputSignal(), int(VADCEnums::SIGNAL_CONFIGURED_0_4A));
        QCOMPARE(c->quantity(), 15);
        // No sample was fed to this converter, and writing the settings must not make up a value.
        QVERIFY(std::isnan(c->currentValue()));

        // An id that belongs to no channel: the record is complete and valid otherwise, yet the
        // converter plugged in must not take it.
        item.channelId = QUuid::createUuid();
        item.channelName = QStringLiteral("Other");
        m->updateVADCChannel(item.toVariant());
        QCOMPARE(c->description(), QString("Motor current"));
    }

    // The full scale a range gives an AUX channel (made at the switch-on, or written on the
    // running channel) and a converter channel: the range's end, or where that is zero or below
    // (an inverted range, one under zero), the size of the end farther from zero, so that the
    // tile's "FS", the decimals and the zero's limit are those of the range turned the usual way.
    void fullScaleOfARange_data()
    {
        QTest::addColumn<double>("minRange");
        QTest::addColumn<double>("maxRange");
        QTest::addColumn<double>("fullScale");
        QTest::addColumn<int>("decimals"); // bar, shown as bar
        QTest::newRow("0 ... 100") << 0.0 << 100.0 << 100.0 << 2;
        QTest::newRow("100 ... 0") << 100.0 << 0.0 << 100.0 << 2;
        QTest::newRow("-100 ... 0") << -100.0 << 0.0 << 100.0 << 2;
        QTest::newRow("0 ... -100") << 0.0 << -100.0 << 100.0 << 2;
        QTest::newRow("-50 ... -10") << -50.0 << -10.0 << 50.0 << 3;
        QTest::newRow("-1 ... 9: the end as before") << -1.0 << 9.0 << 9.0 << 4;
        QTest::newRow("100 ... 50: the end as before") << 100.0 << 50.0 << 50.0 << 3;
    }
    void fullScaleOfARange()
    {
        QFETCH(double, minRange);
        QFETCH(double, maxRange);
        QFETCH(double, fullScale);
        QFETCH(int, decimals);
        // The checks shared by the paths below, with the path named in a failure. A failing
        // QVERIFY2 leaves just the lambda and not the test, so a caller that goes on to use the
        // channel has to ask whether the test has failed.
        const auto check = [&](const AbstractChannel *c, const char *path) {
            QVERIFY2(c, path);
            QVERIFY2(c->rangeMin() == minRange && c->rangeMax() == maxRange, path);
            QVERIFY2(c->fullScale() == fullScale, qPrintable(QStringLiteral("%1: %2").arg(path).arg(c->fullScale())));
            QVERIFY2(c->decimalPlaces() == decimals, path);
            // The text must have the same number of decimals as the channel reports, so 50 with
            // three decimals reads "50.000".
            QVERIFY2(c->fullScaleText() == QString::number(fullScale, 'f', decimals), path);
        };
        auto m = make();
        AuxChanelDataItem item = auxItem(5, 0);
        item.minRange = minRange;
        item.maxRange = maxRange;
        m->createAnalogAuxSensor(item.toVariant());
        QByteArray list = channelList(5, 1);
        m->onAuxChannelsMessage(list.size(), list.data());
        AbstractChannel *aux = byName(m->channelsManager(), "AUX-1");
        check(aux, "switched on");
        // The channel pointer may be null after a failed check, and the next step reads its uuid.
        if (QTest::currentTestFailed())
            return;

        AuxChanelDataItem written = auxItem(5, 0);
        written.channelId = aux->uuid();
        // Brings the channel back to 0 ... 16 first. Otherwise it would already have the tested
        // range, and writing that range would prove nothing.
        m->analogAuxChannelUpdated(written.toVariant());
        QCOMPARE(aux->fullScale(), 16.0);
        written.minRange = minRange;
        written.maxRange = maxRange;
        m->analogAuxChannelRangeUpdated(written.toVariant());
        check(aux, "range written");
        m->analogAuxChannelUpdated(auxItem(5, 0).toVariant());
        written.channelId = aux->uuid();
        m->analogAuxChannelUpdated(written.toVariant());
        check(aux, "preset loaded");

        // The converter takes its range by another path, so the same rule is checked there
        // separately.
        AbstractChannel *converter = plugConverter(*m);
        QVERIFY(converter);
        VADCChannelDataItem range;
        range.channelId = converter->uuid();
        range.channelName = QStringLiteral("Converter");
        range.minRange = minRange;
        range.maxRange = maxRange;
        range.signalConfigured = VADCEnums::SIGNAL_CONFIGURED_0_48V;
        range.unit = 2;
        m->updateVADCChannel(range.toVariant());
        check(converter, "converter range");
    }

private:
    // A converter of one channel on INA-4.
    static AbstractChannel *plugConverter(SensorDeviceManager &m)
    {
        QByteArray d = descriptor(0, 0, "TRVM4417");
        m.onSensorDescriptorMessage(d.size(), d.data());
        QByteArray l = channelList(0, 1);
        m.onConverterChannelsMessage(l.size(), l.data());
        return byName(m.channelsManager(), "INA-4");
    }

    // Gives a manager whose frames are recorded and answered with 0. The twelve calibration values
    // tell where they come from: the tens stand for the set (1 and 2 for voltage on AUX-1 and
    // AUX-2, 3 and 4 for current), the units for the parameter. So 42 is the second parameter of
    // the current set of AUX-2.
    std::unique_ptr<SensorDeviceManager> make()
    {
        auto m = std::make_unique<SensorDeviceManager>();
        m->setFrameSender([this](int id, int size, const void *p) {
            // The bytes are copied, as the tests look at them long after the call has returned.
            m_sent.append({id, QByteArray(static_cast<const char *>(p), size)});
            return 0;
        });
        AnalogCalibration *c = m->analogCalibration();
        c->setFREMD1_U_Param1(11);
        c->setFREMD1_U_Param2(12);
        c->setFREMD1_U_Param3(13);
        c->setFREMD2_U_Param1(21);
        c->setFREMD2_U_Param2(22);
        c->setFREMD2_U_Param3(23);
        c->setFREMD1_I_Param1(31);
        c->setFREMD1_I_Param2(32);
        c->setFREMD1_I_Param3(33);
        c->setFREMD2_I_Param1(41);
        c->setFREMD2_I_Param2(42);
        c->setFREMD2_I_Param3(43);
        return m;
    }

    std::unique_ptr<TestDeviceRoot> m_root;
    // Shared by the managers from make() and emptied in init(); tests that look at a later step
    // clear it themselves.
    QVector<Sent> m_sent;
};

QTEST_MAIN(TestConfiguredInputs)
#include "tst_configuredinputs.moc"
