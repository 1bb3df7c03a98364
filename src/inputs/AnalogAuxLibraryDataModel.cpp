/*
 * Offers the preset library to QML as a flat list model that stores no rows of its own. Values are
 * fetched from the attached library by row, and the library's paired signals are turned into the
 * model's begin and end calls. This works only while the library sends the first signal of a pair
 * before it changes its entries and the second one after. The library is held by a guarded
 * pointer, so a destroyed library makes the model read as empty.
 */
#include "inputs/AnalogAuxLibraryDataModel.h"

#include "inputs/AnalogAuxLibraryDataList.h"

#include <QtQml>

AnalogAuxLibraryDataModel::AnalogAuxLibraryDataModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Has to run before QML that imports the module is loaded, since the engine resolves type names at
// that point.
void AnalogAuxLibraryDataModel::registerQmlType()
{
    // The type of the property "list" must be known for QML to assign the library to it.
    qmlRegisterAnonymousType<AnalogAuxLibraryDataList>("qov2.qmlcomponents", 1);
    qmlRegisterType<AnalogAuxLibraryDataModel>("qov2.qmlcomponents", 1, 0, "AnalogAuxLibraryDataModel");
}

int AnalogAuxLibraryDataModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a view asks for the children of a row, which a flat list does not have.
    if (parent.isValid() || !m_list)
        return 0;
    return m_list->count();
}

QVariant AnalogAuxLibraryDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_list)
        return QVariant();
    const int row = index.row();
    const AnalogAuxDataItem *item = m_list->getAnalogAuxDataItemAtIndex(row);
    // Catches a row that the library no longer holds, for example when a view uses an old index.
    if (!item)
        return QVariant();
    switch (role) {
    case AuxNameRole: return item->name;
    case SignalInputRole: return m_list->getSignalInputTextAtIndex(row);
    case UnitRole: return m_list->getUnitTextAtIndex(row);
    case RangeRole: return m_list->getRangeAtndex(row);
    case IsSelectedAux1Role: return item->selectedAux1;
    case IsSelectedAux2Role: return item->selectedAux2;
    case CustomUnitRole: return item->customUnit;
    default: return QVariant();
    }
}

bool AnalogAuxLibraryDataModel::setData(const QModelIndex &, const QVariant &, int)
{
    return true;
}

Qt::ItemFlags AnalogAuxLibraryDataModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags;
}

QHash<int, QByteArray> AnalogAuxLibraryDataModel::roleNames() const
{
    return {
        {AuxNameRole, "auxName"},
        {SignalInputRole, "signalInput"},
        {UnitRole, "unit"},
        {RangeRole, "range"},
        {IsSelectedAux1Role, "isSelectedAux1"},
        {IsSelectedAux2Role, "isSelectedAux2"},
        {CustomUnitRole, "customUnit"},
    };
}

AnalogAuxLibraryDataList *AnalogAuxLibraryDataModel::list() const
{
    return m_list;
}

// The change of library is wrapped in one reset, because the rows before and after have nothing to
// do with each other.
void AnalogAuxLibraryDataModel::setList(AnalogAuxLibraryDataList *list)
{
    beginResetModel();
    // Without this the old library would keep driving the model. Assigning the same library twice
    // would also connect it twice, and each append would then begin two insertions.
    if (m_list)
        m_list->disconnect(this);
    m_list = list;
    if (m_list) {
        using L = AnalogAuxLibraryDataList;
        connect(m_list, &L::beginResetModel, this, [this] { beginResetModel(); });
        connect(m_list, &L::endResetModel, this, [this] { endResetModel(); });
        // The signal arrives before the append, so count() is the index the new row will get: with
        // 3 entries the row is 3.
        connect(m_list, &L::preItemAppend, this, [this] {
            const int row = m_list->count();
            beginInsertRows(QModelIndex(), row, row);
        });
        connect(m_list, &L::postItemAppend, this, [this] { endInsertRows(); });
        connect(m_list, &L::preItemRemoved, this, [this](int index) { beginRemoveRows(QModelIndex(), index, index); });
        connect(m_list, &L::postItemRemoved, this, [this] { endRemoveRows(); });
        // An empty list has no last row, and rows - 1 would be -1, so nothing is announced then.
        connect(m_list, &L::postDataChanged, this, [this](int) {
            const int rows = rowCount();
            if (rows > 0)
                emit dataChanged(index(0), index(rows - 1), {IsSelectedAux1Role, IsSelectedAux2Role});
        });
    }
    endResetModel();
}
