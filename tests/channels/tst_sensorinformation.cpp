/*
 * Checks the sensor information page: the texts shown for a selected channel, the change signals,
 * and the LED requests sent to the sensor on display. Before each test, descriptor and channel
 * list messages are fed to a fresh SensorDeviceManager, which builds a known list of six channels,
 * and the tests then select rows through its ChannelsManager. Outgoing frames land in m_sent, and
 * also in the simulated sensors once a test has created them. The expected indexes depend on the
 * order in which init() plugs the sensors in.
 */
#include "TestDeviceRoot.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDevice.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "device/DeviceInformationHandle.h"
#include "device/PersistentSettings.h"
#include "inputs/CalcChannelMetaData.h"
#include "platform/SimulatedSensors.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include "ChannelEditRig.h"
#include "SensorMessages.h"

#include <memory>

using managers::ChannelsManager;
using managers::SensorDeviceManager;
using platform::SimulatedSensors;

using sensormessages::channelList;
using sensormessages::put;
using sensormessages::Sent;

namespace {
// Identity of the sensors on the information page.
QByteArray descriptor(uint16_t id, uint16_t port, const QByteArray &part, uint32_t serial)
{
    sensormessages::Identity identity;
    identity.vendor = 0x4d;
    identity.revision = 0x1a;
    identity.productCode = 0x10100;
    identity.softwareVersion = 0x0107; // only the low byte counts
    identity.hardwareVersion = 12;
    return sensormessages::descriptor(id, port, part, serial, identity);
}

QByteArray led(uint16_t id, bool on)
{
    QByteArray b;
    put<int16_t>(b, int16_t(id));
    put<int16_t>(b, on ? 1 : 0);
    return b;
}

// SIGNAL() yields a string, so a misspelt signature here still compiles. It shows up at run time,
// as a spy that cannot connect and stays at a count of 0.
const char *const kTextSignals[] = {
    SIGNAL(channelNameAtIndexChanged()),         SIGNAL(channelTypeAtIndexChanged()),
    SIGNAL(channelDescriptionAtIndexChanged()),  SIGNAL(channelUnitAtIndexChanged()),
    SIGNAL(channelRangeAtIndexChanged()),        SIGNAL(channelProductCodeAtIndexChanged()),
    SIGNAL(channelRevisionNumberAtIndexChanged()), SIGNAL(channelSerialNumberAtIndexChanged()),
    SIGNAL(channelBaudrateAtIndexChanged()),     SIGNAL(channelSWVersionAtIndexChanged()),
    SIGNAL(channelHWVersionAtIndexChanged()),    SIGNAL(channelVendorIDAtIndexChanged()),
    SIGNAL(channelMessageIDAtIndexChanged()),    SIGNAL(channelNodeIdAtIndexChanged()),
    SIGNAL(channelZYVIDAtIndexChanged())};
} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each data row of
// texts(), so no selection or lit LED carries over from one to the next.
class TestSensorInformation : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_root.reset(new TestDeviceRoot);
        QVERIFY(m_root->installData("sensor_table.json", SensorTable::kDevicePath));
        m_sent.clear();
        m_manager = std::make_unique<SensorDeviceManager>();
        // The bytes are copied into m_sent so that they can be compared after the call has
        // returned. m_sim is looked up on each call, which lets a test create it later than the
        // manager; while it is null, frames are only recorded.
        m_manager->setFrameSender([this](int id, int size, const void *p) {
            const QByteArray bytes(static_cast<const char *>(p), size);
            m_sent.append({id, bytes});
            if (m_sim)
                m_sim->onHostFrame(uint16_t(id), bytes);
            return 0;
        });
        // INA-4, INA-4T, CAN-1, CAN-1T, CAN-2, CALC-1
        plug(0, 0, "TRPA0060", 1001, {0, 0}, 0);
        // Each CAN id makes one channel: 0x181 and 0x182 give CAN-1 and CAN-1T, the single 0x1a0
        // gives CAN-2. With the two INA channels in front, CAN-1 has index 2, CAN-1T 3, CAN-2 4
        // and CALC-1 5.
        plug(256, 6, "TRCP-0060-00", 20001, {0x181, 0x182}, 7);
        plug(257, 6, "TRCT-0200-00", 20002, {0x1a0}, 0x2f);
        m_manager->createCalculationChannel(calcRecord(512, QStringLiteral("CALC-1")), false);
        QCOMPARE(list()->allChannels().size(), 6);
        m_sent.clear();
    }
    void cleanup()
    {
        // The manager goes before the simulation because its frame sender uses m_sim. The two
        // singletons are deleted by hand, as they would otherwise outlive the test and carry state
        // into the next one.
        m_manager.reset();
        m_sim.reset();
        delete managers::PersistentSettings::existingInstance();
        delete managers::DeviceInformationHandle::existingInstance();
        m_root.reset();
    }

    void texts_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("texts");
        // name, type, description, unit, range, product code, revision, serial, baud rate,
        // SW and HW versions, vendor id, message id, node id
        QTest::newRow("INA-4") << 0
                               << QStringList{"INA-4", "pressure", "S/N 1001", "bar", "0.000 - 60.000",
                                              "0x10100", "", "", "", "", "", "", "", ""};
        QTest::newRow("CAN-1T") << 3
                                << QStringList{"CAN-1T", "temperature", "S/N 20001", "°C",
                                               "-50.00 - 150.00", "0x10100", "0x1a", "20001",
                                               "500 kbits/s", "7", "12", "0x4d", "0x182", "0x7"};
        QTest::newRow("CAN-2") << 4
                               << QStringList{"CAN-2", "temperature", "S/N 20002", "°C",
                                              "-50.00 - 200.00", "0x10100", "0x1a", "20002",
                                              "500 kbits/s", "7", "12", "0x4d", "0x1a0", "0x2f"};
        QTest::newRow("CALC-1") << 5
                                << QStringList{"CALC-1", "pressure", "CALC-1", "bar",
                                               "-10.000 - 10.000", "", "", "", "", "", "", "", "",
                                               ""};
        // Valid indexes run from 0 to 5. On either side of that range all 14 texts have to be
        // empty.
        QTest::newRow("past the end") << 6 << QStringList(QVector<QString>(14).toList());
        QTest::newRow("far below") << -7 << QStringList(QVector<QString>(14).toList());
    }
    void texts()
    {
        QFETCH(int, index);
        QFETCH(QStringList, texts);
        ChannelsManager *m = list();
        m->setSensorInformationIndex(index);
        // Read through the properties, as the page does.
        const char *properties[] = {"channelNameAtIndex", "channelTypeAtIndex",
                                    "channelDescriptionAtIndex", "channelUnitAtIndex",
                                    "channelRangeAtIndex", "channelProductCodeAtIndex",
                                    "channelRevisionNumberAtIndex", "channelSerialNumberAtIndex",
                                    "channelBaudrateAtIndex", "channelSWVersionAtIndex",
                                    "channelHWVersionAtIndex", "channelVendorIDAtIndex",
                                    "channelMessageIDAtIndex", "channelNodeIdAtIndex"};
        QStringList actual;
        // property() returns an invalid value for an unknown name, which reads as an empty string.
        // The filled rows therefore catch a misnamed property; the out-of-range rows cannot.
        for (const char *p : properties)
            actual << m->property(p).toString();
        QCOMPARE(actual, texts);
        if (index >= 0 && index < 6) {
            const AbstractChannel *c = m->allChannels().at(index);
            QCOMPARE(m->getChannelRangeAtIndex(), c->rangeMinText() + " - " + c->rangeMaxText());
        }
    }

    void selectingRaisesEverySignalOnce()
    {
        ChannelsManager *m = list();
        QSignalSpy index(m, &ChannelsManager::sensorInformationIndexChanged);
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const char *s : kTextSignals)
            spies.push_back(std::make_unique<QSignalSpy>(m, s));
        // Records the order across different signals, which the separate spies cannot show. The
        // index has to be announced before the texts.
        QStringList order;
        connect(m, &ChannelsManager::sensorInformationIndexChanged, this,
                [&] { order << "index"; });
        connect(m, &ChannelsManager::channelNameAtIndexChanged, this, [&] { order << "name"; });
        connect(m, &ChannelsManager::channelTypeAtIndexChanged, this, [&] { order << "type"; });
        connect(m, &ChannelsManager::channelZYVIDAtIndexChanged, this, [&] { order << "zyv"; });

        m->setSensorInformationIndex(0);
        // Selecting the same row again must raise nothing, hence the counts of 1 below.
        m->setSensorInformationIndex(0);
        QCOMPARE(index.size(), 1);
        for (auto &spy : spies)
            QCOMPARE(spy->size(), 1);
        QCOMPARE(order, QStringList({"index", "name", "type", "zyv"}));
        QVERIFY(m_sent.isEmpty()); // no LED for an INA input

        // Closing raises nothing; an index past the list still raises them.
        m->setSensorInformationIndex(-1);
        QCOMPARE(index.size(), 1);
        m->setSensorInformationIndex(42);
        QCOMPARE(index.size(), 2);
        for (auto &spy : spies)
            QCOMPARE(spy->size(), 2);
        QVERIFY(m_sent.isEmpty());
    }

    void ledFollowsTheChannelShown()
    {
        // The simulated sensors receive their frames through the sender set up in init(). Whatever
        // they hand to the callback is dropped, as only their LED state matters here.
        m_sim = std::make_unique<SimulatedSensors>([](uint16_t, const QByteArray &) {});
        ChannelsManager *m = list();
        QSignalSpy index(m, &ChannelsManager::sensorInformationIndexChanged);

        m->setSensorInformationIndex(2); // CAN-1
        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent[0].id, 37);
        QCOMPARE(m_sent[0].payload.toHex(), led(256, true).toHex());
        QCOMPARE(m_sim->ledState(256), 1);

        m_sent.clear();
        m->setSensorInformationIndex(4); // CAN-2: the first goes off before the second lights
        QCOMPARE(m_sent.size(), 2);
        QCOMPARE(m_sent[0].payload.toHex(), led(256, false).toHex());
        QCOMPARE(m_sent[1].payload.toHex(), led(257, true).toHex());
        QCOMPARE(m_sim->ledState(256), 0);
        QCOMPARE(m_sim->ledState(257), 1);

        m_sent.clear();
        m->setSensorInformationIndex(5); // CALC-1: only the off request
        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent[0].payload.toHex(), led(257, false).toHex());

        // CAN-1T is the second channel of sensor 256, so closing has to address 256 again. The
        // request that lights it is cleared first, which leaves the off request as the only entry.
        m->setSensorInformationIndex(3); // CAN-1T lights its sensor
        m_sent.clear();
        const int raised = index.size();
        m->setSensorInformationIndex(-1);
        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent[0].payload.toHex(), led(256, false).toHex());
        QCOMPARE(index.size(), raised);
        QCOMPARE(m_sim->ledState(256), 0);

        QStringList lines;
        m_sim->command({"sensors"}, &lines);
        // The space after 256 keeps a longer id such as 2560 from matching. value(0) yields an
        // empty string when no line is found, so the check then fails instead of reading outside
        // the list.
        QVERIFY(lines.filter("sensor 256 ").value(0).endsWith("led=off"));
    }

    // The channels before the one shown go away while the page is open: the LED that was
    // switched on is the one switched off.
    void ledOffReachesTheLitSensorAfterTheListShifted()
    {
        ChannelsManager *m = list();
        m->setSensorInformationIndex(4); // CAN-2
        QCOMPARE(m->getChannelNameAtIndex(), QString("CAN-2"));
        QByteArray unplug;
        put<uint16_t>(unplug, 0);
        // Removing sensor 0 takes two rows away and leaves four, indexes 0 to 3. CAN-2 moves from
        // 4 to 2 while the selection stays at 4, so looking up the sensor by index when closing
        // would find nothing to switch off.
        m_manager->onSensorRemovedMessage(unplug.size(), unplug.data()); // INA-4, INA-4T
        QCOMPARE(m->getChannelNameAtIndex(), QString()); // the index is not adjusted
        m_sent.clear();
        m->setSensorInformationIndex(-1);
        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent[0].payload.toHex(), led(257, false).toHex());
    }

    void lastChannelRemovedWhileShown()
    {
        ChannelsManager *m = list();
        m->setSensorInformationIndex(5);
        QCOMPARE(m->getChannelNameAtIndex(), QString("CALC-1"));
        // The selected index 5 now equals the list size, the first invalid value, so name and
        // range must read as empty.
        m_manager->removeCalculationChannel(512);
        QCOMPARE(m->getAllChannelsListSize(), 5);
        QCOMPARE(m->getChannelNameAtIndex(), QString());
        QCOMPARE(m->getChannelRangeAtIndex(), QString());
        m->setSensorInformationIndex(-1);
        QVERIFY(m_sent.isEmpty());
    }

    void unpluggedCanSensorShownGetsNoRequest()
    {
        ChannelsManager *m = list();
        m->setSensorInformationIndex(4);
        QByteArray unplug;
        put<uint16_t>(unplug, 257);
        m_manager->onSensorRemovedMessage(unplug.size(), unplug.data());
        // Only the frames sent by closing are of interest from here on. Sensor 257 is gone by then
        // and must not be addressed, unlike in the test with the shifted list, where it is still
        // plugged in.
        m_sent.clear();
        m->setSensorInformationIndex(-1);
        QVERIFY(m_sent.isEmpty());
    }

    void pageRowsAreTheIndexList()
    {
        ChannelsManager *m = list();
        QStringList names;
        for (AbstractChannel *c : m->allChannels())
            names << c->name();
        QCOMPARE(m->property("sensorInformationNames").toStringList(), names);
        // An inactive channel keeps its row: the rows and the index count the same list.
        m->allChannels().at(1)->setIoEnabled(false);
        QCOMPARE(m->sensorInformationNames(), names);
        // With INA-4T switched off, CAN-2 is still found at row 4. Were inactive channels left out
        // of the names, it would move to 3, and that index would select CAN-1T.
        const int row = m->sensorInformationNames().indexOf("CAN-2");
        m->setSensorInformationIndex(row);
        QCOMPARE(m->getChannelNameAtIndex(), QString("CAN-2"));
        QCOMPARE(m_sent.last().payload.toHex(), led(257, true).toHex());

        QSignalSpy rows(m, &ChannelsManager::sensorInformationNamesChanged);
        m_manager->removeCalculationChannel(512);
        QVERIFY(rows.size() >= 1);
        QCOMPARE(m->sensorInformationNames().size(), 5);
    }

    void zyvForEveryIndex()
    {
        QDir().mkpath(m_root->path("/mnt/mntuser/config"));
        QVERIFY(m_root->installData("PersistentSettings.json",
                                    "/opt/QOVII_Linux_App/bin/PersistentSettings.json"));
        managers::PersistentSettings *store = managers::PersistentSettings::getInstance();
        store->init();
        store->setDeviceInfo_ZYV(QStringLiteral("ZYV-4711"));
        ChannelsManager *m = list();
        // The ZYV text belongs to the device and not to a channel, so it must read the same with
        // nothing selected (-1), on real rows (0 and 3) and past the end (6).
        for (int i : {-1, 0, 3, 6}) {
            m->setSensorInformationIndex(i);
            QCOMPARE(m->property("channelZYVIDAtIndex").toString(), QString("ZYV-4711"));
        }
    }

private:
    ChannelsManager *list() const { return m_manager->channelsManager(); }

    void plug(uint16_t id, uint16_t port, const QByteArray &part, uint32_t serial,
              QVector<uint16_t> canIds, uint32_t node)
    {
        // The descriptor goes before the channel list, as the list refers to the sensor by the id
        // that the descriptor announces.
        QByteArray d = descriptor(id, port, part, serial);
        m_manager->onSensorDescriptorMessage(d.size(), d.data());
        QByteArray l = channelList(id, canIds, node);
        m_manager->onChannelsMessage(l.size(), l.data());
    }

    std::unique_ptr<TestDeviceRoot> m_root;
    std::unique_ptr<SimulatedSensors> m_sim;
    std::unique_ptr<SensorDeviceManager> m_manager;
    QVector<Sent> m_sent;
};

QTEST_MAIN(TestSensorInformation)
#include "tst_sensorinformation.moc"
