#include "measurement/familysteps/RenameDelete.h"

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

// Renames within the folder, never over another file (in any letter case), and syncs the folder.
// Where the sync fails the rename is taken back; where that fails too the file stays under the
// new name: *stayed says so.
bool renameMember(const QDir &dir, const QString &from, const QString &to, bool *stayed = nullptr)
{
    if (isThere(to) || managers::storedfiles::nameTakenInFolder(dir.absolutePath(), QFileInfo(to).fileName(),
                                                                QFileInfo(from).fileName()))
        return false;
    return util::FileUtils::renameNoReplaceDurably(encoded(from), encoded(to), stayed);
}

// Whether dataPath holds the recording that the mark names: its index (under either name) has
// the mark's id and covers the file.
bool isMarkedData(const QDir &dir, const Mark &mark, const QString &dataPath)
{
    for (const QString &name : {mark.name, mark.to}) {
        std::vector<MeasurementIndexFile::Entry> entries;
        quint32 checksum = 0;
        if (!name.isEmpty() && indexId(dir, name, &entries) == mark.id && coversFile(dataPath, entries, checksum))
            return true;
    }
    return false;
}

// A cut rename: its data file is renamed last, so where it is decides. Under the new name the
// other files follow it; else those already renamed go back (a file of another recording that
// came under the new name meanwhile stays). True when the recording is whole under one name.
bool finishRename(const QDir &dir, const Mark &mark)
{
    const unsigned looked = failedLooks;
    // A file under both names: a rename cut between its link and the old name's removal (a file
    // system without RENAME_NOREPLACE). The data file's finishes the rename (the last step had
    // begun); any other's keeps the name the data file decides: the new one where the rename goes
    // on, else the old (never first to the new name only to come back: an error between would
    // leave the recording mixed).
    const auto oneName = [&](int m, bool toNew) {
        struct stat from {};
        struct stat to {};
        const QByteArray oldPath = QFile::encodeName(memberPath(dir, mark.name, m));
        const QByteArray newPath = QFile::encodeName(memberPath(dir, mark.to, m));
        const bool both = (util::FileCalls::stat(AT_FDCWD, oldPath.toStdString(), &from) == 0 || (lookFailed() && false))
                          && (util::FileCalls::stat(AT_FDCWD, newPath.toStdString(), &to) == 0 || (lookFailed() && false));
        if (failedLooks != looked)
            return false;
        if (!both || !S_ISREG(from.st_mode) || from.st_nlink < 2 || from.st_dev != to.st_dev || from.st_ino != to.st_ino)
            return true;
        return toNew ? util::FileUtils::renameNoReplaceDurably(oldPath.toStdString(), newPath.toStdString())
                     : removeFile(QFile::decodeName(newPath)) && syncDir(dir);
    };
    if (!oneName(Data, true))
        return false;
    const QString oldData = memberPath(dir, mark.name, Data);
    const QString newData = memberPath(dir, mark.to, Data);
    bool forward = isThere(newData) && !isThere(oldData);
    if (isThere(newData) && isThere(oldData)) {
        // One of them another recording's: the one the marked index covers is the rename's.
        const bool atNew = isMarkedData(dir, mark, newData);
        if (atNew == isMarkedData(dir, mark, oldData))
            return false;
        forward = atNew;
    } else if (!forward && !isThere(oldData)) {
        return false;
    }
    if (failedLooks != looked)
        return false;
    for (int m : {Preview, DataIndex, PreviewIndex})
        if (!oneName(m, forward))
            return false;
    const QString &there = forward ? mark.to : mark.name;
    const QString &away = forward ? mark.name : mark.to;
    // Taken back, a file under the new name goes back only where it shows it is the rename's: an
    // index with the mark's id (both indexes of a recording carry it), a preview that such a
    // preview index covers. One that shows another's stays; one that shows neither (unreadable,
    // a look failed, a mark without an id) stays too, and so does the mark. A preview without the
    // rename's preview index is another's beside a preview index of another id.
    enum class Whose { Rename, Other, Untold };
    const auto whoseAway = [&](int m) {
        if (forward)
            return Whose::Rename;
        if (mark.id.isEmpty())
            return Whose::Untold;
        const unsigned before = failedLooks;
        QString id;
        std::vector<MeasurementIndexFile::Entry> entries;
        if (m != Preview) {
            if (!readIndex(memberPath(dir, away, m), id, entries))
                return Whose::Untold;
            return id == mark.id ? Whose::Rename : Whose::Other;
        }
        for (const QString &name : {there, away}) {
            if (!readIndex(memberPath(dir, name, PreviewIndex), id, entries) || id != mark.id)
                continue;
            quint32 checksum = 0;
            if (coversFile(memberPath(dir, away, Preview), entries, checksum))
                return Whose::Rename;
            return failedLooks == before ? Whose::Other : Whose::Untold;
        }
        return readIndex(memberPath(dir, away, PreviewIndex), id, entries) && !id.isEmpty() && id != mark.id
                       ? Whose::Other
                       : Whose::Untold;
    };
    bool whole = true;
    for (int m : {Preview, DataIndex, PreviewIndex}) {
        const unsigned before = failedLooks;
        if (!isThere(memberPath(dir, there, m)) && isThere(memberPath(dir, away, m)) && failedLooks == before) {
            const Whose whose = whoseAway(m);
            if (whose == Whose::Rename)
                whole = renameMember(dir, memberPath(dir, away, m), memberPath(dir, there, m)) && whole;
            whole = whole && whose != Whose::Untold;
        }
        whole = whole && failedLooks == before;
    }
    return whole;
}

} // namespace

