#include "storage/FileCopyer.h"

#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "measurement/MeasurementDataFile.h"
#include "storage/NameClaims.h"
#include "measurement/MeasurementSaveRecovery.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"
#include "storage/StoredFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace managers {

namespace {

constexpr int kMembers = 4;
// The folders a move takes, in its order; measurements first.
const char *const kFolders[] = {"/Measurements", "/Templates", "/Media"};

bool taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The entry a name is on the stick: FAT keeps one file for names differing only in letter case
// (the stick's stand-in folder in the tests tells them apart, the stick does not).
QString onStick(const QString &path) { return managers::storedfiles::folderSpelling(path); }
bool takenOnStick(const QString &path) { return taken(onStick(path)); }

// A plain file at path, never one a link reaches: a stick's link may lead to the internal file
// being moved, which must not pass for its copy.
bool isFile(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool sameContent(const QString &a, const QString &b)
{
    return util::FileUtils::sameContent(a.toStdString(), b.toStdString());
}

// Which file a name holds (device and inode), to tell it from one put at the name later.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
};

FileIdentity identityAt(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, true};
}

bool sameFile(const FileIdentity &a, const FileIdentity &b)
{
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

// Removes what the move made itself at path, only while the name still holds that file; true
// once it no longer does.
bool removeOwn(const QString &path, const FileIdentity &made)
{
    if (!sameFile(made, identityAt(path)))
        return true;
    if (const int fault = util::FileUtils::stepFault("unlink", path.toStdString())) {
        errno = fault;
        return false;
    }
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}

// Renames without ever replacing: 0, EEXIST when the name is taken (in any letter case), else
// the error. The move holds the target's claim, so only a writer outside the rule could take it.
int renameNoReplace(const QString &from, const QString &to)
{
    if (takenOnStick(to))
        return EEXIST;
    // A test may put a file at the name here, after the check.
    if (const int fault = util::FileUtils::stepFault("renameNoReplace", to.toStdString()))
        return fault;
    return util::FileUtils::renameNoReplace(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString());
}

// Removes a file whose bytes are on the stick; synced, the removal survives a power cut.
bool removeSource(const QString &path, bool sync = true)
{
    if (!QFile::remove(path) && QFileInfo::exists(path))
        return false;
    if (sync)
        util::FileUtils::syncFolder(QFileInfo(path).absolutePath().toStdString());
    return true;
}

// The plain files of a folder that a move takes: not the program's own temporaries (a save's,
// a copy's, or an upload's still being written).
QStringList movableNames(const QString &folder)
{
    QStringList names;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System,
                                                      QDir::Name | QDir::IgnoreCase)) {
        if (!util::FileUtils::isTemporaryName(QFile::encodeName(name).toStdString()))
            names << name;
    }
    return names;
}

// One measurement: its pieces in internal storage (source) and under a name on the stick.
class FamilyMove
{
public:
    FamilyMove(const QString &source, const QString &destination, const QString &family)
        : m_source(source)
        , m_destination(destination)
        , m_family(family)
        , m_order(MeasurementSaveRecovery::publishOrder())
    {
        for (int k = 0; k < kMembers; ++k)
            m_internal[size_t(k)] = isFile(internalPath(k));
    }

    void run(FileCopyer::Outcome &out, const FileCopyer::ListRelease &release)
    {
        // The name on the stick is the move's from its choice until the recording is there: no
        // upload or save of the stick takes it meanwhile, and a name one of them holds is taken.
        NameClaims::Claim target;
        int n = 0;
        bool join = false;
        for (; n <= FileCopyer::kMaxNumber; ++n) {
            m_name = FileCopyer::numberedName(m_family, n);
            NameClaims::Claim name = NameClaims::claim(NameClaims::Writer::Move, stickPath(kData));
            if (!name)
                continue;
            if (!nameUsedOnStick() || (join = sameRecording())) {
                target = std::move(name);
                break;
            }
        }
        if (n > FileCopyer::kMaxNumber) {
            out.complete = false; // every name is taken: the files stay internal
            return;
        }
        if (!m_internal[kData] && !join) {
            // The rest of a recording whose data file went to another stick: it waits for it.
            ++out.waiting;
            return;
        }
        if (!copyToTemporaries(join)) {
            out.complete = false;
            return;
        }
        switch (publish()) {
        case Published::Done:
            break;
        case Published::Clash:
            // A writer outside the rule took the name meanwhile: the recording stays internal
            // for the next move.
            ++out.waiting;
            return;
        case Published::Failed:
            out.complete = false;
            return;
        }
        // Whole on the stick: the internal list lets go of it before its files go, so that it
        // never opens a recording half removed.
        if (m_internal[kData] && release && !release(internalPath(kData))) {
            out.complete = false;
            return;
        }
        // The stick holds the recording whole: the internal pieces go, the data file first and
        // durably, so that what a cut leaves is never listed and keeps the name taken. The rest
        // are copies of what the stick holds: their removal needs no sync of its own (the next
        // one takes it along), and pieces a cut brings back are the start's or the next move's.
        bool removed = true;
        for (int k = kMembers - 1; k >= 0; --k)
            removed = (!m_internal[size_t(k)] || removeSource(internalPath(k), k == kData)) && removed;
        if (removed)
            ++out.moved;
        else
            out.complete = false;
    }

private:
    // The data file is the last of the publish order.
    static constexpr int kData = kMembers - 1;

