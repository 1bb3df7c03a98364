/*
 * Presents the channels of a MeasurementLoadDataList as rows for QML and fetches names, ranges and
 * values from the list at each read. The list signals before and after an append or removal, and
 * these signals drive the begin and end calls that Qt requires around a row change. Cursor and
 * selection changes, like a new decimal mark, leave the rows in place and are passed on as
 * dataChanged. Numbers become text in valueText at the moment they are read.
 */
#include "measurement/MeasurementLoadDataModel.h"

#include "Util/Common/DisplayNumbers.h"
#include "channels/AbstractUnit.h"
#include "measurement/MeasurementLoadDataList.h"

#include <QQmlEngine>

#include <cmath>

MeasurementLoadDataModel::MeasurementLoadDataModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Text is formatted on reading, so a new decimal mark makes the shown text stale while the
    // numbers stay as they are. Just the three roles that go through valueText are announced; with
    // no rows, index(rows - 1) would be invalid.
    connect(util::decimalMarkNotifier(), &util::DecimalMarkNotifier::changed, this, [this] {
        const int rows = rowCount();
        if (rows > 0)
            emit dataChanged(index(0), index(rows - 1), {ValueRole, MinRangeRole, MaxRangeRole});
    });
}

void MeasurementLoadDataModel::registerQmlType()
{
    // The screens hand the viewer to the list property.
    qRegisterMetaType<MeasurementLoadDataList *>("MeasurementLoadDataList*");
    // Has to run before QML that imports this module is loaded.
    qmlRegisterType<MeasurementLoadDataModel>("qov2.qmlcomponents", 1, 0, "MeasurementLoadDataModel");
}

QString MeasurementLoadDataModel::textColorFor(const QString &colour)
{
    // Compared as exact strings, case included: "#ffe699" gives black, while "#FFE699" gives white
    // like any colour not listed.
    static const QStringList light = {
        QStringLiteral("#d0cece"), QStringLiteral("#b4c7e7"), QStringLiteral("#ffe699"),
        QStringLiteral("#f3b183"), QStringLiteral("#ffc003"), QStringLiteral("#feff00"),
    };
    return light.contains(colour) ? QStringLiteral("black") : QStringLiteral("white");
}

QString MeasurementLoadDataModel::valueText(double value, int decimalPlaces)
{
    if (std::isnan(value))
        return QStringLiteral("-");
    // A file may hold any number of places; a number cannot show more than this.
    return util::displayNumber(value, qBound(0, decimalPlaces, 16));
}

void MeasurementLoadDataModel::setList(MeasurementLoadDataList *list)
{
    // The reset makes views drop their indexes and read anew. The old list is disconnected inside
    // it, or its signals would go on moving rows that now belong to the new list. Null is accepted
    // and leaves the model empty.
    beginResetModel();
    if (m_list)
        m_list->disconnect(this);
    m_list = list;
    if (list) {
        // Relies on the signal coming before the append: with 3 channels present n is 3, which is
        // the row the new channel will take.
        connect(list, &MeasurementLoadDataList::preItemAppend, this, [this] {
            const int n = m_list ? m_list->channelRecords().size() : 0;
            beginInsertRows(QModelIndex(), n, n);
        });
        connect(list, &MeasurementLoadDataList::postItemAppend, this, &MeasurementLoadDataModel::endInsertRows);
        connect(list, &MeasurementLoadDataList::preItemRemoved, this,
                [this](int index) { beginRemoveRows(QModelIndex(), index, index); });
        connect(list, &MeasurementLoadDataList::postItemRemoved, this, &MeasurementLoadDataModel::endRemoveRows);
        // Whatever row it names: the cursor and the selection change every row.
        connect(list, &MeasurementLoadDataList::postDataChanged, this, [this] {
            const int rows = rowCount();
            if (rows > 0)
                emit dataChanged(index(0), index(rows - 1));
        });
    }
    endResetModel();
}

int MeasurementLoadDataModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent has none to report. The QPointer turns null when
    // the list is destroyed, which also counts as no rows.
    if (parent.isValid() || !m_list)
        return 0;
    return m_list->channelRecords().size();
}

QVariant MeasurementLoadDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_list)
        return QVariant();
    const int row = index.row();
    const LoadedChannelTable records = m_list->channelRecords();
    if (row < 0 || row >= records.size())
        return QVariant();
    const LoadedChannel record = records.value(row);
    switch (role) {
    case NameRole: return record.name;
    case DescriptionRole: return record.description;
    case ColorRole: return record.color;
    // The value is not part of the record: the list looks it up for the row at the current cursor,
    // whereas the range comes from the record.
    case ValueRole: return valueText(m_list->valueAtCursor(row), record.decimalPlaces);
    case MinRangeRole: return valueText(record.minRange, record.decimalPlaces);
    case MaxRangeRole: return valueText(record.maxRange, record.decimalPlaces);
    case UnitRole: return record.unit ? record.unit->unitName() : QString();
    // The selected row is shown at half opacity, so moving the selection alters two rows, the old
    // one and the new one.
    case OpacityRole:
        if (row == m_list->getSelectedElementInListView())
            return 0.5;
        return 1;
    case TextColorRole: return textColorFor(record.color);
    // A role not listed here, Qt::DisplayRole included, gets 0 and not an invalid QVariant.
    default: return 0;
    }
}

bool MeasurementLoadDataModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;
}

Qt::ItemFlags MeasurementLoadDataModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

QHash<int, QByteArray> MeasurementLoadDataModel::roleNames() const
{
    // Delegates bind to these names, so renaming one breaks the QML that uses it.
    return {
        {NameRole, "name"},
        {DescriptionRole, "description"},
        {ColorRole, "color"},
        {ValueRole, "value"},
        {MinRangeRole, "minRange"},
        {MaxRangeRole, "maxRange"},
        {UnitRole, "unit"},
        {OpacityRole, "opacity"},
        {TextColorRole, "textColor"},
    };
}