void finishCutRenames(const QDir &dir, Outcome &outcome, const QString &only)
{
    for (const QString &name : listedIn(dir)) {
        util::FileUtils::FamilyStep step {};
        const std::string target = util::FileUtils::familyStepTarget(name.toStdString(), &step);
        if (target.empty() && !only.isEmpty())
            continue;
        if (target.empty()) {
            const std::string written = util::FileUtils::temporaryTarget(name.toStdString());
            if (!written.empty() && !util::FileUtils::familyStepTarget(written, &step).empty()
                && (step == util::FileUtils::FamilyStep::Renaming || step == util::FileUtils::FamilyStep::Deleting
                    || step == util::FileUtils::FamilyStep::Storing)
                && removeFile(dir.filePath(name)))
                ++outcome.strayTemporaries;
            continue;
        }
        QString base;
        int member = 0;
        Mark mark;
        if (step != util::FileUtils::FamilyStep::Renaming
            || !splitMemberName(QFile::decodeName(QByteArray::fromStdString(target)), base, member) || member != Data
            || !readMark(dir.filePath(name), QStringLiteral("rename"), base, mark)
            || !managers::storedfiles::isStorableName(mark.to) || mark.to == base
            || (!only.isEmpty() && mark.name.compare(only, Qt::CaseInsensitive) != 0
                && mark.to.compare(only, Qt::CaseInsensitive) != 0))
            continue;
        // The program's own when the recording's index under either name has its id.
        if (!mark.id.isEmpty() && indexId(dir, mark.name) != mark.id && indexId(dir, mark.to) != mark.id)
            continue;
        if (finishRename(dir, mark) && removeMark(dir, dir.filePath(name)))
            outcome.completed << (isThere(memberPath(dir, mark.to, Data)) ? mark.to : mark.name);
    }
}

namespace {

bool anyOfRest(const QDir &dir, const QString &name)
{
    return std::any_of(kDeleteOrder.begin(), kDeleteOrder.end(),
                       [&](int m) { return isThere(memberPath(dir, name, m)); });
}

// Stops at the first file that does not go: the index stays until the rest went, so that the
// delete's mark still tells whose they are and the next start or mount finishes it.
bool removeRest(const QDir &dir, const QString &name)
{
    for (int m : kDeleteOrder) {
        const QString path = memberPath(dir, name, m);
        if (isThere(path) && !(removeFile(path) && syncDir(dir)))
            return false;
    }
    return true;
}

} // namespace

