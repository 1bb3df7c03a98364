/*
 * Checks the texts, flags and signals that a channel list model hands to a view, using real
 * channels fed with raw counts. Each case starts with a fresh sensor, an empty channel list and a
 * model attached to that list. A test then appends channels, feeds blocks of counts and reads the
 * result back through the model's roles. The decimal mark and the pressure unit are global
 * settings that outlive a case, so they are put back after each one. Tests of the periodic refresh
 * wait on the model's signals, which needs a running event loop.
 */
#include "ChannelFixtures.h"
#include "TestDeviceRoot.h"
#include "Util/Common/DisplayNumbers.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"
#include "channels/UnitManager.h"
#include "inputs/VADCEnums.h"

#include <QtTest>

using managers::ChannelsManager;
using namespace fixtures;

class TestChannelsDataModel : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and again before every data row, so no channel
    // carries over from one row to the next.
    void init()
    {
        m_sensor = new SensorDevice;
        m_list = new ChannelsManager;
        m_model = new ChannelsDataModel;
        m_model->setList(m_list);
    }
    void cleanup()
    {
        // The mark and unit are global, so a row that sets a point or psi would change the texts
        // expected by later tests, which count on a comma and unit 0.
        util::setDecimalMark(QLatin1Char(','));
        UnitManager::setGlobalUnit(VADCEnums::PRESSURE, 0);
        // The model goes first because it was given the list, and the sensor last because the
        // channels were made with it.
        delete m_model;
        delete m_list;
        delete m_sensor;
    }

    void valueTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        // The width passed is 7, so the five characters of 12,50 get two leading spaces. The width
        // is only a minimum: -1234,5678 has ten characters and stays whole.
        QTest::newRow("padded") << 12.5 << 2 << "  12,50";
        QTest::newRow("long not cut") << -1234.5678 << 4 << "-1234,5678";
        QTest::newRow("no decimals") << 3.0 << 0 << "      3";
    }
    void valueTexts()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(ChannelsDataModel::formatValue(value, decimals, 7), text);
    }

    // What a tile shows for a sensor's full scale and range in the chosen unit and language: one
    // rounding from the exact conversion, the language's decimal mark. The peers' channel summary
    // keeps its point whatever the language.
    void shownRangeTexts_data()
    {
        QTest::addColumn<double>("fullScale");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("summary");
        // Each expected value has five digits, so the decimals shrink as the number grows. 400 bar
        // is about 5801.51 psi and shows as 5801,5. Rounding the factor first, 14.504 times 400,
        // would give 5801.6 and fail.
        QTest::newRow("400 bar in psi, German") << 400.0 << 3 << "," << "5801,5"
                                                << "CAN-1,InErr,0.0,5801.5,5801.5,psi";
        QTest::newRow("400 bar in psi, English") << 400.0 << 3 << "." << "5801.5"
                                                 << "CAN-1,InErr,0.0,5801.5,5801.5,psi";
        QTest::newRow("10 bar in psi") << 10.0 << 3 << "." << "145.04"
                                       << "CAN-1,InErr,0.00,145.04,145.04,psi";
        QTest::newRow("1 bar in psi") << 1.0 << 3 << "," << "14,504"
                                      << "CAN-1,InErr,0.000,14.504,14.504,psi";
        QTest::newRow("600 bar in kPa") << 600.0 << 2 << "," << "60000"
                                        << "CAN-1,InErr,0,60000,60000,kPa";
        // With the comma as mark this is sixty with three decimals, not sixty thousand.
        QTest::newRow("60 bar, German") << 60.0 << 0 << "," << "60,000"
                                        << "CAN-1,InErr,0.000,60.000,60.000,bar";
        QTest::newRow("60 bar, English") << 60.0 << 0 << "." << "60.000"
                                         << "CAN-1,InErr,0.000,60.000,60.000,bar";
    }
    void shownRangeTexts()
    {
        QFETCH(double, fullScale);
        QFETCH(int, unit);
        QFETCH(QString, mark);
        QFETCH(QString, shown);
        QFETCH(QString, summary);
        util::setDecimalMark(mark.at(0));
        UnitManager::setGlobalUnit(VADCEnums::PRESSURE, unit);
        auto *c = makeChannel<ChannelVelmor>(m_sensor, "CAN-1", true, 0, fullScale);
        c->setFullScale(fullScale);
        m_list->appendChannel(c);
        QCOMPARE(m_model->data(m_model->index(0), ChannelsDataModel::FullScaleRole).toString(), shown);
        QCOMPARE(m_list->channelSummaryAt(0), summary);
    }

    // Readings take the chosen language's mark; the next refresh shows a changed one.
    void readingsFollowTheDecimalMark()
    {
        auto *c = makeChannel<ChannelVelmor>(m_sensor, "CAN-1");
        m_list->appendChannel(c);
        // Two blocks make the roles differ: -15000 counts read 12.50 and stay as the minimum,
        // while 0 counts read 50.00 and become both the current value and the maximum.
        feedCounts(c, {-15000});
        feedCounts(c, {0});
        const QModelIndex i = m_model->index(0);
        QCOMPARE(m_model->data(i, ChannelsDataModel::InstantValueRole).toString(), QString("  50,00"));
        QCOMPARE(m_model->data(i, ChannelsDataModel::MinValueRole).toString(), QString("12,50"));
        util::setDecimalMark(QLatin1Char('.'));
        QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
        // The wait ends at the first signal, so the long limit costs time only on failure.
        QVERIFY(changed.wait(30000));
        // The full scale does not move with the readings, but its text contains the mark, so a
        // view has to be told to read it again.
        QVERIFY(changed.at(0).at(2).value<QVector<int>>().contains(ChannelsDataModel::FullScaleRole));
        QCOMPARE(m_model->data(i, ChannelsDataModel::InstantValueRole).toString(), QString("  50.00"));
        QCOMPARE(m_model->data(i, ChannelsDataModel::MinValueRole).toString(), QString("12.50"));
        QCOMPARE(m_model->data(i, ChannelsDataModel::MaxValueRole).toString(), QString("50.00"));
        QCOMPARE(m_model->data(i, ChannelsDataModel::FullScaleRole).toString(), QString("100.00"));
    }

    void textColours_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("text");
        for (const char *light : {"#d0cece", "#b4c7e7", "#ffe699", "#f3b183", "#ffc003", "#feff00"})
            QTest::newRow(light) << light << "black";
        QTest::newRow("dark") << "#2f5597" << "white";
        // The colour is matched by case: the light #ffe699 gets black text, but the same colour in
        // capitals gets white.
        QTest::newRow("upper case") << "#FFE699" << "white";
    }
    void textColours()
    {
        QFETCH(QString, colour);
        QFETCH(QString, text);
        auto *c = makeChannel<ChannelVelmor>(m_sensor, "CAN-1");
        c->setColour(colour);
        m_list->appendChannel(c);
        QCOMPARE(m_model->data(m_model->index(0), ChannelsDataModel::TextColorRole).toString(), text);
    }

    void shortNames()
    {
        QCOMPARE(ChannelsDataModel::shortName("INA-1"), QString("I1"));
        QCOMPARE(ChannelsDataModel::shortName("AUX-2"), QString("A2"));
        QCOMPARE(ChannelsDataModel::shortName("CAN-3T"), QString("C3T"));
        // The expected names fit the first character plus everything from the fifth on. CALC-1
        // therefore keeps its dash, which tells it apart from CAN-1, whose short name would be C1.
        QCOMPARE(ChannelsDataModel::shortName("CALC-1"), QString("C-1"));
    }

    void rowsFollowTheActiveList()
    {
        QCOMPARE(m_model->rowCount(), 0);
        m_list->appendChannel(makeChannel<ChannelVelmor>(m_sensor, "CAN-1"));
        // The false argument makes this channel inactive, so the list holds two channels but the
        // model shows one row.
        m_list->appendChannel(makeChannel<ChannelVelmor>(m_sensor, "CAN-2", false));
        QCOMPARE(m_model->rowCount(), 1);
        QCOMPARE(m_model->data(m_model->index(0), ChannelsDataModel::NameRole).toString(),
                 QString("CAN-1"));
        QVERIFY(!m_model->data(m_model->index(3), ChannelsDataModel::NameRole).isValid());
        QVERIFY(!m_model->data(m_model->index(0), Qt::DisplayRole).isValid());
        QCOMPARE(m_model->flags(m_model->index(0)), Qt::ItemFlags(Qt::ItemIsEditable));
        QCOMPARE(m_model->roleNames().value(ChannelsDataModel::IsOFLRole), QByteArray("isOFL"));
        // Adding or dropping a role means changing this count too.
        QCOMPARE(m_model->roleNames().size(), 12);
    }

    void overRangeInErrorAndNoValue()
    {
        auto *c = makeChannel<ChannelVelmor>(m_sensor, "CAN-1");
        m_list->appendChannel(c);
        const QModelIndex i = m_model->index(0);
        // Before the first block: not a number, padded, no range flags.
        QCOMPARE(m_model->data(i, ChannelsDataModel::InstantValueRole).toString(), QString("    nan"));
        QVERIFY(!m_model->data(i, ChannelsDataModel::IsOFLRole).toBool());
        QVERIFY(!m_model->data(i, ChannelsDataModel::IsUFLRole).toBool());

        // Counts map linearly: -15000 gives 12.5 and 0 gives 50, so 22000 would be 105, above the
        // full scale of 100, and OFL replaces the number without padding.
        feedCounts(c, {-15000});
        QCOMPARE(m_model->data(i, ChannelsDataModel::InstantValueRole).toString(), QString("  12,50"));
        feedCounts(c, {0, 10000});
        feedCounts(c, {22000});
        QCOMPARE(m_model->data(i, ChannelsDataModel::InstantValueRole).toString(), QString("OFL"));
        QVERIFY(m_model->data(i, ChannelsDataModel::IsOFLRole).toBool());
        QVERIFY(!m_model->data(i, ChannelsDataModel::IsUFLRole).toBool());
        QCOMPARE(m_model->data(i, ChannelsDataModel::MinValueRole).toString(), QString("12,50"));

        // The error state outranks the over-range one: all three readings turn to InErr and the
        // OFL flag drops.
        m_list->setChannelInErr(c);
        for (int role : {ChannelsDataModel::InstantValueRole, ChannelsDataModel::MinValueRole,
                         ChannelsDataModel::MaxValueRole})
            QCOMPARE(m_model->data(i, role).toString(), QString("InErr"));
        QVERIFY(!m_model->data(i, ChannelsDataModel::IsOFLRole).toBool());

        // setData returns true yet the name stays as it was, so a true result does not mean the
        // value was stored.
        QVERIFY(m_model->setData(i, "x", ChannelsDataModel::NameRole));
        QCOMPARE(m_model->data(i, ChannelsDataModel::NameRole).toString(), QString("CAN-1"));
    }

    void refreshNotifiesChangingRoles()
    {
        auto *c = makeChannel<ChannelVelmor>(m_sensor, "CAN-1");
        m_list->appendChannel(c);
        m_list->appendChannel(makeChannel<ChannelVelmor>(m_sensor, "CAN-2"));
        QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
        QVERIFY(changed.wait(1000));
        // One signal spans both rows, from 0 to 1, instead of one signal per row.
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
        const auto roles = changed.at(0).at(2).value<QVector<int>>();
        QCOMPARE(roles.size(), 6);
        QVERIFY(roles.contains(ChannelsDataModel::InstantValueRole));
        QVERIFY(!roles.contains(ChannelsDataModel::NameRole));

        QSignalSpy reset(m_model, &QAbstractItemModel::modelReset);
        // Removing a channel must cause exactly one model reset, after which indexes taken earlier
        // are no longer valid.
        m_list->removeChannel(c);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(m_model->rowCount(), 1);
    }

    // A view off screen stops the ticks; back on screen it gets its values at once.
    void refreshOnlyWhileShown()
    {
        m_list->appendChannel(makeChannel<ChannelVelmor>(m_sensor, "CAN-1"));
        QVERIFY(m_model->ticking());
        QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
        m_model->setRefreshing(false);
        QVERIFY(!m_model->ticking());
        m_model->setList(m_list);  // a new list keeps it quiet
        QVERIFY(!m_model->ticking());
        QCOMPARE(changed.size(), 0);
        m_model->setRefreshing(true);
        // No event loop runs between these calls, so this one signal comes from setRefreshing
        // itself and not from a tick.
        QCOMPARE(changed.size(), 1);
        QVERIFY(m_model->ticking());
    }

private:
    // Lives as long as the test object, while the three pointers below are replaced for each case.
    TestDeviceRoot m_root;
    SensorDevice *m_sensor = nullptr;
    ChannelsManager *m_list = nullptr;
    ChannelsDataModel *m_model = nullptr;
};

// Supplies the application object that timers and signal waits depend on. The moc include after it
// is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestChannelsDataModel)
#include "tst_channelsdatamodel.moc"
