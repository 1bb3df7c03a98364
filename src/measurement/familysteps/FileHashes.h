#pragma once

// Files told by their bytes, and the single steps that act only on a file of known bytes. Internal
// to the storage steps; callers use measurement/MeasurementSaveRecovery.h.

#include "measurement/familysteps/StepFiles.h"

#include <QCryptographicHash>

namespace MeasurementSaveRecovery {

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

// One rename within the folder, never over a file, synced: a step whose sync fails is taken back.
bool moveAt(int folder, const QString &from, const QString &to);

// Removes name while it holds a file of these bytes (its identity checked again right before
// the unlink), synced; true once no such file is there.
bool removeOwnAt(int folder, const QString &name, const QByteArray &hash, Hashes &hashes);

QString fileOf(const Journal &journal, int member);

// Whether the new piece of the member is in place (not still under its placing name).
bool freshInPlace(int folder, const Journal &journal, int m, Hashes &hashes);

// Whether the new data file is in place: from there on the new recording is listed and the
// placing only goes forward. A new data file of the older one's bytes (the same upload again)
// is in place only once the older one stepped aside or every new piece went in before it (the
// data file goes last): under its name alone it is still the older recording's.
bool freshDataInPlace(int folder, const Journal &journal, Hashes &hashes);

// Whether a file is at name; a look that fails counts as there and sets hashes.failed.
bool isThereAt(int folder, const QString &name, Hashes &hashes);

} // namespace MeasurementSaveRecovery
