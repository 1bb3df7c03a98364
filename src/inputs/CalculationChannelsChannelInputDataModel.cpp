/*
 * Offers the channels that fit one input slot of a calculated channel as a single-choice list. The
 * configuration object supplies a filter, the channel manager turns it into rows, and a second
 * vector of equal length holds each row's mark. When the manager announces a reset, the rows are
 * read again and the pick is carried over by uuid. Marking a row through setData looks its channel
 * up and hands it to the configuration. Only setList and refill fill the rows, so the
 * configuration has to be set before the list.
 */
#include "inputs/CalculationChannelsChannelInputDataModel.h"

#include "Util/Common/DisplayNumbers.h"
#include "channels/ChannelsManager.h"
#include "inputs/CalculationChannels.h"

#include <QQmlEngine>

CalculationChannelsChannelInputDataModel::CalculationChannelsChannelInputDataModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The full scale is the one role delivered as formatted number text, so only it goes stale
    // when the decimal mark changes.
    connect(util::decimalMarkNotifier(), &util::DecimalMarkNotifier::changed, this, [this] {
        // With no rows the last index would be -1, which is no valid end for the announced range.
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), {FullScaleRole});
    });
}

void CalculationChannelsChannelInputDataModel::registerQmlType()
{
    qRegisterMetaType<CalculationChannels *>("CalculationChannels*");
    qmlRegisterType<CalculationChannelsChannelInputDataModel>(
        "qov2.qmlcomponents", 1, 0, "CalculationChannelsChannelInputDataModel");
}

managers::ChannelsManager *CalculationChannelsChannelInputDataModel::list() const
{
    return m_list;
}

CalculationChannels *CalculationChannelsChannelInputDataModel::calculationChannelsGui() const
{
    return m_calculationChannels;
}

// Replaces the rows without telling the views, so callers wrap it in beginResetModel and
// endResetModel. Without both sources the list stays empty.
void CalculationChannelsChannelInputDataModel::fillRows()
{
    m_rows.clear();
    if (m_list && m_calculationChannels) {
        QList<QUuid> exclude;
        int quantity = -1;
        m_calculationChannels->inputChannelFilter(exclude, quantity);
        m_list->calcInputChannelInfos(m_rows, exclude, quantity);
    }
    // Both vectors must keep the same length, as data() and setData() use one row number for both.
    m_selected.assign(m_rows.size(), false);
}

void CalculationChannelsChannelInputDataModel::setList(managers::ChannelsManager *list)
{
    beginResetModel();
    if (m_list)
        m_list->disconnect(this);
    m_list = list;
    if (list) {
        // Channels that come or go while the screen is open show up or vanish. The list
        // announces a change while it still holds its lock: read it again afterwards.
        connect(list, &managers::ChannelsManager::postModelReset, this,
                &CalculationChannelsChannelInputDataModel::refill, Qt::QueuedConnection);
    }
    fillRows();
    endResetModel();
}

void CalculationChannelsChannelInputDataModel::refill()
{
    // The picked channel stays marked while it is still offered.
    QUuid picked;
    // Has to be read before fillRows, which clears the marks. With rows A, B, C and B picked, B is
    // marked again as row 0 when A vanishes.
    for (size_t i = 0; i < m_selected.size(); ++i) {
        if (m_selected[i])
            picked = m_rows[i].uuid;
    }
    beginResetModel();
    fillRows();
    // Without the null test, a row with a null uuid would be marked although nothing had been
    // picked.
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_selected[i] = !picked.isNull() && m_rows[i].uuid == picked;
    endResetModel();
}

void CalculationChannelsChannelInputDataModel::setCalculationChannelsGui(CalculationChannels *calculationChannels)
{
    if (m_calculationChannels)
        m_calculationChannels->disconnect(this);
    m_calculationChannels = calculationChannels;
}

int CalculationChannelsChannelInputDataModel::rowCount(const QModelIndex &) const
{
    return int(m_rows.size());
}

QVariant CalculationChannelsChannelInputDataModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model() || m_rows.empty()
        || index.row() >= int(m_rows.size()))
        return QVariant();
    const ChannelInfo &row = m_rows[size_t(index.row())];
    switch (role) {
    case NameRole: return row.name;
    case DescriptionRole: return row.description;
    case UnitRole: return row.unit;
    case FullScaleRole: return util::displayNumberText(row.fullScale);
    case IsSelectedRole: return bool(m_selected[size_t(index.row())]);
    default: return QVariant();
    }
}

// Works like a radio button: only writing true to the mark role acts. Writing false, another role
// or a row out of range changes nothing and still returns true.
bool CalculationChannelsChannelInputDataModel::setData(const QModelIndex &index, const QVariant &value,
                                                       int role)
{
    if (role != IsSelectedRole || !value.toBool() || index.row() < 0
        || index.row() >= int(m_rows.size()))
        return true;
    for (size_t i = 0; i < m_selected.size(); ++i) {
        if (!m_selected[i])
            continue;
        m_selected[i] = false;
        emit dataChanged(this->index(int(i)), this->index(int(i)), {IsSelectedRole});
    }
    const size_t row = size_t(index.row());
    m_selected[row] = true;
    // Copied out first, because a refill during the assignment replaces m_rows.
    const QUuid id = m_rows[row].uuid;
    if (m_calculationChannels) {
        AbstractChannel *channel = m_list ? m_list->channelByUuid(id) : nullptr;
        m_calculationChannels->assignInputChannel(channel);
    }
    // The assignment may have refilled the rows (the channel list changed meanwhile).
    if (index.row() < int(m_rows.size()))
        emit dataChanged(this->index(index.row()), this->index(index.row()), {IsSelectedRole});
    return true;
}

Qt::ItemFlags CalculationChannelsChannelInputDataModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

QHash<int, QByteArray> CalculationChannelsChannelInputDataModel::roleNames() const
{
    return {{NameRole, "name"},
            {DescriptionRole, "description"},
            {UnitRole, "unit"},
            {FullScaleRole, "fullScale"},
            {IsSelectedRole, "isSelected"}};
}
