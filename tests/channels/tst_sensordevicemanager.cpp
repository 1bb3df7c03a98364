/*
 * Feeds SensorDeviceManager the byte messages of a sensor's life and checks the frames it sends
 * back, its sensor map, its channel list and its signals. A descriptor registers a sensor and is
 * answered with its configuration, the channel list that follows creates the named channels,
 * sample blocks set their values, and a removal message takes them away. The shared m_state says
 * whether a recording runs: if so, the channels of an unplugged sensor stay in error until
 * removeSensorsInErr(). The message handlers are called directly, so replies can be checked right
 * after the call.
 */
#include "TestDeviceRoot.h"
#include "channels/AbstractChannel.h"
#include "channels/AnalogCalibration.h"
#include "channels/CalculationChannelManager.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDevice.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"

#include <QJsonDocument>
#include <QtEndian>
#include <QtTest>

#include "SensorMessages.h"

#include <cstring>

using managers::ChannelsManager;
using managers::SensorDeviceManager;

using namespace sensormessages;

namespace {
// Builds a sample message: a 20-byte header with sensor id, channel index, ts, two fixed fields
// and the byte length of the samples, then the samples. Two samples give a length field of 4 and a
// message of 24 bytes. onSampleMessage() drops a block whose size does not match, so the length
// must follow the sample count.
QByteArray sampleBlock(uint16_t id, uint16_t index, QVector<int16_t> samples, uint64_t ts = 5000)
{
    QByteArray b;
    put<uint16_t>(b, id);
    put<uint16_t>(b, index);
    put<uint64_t>(b, ts);
    put<uint32_t>(b, 1000);
    put<uint16_t>(b, 0);
    put<uint16_t>(b, uint16_t(2 * samples.size()));
    for (int16_t s : samples)
        put<int16_t>(b, s);
    return b;
}

// Raw ADC word that an INA channel with the shipped input range reads as fraction f of its
// scale (-1 at the range minimum, +1 at the maximum).
int16_t rawFor(double f)
{
    // For f = 0.5, w is about 447392427. Adding 2^30 and dividing by 156991 gives 9689.31, less
    // 6833 is 2856.31, which rounds to 2856 and times 4 is 11424. The ends -1 and +1 give -22772
    // and 22824, so the result fits int16_t over the whole scale. Results are multiples of 4, so
    // tests compare values with a tolerance.
    const double w = f * (3000000.0 / 3600000.0) * double(1 << 30);
    return int16_t(4 * qRound((w + double(1 << 30)) / 156991.0 - 6833.0));
}

// Keeps the list order, so comparing the result also checks the order of the channels.
QStringList names(const QVector<AbstractChannel *> &v)
{
    QStringList out;
    for (auto *c : v)
        out << c->name();
    return out;
}
} // namespace