    enum class Published { Done, Clash, Failed };

    QString internalPath(int k) const { return m_source + QLatin1Char('/') + m_family + QLatin1Char('.') + m_order[k]; }
    QString stickPath(int k) const { return m_destination + QLatin1Char('/') + m_name + QLatin1Char('.') + m_order[k]; }
    // A save's temporary of the piece, as a save onto the stick cut short leaves it.
    QString saveTemporary(int k) const { return MeasurementDataFile::temporaryPath(stickPath(k)); }

    bool nameUsedOnStick() const
    {
        for (int k = 0; k < kMembers; ++k)
            if (takenOnStick(stickPath(k)) || takenOnStick(saveTemporary(k)))
                return true;
        return false;
    }

    // Whether four files, in publish order (preview, data index, preview index, data), make a
    // whole recording.
    static bool whole(const std::array<QString, kMembers> &p)
    {
        return MeasurementSaveRecovery::isWholeFamily(p[3], p[0], p[1], p[2]);
    }

    // The pieces under this name on the stick are of the recording being moved: where both
    // sides hold a piece it is the same bytes, and together they make the recording whole. No
    // save is cut short there.
    bool sameRecording() const
    {
        std::array<QString, kMembers> pieces;
        for (int k = 0; k < kMembers; ++k) {
            const QString there = onStick(stickPath(k));
            const bool held = isFile(there);
            if ((!held && taken(there)) || takenOnStick(saveTemporary(k)) || (held && m_internal[size_t(k)] && !sameContent(internalPath(k), there)))
                return false;
            pieces[size_t(k)] = m_internal[size_t(k)] ? internalPath(k) : held ? there : QString();
            if (pieces[size_t(k)].isEmpty())
                return false;
        }
        return whole(pieces);
    }

    // Every internal piece that the stick does not hold yet goes to a temporary of the move's
    // own there ("X.dwco.tmp<pid>_<n>": no other writer makes that name, and the stick's repair
    // at mount removes it), synced. A recording that was whole must be whole on the stick too.
    bool copyToTemporaries(bool join)
    {
        std::array<QString, kMembers> internal;
        std::array<QString, kMembers> stick;
        bool wasWhole = true;
        for (int k = 0; k < kMembers; ++k) {
            internal[size_t(k)] = internalPath(k);
            wasWhole = wasWhole && m_internal[size_t(k)];
            stick[size_t(k)] = onStick(stickPath(k));
            if (!m_internal[size_t(k)] || (join && sameContent(internalPath(k), stick[size_t(k)])))
                continue;
            m_temporary[size_t(k)] = QString::fromStdString(util::FileUtils::temporaryName(stickPath(k).toStdString()));
            stick[size_t(k)] = m_temporary[size_t(k)];
            if (!util::FileUtils::copySynced(internalPath(k).toStdString(), m_temporary[size_t(k)].toStdString())) {
                m_temporary[size_t(k)].clear(); // gone with the failed copy
                dropTemporaries();
                return false;
            }
            m_made[size_t(k)] = identityAt(m_temporary[size_t(k)]);
        }
        if ((join || (wasWhole && whole(internal))) && !whole(stick)) {
            dropTemporaries();
            return false;
        }
        return true;
    }

    void dropTemporaries()
    {
        for (int k = 0; k < kMembers; ++k)
            if (!m_temporary[size_t(k)].isEmpty())
                removeOwn(m_temporary[size_t(k)], m_made[size_t(k)]);
    }

