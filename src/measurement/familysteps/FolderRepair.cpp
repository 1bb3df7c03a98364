#include "measurement/familysteps/FolderRepair.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "measurement/CborNodes.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementIndexFile.h"
#include "storage/StoredFileList.h"

#include <QCborArray>
#include <QCborMap>
#include <QCryptographicHash>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <limits>
#include <array>
#include <map>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MeasurementSaveRecovery {

namespace {

// The families of the folder's files: which members are there under their names and which as
// a save's temporaries. A cut copy's temporary of a member ("<file>.tmp<pid>_<n>") is removed
// on the way when removeCopies is set, and counted in removedCopies.
QMap<QString, Family> familiesIn(const QDir &dir, bool removeCopies, int *removedCopies = nullptr)
{
    const QString tempSuffix = MeasurementDataFile::temporaryPath(QString());
    QMap<QString, Family> families;
    const QStringList names = listedIn(dir);
    for (const QString &name : names) {
        QString base;
        int member = 0;
        const QString copied = QString::fromStdString(util::FileUtils::temporaryTarget(name.toStdString()));
        if (!copied.isEmpty()) {
            // A copy to the stick cut short: the file it was to become is on the other side.
            if (removeCopies && splitMemberName(copied, base, member) && removeFile(dir.filePath(name))
                && removedCopies)
                ++*removedCopies;
            continue;
        }
        const bool temporary = name.endsWith(tempSuffix);
        if (!splitMemberName(temporary ? name.chopped(tempSuffix.size()) : name, base, member))
            continue;
        Family &family = families[base];
        (temporary ? family.temporary : family.final)[size_t(member)] = true;
    }
    return families;
}

bool anyOf(const std::array<bool, MemberCount> &members)
{
    return std::any_of(members.begin(), members.end(), [](bool m) { return m; });
}

// An earlier version moved a measurement file by file in name order (the data file, its index,
// the preview, the preview's index), each copied and then removed: cut short, it left the last
// ones of that order internal, and the rest on a stick.
bool leftByAnEarlierMove(const Family &family)
{
    bool from = false;
    for (int m : {Data, DataIndex, Preview, PreviewIndex}) {
        if (from && !family.final[size_t(m)])
            return false;
        from = from || family.final[size_t(m)];
    }
    return from && !family.final[Data];
}

// The recordings that a placing's journal in the folder names, decided or not: their files are
// the placing's until the repair finished or took it back. A journal that cannot be read names
// the recording of its name: it may be the program's.
QStringList namesOfJournals(const QDir &dir)
{
    QStringList names;
    const int folder = openFolder(dir);
    if (folder < 0) {
        lookFailed(); // not known: counted unless there is no folder
        return names;
    }
    for (const auto &journal : journalsAt(folder, &names))
        names << journal.second.name;
    util::FileCalls::close(folder);
    return names;
}

bool namedIn(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

const QStringList &publishOrder()
{
    // Never destroyed: a move on its thread may still ask while the program's statics go.
    static const QStringList *const order = [] {
        auto *extensions = new QStringList();
        for (int m : kPublishOrder)
            *extensions << extensionOf(m);
        return extensions;
    }();
    return *order;
}

QString familyOf(const QString &fileName)
{
    QString base;
    int member = 0;
    return splitMemberName(fileName, base, member) ? base : QString();
}

bool isWholeFamily(const QString &data, const QString &preview, const QString &dataIndex,
                   const QString &previewIndex)
{
    QString dataId;
    QString previewId;
    std::vector<MeasurementIndexFile::Entry> dataEntries;
    std::vector<MeasurementIndexFile::Entry> previewEntries;
    quint32 dataChecksum = 0;
    quint32 previewChecksum = 0;
    return readIndex(dataIndex, dataId, dataEntries) && readIndex(previewIndex, previewId, previewEntries)
           && dataId == previewId && coversFile(data, dataEntries, dataChecksum)
           && coversFile(preview, previewEntries, previewChecksum)
           && dataChecksum == previewChecksum;
}

Outcome repairFolder(const QString &folder)
{
    Outcome outcome;
    const QDir dir(folder);
    finishCutRenames(dir, outcome);
    finishCutPlacings(dir, outcome);
    finishCutDeletes(dir, outcome);
    // A listing that fails (of the journals or the files) tells nothing: no step is taken on it.
    const unsigned looked = failedLooks;
    const QStringList placing = namesOfJournals(dir);
    const QMap<QString, Family> families = failedLooks == looked ? familiesIn(dir, true, &outcome.strayTemporaries)
                                                                 : QMap<QString, Family>();
    if (failedLooks != looked)
        return outcome;
    for (auto it = families.cbegin(); it != families.cend(); ++it) {
        const Family &family = it.value();
        const QString base = dir.filePath(it.key() + QLatin1Char('.'));
        // Without a temporary there is no save to finish: a complete family, or the rest of one
        // whose move to the stick was cut short, which the next move completes there.
        if (!anyOf(family.temporary))
            continue;

        // The newest file of each member: its temporary, else the file already renamed.
        std::array<QString, MemberCount> use;
        bool present = true;
        for (int m = 0; m < MemberCount; ++m) {
            const QString path = base + extensionOf(m);
            use[size_t(m)] = family.temporary[size_t(m)] ? MeasurementDataFile::temporaryPath(path) : path;
            present = present && (family.temporary[size_t(m)] || family.final[size_t(m)]);
        }
        const unsigned lookedAtFamily = failedLooks;
        if (present && isWholeFamily(use[Data], use[Preview], use[DataIndex], use[PreviewIndex])) {
            bool renamed = true;
            for (int m : kPublishOrder) {
                if (family.temporary[size_t(m)])
                    renamed = renamed
                              && util::FileUtils::renameDurably(use[size_t(m)].toStdString(),
                                                                (base + extensionOf(m)).toStdString());
            }
            // A rename that failed leaves the rest for the next start: the family is whole.
            if (renamed)
                outcome.completed << it.key();
            continue;
        }
        if (failedLooks != lookedAtFamily)
            continue; // a look failed: whole or not is not known
        // Cannot be finished: its pieces go, but a data file already in place is a listed
        // measurement (an older one of that name) and stays, and so do the files of a placing
        // not finished yet. The files under their names go first, synced, the temporaries last:
        // a temporary is what tells a later start that this is a cut save, so an error or a cut
        // on the way leaves one for it.
        bool gone = true;
        bool removedFinal = false;
        for (int m = 0; m < MemberCount && gone; ++m)
            if (family.final[size_t(m)] && !family.final[Data] && !namedIn(placing, it.key()))
                removedFinal = gone = removeFile(base + extensionOf(m));
        if (!gone || (removedFinal && !syncDir(dir)))
            continue;
        for (int m = 0; m < MemberCount; ++m)
            if (family.temporary[size_t(m)])
                gone = removeFile(MeasurementDataFile::temporaryPath(base + extensionOf(m))) && gone;
        if (gone)
            outcome.removed << it.key();
    }
    return outcome;
}

QStringList removeLoosePieces(const QString &folder)
{
    QStringList removed;
    const QDir dir(folder);
    const unsigned looked = failedLooks;
    const QMap<QString, Family> families = familiesIn(dir, false);
    bool unreadable = false;
    const QStringList renaming = namesOfRenameMarks(dir, &unreadable);
    if (unreadable)
        return removed; // a rename's pieces could be taken for loose ones
    // A placing the repair could not finish yet (an error, a cut) holds new pieces in place
    // before the data file: the next start finishes it.
    const QStringList placing = namesOfJournals(dir);
    if (failedLooks != looked)
        return removed; // a listing failed: nothing is known of the folder
    for (auto it = families.cbegin(); it != families.cend(); ++it) {
        const Family &family = it.value();
        if (family.final[Data] || anyOf(family.temporary) || leftByAnEarlierMove(family) || renaming.contains(it.key())
            || namedIn(placing, it.key()))
            continue;
        bool gone = true;
        for (int m = 0; m < MemberCount; ++m)
            gone = (!family.final[size_t(m)] || removeFile(dir.filePath(it.key() + QLatin1Char('.') + extensionOf(m))))
                   && gone;
        if (gone)
            removed << it.key();
    }
    return removed;
}

} // namespace MeasurementSaveRecovery
