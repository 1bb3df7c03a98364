#pragma once

#include "RecorderFixtures.h"

#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "measurement/MeasurementSaveRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A measurements folder whose file calls a test sees and fails (FileCalls), holding recordings
// made by the writer: what it lists by whole files, what else is left in it, and the changes of a
// recording's files (a PC upload's placing, the repair at start) run on it.
namespace familyfolder {

using util::FileCalls::Call;
using util::FileCalls::Mode;
using recorderfixtures::FamilyBytes;

inline const QStringList kExtensions{"dwco", "dwco.index", "dwco.preview", "dwco.preview.index"};
inline const QString kStranger = QStringLiteral("notes.txt");
inline const QByteArray kStrangerBytes = "a user's notes";

// The test's folder (as given and as the kernel names it).
inline QStringList folderPaths;

// What the file calls on the test's folder meet, counted from 0: the call at `at` fails with
// error, with `from` every later one too, with `onFile` every later one on the file it names. A
// cut instead fails every call once the file cutWhenThere is there, or from the second rename or
// link to the name cutAtSecond on (the first one failing with EIO). With `log` each call is noted
// in `logged` ("rename REC.dwco", digits as '#').
struct Calls
{
    int count = 0;
    int at = -1;
    int error = 0;
    bool from = false;
    bool onFile = false;
    QString failed; // the call at `at`
    QString stuck;  // the file of the call at `at`, with onFile
    bool log = false;
    QStringList logged;
    QString cutWhenThere;
    QString cutAtSecond;
    int seen = 0;
    bool cut = false;
    // Told of each call n before it is made (the folder as the calls before it left it).
    std::function<void(int n)> before;
};
inline Calls calls;

inline bool inFolder(const QString &path)
{
    return std::any_of(folderPaths.begin(), folderPaths.end(), [&path](const QString &f) { return path.startsWith(f); });
}

inline QString decoded(const std::string &name)
{
    return QFile::decodeName(QByteArray::fromStdString(name));
}

inline int callHook(Call call, const std::string &name)
{
    const QString path = decoded(name);
    if (!inFolder(path))
        return 0;
    const int n = calls.count++;
    if (calls.before)
        calls.before(n);
    if (calls.cut)
        return EIO;
    if (!calls.cutWhenThere.isEmpty() && QFileInfo::exists(calls.cutWhenThere)) {
        calls.cut = true;
        return EIO;
    }
    if (!calls.cutAtSecond.isEmpty() && (call == Call::Rename || call == Call::Link) && path.endsWith('/' + calls.cutAtSecond)) {
        calls.cut = calls.seen++ > 0;
        return EIO;
    }
    const QString file = QFileInfo(path).fileName();
    if (calls.log) {
        static const QRegularExpression digits(QStringLiteral("[0-9]+"));
        calls.logged << QStringLiteral("%1 %2").arg(QLatin1String(util::FileCalls::callName(call)), file).replace(digits, QStringLiteral("#"));
    }
    if (n == calls.at) {
        calls.failed = QStringLiteral("%1 %2").arg(QLatin1String(util::FileCalls::callName(call)), file);
        if (calls.onFile)
            calls.stuck = file;
    }
    if (!calls.stuck.isEmpty() && file == calls.stuck)
        return calls.error;
    return n == calls.at || (calls.from && calls.at >= 0 && n > calls.at) ? calls.error : 0;
}

inline const char *modeName(Mode mode)
{
    switch (mode) {
    case Mode::Full: return "full";
    case Mode::WithoutNoReplace: return "flag refused, links";
    case Mode::WithoutNoReplaceOrLinks: return "flag and links refused";
    default: return "FUSE FAT";
    }
}

// The test's folder runs as a file system of that kind (the rest as it is).
inline void setFolderMode(Mode mode)
{
    if (mode == Mode::Full)
        util::FileCalls::setModeHook({});
    else
        util::FileCalls::setModeHook([mode](const std::string &path) { return inFolder(decoded(path)) ? mode : Mode::Full; });
}

// A file there is removed first, never cut to nothing and written again: fusefat does that to a
// file that a rename then replaces with a broken FAT (the rename never returns), and the program
// never rewrites a file in place.
inline bool writeHostFile(const QString &path, const QByteArray &bytes)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// How a placing over the stored recording is cut short for a repair to meet: right after the
// stored data file stepped aside (where links work, between the link and the old name's
// removal), or in its take-back after the new preview index could not go into place (EIO), once
// the preview and the data index came back.
enum class CutPlacing { Decided, TakingBack };

struct FamilyFolder
{
    QString folder;
    // The recordings the test stores and uploads, by what the lists call them ("old", "new").
    QMap<QString, FamilyBytes> versions;

    // The version the files of name hold: its label, "none" without a data file, else "mixed".
    QString versionOf(const QString &name) const
    {
        if (!QFileInfo::exists(folder + '/' + name + ".dwco"))
            return QStringLiteral("none");
        FamilyBytes there;
        for (const QString &ext : kExtensions) {
            QFile f(folder + '/' + name + '.' + ext);
            there[ext] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
        }
        for (auto it = versions.cbegin(); it != versions.cend(); ++it)
            if (it.value() == there)
                return it.key();
        return QStringLiteral("mixed");
    }

    // What the folder lists of the names, by whole files: "REC old", "NEU old, REC new", "none", or
    // what is wrong ("REC mixed", the stranger's file changed).
    QString listed(const QStringList &names = {QStringLiteral("REC"), QStringLiteral("NEU")}) const
    {
        QStringList found;
        for (const QString &name : names) {
            const QString version = versionOf(name);
            if (version != QLatin1String("none"))
                found << name + ' ' + version;
        }
        QFile stranger(folder + '/' + kStranger);
        if (!stranger.open(QIODevice::ReadOnly) || stranger.readAll() != kStrangerBytes)
            found << "the stranger's file changed";
        return found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral(", "));
    }

