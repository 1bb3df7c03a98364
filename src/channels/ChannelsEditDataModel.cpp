/*
 * Holds an editable copy of the channel list for the edit page. setList takes the snapshot into
 * m_rows; the setters, the drag calls and setData change only that copy, and confirmChanges merges
 * it with the channels present by then and hands the result to the list. m_selectedChannel is a
 * row index, and the shown name, colour and text are separate properties that setSelectedChannel
 * and updateChannelDescriptor fill from the row. In the edit modes, selecting a CAN row also
 * requests that its LED blink.
 */
#include "channels/ChannelsEditDataModel.h"
#include "measurement/MeasurementSettings.h"

#include "Util/Common/DisplayNumbers.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"

#include <QQmlEngine>
#include <QSet>

ChannelsEditDataModel::ChannelsEditDataModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Only these roles contain number texts, so the others need no new read.
    connect(util::decimalMarkNotifier(), &util::DecimalMarkNotifier::changed, this,
            [this] { allRowsChanged({MinRangeRole, MaxRangeRole, FullScaleRole}); });
}

void ChannelsEditDataModel::registerQmlType()
{
    qmlRegisterType<ChannelsEditDataModel>("qov2.qmlcomponents", 1, 0, "ChannelsEditDataModel");
}

void ChannelsEditDataModel::setList(managers::ChannelsManager *list)
{
    beginResetModel();
    if (m_list) {
        // Connections run both ways, from the list's reset signals and to its LED slot, and both
        // must go. Otherwise the old list would still reset this model, and setting the same list
        // twice would double every reaction.
        m_list->disconnect(this);
        disconnect(this, nullptr, m_list, nullptr);
    }
    m_list = list;
    m_rows.clear();
    if (list) {
        list->channelInfos(m_rows);
        // Signals emitted for an LED go straight to the list; the model itself does not talk to
        // the sensor.
        connect(this, &ChannelsEditDataModel::blinkLedSelectedCANChannel, list,
                &managers::ChannelsManager::updateCANSensorLedStatus);
        // The rows are a snapshot: the list's resets only make the views read them again.
        connect(list, &managers::ChannelsManager::preModelReset, this,
                [this] { beginResetModel(); });
        connect(list, &managers::ChannelsManager::postModelReset, this,
                [this] { endResetModel(); });
    }
    endResetModel();
}

int ChannelsEditDataModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChannelsEditDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !validRow(index.row()))
        return QVariant();
    const ChannelInfo &row = m_rows.at(index.row());
    switch (role) {
    case NameRole: return row.name;
    case ShortNameRole: return ChannelsDataModel::shortName(row.name);
    case DescriptionRole: return row.description;
    case MinRangeRole: return util::displayNumberText(row.minRange);
    case MaxRangeRole: return util::displayNumberText(row.maxRange);
    case FullScaleRole: return util::displayNumberText(row.fullScale);
    case UnitRole: return row.unit;
    case ColorRole: return row.color;
    case TextColorRole: return ChannelsDataModel::textColorFor(row.color);
    case ActiveIORole: return row.activeIO;
    default: return QVariant();
    }
}

bool ChannelsEditDataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index.isValid() && validRow(index.row())) {
        ChannelInfo &row = m_rows.at(index.row());
        // Only the active flag and the description are written through here; colour and order have
        // their own methods.
        if (role == ActiveIORole)
            row.activeIO = value.toBool();
        else if (role == DescriptionRole)
            row.description = value.toString();
    }
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags ChannelsEditDataModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

QHash<int, QByteArray> ChannelsEditDataModel::roleNames() const
{
    return {{NameRole, "name"},         {ShortNameRole, "shortName"},
            {DescriptionRole, "description"}, {MinRangeRole, "minRange"},
            {MaxRangeRole, "maxRange"}, {FullScaleRole, "fullScale"},
            {UnitRole, "unit"},         {ColorRole, "color"},
            {TextColorRole, "textColor"}, {ActiveIORole, "activeIO"}};
}

bool ChannelsEditDataModel::isCanRow(const ChannelInfo &row)
{
    // Decided by the name alone, case-sensitively; this is what limits LED requests to CAN
    // channels.
    return row.name.contains(QLatin1String("CAN"));
}

void ChannelsEditDataModel::allRowsChanged(const QVector<int> &roles)
{
    // With no rows the last index would be -1, so nothing is emitted.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), roles);
}

void ChannelsEditDataModel::setSelectedChannel(int row)
{
    // Selecting the same row again does nothing, so its LED request is not repeated.
    if (row == m_selectedChannel)
        return;
    // The old row's LED is switched off before the new one's is switched on, which needs
    // m_selectedChannel to hold the old index still. A row outside the list, such as -1, only
    // switches the old LED off.
    if (m_channelColorEdit || m_channelDescriptionEditEnable) {
        if (validRow(m_selectedChannel) && isCanRow(m_rows.at(m_selectedChannel)))
            emit blinkLedSelectedCANChannel(m_rows.at(m_selectedChannel).uuid, false);
        if (validRow(row)) {
            // Only the shown colour follows the new row: the row left keeps its own colour.
            m_selectedChannelColor = m_rows.at(row).color;
            emit selectedChannelColorChanged();
            if (isCanRow(m_rows.at(row)))
                emit blinkLedSelectedCANChannel(m_rows.at(row).uuid, true);
        }
    }
    // Assigned last, so a handler of the colour signal that reads the selected channel still sees
    // the previous row.
    m_selectedChannel = row;
    emit selectedChannelChanged();
}

