/*
 * Checks the list model from which the data logger's trigger channel is chosen. Each test appends
 * channels to a shared list, gives a local model that list and usually the logger, marks a row
 * through setData and hands the choice over with confirmChanges. The results are then read back
 * from the logger, so model and logger are tested as a pair. Order matters: rows and their units
 * come from the moment setList runs, and the current trigger is marked when the logger is set. A
 * marked row changes nothing in the logger until it is confirmed.
 */
#include "../channels/ChannelFixtures.h"
#include "../device/SettingsFixture.h"
#include "TestDeviceRoot.h"
#include "channels/ChannelsManager.h"
#include "channels/UnitManager.h"
#include "inputs/VADCEnums.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementDataLoggerTriggerDataModel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using managers::ChannelsManager;
using Model = MeasurementDataLoggerTriggerDataModel;

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, so the two must be renamed together. init and cleanup surround every data row too, not
// just every test function.
class TestTriggerDataModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<managers::MessageType>();
        qRegisterMetaType<managers::ModuleListCode>();
        // Needed once before createdFromQml, which creates the model by its type name.
        Model::registerQmlType();
    }
    void init()
    {
        // The settings root comes first, so the objects created below already find factory
        // settings.
        m_root = settingsfixture::rootWithFactorySettings();
        QVERIFY(m_root);
        m_sensor = new SensorDevice;
        m_list = new ChannelsManager;
        m_logger = new MeasurementDataLogger;
        m_logger->setChannelsManager(m_list);
    }
    void cleanup()
    {
        // The logger holds the list's pointer and therefore goes before it. The members are not
        // nulled, so they are valid only between init and cleanup.
        delete m_logger;
        delete m_list;
        delete m_sensor;
        // The unit is global. A failing QCOMPARE leaves its test early, possibly with psi still
        // set, so it is put back here rather than trusted to the test.
        UnitManager::setGlobalUnit(VADCEnums::PRESSURE, 0);
        settingsfixture::freshStore();
        m_root.reset();
    }

    void valueTexts_data();
    void valueTexts();
    void rowsAreTheInputChannels();
    void liveValuesRefreshed();
    void oneMarkedRowAndConfirm();
    void confirmWithoutConfigurationOrMark();
    void channelChosenAgainKeepsWhatTheLevelMeans_data();
    void channelChosenAgainKeepsWhatTheLevelMeans();
    void channelRemovedAndAdded();
    void createdFromQml();

private:
    // Append order is row order. Channels meant to be rows from the start must be created before
    // setList. The two decimal places are what make 12.5 read "12,50".
    ChannelVelmor *channel(const QString &name, bool active = true, const QString &description = {})
    {
        auto *c = fixtures::makeChannel<ChannelVelmor>(m_sensor, name, active);
        c->setDescription(description);
        c->setDecimalPlaces(2);
        m_list->appendChannel(c);
        return c;
    }
    static QString text(const Model &model, int row, int role)
    {
        // An invalid QVariant turns into an empty string here, so a missing role and an empty text
        // look alike.
        return model.data(model.index(row), role).toString();
    }

    std::unique_ptr<TestDeviceRoot> m_root;
    SensorDevice *m_sensor = nullptr;
    ChannelsManager *m_list = nullptr;
    MeasurementDataLogger *m_logger = nullptr;
};

void TestTriggerDataModel::valueTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    const double top = std::numeric_limits<double>::max();
    QTest::newRow("decimals") << 3.14159 << 2 << "3,14";
    QTest::newRow("negative") << -0.5 << 1 << "-0,5";
    QTest::newRow("overflow") << top << 2 << "OFL";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 2 << "OFL";
    // -max() is the lowest finite double; numeric_limits::min() would be the smallest positive one
    // and would not test this side.
    QTest::newRow("underflow") << -top << 2 << "UFL";
}

void TestTriggerDataModel::valueTexts()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(Model::valueText(value, decimals), text);
}

void TestTriggerDataModel::rowsAreTheInputChannels()
{
    channel("CAN-1", true, "Pumpe");
    channel("CAN-2", false);
    channel("CAN-3", true);
    Model model;
    QCOMPARE(model.rowCount(), 0);
    model.setList(m_list);
    // CAN-2 is inactive and left out, so row 1 is CAN-3: a row number is not a position in the
    // channel list.
    QCOMPARE(model.rowCount(), 2);
    // A flat list has no children, so a valid parent must give 0 rows.
    QCOMPARE(model.rowCount(model.index(0)), 0);
    QCOMPARE(text(model, 0, Model::NameRole), QString("CAN-1"));
    QCOMPARE(text(model, 0, Model::DescriptionRole), QString("Pumpe"));
    QCOMPARE(text(model, 1, Model::NameRole), QString("CAN-3"));
    QVERIFY(!model.data(model.index(0), Model::IsSelectedRole).toBool());
    QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    QCOMPARE(model.flags(model.index(0)), Qt::ItemFlags(Qt::ItemIsEditable));
    QCOMPARE(model.flags(QModelIndex()), Qt::ItemFlags(Qt::NoItemFlags));
    const auto roles = model.roleNames();
    // Qt::UserRole is 256, so the model's own roles start at 257. The literal numbers make a
    // reordered role enum fail here.
    QCOMPARE(roles.value(257), QByteArray("name"));
    QCOMPARE(roles.value(259), QByteArray("instantValue"));
    QCOMPARE(roles.value(261), QByteArray("isSelected"));
}

