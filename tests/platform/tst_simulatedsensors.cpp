/*
 * These tests drive the simulated sensors end to end: a scenario or a command sets up the inputs,
 * frames go out through a callback, and the tests check what arrives. Some tests use Bench, which
 * joins the simulator to a real SensorDeviceManager in both directions and so needs a running
 * event loop to deliver frames. The timing tests leave the manager out: they send the
 * configuration frame themselves and read the time stamps straight from the sample frames. A
 * scenario file has to be written before the simulator is constructed, and init() gives each test
 * a new device root to write it into.
 */
#include "TestDeviceRoot.h"
#include "Util/Common/TimeUtils.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDevice.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "platform/SimulatedSensors.h"

#include <QtEndian>
#include <QtTest>

#include <mutex>

using managers::SensorDeviceManager;
using platform::SimulatedSensors;

namespace {
// Hands the simulator's frames to the detection on the GUI thread, as the link's queued signal
// does, and the detection's frames back to the simulator.
struct Bench
{
    // Members are destroyed in reverse order: the simulator goes first, then guiContext, and the
    // manager last. Destroying guiContext discards calls still queued for it, so no late dispatch
    // reaches a destroyed manager.
    SensorDeviceManager manager;
    QObject guiContext;
    SimulatedSensors sensors;

    Bench()
        : sensors([this](uint16_t id, const QByteArray &payload) {
            // The payload is captured by value because the call runs later from the event loop,
            // when the simulator's reference may no longer be valid.
            QMetaObject::invokeMethod(&guiContext, [this, id, payload] {
                // Captures are const inside the lambda, while dispatch() needs a writable array to
                // hand out data(), hence the local copy.
                QByteArray copy = payload;
                dispatch(manager, id, copy);
            }, Qt::QueuedConnection);
        })
    {
        // This direction is not queued: the frame enters the simulator on the manager's calling
        // thread. The bytes are copied into a QByteArray, so the manager's buffer need not outlive
        // the call.
        manager.setFrameSender([this](int id, int size, const void *p) {
            sensors.onHostFrame(uint16_t(id), QByteArray(static_cast<const char *>(p), size));
            return 0;
        });
    }

