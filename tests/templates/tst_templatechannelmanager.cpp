// Matching the opened template's channels with the connected channels, the comparison list's
// rebuilds, and its list model (roles, the active switch, rows after a clear, the LED of the
// selected CAN sensor through the simulated co-processor).
#include "../channels/ChannelEditRig.h"
#include "../channels/ChannelFixtures.h"
#include "channels/UnitManager.h"
#include "templates/TemplateChannel.h"
#include "templates/TemplateChannelDataModel.h"
#include "templates/TemplateChannelManager.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using managers::TemplateChannel;
using managers::TemplateChannelDataModel;
using managers::TemplateChannelList;
using managers::TemplateChannelManager;
using managers::TemplateChannelPtr;

namespace {

// A pressure channel record of 0 ... 100 as a template file gives it.
TemplateChannelPtr templateRecord(const QString &descriptor, bool active = true)
{
    auto r = TemplateChannelPtr::create();
    r->setDescriptor(descriptor);
    r->setDescription(descriptor + QStringLiteral(" in template"));
    r->setMinRange(0.0);
    r->setMaxRange(100.0);
    r->setQuantity(2);
    r->setDefaultUnitType(0);
    r->setIoActive(active);
    r->setColor(QStringLiteral("#123456"));
    return r;
}

// A channel list of its own with channels put straight in (pressure, 0 ... 100).
struct Connected
{
    managers::SensorDeviceManager sensors;

    managers::ChannelsManager *list() { return sensors.channelsManager(); }

    AbstractChannel *add(const QString &name, bool active = true)
    {
        auto *sensor = new SensorDevice(&sensors);
        AbstractChannel *c = nullptr;
        if (name.startsWith(QLatin1String("CALC")))
            c = fixtures::makeChannel<ChannelCalculation>(sensor, name, active);
        else if (name.startsWith(QLatin1String("AUX")))
            c = fixtures::makeChannel<ChannelAnalogAux>(sensor, name, active);
        else
            c = fixtures::makeChannel<ChannelAnalog>(sensor, name, active);
        list()->appendChannel(c);
        return c;
    }
};

// Template records equal to the active channels of a list.
TemplateChannelList recordsOf(managers::ChannelsManager *list)
{
    TemplateChannelList out;
    std::vector<TemplateChannel *> made;
    list->buildTemplateChannels(made);
    for (TemplateChannel *r : made)
        out << TemplateChannelPtr(r);
    return out;
}

// "assigned descriptor:state" of every row.
QStringList rows(TemplateChannelManager &m)
{
    QStringList out;
    for (int i = 0; i < m.templateChannelCount(); ++i) {
        const TemplateChannel *r = m.getTemplateChannel(i);
        out << r->assignedDescriptor() + QLatin1Char(':') + QString::number(r->matchState());
    }
    return out;
}

} // namespace

class TestTemplateChannelManager : public QObject
{
    Q_OBJECT

private slots:
    void comparison_data()
    {
        QTest::addColumn<QStringList>("templ");
        QTest::addColumn<QStringList>("connected");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two records for one sensor, an extra channel, CALC-1 third")
            << QStringList{"INA-1", "INA-1", "CALC-1"} << QStringList{"INA-1", "INA-2"}
            << QStringList{"INA-1:1", "---:3", "CALC-1:1", "INA-2:4"};
        QTest::newRow("CALC-1 third after two missing")
            << QStringList{"INA-5", "INA-6", "CALC-1"} << QStringList{}
            << QStringList{"---:3", "---:3", "CALC-1:1"};
        QTest::newRow("CALC-2 alone comes first")
            << QStringList{"CALC-2"} << QStringList{"INA-1"} << QStringList{"CALC-2:1", "INA-1:4"};
        QTest::newRow("the template's CALC-1 stands for the connected one")
            << QStringList{"CALC-1"} << QStringList{"CALC-1", "CALC-2"}
            << QStringList{"CALC-1:1", "CALC-2:4"};
        QTest::newRow("other calculated names are left out")
            << QStringList{"CALC-3", "INA-1"} << QStringList{"INA-1"} << QStringList{"INA-1:1"};
        QTest::newRow("an AUX input is matched and its channel is not extra")
            << QStringList{"AUX-1"} << QStringList{"AUX-1", "INA-1"} << QStringList{"AUX-1:1", "INA-1:4"};
        QTest::newRow("an AUX input without channel")
            << QStringList{"AUX-2"} << QStringList{} << QStringList{"AUX-2:1"};
        QTest::newRow("no template") << QStringList{} << QStringList{"INA-1", "INA-2"}
                                     << QStringList{"INA-1:4", "INA-2:4"};
        QTest::newRow("inactive channels are not offered")
            << QStringList{"INA-1"} << QStringList{"INA-1-off", "INA-2"} << QStringList{"---:3", "INA-2:4"};
    }

