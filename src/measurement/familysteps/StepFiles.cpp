#include "measurement/familysteps/StepFiles.h"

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

} // namespace

bool readJournal(int folder, const std::string &fileName, const QString &name, Journal &journal, bool *unreadable)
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

namespace {

// Writes a step file through a synced temporary, then syncs the folder: anew (never over a file)
// or over the step file itself. False leaves no new file. Laid (where given) tells whether the new
// bytes went under the name, synced or not: false leaves the file there as it was.
bool writeStepFile(int folder, const std::string &target, const QByteArray &bytes, bool over, bool *laid = nullptr)
{
    if (laid)
        *laid = false;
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
    if (laid)
        *laid = true;
    if (syncAt(folder))
        return true;
    if (!over)
        util::FileCalls::unlink(folder, target); // not on disk for sure: no step follows it
    return false;
}

} // namespace

bool writeJournal(int folder, const QString &name, const Journal &journal, bool over, bool *laid)
{
    return writeStepFile(folder, encoded(name), journalBytes(journal), over, laid);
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

namespace {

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

} // namespace

QString markPath(const QDir &dir, const QString &name, util::FileUtils::FamilyStep step)
{
    const unsigned looked = failedLooks;
    const QStringList entries = listedIn(dir);
    if (failedLooks != looked)
        return QString();
    return dir.filePath(freeStepName(entries, name + QLatin1Char('.') + extensionOf(Data), step));
}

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

bool readMark(const QString &path, const QString &step, const QString &name, Mark &mark, bool *unreadable)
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

} // namespace MeasurementSaveRecovery