class TestSensorDeviceManager : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // A fresh root for each test and data row, so a table rewritten or removed by one test
        // does not reach the next. It has to exist before make(), as the manager's table lies
        // below it.
        m_root.reset(new TestDeviceRoot);
        QVERIFY(m_root->installData("sensor_table.json", SensorTable::kDevicePath));
        // The test object lives through all tests, so frames and a recording state left by the
        // previous one are cleared here.
        m_sent.clear();
        m_state = 0;
    }
    void cleanup() { m_root.reset(); }

    void descriptorSizes_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("answered");
        QTest::newRow("35") << -1 << false;
        QTest::newRow("36") << 0 << true;
        QTest::newRow("37") << 1 << false;
    }
    void descriptorSizes()
    {
        QFETCH(int, extra);
        QFETCH(bool, answered);
        auto m = make();
        QByteArray d = descriptor(0, 0, "TRPA0060");
        // The exact length is 36 bytes. The size passed below is that of the resized array, so the
        // handler sees a message that really is one byte short or long.
        d.resize(d.size() + extra);
        m->onSensorDescriptorMessage(d.size(), d.data());
        QCOMPARE(m_sent.size(), answered ? 1 : 0);
        QCOMPARE(m->sensors().size(), answered ? 1 : 0);
    }

    // An id that does not belong to its port would name its channels wrongly ("INA-0", "CAN--255",
    // an empty name) or twice; such descriptors are refused like those of a wrong length.
    void descriptorIdMustFitPort_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("port");
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<bool>("answered");
        // Names count down for INA ids, from INA-4 for id 0 to INA-1 for id 3, so id 4 would give
        // INA-0. CAN names use id - 255: 256 is CAN-1, while 0 would give CAN--255. Id and port
        // need not be equal, as 3 on port 0 shows, and equal numbers are not enough, as the AUX
        // pair 5 and 5 is refused.
        QTest::newRow("INA id on INA port") << 3 << 0 << QByteArray("TRPA0060") << true;
        QTest::newRow("INA id on CAN port") << 1 << 6 << QByteArray("TRPA0060") << false;
        QTest::newRow("CAN id on INA port") << 256 << 2 << QByteArray("TRCP-0060-00") << false;
        QTest::newRow("id past the INA inputs") << 7 << 3 << QByteArray("TRPA0060") << false;
        QTest::newRow("AUX id and port") << 5 << 5 << QByteArray("TRPA0060") << false;
        QTest::newRow("CALC id on CAN port") << 512 << 6 << QByteArray("TRCP-0060-00") << false;
        QTest::newRow("CAN id on CALC port") << 300 << 7 << QByteArray("TRCP-0060-00") << false;
        QTest::newRow("unknown port") << 0 << 8 << QByteArray("TRPA0060") << false;
        QTest::newRow("CAN id on CAN port") << 300 << 6 << QByteArray("TRCP-0060-00") << true;
    }
    void descriptorIdMustFitPort()
    {
        QFETCH(int, id);
        QFETCH(int, port);
        QFETCH(QByteArray, part);
        QFETCH(bool, answered);
        auto m = make();
        QByteArray d = descriptor(uint16_t(id), uint16_t(port), part);
        m->onSensorDescriptorMessage(d.size(), d.data());
        QCOMPARE(m_sent.size(), answered ? 1 : 0);
        QCOMPARE(m->sensors().size(), answered ? 1 : 0);
    }

    // The reply's size field has 16 bits: 6 + 12 x 5460 bytes still fit, one item more does not.
    void replyBeyondAFrameIsRefused_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("answered");
        QTest::newRow("fits") << 5460 << true;
        QTest::newRow("too large") << 5461 << false;
    }
    void replyBeyondAFrameIsRefused()
    {
        QFETCH(int, channels);
        QFETCH(bool, answered);
        QJsonArray list;
        for (int i = 0; i < channels; ++i)
            list.append(chan());
        // Written before make(), so the manager finds this table. The key has 8 characters,
        // because an internal part number is looked up by its first 8.
        writeTable(QJsonObject{{"HUGE0000", QJsonObject{{"channels", list}}}});
        auto m = make();
        QByteArray d = descriptor(0, 0, "HUGE0000");
        m->onSensorDescriptorMessage(d.size(), d.data());
        // The limit is 65535: 5460 channels give 65526 bytes, 5461 give 65538. A refused
        // descriptor sends nothing and also registers no sensor.
        QCOMPARE(m_sent.size(), answered ? 1 : 0);
        QCOMPARE(m->sensors().size(), answered ? 1 : 0);
        if (answered)
            QCOMPARE(m_sent[0].payload.size(), 6 + 12 * channels);
    }

    void internalDescriptorAnsweredWithConfiguration()
    {
        auto m = make();
        // Set before the descriptor arrives, so that the configuration stored for channel 1
        // carries it: conditioning2 reads 77 below.
        m->analogCalibration()->setODUParam2(77);
        // Internal part numbers are looked up by their first 8 characters.
        QByteArray d = descriptor(0, 0, "TRPA0060XYZW");
        m->onSensorDescriptorMessage(d.size(), d.data());
        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent[0].id, 14);
        const QByteArray &r = m_sent[0].payload;
        // A header of three 16-bit fields (id, channel count, group count) is followed by 12 bytes
        // per channel. These are three little-endian 32-bit numbers, at offsets 6, 10 and 14 for
        // the first channel. Two channels make 30 bytes.
        QCOMPARE(r.size(), 6 + 12 * 2);
        QCOMPARE(qFromLittleEndian<uint16_t>(r.constData()), uint16_t(0));
        QCOMPARE(qFromLittleEndian<uint16_t>(r.constData() + 2), uint16_t(2)); // channels
        QCOMPARE(qFromLittleEndian<uint16_t>(r.constData() + 4), uint16_t(0)); // groups
        QCOMPARE(qFromLittleEndian<int32_t>(r.constData() + 6), 1000);
        QCOMPARE(qFromLittleEndian<int32_t>(r.constData() + 10), -3000000);
        QCOMPARE(qFromLittleEndian<int32_t>(r.constData() + 14), 3000000);
        SensorDevice *s = m->sensors().value(0);
        QCOMPARE(s->serialNumber(), 1234u);
        QCOMPARE(s->productCode(), 0xabcdu);
        QCOMPARE(s->description(), QString("Pressure sensor 0 ... 60 bar"));
        QCOMPARE(s->channelConfig(1).toObject().value("conditioning2").toInt(), 77);

        // A second descriptor for the same id and an unknown part number change nothing.
        m->onSensorDescriptorMessage(d.size(), d.data());
        QByteArray u = descriptor(1, 1, "NOPE0000");
        m->onSensorDescriptorMessage(u.size(), u.data());
        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m->sensors().size(), 1);
    }

    void canDescriptorWithGroups()
    {
        auto m = make();
        QByteArray d = descriptor(256, 6, "TRCP-0060-00");
        m->onSensorDescriptorMessage(d.size(), d.data());
        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent[0].id, 36);
        const QByteArray &r = m_sent[0].payload;
        const QJsonObject entry = tableEntry("TRCP-0060-00");
        // The table's config is a flat array with four elements per group. In the reply the groups
        // come before the channels and take 12 bytes each, so the first group starts at offset 6,
        // with its data length at 12 and its data at 14. Expected values come from the table
        // itself, not from numbers repeated here.
        const int groups = entry.value("config").toArray().size() / 4;
        QCOMPARE(r.size(), 6 + 12 * (groups + 2));
        QCOMPARE(int(qFromLittleEndian<uint16_t>(r.constData() + 4)), groups);
        const QJsonArray config = entry.value("config").toArray();
        QCOMPARE(int(qFromLittleEndian<int16_t>(r.constData() + 6)), config.at(0).toInt());
        // Two hex digits make one byte, so a string of 8 digits gives length 4. The data is read
        // as a little-endian number, which means that the last two digits of such a string are
        // sent first.
        QCOMPARE(int(qFromLittleEndian<int16_t>(r.constData() + 12)),
                 config.at(3).toString().size() / 2);
        QCOMPARE(qFromLittleEndian<uint32_t>(r.constData() + 14),
                 config.at(3).toString().toUInt(nullptr, 16));
    }

    void channelListsCreateNamedChannels()
    {
        writeTable({{"TRIN0003", QJsonObject{{"description", "three"},
                                             {"channels", QJsonArray{chan(), chan(), chan()}}}},
                    {"TRCA-NOCONF", QJsonObject{{"channels", QJsonArray{chan()}}}}});
        auto m = make();
        QSignalSpy added(m.get(), &SensorDeviceManager::onAddingNewChannel);
        QSignalSpy compare(m.get(), &SensorDeviceManager::onAddingNewChannelTemplateCompare);
        QSignalSpy counts(m.get(), &SensorDeviceManager::sendActiveChannelNumber);
        QByteArray d = descriptor(0, 0, "TRIN0003");
        m->onSensorDescriptorMessage(d.size(), d.data());
        QByteArray l = channelList(0, {0, 0, 0});
        m->onChannelsMessage(l.size() - 1, l.data()); // wrong size
        QCOMPARE(m->channelsManager()->allChannels().size(), 0);
        m->onChannelsMessage(l.size(), l.data());
        // Index 1 gets the suffix T and index 2 has the plain name again, so names are not unique
        // and cannot serve as a key for a channel.
        QCOMPARE(names(m->channelsManager()->allChannels()),
                 QStringList({"INA-4", "INA-4T", "INA-4"}));
        // The spies were set before the list of the wrong size, so these counts also show that it
        // emitted nothing. The first signal comes once per channel, the other two once per list.
        QCOMPARE(added.size(), 3);
        QCOMPARE(compare.size(), 1);
        QCOMPARE(counts.size(), 1);
        QCOMPARE(counts.at(0).at(0).toInt(), 3);
        QCOMPARE(m->channelsManager()->allChannels().at(0)->description(), QString("S/N 1234"));

        // A CAN entry without "config" is refused.
        QByteArray c = descriptor(300, 6, "TRCA-NOCONF");
        m->onSensorDescriptorMessage(c.size(), c.data());
        QVERIFY(!m->sensors().contains(300));
    }

    void canSensorBecomesCan1()
    {
        auto m = make();
        QByteArray d = descriptor(256, 6, "TRCP-0060-00");
        m->onSensorDescriptorMessage(d.size(), d.data());
        // The list carries one CAN message id per channel and the node id 42. Both are stored on
        // the SensorDevice and read back below.
        QByteArray l = channelList(256, {0x181, 0x182}, 42);
        m->onChannelsMessage(l.size(), l.data());
        QCOMPARE(names(m->channelsManager()->allChannels()), QStringList({"CAN-1", "CAN-1T"}));
        SensorDevice *s = m->sensors().value(256);
        QCOMPARE(s->nodeId(), 42u);
        QCOMPARE(s->canMessageId(1), 0x182);
        QCOMPARE(s->channel(0)->formatType(), AbstractChannel::FORMAT_CAN_SENSOR);

        // The arguments are port, id and channel index. An unknown port such as 8 gives an empty
        // name, and index 1 adds the T to the name.
        QCOMPARE(SensorDeviceManager::channelName(7, 513, 0), QString("CALC-2"));
        QCOMPARE(SensorDeviceManager::channelName(4, 4, 0), QString("AUX-2"));
        QCOMPARE(SensorDeviceManager::channelName(8, 0, 0), QString());
        int n = 0;
        QCOMPARE(SensorDeviceManager::channelName(0, 3, 1, &n), QString("INA-1T"));
        QCOMPARE(n, 1);

        // The LED message goes to the sensor that owns the channel, and nowhere otherwise.
        m_sent.clear();
        m->channelsManager()->updateCANSensorLedStatus(s->channel(1)->uuid(), true);
        m->setCanSensorLed(QUuid::createUuid(), true);
        // One frame for two calls: the random uuid matches no channel. The payload begins with 00
        // 01, which is the sensor id 256 in little-endian order.
        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent[0].id, 37);
        QCOMPARE(m_sent[0].payload, QByteArray::fromHex("00010100"));
    }

    void samplesReachTheTiles()
    {
        auto m = make();
        plugIna(*m, 0, "TRPA0060");
        ChannelsDataModel model;
        model.setList(m->channelsManager());
        AbstractChannel *pressure = m->sensors().value(0)->channel(0);

        // Wrong lengths and unknown channels are dropped.
        QByteArray bad = sampleBlock(0, 0, {rawFor(0.5)});
        m->onSampleMessage(bad.size() + 1, bad.data());
        QByteArray none = sampleBlock(0, 9, {rawFor(0.5)});
        m->onSampleMessage(none.size(), none.data());
        // The first block of an analog channel is dropped; the next one sets the value.
        QByteArray first = sampleBlock(0, 0, {rawFor(0.5), rawFor(0.5)});
        m->onSampleMessage(first.size(), first.data());
        QVERIFY(std::isnan(pressure->currentValue()));
        QByteArray next = sampleBlock(0, 0, {rawFor(0.5), rawFor(0.5)});
        m->onSampleMessage(next.size(), next.data());
        // The fraction 0.5 lies three quarters of the way up the range of 0 to 60 bar: (0.5 + 1) /
        // 2 x 60 = 45.
        QVERIFY(qAbs(pressure->currentValue() - 45.0) < 0.1);

        // The model reports the new value later, not from within onSampleMessage(), so the wait
        // runs the event loop for up to 400 ms.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(changed.wait(400));
        const QString text =
            model.data(model.index(0), ChannelsDataModel::InstantValueRole).toString();
        // Rounding to ADC steps can put the value just below 45, so a text beginning with 44 is
        // accepted as well. The format has a leading space, a decimal comma and three decimals.
        QVERIFY2(QRegularExpression("^ 4[45],\\d{3}$").match(text).hasMatch(), qPrintable(text));
    }

    // Blocks find their sensor by id in a flat table: an unplugged sensor's blocks go nowhere,
    // and a sensor plugged again under the id gets them.
    void samplesFollowUnplugAndReplug()
    {
        auto m = make();
        plugIna(*m, 0, "TRPA0060");
        QByteArray u = unplug(0);
        m->onSensorRemovedMessage(u.size(), u.data());
        QVERIFY(!m->sensors().contains(0));
        // No event loop runs in this test, so a deferred delete would still be pending and the old
        // sensor alive. Delivering it now makes the next block meet a sensor that no longer
        // exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the sensor is gone
        QByteArray orphan = sampleBlock(0, 0, {rawFor(0.5), rawFor(0.5)});
        m->onSampleMessage(orphan.size(), orphan.data()); // must not reach the retired channel

        plugIna(*m, 0, "TRPA0060");
        // Fetched anew, because the channel from the first plug went with its sensor.
        AbstractChannel *pressure = m->sensors().value(0)->channel(0);
        for (int i = 0; i < 2; ++i) { // the first block of an analog channel is dropped
            QByteArray block = sampleBlock(0, 0, {rawFor(0.5), rawFor(0.5)});
            m->onSampleMessage(block.size(), block.data());
        }
        QVERIFY(qAbs(pressure->currentValue() - 45.0) < 0.1);
    }

    void unplugDuringMeasurementKeepsChannelsInErr()
    {
        auto m = make();
        plugIna(*m, 0, "TRPA0060");
        plugIna(*m, 1, "TRTA0150");
        QSignalSpy removed(m.get(), &SensorDeviceManager::removeSensor);
        QSignalSpy allErr(m.get(), &SensorDeviceManager::onAllSensorsInErr);
        m_state = 1;
        QByteArray u = unplug(0);
        m->onSensorRemovedMessage(u.size(), u.data());
        m->onSensorRemovedMessage(u.size(), u.data()); // queued twice
        // The signals add up to 4 over two messages for a sensor with two channels. The channels
        // themselves stay listed: two of sensor 0 and one of sensor 1.
        QCOMPARE(removed.size(), 4);
        QCOMPARE(m->channelsManager()->allChannels().size(), 3);
        // The repeated message adds to the queue, and a single removeSensorsInErr() further down
        // must still empty it.
        QCOMPARE(m->removalQueue().size(), 2);
        ChannelsDataModel model;
        model.setList(m->channelsManager());
        QCOMPARE(model.data(model.index(0), ChannelsDataModel::InstantValueRole).toString(),
                 QString("InErr"));
        // INA-3 still works, so this signal must not come yet. It comes once at the end of the
        // test, when the last sensor goes.
        QCOMPARE(allErr.size(), 0);

        m_state = 0;
        // Created this late so that its first entry is the count sent by the removal, not an
        // earlier one.
        QSignalSpy counts(m.get(), &SensorDeviceManager::sendActiveChannelNumber);
        m->removeSensorsInErr();
        QCOMPARE(names(m->channelsManager()->allChannels()), QStringList({"INA-3"}));
        QVERIFY(!m->sensors().contains(0));
        QCOMPARE(m->removalQueue().size(), 0);
        QCOMPARE(counts.at(0).at(0).toInt(), 1);

        // Without a measurement the channels go at once; the last one leaves no active channel.
        QByteArray u1 = unplug(1);
        m->onSensorRemovedMessage(u1.size(), u1.data());
        QCOMPARE(m->channelsManager()->allChannels().size(), 0);
        QCOMPARE(allErr.size(), 1);
    }

    // A sensor plugged back while its unplugged predecessor waits for the end of the recording
    // keeps the recording's channels in error, and is shown with its own channels after it.
    void sensorPluggedBackDuringMeasurement_data()
    {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<uint>("serial");
        QTest::addColumn<QStringList>("after");
        // Both rows use a serial number other than the 1234 that descriptor() gives by default, so
        // the check after the recording tells the new device's data from the old one's.
        QTest::newRow("same sensor") << QByteArray("TRPA0060") << 10010u
                                     << QStringList({"INA-3", "INA-4", "INA-4T"});
        QTest::newRow("another sensor") << QByteArray("TRTA0150") << 777u
                                        << QStringList({"INA-3", "INA-4"});
    }
    void sensorPluggedBackDuringMeasurement()
    {
        QFETCH(QByteArray, part);
        QFETCH(uint, serial);
        QFETCH(QStringList, after);
        auto m = unpluggedWhileRecording();
        // The two sensors plugged by the helper were answered already. Without clearing, the zero
        // expected below would not speak for this descriptor alone.
        m_sent.clear();
        QByteArray d = descriptor(0, 0, part, serial);
        m->onSensorDescriptorMessage(d.size(), d.data());
        // The recording's channel set stays: no answer yet, the old channels in error.
        QCOMPARE(m_sent.size(), 0);
        QCOMPARE(m->channelsManager()->allChannels().size(), 3);
        QVERIFY(m->sensors().value(0)->channel(0)->isInErr());

        m_state = 0;
        // Ends the wait: the old channels go, and the descriptor that was held back is answered
        // now, with frame 14. From here the sensor map has the new device under id 0.
        m->removeSensorsInErr();
        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent[0].id, 14);
        QCOMPARE(m->sensors().value(0)->name(), QString(part));
        QCOMPARE(m->sensors().value(0)->serialNumber(), serial);
        QCOMPARE(m->removalQueue().size(), 0);
        // The expected names include INA-3 of the other sensor, so one less is the channel count
        // for id 0: two for TRPA0060, one for TRTA0150.
        const int n = after.size() - 1;
        QByteArray l = channelList(0, QVector<uint16_t>(n, 0));
        m->onChannelsMessage(l.size(), l.data());
        QStringList shown = names(m->channelsManager()->allChannels());
        // Sorted because the test is about which channels are shown, not about their order in the
        // list.
        shown.sort();
        QCOMPARE(shown, after);
        AbstractChannel *first = m->sensors().value(0)->channel(0);
        QVERIFY(!first->isInErr());
        for (int i = 0; i < 2; ++i) { // the first block of an analog channel is dropped
            QByteArray block = sampleBlock(0, 0, {rawFor(0.5), rawFor(0.5)});
            m->onSampleMessage(block.size(), block.data());
        }
        // The expected number depends on the part's range, and the rows use different parts, so a
        // finite value is enough to show that samples reach the new channel.
        QVERIFY(std::isfinite(first->currentValue()));
    }

    // Unplugged again before the end, or unplugged and plugged once the recording has stopped:
    // what is plugged at the end is shown, nothing else.
    void pluggedBackThenUnpluggedAgain()
    {
        auto m = unpluggedWhileRecording();
        QByteArray u = unplug(0);
        QByteArray d = descriptor(0, 0, "TRPA0060", 10010);
        // This descriptor is held back until the recording ends, and the removal after it cancels
        // it. So removeSensorsInErr() has nothing to answer and id 0 ends up empty.
        m->onSensorDescriptorMessage(d.size(), d.data());
        m->onSensorRemovedMessage(u.size(), u.data());
        m_state = 0;
        m_sent.clear();
        m->removeSensorsInErr();
        QCOMPARE(m_sent.size(), 0);
        QVERIFY(!m->sensors().contains(0));

        // Stopped but not yet saved: plugged back, unplugged (which takes the sensor at once)
        // and plugged again; the removal that follows the save leaves that sensor alone.
        m_state = 1;
        // Id 0 is free again, so this sensor is taken on at once although a recording runs. The
        // removal that follows leaves it waiting for removeSensorsInErr().
        plugIna(*m, 0, "TRPA0060");
        m->onSensorRemovedMessage(u.size(), u.data());
        m_state = 0;
        m->onSensorDescriptorMessage(d.size(), d.data());
        m->onSensorRemovedMessage(u.size(), u.data());
        QVERIFY(!m->sensors().contains(0));
        plugIna(*m, 0, "TRPA0060");
        m->removeSensorsInErr();
        QVERIFY(m->sensors().contains(0));
        // Two channels of the sensor just plugged and INA-3, so none is lost or listed twice.
        QCOMPARE(m->channelsManager()->allChannels().size(), 3);
    }

    // A repeated channel list replaces the channels; nothing deleted stays listed, and the
    // deleted channels no longer reach any sink.
    void repeatedChannelListLeavesNoDeletedChannel()
    {
        auto m = make();
        plugIna(*m, 0, "TRPA0060");
        // A QPointer turns null when its object is deleted, so the test can watch the old channel
        // without holding a dangling pointer.
        QPointer<AbstractChannel> old = m->sensors().value(0)->channel(0);
        QByteArray l = channelList(0, {0, 0});
        m->onChannelsMessage(l.size(), l.data());
        // Runs the event loop while waiting, since the deletion may come only after the handler
        // has returned.
        QTRY_VERIFY(old.isNull());
        QCOMPARE(m->channelsManager()->allChannels().size(), 2);
        // The parent check reads each listed channel, so it also covers entries that the count of
        // 2 alone would let pass.
        for (AbstractChannel *c : m->channelsManager()->allChannels())
            QVERIFY(c->parent() == m->sensors().value(0));
    }

    // Without a sensor table the owned parts exist, empty, and no descriptor is answered.
    void withoutSensorTable()
    {
        // init() has installed the table, so it is removed here, before make(), and the manager
        // starts without one.
        QFile::remove(m_root->path(SensorTable::kDevicePath));
        auto m = make();
        QVERIFY(!m->hasSensorTable());
        QVERIFY(m->channelsManager() != nullptr);
        QVERIFY(m->calculationChannelManager() != nullptr);
        QVERIFY(m->analogCalibration() != nullptr);
        QByteArray d = descriptor(0, 0, "TRVM4417");
        m->onSensorDescriptorMessage(d.size(), d.data());
        QCOMPARE(m_sent.size(), 0);
        // True for an empty list too: there is no channel that is not in error.
        QVERIFY(m->allChannelsInErr());
    }

    void converterChannels()
    {
        auto m = make();
        QSignalSpy vadc(m.get(), &SensorDeviceManager::onVADCChannel);
        QByteArray d = descriptor(2, 2, "TRVM4417");
        m->onSensorDescriptorMessage(d.size(), d.data());
        QCOMPARE(m_sent.size(), 1);
        // The list has the same layout as for other sensors, but it goes to a handler of its own,
        // which also marks the channel as a converter channel.
        QByteArray l = channelList(2, {0});
        m->onConverterChannelsMessage(l.size(), l.data());
        QCOMPARE(vadc.size(), 1);
        QCOMPARE(vadc.at(0).at(0).toInt(), 2);
        QCOMPARE(vadc.at(0).at(2).toInt(), 4);
        QVERIFY(m->channelsManager()->allChannels().at(0)->isVadcChannel());
    }