void TestTriggerDataModel::liveValuesRefreshed()
{
    ChannelVelmor *c = channel("CAN-1");
    channel("CAN-2");
    Model model;
    model.setList(m_list);
    fixtures::feedCounts(c, {-15000});
    QCOMPARE(text(model, 0, Model::InstantValueRole), QString("12,50"));
    // Without a value (a calculated channel whose input went away) the row says so, as the tile
    // does, in place of its last value; with the value back it shows it again.
    c->setInErr(true);
    QCOMPARE(text(model, 0, Model::InstantValueRole), QString("InErr"));
    c->setInErr(false);
    QCOMPARE(text(model, 0, Model::InstantValueRole), QString("12,50"));

    // No value is fed from here on, so the signal has to come from the model's own refresh, which
    // needs the event loop that wait() runs. One signal spans rows 0 to 1 and names only the value
    // role.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(changed.wait(1000));
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
    QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{Model::InstantValueRole});
}

void TestTriggerDataModel::oneMarkedRowAndConfirm()
{
    ChannelVelmor *first = channel("CAN-1", true, "Pumpe");
    ChannelVelmor *second = channel("CAN-2");
    m_logger->setTriggerChannel(first->uuid());
    Model model;
    model.setList(m_list);
    model.setDataLoggerSettings(m_logger);
    // The current trigger channel is marked when the configuration arrives.
    QVERIFY(model.data(model.index(0), Model::IsSelectedRole).toBool());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(1), true, Model::IsSelectedRole));
    QVERIFY(!model.data(model.index(0), Model::IsSelectedRole).toBool());
    QVERIFY(model.data(model.index(1), Model::IsSelectedRole).toBool());
    // Moving the mark gives two signals, the row that loses it first and then the one that gains
    // it.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 0);
    QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(1).at(2).value<QVector<int>>(), QVector<int>{Model::IsSelectedRole});
    // False and other roles change nothing.
    QVERIFY(model.setData(model.index(1), false, Model::IsSelectedRole));
    // setData returns true even though nothing changes, so its result does not tell whether the
    // mark moved.
    QVERIFY(model.setData(model.index(0), true, Model::NameRole));
    QVERIFY(model.data(model.index(1), Model::IsSelectedRole).toBool());
    QVERIFY(!model.data(model.index(0), Model::IsSelectedRole).toBool());

    model.confirmChanges();
    QCOMPARE(m_logger->triggerChannelId(), second->uuid());
    // Without a description the name stands alone, with no separator; with one, the two texts
    // below differ in theirs, " , " and " / ".
    QCOMPARE(m_logger->triggerInformation(), QString("CAN-2"));
    QCOMPARE(m_logger->triggerMeasInfo(), QString("CAN-2"));
    QCOMPARE(m_logger->triggerUnit(), second->unitName());
    QVERIFY(m_logger->triggerChSelected());

    model.setData(model.index(0), true, Model::IsSelectedRole);
    model.confirmChanges();
    QCOMPARE(m_logger->triggerChannelId(), first->uuid());
    QCOMPARE(m_logger->triggerInformation(), QString("CAN-1 , Pumpe"));
    QCOMPARE(m_logger->triggerMeasInfo(), QString("CAN-1 / Pumpe"));
}

void TestTriggerDataModel::confirmWithoutConfigurationOrMark()
{
    channel("CAN-1");
    Model model;
    model.setList(m_list);
    model.setData(model.index(0), true, Model::IsSelectedRole);
    model.confirmChanges(); // no configuration: nothing to hand over, no crash
    QVERIFY(m_logger->triggerChannelId().isNull());

    // The opposite case: a logger is set, but its trigger id is null, so no row gets marked and
    // confirming leaves the logger as it was.
    Model unmarked;
    unmarked.setList(m_list);
    unmarked.setDataLoggerSettings(m_logger);
    unmarked.confirmChanges();
    QVERIFY(m_logger->triggerChannelId().isNull());
    QCOMPARE(m_logger->triggerInformation(), QString("- , -"));
}

// The row's unit is the one the channel showed when the list was filled; a level typed in
// another unit keeps what it means and is shown in the channel's unit, or is cleared where the
// channel's range (0..100 bar) no longer holds it.
void TestTriggerDataModel::channelChosenAgainKeepsWhatTheLevelMeans_data()
{
    QTest::addColumn<double>("rangeEnd"); // after the level was typed
    QTest::addColumn<QString>("level");
    // 145.037 psi are 9.99995 bar: the page shows the level that fires, not "10,00".
    QTest::newRow("within the range") << 100.0 << "9,99995";
    // 10 bar are 145.0377 psi; cut to 145.037 the level means 9.99995 bar, just inside a range
    // that ends at 10.
    QTest::newRow("at the range's end") << 10.0 << "9,99995";
    QTest::newRow("range end below the level") << 5.0 << "";
}