    static void dispatch(SensorDeviceManager &m, uint16_t id, QByteArray &p)
    {
        // The frame id picks the manager's handler, and a frame with another id is dropped
        // silently. A new frame type therefore needs a case here before a Bench test can see its
        // effect.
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

// Returns the displayed text of each row in model order, so two snapshots can be compared index by
// index as long as no row was added or removed in between.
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
    // A test's Bench is a local variable and is already gone when this runs, so the device root
    // outlives the simulator that was set up from it.
    void cleanup() { m_root.reset(); }

    void defaultScenarioStreamsChangingValues()
    {
        Bench b;
        ChannelsDataModel model;
        model.setList(b.manager.channelsManager());
        b.sensors.start();
        // The QTRY macros keep the event loop running while they wait, and that is what delivers
        // Bench's queued frames. A plain comparison directly after start() would run before the
        // manager had seen them.
        QTRY_COMPARE(b.manager.channelsManager()->allChannels().size(), 9);
        QStringList names;
        for (auto *c : b.manager.channelsManager()->allChannels())
            names << c->name();
        QCOMPARE(names, QStringList({"INA-4", "INA-4T", "INA-3", "INA-3T", "INA-2", "INA-1",
                                     "CAN-1", "CAN-1T", "CAN-2"}));
        // Waits until each channel has a number. Otherwise the step from "nan" to a first value
        // would count as a change below, even for a stream that then stands still.
        QTRY_VERIFY(!values(model).join("").contains("nan"));
        const QStringList first = values(model);
        QTest::qWait(1200);
        const QStringList later = values(model);
        int changed = 0;
        for (int i = 0; i < first.size(); ++i)
            changed += first[i] != later[i];
        // Six of the nine must differ. The other three may show the same text twice, since a
        // slowly moving value can round to the same digits.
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
        // The id may be given in hexadecimal: 0x100 is 256, so the next command asks for an id
        // that is already in use and must be refused.
        QCOMPARE(b.sensors.command({"plug", "0x100", "6", "TRCP-0060-00", "77"}, &lines),
                 QString("ok"));
        QCOMPARE(b.sensors.command({"plug", "256", "6", "TRCP-0060-00"}, &lines).left(5),
                 QString("error"));
        // The command answers at once, but the manager learns of the sensor through queued frames,
        // so the count has to be awaited. The new sensor adds two channels to the existing one,
        // giving 3.
        QTRY_COMPARE(b.manager.channelsManager()->allChannels().size(), 3);
        QCOMPARE(b.manager.channelsManager()->allChannels().at(1)->description(), QString("S/N 77"));
        QCOMPARE(b.sensors.command({"sensors"}, &lines), QString("ok"));
        // One line for each sensor, not for each channel: two sensors are plugged while the
        // manager holds three channels.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(b.sensors.command({"unplug", "0"}, &lines), QString("ok"));
        QTRY_COMPARE(b.manager.channelsManager()->allChannels().size(), 2);
        QCOMPARE(b.sensors.command({"unplug", "0"}, &lines).left(5), QString("error"));
        QCOMPARE(b.sensors.command({"bogus"}, &lines).left(5), QString("error"));
    }

    void convertersFromScenarioAndCommands()
    {
        // The slot name is in lower case here and in upper case in the commands below; both
        // spellings must be understood.
        m_root->writeFile(SimulatedSensors::kScenarioPath, R"({"sensors":[],"converters":["in-3"]})");
        Bench b;
        QVector<QPair<int, int>> reported; // slot, input kind
        QObject::connect(&b.manager, &SensorDeviceManager::onVADCChannel, &b.guiContext,
                         [&](int slot, QUuid, int kind) { reported.append({slot, kind}); });
        QVector<QUuid> gone;
        QObject::connect(&b.manager, &SensorDeviceManager::removeSensor, &b.guiContext,
                         [&](QUuid id) { gone.append(id); });
        ChannelsDataModel model;
        model.setList(b.manager.channelsManager());
        b.sensors.start();
        QTRY_COMPARE(reported.size(), 1);
        QCOMPARE(reported[0], qMakePair(3, 4));
        // value(0) yields a null pointer for an empty list, so the check on the next line fails
        // cleanly where at(0) would assert.
        AbstractChannel *first = b.manager.channelsManager()->allChannels().value(0);
        QVERIFY(first && first->isVadcChannel());
        QCOMPARE(first->name(), QString("INA-3"));
        // Copied while the channel exists. After the unplug the removal signal is compared with
        // this id, without touching the channel pointer again.
        const QUuid firstId = first->uuid();
        // Its channel streams like an INA input.
        QTRY_VERIFY(!values(model).value(0).contains("nan") && !values(model).value(0).isEmpty());

        QStringList lines;
        QCOMPARE(b.sensors.command({"converter", "plug", "IN-1", "4417"}, &lines), QString("ok"));
        QCOMPARE(b.sensors.command({"converter", "plug", "IN-1"}, &lines).left(5), QString("error"));
        // These cover slot numbers below and above the range, a name with another prefix, a bare
        // number and an empty name.
        for (const char *bad : {"IN-0", "IN-5", "CAN-2", "3", ""})
            QCOMPARE(b.sensors.command({"converter", "plug", bad}, &lines).left(5), QString("error"));
        // IN-1 is occupied at this point, so the error comes from the unknown verb and not from an
        // empty slot.
        QCOMPARE(b.sensors.command({"converter", "pull", "IN-1"}, &lines).left(5), QString("error"));
        QTRY_COMPARE(reported.size(), 2);
        QCOMPARE(reported[1], qMakePair(1, 4));
        QCOMPARE(b.sensors.command({"converter", "unplug", "IN-3"}, &lines), QString("ok"));
        // The list must hold exactly the converter from the scenario. The one plugged into IN-1
        // stays, so removing the wrong slot would show here.
        QTRY_COMPARE(gone, QVector<QUuid>{firstId});
        QCOMPARE(b.sensors.command({"converter", "unplug", "IN-3"}, &lines).left(5), QString("error"));
    }

    void plugRefusesIdsThatDoNotFitThePort_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("port");
        QTest::newRow("INA id on CAN port") << "1" << "6";
        QTest::newRow("CAN id on INA port") << "256" << "0";
        QTest::newRow("AUX id and port") << "4" << "4";
        QTest::newRow("CALC id") << "513" << "6";
        QTest::newRow("unknown port") << "300" << "9";
        // Cut to eight bits, 258 would become 2 and look like a port matching the id, so the range
        // has to be checked before the number is narrowed.
        QTest::newRow("port beyond a byte") << "2" << "258";
    }
    void plugRefusesIdsThatDoNotFitThePort()
    {
        QFETCH(QString, id);
        QFETCH(QString, port);
        // Starting without sensors rules out a refusal because the id is already taken.
        m_root->writeFile(SimulatedSensors::kScenarioPath, R"({"sensors":[]})");
        Bench b;
        b.sensors.start();
        QStringList lines;
        const QString answer = b.sensors.command({"plug", id, port, "TRPA0060"}, &lines);
        // Both parts are checked so that an error for another reason, such as an unknown part
        // name, does not pass as the expected refusal.
        QVERIFY2(answer.startsWith("error ") && answer.contains("does not fit"), qPrintable(answer));
        QCOMPARE(b.sensors.command({"sensors"}, &lines), QString("ok"));
        // A refused plug must leave nothing behind in the simulator's list.
        QCOMPARE(lines, QStringList());
    }

