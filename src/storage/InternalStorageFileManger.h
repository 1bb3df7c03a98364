#pragma once

#include "Util/Common/Singleton.h"
#include <QMutex>
#include <QObject>
#include <QStringList>

namespace managers {

// Files on internal storage: measurements, templates and media.
class InternalStorageFileManger : public QObject, public util::Singleton<InternalStorageFileManger>
{
    Q_OBJECT

public:
    explicit InternalStorageFileManger(QObject *parent = nullptr);
    void exposeToQML();
    // Entries of the internal measurement list (full paths of their data files).
    int getNumberOfMeasurements() const;
    QStringList measurementPaths() const;

public slots:
    void addNewMeasurement(QString path);

private:
    mutable QMutex m_lock;
    QStringList m_measurements;
};

} // namespace managers
