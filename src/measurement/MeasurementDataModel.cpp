/*
 * Turns the entries of an attached MeasurementFileManager into list rows by answering role
 * requests straight from each Measurement. No copy of the entries is held here: setList hands the
 * manager to the base class, and entryData and setEntrySelected look the entry up again on each
 * call. Both use list() unchecked, so they need a manager to be attached.
 */
#include "measurement/MeasurementDataModel.h"

#include <QQmlEngine>

namespace managers {

MeasurementDataModel::MeasurementDataModel(QObject *parent)
    : StoredFileDataModel(parent)
{
}

void MeasurementDataModel::registerQmlType()
{
    qmlRegisterType<MeasurementDataModel>("qov2.qmlcomponents", 1, 0, "MeasurementDataModel");
}

void MeasurementDataModel::setList(MeasurementFileManager *list)
{
    attach(list);
    // Removals are announced as resets today; rows follow a single removal all the same.
    if (list) {
        // Qt needs beginRemoveRows before the entry goes and endRemoveRows after it, so the two
        // signals must come as a pair around the removal. First and last are inclusive: row 4
        // gives (4, 4), one row.
        connect(list, &MeasurementFileManager::preItemRemoved, this,
                [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
        connect(list, &MeasurementFileManager::postItemRemoved, this, &MeasurementDataModel::endRemoveRows);
    }
}

QVariant MeasurementDataModel::entryData(int row, int role) const
{
    const Measurement *entry = list()->getMeasurement(row);
    if (!entry)
        return QVariant();
    switch (role) {
    // Role 0 is also Qt::DisplayRole, so a plain display request gets the name.
    case MeasurementNameRole: return entry->getMeasurementName();
    case MeasurementMethodTypeToQStringRole: return entry->getMeasurementMethodQString();
    case MeasurementDateRole: return entry->getMeasurementDate();
    case MeasurementSizeRole: return entry->getMeasurementSize();
    case MeasurementSelectedRole: return entry->getMeasurementSelected();
    default: return QVariant();
    }
}

void MeasurementDataModel::setEntrySelected(int row, bool selected)
{
    if (Measurement *entry = list()->getMeasurement(row))
        entry->setMeasurementSelected(selected);
}

QHash<int, QByteArray> MeasurementDataModel::roleNames() const
{
    return {
        {MeasurementNameRole, "measurementName"},
        {MeasurementMethodTypeToQStringRole, "measurementMethodTypeToQString"},
        {MeasurementDateRole, "measurementDate"},
        {MeasurementSizeRole, "measurementSize"},
        {MeasurementSelectedRole, "measurementSelected"},
    };
}

} // namespace managers