    // The data file last: the stick lists the recording only once it is whole. No rename
    // replaces a file: a name taken meanwhile takes back what this move put in place. The
    // folder is synced after the last rename (on FAT also before the data file's) and before any internal piece goes: what a
    // cut leaves is pieces under their names without their data file, which the next move
    // joins with the internal ones, and temporaries, which the stick's mount removes.
    Published publish()
    {
        bool renamed = false;
        for (int k = 0; k < kMembers; ++k) {
            if (m_temporary[size_t(k)].isEmpty())
                continue;
            // A FAT stick keeps no order among unsynced renames: the other pieces' are made
            // durable before the data file's, or a cut could leave it listed without them.
            int error = 0;
            if (k == kData && renamed && !util::FileCalls::keepsOrder(QFile::encodeName(m_destination).toStdString())
                && !util::FileUtils::syncFolder(m_destination.toStdString()))
                error = errno ? errno : EIO;
            if (error == 0)
                error = renameNoReplace(m_temporary[size_t(k)], stickPath(k));
            if (error != 0) {
                // Taken back, every step checked: a piece left under its name (beside the file
                // that took the name) or a temporary left (the mount's to remove) fails the move.
                bool back = true;
                for (int j = 0; j < k; ++j)
                    if (!m_temporary[size_t(j)].isEmpty())
                        back = removeOwn(stickPath(j), m_made[size_t(j)]) && back;
                for (int j = k; j < kMembers; ++j)
                    if (!m_temporary[size_t(j)].isEmpty())
                        back = removeOwn(m_temporary[size_t(j)], m_made[size_t(j)]) && back;
                // No sync of these removals: a cut that undoes them leaves what the cut before
                // them left (the pieces beside the file that took the name), the recording
                // stays whole internally either way, and a numbered try's sync makes them
                // durable with its own renames.
                return back && error == EEXIST ? Published::Clash : Published::Failed;
            }
            renamed = true;
        }
        return !renamed || util::FileUtils::syncFolder(m_destination.toStdString()) ? Published::Done
                                                                                    : Published::Failed;
    }

    const QString m_source;
    const QString m_destination;
    const QString m_family;
    const QStringList m_order;
    QString m_name;
    std::array<bool, kMembers> m_internal{};
    // The move's own temporaries on the stick (empty: none for that piece) and their files.
    std::array<QString, kMembers> m_temporary;
    std::array<FileIdentity, kMembers> m_made{};
};

void moveFile(const QString &source, const QString &destination, const QString &name,
              FileCopyer::Outcome &out, const FileCopyer::ListRelease &release)
{
    const QString from = source + QLatin1Char('/') + name;
    // The internal name is the move's from before the copy until after the file went: an
    // upload, save or rename of it meanwhile is refused. One under way keeps the file for the
    // next move.
    const NameClaims::Claim own = NameClaims::claim(NameClaims::Writer::Move, from);
    if (!own) {
        ++out.waiting;
        return;
    }
    // The file the move copies: one put at the name meanwhile by a writer outside the rule is
    // not on the stick and stays internal for the next move.
    const FileIdentity copied = identityAt(from);
    const auto sourceGone = [&] {
        if (!sameFile(copied, identityAt(from)))
            ++out.waiting;
        else if ((!release || release(from)) && sameFile(copied, identityAt(from)) && removeSource(from))
            ++out.moved;
        else
            out.complete = false;
    };
    // Copied to a hidden temporary of the move's own (an upload's form, a name no other writer
    // makes), synced, and renamed to the first name free on the stick without replacing
    // anything; the source goes last. A cut leaves that temporary, which the stick's mount
    // removes. Nothing makes folders here: a stick gone leaves none to write into.
    QString temporary;
    FileIdentity made;
    for (int n = 0; n <= FileCopyer::kMaxNumber; ++n) {
        const QString to = destination + QLatin1Char('/') + FileCopyer::numberedName(name, n);
        // A name another writer holds on the stick is taken, whatever is there yet; the move
        // holds the one it tries until its file is there.
        const NameClaims::Claim target = NameClaims::claim(NameClaims::Writer::Move, to);
        if (!target)
            continue;
        const QString there = onStick(to);
        if (taken(there)) {
            // A move cut short after its copy was in place left the source's bytes under the
            // name it took then, the file's own or a numbered one.
            if (isFile(there) && sameContent(from, there)) {
                removeOwn(temporary, made);
                return sourceGone();
            }
            continue;
        }
        if (temporary.isEmpty()) {
            temporary = QString::fromStdString(util::FileUtils::uploadName(to.toStdString()));
            if (!util::FileUtils::copySynced(from.toStdString(), temporary.toStdString())) {
                out.complete = false;
                return;
            }
            made = identityAt(temporary);
        }
        const int error = renameNoReplace(temporary, to);
        if (error == 0) {
            util::FileUtils::syncFolder(destination.toStdString());
            return sourceGone();
        }
        if (error != EEXIST)
            break;
        // Taken meanwhile by a writer outside the rule: the next number.
    }
    // Every name is taken, or the stick failed: the file stays internal.
    if (!temporary.isEmpty())
        removeOwn(temporary, made);
    out.complete = false;
}

} // namespace

