#pragma once

#include <QObject>

namespace managers {

// Files on internal storage: measurements, templates and media.
class InternalStorageFileManger : public QObject
{
    Q_OBJECT

public:
    explicit InternalStorageFileManger(QObject *parent = nullptr);
    void exposeToQML();

public slots:
    void addNewMeasurement(QString path);
};

} // namespace managers
