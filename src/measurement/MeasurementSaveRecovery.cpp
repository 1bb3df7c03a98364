#include "measurement/MeasurementSaveRecovery.h"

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

enum Member { Data, Preview, DataIndex, PreviewIndex, MemberCount };

QString extensionOf(int member)
{
    switch (member) {
    case Data: return QString::fromLatin1(MeasurementDataFile::kDataExtension);
    case Preview: return QString::fromLatin1(MeasurementDataFile::kPreviewExtension);
    case DataIndex: return QString::fromLatin1(MeasurementDataFile::kDataIndexExtension);
    default: return QString::fromLatin1(MeasurementDataFile::kPreviewIndexExtension);
    }
}

// The members in the order a save renames them into place.
constexpr std::array<int, MemberCount> kPublishOrder{Preview, DataIndex, PreviewIndex, Data};

struct Family
{
    std::array<bool, MemberCount> final{};
    std::array<bool, MemberCount> temporary{};
};

// "X.dwco.index" gives the family X and its data index; false for a name of no family.
bool splitMemberName(const QString &name, QString &base, int &member,
                     Qt::CaseSensitivity letterCase = Qt::CaseSensitive)
{
    // The longest extension first: "x.dwco.preview.index" is no "x.dwco.preview" file.
    for (int m : {PreviewIndex, Preview, DataIndex, Data}) {
        const QString tail = QLatin1Char('.') + extensionOf(m);
        if (name.size() > tail.size() && name.endsWith(tail, letterCase)) {
            base = name.left(name.size() - tail.size());
            member = m;
            return true;
        }
    }
    return false;
}

// Counts the looks of this thread (an open, a stat or a read of the rename's and the delete's
// repair) that answered an error other than "no such file": such a look tells nothing, and a
// step decided while one failed is not taken.
thread_local unsigned failedLooks = 0;

// Whether an open or a stat that failed answered an error of the file system (counted), not
// that there is no such file or a link is at the name.
bool lookFailed()
{
    if (errno == ENOENT || errno == ELOOP)
        return false;
    ++failedLooks;
    return true;
}

// The bytes of the file from offset (length of them; fewer at its end), read through its open
// descriptor; false on an error (counted).
bool readBytesAt(int fd, qint64 offset, qint64 length, QByteArray &bytes)
{
    bytes.resize(int(length));
    const ssize_t n = util::FileUtils::readAt(fd, reinterpret_cast<uint8_t *>(bytes.data()), size_t(length), uint64_t(offset));
    if (n < 0) {
        ++failedLooks;
        return false;
    }
    bytes.resize(int(n));
    return true;
}

