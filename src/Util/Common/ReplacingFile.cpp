/*
 * Builds new content in a temporary and puts it in the target's place with one rename. open() sets
 * the descriptor, both names and the byte count, write() appends at that count and remembers a
 * failure, and both commits run through finish(), which flushes, closes, compares on request and
 * renames. A non-empty m_temporary marks a file that still has to go; finish() and drop() clear
 * it, so the destructor then finds nothing to remove.
 */
#include "Util/Common/ReplacingFile.h"

#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>

namespace util {

bool ReplacingFile::open(const QString &path)
{
    drop();
    const std::string target = QFile::encodeName(path).toStdString();
    // The name is new to this process; one a cut left under an earlier process of the same id
    // is passed by.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = FileUtils::temporaryName(target);
        // O_EXCL refuses a name that exists, even as a link, so no other file is written to.
        m_fd = FileCalls::open(AT_FDCWD, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temporary = temporary;
            m_target = target;
            m_written = 0;
            m_failed = false;
            return true;
        }
        // Only a taken name is worth another try; other errors would come back under the next name
        // too.
        if (errno != EEXIST)
            break;
    }
    return false;
}

bool ReplacingFile::write(const char *data, qint64 size)
{
    // A failure sticks until the next open(): later writes return false even when their own bytes
    // went out.
    if (m_fd < 0 || size < 0
        || !FileUtils::writeAt(m_fd, m_written, reinterpret_cast<const uint8_t *>(data), size_t(size)))
        m_failed = true;
    else
        m_written += uint64_t(size);
    return !m_failed;
}

bool ReplacingFile::commit()
{
    return finish(nullptr);
}

bool ReplacingFile::commitReadingBack(const QByteArray &bytes)
{
    return finish(&bytes);
}

bool ReplacingFile::finish(const QByteArray *readBack)
{
    if (m_fd < 0)
        return false;
    bool ok = !m_failed && FileUtils::syncFile(m_fd);
    // close() stands before ok so that the descriptor is closed after a failed flush too.
    ok = FileCalls::close(m_fd) == 0 && ok;
    m_fd = -1;
    // The comparison comes before the rename, while the old file is still in place.
    ok = ok && (!readBack || readsBack(*readBack)) && FileUtils::renameDurably(m_temporary, m_target);
    if (!ok)
        FileCalls::unlink(AT_FDCWD, m_temporary);
    m_temporary.clear();
    return ok;
}

bool ReplacingFile::readsBack(const QByteArray &bytes) const
{
    if (m_written != uint64_t(bytes.size()))
        return false;
    const int fd = FileCalls::open(AT_FDCWD, m_temporary, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // One byte more than was written: a longer file is no match either.
    QByteArray read(bytes.size() + 1, Qt::Uninitialized);
    const ssize_t n = FileUtils::readAt(fd, reinterpret_cast<uint8_t *>(read.data()), size_t(read.size()), 0);
    FileCalls::close(fd);
    return n == bytes.size() && read.left(int(n)) == bytes;
}

void ReplacingFile::drop()
{
    if (m_temporary.empty())
        return;
    if (m_fd >= 0)
        FileCalls::close(m_fd);
    m_fd = -1;
    FileCalls::unlink(AT_FDCWD, m_temporary);
    m_temporary.clear();
}

} // namespace util
