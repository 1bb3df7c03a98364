#include "measurement/MeasurementFileManager.h"

namespace managers {

MeasurementFileManager::MeasurementFileManager(int storageType, QObject *parent)
    : QObject(parent)
    , m_folder(storedfiles::storageFolder(storageType, QStringLiteral("/Measurements")))
{
}

void MeasurementFileManager::setNumberOfMeasurements(int newNumberOfMeasurements)
{
    m_number = newNumberOfMeasurements;
    emit numberOfMeasurementsChanged();
}

Measurement *MeasurementFileManager::getMeasurement(int measurementIndex) const
{
    return m_list.at(measurementIndex);
}

void MeasurementFileManager::addMeasurement(Measurement *entry)
{
    emit preItemAppend();
    m_list.append(entry);
    setNumberOfMeasurements(m_list.count()); // a model's row count includes the row before the insertion ends
    emit postItemAppend();
}

void MeasurementFileManager::populateMeasurements()
{
    for (const QString &path : storedfiles::listFolder(m_folder, {QStringLiteral("*.dwco")}))
        addMeasurement(new Measurement(path, this));
}

void MeasurementFileManager::createAndAddNewMeasurement(QString path)
{
    addMeasurement(new Measurement(path, this));
}

void MeasurementFileManager::renameMeasurementAtIndex(int index, QString name)
{
    if (Measurement *entry = m_list.at(index)) {
        entry->renameMeasurement(name);
        emit postDataChanged(index);
    }
}

bool MeasurementFileManager::removeMeasurementAtIndex(int index)
{
    emit beginResetModel();
    const bool removed = m_list.take(index);
    setNumberOfMeasurements(m_list.count());
    emit endResetModel();
    return removed;
}

bool MeasurementFileManager::deleteMeasurementAtIndex(int index)
{
    Measurement *entry = m_list.at(index);
    if (!entry || !entry->handleDeleteMeasurement())
        return false;
    return removeMeasurementAtIndex(index);
}

int MeasurementFileManager::indexOfMeasurement(const QString &name) const
{
    return m_list.indexWhere([&name](const Measurement *e) { return e->getMeasurementName() == name; });
}

void MeasurementFileManager::clearList()
{
    emit beginResetModel();
    m_list.clear();
    setNumberOfMeasurements(0);
    emit endResetModel();
}

} // namespace managers
