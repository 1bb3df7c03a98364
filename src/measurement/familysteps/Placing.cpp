#include "measurement/familysteps/Placing.h"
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

// A file under both a member's name and one of its step names (one device and inode): a rename
// within the folder cut between its link and the old name's removal (a file system without
// RENAME_NOREPLACE), either way. The step name goes, the file stays under the member's name:
// from there each step of the journal's decision follows as from a finished rename. False when
// a look or the removal failed.
bool oneNameEach(int folder, const Journal &journal, Hashes &hashes)
{
    for (int m = 0; m < MemberCount; ++m) {
        struct stat in {};
        if (util::FileCalls::stat(folder, encoded(fileOf(journal, m)), &in) != 0) {
            if (errno == ENOENT)
                continue;
            hashes.failed = true;
            return false;
        }
        if (!S_ISREG(in.st_mode) || in.st_nlink < 2)
            continue;
        for (const QString &step : {journal.placing[size_t(m)], journal.replaced[size_t(m)]}) {
            struct stat aside {};
            if (util::FileCalls::stat(folder, encoded(step), &aside) != 0) {
                if (errno == ENOENT)
                    continue;
                hashes.failed = true;
                return false;
            }
            if (aside.st_dev == in.st_dev && aside.st_ino == in.st_ino
                && ((util::FileCalls::unlink(folder, encoded(step)) != 0 && errno != ENOENT) || !syncAt(folder)))
                return false;
        }
    }
    return true;
}

// Whether a decided placing can go forward from where it stands: every new piece is under its
// placing name or already in place, with its bytes, and every name a file goes to is free or
// holds what the journal says (the older file, whose step name is free, or the new piece).
bool canGoForward(int folder, const Journal &journal, Hashes &hashes)
{
    for (int m = 0; m < MemberCount; ++m) {
        const QByteArray &fresh = journal.fresh[size_t(m)];
        const QByteArray &older = journal.older[size_t(m)];
        if (!fresh.isEmpty() && !hashes.holds(folder, journal.placing[size_t(m)], fresh)
            && !hashes.holds(folder, fileOf(journal, m), fresh))
            return false;
        if (freshInPlace(folder, journal, m, hashes) || !isThereAt(folder, fileOf(journal, m), hashes))
            continue;
        if (!hashes.holds(folder, fileOf(journal, m), older) || isThereAt(folder, journal.replaced[size_t(m)], hashes))
            return false;
    }
    return true;
}

QString untoldName(const QStringList &entries, const QString &name);

// Each name goes under its untold name, in their order. False when the listing or a move failed.
bool moveUntold(int folder, const std::vector<QString> &names)
{
    const unsigned looked = failedLooks;
    QStringList entries = entriesAt(folder);
    if (failedLooks != looked)
        return false;
    for (const QString &name : names) {
        const QString aside = untoldName(entries, name);
        if (!moveAt(folder, name, aside))
            return false;
        entries << aside;
    }
    return true;
}

// A file at an aside name that an older file in place has to go to, of other bytes than the
// older file's, is none of the placing's (a stranger's, come after the program chose the name
// free): it goes under its untold name, kept, and the decided placing goes forward as it was
// answered. False when a look or a move failed.
bool clearAsideNames(int folder, const Journal &journal, Hashes &hashes)
{
    std::vector<QString> strangers;
    for (int m = 0; m < MemberCount; ++m) {
        const QString &aside = journal.replaced[size_t(m)];
        const QByteArray &older = journal.older[size_t(m)];
        if (!older.isEmpty() && isThereAt(folder, aside, hashes) && !hashes.holds(folder, aside, older)
            && hashes.holds(folder, fileOf(journal, m), older))
            strangers.push_back(aside);
    }
    if (hashes.failed)
        return false;
    return strangers.empty() || moveUntold(folder, strangers);
}

