#include "storage/NameClaims.h"

#include "measurement/MeasurementDataFile.h"
#include "platform/DevicePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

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

std::mutex mutex;
QHash<QString, State> states;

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

// "X" for any of a recording's four files ("X.dwco.index"), the name itself for any other file.
QString nameOf(const QString &file)
{
    // The longest extension first: "x.dwco.preview.index" is no "x.dwco.preview" file.
    for (const char *extension : {MeasurementDataFile::kPreviewIndexExtension, MeasurementDataFile::kPreviewExtension,
                                  MeasurementDataFile::kDataIndexExtension, MeasurementDataFile::kDataExtension}) {
        const QString tail = QLatin1Char('.') + QLatin1String(extension);
        if (file.size() > tail.size() && file.endsWith(tail))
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
        other.m_key.clear();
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
    }
    m_key.clear();
}

QString keyOf(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QDir::cleanPath(info.absolutePath());
    const QString name = nameOf(info.fileName());
    return folder + QLatin1Char('/') + (foldsCase(folder) ? name.toCaseFolded() : name);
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
        // The look at the disk stays inside the lock: a writer takes a name only by a claim, so
        // a name free on disk and unclaimed here stays free until this claim holds it.
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = states.constFind(key);
        if ((it != states.constEnd() && (it->other || it->saves > 0)) || taken(path))
            continue;
        Claim out = claimKey(writer, key);
        if (out && chosen)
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

} // namespace NameClaims
