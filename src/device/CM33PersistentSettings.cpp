#include "device/CM33PersistentSettings.h"
#include "Util/Common/FileUtils.h"

#include "platform/DevicePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr std::array<quint16, CM33PersistentSettings::kWordCount> kDefaults = {
    512, 1024, 2560, 8200, 5600, 7380, 5400, 1, 100, 950, 950};
} // namespace

CM33PersistentSettings::CM33PersistentSettings(QObject *parent)
    : QObject(parent)
{
    load();
}

QString CM33PersistentSettings::filePath()
{
    return platform::devicePath(QStringLiteral("/cm33_fw/cm33_persistent_data.bin"));
}

quint16 CM33PersistentSettings::defaultWord(int index)
{
    return (index >= 0 && index < kWordCount) ? kDefaults[index] : 0;
}

quint16 CM33PersistentSettings::word(int index) const
{
    QMutexLocker locker(&m_mutex);
    return wordLocked(index);
}

void CM33PersistentSettings::setWord(int index, quint16 value)
{
    QMutexLocker locker(&m_mutex);
    if (wordLocked(index) == value)
        return;
    putWordLocked(index, value);
    writeLocked(); // a failed write keeps the new value in memory; the file keeps its old one
}

quint16 CM33PersistentSettings::wordLocked(int index) const
{
    return quint16(m_block[2 * index] | (m_block[2 * index + 1] << 8));
}

void CM33PersistentSettings::putWordLocked(int index, quint16 value)
{
    m_block[2 * index] = std::uint8_t(value & 0xFF);
    m_block[2 * index + 1] = std::uint8_t(value >> 8);
}

void CM33PersistentSettings::load()
{
    QMutexLocker locker(&m_mutex);
    m_block.fill(0);
    for (int i = 0; i < kWordCount; ++i)
        putWordLocked(i, kDefaults[i]);

    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        writeLocked();
        return;
    }
    const QByteArray content = file.read(kFileSize);
    file.close();

    // Only whole words come from the file; a word cut off by a short file keeps its default.
    const int n = content.size();
    for (int i = 0; i < n; ++i) {
        const int w = i / 2;
        if (w < kWordCount && 2 * w + 1 >= n)
            continue;
        m_block[i] = std::uint8_t(content[i]);
    }

    bool rewrite = n != kFileSize; // a short file is brought back to its full length
    for (int i : {9, 10}) {
        if (!isSyncWord(wordLocked(i))) {
            putWordLocked(i, kSyncWordDefault);
            rewrite = true;
        }
    }
    if (rewrite)
        writeLocked();
}

bool CM33PersistentSettings::writeLocked()
{
    // Written beside the old file (a temporary of the form the start removes) and renamed over
    // it, so a crash or power loss leaves either the old or the new block, never a torn one. The
    // folder, made here first on a fresh device, is synced into its parent before anything rests
    // on it.
    const QByteArray target = QFile::encodeName(filePath());
    if (!util::FileUtils::makeFolderDurably(util::FileUtils::parentPath(target.toStdString())))
        return false;
    return util::FileUtils::writeFile(target.toStdString(), m_block.data(), kFileSize);
}