FileCopyer::FileCopyer(QThread *thread, std::shared_ptr<const std::atomic_bool> stop)
    : m_internalRoot(QStringLiteral("/mnt/mntuser/data"))
    , m_usbRoot(QStringLiteral("/media/usb0p0"))
{
    // Once the stick is pulled the mount point is a bare folder of the root file system: the
    // move must never fill that.
    const std::string mount = platform::devicePath(m_usbRoot.toStdString());
    struct stat st {};
    const bool mounted = ::stat(mount.c_str(), &st) == 0;
    m_stickThere = [mount, mounted, dev = st.st_dev, ino = st.st_ino, stop] {
        if (stop && stop->load())
            return false;
        struct stat now {};
        return mounted && ::stat(mount.c_str(), &now) == 0 && now.st_dev == dev && now.st_ino == ino;
    };
    connect(thread, &QThread::started, this, &FileCopyer::run);
    // Direct: the thread ends with the move even while the GUI thread is blocked waiting for it.
    connect(this, &FileCopyer::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(this, &FileCopyer::finished, this, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

QString FileCopyer::numberedName(const QString &fileName, int n)
{
    if (n <= 0)
        return fileName;
    // The number goes after the part before the first dot: "a.b.c" becomes "a(1).b.c".
    const int dot = fileName.indexOf(QLatin1Char('.'));
    const QString number = QStringLiteral("(%1)").arg(n);
    return dot < 0 ? fileName + number : fileName.left(dot) + number + fileName.mid(dot);
}

FileCopyer::Outcome FileCopyer::moveFolder(const QString &source, const QString &destination,
                                           bool measurements, const StickCheck &stickThere,
                                           const ListRelease &release)
{
    Outcome out;
    const QStringList names = movableNames(source);
    if (names.isEmpty())
        return out;
    const auto there = [&stickThere] { return !stickThere || stickThere(); };
    // One level only, and only on the stick: a link there leads elsewhere (even to source).
    if (!there() || QFileInfo(destination).isSymLink()
        || !util::FileUtils::isDirectory(util::FileUtils::parentPath(QFile::encodeName(destination).toStdString()))
        || !util::FileUtils::makeFolderDurably(QFile::encodeName(destination).toStdString()) || !there()) {
        out.complete = false;
        return out;
    }
    QSet<QString> done;
    for (const QString &name : names) {
        if (done.contains(name))
            continue;
        if (!there()) {
            out.complete = false;
            break;
        }
        const QString family = measurements ? MeasurementSaveRecovery::familyOf(name) : QString();
        if (family.isEmpty()) {
            done.insert(name);
            moveFile(source, destination, name, out, release);
            continue;
        }
        for (const QString &extension : MeasurementSaveRecovery::publishOrder())
            done.insert(family + QLatin1Char('.') + extension);
        // A recording that a save writes or the PC uploads now stays for the next move; one the
        // move has is no other writer's until its internal files went.
        const NameClaims::Claim claim =
            NameClaims::claim(NameClaims::Writer::Move, source + QLatin1Char('/') + name);
        if (!claim) {
            ++out.waiting;
            continue;
        }
        FamilyMove(source, destination, family).run(out, release);
    }
    return out;
}

FileCopyer::Outcome FileCopyer::moveStorage(const QString &internalRoot, const QString &stickRoot,
                                            const StickCheck &stickThere, const ListRelease &release)
{
    Outcome all;
    for (const char *folder : kFolders) {
        const Outcome out = moveFolder(internalRoot + QLatin1String(folder), stickRoot + QLatin1String(folder),
                                       folder == kFolders[0], stickThere, release);
        all.moved += out.moved;
        all.waiting += out.waiting;
        all.complete = all.complete && out.complete;
    }
    return all;
}

bool FileCopyer::hasFilesToMove()
{
    const QString root = platform::devicePath(QStringLiteral("/mnt/mntuser/data"));
    for (const char *folder : kFolders) {
        if (!movableNames(root + QLatin1String(folder)).isEmpty())
            return true;
    }
    return false;
}

void FileCopyer::run()
{
    using platform::devicePath;
    // All three, whatever the first ones achieved, as long as the stick is there.
    const Outcome out = moveStorage(devicePath(m_internalRoot), devicePath(m_usbRoot), m_stickThere, m_release);
    if (!out.complete) {
        emit finished(false, out.moved);
        return;
    }
    // Each file was synced; this is for the stick's own bookkeeping.
    platform::SystemCommandRunner::instance().run(QStringLiteral("/bin/sync"),
                                                  {QStringLiteral("/media")}, 30000);
    // A stick pulled before here has not had the last word.
    emit finished(m_stickThere(), out.moved);
}

} // namespace managers
