/*
 * Works on the files on disk that make up one saved recording: the data file, its preview and an
 * index for each. File names are split into a base and a member number and put together again, an
 * index is read and checked against the file it describes, and folders are listed, opened and
 * synced. Failed looks at the disk, where a file may exist but could not be examined, add to a
 * per-thread counter, failedLooks. A caller needs that counter to tell "nothing there" from "could
 * not tell", since both can give the same false or empty result.
 */
#include "measurement/familysteps/FamilyFiles.h"

#include "Util/Cbor/CborCodec.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "measurement/CborNodes.h"
#include "measurement/MeasurementBlockReader.h"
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

QString extensionOf(int member)
{
    // Any value other than the three listed gives the preview index extension, so a member number
    // has to be valid before it comes here.
    switch (member) {
    case Data: return QString::fromLatin1(MeasurementDataFile::kDataExtension);
    case Preview: return QString::fromLatin1(MeasurementDataFile::kPreviewExtension);
    case DataIndex: return QString::fromLatin1(MeasurementDataFile::kDataIndexExtension);
    default: return QString::fromLatin1(MeasurementDataFile::kPreviewIndexExtension);
    }
}

bool splitMemberName(const QString &name, QString &base, int &member,
                     Qt::CaseSensitivity letterCase)
{
    // The longest extension first: "x.dwco.preview.index" is no "x.dwco.preview" file.
    for (int m : {PreviewIndex, Preview, DataIndex, Data}) {
        const QString tail = QLatin1Char('.') + extensionOf(m);
        // Strictly longer, so a name that is nothing but an extension does not pass with an empty
        // base. base and member are written only on a match.
        if (name.size() > tail.size() && name.endsWith(tail, letterCase)) {
            base = name.left(name.size() - tail.size());
            member = m;
            return true;
        }
    }
    return false;
}

// Nothing here resets it; compare the value before and after a series of calls to learn whether
// one of them failed.
thread_local unsigned failedLooks = 0;

bool lookFailed()
{
    // Reads errno, so call it straight after the failing call, before a close can overwrite it. A
    // missing file, or a link refused by O_NOFOLLOW (ELOOP), is a definite answer and is not
    // counted.
    if (errno == ENOENT || errno == ELOOP)
        return false;
    ++failedLooks;
    return true;
}

