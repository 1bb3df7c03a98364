#include "measurement/MeasurementFileManager.h"

namespace managers {

MeasurementFileManager::MeasurementFileManager(int storageType, QObject *parent)
    : StoredFileManager(storageType, QStringLiteral("/Measurements"), parent)
{
}

Measurement *MeasurementFileManager::getMeasurement(int measurementIndex) const
{
    return static_cast<Measurement *>(entryAt(measurementIndex));
}

void MeasurementFileManager::populateMeasurements()
{
    populate({QStringLiteral("*.dwco")}, [this](const QString &path) { return new Measurement(path, this); });
}

void MeasurementFileManager::renameMeasurementAtIndex(int index, QString name)
{
    if (Measurement *entry = getMeasurement(index)) {
        entry->renameMeasurement(name);
        emit postDataChanged(index);
    }
}

bool MeasurementFileManager::deleteMeasurementAtIndex(int index)
{
    Measurement *entry = getMeasurement(index);
    return entry && entry->handleDeleteMeasurement() && removeEntry(index);
}

} // namespace managers