private:
    // Creates a manager wired to this test object. The sender copies the bytes, so m_sent does not
    // depend on the manager's buffer after the call. m_state is read whenever the manager asks, so
    // a test starts or stops a recording just by assigning it. Both lambdas hold this, so the
    // manager must not outlive the test object.
    std::unique_ptr<SensorDeviceManager> make()
    {
        auto m = std::make_unique<SensorDeviceManager>();
        m->setFrameSender([this](int id, int size, const void *p) {
            m_sent.push_back({id, QByteArray(static_cast<const char *>(p), size)});
            return 0;
        });
        m->setMeasurementStateSource([this] { return m_state; });
        return m;
    }
    // Plugs a sensor in completely: the descriptor first, because the channel list refers to a
    // sensor already registered, then the list. The id is also used as the port, which fits the
    // INA ids 0 to 3. The channel count is 2 if channel 1 has a configuration and 1 otherwise, so
    // a part with three channels needs its own list. The descriptor must be accepted, since the
    // sensor found under the id is used without a check.
    void plugIna(SensorDeviceManager &m, uint16_t id, const char *part)
    {
        QByteArray d = descriptor(id, id, part);
        m.onSensorDescriptorMessage(d.size(), d.data());
        const int n = m.sensors().value(id)->channelConfig(1).isNull() ? 1 : 2;
        QByteArray l = channelList(id, QVector<uint16_t>(n, 0));
        m.onChannelsMessage(l.size(), l.data());
    }
    // INA-4 (TRPA0060) unplugged during a recording, INA-3 (TRTA0150) still there.
    std::unique_ptr<SensorDeviceManager> unpluggedWhileRecording()
    {
        auto m = make();
        plugIna(*m, 0, "TRPA0060");
        plugIna(*m, 1, "TRTA0150");
        // Set after both sensors are plugged and left at 1: the caller ends the recording by
        // setting it to 0.
        m_state = 1;
        QByteArray u = unplug(0);
        m->onSensorRemovedMessage(u.size(), u.data());
        return m;
    }
    // The removal message is just the 16-bit sensor id.
    static QByteArray unplug(uint16_t id)
    {
        QByteArray b;
        put<uint16_t>(b, id);
        return b;
    }
    // A channel definition for tables written by the tests. Its config holds the same three
    // numbers that the reply for TRPA0060 carries.
    static QJsonObject chan()
    {
        return QJsonObject{{"quantity", "pressure"}, {"minValue", 0}, {"maxValue", 10},
                           {"fullScale", 10}, {"minSamplingPeriod", 1000},
                           {"config", QJsonArray{1000, -3000000, 3000000}}};
    }
    // Reads the file and does not ask the manager, so expected values stay independent of the code
    // under test.
    QJsonObject tableEntry(const QString &part)
    {
        const QJsonObject root =
            QJsonDocument::fromJson(m_root->readFile(SensorTable::kDevicePath)).object();
        return root.value("sensors").toObject().value(part).toObject();
    }
    // Replaces the whole table, so shipped parts are unknown afterwards unless they are passed in.
    // Call it before make().
    void writeTable(const QJsonObject &sensors)
    {
        QVERIFY(m_root->writeFile(SensorTable::kDevicePath,
                                  QJsonDocument(QJsonObject{{"version", "t"}, {"sensors", sensors}})
                                      .toJson()));
    }

    // Holds the files the manager works with. cleanup() runs after the test function has returned,
    // so the root outlives the test's local manager.
    std::unique_ptr<TestDeviceRoot> m_root;
    // Frames sent by the manager, oldest first. Replies to descriptors gather here too, so a test
    // that counts later frames clears it first.
    std::vector<Sent> m_sent;
    // What the manager gets as measurement state: 0 for none, 1 for a running recording.
    int m_state = 0;
};

// Provides the application object whose event loop the waits and deferred deletes above depend on.
QTEST_MAIN(TestSensorDeviceManager)
#include "tst_sensordevicemanager.moc"