void finishCutDeletes(const QDir &dir, Outcome &outcome, const QString &only)
{
    for (const QString &name : listedIn(dir)) {
        util::FileUtils::FamilyStep step {};
        QString base;
        int member = 0;
        if (!splitStepName(name, step, base, member, Qt::CaseInsensitive)
            || step != util::FileUtils::FamilyStep::Deleting || member != Data
            || (!only.isEmpty() && base.compare(only, Qt::CaseInsensitive) != 0))
            continue;
        const QString path = dir.filePath(name);
        const QString data = memberPath(dir, base, Data);
        Mark mark;
        bool failed = false;
        const bool read = readMark(path, QStringLiteral("delete"), base, mark, &failed);
        if (failed)
            continue; // no answer: the next start or mount looks again
        if (read) {
            // The id decides whose the mark is: only one with the id of the recording's index
            // removes its files. One without an id, or whose id the index does not have (a copied
            // mark, the recording stored anew, the index gone), removes none: it could name
            // anyone's files.
            const unsigned looked = failedLooks;
            const QString id = indexId(dir, base);
            const bool own = !mark.id.isEmpty() && id == mark.id;
            const bool kept = isThere(data, &failed);
            const bool rest = kept || own || anyOfRest(dir, base);
            // A mark with an id that neither index of the name has names no file there (its
            // recording gone, another stored or renamed to the name since): it is the
            // program's own step file and nothing is left for it to finish.
            QString previewId;
            std::vector<MeasurementIndexFile::Entry> entries;
            const bool namesNone = !mark.id.isEmpty() && !own
                                   && !(readIndex(memberPath(dir, base, PreviewIndex), previewId, entries) && previewId == mark.id);
            if (failed || failedLooks != looked)
                continue;
            if (own && !kept) {
                if (removeRest(dir, base) && removeMark(dir, path))
                    outcome.removed << base;
            } else if (namesNone || (kept ? own || mark.id.isEmpty() : !rest)) {
                // Not deleted (the data file is there), nothing of the recording left, or a mark
                // that names none of the files there: only the mark goes.
                removeMark(dir, path);
            }
            continue;
        }
        std::vector<MeasurementIndexFile::Entry> entries;
        quint32 checksum = 0;
        const unsigned looked = failedLooks;
        if (isThere(data, &failed) || indexId(dir, base, &entries).isEmpty() || !coversFile(path, entries, checksum)
            || failedLooks != looked)
            continue;
        bool gone = true;
        for (int m : {Preview, PreviewIndex})
            gone = removeFile(memberPath(dir, base, m)) && gone;
        if (gone && removeMark(dir, path) && removeFile(memberPath(dir, base, DataIndex)))
            outcome.removed << base;
        syncDir(dir);
    }
}

