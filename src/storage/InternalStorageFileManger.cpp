#include "storage/InternalStorageFileManger.h"

namespace managers {

InternalStorageFileManger::InternalStorageFileManger(QObject *parent)
    : QObject(parent)
{
}

void InternalStorageFileManger::addNewMeasurement(QString path)
{
}

void InternalStorageFileManger::exposeToQML()
{
}

} // namespace managers
