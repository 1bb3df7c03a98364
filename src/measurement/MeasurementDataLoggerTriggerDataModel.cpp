/*
 * Keeps a snapshot of the input channels in m_rows and one mark per row in m_selected, two vectors
 * joined only by position, so that a screen can pick the trigger channel. setList fills the rows
 * and starts the refresh; setDataLoggerSettings then marks the channel the configuration already
 * names, which works only if the rows are there first. setData moves the mark, and the choice
 * reaches the configuration when confirmChanges writes the marked row to it. Live values are not
 * in the snapshot: data asks the channel manager for them at each read.
 */
#include "measurement/MeasurementDataLoggerTriggerDataModel.h"

#include "Util/Common/DisplayNumbers.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"
#include "measurement/MeasurementDataLogger.h"

#include <QQmlEngine>
#include <QTimer>

#include <limits>

MeasurementDataLoggerTriggerDataModel::MeasurementDataLoggerTriggerDataModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kRefreshIntervalMs);
    // The value texts contain the decimal mark, so a change of it makes them stale even when no
    // value has moved.
    connect(util::decimalMarkNotifier(), &util::DecimalMarkNotifier::changed, this,
            &MeasurementDataLoggerTriggerDataModel::refreshInstantValues);
}

void MeasurementDataLoggerTriggerDataModel::registerQmlType()
{
    // QML hands the configuration over as a pointer property.
    qRegisterMetaType<MeasurementDataLogger *>("MeasurementDataLogger*");
    qmlRegisterType<MeasurementDataLoggerTriggerDataModel>(
        "qov2.qmlcomponents", 1, 0, "MeasurementDataLoggerTriggerDataModel");
}

// Emits no model signals and leaves m_selected alone, so a caller has to wrap it in a model reset
// and then bring the marks to the new row count.
void MeasurementDataLoggerTriggerDataModel::fillRows()
{
    m_rows.clear();
    if (m_list)
        m_list->activeChannelInfos(m_rows); // the channels enabled for input
}

void MeasurementDataLoggerTriggerDataModel::setList(managers::ChannelsManager *list)
{
    beginResetModel();
    if (m_list)
        m_list->disconnect(this);
    // The timer outlives the list, so without this a second setList would leave two timeout
    // connections and refresh twice per tick. With a null list nothing is connected again and the
    // timer runs without effect.
    m_timer->disconnect(this);
    m_list = list;
    if (list) {
        fillRows();
        m_selected.resize(m_rows.size(), false);
        connect(m_timer, &QTimer::timeout, this,
                &MeasurementDataLoggerTriggerDataModel::refreshInstantValues);
    }
    endResetModel();
    m_timer->start();
}

void MeasurementDataLoggerTriggerDataModel::setDataLoggerSettings(MeasurementDataLogger *logger)
{
    if (m_dataLoggerSettings)
        m_dataLoggerSettings->disconnect(this);
    m_dataLoggerSettings = logger;
    if (!logger)
        return;
    connect(logger, &MeasurementDataLogger::onChannelRemoved, this,
            &MeasurementDataLoggerTriggerDataModel::removeChannelWithId);
    connect(logger, &MeasurementDataLogger::onAddingNewChannel, this,
            &MeasurementDataLoggerTriggerDataModel::addNewChannel);
    const QUuid trigger = logger->triggerChannelId();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].uuid == trigger)
            m_selected[i] = true;
    }
}

int MeasurementDataLoggerTriggerDataModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

void MeasurementDataLoggerTriggerDataModel::refreshInstantValues()
{
    // With no rows the range would run from index(0) to index(-1), both invalid.
    if (m_rows.empty())
        return;
    emit dataChanged(index(0), index(int(m_rows.size()) - 1), {InstantValueRole});
}

QString MeasurementDataLoggerTriggerDataModel::valueText(double value, int decimals)
{
    // Infinities lie past these limits and get the same texts, while NaN fails both tests and goes
    // on to formatValue.
    if (value >= std::numeric_limits<double>::max())
        return QStringLiteral("OFL");
    // The lowest double is -max(); min() is the smallest positive normal value and would turn 0
    // into UFL.
    if (value <= -std::numeric_limits<double>::max())
        return QStringLiteral("UFL");
    return ChannelsDataModel::formatValue(value, decimals, 0);
}

QVariant MeasurementDataLoggerTriggerDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return QVariant();
    const ChannelInfo &row = m_rows[size_t(index.row())];
    switch (role) {
    case NameRole: return row.name;
    case DescriptionRole: return row.description;
    // m_list reads null once the manager is destroyed, while m_rows keeps its copies, so names and
    // units can still be read then.
    case InstantValueRole:
        if (!m_list)
            return QVariant();
        // A channel without a value (a calculated one whose input went away) says so, as its
        // tile does, rather than showing its last value.
        if (const AbstractChannel *channel = m_list->channelByUuid(row.uuid); channel && channel->isInErr())
            return ChannelsDataModel::inErrText();
        return valueText(m_list->displayValueByUuid(row.uuid), m_list->decimalPlacesByUuid(row.uuid));
    case UnitRole: return row.unit;
    // vector<bool> yields a proxy object, so it becomes a real bool before QVariant takes it.
    case IsSelectedRole: return bool(m_selected[size_t(index.row())]);
    default: return QVariant();
    }
}

bool MeasurementDataLoggerTriggerDataModel::setData(const QModelIndex &index,
                                                    const QVariant &value, int role)
{
    // Writing false is ignored, so through this method a mark leaves a row only when another row
    // takes it. Ignored calls return true as well.
    if (role != IsSelectedRole || !value.toBool() || !index.isValid()
        || index.row() >= int(m_rows.size()))
        return true;
    // With row 1 marked, choosing row 3 clears flag 1 and announces row 1, then sets flag 3 and
    // announces row 3.
    for (size_t i = 0; i < m_selected.size(); ++i) {
        if (m_selected[i] && int(i) != index.row()) {
            m_selected[i] = false;
            emit dataChanged(this->index(int(i)), this->index(int(i)), {IsSelectedRole});
        }
    }
    m_selected[size_t(index.row())] = true;
    emit dataChanged(index, index, {IsSelectedRole});
    return true;
}

Qt::ItemFlags MeasurementDataLoggerTriggerDataModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

QHash<int, QByteArray> MeasurementDataLoggerTriggerDataModel::roleNames() const
{
    return {{NameRole, "name"},
            {DescriptionRole, "description"},
            {InstantValueRole, "instantValue"},
            {UnitRole, "unit"},
            {IsSelectedRole, "isSelected"}};
}

void MeasurementDataLoggerTriggerDataModel::confirmChanges()
{
    if (!m_dataLoggerSettings)
        return;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!m_selected[i])
            continue;
        // The comparison with the current trigger comes before setTriggerChannel, which may change
        // what triggerChannelId returns.
        const ChannelInfo &row = m_rows[i];
        // Chosen again, the channel keeps its level, shown in the unit the channel shows now.
        const bool again = m_dataLoggerSettings->triggerChannelId() == row.uuid
                           && m_dataLoggerSettings->triggerLevelSet();
        // The configuration names the channel in its input row.
        m_dataLoggerSettings->setTriggerChannel(row.uuid);
        // A newly chosen channel, or one without a level set, takes the unit held in the row,
        // which dates from the last fillRows.
        if (again)
            m_dataLoggerSettings->followChannelUnit();
        else
            m_dataLoggerSettings->setTriggerUnit(row.unit);
        return;
    }
}

void MeasurementDataLoggerTriggerDataModel::removeChannelWithId(QUuid id)
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].uuid != id)
            continue;
        // Both vectors lose the same position inside one reset, which keeps each mark on its
        // channel. With rows A, B, C and B marked, removing A leaves B at position 0, still
        // marked; removing B leaves no mark, and confirmChanges then does nothing.
        beginResetModel();
        m_rows.erase(m_rows.begin() + long(i));
        m_selected.erase(m_selected.begin() + long(i));
        endResetModel();
        return;
    }
}

// The id is not needed, as the whole list is read again. Channels may then sit at other positions,
// so marks kept by position could land on the wrong one; all are dropped, and confirmChanges
// writes nothing until a row is marked again.
void MeasurementDataLoggerTriggerDataModel::addNewChannel(QUuid)
{
    beginResetModel();
    fillRows();
    m_selected.assign(m_rows.size(), false);
    endResetModel();
}
