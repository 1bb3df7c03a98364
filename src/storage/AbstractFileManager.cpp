#include "storage/AbstractFileManager.h"

#include "app/GuiManager.h"
#include "app/QtApplicationManager.h"
#include "measurement/MeasurementFileManager.h"
#include "measurement/MeasurementLoadDataList.h"
#include "measurement/MeasurementLoadPreview.h"
#include "measurement/MeasurementSaveRecovery.h"
#include "storage/MediaDataFileManager.h"
#include "storage/StoredFileList.h"
#include "templates/TemplateFileManager.h"
#include "Util/Common/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace managers {

namespace {
// The base of a file name from the PC: up to its last dot, the whole name without one.
QString baseName(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Connects a signal to a slot of that signature where the receiver offers it, at most once.
void connectWhereOffered(QObject *sender, const char *signal, QObject *receiver, const char *slot)
{
    if (!sender || !receiver)
        return;
    if (receiver->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot + 1)) < 0)
        return;
    QObject::connect(sender, signal, receiver, slot, Qt::UniqueConnection);
}
} // namespace

AbstractFileManager::AbstractFileManager(QObject *parent)
    : QObject(parent)
{
}

bool AbstractFileManager::postedToOwnThread(std::function<void()> call)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

void AbstractFileManager::createLists(int storageType)
{
    m_measurements = new MeasurementFileManager(storageType, this);
    m_templates = new TemplateFileManager(storageType, this);
    m_media = new MediaDataFileManager(storageType, this);
}

void AbstractFileManager::setContextProperty(const char *name, QObject *object)
{
    if (QtApplicationManager *app = QtApplicationManager::fromObject(this))
        app->setContextProperty(QString::fromLatin1(name), object);
}

void AbstractFileManager::publishAndFill(const char *measurementsName, const char *templatesName,
                                         const char *mediaName)
{
    setContextProperty(measurementsName, m_measurements);
    setContextProperty(templatesName, m_templates);
    setContextProperty(mediaName, m_media);
    // A second exposure (a retried move to the stick) must not list the files twice.
    m_measurements->clearList();
    m_templates->clearList();
    m_media->clearList();
    m_measurements->populateMeasurements();
    m_templates->populateTemplates();
    m_media->populateMediaData();
    connectLoaders();
}

