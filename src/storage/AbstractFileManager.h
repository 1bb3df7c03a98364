#pragma once

#include "measurement/MeasurementFileManager.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

namespace managers {

class Template;
class TemplateFileManager;
class MediaData;
class MediaDataFileManager;

// One storage (internal or the stick): its lists of measurements, templates and media files,
// published to the screens, grown by the savers, shrunk by deletions from the PC.
//
// GUI thread. The PC link invokes the add operations and lumitabRequestDeleteFile queued, and
// a direct call of those, of the renames or of clearList from another thread is re-posted to
// the GUI thread; counts and list copies may be read from any thread, which the file lists
// allow. Dropped measurement entries are deleted
// on the GUI thread: another thread lists measurements through getMeasurementListing.
class AbstractFileManager : public QObject
{
    Q_OBJECT

public:
    // Deletion types of the PC program.
    enum FileType { MeasurementFile = 0, TemplateFile = 1, MediaFile = 2 };

    explicit AbstractFileManager(QObject *parent = nullptr);

    QString getRootPath() const { return m_rootPath; }
    void setRootPath(const QString &path) { m_rootPath = path; }
    QString getStorageName() const { return m_storageName; }
    void setStorageName(const QString &name) { m_storageName = name; }

    QVector<Measurement *> getMeasurementList() const;
    // Name, size, date and method texts of every measurement (any thread).
    QVector<MeasurementFileManager::Listing> getMeasurementListing() const;
    QVector<Template *> getTemplateList() const;
    QVector<MediaData *> getMediaDataList() const;

    MeasurementFileManager *measurementFileManager() const { return m_measurements; }

    // Finishes or removes the saves into this storage's measurement folder that a power cut or
    // a killed program cut short (MeasurementSaveRecovery), and removes the temporaries such a
    // cut left in its template and media folders. Only while nothing saves there.
    virtual void repairInterruptedSaves();
    TemplateFileManager *templateFileManager() const { return m_templates; }
    MediaDataFileManager *mediaDataFileManager() const { return m_media; }

public slots:
    virtual void exposeToQML() = 0;
    virtual void addNewMeasurement(QString path) = 0;
    virtual void addNewTemplate(QString path) = 0;
    virtual void addNewMediaData(QString path) = 0;
    virtual void renameMeasurementAtIndex(int index, QString name) = 0;
    virtual void renameTemplateAtIndex(int index, QString name) = 0;
    virtual void renameMediaDataAtIndex(int index, QString name) = 0;

    managers::Measurement *getMeasurementAtIndex(int index) const;
    managers::Template *getTemplateAtIndex(int index) const;
    managers::MediaData *getMediaDataAtIndex(int index) const;
    int getNumberOfMeasurements() const;
    int getNumberOfTemplates() const;
    int getNumberOfMediaData() const;
    QString getMeasurementsNumber() const;
    QString getTemplatesNumber() const;
    QString getMediaDataNumber() const;

    // Deletes the listed file set of that name (its extension, if any, is dropped for
    // measurements and templates; a media file is found by its file name, or by its name
    // without suffix). True when an entry was found and all its files are gone; an unknown type
    // or name changes nothing. Called from another thread it is re-posted and answers false.
    bool lumitabRequestDeleteFile(int type, QString name, QString path);
    // Takes the entry of the file at path out of the list of that type; the file stays. For a
    // file written anew over a listed one, before it is added again.
    void dropListedFile(int type, const QString &path);

protected:
    // Off the manager's thread: posts the call there and answers true (the caller returns).
    bool postedToOwnThread(std::function<void()> call);
    // Creates the three lists of a storage type, in this order, as children.
    void createLists(int storageType);
    // Publishes the three lists under these names through the application object, empties and
    // fills them, and connects the measurement list's open requests to the viewer (once).
    void publishAndFill(const char *measurementsName, const char *templatesName,
                        const char *mediaName);
    void setContextProperty(const char *name, QObject *object);
    void forwardRename(int type, int index, const QString &name);

    MeasurementFileManager *m_measurements = nullptr;
    TemplateFileManager *m_templates = nullptr;
    MediaDataFileManager *m_media = nullptr;

private:
    void connectLoaders();

    QString m_rootPath;
    QString m_storageName;
    bool m_loadersConnected = false;
};

} // namespace managers