    // Blocks carry the time the program sent at link-up plus the time since; a later
    // synchronisation moves running streams over without a gap.
    void blocksAreStampedInTheSyncedTimeBase()
    {
        m_root->writeFile(SimulatedSensors::kScenarioPath,
                          R"({"sensors":[{"id":0,"port":0,"part":"TRPA0060","serial":5}]})");
        // The callback may run on another thread than the test, so each access to the stamps takes
        // this mutex.
        std::mutex mutex;
        QVector<quint64> stamps;
        SimulatedSensors sensors([&](uint16_t id, const QByteArray &p) {
            // The stamp is a 64-bit little-endian number at byte 4, so it ends at byte 12 and a
            // shorter frame cannot hold one.
            if (id != 16 || p.size() < 12)
                return;
            std::lock_guard<std::mutex> lock(mutex);
            stamps.append(qFromLittleEndian<quint64>(p.constData() + 4));
        });
        const auto count = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return stamps.size();
        };
        const qint64 hostTime = 5000000000LL;
        // The simulator counts in the raw monotonic clock; the bounds are taken in the same
        // clock (another one drifts against it).
        const auto rawNow = [] { return util::TimeUtils::monotonicRawMicros(); };
        // Read before synchronise(), so the time measured from here is at least what the simulator
        // has counted since. Read afterwards, the upper bounds below could fail by a few
        // microseconds.
        const qint64 syncedAt = rawNow();
        sensors.synchronise(hostTime);
        sensors.start();
        // The frame is a 6-byte head followed by 12 bytes for the one channel. Fields not set
        // below stay zero.
        QByteArray config(6 + 12, '\0');
        qToLittleEndian<quint16>(0, config.data());
        qToLittleEndian<quint16>(1, config.data() + 2);   // one channel
        qToLittleEndian<qint32>(1000, config.data() + 6); // period in us
        sensors.onHostFrame(14, config);
        QTRY_VERIFY(count() >= 3);
        {
            std::lock_guard<std::mutex> lock(mutex);
            QVERIFY2(stamps.first() >= quint64(hostTime), qPrintable(QString::number(stamps.first())));
            QVERIFY(stamps.first() <= quint64(hostTime + (rawNow() - syncedAt)));
            // The distance must match exactly, without tolerance: stamps follow the sample count
            // and not the moment a timer happened to fire.
            QCOMPARE(stamps.at(1) - stamps.at(0), quint64(SimulatedSensors::kBlockMs * 1000));
        }
        const quint64 now = sensors.nowMicros();
        QVERIFY(now >= quint64(hostTime) && now <= quint64(hostTime + (rawNow() - syncedAt)));

