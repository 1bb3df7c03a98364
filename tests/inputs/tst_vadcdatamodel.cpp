// The converter list model: rows are the present slots of its manager in slot order, read from
// the manager when asked, and follow its resets and edits.
#include "inputs/VADCDataModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Pads the decimal digits of n with zeros to the twelve characters of the last group, so uuid(2)
// ends in 000000000002. Different small numbers give different ids, and the same number gives the
// same id again, which lets a test remove a channel by its number.
QUuid uuid(int n)
{
    return QUuid(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}
} // namespace

class TestVADCDataModel : public QObject
{
    Q_OBJECT
private slots:
    void withoutListNoRows();
    void rowsArePresentSlots();
    void rolesFromZero();
    void editAnnouncesEveryRow();
    void presenceChangesResetTheModel();
    void switchingListsDetachesTheOld();
    void setDataChangesNothing();
};

// Role 1 is one the model does serve when it has a row, so the invalid value comes from the
// missing row and not from an unknown role.
void TestVADCDataModel::withoutListNoRows()
{
    VADCDataModel model;
    QVERIFY(!model.list());
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.data(model.index(0, 0), 1).isValid());
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
}

void TestVADCDataModel::rowsArePresentSlots()
{
    VADCManager m;
    m.setFrontPannelVersion(0);
    // Channels arrive with slot numbers counted from 1, rows count from 0. Slots 1 and 3 stay
    // absent, so slot 2 becomes row 0 and slot 4 becomes row 1.
    m.onNewChannelAvailable(2, uuid(2), 1);
    m.onNewChannelAvailable(4, uuid(4), 3);
    VADCDataModel model;
    // Attached before the list is set, so the tester also checks the signals the model sends while
    // it takes the list over.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setList(&m);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.data(model.index(0, 0), VADCDataModel::ChannelDescriptorRole).toString(), QString("IN-2"));
    QCOMPARE(model.data(model.index(1, 0), VADCDataModel::ChannelDescriptorRole).toString(), QString("IN-4"));
    QCOMPARE(model.data(model.index(1, 0), VADCDataModel::UnitRole).toInt(), int(VADCEnums::CURRENT_MA));
    // The comparison is exact: a row is neither enabled nor selectable as far as its flags go.
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsEditable);
    // Roles run from 0 to 7, so 8 and -1 are the first numbers outside at either end.
    QVERIFY(!model.data(model.index(0, 0), 8).isValid());
    QVERIFY(!model.data(model.index(0, 0), -1).isValid());
}

void TestVADCDataModel::rolesFromZero()
{
    VADCManager m;
    m.setFrontPannelVersion(16);
    m.onNewChannelAvailable(6, uuid(6), 0);
    m.setSelectedVADCChannel(5);
    m.setVADCChannelNameAtSelectedIndex("Drehzahl");
    // Setting the custom text also switches the unit to CUSTOM. That is why CUSTOM is expected
    // below although input kind 0 starts with a frequency unit.
    m.setVADCChannelCustomUnitAtSelectedIndex("U/s");
    VADCDataModel model;
    model.setList(&m);
    const QHash<int, QByteArray> names = model.roleNames();
    // The position in this list is the role number, so the entries must stay in role order.
    const QList<QPair<QByteArray, QVariant>> expected{
        {"channelName", QString("Drehzahl")}, {"channelDescriptor", QString("CAN-6")},
        {"signalconfigured", int(VADCEnums::SIGNAL_CONFIGURED_0_5kHz)}, {"unit", int(VADCEnums::CUSTOM)},
        {"minRange", 0.0}, {"maxRange", 5000.0}, {"enabled", true}, {"customUnit", QString("U/s")}};
    QCOMPARE(names.size(), expected.size());
    for (int role = 0; role < expected.size(); ++role) {
        QCOMPARE(names.value(role), expected[role].first);
        QCOMPARE(model.data(model.index(0, 0), role), expected[role].second);
    }
}

