/*
 * Moves, removes and looks for the files of a placing by names relative to an open folder. The
 * journal supplies the names and expected hashes, while the caller's Hashes keeps what was read
 * and carries its failed flag through a run of looks. A false answer can thus mean "no" or "not
 * known", so hashes.failed has to be read before acting on it.
 */
#include "measurement/familysteps/FileHashes.h"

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
    // The way back replaces nothing either, and its own result goes unread: after false the file
    // may be under either name.
    util::FileUtils::renameNoReplaceAt(folder, target, folder, source);
    syncAt(folder);
    return false;
}

bool removeOwnAt(int folder, const QString &name, const QByteArray &hash, Hashes &hashes)
{
    struct stat identity {};
    if (hash.isEmpty())
        return true;
    const QByteArray there = hashes.at(folder, name, &identity);
    if (hashes.failed)
        return false;
    // No file gives an empty hash, which differs from the wanted one: gone and replaced both count
    // as done.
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
    // Another file took the name after the bytes were read: it stays.
    if (now.st_dev != identity.st_dev || now.st_ino != identity.st_ino)
        return true;
    // Synced even when the name was already gone, so that true means a lasting removal.
    return (util::FileCalls::unlink(folder, file) == 0 || errno == ENOENT) && syncAt(folder);
}

QString fileOf(const Journal &journal, int member)
{
    return journal.name + QLatin1Char('.') + extensionOf(member);
}

bool freshInPlace(int folder, const Journal &journal, int m, Hashes &hashes)
{
    return !journal.fresh[size_t(m)].isEmpty() && !hashes.holds(folder, journal.placing[size_t(m)], journal.fresh[size_t(m)])
           && hashes.holds(folder, fileOf(journal, m), journal.fresh[size_t(m)]);
}

bool freshDataInPlace(int folder, const Journal &journal, Hashes &hashes)
{
    if (!freshInPlace(folder, journal, Data, hashes))
        return false;
    // With equal hashes, say H for both, H under the data file's name proves nothing until H is
    // also under the replaced name.
    if (journal.fresh[Data] != journal.older[Data] || hashes.holds(folder, journal.replaced[Data], journal.older[Data]))
        return true;
    for (int m : {Preview, DataIndex, PreviewIndex})
        if (!journal.fresh[size_t(m)].isEmpty() && !freshInPlace(folder, journal, m, hashes))
            return false;
    return true;
}

bool isThereAt(int folder, const QString &name, Hashes &hashes)
{
    struct stat st {};
    if (util::FileCalls::stat(folder, encoded(name), &st) == 0)
        return true;
    // The next line reads errno again, so no call may come between.
    hashes.failed = hashes.failed || errno != ENOENT;
    return errno != ENOENT;
}

} // namespace MeasurementSaveRecovery
