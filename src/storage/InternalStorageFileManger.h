#pragma once

#include "Util/Common/Singleton.h"
#include <QObject>

namespace managers {

// Files on internal storage: measurements, templates and media.
class InternalStorageFileManger : public QObject, public util::Singleton<InternalStorageFileManger>
{
    Q_OBJECT

public:
    explicit InternalStorageFileManger(QObject *parent = nullptr);
    void exposeToQML();

public slots:
    void addNewMeasurement(QString path);
};

} // namespace managers