void TestVADCDataModel::editAnnouncesEveryRow()
{
    VADCManager m;
    m.setFrontPannelVersion(0);
    VADCDataModel model;
    model.setList(&m);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // No row: nothing to announce.
    m.setSelectedVADCChannel(0);
    // Position 0 lies in the list but its slot is absent. The model has no row then and must not
    // announce an empty range.
    m.setVADCChannelNameAtSelectedIndex("leer");
    QCOMPARE(changed.count(), 0);

    for (int slot : {1, 2, 3})
        m.onNewChannelAvailable(slot, uuid(slot), 1);
    m.setSelectedVADCChannel(1);
    m.setVADCChannelNameAtSelectedIndex("Mitte");
    // One signal spans all three rows and all eight roles although just one name changed.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 0);
    QCOMPARE(changed[0][1].toModelIndex().row(), 2);
    QCOMPARE(changed[0][2].value<QVector<int>>(), (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(model.data(model.index(1, 0), VADCDataModel::ChannelNameRole).toString(), QString("Mitte"));
}

void TestVADCDataModel::presenceChangesResetTheModel()
{
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(3, uuid(3), 1);
    VADCDataModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setList(&m);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Slot 1 comes in ahead of slot 3, which moves from row 0 to row 1 and back again when slot 1
    // goes.
    m.onNewChannelAvailable(1, uuid(1), 1);
    QCOMPARE(reset.count(), 1);
    // A slot before it shifts the row.
    QCOMPARE(model.data(model.index(1, 0), VADCDataModel::ChannelDescriptorRole).toString(), QString("IN-3"));
    m.onChannelGone(uuid(1));
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0, 0), VADCDataModel::ChannelDescriptorRole).toString(), QString("IN-3"));
}

void TestVADCDataModel::switchingListsDetachesTheOld()
{
    VADCManager first;
    first.setFrontPannelVersion(0);
    first.onNewChannelAvailable(1, uuid(1), 1);
    VADCManager second;
    second.setFrontPannelVersion(16);
    VADCDataModel model;
    model.setList(&first);
    // Created after the first list was set, so the single reset counted below belongs to the
    // switch alone.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setList(&second);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    first.onNewChannelAvailable(2, uuid(2), 1);
    first.setSelectedVADCChannel(0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Slot 1 of the first manager is present and selected, so this edit would reach the model if
    // it were still connected.
    first.setVADCChannelNameAtSelectedIndex("alt");
    QCOMPARE(reset.count(), 1);
    QCOMPARE(changed.count(), 0);
    model.setList(nullptr);
    QCOMPARE(reset.count(), 2);
    QCOMPARE(model.rowCount(), 0);
    // A manager that goes leaves an empty model, not a dangling one.
    {
        // The block ends the manager's life while the model still has it as its list. The other
        // tests declare the manager first, so there the model is destroyed before it.
        VADCManager gone;
        gone.setFrontPannelVersion(0);
        gone.onNewChannelAvailable(1, uuid(1), 1);
        model.setList(&gone);
        QCOMPARE(model.rowCount(), 1);
    }
    QCOMPARE(model.rowCount(), 0);
}

void TestVADCDataModel::setDataChangesNothing()
{
    VADCManager m;
    m.setFrontPannelVersion(0);
    m.onNewChannelAvailable(1, uuid(1), 2);
    VADCDataModel model;
    model.setList(&m);
    QVERIFY(model.setData(model.index(0, 0), QString("neu"), VADCDataModel::ChannelNameRole));
    // True is returned even for a row that does not exist, so the result does not tell whether
    // anything was stored.
    QVERIFY(model.setData(model.index(7, 0), 1.0, VADCDataModel::MaxRangeRole));
    QCOMPARE(model.data(model.index(0, 0), VADCDataModel::ChannelNameRole).toString(), QString());
    // 4.0 is the upper end that input kind 2 brings with it.
    QCOMPARE(m.getVADCChannelAtIndex(0).maxRange, 4.0);
}

QTEST_MAIN(TestVADCDataModel)
#include "tst_vadcdatamodel.moc"
