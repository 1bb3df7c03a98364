/*
 * Lists what internal storage holds of one kind and hands that listing, with kFilesOfKind, to
 * NameClaims::takeRoom, whose answer take returns. Templates and media are listed as found; every
 * other type is treated as recordings, which are first reduced to one name each.
 */
#include "storage/InternalRoom.h"

#include "measurement/MeasurementDataFile.h"
#include "storage/MediaDataFileManager.h"
#include "storage/StoredFileList.h"
#include "templates/TemplateFileManager.h"

#include <QSet>

namespace InternalRoom {

QStringList filesOfKind(int type)
{
    using managers::AbstractFileManager;
    if (type == AbstractFileManager::TemplateFile)
        return managers::storedfiles::listFolder(managers::storedfiles::storageFolder(0, QStringLiteral("/Templates")),
                                                 managers::TemplateFileManager::listedNames());
    if (type == AbstractFileManager::MediaFile)
        return managers::storedfiles::listFolder(managers::storedfiles::storageFolder(0, QStringLiteral("/Media")),
                                                 managers::MediaDataFileManager::listedNames());
    // A recording a save is writing has its data file under the save's temporary name until it
    // is closed: it is stored then, and counts from its start on.
    const QString temporary = MeasurementDataFile::temporaryPath(QString());
    // A set, so that a recording present both as data file and as temporary counts once: both
    // names end up the same after the suffix is cut.
    QSet<QString> recordings;
    const QStringList files = managers::storedfiles::listFolder(
        managers::storedfiles::storageFolder(0, QStringLiteral("/Measurements")),
        {QStringLiteral("*.dwco"), MeasurementDataFile::temporaryPath(QStringLiteral("*.dwco"))});
    for (QString file : files) {
        if (file.endsWith(temporary, Qt::CaseInsensitive))
            file.chop(temporary.size());
        recordings.insert(file);
    }
    // The names come in the set's order, which is not sorted and may change between calls.
    return QStringList(recordings.cbegin(), recordings.cend());
}

bool take(NameClaims::Claim &claim, int type)
{
    // The listing is passed as a function, so the folder is read when takeRoom calls it, not
    // beforehand.
    return NameClaims::takeRoom(claim, kFilesOfKind, [type] { return filesOfKind(type); });
}

} // namespace InternalRoom