// The whole regular file at path (never through a link), at most maxBytes; false when it cannot
// be read or is larger.
bool readWholeFile(const QString &path, QByteArray &bytes, qint64 maxBytes)
{
    const int fd = util::FileCalls::open(AT_FDCWD, QFile::encodeName(path).toStdString(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return lookFailed() && false;
    struct stat st {};
    const bool stated = util::FileCalls::fstat(fd, &st) == 0 || (lookFailed() && false);
    const bool read = stated && S_ISREG(st.st_mode) && st.st_size <= maxBytes
                      && readBytesAt(fd, 0, st.st_size, bytes) && bytes.size() == st.st_size;
    util::FileCalls::close(fd);
    return read;
}

bool readIndex(const QString &path, QString &id, std::vector<MeasurementIndexFile::Entry> &entries)
{
    QByteArray bytes;
    return readWholeFile(path, bytes, std::numeric_limits<int>::max()) && MeasurementIndexFile::decode(bytes, id, entries);
}

// Whether the blocks of the file lie one after the other from its first to its last byte,
// the last one a checksum block; its value goes to checksum.
bool coversFile(const QString &path, const std::vector<MeasurementIndexFile::Entry> &entries,
                quint32 &checksum)
{
    // The version and the checksum block at least.
    if (entries.size() < 2)
        return false;
    qint64 next = 0;
    for (const MeasurementIndexFile::Entry &e : entries) {
        if (e.offset != next || e.length <= 0 || e.length > MeasurementDataFile::kMaxBlockLength)
            return false;
        next += e.length;
    }
    const int fd = util::FileCalls::open(AT_FDCWD, QFile::encodeName(path).toStdString(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return lookFailed() && false;
    struct stat st {};
    QByteArray bytes;
    const bool stated = util::FileCalls::fstat(fd, &st) == 0 || (lookFailed() && false);
    const bool read = stated && S_ISREG(st.st_mode) && st.st_size == next
                      && readBytesAt(fd, entries.back().offset, entries.back().length, bytes)
                      && bytes.size() == entries.back().length;
    util::FileCalls::close(fd);
    if (!read)
        return false;
    const std::shared_ptr<wrapper::Obj> last
            = wrapper::decodeCbor(reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()));
    const wrapper::List *block = cbornodes::asList(last);
    if (!block || block->children.size() != 2)
        return false;
    const cbornodes::IntNode *type = cbornodes::asInt(block->children[0]);
    const cbornodes::IntNode *value = cbornodes::asInt(block->children[1]);
    if (!type || type->value != MeasurementDataFile::BLOCK_CHECKSUM || !value)
        return false;
    checksum = quint32(value->value);
    return true;
}

bool removeFile(const QString &path)
{
    return util::FileCalls::unlink(AT_FDCWD, QFile::encodeName(path).toStdString()) == 0 || errno == ENOENT;
}

// The names in the folder at path (relative to folder), sorted; a listing that fails tells
// nothing: it is tried once more, then counted in failedLooks, naming nothing.
QStringList listedAt(int folder, const std::string &path)
{
    std::vector<std::string> entries;
    QStringList names;
    if (util::FileCalls::list(folder, path, entries) != 0 && util::FileCalls::list(folder, path, entries) != 0) {
        ++failedLooks;
        return names;
    }
    for (const std::string &entry : entries)
        names << QFile::decodeName(QByteArray::fromStdString(entry));
    std::sort(names.begin(), names.end());
    return names;
}

QStringList listedIn(const QDir &dir)
{
    return listedAt(AT_FDCWD, QFile::encodeName(dir.absolutePath()).toStdString());
}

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

// Whether name is the step name (FileUtils::FamilyStep) of a recording's file: its step, the
// recording and the file it names.
bool splitStepName(const QString &name, util::FileUtils::FamilyStep &step, QString &base, int &member,
                   Qt::CaseSensitivity letterCase)
{
    const QString file = QFile::decodeName(
            QByteArray::fromStdString(util::FileUtils::familyStepTarget(QFile::encodeName(name).toStdString(), &step)));
    return !file.isEmpty() && splitMemberName(file, base, member, letterCase);
}

// Whether a file (or link) is at path. A look that fails counts as there (nothing is made at a
// name that may be taken) and sets *failed: it tells nothing.
bool isThere(const QString &path, bool *failed = nullptr)
{
    struct stat st {};
    if (util::FileCalls::stat(AT_FDCWD, QFile::encodeName(path).toStdString(), &st) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    ++failedLooks;
    if (failed)
        *failed = true;
    return true;
}

// ---- A PC upload's placing ----
// Its journal (".<data file>.storing", the program's mark form, written and synced before the
// first change) names the recording, tells whether the placing is decided and, per file, the
// step names it uses and the SHA-256 of the new piece and of the older file. Every step tells
// files by their bytes, so whatever state a cut leaves (also a cut of the repair, which takes the
// same steps) is finished when decided and taken back when not; a file of other bytes at any of
// these names is no step of the placing and stays.

struct Journal
{
    QString name;
    bool decided = false;
    std::array<QString, MemberCount> placing;
    std::array<QString, MemberCount> replaced;
    std::array<QByteArray, MemberCount> fresh; // the new piece's hash; empty: no new piece
    std::array<QByteArray, MemberCount> older; // the older file's hash; empty: none was there
};

const char *const kMarkForm = "qovii-step";
constexpr qint64 kMaxMarkBytes = 4096;

QByteArray journalBytes(const Journal &journal)
{
    QCborArray files;
    for (int m = 0; m < MemberCount; ++m)
        files.append(QCborArray{journal.placing[size_t(m)], journal.replaced[size_t(m)], journal.fresh[size_t(m)],
                                journal.older[size_t(m)]});
    QCborMap map;
    map.insert(QStringLiteral("form"), QString::fromLatin1(kMarkForm));
    map.insert(QStringLiteral("step"), QStringLiteral("place"));
    map.insert(QStringLiteral("name"), journal.name);
    map.insert(QStringLiteral("decided"), journal.decided);
    map.insert(QStringLiteral("files"), files);
    return QCborValue(map).toCbor();
}

// The bytes of a step file in the folder (never through a link), at most kMaxMarkBytes; empty
// for any other file. Nothing is sized by what the bytes claim: a stick's file decides no
// allocation larger than itself.
// A file that cannot be read (an open, a stat or a read answering an error, not "no such file" nor
// "a link") sets *unreadable: it may be a step file of the program's all the same.
QByteArray stepFileBytes(int folder, const std::string &fileName, bool *unreadable = nullptr)
{
    bool failed = false;
    QByteArray bytes;
    const int fd = util::FileCalls::open(folder, fileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        failed = errno != ENOENT && errno != ELOOP;
    } else {
        struct stat st {};
        if (util::FileCalls::fstat(fd, &st) != 0) {
            failed = true;
        } else if (S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxMarkBytes) {
            bytes.resize(int(st.st_size));
            const ssize_t n = util::FileUtils::readAt(fd, reinterpret_cast<uint8_t *>(bytes.data()), size_t(bytes.size()), 0);
            failed = n < 0;
            if (n != ssize_t(bytes.size()))
                bytes.clear();
        }
        util::FileCalls::close(fd);
    }
    if (unreadable)
        *unreadable = failed;
    return bytes;
}

// The map of a step file's bytes, decoded with their size as bound (a string's header cannot ask
// for more); null for anything else.
std::shared_ptr<wrapper::Obj> stepFileMap(const QByteArray &bytes)
{
    std::shared_ptr<wrapper::Obj> root
            = wrapper::decodeCbor(reinterpret_cast<const uint8_t *>(bytes.constData()), uint32_t(bytes.size()));
    return cbornodes::asMap(root) ? root : nullptr;
}

QString textOf(const std::shared_ptr<wrapper::Obj> &node, bool &ok)
{
    const cbornodes::TextNode *text = cbornodes::asText(node);
    ok = ok && text;
    return text ? QString::fromStdString(text->value) : QString();
}

QByteArray bytesOf(const std::shared_ptr<wrapper::Obj> &node, bool &ok)
{
    const wrapper::Data *data = cbornodes::asData(node);
    ok = ok && data;
    return data ? QByteArray(reinterpret_cast<const char *>(data->bytes.data()), int(data->bytes.size())) : QByteArray();
}

// A journal of the program's form for the recording name (in any letter case: one name on FAT):
// only bytes the program writes for such a journal, no others (other keys, their order, doubled
// keys, bytes after it), are one.
bool readJournal(int folder, const std::string &fileName, const QString &name, Journal &journal, bool *unreadable = nullptr)
{
    const QByteArray bytes = stepFileBytes(folder, fileName, unreadable);
    const std::shared_ptr<wrapper::Obj> root = stepFileMap(bytes);
    if (!root)
        return false;
    const wrapper::Map &map = *cbornodes::asMap(root);
    bool ok = true;
    const wrapper::List *files = cbornodes::asList(cbornodes::mapValue(map, "files"));
    if (textOf(cbornodes::mapValue(map, "form"), ok) != QLatin1String(kMarkForm)
        || textOf(cbornodes::mapValue(map, "step"), ok) != QLatin1String("place")
        || !cbornodes::readBool(map, "decided", journal.decided) || !files || files->children.size() != MemberCount)
        return false;
    journal.name = textOf(cbornodes::mapValue(map, "name"), ok);
    if (!ok || journal.name.compare(name, Qt::CaseInsensitive) != 0)
        return false;
    for (int m = 0; m < MemberCount; ++m) {
        const wrapper::List *file = cbornodes::asList(files->children[size_t(m)]);
        if (!file || file->children.size() != 4)
            return false;
        journal.placing[size_t(m)] = textOf(file->children[0], ok);
        journal.replaced[size_t(m)] = textOf(file->children[1], ok);
        journal.fresh[size_t(m)] = bytesOf(file->children[2], ok);
        journal.older[size_t(m)] = bytesOf(file->children[3], ok);
        if (!ok)
            return false;
        // Only step names of this recording's own file: the journal never leads elsewhere.
        const std::string file_ = QFile::encodeName(journal.name + QLatin1Char('.') + extensionOf(m)).toStdString();
        for (const QString &step : {journal.placing[size_t(m)], journal.replaced[size_t(m)]})
            if (util::FileUtils::familyStepTarget(QFile::encodeName(step).toStdString()) != file_)
                return false;
    }
    return !journal.fresh[Data].isEmpty() && journalBytes(journal) == bytes;
}

std::string encoded(const QString &name)
{
    return QFile::encodeName(name).toStdString();
}

int openFolder(const QDir &dir)
{
    return util::FileCalls::open(AT_FDCWD, encoded(dir.absolutePath()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The bytes' hashes of the files a placing looked at, by what a rename keeps of a file: its
// device, inode and size. Not its times: a file system may give a renamed file the time of the
// rename (FAT through FUSE). A known file whose modification time changed since is read again
// and is the known file only with the known bytes (changed in place, it is another file).
struct Hashes
{
    using Key = std::tuple<quint64, quint64, qint64>;
    struct Known
    {
        QByteArray hash;
        std::pair<qint64, qint64> time;
    };
    std::map<Key, Known> known;
    // The placing itself knows its files: another file at a name, whatever it holds, is not one.
    bool onlyKnown = false;
    // Set once a look failed (an open, a stat or a read answered an error other than "no such
    // file"): an error tells nothing of a file, and no step is taken on it from then on.
    bool failed = false;

    static Key keyOf(const struct stat &st) { return Key(st.st_dev, st.st_ino, st.st_size); }
    static std::pair<qint64, qint64> timeOf(const struct stat &st) { return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}; }

    // The SHA-256 of the bytes read through fd; empty when a read fails (failed set).
    QByteArray read(int fd)
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        std::vector<uint8_t> buffer(1 << 16);
        uint64_t at = 0;
        for (;;) {
            const ssize_t n = util::FileUtils::readAt(fd, buffer.data(), buffer.size(), at);
            if (n < 0) {
                failed = true;
                return QByteArray();
            }
            if (n == 0)
                break;
            hash.addData(reinterpret_cast<const char *>(buffer.data()), int(n));
            at += uint64_t(n);
        }
        return hash.result();
    }
    // Takes the file open at fd (read-only, no writer's descriptor open) as one holding these
    // bytes, once a read of it answers them: false otherwise.
    bool learn(int fd, const QByteArray &hash)
    {
        struct stat st {};
        if (hash.isEmpty() || util::FileCalls::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || read(fd) != hash)
            return false;
        known[keyOf(st)] = {hash, timeOf(st)};
        return true;
    }
    QByteArray ofDescriptor(int fd)
    {
        struct stat st {};
        if (util::FileCalls::fstat(fd, &st) != 0) {
            failed = true;
            return QByteArray();
        }
        if (!S_ISREG(st.st_mode))
            return QByteArray();
        const auto it = known.find(keyOf(st));
        if (it != known.end() && it->second.time == timeOf(st))
            return it->second.hash;
        if (it == known.end() && onlyKnown)
            return QByteArray();
        const QByteArray hash = read(fd);
        if (hash.isEmpty() || (onlyKnown && hash != it->second.hash))
            return QByteArray();
        known[keyOf(st)] = {hash, timeOf(st)};
        return hash;
    }
    // The hash of the regular file at name (never through a link); empty when there is none (and
    // when the look failed: failed tells).
    QByteArray at(int folder, const QString &name, struct stat *identity = nullptr)
    {
        const int fd = util::FileCalls::open(folder, encoded(name), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            failed = failed || (errno != ENOENT && errno != ELOOP);
            return QByteArray();
        }
        const QByteArray hash = ofDescriptor(fd);
        if (identity && util::FileCalls::fstat(fd, identity) != 0) {
            failed = true;
            *identity = {};
        }
        util::FileCalls::close(fd);
        return hash;
    }
    bool holds(int folder, const QString &name, const QByteArray &hash)
    {
        return !hash.isEmpty() && at(folder, name) == hash;
    }
};

bool syncAt(int folder)
{
    return util::FileUtils::syncFile(folder) || util::FileUtils::syncFile(folder);
}

// One rename within the folder, never over a file, synced: a step whose sync fails is taken back.
bool moveAt(int folder, const QString &from, const QString &to)
{
    const std::string source = encoded(from);
    const std::string target = encoded(to);
    if (const int fault = util::FileUtils::stepFault("renameat", target)) {
        errno = fault;
        return false;
    }
    if (const int error = util::FileUtils::renameNoReplaceAt(folder, source, folder, target)) {
        errno = error;
        return false;
    }
    if (syncAt(folder))
        return true;
    util::FileUtils::renameNoReplaceAt(folder, target, folder, source);
    syncAt(folder);
    return false;
}

// Removes name while it holds a file of these bytes (its identity checked again right before
// the unlink), synced; true once no such file is there.
bool removeOwnAt(int folder, const QString &name, const QByteArray &hash, Hashes &hashes)
{
    struct stat identity {};
    if (hash.isEmpty())
        return true;
    const QByteArray there = hashes.at(folder, name, &identity);
    if (hashes.failed)
        return false;
    if (there != hash)
        return true;
    const std::string file = encoded(name);
    if (const int fault = util::FileUtils::stepFault("unlinkat", file)) {
        errno = fault;
        return false;
    }
    struct stat now {};
    if (util::FileCalls::stat(folder, file, &now) != 0)
        return errno == ENOENT;
    if (now.st_dev != identity.st_dev || now.st_ino != identity.st_ino)
        return true;
    return (util::FileCalls::unlink(folder, file) == 0 || errno == ENOENT) && syncAt(folder);
}

QString fileOf(const Journal &journal, int member)
{
    return journal.name + QLatin1Char('.') + extensionOf(member);
}

// Whether the new piece of the member is in place (not still under its placing name).
bool freshInPlace(int folder, const Journal &journal, int m, Hashes &hashes)
{
    return !journal.fresh[size_t(m)].isEmpty() && !hashes.holds(folder, journal.placing[size_t(m)], journal.fresh[size_t(m)])
           && hashes.holds(folder, fileOf(journal, m), journal.fresh[size_t(m)]);
}

// Whether a file is at name; a look that fails counts as there and sets hashes.failed.
bool isThereAt(int folder, const QString &name, Hashes &hashes)
{
    struct stat st {};
    if (util::FileCalls::stat(folder, encoded(name), &st) == 0)
        return true;
    hashes.failed = hashes.failed || errno != ENOENT;
    return errno != ENOENT;
}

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

enum class Forward { Done, Failed, Blocked };

// A decided placing, from wherever it stands: the older files step aside (the data file first:
// the lists key on it), the new pieces go into place (the data file last), the older files go.
// Until the new data file is in place nothing older has gone, and the older files step aside
// only while every new piece can follow them: otherwise it is Blocked (for a take-back), the
// stored recording as it was. Failed: a step failed, to be tried again.
Forward placeForward(int folder, const Journal &journal, Hashes &hashes)
{
    // Every look is an answer only while none failed: a failed one fails the step.
    if (!oneNameEach(folder, journal, hashes))
        return Forward::Failed;
    if (!freshInPlace(folder, journal, Data, hashes) && !canGoForward(folder, journal, hashes))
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
    if (freshInPlace(folder, journal, Data, hashes) || hashes.failed || !oneNameEach(folder, journal, hashes))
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

// Writes a step file through a synced temporary, then syncs the folder: anew (never over a file)
// or over the step file itself. False leaves no new file.
bool writeStepFile(int folder, const std::string &target, const QByteArray &bytes, bool over)
{
    const std::string temporary = util::FileUtils::temporaryName(target);
    const int fd = util::FileCalls::open(folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = util::FileUtils::writeAt(fd, 0, reinterpret_cast<const uint8_t *>(bytes.constData()),
                                            size_t(bytes.size()))
                   && util::FileUtils::syncFile(fd);
    written = (util::FileCalls::close(fd) == 0) && written;
    if (written) {
        if (const int fault = util::FileUtils::stepFault("renameat", target)) {
            errno = fault;
            written = false;
        } else if (over) {
            written = util::FileCalls::rename(folder, temporary, folder, target) == 0;
        } else if (const int error = util::FileUtils::renameNoReplaceAt(folder, temporary, folder, target)) {
            errno = error;
            written = false;
        }
    }
    if (!written) {
        util::FileCalls::unlink(folder, temporary);
        return false;
    }
    if (syncAt(folder))
        return true;
    if (!over)
        util::FileCalls::unlink(folder, target); // not on disk for sure: no step follows it
    return false;
}

// Writes the journal: anew or over the journal.
bool writeJournal(int folder, const QString &name, const Journal &journal, bool over)
{
    return writeStepFile(folder, encoded(name), journalBytes(journal), over);
}

bool removeJournal(int folder, const QString &name)
{
    const std::string file = encoded(name);
    if (const int fault = util::FileUtils::stepFault("unlinkat", file)) {
        errno = fault;
        return false;
    }
    return (util::FileCalls::unlink(folder, file) == 0 || errno == ENOENT) && syncAt(folder);
}

QStringList entriesAt(int folder)
{
    return listedAt(folder, ".");
}

// The step name of the file that no file of the folder takes, in any letter case (one name on
// FAT): its plain form, else the first free numbered one.
QString freeStepName(const QStringList &entries, const QString &file, util::FileUtils::FamilyStep step)
{
    for (unsigned n = 0;; ++n) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(util::FileUtils::familyStepName(encoded(file), step, n)));
        if (std::none_of(entries.begin(), entries.end(),
                         [&name](const QString &entry) { return entry.compare(name, Qt::CaseInsensitive) == 0; }))
            return name;
    }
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
    return false;
}

// The journals of the folder: their names, each with the journal read (false: it is a step
// file of a journal's name that cannot be read, which may be the program's all the same). Other
// files stay out.
QList<std::pair<QString, Journal>> journalsAt(int folder, QStringList *unreadable = nullptr)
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

// Finishes or takes back the placings a cut left, each named by its journal. A journal not of
// the program's form stays as it is.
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

// Before a placing, a rename or a delete of the recording name: a placing of it a cut or an error
// left is finished or taken back first (its two names of one file, its files aside), so that no
// older journal is left to act on the files afterwards. False while one of them stays.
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

// A delete's and a rename's mark: a small file of the program's own form under the step name of
// the recording's data file, naming the recording and the id of its index, written (synced)
// before the first change. The repair finishes only what such a mark names; any other file of
// that name stays as it is.
struct Mark
{
    QString step; // "delete" or "rename"
    QString name;
    QString to; // a rename's new name
    QString id; // the id of the recording's index; empty when it had none readable
};

QByteArray markBytes(const Mark &mark)
{
    QCborMap map;
    map.insert(QStringLiteral("form"), QString::fromLatin1(kMarkForm));
    map.insert(QStringLiteral("step"), mark.step);
    map.insert(QStringLiteral("name"), mark.name);
    map.insert(QStringLiteral("to"), mark.to);
    map.insert(QStringLiteral("id"), mark.id);
    return QCborValue(map).toCbor();
}

QString memberPath(const QDir &dir, const QString &name, int member)
{
    return dir.filePath(name + QLatin1Char('.') + extensionOf(member));
}

// The mark's path: its plain name, or beside another file of that name (not the program's: a
// mark of the program's is finished at start) the first free numbered one. Empty when the folder
// cannot be listed.
QString markPath(const QDir &dir, const QString &name, util::FileUtils::FamilyStep step)
{
    const unsigned looked = failedLooks;
    const QStringList entries = listedIn(dir);
    if (failedLooks != looked)
        return QString();
    return dir.filePath(freeStepName(entries, name + QLatin1Char('.') + extensionOf(Data), step));
}

QString indexId(const QDir &dir, const QString &name, std::vector<MeasurementIndexFile::Entry> *entries = nullptr)
{
    QString id;
    std::vector<MeasurementIndexFile::Entry> read;
    if (!readIndex(memberPath(dir, name, DataIndex), id, read))
        return QString();
    if (entries)
        *entries = std::move(read);
    return id;
}

// Synced, a second time where the first fails: false when it cannot be.
bool syncDir(const QDir &dir)
{
    const std::string folder = QFile::encodeName(dir.absolutePath()).toStdString();
    return util::FileUtils::syncFolder(folder) || util::FileUtils::syncFolder(folder);
}

// Writes the mark through a synced temporary; never over a file of its name (in any letter case).
bool writeMark(const QDir &dir, const QString &path, const Mark &mark)
{
    if (path.isEmpty() || isThere(path) || managers::storedfiles::nameTakenInFolder(dir.absolutePath(), QFileInfo(path).fileName()))
        return false;
    const int folder = openFolder(dir);
    if (folder < 0)
        return false;
    const bool written = writeStepFile(folder, encoded(QFileInfo(path).fileName()), markBytes(mark), false);
    util::FileCalls::close(folder);
    return written;
}

// Reads a mark of this step for the recording name; false for any other file (as a journal: only
// the bytes the program writes for such a mark are one).
bool readMark(const QString &path, const QString &step, const QString &name, Mark &mark, bool *unreadable = nullptr)
{
    const QByteArray bytes = stepFileBytes(AT_FDCWD, QFile::encodeName(path).toStdString(), unreadable);
    const std::shared_ptr<wrapper::Obj> root = stepFileMap(bytes);
    if (!root)
        return false;
    const wrapper::Map &map = *cbornodes::asMap(root);
    bool ok = true;
    const QString form = textOf(cbornodes::mapValue(map, "form"), ok);
    mark.step = textOf(cbornodes::mapValue(map, "step"), ok);
    mark.name = textOf(cbornodes::mapValue(map, "name"), ok);
    mark.to = textOf(cbornodes::mapValue(map, "to"), ok);
    mark.id = textOf(cbornodes::mapValue(map, "id"), ok);
    return ok && form == QLatin1String(kMarkForm) && mark.step == step && mark.name == name && markBytes(mark) == bytes;
}

bool removeMark(const QDir &dir, const QString &path)
{
    return removeFile(path) && syncDir(dir);
}

// Whether both paths name one regular file (one device and inode) with more names than one.
bool sameFile(const QString &a, const QString &b)
{
    struct stat first {};
    struct stat second {};
    return util::FileCalls::stat(AT_FDCWD, encoded(a), &first) == 0 && util::FileCalls::stat(AT_FDCWD, encoded(b), &second) == 0
           && S_ISREG(first.st_mode) && first.st_nlink >= 2 && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Renames within the folder, never over another file (in any letter case), and syncs the folder.
bool renameMember(const QDir &dir, const QString &from, const QString &to)
{
    if (isThere(to) || managers::storedfiles::nameTakenInFolder(dir.absolutePath(), QFileInfo(to).fileName(),
                                                                QFileInfo(from).fileName()))
        return false;
    return util::FileUtils::renameNoReplaceDurably(QFile::encodeName(from).toStdString(),
                                                   QFile::encodeName(to).toStdString());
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
    // system without RENAME_NOREPLACE). The same rename finishes it.
    for (int m = 0; m < MemberCount; ++m) {
        struct stat from {};
        struct stat to {};
        const QByteArray oldPath = QFile::encodeName(memberPath(dir, mark.name, m));
        const QByteArray newPath = QFile::encodeName(memberPath(dir, mark.to, m));
        const bool both = (util::FileCalls::stat(AT_FDCWD, oldPath.toStdString(), &from) == 0 || (lookFailed() && false))
                          && (util::FileCalls::stat(AT_FDCWD, newPath.toStdString(), &to) == 0 || (lookFailed() && false));
        if (failedLooks != looked)
            return false;
        if (both && S_ISREG(from.st_mode) && from.st_nlink >= 2 && from.st_dev == to.st_dev && from.st_ino == to.st_ino
            && !util::FileUtils::renameNoReplaceDurably(oldPath.toStdString(), newPath.toStdString()))
            return false;
    }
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

// Finishes or takes back the renames a cut left, each named by its mark (and removes the marks'
// temporaries a cut left). A mark that is not the program's, or whose recording is not under
// either name, stays as it is.
void finishCutRenames(const QDir &dir, Outcome &outcome)
{
    for (const QString &name : listedIn(dir)) {
        util::FileUtils::FamilyStep step {};
        const std::string target = util::FileUtils::familyStepTarget(name.toStdString(), &step);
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
            || !managers::storedfiles::isStorableName(mark.to) || mark.to == base)
            continue;
        // The program's own when the recording's index under either name has its id.
        if (!mark.id.isEmpty() && indexId(dir, mark.name) != mark.id && indexId(dir, mark.to) != mark.id)
            continue;
        if (finishRename(dir, mark) && removeMark(dir, dir.filePath(name)))
            outcome.completed << (isThere(memberPath(dir, mark.to, Data)) ? mark.to : mark.name);
    }
}

// A recording's files other than its data file, in the order a delete removes them: the index
// last, it tells whose the rest are.
constexpr std::array<int, 3> kDeleteOrder{Preview, PreviewIndex, DataIndex};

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

// Finishes the deletes a cut left, each named by its mark: with the data file gone, the rest of
// that recording goes (not the files of another one of that name: its index has another id),
// then the mark. A data file still there was not deleted: only the mark goes. A delete of the
// earlier form (the data file itself under the mark's name) is finished while the recording's
// index covers it. Any other file of a mark's name stays as it is. Given a name, only the marks
// of that recording.
void finishCutDeletes(const QDir &dir, Outcome &outcome, const QString &only = QString())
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
            if (failed || failedLooks != looked)
                continue;
            if (own && !kept) {
                if (removeRest(dir, base) && removeMark(dir, path))
                    outcome.removed << base;
            } else if (kept ? own || mark.id.isEmpty() : !rest) {
                // Not deleted (the data file is there; a mark of another id stays beside it), or
                // nothing of the recording left: only the mark goes.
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

// Before a placing of the name: a delete of it whose mark stayed (a removal failed) is finished
// first, else its mark, of the old recording's index id, would stay beside the new recording for
// good. False while a mark of the program's for the name still names the recording there, or a
// mark or the index cannot be read.
bool settleDeletesOf(int folder, const QString &name)
{
    const QString path = QFile::decodeName(QByteArray::fromStdString(util::FileCalls::pathOf(folder)));
    if (path.isEmpty())
        return false;
    const QDir dir(path);
    Outcome finished;
    finishCutDeletes(dir, finished, name);
    const unsigned looked = failedLooks;
    for (const QString &entry : entriesAt(folder)) {
        util::FileUtils::FamilyStep step {};
        QString base;
        int member = 0;
        Mark mark;
        bool failed = false;
        if (!splitStepName(entry, step, base, member, Qt::CaseInsensitive) || step != util::FileUtils::FamilyStep::Deleting
            || member != Data || base.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const bool read = readMark(dir.filePath(entry), QStringLiteral("delete"), base, mark, &failed);
        if (failed || (read && !mark.id.isEmpty() && indexId(dir, base) == mark.id) || failedLooks != looked)
            return false;
    }
    return true;
}

// The names a rename's mark still names: their files are the rename's, not loose pieces. A mark
// that cannot be read sets *unreadable: the names it holds are not known.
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
        // not finished yet.
        for (int m = 0; m < MemberCount; ++m) {
            const QString path = base + extensionOf(m);
            if (family.temporary[size_t(m)])
                removeFile(MeasurementDataFile::temporaryPath(path));
            if (family.final[size_t(m)] && !family.final[Data] && !namedIn(placing, it.key()))
                removeFile(path);
        }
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

bool renameFamily(const QString &folder, const QString &from, const QString &to)
{
    const QDir dir(folder);
    // A placing of either name a cut or an error left goes first: its journal acts on the names.
    if (!isThere(memberPath(dir, from, Data)) || !settlePlacingsOf(dir, from) || !settlePlacingsOf(dir, to))
        return false;
    const QString mark = markPath(dir, from, util::FileUtils::FamilyStep::Renaming);
    if (!writeMark(dir, mark, {QStringLiteral("rename"), from, to, indexId(dir, from)}))
        return false;
    // The data file last: the lists key on it, so the new name is listed only once whole.
    std::vector<int> renamed;
    for (int m : kPublishOrder) {
        if (!isThere(memberPath(dir, from, m)))
            continue;
        if (!renameMember(dir, memberPath(dir, from, m), memberPath(dir, to, m))) {
            // Not decided yet: what was renamed goes back, each step checked. What cannot go
            // back keeps the mark, and the repair at the next start or mount takes it back.
            // A file left under both names (the link made, neither name's removal done) keeps its
            // old one only.
            bool back = !sameFile(memberPath(dir, from, m), memberPath(dir, to, m)) || removeFile(memberPath(dir, to, m));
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
    return true;
}

bool deleteFamily(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // A placing of the name a cut or an error left goes first, else its journal would put files
    // back after the delete (also a second name of the data file).
    if (!settlePlacingsOf(dir, name))
        return false;
    const QString data = memberPath(dir, name, Data);
    if (!isThere(data))
        return removeRest(dir, name);
    const QString mark = markPath(dir, name, util::FileUtils::FamilyStep::Deleting);
    if (!writeMark(dir, mark, {QStringLiteral("delete"), name, QString(), indexId(dir, name)}))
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

PlaceResult placeFamily(int folder, const QString &name, const std::array<util::FileUtils::FolderUpload *, 4> &pieces)
{
    // The pieces by member (given in the order of the files' extensions).
    std::array<util::FileUtils::FolderUpload *, MemberCount> piece{pieces[0], pieces[2], pieces[1], pieces[3]};
    if (!piece[Data] || !piece[Data]->active())
        return PlaceResult::Failed;
    // An earlier placing of the name a cut or an error left goes first (its journal, its files
    // aside), and so does a delete of it whose mark stayed: while either cannot, nothing changes
    // (that journal would act on the new files, that mark stay beside them for good).
    if (!settlePlacingsOf(folder, name) || !settleDeletesOf(folder, name))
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
    // The decision. Where its write fails, the journal on disk may say either: it says
    // "not decided" again before anything is taken back.
    journal.decided = true;
    if (writeJournal(folder, mark, journal, true) && placeForward(folder, journal, hashes) == Forward::Done) {
        removeJournal(folder, mark); // a journal left is removed by the repair
        let();
        return PlaceResult::Placed;
    }
    if (freshInPlace(folder, journal, Data, hashes)) {
        let();
        return PlaceResult::Placed; // listed already: the repair removes what is left
    }
    journal.decided = false;
    if (writeJournal(folder, mark, journal, true))
        return takeBack();
    journal.decided = true;
    const bool forward = placeForward(folder, journal, hashes) == Forward::Done;
    if (forward)
        removeJournal(folder, mark);
    let();
    if (forward || freshInPlace(folder, journal, Data, hashes))
        return PlaceResult::Placed;
    bringBack(folder, journal); // the stored recording listed meanwhile
    return PlaceResult::Pending;
}

} // namespace MeasurementSaveRecovery