// A decided placing, from wherever it stands: the older files step aside (the data file first:
// the lists key on it), the new pieces go into place (the data file last), the older files go.
// Until the new data file is in place nothing older has gone, and the older files step aside
// only while every new piece can follow them: otherwise it is Blocked (for a take-back), the
// stored recording as it was. Failed: a step failed, to be tried again.
Forward placeForward(int folder, const Journal &journal, Hashes &hashes)
{
    // Every look is an answer only while none failed: a failed one fails the step.
    if (!oneNameEach(folder, journal, hashes) || !clearAsideNames(folder, journal, hashes))
        return Forward::Failed;
    if (!freshDataInPlace(folder, journal, hashes) && !canGoForward(folder, journal, hashes))
        return hashes.failed ? Forward::Failed : Forward::Blocked;
    for (int m : {Data, DataIndex, Preview, PreviewIndex}) {
        const QByteArray &older = journal.older[size_t(m)];
        const bool aside = !older.isEmpty() && !freshInPlace(folder, journal, m, hashes)
                           && hashes.holds(folder, fileOf(journal, m), older);
        if (hashes.failed || (aside && !moveAt(folder, fileOf(journal, m), journal.replaced[size_t(m)])))
            return Forward::Failed;
    }
    for (int m : kPublishOrder) {
        const QByteArray &fresh = journal.fresh[size_t(m)];
        if (fresh.isEmpty())
            continue;
        const bool placing = hashes.holds(folder, journal.placing[size_t(m)], fresh);
        if (hashes.failed || (placing && !moveAt(folder, journal.placing[size_t(m)], fileOf(journal, m))))
            return Forward::Failed;
        if (!hashes.holds(folder, fileOf(journal, m), fresh))
            return Forward::Failed; // the piece is nowhere: nothing is given up
    }
    for (int m : {Data, DataIndex, Preview, PreviewIndex})
        if (!removeOwnAt(folder, journal.replaced[size_t(m)], journal.older[size_t(m)], hashes))
            return Forward::Failed;
    return Forward::Done;
}

// A placing not decided, from wherever it stands: a new piece in place goes and its older file
// comes back (the data file last), then the pieces under their placing names go. An older file
// whose name another file took meanwhile (one the journal does not know: never its to remove)
// stays aside, the journal naming it (false), and so does the older data file: the lists key on
// it, and it never comes back beside a file that is not its recording's.
bool placeBackward(int folder, const Journal &journal, Hashes &hashes)
{
    if (!oneNameEach(folder, journal, hashes))
        return false;
    bool held = false;
    for (int m : kPublishOrder) {
        const QByteArray &fresh = journal.fresh[size_t(m)];
        const QByteArray &older = journal.older[size_t(m)];
        const bool aside = hashes.holds(folder, journal.replaced[size_t(m)], older);
        const bool inPlace = !fresh.isEmpty() && (aside || fresh != older) && hashes.holds(folder, fileOf(journal, m), fresh);
        if (hashes.failed || (inPlace && !removeOwnAt(folder, fileOf(journal, m), fresh, hashes)))
            return false;
        const bool taken = aside && (isThereAt(folder, fileOf(journal, m), hashes) || (m == Data && held));
        if (hashes.failed)
            return false;
        if (taken)
            held = true;
        else if (aside && !moveAt(folder, journal.replaced[size_t(m)], fileOf(journal, m)))
            return false;
    }
    for (int m = 0; m < MemberCount; ++m)
        if (!removeOwnAt(folder, journal.placing[size_t(m)], journal.fresh[size_t(m)], hashes))
            return false;
    return !held;
}

// Where a placing cannot go on (a step or a look failed) and its new data file is not in place:
// the stored recording whole in place again, so that it is listed whole in this run. The new
// pieces in place go back under their placing names and the older files come back from aside,
// the data file last and only once the rest is back. Nothing is removed and the journal stays:
// the next repair goes on from there by its decision. Looks anew: only files it can tell move.
// Where the journal cannot tell its pieces (a file under the new data file's placing name holds
// other bytes than it records: the journal damaged, or an earlier version's) the files under the
// older files' step names come back all the same once, with those in place, they make one whole
// recording, and a file in their way goes under its placing name, the journal naming it.
void bringBack(int folder, const Journal &journal)
{
    Hashes hashes;
    if (freshDataInPlace(folder, journal, hashes) || hashes.failed || !oneNameEach(folder, journal, hashes))
        return;
    bool untold = isThereAt(folder, journal.placing[Data], hashes)
                  && !hashes.holds(folder, journal.placing[Data], journal.fresh[Data]);
    if (untold) {
        const QString at = QFile::decodeName(QByteArray::fromStdString(util::FileCalls::pathOf(folder))) + QLatin1Char('/');
        std::array<QString, MemberCount> stored;
        for (int m = 0; m < MemberCount; ++m) {
            untold = untold && !journal.older[size_t(m)].isEmpty();
            stored[size_t(m)] = at + (isThereAt(folder, journal.replaced[size_t(m)], hashes) ? journal.replaced[size_t(m)] : fileOf(journal, m));
        }
        const unsigned looked = failedLooks;
        untold = untold && at.size() > 1 && isWholeFamily(stored[Data], stored[Preview], stored[DataIndex], stored[PreviewIndex])
                 && failedLooks == looked && !hashes.failed;
    }
    bool rest = true;
    for (int m : {Preview, DataIndex, PreviewIndex, Data}) {
        if (m == Data && !rest)
            return;
        const QByteArray &fresh = journal.fresh[size_t(m)];
        const QByteArray &older = journal.older[size_t(m)];
        const bool aside = hashes.holds(folder, journal.replaced[size_t(m)], older)
                           || (untold && isThereAt(folder, journal.replaced[size_t(m)], hashes));
        const bool inPlace = !fresh.isEmpty() && (aside || fresh != older) && hashes.holds(folder, fileOf(journal, m), fresh);
        const bool inTheWay = untold && aside && !inPlace && isThereAt(folder, fileOf(journal, m), hashes);
        if (hashes.failed || ((inPlace || inTheWay) && !moveAt(folder, fileOf(journal, m), journal.placing[size_t(m)]))) {
            rest = false;
            continue;
        }
        const bool taken = aside && isThereAt(folder, fileOf(journal, m), hashes);
        if (hashes.failed || taken || (aside && !moveAt(folder, journal.replaced[size_t(m)], fileOf(journal, m))))
            rest = false;
    }
}