bool settleDeletesOf(int folder, const QString &name)
{
    const QString path = QFile::decodeName(QByteArray::fromStdString(util::FileCalls::pathOf(folder)));
    if (path.isEmpty())
        return false;
    const QDir dir(path);
    // As for renames: a failed look on the way, a listing too, is no answer that no mark is left.
    const unsigned looked = failedLooks;
    Outcome finished;
    finishCutDeletes(dir, finished, name);
    const QStringList entries = entriesAt(folder);
    if (failedLooks != looked)
        return false;
    for (const QString &entry : entries) {
        util::FileUtils::FamilyStep step {};
        QString base;
        int member = 0;
        Mark mark;
        bool failed = false;
        if (!splitStepName(entry, step, base, member, Qt::CaseInsensitive) || step != util::FileUtils::FamilyStep::Deleting
            || member != Data || base.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const bool read = readMark(dir.filePath(entry), QStringLiteral("delete"), base, mark, &failed);
        const bool kept = read && isThere(memberPath(dir, base, Data));
        if (failed || (read && ((!mark.id.isEmpty() && indexId(dir, base) == mark.id) || !kept)) || failedLooks != looked)
            return false;
    }
    return true;
}

bool settleRenamesOf(const QDir &dir, const QString &name)
{
    // A look that failed on the way, also a listing of the folder (here or while the renames
    // were finished), is no answer that no rename of the name is left.
    const unsigned looked = failedLooks;
    Outcome finished;
    finishCutRenames(dir, finished, name);
    const QStringList entries = listedIn(dir);
    if (failedLooks != looked)
        return false;
    for (const QString &entry : entries) {
        util::FileUtils::FamilyStep step {};
        QString base;
        int member = 0;
        Mark mark;
        bool failed = false;
        if (!splitStepName(entry, step, base, member, Qt::CaseSensitive) || step != util::FileUtils::FamilyStep::Renaming
            || member != Data)
            continue;
        const bool read = readMark(dir.filePath(entry), QStringLiteral("rename"), base, mark, &failed);
        if (failed)
            return false;
        if (!read || (mark.name.compare(name, Qt::CaseInsensitive) != 0 && mark.to.compare(name, Qt::CaseInsensitive) != 0))
            continue;
        const bool own = mark.id.isEmpty() || indexId(dir, mark.name) == mark.id || indexId(dir, mark.to) == mark.id;
        if ((own && (isThere(memberPath(dir, mark.name, Data)) || isThere(memberPath(dir, mark.to, Data))))
            || failedLooks != looked)
            return false;
    }
    return true;
}

QStringList namesOfRenameMarks(const QDir &dir, bool *unreadable)
{
    QStringList names;
    const unsigned looked = failedLooks;
    const QStringList listed = listedIn(dir);
    *unreadable = failedLooks != looked;
    for (const QString &name : listed) {
        util::FileUtils::FamilyStep step {};
        QString base;
        int member = 0;
        Mark mark;
        bool failed = false;
        if (splitStepName(name, step, base, member, Qt::CaseSensitive) && step == util::FileUtils::FamilyStep::Renaming
            && readMark(dir.filePath(name), QStringLiteral("rename"), base, mark, &failed))
            names << mark.name << mark.to;
        *unreadable = *unreadable || failed;
    }
    return names;
}

bool renameFamily(const QString &folder, const QString &from, const QString &to, QString *dataName)
{
    const QDir dir(folder);
    if (dataName)
        *dataName = from;
    // A rename or a placing of either name a cut or an error left goes first: its mark or its
    // journal acts on the names. A look at the data file that fails is no answer that it is there.
    if (!settleRenamesOf(dir, from) || !settleRenamesOf(dir, to) || !settlePlacingsOf(dir, from) || !settlePlacingsOf(dir, to))
        return false;
    bool failed = false;
    if (!isThere(memberPath(dir, from, Data), &failed) || failed)
        return false;
    const QString mark = markPath(dir, from, util::FileUtils::FamilyStep::Renaming);
    if (!writeMark(dir, mark, {QStringLiteral("rename"), from, to, indexId(dir, from)}))
        return false;
    // The data file last: the lists key on it, so the new name is listed only once whole.
    std::vector<int> renamed;
    for (int m : kPublishOrder) {
        if (!isThere(memberPath(dir, from, m)))
            continue;
        bool stayed = false;
        if (!renameMember(dir, memberPath(dir, from, m), memberPath(dir, to, m), &stayed)) {
            // Renamed, but neither the folder's sync nor the way back went through: the data file
            // under the new name decides the rename (the mark stays: the repair finishes it).
            if (stayed && m == Data) {
                if (dataName)
                    *dataName = to;
                return false;
            }
            // Not decided yet: what was renamed goes back, each step checked. What cannot go
            // back keeps the mark, and the repair at the next start or mount takes it back.
            // A file left under both names (the link made, neither name's removal done) keeps its
            // old one only.
            if (stayed)
                renamed.push_back(m);
            bool back = stayed || !sameFile(memberPath(dir, from, m), memberPath(dir, to, m)) || removeFile(memberPath(dir, to, m));
            for (auto it = renamed.rbegin(); it != renamed.rend(); ++it)
                back = renameMember(dir, memberPath(dir, to, *it), memberPath(dir, from, *it)) && back;
            if (back)
                removeMark(dir, mark);
            return false;
        }
        renamed.push_back(m);
    }
    // A mark that stays is finished by the repair: the data file is under the new name.
    removeMark(dir, mark);
    if (dataName)
        *dataName = to;
    return true;
}

bool deleteFamily(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // A rename or a placing of the name a cut or an error left goes first, else its mark or its
    // journal would put files back after the delete (also a second name of the data file).
    if (!settleRenamesOf(dir, name) || !settlePlacingsOf(dir, name))
        return false;
    const QString data = memberPath(dir, name, Data);
    if (!isThere(data)) {
        // Reached only through a list entry whose data file went while the entry stayed: its
        // unlink took effect though the call answered an error (a stick going bad), so the first
        // delete kept the entry and its mark. The rest goes, then any mark of the name, which
        // names nothing there any more.
        if (!removeRest(dir, name))
            return false;
        Outcome finished;
        finishCutDeletes(dir, finished, name);
        return true;
    }
    const QString mark = markPath(dir, name, util::FileUtils::FamilyStep::Deleting);
    // An index that cannot be read now is no answer that it has no id: a mark without one would
    // remove none of the rest.
    const unsigned looked = failedLooks;
    const QString id = indexId(dir, name);
    if (failedLooks != looked || !writeMark(dir, mark, {QStringLiteral("delete"), name, QString(), id}))
        return false;
    // The data file first: from its removal on the recording is deleted (no list shows it).
    if (!removeFile(data)) {
        removeMark(dir, mark); // not deleted; a mark that stays is taken back by the repair
        return false;
    }
    // What cannot go now (also a removal the folder's sync does not confirm) keeps the mark: the
    // repair at the next start or mount finishes it.
    if (syncDir(dir) && removeRest(dir, name))
        removeMark(dir, mark);
    return true;
}

} // namespace MeasurementSaveRecovery
