#pragma once

#include "Util/Common/Singleton.h"
#include "storage/AbstractFileManager.h"

namespace managers {

// Files on internal storage ("/mnt/mntuser/data"): measurements, templates and media. Without
// a stick the savers keep at most ten of each kind here; the manager itself takes any number.
// Threads: see AbstractFileManager.
class InternalStorageFileManger : public AbstractFileManager, public util::Singleton<InternalStorageFileManger>
{
    Q_OBJECT

public:
    explicit InternalStorageFileManger(QObject *parent = nullptr);

    // Also the pieces of measurements an upload cut short left without their data file.
    void repairInterruptedSaves() override;

public slots:
    void exposeToQML() override;
    void addNewMeasurement(QString path) override;
    void addNewTemplate(QString path) override;
    void addNewMediaData(QString path) override;
    void renameMeasurementAtIndex(int index, QString name) override;
    void renameTemplateAtIndex(int index, QString name) override;
    void renameMediaDataAtIndex(int index, QString name) override;
    void clearList();

private:
    bool m_savesRepaired = false;
};

} // namespace managers
