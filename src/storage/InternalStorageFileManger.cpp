#include "storage/InternalStorageFileManger.h"

namespace managers {

InternalStorageFileManger::InternalStorageFileManger(QObject *parent)
    : QObject(parent)
{
}

void InternalStorageFileManger::addNewMeasurement(QString path)
{
    QMutexLocker lock(&m_lock);
    if (!m_measurements.contains(path))
        m_measurements.append(path);
}

int InternalStorageFileManger::getNumberOfMeasurements() const
{
    QMutexLocker lock(&m_lock);
    return m_measurements.size();
}

QStringList InternalStorageFileManger::measurementPaths() const
{
    QMutexLocker lock(&m_lock);
    return m_measurements;
}

void InternalStorageFileManger::exposeToQML()
{
}

} // namespace managers