    void comparison()
    {
        QFETCH(QStringList, templ);
        QFETCH(QStringList, connected);
        QFETCH(QStringList, expected);
        Connected c;
        for (const QString &name : connected) {
            const bool off = name.endsWith(QLatin1String("-off"));
            c.add(off ? name.chopped(4) : name, !off);
        }
        TemplateChannelList records;
        for (const QString &d : templ)
            records << templateRecord(d);
        TemplateChannelManager m;
        m.setTargets({c.list()});
        m.setTemplateSource([&] { return records; });
        QSignalSpy resets(&m, &TemplateChannelManager::beginResetModel);
        m.handleCompareTemplateChannels();
        QCOMPARE(rows(m), expected);
        QCOMPARE(resets.count(), 0);
        QVERIFY(!m.getTemplateChannel(-1));
        QVERIFY(!m.getTemplateChannel(m.templateChannelCount()));
    }

    // A matched record takes its partner's ranges and UUID; an extra channel shows its own ranges
    // and starts inactive; a record that loses its partner keeps nothing of it, while the flags
    // the user set on template records carry over.
    void comparisonFields()
    {
        Connected c;
        AbstractChannel *ina1 = c.add("INA-1");
        AbstractChannel *ina2 = c.add("INA-2");
        ina2->setRangeMin(-5.0);
        ina2->setRangeMax(25.0);
        TemplateChannelList records{templateRecord("INA-1")};
        TemplateChannelManager m;
        m.setTargets({c.list()});
        m.setTemplateSource([&] { return records; });
        m.handleCompareTemplateChannels();

        const TemplateChannel *matched = m.getTemplateChannel(0);
        QCOMPARE(matched->uuid(), ina1->uuid());
        QCOMPARE(matched->actualMaxRange(), 100.0);
        QCOMPARE(matched->colorString(), QString("#2dc674"));
        const TemplateChannel *extra = m.getTemplateChannel(1);
        QCOMPARE(extra->uuid(), ina2->uuid());
        QCOMPARE(extra->actualMinRange(), -5.0);
        QCOMPARE(extra->actualMaxRange(), 25.0);
        QVERIFY(!extra->ioActive());
        QCOMPARE(extra->colorString(), QString("#cfd4d9"));

        records.first()->setIoActive(false);
        m.getTemplateChannel(1)->setIoActive(true);
        c.list()->removeChannel(ina1);
        m.handleCompareTemplateChannels();
        QCOMPARE(rows(m), (QStringList{"---:3", "INA-2:4"}));
        QVERIFY(m.getTemplateChannel(0)->uuid().isNull());
        QCOMPARE(m.getTemplateChannel(0)->actualMaxRange(), 0.0);
        QVERIFY(!m.getTemplateChannel(0)->ioActive());
        QVERIFY(!m.getTemplateChannel(1)->ioActive());
    }

    // While the assignment screen is shown, the sensor layer's reports rebuild the list inside
    // one reset once the channels have gone or come; at other times they change nothing. The
    // screen flag is announced at every write.
    void rebuildOnSensorChange()
    {
        ChannelEditRig rig; // INA-4 (inactive), CAN-1, CAN-1T, CAN-2, CALC-1, CALC-2
        TemplateChannelList records = recordsOf(rig.list());
        TemplateChannelManager m;
        m.setTargets({rig.list()});
        m.setTemplateSource([&] { return records; });
        connect(rig.sensors(), &managers::SensorDeviceManager::removeSensor, &m,
                &TemplateChannelManager::onNewOrRemoveSensorCheck);
        connect(rig.sensors(), &managers::SensorDeviceManager::onAddingNewChannelTemplateCompare, &m,
                &TemplateChannelManager::onNewOrRemoveSensorCheck);
        m.handleCompareTemplateChannels();
        const QStringList all{"INA-4T:1", "CAN-1:1", "CAN-1T:1", "CAN-2:1", "CALC-1:1", "CALC-2:1"};
        QCOMPARE(rows(m), all);
        QSignalSpy begin(&m, &TemplateChannelManager::beginResetModel);
        QSignalSpy end(&m, &TemplateChannelManager::endResetModel);
        QSignalSpy active(&m, &TemplateChannelManager::templateCompareScreenActiveChanged);

        rig.unplug(257);
        QCoreApplication::processEvents();
        QCOMPARE(begin.count(), 0);
        QCOMPARE(rows(m), all);

        m.setTemplateCompareScreenActive(true);
        m.setTemplateCompareScreenActive(true);
        QCOMPARE(active.count(), 2);
        rig.plug(257, 6, "TRCT-0200-00", 20002, {0x1a0}, 0x2f);
        rig.unplug(256);
        QTRY_COMPARE(begin.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(begin.count(), 1);
        QCOMPARE(end.count(), 1);
        QCOMPARE(rows(m), (QStringList{"INA-4T:1", "---:3", "---:3", "CAN-2:1", "CALC-1:1", "CALC-2:1"}));
    }

    // The model reads every value from the manager: ranges and unit in the global unit, the box
    // text of CAN rows, the active switch; rows that a clear took away answer nothing.
    void modelRoles()
    {
        Connected c;
        TemplateChannelPtr can = templateRecord("CAN-3");
        can->setSerialNumber("S/N 77");
        can->setMaxRange(10.0);
        TemplateChannelList records{templateRecord("INA-1"), can};
        TemplateChannelManager m;
        m.setTargets({c.list()});
        m.setTemplateSource([&] { return records; });
        m.handleCompareTemplateChannels();

        TemplateChannelDataModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.setData(model.index(0), true, TemplateChannelDataModel::ChannelIOActiveRole));
        model.setList(&m);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.roleNames().value(9), QByteArray("channelIOActive"));

