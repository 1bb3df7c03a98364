/*
 * Presents a TemplateChannelManager's comparison list to QML and keeps at most one sensor LED lit
 * for the selected row. Reads go through record() to the manager by row number, so no row data is
 * stored here. A rebuild in the manager arrives as a pair of signals that listResetStarts and
 * listResetEnds turn into a model reset. LED requests travel the other way, as a signal connected
 * to the manager in setList. The lit channel is remembered by its id and not by its row, so it can
 * still be switched off after the rows have changed.
 */
#include "templates/TemplateChannelDataModel.h"

#include "channels/UnitManager.h"
#include "templates/TemplateChannel.h"
#include "templates/TemplateChannelManager.h"

#include <QtQml>

namespace managers {

namespace {
// Takes the value by copy because convertToGlobal changes its argument in place; the record keeps
// the number in its own unit.
double inGlobalUnit(const TemplateChannel *r, double value)
{
    UnitManager::convertToGlobal(r->quantity(), r->defaultUnitType(), value);
    return value;
}
} // namespace

TemplateChannelDataModel::TemplateChannelDataModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

TemplateChannelDataModel::~TemplateChannelDataModel()
{
    // Must run in this destructor: by the time the QObject base is destroyed, the signal could no
    // longer be sent as this class's own.
    switchLedOff();
}

void TemplateChannelDataModel::registerQmlType()
{
    // Anonymous registration lets QML hold and pass pointers to these two types but not create
    // them.
    qmlRegisterAnonymousType<TemplateChannelManager>("qov2.qmlcomponents", 1);
    qmlRegisterAnonymousType<TemplateChannel>("qov2.qmlcomponents", 1);
    qmlRegisterType<TemplateChannelDataModel>("qov2.qmlcomponents", 1, 0, "TemplateChannelDataModel");
}

void TemplateChannelDataModel::setList(TemplateChannelManager *list)
{
    beginResetModel();
    if (m_list) {
        // Comes before the disconnects, since the old manager has to receive the switch-off
        // signal.
        switchLedOff();
        m_list->disconnect(this);
        // The line above cuts the manager's signals to this model, the lambda included because
        // this is its context object; this one cuts the LED signal in the other direction. Without
        // both, attaching the same manager again would double the connections.
        disconnect(this, nullptr, m_list, nullptr);
    }
    m_list = list;
    if (m_list) {
        connect(this, &TemplateChannelDataModel::blinkLedSelectedCANChannel, m_list,
                &TemplateChannelManager::updateCANSensorLedStatus);
        connect(m_list, &TemplateChannelManager::beginResetModel, this, &TemplateChannelDataModel::listResetStarts);
        connect(m_list, &TemplateChannelManager::endResetModel, this, &TemplateChannelDataModel::listResetEnds);
        // A change of any row is announced as a change of every row's active flag.
        connect(m_list, &TemplateChannelManager::postDataChanged, this, [this] {
            // With no rows the last index would be row -1, so nothing is announced.
            const int rows = rowCount();
            if (rows > 0)
                emit dataChanged(index(0, 0), index(rows - 1, 0), {ChannelIOActiveRole});
        });
    }
    endResetModel();
}

void TemplateChannelDataModel::listResetStarts()
{
    beginResetModel();
    // The rows are rebuilt: the selected row would name another channel afterwards.
    switchLedOff();
    // The change is noted now but announced in listResetEnds, once the reset is over, so that a
    // handler reading selectedChannel finds -1 together with the new rows.
    m_selectionDropped = m_selected != -1;
    m_selected = -1;
}

void TemplateChannelDataModel::listResetEnds()
{
    endResetModel();
    if (m_selectionDropped) {
        m_selectionDropped = false;
        emit selectedChannelChanged();
    }
}

TemplateChannel *TemplateChannelDataModel::record(int row) const
{
    // Null without a manager and, through the manager's bounds test, for a row outside the list,
    // -1 included.
    return m_list ? m_list->getTemplateChannel(row) : nullptr;
}

void TemplateChannelDataModel::switchLedOff()
{
    if (m_litChannel.isNull())
        return;
    // The id is copied and cleared before the signal goes out, so a nested call finds nothing lit
    // and returns.
    const QUuid lit = m_litChannel;
    m_litChannel = QUuid();
    emit blinkLedSelectedCANChannel(lit, false);
}

// Moving from CAN row 2 to CAN row 4 sends "off" for the id lit by row 2, then "on" for row 4's
// id. Passing -1 finds no record, so it just switches off and deselects.
void TemplateChannelDataModel::setSelectedChannel(int newSelectedChannel)
{
    if (newSelectedChannel == m_selected)
        return;
    switchLedOff();
    m_selected = newSelectedChannel;
    if (const TemplateChannel *r = record(m_selected)) {
        // A record of kind 0 with a null id has no sensor to address, and a null m_litChannel
        // already means that nothing is lit.
        if (r->kind() == 0 && !r->uuid().isNull()) {
            m_litChannel = r->uuid();
            emit blinkLedSelectedCANChannel(m_litChannel, true);
        }
    }
    emit selectedChannelChanged();
}

int TemplateChannelDataModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_list)
        return 0;
    return m_list->templateChannelCount();
}

QVariant TemplateChannelDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const TemplateChannel *r = record(index.row());
    if (!r)
        return QVariant();
    switch (role) {
    case NameRole: return r->description();
    case DescriptorRole: return r->assignedDescriptor();
    case ChannelColorRole: return r->color();
    case SerialNumberRole: return r->serialNumber();
    // A serial number is shown here for kind 0; other kinds get a dash, while SerialNumberRole
    // gives the stored text for all of them.
    case BoxInformationRole: return r->kind() == 0 ? r->serialNumber() : QStringLiteral("-");
    case MinRangeRole: return inGlobalUnit(r, r->minRange());
    case MaxRangeRole: return inGlobalUnit(r, r->maxRange());
    case ActualMinRangeRole: return inGlobalUnit(r, r->actualMinRange());
    case ActualMaxRangeRole: return inGlobalUnit(r, r->actualMaxRange());
    case ChannelIOActiveRole: return r->ioActive();
    case ColorStringRole: return r->colorString();
    case UnitStringRole:
        // Names the global unit of the quantity and not the record's own unit, to agree with the
        // ranges converted by inGlobalUnit.
        return UnitManager::unitName(r->quantity(), UnitManager::globalUnit(r->quantity()), QString());
    default: return QVariant();
    }
}

bool TemplateChannelDataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_list)
        return false;
    if (role == ChannelIOActiveRole) {
        TemplateChannel *r = record(index.row());
        if (!r)
            return false;
        // Writes into the record shared with the manager, so the manager sees the choice without
        // being told.
        r->setIoActive(value.toBool());
    }
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags TemplateChannelDataModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

QHash<int, QByteArray> TemplateChannelDataModel::roleNames() const
{
    return {{NameRole, "name"},
            {DescriptorRole, "descriptor"},
            {ChannelColorRole, "channelColor"},
            {SerialNumberRole, "serialNumber"},
            {BoxInformationRole, "boxInformation"},
            {MinRangeRole, "minRange"},
            {MaxRangeRole, "maxRange"},
            {ActualMinRangeRole, "actualMinRange"},
            {ActualMaxRangeRole, "actualMaxRange"},
            {ChannelIOActiveRole, "channelIOActive"},
            {ColorStringRole, "colorString"},
            {UnitStringRole, "unitString"}};
}

} // namespace managers
