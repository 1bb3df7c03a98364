// The formula input list: which channels it offers for a slot, its roles, and picking a row.
#include "CalcRig.h"
#include "inputs/CalculationChannelsChannelInputDataModel.h"

#include <QtTest>

using namespace CalculationChannelEnums;
using Model = CalculationChannelsChannelInputDataModel;

namespace {

// Returns the names in row order, so a comparison with an expected list checks which channels are
// offered as well as their order.
QStringList names(const Model &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.data(model.index(r), Model::NameRole).toString();
    return out;
}

// Returns row numbers instead of a single row, so two rows marked at once, or a mark left behind
// on the old row, fail the comparison.
QList<int> marked(const Model &model)
{
    QList<int> out;
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.data(model.index(r), Model::IsSelectedRole).toBool())
            out << r;
    }
    return out;
}

// Pressure INA-1, INA-2, CAN-1 (IO on), INA-4 (IO off), flow INA-3, temperature CAN-1T.
struct Channels : CalcRig
{
    // These initialisers run after the CalcRig base is built and in the order written, which is
    // the row order the expected lists rely on. Moving one means changing the expected names too.
    AbstractChannel *ina1 = input("INA-1", "pressure", 0, 10);
    AbstractChannel *ina2 = input("INA-2", "pressure", 0, 5);
    AbstractChannel *ina3 = input("INA-3", "flowrate", 0, 60);
    AbstractChannel *ina4 = input("INA-4", "pressure", 0, 10);
    AbstractChannel *can1 = input("CAN-1", "pressure", 0, 600, 1000, 20001, true);
    AbstractChannel *can1t = input("CAN-1T", "temperature", -20, 150, 1000, 20001, true);

    Channels()
    {
        // INA-4 has the same quantity and range as INA-1, so its switched-off IO is what keeps it
        // out of the expected lists.
        ina4->setIoEnabled(false);
    }

    // Selects the CALC and the slot before the model gets its configuration and list, so the rows
    // are built for that slot. Both numbers count from zero: calcIndex 1 with slot 2 means CH3 of
    // CALC-2.
    void open(Model &model, int calcIndex, int slot)
    {
        calc.setSelectedCalculationChannel(CalcChannelNumber(calcIndex));
        calc.setSelectedChannelInCalculationChannel(ChannelNumberInCalcChannel(slot));
        model.setCalculationChannelsGui(&calc);
        model.setList(list());
    }
};

} // namespace

class TestCalcInputModel : public QObject
{
    Q_OBJECT
private slots:
    void offeredChannels_data();
    void offeredChannels();
    void rolesAndEmptyModel();
    void pickingMarksAndAssigns();
    void otherWritesChangeNothing();
    void pickedChannelGone();
};

// Each row names a formula and a zero-based slot of CALC-2, and the channels expected for it in
// list order.
void TestCalcInputModel::offeredChannels_data()
{
    QTest::addColumn<int>("formula");
    QTest::addColumn<int>("slot");
    // The text is tested just for being empty: with any other text offeredChannels() binds INA-1
    // to the first slot.
    QTest::addColumn<QString>("preset"); // channel in slot 1 ("" none)
    QTest::addColumn<QStringList>("offered");

    // INA-1 is already bound to the other pressure slot, INA-3 and CAN-1T have other quantities
    // and INA-4 is off, which leaves INA-2 and CAN-1.
    QTest::newRow("subtraction slot 2 after pressure")
        << int(Subtraction) << 1 << "INA-1" << QStringList{"INA-2", "CAN-1"};
    // With no slot bound yet there is no quantity to match, so flow and temperature are offered as
    // well.
    QTest::newRow("subtraction slot 1 alone")
        << int(Subtraction) << 0 << "" << QStringList{"INA-1", "INA-2", "INA-3", "CAN-1", "CAN-1T"};
    // Slot 2 is CH3 of ((CH1-CH2)*CH3)/600, the flow input, so the bound pressure channel has no
    // influence here.
    QTest::newRow("power two flow slot") << int(PowerTwo) << 2 << "INA-1" << QStringList{"INA-3"};
    QTest::newRow("power two pressure slot")
        << int(PowerTwo) << 1 << "INA-1" << QStringList{"INA-2", "CAN-1"};
    QTest::newRow("multiply any")
        << int(Multiply) << 0 << "" << QStringList{"INA-1", "INA-2", "INA-3", "CAN-1", "CAN-1T"};
}

void TestCalcInputModel::offeredChannels()
{
    QFETCH(int, formula);
    QFETCH(int, slot);
    QFETCH(QString, preset);
    Channels rig;
    // CALC-1 over INA-1 and INA-2 exists: calculated channels are never offered.
    rig.calc.setCalculationChannel1Formula(Addition);
    rig.assign(0, 0, rig.ina1);
    rig.assign(0, 1, rig.ina2);
    // Makes sure the CALC-1 channel really exists; otherwise its absence from the offer would
    // prove nothing.
    QVERIFY(rig.calcChannel(0));

    rig.calc.setCalculationChannel2Formula(FormulaType(formula));
    if (!preset.isEmpty())
        rig.assign(1, 0, rig.ina1);
    Model model;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    rig.open(model, 1, slot);
    // Setting the configuration and then the list is expected to cost one reset in total, not one
    // for each call.
    QCOMPARE(reset.count(), 1);
    QTEST(names(model), "offered");
    QVERIFY(marked(model).isEmpty()); // nothing marked on opening, even with a bound slot
}