        const qint64 later = 9000000000LL;
        const qint64 secondSyncAt = rawNow();
        sensors.synchronise(later);
        int from = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Counted after the move, so the comparisons below leave out the jump of 4,000,000,000
            // us between the old and the new time base.
            from = stamps.size();
        }
        QTRY_VERIFY(count() >= from + 3);
        sensors.stop();
        std::lock_guard<std::mutex> lock(mutex);
        // Blocks that fell due before the move but were not sent yet carry times just before it.
        QVERIFY(stamps.at(from) + 100000 >= quint64(later));
        QVERIFY(stamps.at(from) <= quint64(later + (rawNow() - secondSyncAt)));
        for (int i = from; i + 1 < stamps.size(); ++i)
            QCOMPARE(stamps.at(i + 1) - stamps.at(i), quint64(SimulatedSensors::kBlockMs * 1000));
    }

    // A late tick sends every block due since the last one: they leave in time order across
    // the sensors, not one sensor's run of blocks after the other's (a trigger found in the
    // second sensor's blocks would reach the recorder after the first's later blocks).
    void lateBlocksLeaveInTimeOrderAcrossSensors()
    {
        m_root->writeFile(SimulatedSensors::kScenarioPath,
                          R"({"sensors":[{"id":0,"port":0,"part":"TRPA0060","serial":5},)"
                          R"({"id":1,"port":1,"part":"TRPA0060","serial":6}]})");
        QVector<QPair<quint16, quint64>> blocks;
        SimulatedSensors sensors([&](uint16_t id, const QByteArray &p) {
            if (id == 16 && p.size() >= 12)
                blocks.append({qFromLittleEndian<quint16>(p.constData()),
                               qFromLittleEndian<quint64>(p.constData() + 4)});
        });
        // The higher id is configured first, so the two sensors are not set up in id order.
        for (quint16 id : {quint16(1), quint16(0)}) {
            QByteArray config(6 + 12, '\0');
            qToLittleEndian<quint16>(id, config.data());
            qToLittleEndian<quint16>(1, config.data() + 2);
            qToLittleEndian<qint32>(1000, config.data() + 6);
            sensors.onHostFrame(14, config);
        }
        // start() is never called here. One call asks for half a second of blocks on the test's
        // own thread, which imitates a very late tick and makes a mutex unnecessary.
        sensors.produceUntil(sensors.nowMicros() + 500000);
        QVERIFY(blocks.size() >= 2 * 48);
        QSet<quint16> seen;
        for (int i = 0; i < blocks.size(); ++i) {
            seen.insert(blocks[i].first);
            // Equal times are allowed, because both sensors can have a block due at the same
            // moment.
            if (i > 0)
                QVERIFY2(blocks[i - 1].second <= blocks[i].second,
                         qPrintable(QStringLiteral("block %1 of sensor %2 at %3 after %4").arg(i)
                                        .arg(blocks[i].first).arg(blocks[i].second).arg(blocks[i - 1].second)));
        }
        // With blocks from a single sensor the order check above would prove nothing.
        QCOMPARE(seen.size(), 2);
    }

    // Sensors configured at different moments, 0.3 ms and more apart, sample on the same
    // ticks, as the co-processor's inputs do: a calculated channel over two of them pairs
    // samples measured at the same time.
    void sensorsConfiguredApartSampleAtTheSameTimes()
    {
        m_root->writeFile(SimulatedSensors::kScenarioPath,
                          R"({"sensors":[{"id":0,"port":0,"part":"TRPA0060","serial":5},)"
                          R"({"id":1,"port":1,"part":"TRPA0060","serial":6}]})");
        QVector<QPair<quint16, quint64>> blocks;
        SimulatedSensors sensors([&](uint16_t id, const QByteArray &p) {
            if (id == 16 && p.size() >= 12)
                blocks.append({qFromLittleEndian<quint16>(p.constData()),
                               qFromLittleEndian<quint64>(p.constData() + 4)});
        });
        const auto configure = [&](quint16 id) {
            QByteArray config(6 + 12, '\0');
            qToLittleEndian<quint16>(id, config.data());
            qToLittleEndian<quint16>(1, config.data() + 2);
            qToLittleEndian<qint32>(1000, config.data() + 6);
            sensors.onHostFrame(14, config);
        };
        // The start is deliberately not a whole millisecond: 5000000123 leaves 123 when divided by
        // the 1000 us period.
        sensors.synchronise(5000000123ull);
        configure(0);
        // Moves the clock on by two periods and 300 us without waiting, so the second sensor is
        // configured at a different point within a period than the first.
        sensors.synchronise(sensors.nowMicros() + 2300);
        configure(1);
        sensors.produceUntil(sensors.nowMicros() + 200000);
        QMap<quint16, quint64> phase;
        for (const auto &block : blocks) {
            // The first block of a sensor sets its remainder within the period, and its later
            // blocks must keep it.
            if (!phase.contains(block.first))
                phase.insert(block.first, block.second % 1000);
            QCOMPARE(block.second % 1000, phase.value(block.first));
        }
        // Needed before the next comparison: value() returns 0 for a missing sensor, so two
        // missing entries would compare as equal.
        QCOMPARE(phase.size(), 2);
        QCOMPARE(phase.value(1), phase.value(0));
    }

private:
    std::unique_ptr<TestDeviceRoot> m_root;
};

QTEST_MAIN(TestSimulatedSensors)
#include "tst_simulatedsensors.moc"