        const int pressureUnit = UnitManager::globalUnit(2);
        UnitManager::setGlobalUnit(2, 3); // psi
        const QModelIndex row1 = model.index(1);
        QCOMPARE(row1.data(TemplateChannelDataModel::BoxInformationRole).toString(), QString("S/N 77"));
        QCOMPARE(model.index(0).data(TemplateChannelDataModel::BoxInformationRole).toString(), QString("-"));
        QCOMPARE(row1.data(TemplateChannelDataModel::DescriptorRole).toString(), QString("---"));
        QVERIFY(qAbs(row1.data(TemplateChannelDataModel::MaxRangeRole).toDouble() - 145.03) < 0.01);
        QCOMPARE(row1.data(TemplateChannelDataModel::UnitStringRole).toString(), QString("psi"));
        QCOMPARE(row1.data(TemplateChannelDataModel::ColorStringRole).toString(), QString("#d12b43"));
        UnitManager::setGlobalUnit(2, pressureUnit);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(model.setData(row1, false, TemplateChannelDataModel::ChannelIOActiveRole));
        QVERIFY(!can->ioActive());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), row1);
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int>{TemplateChannelDataModel::ChannelIOActiveRole});

        // The screen leaves: the list is emptied without a reset while a view may still ask.
        m.clearTemplateChannelList();
        QVERIFY(!row1.data(TemplateChannelDataModel::NameRole).isValid());
        QVERIFY(!model.setData(row1, true, TemplateChannelDataModel::ChannelIOActiveRole));
        QVERIFY(!m.getTemplateChannel(0));
    }

    // Selecting rows lights the LED of a CAN row's sensor and switches off the one lit before;
    // the off message goes to the sensor that was lit even when another channel now stands at
    // its row, and a rebuild of the list switches it off and drops the selection.
    void ledFollowsTheSelection()
    {
        ChannelEditRig rig; // INA-4 (inactive), CAN-1, CAN-1T, CAN-2, CALC-1, CALC-2
        platform::SimulatedSensors *sim = rig.simulator();
        TemplateChannelList records = recordsOf(rig.list());
        TemplateChannelManager m;
        m.setTargets({rig.list()});
        m.setTemplateSource([&] { return records; });
        m.handleCompareTemplateChannels();
        QCOMPARE(rows(m), (QStringList{"INA-4T:1", "CAN-1:1", "CAN-1T:1", "CAN-2:1", "CALC-1:1", "CALC-2:1"}));

        TemplateChannelDataModel model;
        model.setList(&m);
        QSignalSpy selected(&model, &TemplateChannelDataModel::selectedChannelChanged);
        model.setSelectedChannel(3); // CAN-2
        QCOMPARE(sim->ledState(257), 1);
        model.setSelectedChannel(3);
        QCOMPARE(selected.count(), 1);
        model.setSelectedChannel(1); // CAN-1
        QCOMPARE(sim->ledState(257), 0);
        QCOMPARE(sim->ledState(256), 1);
        model.setSelectedChannel(4); // CALC-1
        QCOMPARE(sim->ledState(256), 0);
        model.setSelectedChannel(0); // INA-4T
        QCOMPARE(sim->ledState(256), 0);
        model.setSelectedChannel(2); // CAN-1T
        QCOMPARE(sim->ledState(256), 1);
        model.setSelectedChannel(-1);
        QCOMPARE(sim->ledState(256), 0);

        // The preview compares again without a reset: row 1 (CAN-1 before) now holds CAN-2.
        model.setSelectedChannel(1);
        QCOMPARE(sim->ledState(256), 1);
        records.removeAt(1);
        records.removeAt(1);
        m.handleCompareTemplateChannels();
        QCOMPARE(m.getTemplateChannel(1)->assignedDescriptor(), QString("CAN-2"));
        model.setSelectedChannel(-1);
        QCOMPARE(sim->ledState(256), 0);
        QCOMPARE(sim->ledState(257), 0);

        // A rebuild while CAN-2 is lit.
        model.setSelectedChannel(1);
        QCOMPARE(sim->ledState(257), 1);
        selected.clear();
        m.setTemplateCompareScreenActive(true);
        m.onNewOrRemoveSensorCheck();
        QTRY_COMPARE(sim->ledState(257), 0);
        QCOMPARE(model.selectedChannel(), -1);
        QCOMPARE(selected.count(), 1);

        // A model that goes with its screen leaves no LED on.
        auto *second = new TemplateChannelDataModel;
        second->setList(&m);
        second->setSelectedChannel(1);
        QCOMPARE(sim->ledState(257), 1);
        delete second;
        QCOMPARE(sim->ledState(257), 0);
    }
};

QTEST_MAIN(TestTemplateChannelManager)
#include "tst_templatechannelmanager.moc"
