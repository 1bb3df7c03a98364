/*
 * Exercises the channel list on its own, with channels made by the fixtures on one sensor and no
 * detection behind it. The manager keeps a list of all channels and one of the active ones;
 * appending, removing and applying edits must keep both in step, along with the counts and the
 * reset signals that models rely on. The tests read the lists back by name and watch the signals
 * through spies. The last test changes the lists on one thread while another reads them.
 */
#include "ChannelFixtures.h"
#include "TestDeviceRoot.h"
#include "channels/ChannelsManager.h"
#include "templates/TemplateChannel.h"

#include <QtTest>

#include <atomic>
#include <thread>

using managers::ChannelsManager;
using namespace fixtures;

namespace {
QStringList names(const ChannelsManager::ChannelVector &v)
{
    QStringList out;
    for (auto *c : v)
        out << c->name();
    return out;
}

// Fills in just these four fields, so applyChannelEdits() has only the name to find the channel by
// in these tests.
ChannelInfo row(const QString &name, bool active, const QString &desc = QString(),
                const QString &color = QStringLiteral("#2f5597"))
{
    ChannelInfo r;
    r.name = name;
    r.activeIO = active;
    r.description = desc;
    r.color = color;
    return r;
}
} // namespace

class TestChannelsManager : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_sensor = new SensorDevice; }
    // Runs after the test body has returned, so a test's local list is already gone when the
    // sensor is deleted.
    void cleanup() { delete m_sensor; }

    void appendInactiveGoesToAllOnly()
    {
        ChannelsManager list;
        QSignalSpy pre(&list, &ChannelsManager::preModelReset);
        QSignalSpy post(&list, &ChannelsManager::postModelReset);
        QSignalSpy count(&list, &ChannelsManager::numberOfActiveChannelsChanged);
        list.appendChannel(makeChannel<ChannelAnalog>(m_sensor, "INA-1", false));
        QCOMPARE(list.allChannels().size(), 1);
        QCOMPARE(list.activeChannelCount(), 0);
        // The models are reset even for an inactive channel, since the list of all channels grew.
        // The count signal stays silent because the number of active channels is still 0.
        QCOMPARE(count.size(), 0);
        QCOMPARE(pre.size(), 1);
        QCOMPARE(post.size(), 1);
        list.appendChannel(makeChannel<ChannelAnalog>(m_sensor, "INA-2"));
        QCOMPARE(list.numberOfActiveChannels(), 1);
        QCOMPARE(count.size(), 1);
    }

    void templateSlotPlacesAndColours()
    {
        ChannelsManager list;
        list.appendChannel(makeChannel<ChannelAnalog>(m_sensor, "INA-1"));
        list.appendChannel(makeChannel<ChannelAnalog>(m_sensor, "INA-2"));
        // Arms the AUX-1 slot: the next channel of exactly that name takes the stored colour and
        // position. "aux-1" is another name, so it goes to the end and leaves the slot armed.
        list.setAux1Pending(true);
        list.setAux1Colour("#00b050");
        list.setAux1Position(0);
        list.appendChannel(makeChannel<ChannelAnalog>(m_sensor, "aux-1")); // case differs
        QCOMPARE(names(list.allChannels()), QStringList({"INA-1", "INA-2", "aux-1"}));
        auto *aux = makeChannel<ChannelAnalogAux>(m_sensor, "AUX-1");
        list.appendChannel(aux);
        QCOMPARE(names(list.allChannels()).first(), QString("AUX-1"));
        QCOMPARE(names(list.activeChannels()).first(), QString("AUX-1"));
        QCOMPARE(aux->colour(), QString("#00b050"));
        // Slot idle again: a second AUX-1 stays at the end.
        list.appendChannel(makeChannel<ChannelAnalogAux>(m_sensor, "AUX-1"));
        QCOMPARE(names(list.allChannels()).last(), QString("AUX-1"));
        // The two ChannelAnalogAux channels are the ones counted; the ChannelAnalog that is called
        // "aux-1" is not, so the type decides and not the name.
        QCOMPARE(list.fastChannelCount(), 2);
        // A position beyond the end is consumed, the channel stays last.
        list.setCalc2Pending(true);
        list.setCalc2Position(99);
        list.appendChannel(makeChannel<ChannelCalculation>(m_sensor, "CALC-2"));
        QCOMPARE(names(list.allChannels()).last(), QString("CALC-2"));
    }

    void applyEditsReordersAndSignals()
    {
        ChannelsManager list;
        auto *a = makeChannel<ChannelAnalog>(m_sensor, "INA-1");
        auto *b = makeChannel<ChannelAnalogAux>(m_sensor, "AUX-2");
        auto *c = makeChannel<ChannelCalculation>(m_sensor, "CALC-1");
        // The casts give the braces one common element type; three different pointer types would
        // not compile in this loop.
        for (auto *ch : {static_cast<AbstractChannel *>(a), static_cast<AbstractChannel *>(b),
                         static_cast<AbstractChannel *>(c)})
            list.appendChannel(ch);
        QSignalSpy io(&list, &ChannelsManager::channelIOChanged);
        QSignalSpy aux(&list, &ChannelsManager::auxChannelDescriptionChanged);
        QSignalSpy calc(&list, &ChannelsManager::calculationChannelNameChanged);
        // The order of the rows becomes the order of both lists. CALC-1 is switched off, so it
        // leads the full list and is missing from the active one.
        list.applyChannelEdits({row("CALC-1", false, "calc"), row("AUX-2", true, "tank"),
                                row("INA-1", true, "pump", "#ffe699")});
        QCOMPARE(names(list.allChannels()), QStringList({"CALC-1", "AUX-2", "INA-1"}));
        QCOMPARE(names(list.activeChannels()), QStringList({"AUX-2", "INA-1"}));
        // INA-1 and AUX-2 were active before and stay so, yet each gives a signal: it is sent for
        // a row applied and not just for a state that changed.
        QCOMPARE(io.size(), 2); // not for the calculated channel
        QCOMPARE(aux.size(), 1);
        // The first argument is the number of the AUX input, 2 for AUX-2, and the second its
        // description.
        QCOMPARE(aux.at(0).at(0).toInt(), 2);
        QCOMPARE(aux.at(0).at(1).toString(), QString("tank"));
        QCOMPARE(calc.size(), 1);
        QCOMPARE(a->colour(), QString("#ffe699"));
        QCOMPARE(a->description(), QString("pump"));
        QCOMPARE(list.numberOfActiveChannels(), 2);
        QCOMPARE(list.fastChannelCount(), 1);
    }

    // A row whose channel was unplugged while the edit page was open is skipped; the rows after
    // it still apply and the counts are published.
    void applyEditsSkipsVanishedRow()
    {
        ChannelsManager list;
        auto *a = makeChannel<ChannelAnalog>(m_sensor, "INA-1");
        auto *b = makeChannel<ChannelAnalog>(m_sensor, "INA-2");
        list.appendChannel(a);
        list.appendChannel(b);
        QSignalSpy io(&list, &ChannelsManager::channelIOChanged);
        list.applyChannelEdits({row("INA-9", true), row("INA-2", true, "second"),
                                row("INA-1", false)});
        QCOMPARE(names(list.allChannels()), QStringList({"INA-2", "INA-1"}));
        QCOMPARE(names(list.activeChannels()), QStringList({"INA-2"}));
        QCOMPARE(b->description(), QString("second"));
        // INA-2 and INA-1 give one signal each and the vanished INA-9 none. INA-1 is switched off,
        // which leaves one active channel.
        QCOMPARE(io.size(), 2);
        QCOMPARE(list.numberOfActiveChannels(), 1);
    }

    void removeAndLookups()
    {
        ChannelsManager list;
        auto *a = makeChannel<ChannelVelmor>(m_sensor, "CAN-1");
        auto *b = makeChannel<ChannelVelmor>(m_sensor, "CAN-2", false);
        list.appendChannel(a);
        list.appendChannel(b);
        feedCounts(a, {0, 0});
        feedCounts(b, {0, 0});
        // A count of 0 is shown as 50.00 by this channel, so the value is a real reading. The
        // second channel was fed the same and answers 0.0 because it is inactive.
        QCOMPARE(list.displayValueByUuid(a->uuid()), 50.0);
        QCOMPARE(list.displayValueByUuid(b->uuid()), 0.0); // active list only
        QCOMPARE(list.channelByUuid(b->uuid()), b);
        QCOMPARE(list.decimalPlacesByUuid(a->uuid()), 2);
        QCOMPARE(list.channelSummaryAt(2), QString("Channel not connected"));
        // The summary keeps its six comma-separated fields in error too; "InErr" takes the place
        // of the value and does not drop a field, so whoever splits the text can go by position.
        QCOMPARE(list.channelSummaryAt(0).split(',').size(), 6);
        QCOMPARE(list.channelSummaryAt(0).section(',', 0, 1), QString("CAN-1,50.00"));
        // Without a value (in error) it shows none rather than its last one.
        a->setInErr(true);
        QCOMPARE(list.channelSummaryAt(0).section(',', 0, 1), QString("CAN-1,InErr"));
        QCOMPARE(list.channelSummaryAt(0).split(',').size(), 6);
        a->setInErr(false);
        QVERIFY(list.activeChannelAt(5) == nullptr);

        QSignalSpy post(&list, &ChannelsManager::postModelReset);
        QVERIFY(list.removeChannel(a));
        QVERIFY(!list.removeChannel(a));
        QCOMPARE(post.size(), 2);
        QCOMPARE(list.numberOfActiveChannels(), 0);
        // Removing takes the channel off the lists without deleting it: its uuid can still be read
        // here, and the thread test appends the same channels again.
        QVERIFY(list.channelByUuid(a->uuid()) == nullptr);
    }

    void sweepsAndErrorMarking()
    {
        ChannelsManager empty;
        QSignalSpy pre(&empty, &ChannelsManager::preModelReset);
        // An empty list still announces the reset, so a caller need not ask for the count first.
        empty.resetMinMaxValues();
        QCOMPARE(pre.size(), 1);

        ChannelsManager list;
        auto *a = makeChannel<ChannelVelmor>(m_sensor, "CAN-1");
        auto *b = makeChannel<ChannelVelmor>(m_sensor, "CAN-2", false);
        list.appendChannel(a);
        list.appendChannel(b);
        list.setChannelInErr(a);
        list.setChannelInErr(b); // not active: left alone
        QVERIFY(a->isInErr());
        QVERIFY(!b->isInErr());
    }

    void templateRecordsOfActiveChannels()
    {
        ChannelsManager list;
        m_sensor->setProductCode(0xBEEF);
        m_sensor->setVendorId(0x12);
        list.appendChannel(makeChannel<ChannelAnalog>(m_sensor, "INA-1"));
        list.appendChannel(makeChannel<ChannelAnalog>(m_sensor, "INA-2", false));
        std::vector<managers::TemplateChannel *> records;
        list.buildTemplateChannels(records);
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records[0]->descriptor(), QString("INA-1"));
        // The codes are written as lower-case hexadecimal with a "0x" prefix and without leading
        // zeros: 0x12 and not 0x0012.
        QCOMPARE(records[0]->productCode(), QString("0xbeef"));
        QCOMPARE(records[0]->vendorId(), QString("0x12"));
        QCOMPARE(records[0]->maxRange(), 100.0);
        // The records are handed out as plain pointers and belong to the caller.
        qDeleteAll(records);

        std::vector<ChannelInfo> rows;
        // Offers just the active channel as an input for a calculation, whereas channelInfos()
        // below gives both.
        list.calcInputChannelInfos(rows, {}, -1);
        QCOMPARE(rows.size(), size_t(1));
        rows.clear();
        list.channelInfos(rows);
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[1].name, QString("INA-2"));
        QCOMPARE(rows[0].fullScale, QString("100.00"));
    }

    // The recorder and the maintenance threads read while the GUI thread changes the lists.
    void readersOnOtherThreadsSeeWholeLists()
    {
        ChannelsManager list;
        std::vector<AbstractChannel *> channels;
        for (int i = 0; i < 8; ++i)
            channels.push_back(makeChannel<ChannelVelmor>(m_sensor, QString("CAN-%1").arg(i)));
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::thread reader([&] {
            while (!stop) {
                const int n = list.activeChannelCount();
                // Goes one past the count on purpose, and the count may be out of date by the time
                // an index is used. activeChannelAt() has to answer null for such an index. The
                // channels themselves are never deleted while the reader runs, so a pointer it has
                // obtained stays valid even when the channel is taken off the list.
                for (int i = 0; i < n + 1; ++i) {
                    if (AbstractChannel *c = list.activeChannelAt(i))
                        (void)c->name().size();
                }
                for (auto *c : list.activeChannels())
                    (void)c->uuid();
                (void)list.channelSummaryAt(0);
                ++reads;
            }
        });
        // Each round makes eight appends and eight removals, so the reader meets lists of every
        // length from 0 to 8.
        for (int round = 0; round < 300; ++round) {
            for (auto *c : channels)
                list.appendChannel(c);
            for (auto *c : channels)
                list.removeChannel(c);
        }
        // The result is checked only after the join. A failing QVERIFY returns at once, and
        // destroying a std::thread that is still joinable ends the whole program.
        const bool readMeanwhile = QTest::qWaitFor([&] { return reads.load() > 10; });
        stop = true;
        reader.join();
        QVERIFY(readMeanwhile);
        QCOMPARE(list.activeChannelCount(), 0);
    }

private:
    SensorDevice *m_sensor = nullptr;
    TestDeviceRoot m_root;
};

QTEST_MAIN(TestChannelsManager)
#include "tst_channelsmanager.moc"