void TestTriggerDataModel::channelChosenAgainKeepsWhatTheLevelMeans()
{
    QFETCH(double, rangeEnd);
    QFETCH(QString, level);
    ChannelVelmor *first = channel("CAN-1");
    // psi must be in force while the channel and level are set, and bar again before setList,
    // because the row takes its unit there. Confirming then has to convert from psi to bar.
    UnitManager::setGlobalUnit(VADCEnums::PRESSURE, 3);
    m_logger->setTriggerChannel(first->uuid());
    // 10 bar as the six digits a level keeps.
    m_logger->setTriggerLevelText("145.037");
    QCOMPARE(m_logger->triggerUnit(), QString("psi"));
    UnitManager::setGlobalUnit(VADCEnums::PRESSURE, 0);
    first->setRangeMax(rangeEnd);
    Model model;
    model.setList(m_list);
    model.setDataLoggerSettings(m_logger);
    QCOMPARE(text(model, 0, Model::UnitRole), QString("bar"));
    model.setData(model.index(0), true, Model::IsSelectedRole);
    model.confirmChanges();
    QCOMPARE(m_logger->triggerUnit(), QString("bar"));
    QCOMPARE(m_logger->triggerLevelText(), level);
    QCOMPARE(m_logger->triggerLevelSet(), !level.isEmpty());
    // A cleared level is NaN, which equals nothing, itself included, hence isnan. Otherwise the
    // level is about 0.00005 below 10, within the tolerance of 0.0001.
    if (level.isEmpty())
        QVERIFY(std::isnan(m_logger->triggerLevel()));
    else
        QVERIFY(std::fabs(m_logger->triggerLevel() - 10.0f) < 1e-4f);
}

void TestTriggerDataModel::channelRemovedAndAdded()
{
    ChannelVelmor *first = channel("CAN-1");
    ChannelVelmor *second = channel("CAN-2");
    m_logger->setTriggerChannel(second->uuid());
    m_logger->setTriggerLevelText("3");
    Model model;
    model.setList(m_list);
    model.setDataLoggerSettings(m_logger);
    QVERIFY(model.data(model.index(1), Model::IsSelectedRole).toBool());

    // The configuration clears its trigger before the model drops the row.
    bool clearedFirst = false;
    // The lambda runs inside the model's reset and so records what the logger held at that moment;
    // checking after the call could not show the order.
    connect(&model, &QAbstractItemModel::modelReset, this,
            [&] { clearedFirst = m_logger->triggerChannelId().isNull(); });
    m_logger->handleChannelRemoved(second->uuid());
    QVERIFY(clearedFirst);
    // CAN-2 is still in m_list, as only the logger was told of the removal. The model thus dropped
    // the row itself instead of reading the list again.
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(text(model, 0, Model::NameRole), QString("CAN-1"));
    QVERIFY(!model.data(model.index(0), Model::IsSelectedRole).toBool());
    QVERIFY(!m_logger->triggerLevelSet());

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // An id that belongs to no channel must not reset the model.
    m_logger->handleChannelRemoved(QUuid::createUuid());
    QCOMPARE(reset.size(), 0);

    // A new channel rebuilds the rows from the list, none marked.
    model.setData(model.index(0), true, Model::IsSelectedRole);
    channel("CAN-3");
    // The rebuild follows this signal and takes its rows from the list, not from the id, which is
    // CAN-1's.
    emit m_logger->onAddingNewChannel(first->uuid());
    QCOMPARE(reset.size(), 1);
    // CAN-1, CAN-2 and CAN-3: the channel dropped above returns because the list never lost it.
    // The mark on row 0 was not confirmed, so the logger has no trigger to mark again.
    QCOMPARE(model.rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        QVERIFY(!model.data(model.index(row), Model::IsSelectedRole).toBool());
}

void TestTriggerDataModel::createdFromQml()
{
    channel("CAN-1");
    QQmlEngine engine;
    // Both names must be in the context before create(), which evaluates the bindings that use
    // them.
    engine.rootContext()->setContextProperty("channelsManager", m_list);
    engine.rootContext()->setContextProperty("dataLogger", m_logger);
    QQmlComponent component(&engine);
    component.setData("import qov2.qmlcomponents 1.0\n"
                      "MeasurementDataLoggerTriggerDataModel {\n"
                      "    list: channelsManager\n"
                      "    dataLoggerSettings: dataLogger\n"
                      "}",
                      QUrl());
    // create() hands the object to the caller. Declared after the engine and component, it is
    // destroyed before them, and all three are gone before cleanup deletes the list and logger. On
    // an error it is null and errorString() tells why.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *model = qobject_cast<Model *>(object.get());
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->dataLoggerSettings(), m_logger);
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included at the
// end.
QTEST_MAIN(TestTriggerDataModel)
#include "tst_triggerdatamodel.moc"
