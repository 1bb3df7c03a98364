#include "storage/NameClaims.h"

#include "measurement/MeasurementDataFile.h"
#include "platform/DevicePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <linux/magic.h>
#include <mutex>
#include <sys/vfs.h>

namespace NameClaims {

namespace {

struct State
{
    int saves = 0;     // save claims of the name
    bool other = false; // a claim of any other writer
};

// The new names counted in a folder with a limit; generation changes with every count taken or
// given back there, so that a count read from the disk meanwhile is read again.
struct Room
{
    QHash<QString, int> newNames;
    quint64 generation = 0;
};

std::mutex mutex;
QHash<QString, State> states;
QHash<QString, Room> rooms; // by folder
std::function<void(const QString &)> roomCountObserver;

QString folderOfKey(const QString &key)
{
    return key.left(key.lastIndexOf(QLatin1Char('/')));
}

// FAT keeps one file for names that differ only in letter case: the stick, and any folder whose
// file system says it is FAT (a stick mounted elsewhere, internal storage formatted so).
bool foldsCase(const QString &folder)
{
    const QString stick = QDir::cleanPath(platform::devicePath(QStringLiteral("/media")));
    if (folder == stick || folder.startsWith(stick + QLatin1Char('/')))
        return true;
    struct statfs fs {};
    return ::statfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_type == MSDOS_SUPER_MAGIC;
}

// "X" for any of a recording's four files ("X.dwco.index"; "X.DWCO" too where the folder folds
// case), the name itself for any other file.
QString nameOf(const QString &file, bool fold)
{
    // The longest extension first: "x.dwco.preview.index" is no "x.dwco.preview" file.
    for (const char *extension : {MeasurementDataFile::kPreviewIndexExtension, MeasurementDataFile::kPreviewExtension,
                                  MeasurementDataFile::kDataIndexExtension, MeasurementDataFile::kDataExtension}) {
        const QString tail = QLatin1Char('.') + QLatin1String(extension);
        if (file.size() > tail.size() && file.endsWith(tail, fold ? Qt::CaseInsensitive : Qt::CaseSensitive))
            return file.left(file.size() - tail.size());
    }
    return file;
}

bool mayTake(const State &state, Writer writer)
{
    return writer == Writer::Save ? !state.other : !state.other && state.saves == 0;
}

void forgetIfIdle(QHash<QString, State>::iterator it)
{
    if (it != states.end() && it->saves == 0 && !it->other)
        states.erase(it);
}

} // namespace

Claim &Claim::operator=(Claim &&other) noexcept
{
    if (this != &other) {
        release();
        m_key = std::move(other.m_key);
        m_writer = other.m_writer;
        m_room = other.m_room;
        other.m_key.clear();
        other.m_room = false;
    }
    return *this;
}

void Claim::release()
{
    if (m_key.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = states.find(m_key);
        if (it != states.end()) {
            if (m_writer == Writer::Save)
                --it->saves;
            else
                it->other = false;
            forgetIfIdle(it);
        }
        if (m_room) {
            Room &room = rooms[folderOfKey(m_key)];
            if (--room.newNames[m_key] <= 0)
                room.newNames.remove(m_key);
            ++room.generation;
        }
    }
    m_key.clear();
    m_room = false;
}

QString keyOf(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QDir::cleanPath(info.absolutePath());
    const bool fold = foldsCase(folder);
    const QString name = nameOf(info.fileName(), fold);
    return folder + QLatin1Char('/') + (fold ? name.toCaseFolded() : name);
}

// Takes key under the lock; empty when writer may not have it.
Claim claimKey(Writer writer, const QString &key)
{
    Claim out;
    State &state = states[key];
    if (!mayTake(state, writer)) {
        forgetIfIdle(states.find(key));
        return out;
    }
    if (writer == Writer::Save)
        ++state.saves;
    else
        state.other = true;
    out.m_key = key;
    out.m_writer = writer;
    return out;
}

Claim claim(Writer writer, const QString &path)
{
    const QString key = keyOf(path);
    std::lock_guard<std::mutex> lock(mutex);
    return claimKey(writer, key);
}

Claim claimFree(Writer writer, const std::function<QString(int)> &candidate,
                const std::function<bool(const QString &)> &taken, int limit, QString *chosen)
{
    if (chosen)
        chosen->clear();
    for (int n = 0; n <= limit; ++n) {
        const QString path = candidate(n);
        const QString key = keyOf(path);
        Claim out;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto it = states.constFind(key);
            if (it != states.constEnd() && (it->other || it->saves > 0))
                continue;
            out = claimKey(writer, key);
        }
        // Held before the disk is asked: every writer takes a name only by a claim, so none puts
        // a file at it meanwhile, and a slow disk keeps no other claim waiting.
        if (!out || taken(path))
            continue;
        if (chosen)
            *chosen = path;
        return out;
    }
    return {};
}

bool isHeld(const QString &path)
{
    const QString key = keyOf(path);
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = states.constFind(key);
    return it != states.constEnd() && (it->other || it->saves > 0);
}

bool takeRoom(Claim &claim, int limit, const std::function<QStringList()> &stored)
{
    if (!claim.held())
        return false;
    if (claim.m_room)
        return true;
    const QString folder = folderOfKey(claim.m_key);
    for (;;) {
        QSet<QString> counted;
        quint64 generation = 0;
        std::function<void(const QString &)> observer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            const Room &room = rooms[folder];
            generation = room.generation;
            for (auto it = room.newNames.cbegin(); it != room.newNames.cend(); ++it)
                counted.insert(it.key());
            observer = roomCountObserver;
        }
        // A new name counted before the listing is either still counted or its file is listed.
        for (const QString &path : stored())
            counted.insert(keyOf(path));
        counted.insert(claim.m_key);
        const bool fits = counted.size() <= limit;
        if (observer)
            observer(claim.m_key);
        std::lock_guard<std::mutex> lock(mutex);
        Room &room = rooms[folder];
        if (room.generation != generation)
            continue; // a new name came or went while the disk was read: counted again
        if (!fits)
            return false;
        ++room.newNames[claim.m_key];
        ++room.generation;
        claim.m_room = true;
        return true;
    }
}

bool nameOnDisk(const QString &path)
{
    const QString key = keyOf(path);
    const QString folder = folderOfKey(key);
    const bool fold = foldsCase(folder);
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    return std::any_of(entries.cbegin(), entries.cend(), [&](const QString &entry) {
        const QString name = nameOf(entry, fold);
        return folder + QLatin1Char('/') + (fold ? name.toCaseFolded() : name) == key;
    });
}

void setRoomCountObserver(std::function<void(const QString &key)> observer)
{
    std::lock_guard<std::mutex> lock(mutex);
    roomCountObserver = std::move(observer);
}

} // namespace NameClaims
