/*
 * Adapts the generic StoredFileManager to Measurement entries of one storage and tells QML about
 * changes through signals. The list handling is left to the base class; the lambdas and overrides
 * here supply the entry factory, the casts and the calls that act on a Measurement. Removal has
 * two steps: the entry leaves the list first and the object goes by deleteLater. Uploads whose
 * placing is unfinished are kept as name keys in m_unsettled, so that their entries count as
 * unread until lookAgainAt has settled them.
 */
#include "measurement/MeasurementFileManager.h"

#include "measurement/MeasurementSaveRecovery.h"
#include "storage/NameClaims.h"

namespace managers {

MeasurementFileManager::MeasurementFileManager(int storageType, QObject *parent)
    : StoredFileManager(storageType, QStringLiteral("/Measurements"), parent)
{
    // QML receives entries from getMeasurement.
    qRegisterMetaType<managers::Measurement *>("managers::Measurement*");
}

Measurement *MeasurementFileManager::getMeasurement(int measurementIndex) const
{
    // The cast is unchecked and relies on the list holding Measurement objects, as the factories
    // below and addMeasurement put them in. A null entry stays null through it, so callers test
    // the result.
    return static_cast<Measurement *>(entryAt(measurementIndex));
}

QVector<MeasurementFileManager::Listing> MeasurementFileManager::listing() const
{
    // The rows carry texts instead of pointers, so the result stays usable on another thread after
    // an entry has left the list.
    QVector<Listing> rows;
    m_list.forEach([&rows](const StoredFile *file) {
        const auto *entry = static_cast<const Measurement *>(file);
        rows.append({entry->getMeasurementFullName(), entry->getMeasurementSize(),
                     entry->getMeasurementDate(), entry->getMeasurementMethodQString()});
    });
    return rows;
}

void MeasurementFileManager::populateMeasurements()
{
    populate({QStringLiteral("*.dwco")}, [this](const QString &path) { return new Measurement(path, this); });
}

void MeasurementFileManager::createAndAddNewMeasurement(QString path)
{
    addFile(path, [this](const QString &stored) { return new Measurement(stored, this); },
            [this](int index) { removeMeasurementAtIndex(index); });
}

bool MeasurementFileManager::renameMeasurementAtIndex(int index, QString name)
{
    return renameEntryAt(index, [&name](StoredFile *entry) { return static_cast<Measurement *>(entry)->renameMeasurement(name); });
}

bool MeasurementFileManager::removeMeasurementAtIndex(int index)
{
    // Fetched before dropEntry, because once the entry is out of the list the index names its
    // successor or nothing.
    Measurement *entry = getMeasurement(index);
    const bool removed = dropEntry(index);
    // The models were reset above and the PC link reads entries only under the list's lock.
    if (removed)
        entry->deleteLater();
    return removed;
}

bool MeasurementFileManager::deleteMeasurementAtIndex(int index)
{
    Measurement *entry = getMeasurement(index);
    // The order matters: the files go first, and if handleDeleteMeasurement returns false the
    // entry stays listed.
    return entry && entry->handleDeleteMeasurement() && removeMeasurementAtIndex(index);
}

void MeasurementFileManager::handleDeleteMeasurements()
{
    deleteSelected([](StoredFile *entry) { return static_cast<Measurement *>(entry)->handleDeleteMeasurement(); },
                   [this](int index) { removeMeasurementAtIndex(index); });
}

void MeasurementFileManager::setNumberOfMeasurementsSelected(int)
{
    recountSelection();
}

void MeasurementFileManager::clearList()
{
    m_unsettled.clear();
    // The pointers are copied first, since the list no longer yields them after clearEntries.
    const QVector<Measurement *> dropped = measurements();
    clearEntries();
    for (Measurement *entry : dropped)
        entry->deleteLater();
}

void MeasurementFileManager::setMeasurementFileManagerSelectedFileName(const QString &newName)
{
    renamePicked(newName, [this](int index, const QString &name) { return renameMeasurementAtIndex(index, name); });
}

bool MeasurementFileManager::isEntrySelected(const StoredFile *entry) const
{
    return static_cast<const Measurement *>(entry)->getMeasurementSelected();
}

void MeasurementFileManager::selectEntry(StoredFile *entry, bool on)
{
    static_cast<Measurement *>(entry)->setMeasurementSelected(on);
}

bool MeasurementFileManager::entryUnread(const StoredFile *entry) const
{
    // The isEmpty test spares building a key for each entry in the usual case of nothing
    // unsettled.
    return static_cast<const Measurement *>(entry)->methodUnread()
           || (!m_unsettled.isEmpty() && m_unsettled.contains(NameClaims::keyOf(entry->path())));
}

void MeasurementFileManager::lookAgainAt(StoredFile *entry)
{
    // Settling comes before lookAgain so that the entry is read in its final state. An early
    // return leaves the key in m_unsettled, which keeps entryUnread true. The claim ends with the
    // inner block, before the entry is read.
    const QString key = NameClaims::keyOf(entry->path());
    if (m_unsettled.contains(key)) {
        // Under the name's claim, as every writer of it: one that holds it now goes first.
        const NameClaims::Claim claim = NameClaims::claim(NameClaims::Writer::Upload, entry->path());
        if (!claim || !MeasurementSaveRecovery::settlePlacing(entry->folder(), entry->name()))
            return; // the storage does not answer yet: the next look tries again
        m_unsettled.remove(key);
    }
    static_cast<Measurement *>(entry)->lookAgain();
}

void MeasurementFileManager::settleLater(const QString &path)
{
    // Inserted before the look is requested, so that the look finds the key.
    m_unsettled.insert(NameClaims::keyOf(path));
    lookAgainSoon();
}

void MeasurementFileManager::announce(Change change)
{
    switch (change) {
    case Change::SelectedCount: emit numberOfMeasurementsSelectedChanged(); break;
    case Change::AllSelected: emit allMeasurementsSelectedChanged(); break;
    case Change::RenameMode: emit measurementFileManagerRenameEnableChanged(); break;
    case Change::RenameName: emit measurementFileManagerSelectedFileNameChanged(); break;
    }
}

void MeasurementFileManager::setSelectedMeasurementOpenIndex(int index)
{
    const Measurement *entry = getMeasurement(index);
    if (!entry)
        return;
    // Both are set before the signals, so receivers read the new choice. An index without an entry
    // has returned above and leaves the earlier choice as it was.
    m_openIndex = index;
    m_openEntry = entry;
    emit selectedMeasurementOpenIndexChanged();
    emit onLoadPreviewMeasurement(folder(), entry->getMeasurementName());
}

bool MeasurementFileManager::confirmOpenMeasurement()
{
    const Measurement *entry = m_openEntry;
    // The QPointer turns null only once the object is destroyed. A dropped entry lives on until
    // its deleteLater runs, so the list is searched as well.
    if (!entry || m_list.indexWhere([entry](const StoredFile *e) { return e == entry; }) < 0)
        return false;
    // The viewer takes the folder of this path, so it keeps its trailing "/".
    emit onLoadMeasurement(entry->folder() + QLatin1Char('/'), entry->getMeasurementName());
    return true;
}

} // namespace managers
