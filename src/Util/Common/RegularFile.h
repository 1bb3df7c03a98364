#pragma once

#include "Util/Common/FileUtils.h"

#include <QFile>

#include <unistd.h>

namespace util {

// Opens file at path for reading when it is a regular file, not through a link at its last name
// (see FileUtils::openRegularFile): a pipe, socket, device or link under the name a stick gives
// fails at once rather than waiting for a writer or reading elsewhere.
inline bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode = QIODevice::ReadOnly)
{
    const int fd = FileUtils::openRegularFile(QFile::encodeName(path).toStdString());
    if (fd < 0)
        return false;
    if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

} // namespace util