// The name a file the repair cannot tell goes to: its step name with ".untold" (numbered beside
// a taken one), a form no step, list or cleanup reads, so that it holds no recording's name.
QString untoldName(const QStringList &entries, const QString &name)
{
    for (unsigned n = 0;; ++n) {
        const QString aside = name + (n ? QStringLiteral(".untold%1").arg(n) : QStringLiteral(".untold"));
        if (std::none_of(entries.begin(), entries.end(),
                         [&aside](const QString &entry) { return entry.compare(aside, Qt::CaseInsensitive) == 0; }))
            return aside;
    }
}

// A journal that cannot tell its files (none left under its step names holds the bytes it
// records: damaged, or an earlier version's; or a file sits where it put nothing aside) once the
// stored recording is whole under its name again (the placing decided: the new one), or of a new
// name none of whose files is there, nothing aside: those files and then the
// journal go under untold names. Nothing is removed, and the name is free for the next placing,
// rename or delete. True once the journal went; a look or a step that fails leaves the rest for
// the next repair.
bool setAsideUntold(int folder, const QString &entry, const Journal &journal)
{
    const unsigned looked = failedLooks;
    Hashes hashes;
    const QString at = QFile::decodeName(QByteArray::fromStdString(util::FileCalls::pathOf(folder))) + QLatin1Char('/');
    std::vector<QString> untold;
    bool stored = true; // the placing went over a stored recording
    bool none = true;   // a new name, none of its files there
    for (int m = 0; m < MemberCount; ++m) {
        // A file where the journal put nothing aside, or other bytes than the older file's, is
        // no file of the placing's (a stranger's, at a step name the program chose free, come
        // after the older file went back): untold too. One with the older file's bytes is the
        // stored recording's own, for bringBack.
        if (isThereAt(folder, journal.replaced[size_t(m)], hashes)) {
            if (!journal.older[size_t(m)].isEmpty() && hashes.holds(folder, journal.replaced[size_t(m)], journal.older[size_t(m)]))
                return false;
            untold.push_back(journal.replaced[size_t(m)]);
        }
        stored = stored && !journal.older[size_t(m)].isEmpty();
        none = none && journal.older[size_t(m)].isEmpty() && !isThereAt(folder, fileOf(journal, m), hashes);
        if (!isThereAt(folder, journal.placing[size_t(m)], hashes))
            continue;
        if (hashes.holds(folder, journal.placing[size_t(m)], journal.fresh[size_t(m)]))
            return false;
        untold.push_back(journal.placing[size_t(m)]);
    }
    if (untold.empty() || hashes.failed || at.size() < 2
        || !(none || ((stored || journal.decided) && isWholeFamily(at + fileOf(journal, Data), at + fileOf(journal, Preview),
                                              at + fileOf(journal, DataIndex), at + fileOf(journal, PreviewIndex)))))
        return false;
    untold.push_back(entry); // the journal last: until then it names what is left
    return failedLooks == looked && moveUntold(folder, untold);
}

