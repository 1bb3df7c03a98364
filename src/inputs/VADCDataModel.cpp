/*
 * Presents the enabled slots of the converter manager as a flat list without caching anything.
 * Since row numbers skip disabled slots, each read first translates the row into a slot position
 * and then fetches that slot's record. The manager's reset signals are passed straight on as this
 * model's own reset, and a slot edit becomes a data change over all rows. Because rowCount reads
 * the live list, a change of an enabled flag has to happen between the two reset signals.
 */
#include "inputs/VADCDataModel.h"

#include <QtQml>

VADCDataModel::VADCDataModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void VADCDataModel::registerQmlType()
{
    qmlRegisterType<VADCDataModel>("qov2.qmlcomponents", 1, 0, "VADCDataModel");
}

void VADCDataModel::setList(VADCManager *list)
{
    beginResetModel();
    // Without this the former manager would go on resetting a model that no longer shows it.
    if (m_list)
        m_list->disconnect(this);
    m_list = list;
    if (m_list) {
        connect(m_list, &VADCManager::beginResetModel, this, &VADCDataModel::beginResetModel);
        connect(m_list, &VADCManager::endResetModel, this, &VADCDataModel::endResetModel);
        // Any slot's change is announced as a change of every row and role.
        connect(m_list, &VADCManager::postDataChanged, this, [this] {
            const int rows = rowCount();
            if (rows == 0)
                return; // no row to announce; an empty range would confuse the views
            emit dataChanged(index(0, 0), index(rows - 1, 0),
                             {ChannelNameRole, ChannelDescriptorRole, SignalConfiguredRole, UnitRole,
                              MinRangeRole, MaxRangeRole, EnabledRole, CustomUnitRole});
        });
    }
    endResetModel();
}

// With slots 0, 2 and 3 enabled, row 1 gives slot 2: slot 0 raises seen to 1, slot 1 is skipped
// without counting, and slot 2 matches.
int VADCDataModel::slotOfRow(int row) const
{
    if (!m_list || row < 0)
        return -1;
    int seen = 0;
    const int count = m_list->vadcChannelCount();
    for (int i = 0; i < count; ++i) {
        if (m_list->getVADCChannelAtIndex(i).enabled && seen++ == row)
            return i;
    }
    return -1;
}

int VADCDataModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent has no rows.
    if (parent.isValid() || !m_list)
        return 0;
    int rows = 0;
    const int count = m_list->vadcChannelCount();
    for (int i = 0; i < count; ++i)
        rows += m_list->getVADCChannelAtIndex(i).enabled ? 1 : 0;
    return rows;
}

QVariant VADCDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_list)
        return QVariant();
    const int slot = slotOfRow(index.row());
    if (slot < 0)
        return QVariant();
    const VADCChannelDataItem r = m_list->getVADCChannelAtIndex(slot);
    switch (role) {
    case ChannelNameRole: return r.channelName;
    case ChannelDescriptorRole: return r.channelDescriptor;
    case SignalConfiguredRole: return r.signalConfigured;
    case UnitRole: return r.unit;
    case MinRangeRole: return r.minRange;
    case MaxRangeRole: return r.maxRange;
    case EnabledRole: return r.enabled;
    case CustomUnitRole: return r.customUnit;
    default: return QVariant();
    }
}

bool VADCDataModel::setData(const QModelIndex &, const QVariant &, int)
{
    // The screens edit through the manager; the model is read-only.
    return true;
}

Qt::ItemFlags VADCDataModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

QHash<int, QByteArray> VADCDataModel::roleNames() const
{
    // ChannelNameRole shares the number 0 with Qt::DisplayRole, so data() called without a role
    // returns the channel name.
    return {{ChannelNameRole, "channelName"}, {ChannelDescriptorRole, "channelDescriptor"},
            {SignalConfiguredRole, "signalconfigured"}, {UnitRole, "unit"},
            {MinRangeRole, "minRange"}, {MaxRangeRole, "maxRange"},
            {EnabledRole, "enabled"}, {CustomUnitRole, "customUnit"}};
}