namespace {

// The bytes of the file from offset (length of them; fewer at its end), read through its open
// descriptor; false on an error (counted).
bool readBytesAt(int fd, qint64 offset, qint64 length, QByteArray &bytes)
{
    // The length is narrowed to int, so callers check it against a limit first.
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
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the S_ISREG test then
    // turns such a file down.
    const int fd = util::FileCalls::open(AT_FDCWD, QFile::encodeName(path).toStdString(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return lookFailed() && false;
    struct stat st {};
    const bool stated = util::FileCalls::fstat(fd, &st) == 0 || (lookFailed() && false);
    // The size is compared again after reading, so a file that shrank since fstat is refused. A
    // file that is too large or not regular gives false without being counted.
    const bool read = stated && S_ISREG(st.st_mode) && st.st_size <= maxBytes
                      && readBytesAt(fd, 0, st.st_size, bytes) && bytes.size() == st.st_size;
    util::FileCalls::close(fd);
    return read;
}

} // namespace

bool readIndex(const QString &path, QString &id, std::vector<MeasurementIndexFile::Entry> &entries)
{
    QByteArray bytes;
    // Bounded as the reader bounds it: a stick's index may claim any size, sparse and cheap.
    return readWholeFile(path, bytes, MeasurementBlockReader::kMaxIndexBytes) && MeasurementIndexFile::decode(bytes, id, entries);
}

bool coversFile(const QString &path, const std::vector<MeasurementIndexFile::Entry> &entries,
                quint32 &checksum)
{
    // The version and the checksum block at least.
    if (entries.size() < 2)
        return false;
    // The blocks must follow each other from offset 0 without hole or overlap, and their sum must
    // be the file size. Lengths 10, 30 and 20 need offsets 0, 10 and 40 and a file of exactly 60
    // bytes.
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
    // The last block must be a pair of the checksum block type and an integer. That integer is
    // only handed out; the file's contents are not summed here.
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
    // A file that is already gone counts as removed, so the call can be repeated.
    return util::FileCalls::unlink(AT_FDCWD, QFile::encodeName(path).toStdString()) == 0 || errno == ENOENT;
}

namespace {

// The names in the folder at path (relative to folder), sorted; a listing that fails tells
// nothing: it is tried once more, then counted in failedLooks, naming nothing.
QStringList listedAt(int folder, const std::string &path)
{
    std::vector<std::string> entries;
    QStringList names;
    if (util::FileCalls::list(folder, path, entries) != 0 && util::FileCalls::list(folder, path, entries) != 0) {
        // The empty list returned here looks like an empty folder; only the counter tells them
        // apart.
        ++failedLooks;
        return names;
    }
    for (const std::string &entry : entries)
        names << QFile::decodeName(QByteArray::fromStdString(entry));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

QStringList listedIn(const QDir &dir)
{
    return listedAt(AT_FDCWD, QFile::encodeName(dir.absolutePath()).toStdString());
}

bool splitStepName(const QString &name, util::FileUtils::FamilyStep &step, QString &base, int &member,
                   Qt::CaseSensitivity letterCase)
{
    // The step name is first turned back into the file name it stands for, which must then be a
    // member's name. Use step only when the result is true.
    const QString file = QFile::decodeName(
            QByteArray::fromStdString(util::FileUtils::familyStepTarget(QFile::encodeName(name).toStdString(), &step)));
    return !file.isEmpty() && splitMemberName(file, base, member, letterCase);
}

bool isThere(const QString &path, bool *failed)
{
    struct stat st {};
    if (util::FileCalls::stat(AT_FDCWD, QFile::encodeName(path).toStdString(), &st) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    // An unclear answer counts as present, so the name is not taken for free. failed is only ever
    // set, never cleared, so the caller initialises it.
    ++failedLooks;
    if (failed)
        *failed = true;
    return true;
}

std::string encoded(const QString &name)
{
    return QFile::encodeName(name).toStdString();
}

int openFolder(const QDir &dir)
{
    // The caller closes the descriptor; a failure is not counted here.
    return util::FileCalls::open(AT_FDCWD, encoded(dir.absolutePath()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool syncAt(int folder)
{
    return util::FileUtils::syncFile(folder) || util::FileUtils::syncFile(folder);
}

QStringList entriesAt(int folder)
{
    return listedAt(folder, ".");
}

QString freeStepName(const QStringList &entries, const QString &file, util::FileUtils::FamilyStep step)
{
    // Tries numbers from 0 upwards: if the names for 0 and 1 are taken, the one for 2 is returned.
    // Case is ignored because some file systems treat names differing only in case as one. entries
    // must be a fresh listing, as the disk is not asked.
    for (unsigned n = 0;; ++n) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(util::FileUtils::familyStepName(encoded(file), step, n)));
        if (std::none_of(entries.begin(), entries.end(),
                         [&name](const QString &entry) { return entry.compare(name, Qt::CaseInsensitive) == 0; }))
            return name;
    }
}

QString memberPath(const QDir &dir, const QString &name, int member)
{
    return dir.filePath(name + QLatin1Char('.') + extensionOf(member));
}

QString indexId(const QDir &dir, const QString &name, std::vector<MeasurementIndexFile::Entry> *entries)
{
    QString id;
    std::vector<MeasurementIndexFile::Entry> read;
    // On failure the id is empty and the caller's entries stay as they were.
    if (!readIndex(memberPath(dir, name, DataIndex), id, read))
        return QString();
    if (entries)
        *entries = std::move(read);
    return id;
}

bool syncDir(const QDir &dir)
{
    const std::string folder = QFile::encodeName(dir.absolutePath()).toStdString();
    return util::FileUtils::syncFolder(folder) || util::FileUtils::syncFolder(folder);
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat first {};
    struct stat second {};
    // True for two hard links to one regular file. With a link count of 1, both paths reach the
    // same single name, perhaps spelled differently, and the result is false. A failed stat also
    // gives false, uncounted.
    return util::FileCalls::stat(AT_FDCWD, encoded(a), &first) == 0 && util::FileCalls::stat(AT_FDCWD, encoded(b), &second) == 0
           && S_ISREG(first.st_mode) && first.st_nlink >= 2 && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace MeasurementSaveRecovery