// Finishes or takes back the placing a journal (at entry) names. True once the journal went: every
// file it names is where its decision puts it, with its bytes. A look or a step that fails leaves
// the journal for the next repair, the stored recording (or the new one) listed whole meanwhile.
bool settleJournal(int folder, const QString &entry, Journal journal, Outcome *outcome)
{
    Hashes hashes;
    // No file at a step name of it (each step goes only after the last one of its kind moved):
    // done; only the journal goes. A file there of other bytes than the journal records keeps
    // it too: a journal that cannot tell its files (damaged, or of an earlier version) is no
    // answer that they are not the placing's.
    const auto stepsLeft = [&] {
        bool left = false;
        for (int m = 0; m < MemberCount; ++m)
            left = left || isThereAt(folder, journal.placing[size_t(m)], hashes)
                   || isThereAt(folder, journal.replaced[size_t(m)], hashes);
        return left;
    };
    const bool spent = !stepsLeft();
    bool done = spent && !hashes.failed;
    if (!done && !hashes.failed && journal.decided) {
        const Forward forward = placeForward(folder, journal, hashes);
        done = forward == Forward::Done;
        if (forward == Forward::Blocked) {
            // Decided, but a piece is gone or a name taken: taken back, the journal saying so
            // first (a cut or an error meanwhile leaves it to the next start).
            journal.decided = false;
            if (!writeJournal(folder, entry, journal, true)) {
                journal.decided = true;
                bringBack(folder, journal);
                return false;
            }
        }
    }
    if (!done && !hashes.failed && !journal.decided)
        done = placeBackward(folder, journal, hashes);
    if (done && !stepsLeft() && !hashes.failed && removeJournal(folder, entry)) {
        if (outcome && journal.decided && !spent)
            outcome->completed << journal.name;
        return true;
    }
    bringBack(folder, journal);
    return setAsideUntold(folder, entry, journal);
}

} // namespace

QList<std::pair<QString, Journal>> journalsAt(int folder, QStringList *unreadable)
{
    QList<std::pair<QString, Journal>> journals;
    for (const QString &entry : entriesAt(folder)) {
        util::FileUtils::FamilyStep step {};
        const std::string target = util::FileUtils::familyStepTarget(encoded(entry), &step);
        QString base;
        int member = 0;
        if (step != util::FileUtils::FamilyStep::Storing
            || !splitMemberName(QFile::decodeName(QByteArray::fromStdString(target)), base, member, Qt::CaseInsensitive)
            || member != Data)
            continue;
        Journal journal;
        bool failed = false;
        // A read that failed tells nothing: it is tried once more.
        if (readJournal(folder, encoded(entry), base, journal, &failed)
            || (failed && readJournal(folder, encoded(entry), base, journal, &failed)))
            journals.append({entry, journal});
        else if (failed && unreadable)
            *unreadable << base;
    }
    return journals;
}

void finishCutPlacings(const QDir &dir, Outcome &outcome)
{
    int folder = openFolder(dir);
    if (folder < 0 && errno != ENOENT)
        folder = openFolder(dir); // an error tells nothing: once more
    if (folder < 0)
        return;
    for (const auto &journal : journalsAt(folder))
        settleJournal(folder, journal.first, journal.second, &outcome);
    util::FileCalls::close(folder);
}

bool settlePlacingsOf(int folder, const QString &name)
{
    const unsigned looked = failedLooks; // a listing that failed: the journals are not known
    bool settled = true;
    // A journal of the name that cannot be read is one all the same: it stays.
    QStringList unreadable;
    for (const auto &journal : journalsAt(folder, &unreadable))
        if (journal.second.name.compare(name, Qt::CaseInsensitive) == 0)
            settled = settleJournal(folder, journal.first, journal.second, nullptr) && settled;
    return settled && !unreadable.contains(name, Qt::CaseInsensitive) && failedLooks == looked;
}

bool settlePlacingsOf(const QDir &dir, const QString &name)
{
    const int folder = openFolder(dir);
    if (folder < 0)
        return false;
    const bool settled = settlePlacingsOf(folder, name);
    util::FileCalls::close(folder);
    return settled;
}

bool settlePlacing(const QString &folder, const QString &name)
{
    return settlePlacingsOf(QDir(folder), name);
}