    // The folder's files other than the listed recordings' (state as listed() tells it) and the
    // stranger's.
    QStringList leftOver(const QString &state) const
    {
        QStringList names;
        for (const QString &part : state.split(QStringLiteral(", ")))
            names << part.section(' ', 0, 0);
        QStringList left;
        for (const QString &file : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            bool known = file == kStranger;
            for (const QString &name : names)
                for (const QString &ext : kExtensions)
                    known = known || file == name + '.' + ext;
            if (!known)
                left << file;
        }
        return left;
    }

    // What the folder holds but for the temporaries of uploads and step files, which become
    // nothing but their own target and go at the next start: each file's name, its bytes' hash
    // and its count of names.
    QString fingerprint() const
    {
        QStringList files;
        for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            const std::string name = QFile::encodeName(info.fileName()).toStdString();
            if (!util::FileUtils::temporaryTarget(name).empty() || !util::FileUtils::uploadTarget(name).empty())
                continue;
            QFile f(info.filePath());
            struct stat st {};
            const bool read = f.open(QIODevice::ReadOnly) && ::lstat(QFile::encodeName(info.filePath()).constData(), &st) == 0;
            files << QStringLiteral("%1 %2 %3")
                             .arg(info.fileName())
                             .arg(read ? qHash(f.readAll()) : 0u)
                             .arg(read ? qulonglong(st.st_nlink) : 0);
        }
        return files.join('/');
    }

    // An empty folder but for the stranger's file, with the given recordings stored (name and
    // version); false when it cannot be set up.
    bool reset(const QList<QPair<QString, QString>> &stored = {})
    {
        calls = Calls();
        if (!QDir(folder).removeRecursively() || !QDir().mkpath(folder) || !writeHostFile(folder + '/' + kStranger, kStrangerBytes))
            return false;
        for (const auto &recording : stored)
            for (const QString &ext : kExtensions)
                if (!writeHostFile(folder + '/' + recording.first + '.' + ext, versions.value(recording.second).value(ext)))
                    return false;
        return true;
    }

    // The folder's files as they are: each file's names (more than one where it is linked) and
    // bytes, for restore().
    using Snapshot = QList<QPair<QStringList, QByteArray>>;
    Snapshot snapshot() const
    {
        Snapshot files;
        QMap<QPair<qulonglong, qulonglong>, int> byInode;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            struct stat st {};
            QFile f(folder + '/' + name);
            if (::lstat(QFile::encodeName(f.fileName()).constData(), &st) != 0 || !f.open(QIODevice::ReadOnly))
                continue;
            const QPair<qulonglong, qulonglong> inode(st.st_dev, st.st_ino);
            if (byInode.contains(inode)) {
                files[byInode.value(inode)].first << name;
                continue;
            }
            byInode.insert(inode, files.size());
            files.append({QStringList{name}, f.readAll()});
        }
        return files;
    }
    // The folder as snapshot() saw it (new files of those bytes and links), the calls counted anew.
    bool restore(const Snapshot &files)
    {
        calls = Calls();
        if (!QDir(folder).removeRecursively() || !QDir().mkpath(folder))
            return false;
        for (const auto &file : files) {
            const QString first = folder + '/' + file.first.first();
            if (!writeHostFile(first, file.second))
                return false;
            for (int i = 1; i < file.first.size(); ++i)
                if (::link(QFile::encodeName(first).constData(), QFile::encodeName(folder + '/' + file.first.at(i)).constData()) != 0)
                    return false;
        }
        return true;
    }

    // A PC upload of the recording's files as REC: 1 placed, 0 failed, 2 pending.
    int place(const FamilyBytes &recording) const
    {
        const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::array<util::FileUtils::FolderUpload, 4> uploads;
        bool written = dir >= 0;
        for (int i = 0; i < kExtensions.size() && written; ++i) {
            const QByteArray bytes = recording.value(kExtensions.at(i));
            written = uploads[size_t(i)].start(dir, QFile::encodeName("REC." + kExtensions.at(i)).toStdString())
                      && uploads[size_t(i)].append(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()))
                      && uploads[size_t(i)].finish();
        }
        using MeasurementSaveRecovery::PlaceResult;
        const PlaceResult result = written ? MeasurementSaveRecovery::placeFamily(dir, QStringLiteral("REC"),
                                                                                  {&uploads[0], &uploads[1], &uploads[2], &uploads[3]})
                                           : PlaceResult::Failed;
        for (auto &upload : uploads)
            upload.drop();
        if (dir >= 0)
            ::close(dir);
        return result == PlaceResult::Placed ? 1 : result == PlaceResult::Pending ? 2 : 0;
    }

    // What the next start does with the folder (internal storage without the removal of loose
    // pieces, as a stick's mount).
    void cleanStart() const
    {
        MeasurementSaveRecovery::repairFolder(folder);
        util::FileUtils::removeStaleTemporaries(folder.toStdString(), [](const std::string &) { return false; });
    }

    // The stored REC (old) with an upload of fresh over it cut short as cut says; false when the
    // cut did not come.
    bool cutPlacingOver(CutPlacing cut, const FamilyBytes &fresh)
    {
        if (!reset({{QStringLiteral("REC"), QStringLiteral("old")}}))
            return false;
        if (cut == CutPlacing::Decided)
            calls.cutWhenThere = folder + "/.REC.dwco.replaced";
        else
            calls.cutAtSecond = QStringLiteral("REC.dwco.preview.index");
        place(fresh);
        const bool done = calls.cut;
        calls = Calls();
        return done;
    }
};

} // namespace familyfolder
