/*
 * Passes requests for internal storage on to its lists of measurements, templates and media.
 * Exposing to QML repairs interrupted saves once, then publishes and fills the lists. A call to
 * add or clear that has to change threads is posted and runs again from its first line.
 */
#include "storage/InternalStorageFileManger.h"

#include "measurement/MeasurementFileManager.h"
#include "measurement/MeasurementSaveRecovery.h"
#include "storage/MediaDataFileManager.h"
#include "templates/TemplateFileManager.h"

namespace managers {

InternalStorageFileManger::InternalStorageFileManger(QObject *parent)
    : AbstractFileManager(parent)
{
    setRootPath(storedfiles::storageRoot(0));
    createLists(0);
}

void InternalStorageFileManger::exposeToQML()
{
    // The first exposure is the start-up's, before anything can be saved: a save the last run
    // left cut short is finished or removed before the folder is listed.
    if (!m_savesRepaired) {
        // Set before the repair and not reset afterwards, so a later exposure goes straight to
        // publishing and cannot meddle with a save that is running by then.
        m_savesRepaired = true;
        repairInterruptedSaves();
    }
    publishAndFill("measurementFileManager", "templateFileManager", "mediaDataFileManager");
}

void InternalStorageFileManger::repairInterruptedSaves()
{
    AbstractFileManager::repairInterruptedSaves();
    // Pieces are looked for after the base class has repaired the saves, and in the measurement
    // folder alone.
    MeasurementSaveRecovery::removeLoosePieces(m_measurements->folder());
}

void InternalStorageFileManger::addNewMeasurement(QString path)
{
    // True means the call was posted: the lambda runs this method again with its own copy of path,
    // and this pass must leave the list alone.
    if (postedToOwnThread([this, path] { addNewMeasurement(path); }))
        return;
    m_measurements->createAndAddNewMeasurement(path);
}

void InternalStorageFileManger::addNewTemplate(QString path)
{
    if (postedToOwnThread([this, path] { addNewTemplate(path); }))
        return;
    m_templates->createAndAddNewTemplate(path);
}

void InternalStorageFileManger::addNewMediaData(QString path)
{
    if (postedToOwnThread([this, path] { addNewMediaData(path); }))
        return;
    m_media->createAndAddNewMediaData(path);
}

void InternalStorageFileManger::renameMeasurementAtIndex(int index, QString name) { forwardRename(MeasurementFile, index, name); }
void InternalStorageFileManger::renameTemplateAtIndex(int index, QString name) { forwardRename(TemplateFile, index, name); }
void InternalStorageFileManger::renameMediaDataAtIndex(int index, QString name) { forwardRename(MediaFile, index, name); }

void InternalStorageFileManger::clearList()
{
    if (postedToOwnThread([this] { clearList(); }))
        return;
    m_measurements->clearList();
    m_templates->clearList();
    m_media->clearList();
}

} // namespace managers
