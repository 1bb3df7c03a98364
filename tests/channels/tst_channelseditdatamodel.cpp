// The channel edit page's model and the sensor information page's model over a real channel
// list, with the LED requests reaching the simulated co-processor.
#include "ChannelEditRig.h"
#include "Util/Common/DisplayNumbers.h"
#include "channels/ChannelsEditDataModel.h"
#include "channels/SensorInformationDataModel.h"

#include <QSignalSpy>
#include <QtTest>

using managers::ChannelsManager;

namespace {
QStringList names(const std::vector<ChannelInfo> &rows)
{
    QStringList out;
    for (const ChannelInfo &row : rows)
        out << row.name;
    return out;
}
// Reads the names through data() and NameRole, as a view would, so the list gives the order the
// page shows and not that of the model's inner rows.
QStringList modelNames(const QAbstractItemModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, 0).data(ChannelsEditDataModel::NameRole).toString();
    return out;
}
} // namespace

// Each test starts with a new rig and a new model on its list. The starting list is INA-4, INA-4T,
// CAN-1, CAN-1T, CAN-2, CALC-1, CALC-2, with INA-4 inactive, and the row numbers written out in
// the tests count from 0 in that order.
class TestChannelsEditDataModel : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_rig.reset(new ChannelEditRig);
        m_model.reset(new ChannelsEditDataModel);
        m_model->setList(m_rig->list());
    }
    void cleanup()
    {
        // The model goes first because it was given the list that belongs to the rig; the other
        // way round it would be left with a list that no longer exists.
        m_model.reset();
        m_rig.reset();
    }

    void rowsAndRoles()
    {
        QCOMPARE(modelNames(*m_model),
                 QStringList({"INA-4", "INA-4T", "CAN-1", "CAN-1T", "CAN-2", "CALC-1", "CALC-2"}));
        const QModelIndex calc2 = m_model->index(6);
        QCOMPARE(calc2.data(ChannelsEditDataModel::ShortNameRole).toString(), QString("C-2"));
        QCOMPARE(m_model->index(1).data(ChannelsEditDataModel::ShortNameRole).toString(), QString("I4T"));
        // An inactive channel has its row here too, since this page is where it can be switched
        // on. The sensor information model below leaves INA-4 out.
        QCOMPARE(m_model->index(0).data(ChannelsEditDataModel::ActiveIORole).toBool(), false);
        // The number is pinned along with the name, so a role put in before this one in the
        // numbering fails here.
        QCOMPARE(m_model->roleNames().value(266), QByteArray("activeIO"));
        QVERIFY(!m_model->index(0).data(Qt::DisplayRole).isValid());
    }

    // Range and full scale as the page shows them: the language's decimal mark, switched at once;
    // the channel list's own texts (the peers' form) keep their point.
    void rangesFollowTheDecimalMark()
    {
        const QModelIndex can1 = m_model->index(2);
        const ChannelInfo info = ChannelsManager::infoOf(m_rig->list()->allChannels().at(2));
        // Guards the comparisons below: without a point in the text, the forms with comma and
        // point would be the same and the test would pass without proving anything.
        QVERIFY(info.fullScale.contains('.'));
        // Reads the three roles anew at every call, so the same index gives the texts before and
        // after the switch of the mark.
        const auto shown = [&can1] {
            return QStringList{can1.data(ChannelsEditDataModel::MinRangeRole).toString(),
                               can1.data(ChannelsEditDataModel::MaxRangeRole).toString(),
                               can1.data(ChannelsEditDataModel::FullScaleRole).toString()};
        };
        const QStringList peers{info.minRange, info.maxRange, info.fullScale};
        QCOMPARE(shown(), QStringList(peers).replaceInStrings(".", ","));
        QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
        // The mark is global and not a setting of this model. The model has to announce the change
        // itself through dataChanged, or a view would keep the old texts.
        util::setDecimalMark(QLatin1Char('.'));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(shown(), peers);
        // Puts the comma back, because the mark outlives this test and the first comparison above
        // expects a comma at the start.
        util::setDecimalMark(QLatin1Char(','));
    }

    // The two light rows are the same colour in different spelling and expect different texts: the
    // choice depends on how the colour is written, so a change to the case of stored colours
    // changes the text colour too.
    void textColour_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("text");
        QTest::newRow("light") << "#ffc003" << "black";
        QTest::newRow("light in capitals") << "#FFC003" << "white";
        QTest::newRow("dark") << "#2f5597" << "white";
        QTest::newRow("yellow") << "#feff00" << "black";
    }
    void textColour()
    {
        QFETCH(QString, colour);
        QFETCH(QString, text);
        m_model->setSelectedChannel(2);
        m_model->setSelectedChannelColor(colour);
        // The row's role gives the new text colour right after the colour is set; the selected
        // channel's own property is read only after updateChannelDescriptor().
        QCOMPARE(m_model->index(2).data(ChannelsEditDataModel::TextColorRole).toString(), text);
        m_model->updateChannelDescriptor();
        QCOMPARE(m_model->selectedChannelTextColor(), text);
    }

    // "order" holds, for each row after the move, the row it had before. For "down", row 1 is
    // taken out and put in at 3, so the old rows 2 and 3 each move up by one: 0, 2, 3, 1. A target
    // of 7 is refused because the last of the seven rows is 6, and "1/" is refused whole rather
    // than read as 1.
    void positionMoves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("down") << 1 << "3" << QList<int>{0, 2, 3, 1, 4, 5, 6};
        QTest::newRow("up") << 3 << "1" << QList<int>{0, 3, 1, 2, 4, 5, 6};
        QTest::newRow("beyond the last") << 1 << "7" << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("same place") << 2 << "2" << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("no number") << 2 << "1/" << QList<int>{0, 1, 2, 3, 4, 5, 6};
    }
    void positionMoves()
    {
        QFETCH(int, from);
        QFETCH(QString, to);
        QFETCH(QList<int>, order);
        const QStringList before = modelNames(*m_model);
        m_model->setSelectedChannel(from);
        // In this mode the shared text property carries the row number. Without it the same setter
        // writes the description, as "Pump" does in editsStayInTheCopyUntilConfirmed().
        m_model->setChannelIndexPositionEnable(true);
        QCOMPARE(m_model->selectedChannelDescriptorAndPosition(), QString::number(from));
        m_model->setSelectedChannelDescriptorAndPosition(to);
        QStringList expected;
        for (int i : order)
            expected << before.at(i);
        QCOMPARE(modelNames(*m_model), expected);
    }

    void dragMovesTheRowAndRowsStayAddressable()
    {
        m_model->dragStopIndexSet(3); // no start: nothing
        QCOMPARE(modelNames(*m_model).at(3), QString("CAN-1T"));
        // The spy starts after the stop without a start, so the single reset counted below belongs
        // to the real drag.
        QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
        m_model->dragStartIndexSet(1);
        m_model->dragStopIndexSet(3);
        // The drag follows the same rule as a typed position: INA-4T leaves row 1, the two CAN-1
        // rows move up and it lands in row 3.
        QCOMPARE(modelNames(*m_model).mid(0, 5), QStringList({"INA-4", "CAN-1", "CAN-1T", "INA-4T", "CAN-2"}));
        QCOMPARE(reset.size(), 1);
        // A later edit by row reaches the channel shown in that row.
        m_model->setData(m_model->index(3), false, ChannelsEditDataModel::ActiveIORole);
        QCOMPARE(m_model->rows().at(3).name, QString("INA-4T"));
        QCOMPARE(m_model->rows().at(3).activeIO, false);
    }

    void editsStayInTheCopyUntilConfirmed()
    {
        ChannelsManager *list = m_rig->list();
        m_model->setData(m_model->index(2), false, ChannelsEditDataModel::ActiveIORole);
        m_model->setSelectedChannel(4);
        m_model->setSelectedChannelDescriptorAndPosition("Pump");
        m_model->setSelectedChannelColor("#ff0000");
        // Taken from the list after the edits, so a model that wrote through at once would already
        // give "Pump" here and fail the check two lines on.
        const QString description = list->allChannels().at(4)->description();
        QVERIFY(list->channelByUuid(m_model->rows().at(2).uuid)->isIoEnabled());
        QVERIFY(description != "Pump");
        QVERIFY(list->allChannels().at(4)->colour() != "#ff0000");

        m_model->confirmChanges();
        QVERIFY(!list->channelByUuid(m_model->rows().at(2).uuid)->isIoEnabled());
        QCOMPARE(list->allChannels().at(4)->description(), QString("Pump"));
        QCOMPARE(list->allChannels().at(4)->colour(), QString("#ff0000"));
        // Six channels were active at the start, all but INA-4; switching CAN-1 off leaves five.
        // The new colour and description don't affect the count.
        QCOMPARE(list->activeChannelCount(), 5);
    }

    // Selecting a CAN channel while the colour choice or the description edit is open lights its
    // sensor's LED; another row or no row switches it off; the row left keeps its colour.
    void ledFollowsTheSelectionInTheDialogs_data()
    {
        QTest::addColumn<bool>("colourChoice");
        QTest::newRow("colour choice") << true;
        QTest::newRow("description edit") << false;
    }
    void ledFollowsTheSelectionInTheDialogs()
    {
        QFETCH(bool, colourChoice);
        platform::SimulatedSensors *sim = m_rig->simulator();
        m_model->setSelectedChannel(2); // no dialog open: no request
        // -1 means that no LED request has reached this sensor, as opposed to 0 for switched off.
        // Sensor 256 carries CAN-1 and CAN-1T, sensor 257 carries CAN-2.
        QCOMPARE(sim->ledState(256), -1);
        // The dialog is opened with no row selected, so the first LED request comes from the
        // selection that follows.
        m_model->setSelectedChannel(-1);
        if (colourChoice)
            m_model->setChannelColorEdit(true);
        else
            m_model->setChannelDescriptionEditEnable(true);
        const QString can1Colour = m_model->rows().at(2).color;
        m_model->setSelectedChannel(4); // CAN-2
        QCOMPARE(sim->ledState(257), 1);
        m_model->setSelectedChannel(2); // CAN-1
        QCOMPARE(sim->ledState(257), 0);
        QCOMPARE(sim->ledState(256), 1);
        QCOMPARE(m_model->selectedChannelColor(), can1Colour);
        // A calculated channel has no sensor LED to light, so this step only switches off the one
        // left behind.
        m_model->setSelectedChannel(5); // CALC-1
        QCOMPARE(sim->ledState(256), 0);
        // Row 3 is CAN-1T, the second channel of sensor 256, so it lights the same LED as CAN-1.
        m_model->setSelectedChannel(3);
        QCOMPARE(sim->ledState(256), 1);
        m_model->setSelectedChannel(-1);
        QCOMPARE(sim->ledState(256), 0);
    }

    void selectingKeepsTheColourOfTheRowLeft()
    {
        m_model->setChannelColorEdit(true);
        m_model->setSelectedChannel(2);
        m_model->setSelectedChannelColor("#7030a0");
        // The colour of row 5 is noted before it is selected, which shows whether the colour
        // chosen for row 2 leaks into the next selection.
        const QString other = m_model->rows().at(5).color;
        m_model->setSelectedChannel(5);
        QCOMPARE(m_model->rows().at(2).color, QString("#7030a0"));
        QCOMPARE(m_model->rows().at(5).color, other);
        QCOMPARE(m_model->selectedChannelColor(), other);
    }

    // Channels that go while the page is open are left out of the edits (by id: a new sensor may
    // take the same names); channels that come keep their state and the others take the edits.
    void channelsChangingWhileTheEditIsOpen()
    {
        ChannelsManager *list = m_rig->list();
        m_model->setData(m_model->index(3), false, ChannelsEditDataModel::ActiveIORole); // CAN-1T
        m_model->setSelectedChannel(6);
        m_model->setChannelIndexPositionEnable(true);
        // The rows are now CALC-2, INA-4, INA-4T, CAN-1, CAN-1T, CAN-2, CALC-1, and this order is
        // what the confirmation brings to the list.
        m_model->setSelectedChannelDescriptorAndPosition("0"); // CALC-2 first
        m_model->setChannelIndexPositionEnable(false);
        m_model->setSelectedChannel(-1);

        m_rig->unplug(257); // CAN-2 goes
        m_rig->unplug(256); // CAN-1, CAN-1T go; a new sensor comes
        m_rig->plug(258, 6, "TRCP-0060-00", 20009, {0x181, 0x182}, 7);
        QCOMPARE(m_model->rowCount(), 7); // the rows are a snapshot

        m_model->confirmChanges();
        const QStringList all = [&] {
            QStringList out;
            for (AbstractChannel *c : list->allChannels())
                out << c->name() + (c->isIoEnabled() ? "+" : "-");
            return out;
        }();
        // The three rows of the unplugged sensors drop out and the rest keep the edited order.
        // CAN-3 and CAN-3T have no row, so they follow at the end and stay active, although CAN-1T
        // was switched off in the copy. Of the six, INA-4 alone is inactive, hence the five below.
        QCOMPARE(all, QStringList({"CALC-2+", "INA-4-", "INA-4T+", "CALC-1+", "CAN-3+", "CAN-3T+"}));
        QCOMPARE(list->activeChannelCount(), 5);
        QCOMPARE(list->numberOfActiveChannels(), 5);
    }

    void informationRowsFollowTheChannels()
    {
        SensorInformationDataModel info;
        QCOMPARE(info.rowCount(), 0);
        QCOMPARE(info.channelIndexOfRow(0), -1);
        info.setList(m_rig->list());
        // INA-4 is inactive: six rows, row 0 is INA-4T at index 1 of all channels.
        QCOMPARE(info.rowCount(), 6);
        QCOMPARE(info.index(0).data(SensorInformationDataModel::NameRole).toString(), QString("INA-4T"));
        QCOMPARE(info.index(5).data(SensorInformationDataModel::ShortNameRole).toString(), QString("C-2"));
        QCOMPARE(info.roleNames().value(260), QByteArray("textColor"));
        QVERIFY(info.setData(info.index(0), 1, 0));
        for (int row = 0; row < info.rowCount(); ++row) {
            // Rows count active channels while the manager's index counts all of them, so row 0
            // maps to index 1. The loop goes there and back and compares the names from both
            // sides.
            const int index = info.channelIndexOfRow(row);
            m_rig->list()->setSensorInformationIndex(index);
            QCOMPARE(m_rig->list()->getChannelNameAtIndex(),
                     info.index(row).data(SensorInformationDataModel::NameRole).toString());
            QCOMPARE(info.rowOfChannelIndex(index), row);
        }
        // Index 0 is the inactive INA-4, a valid channel without a row; the next line asks for a
        // row beyond the last. Both answer -1.
        QCOMPARE(info.rowOfChannelIndex(0), -1);
        QCOMPARE(info.channelIndexOfRow(6), -1);
        m_rig->list()->setSensorInformationIndex(-1);
        QSignalSpy reset(&info, &QAbstractItemModel::modelReset);
        m_rig->unplug(257);
        // The number of resets for one unplugged sensor is left open; what counts is that the view
        // hears of it and that the one channel of CAN-2 is gone.
        QVERIFY(reset.size() >= 1);
        QCOMPARE(info.rowCount(), 5);
    }

private:
    // Declared before the model, so that without cleanup() the model would still be destroyed
    // first.
    std::unique_ptr<ChannelEditRig> m_rig;
    std::unique_ptr<ChannelsEditDataModel> m_model;
};

QTEST_MAIN(TestChannelsEditDataModel)
#include "tst_channelseditdatamodel.moc"