void TestCalcInputModel::rolesAndEmptyModel()
{
    Channels rig;
    rig.ina2->setDescription(QStringLiteral("Vorlauf"));
    Model model;
    QCOMPARE(model.rowCount(), 0);
    model.setList(rig.list()); // no configuration: no rows
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.data(model.index(0), Model::NameRole), QVariant());

    rig.open(model, 0, 0);
    // The role numbers are pinned as well as the names, because the reads below use the bare
    // numbers 0 to 4.
    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{0, "name"}, {1, "description"}, {2, "unit"},
                                                        {3, "fullScale"}, {4, "isSelected"}}));
    // CALC-1 has no formula here, so nothing is filtered by quantity and row 1 is INA-2.
    const QModelIndex row = model.index(1);
    QCOMPARE(model.data(row, 0).toString(), QStringLiteral("INA-2"));
    QCOMPARE(model.data(row, 1).toString(), QStringLiteral("Vorlauf"));
    QCOMPARE(model.data(row, 2).toString(), rig.ina2->unitName());
    // The screen's form: the decimal mark of the language, "," before one is chosen.
    QCOMPARE(model.data(row, 3).toString(), QString(rig.ina2->fullScaleText()).replace('.', ','));
    QCOMPARE(model.data(row, 4).toBool(), false);
    // Role 5 is one past the last role and row 99 is past the last row; both must give an empty
    // value.
    QCOMPARE(model.data(row, 5), QVariant());
    QCOMPARE(model.data(model.index(99), 0), QVariant());
    QCOMPARE(model.data(QModelIndex(), 0), QVariant());
    QCOMPARE(model.flags(row), Qt::ItemIsEditable);
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
}

void TestCalcInputModel::pickingMarksAndAssigns()
{
    Channels rig;
    rig.calc.setCalculationChannel1Formula(Subtraction);
    rig.assign(0, 0, rig.ina1);
    Model model;
    rig.open(model, 0, 1); // INA-2, CAN-1
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(model.setData(model.index(1), true, Model::IsSelectedRole));
    QCOMPARE(marked(model), QList<int>{1});
    QCOMPARE(rig.calc.record(0).inputs[1].id, rig.can1->uuid());
    // INA-1 was bound beforehand, so this pick completes the subtraction and the CALC switches
    // itself on.
    QCOMPARE(rig.added.count(), 1);
    QCOMPARE(changed.count(), 1);

    QVERIFY(model.setData(model.index(0), true, Model::IsSelectedRole));
    QCOMPARE(marked(model), QList<int>{0});
    QCOMPARE(rig.calc.record(0).inputs[1].id, rig.ina2->uuid());
    // The CALC is already on, so exchanging an input restarts it and adds no second channel.
    QCOMPARE(rig.restarted.count(), 1);
    QCOMPARE(changed.count(), 3); // row 1 unmarked, row 0 marked
    // Entry 1 is the unmarking of the old row, which has to come before the marking. Argument 0 of
    // dataChanged is the first changed index and argument 2 the list of roles.
    QCOMPARE(changed.at(1).at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.at(1).at(2).value<QVector<int>>(), QVector<int>{Model::IsSelectedRole});

    // The marked row again: unmarked, marked and assigned once more.
    QVERIFY(model.setData(model.index(0), true, Model::IsSelectedRole));
    QCOMPARE(marked(model), QList<int>{0});
    // Two more signals on top of the three so far, although the marked row ends up the same.
    QCOMPARE(changed.count(), 5);
    QCOMPARE(rig.restarted.count(), 2);
}

// A write counts as a pick when it sets IsSelectedRole to true on an existing row. The three
// writes here each miss one of these conditions, yet setData() still answers true.
void TestCalcInputModel::otherWritesChangeNothing()
{
    Channels rig;
    rig.calc.setCalculationChannel1Formula(Volume);
    Model model;
    rig.open(model, 0, 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(0), false, Model::IsSelectedRole));
    QVERIFY(model.setData(model.index(0), true, Model::NameRole));
    // Volume takes one flow input, so INA-3 in row 0 is the single row and row 5 does not exist.
    QVERIFY(model.setData(model.index(5), true, Model::IsSelectedRole));
    QCOMPARE(changed.count(), 0);
    QVERIFY(marked(model).isEmpty());
    QCOMPARE(rig.added.count(), 0);
}

void TestCalcInputModel::pickedChannelGone()
{
    Channels rig;
    rig.calc.setCalculationChannel1Formula(Volume);
    Model model;
    rig.open(model, 0, 0);
    QCOMPARE(names(model), QStringList{"INA-3"});
    // Gone from the list: the row follows, and a model that kept it assigns nothing.
    Model stale;
    stale.setCalculationChannelsGui(&rig.calc);
    stale.setList(rig.list());
    // Cuts this model off from the list's signals, so it keeps the INA-3 row after the removal
    // below while the other model follows.
    rig.list()->disconnect(&stale);
    rig.list()->removeChannel(rig.ina3);
    // Waits with the event loop running, so the test also passes when the model updates its rows
    // later than the removal.
    QTRY_COMPARE(model.rowCount(), 0);
    // The row still takes the mark, but its channel can no longer be found in the list, so the
    // slot stays unbound and no CALC is created.
    QVERIFY(stale.setData(stale.index(0), true, Model::IsSelectedRole));
    QCOMPARE(marked(stale), QList<int>{0});
    QVERIFY(!rig.calc.record(0).inputAssigned[0]);
    QCOMPARE(rig.added.count(), 0);
}

QTEST_MAIN(TestCalcInputModel)
#include "tst_calcinputmodel.moc"