void AbstractFileManager::repairInterruptedSaves()
{
    // Only folders of the storage's own: a stick's link may lead into internal storage, where
    // writes may be under way.
    if (storedfiles::isOwnFolder(m_measurements->folder()))
        MeasurementSaveRecovery::repairFolder(m_measurements->folder());
    // Uploads into the folders cut short, and templates and pictures written or moved there: the
    // uploads' temporaries, and those of the kinds these folders list (a user's own file named
    // alike stays). The measurement files' own are the repair's.
    const auto none = [](const std::string &) { return false; };
    if (storedfiles::isOwnFolder(m_measurements->folder()))
        util::FileUtils::removeStaleTemporaries(QFile::encodeName(m_measurements->folder()).toStdString(), none);
    const auto listedKind = [](const QStringList &extensions) {
        return [extensions](const std::string &file) {
            const QString name = QFile::decodeName(QByteArray::fromStdString(file));
            for (const QString &extension : extensions)
                if (name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
                    return true;
            return false;
        };
    };
    if (storedfiles::isOwnFolder(m_templates->folder()))
        util::FileUtils::removeStaleTemporaries(QFile::encodeName(m_templates->folder()).toStdString(),
                                                listedKind({QStringLiteral("dwct")}));
    if (storedfiles::isOwnFolder(m_media->folder()))
        util::FileUtils::removeStaleTemporaries(QFile::encodeName(m_media->folder()).toStdString(),
                                                listedKind({QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")}));
}

void AbstractFileManager::connectLoaders()
{
    QtApplicationManager *app = QtApplicationManager::fromObject(this);
    GuiManager *gui = app ? app->guiManager() : nullptr;
    if (!gui)
        return;
    connectWhereOffered(m_measurements, SIGNAL(onLoadMeasurement(QString, QString)),
                        gui->measurementLoadDataList(),
                        SLOT(loadMeasurementDataFromFile(QString, QString)));
    connectWhereOffered(m_measurements, SIGNAL(onLoadPreviewMeasurement(QString, QString)),
                        gui->measurementLoadPreview(),
                        SLOT(handleOpenMeasurementPreview(QString, QString)));
}

QVector<Measurement *> AbstractFileManager::getMeasurementList() const { return m_measurements->measurements(); }
QVector<MeasurementFileManager::Listing> AbstractFileManager::getMeasurementListing() const { return m_measurements->listing(); }
QVector<Template *> AbstractFileManager::getTemplateList() const { return m_templates->templates(); }
QVector<MediaData *> AbstractFileManager::getMediaDataList() const { return m_media->mediaData(); }

Measurement *AbstractFileManager::getMeasurementAtIndex(int index) const { return m_measurements->getMeasurement(index); }
Template *AbstractFileManager::getTemplateAtIndex(int index) const { return m_templates->getTemplate(index); }
MediaData *AbstractFileManager::getMediaDataAtIndex(int index) const { return m_media->getMediaData(index); }

int AbstractFileManager::getNumberOfMeasurements() const { return m_measurements->numberOfMeasurements(); }
int AbstractFileManager::getNumberOfTemplates() const { return m_templates->numberOfTemplates(); }
int AbstractFileManager::getNumberOfMediaData() const { return m_media->numberOfMediaData(); }
QString AbstractFileManager::getMeasurementsNumber() const { return QString::number(getNumberOfMeasurements()); }
QString AbstractFileManager::getTemplatesNumber() const { return QString::number(getNumberOfTemplates()); }
QString AbstractFileManager::getMediaDataNumber() const { return QString::number(getNumberOfMediaData()); }

void AbstractFileManager::forwardRename(int type, int index, const QString &name)
{
    if (postedToOwnThread([this, type, index, name] { forwardRename(type, index, name); }))
        return;
    switch (type) {
    case MeasurementFile: m_measurements->renameMeasurementAtIndex(index, name); break;
    case TemplateFile: m_templates->renameTemplateAtIndex(index, name); break;
    case MediaFile: m_media->renameMediaDataAtIndex(index, name); break;
    default: break;
    }
}

bool AbstractFileManager::lumitabRequestDeleteFile(int type, QString name, QString path)
{
    Q_UNUSED(path) // the list, not the PC, says where the files are
    if (postedToOwnThread([this, type, name] { lumitabRequestDeleteFile(type, name, QString()); }))
        return false;
    const QString base = baseName(name);
    switch (type) {
    case MeasurementFile:
        return m_measurements->deleteMeasurementAtIndex(m_measurements->indexOfMeasurement(base));
    case TemplateFile: {
        // The file the name reaches ("T.DWCT" is not "T.dwct" where case counts); a name
        // without that suffix still finds its template.
        int index = m_templates->indexOfTemplateFile(name);
        if (index < 0 && !name.endsWith(QLatin1String(".dwct"), Qt::CaseInsensitive))
            index = m_templates->indexOfTemplate(base);
        return m_templates->deleteTemplateAtIndex(index);
    }
    case MediaFile: {
        // "Bild.png" and "Bild.jpg" share their base: the full name picks the right one, and a
        // request for "Bild.png" never deletes "Bild.jpg". A name without its suffix still
        // finds its image.
        int index = m_media->indexOfMediaFile(name);
        if (index < 0)
            index = m_media->indexOfMediaData(name);
        return m_media->deleteMediaDataAtIndex(index);
    }
    default:
        return false;
    }
}

void AbstractFileManager::dropListedFile(int type, const QString &path)
{
    auto indexOf = [&path](const auto &entries) {
        for (int i = 0; i < entries.size(); ++i)
            if (QDir::cleanPath(entries.at(i)->path()) == QDir::cleanPath(path))
                return i;
        return -1;
    };
    int index = -1;
    switch (type) {
    case MeasurementFile:
        if ((index = indexOf(getMeasurementList())) >= 0)
            m_measurements->removeMeasurementAtIndex(index);
        break;
    case TemplateFile:
        if ((index = indexOf(getTemplateList())) >= 0)
            m_templates->removeTemplateAtIndex(index);
        break;
    case MediaFile:
        if ((index = indexOf(getMediaDataList())) >= 0)
            m_media->removeMediaDataAtIndex(index);
        break;
    default:
        break;
    }
}

} // namespace managers