PlaceResult placeFamily(int folder, const QString &name, const std::array<util::FileUtils::FolderUpload *, 4> &pieces)
{
    // The pieces by member (given in the order of the files' extensions).
    std::array<util::FileUtils::FolderUpload *, MemberCount> piece{pieces[0], pieces[2], pieces[1], pieces[3]};
    if (!piece[Data] || !piece[Data]->active())
        return PlaceResult::Failed;
    // An earlier placing of the name a cut or an error left goes first (its journal, its files
    // aside), and so does a delete of it whose mark stayed: while either cannot, nothing changes
    // (that journal would act on the new files, that mark stay beside them for good).
    const QString path = QFile::decodeName(QByteArray::fromStdString(util::FileCalls::pathOf(folder)));
    if (path.isEmpty() || !settleRenamesOf(QDir(path), name) || !settlePlacingsOf(folder, name) || !settleDeletesOf(folder, name))
        return PlaceResult::Failed;
    const unsigned looked = failedLooks;
    const QStringList entries = entriesAt(folder);
    if (failedLooks != looked)
        return PlaceResult::Failed; // the step names free are not known
    Journal journal;
    journal.name = name;
    Hashes hashes;
    for (int m = 0; m < MemberCount; ++m) {
        struct stat st {};
        if (util::FileCalls::stat(folder, encoded(fileOf(journal, m)), &st) == 0) {
            // Regular files only (a link could lead out of the folder).
            journal.older[size_t(m)] = S_ISREG(st.st_mode) ? hashes.at(folder, fileOf(journal, m)) : QByteArray();
            if (journal.older[size_t(m)].isEmpty())
                return PlaceResult::Failed;
        } else if (errno != ENOENT) {
            return PlaceResult::Failed; // no answer that no older file is there
        }
        if (piece[size_t(m)] && piece[size_t(m)]->active()) {
            // The hash of the bytes the PC sent, and the file read back (its writer closed)
            // answers them: the journal never names a piece by what a read made of it.
            const std::string sent = piece[size_t(m)]->sentHash();
            journal.fresh[size_t(m)] = QByteArray(sent.data(), int(sent.size()));
            if (!piece[size_t(m)]->finish() || !hashes.learn(piece[size_t(m)]->descriptor(), journal.fresh[size_t(m)]))
                return PlaceResult::Failed;
        }
        journal.placing[size_t(m)] = freeStepName(entries, fileOf(journal, m), util::FileUtils::FamilyStep::Placing);
        journal.replaced[size_t(m)] = freeStepName(entries, fileOf(journal, m), util::FileUtils::FamilyStep::Replaced);
    }
    hashes.onlyKnown = true;
    const QString mark = freeStepName(entries, fileOf(journal, Data), util::FileUtils::FamilyStep::Storing);
    if (!writeJournal(folder, mark, journal, false))
        return PlaceResult::Failed;
    // The pieces under their placing names: from here on the journal's, whatever becomes of them.
    std::array<bool, MemberCount> renamed{};
    const auto let = [&] {
        for (int m = 0; m < MemberCount; ++m)
            if (renamed[size_t(m)])
                piece[size_t(m)]->keep();
    };
    const auto takeBack = [&] {
        // What cannot be taken back now keeps the journal ("not decided"): the repair takes it back.
        if (placeBackward(folder, journal, hashes))
            removeJournal(folder, mark);
        else
            bringBack(folder, journal);
        let();
        return PlaceResult::Failed;
    };
    bool placed = true;
    for (int m : kPublishOrder) {
        if (!journal.fresh[size_t(m)].isEmpty() && placed) {
            placed = piece[size_t(m)]->renameTo(encoded(journal.placing[size_t(m)]));
            renamed[size_t(m)] = placed;
            placed = placed && syncAt(folder);
        }
    }
    if (!placed)
        return takeBack();
    // The decision. Pending is answered only where the journal in the folder says "decided":
    // where its write fails before it went in, the journal there still says "not decided" and the
    // placing is taken back, as the repair would.
    journal.decided = true;
    bool laid = false;
    const bool durable = writeJournal(folder, mark, journal, true, &laid);
    Forward forward = durable ? placeForward(folder, journal, hashes) : Forward::Failed;
    if (forward == Forward::Done) {
        removeJournal(folder, mark); // a journal left is removed by the repair
        let();
        return PlaceResult::Placed;
    }
    if (durable && freshDataInPlace(folder, journal, hashes)) {
        let();
        return PlaceResult::Placed; // listed already: the repair removes what is left
    }
    if (durable && hashes.failed) {
        // A look failed: no answer that the new data file is not in place. The decision stands
        // and the repair finishes it; the stored recording listed meanwhile where it can be.
        let();
        bringBack(folder, journal);
        return PlaceResult::Pending;
    }
    journal.decided = false;
    bool back = false;
    if (writeJournal(folder, mark, journal, true, &back) || !laid || back)
        return takeBack(); // the journal there says "not decided"
    // The decided journal is there (its sync failed) and could not be taken back: it goes on.
    journal.decided = true;
    forward = placeForward(folder, journal, hashes);
    if (forward == Forward::Done)
        removeJournal(folder, mark);
    let();
    if (forward == Forward::Done || freshDataInPlace(folder, journal, hashes))
        return PlaceResult::Placed;
    bringBack(folder, journal); // the stored recording listed meanwhile
    // Blocked: the repair takes it back as well.
    return forward == Forward::Blocked && !hashes.failed ? PlaceResult::Failed : PlaceResult::Pending;
}

} // namespace MeasurementSaveRecovery