void ChannelsEditDataModel::setSelectedChannelColor(const QString &colour)
{
    m_selectedChannelColor = colour;
    // The colour goes into the selected row as well, so confirmChanges passes it on; with no valid
    // selection only the shown colour changes.
    if (validRow(m_selectedChannel))
        m_rows.at(m_selectedChannel).color = colour;
    emit selectedChannelColorChanged();
    allRowsChanged({ColorRole, TextColorRole});
}

void ChannelsEditDataModel::setSelectedChannelName(const QString &name)
{
    m_selectedChannelName = name;
    emit selectedChannelNameChanged();
}

void ChannelsEditDataModel::updateChannelDescriptor()
{
    // Call after setSelectedChannel: the row is taken from m_selectedChannel and the text colour
    // from the shown colour, not from the row.
    if (!validRow(m_selectedChannel))
        return;
    const ChannelInfo &row = m_rows.at(m_selectedChannel);
    m_selectedChannelName = row.name;
    m_selectedChannelDescriptorAndPosition = row.description;
    m_selectedChannelTextColor = ChannelsDataModel::textColorFor(m_selectedChannelColor);
    emit selectedChannelNameChanged();
    emit selectedChannelDescriptorAndPositionChanged();
    emit selectedChannelTextColorChanged();
}

void ChannelsEditDataModel::setChannelDescriptionEditEnable(bool on)
{
    // setSelectedChannel reads this flag and m_channelColorEdit; either one makes it follow the
    // row's colour and send LED requests.
    m_channelDescriptionEditEnable = on;
    emit channelDescriptionEditEnableChanged();
}

void ChannelsEditDataModel::setChannelColorEdit(bool on)
{
    m_channelColorEdit = on;
    emit channelColorEditChanged();
}

void ChannelsEditDataModel::setChannelIndexPositionEnable(bool on)
{
    m_channelIndexPositionEnable = on;
    // One text field serves both purposes. Switching on replaces the description with the
    // zero-based row number; switching off leaves the text until updateChannelDescriptor loads the
    // description again.
    if (on) {
        m_selectedChannelDescriptorAndPosition = QString::number(m_selectedChannel);
        emit selectedChannelDescriptorAndPositionChanged();
    }
    emit channelIndexPositionEnableChanged();
}

void ChannelsEditDataModel::setSelectedChannelDescriptorAndPosition(const QString &text)
{
    if (!validRow(m_selectedChannel))
        return;
    // In position mode the text is a target row counted from zero: "2" moves the selected row to
    // the third place. Otherwise it becomes the description.
    if (m_channelIndexPositionEnable) {
        bool ok = false;
        const int p = text.toInt(&ok);
        // Text that is no position (empty, or with the '/' the field lets through) moves nothing.
        if (!ok || p == m_selectedChannel || !validRow(p))
            return;
        beginResetModel();
        moveRow(m_selectedChannel, p);
        endResetModel();
    } else {
        m_rows.at(m_selectedChannel).description = text;
        allRowsChanged({DescriptionRole});
    }
}

void ChannelsEditDataModel::moveRow(int from, int to)
{
    // Copied before erase, which would leave a reference pointing at another row. The target is
    // the index after the move: with A B C D, moveRow(0, 2) gives B C A D and moveRow(3, 1) gives
    // A D B C. Both indexes must be valid; callers check them and wrap the call in a model reset.
    const ChannelInfo moved = m_rows.at(from);
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + to, moved);
}

void ChannelsEditDataModel::dragStartIndexSet(int index)
{
    m_dragStart = index;
}

void ChannelsEditDataModel::dragStopIndexSet(int newIndex)
{
    // A negative start means that no drag is in progress, so a stray stop is ignored.
    if (m_dragStart < 0)
        return;
    if (m_dragStart != newIndex && validRow(m_dragStart) && validRow(newIndex)) {
        // The screen has moved its item already; the reset makes every delegate's row index
        // name the row it shows again, so that later edits reach the right channel.
        beginResetModel();
        moveRow(m_dragStart, newIndex);
        endResetModel();
    }
    // Cleared even if nothing moved, so a drop outside the list cannot be completed by a later
    // stop.
    m_dragStart = -1;
}

void ChannelsEditDataModel::confirmChanges()
{
    // A held recording keeps its channels' names, colours, order and inputs.
    if (!m_list || heldconfiguration::refuses())
        return;
    // Channels can come and go while the page is open. Rows of channels that are gone are
    // dropped (by id: a new sensor may take a vanished channel's name), and channels that came
    // meanwhile follow the edited rows with their own state, so that they stay active.
    std::vector<ChannelInfo> current;
    // Read afresh from the list, since m_rows may be as old as the last setList.
    m_list->channelInfos(current);
    QSet<QUuid> present;
    for (const ChannelInfo &row : current)
        present.insert(row.uuid);
    QSet<QUuid> edited;
    std::vector<ChannelInfo> apply;
    // This pass fixes the order. If the edited rows are C, A, B and the list now holds B, C and D,
    // it yields C, B, and the next pass appends D.
    for (const ChannelInfo &row : m_rows) {
        if (present.contains(row.uuid)) {
            apply.push_back(row);
            edited.insert(row.uuid);
        }
    }
    for (const ChannelInfo &row : current) {
        if (!edited.contains(row.uuid))
            apply.push_back(row);
    }
    // Rows of vanished channels are not in the result, but m_rows itself keeps them, as it is not
    // reloaded here.
    m_list->applyChannelEdits(apply);
}
