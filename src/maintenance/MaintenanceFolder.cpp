#include "maintenance/MaintenanceFolder.h"

#include "Util/Common/FileUtils.h"
#include "platform/DevicePath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace maintenance {

namespace {
const char kFolder[] = "/opt/QOVII_Linux_App/maintenance";
const char kLogoName[] = "logo.png";

// The path with every link and "." resolved; empty when it cannot be resolved.
std::string resolved(const std::string &path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Whether resolved lies below the resolved folder, or is the folder itself when that is allowed.
bool inFolder(const std::string &target, const std::string &folder, bool folderItself)
{
    if (folder.empty() || target.empty())
        return false;
    if (target == folder)
        return folderItself;
    return target.size() > folder.size() + 1 && target.compare(0, folder.size(), folder) == 0
           && target[folder.size()] == '/';
}

// All length bytes at offset, or false (EIO when the file ends before them).
bool readAll(int fd, uint8_t *data, size_t length, uint64_t offset)
{
    const ssize_t n = util::FileUtils::readAt(fd, data, length, offset);
    if (n >= 0 && size_t(n) < length)
        errno = EIO;
    return n >= 0 && size_t(n) == length;
}
} // namespace

std::string maintenanceFolder()
{
    return platform::devicePath(kFolder);
}

bool makeMaintenanceFolder()
{
    return util::FileUtils::makeFolderDurably(maintenanceFolder());
}

std::string logoFilePath()
{
    return maintenancePath(kLogoName);
}

bool isAllowedFileName(const std::string &name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos)
        return false;
    if (name.find("bin") != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        if (name.compare(start, slash - start, "..") == 0)
            return false;
        start = slash + 1;
    }
    return true;
}

std::string maintenancePath(const std::string &name)
{
    std::string path = maintenanceFolder();
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + name;
}

bool staysInMaintenanceFolder(const std::string &path)
{
    return inFolder(resolved(path), resolved(maintenanceFolder()), false);
}

// --- OpenFile ----------------------------------------------------------------------------------

OpenFile::OpenFile(int directory, int file, std::string name)
    : m_directory(directory)
    , m_file(file)
    , m_name(std::move(name))
{
}

OpenFile::~OpenFile()
{
    dropUpload();
    ::close(m_file);
    ::close(m_directory);
}

std::unique_ptr<OpenFile> OpenFile::open(const std::string &path, Result *result)
{
    *result = Result::Refused;
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const size_t slash = name.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
    name = name.substr(slash == std::string::npos ? 0 : slash + 1);

    // The folder that holds the file is opened first and checked where it really is; the file
    // is then taken from it by name without following a link.
    const int directory = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            *result = Result::NotFound;
        return nullptr;
    }
    if (!inFolder(util::FileUtils::descriptorPath(directory), resolved(maintenanceFolder()), true)) {
        ::close(directory);
        errno = EACCES;
        return nullptr;
    }
    const int file = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // Only a regular file: a folder has no bytes to read or replace and is no file of that name.
    if (file < 0 || ::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = file < 0 ? errno : ENOENT;
        if (file >= 0)
            ::close(file);
        ::close(directory);
        if (error == ENOENT)
            *result = Result::NotFound;
        errno = error;
        return nullptr;
    }
    // The folder itself ("sub/.." is refused by name, "." lands here) is no file of it.
    if (!inFolder(util::FileUtils::descriptorPath(file), resolved(maintenanceFolder()), false)) {
        ::close(file);
        ::close(directory);
        errno = EACCES;
        return nullptr;
    }
    ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
    *result = Result::Opened;
    return std::unique_ptr<OpenFile>(new OpenFile(directory, file, name));
}

uint64_t OpenFile::size() const
{
    struct stat st {};
    return ::fstat(m_upload.active() ? m_upload.descriptor() : m_file, &st) == 0 ? uint64_t(st.st_size) : 0;
}

bool OpenFile::read(uint64_t offset, uint8_t *data, size_t length) const
{
    return readAll(m_upload.active() ? m_upload.descriptor() : m_file, data, length, offset);
}

bool OpenFile::write(uint64_t offset, const uint8_t *data, size_t length)
{
    if (!m_upload.active() && !startUpload(offset != 0))
        return false;
    if (util::FileUtils::writeAt(m_upload.descriptor(), offset, data, length))
        return true;
    const int error = errno;
    dropUpload();
    errno = error;
    return false;
}

bool OpenFile::startUpload(bool copyFile)
{
    struct stat st {};
    if (::fstat(m_file, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // The file's permissions, whatever the umask.
    if (!m_upload.start(m_directory, m_name, int(st.st_mode & 07777)))
        return false;
    if (!copyFile)
        return true;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kMaxFragmentLength]);
    for (uint64_t offset = 0;;) {
        const ssize_t n = ::pread(m_file, buffer.get(), kMaxFragmentLength, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return true;
        if (n < 0 || !util::FileUtils::writeAt(m_upload.descriptor(), offset, buffer.get(), size_t(n))) {
            const int error = errno;
            dropUpload();
            errno = error;
            return false;
        }
        offset += uint64_t(n);
    }
}

bool OpenFile::finish()
{
    if (!m_upload.active())
        return true;
    // A folder moved out of the maintenance folder meanwhile takes no upload.
    const int file = m_upload.commit([this] {
        return inFolder(util::FileUtils::descriptorPath(m_directory), resolved(maintenanceFolder()), true);
    });
    if (file < 0)
        return false;
    // Reads see the new content from now on.
    ::close(m_file);
    m_file = file;
    // In place, but a power cut may still take it back (its folder's sync failed): a failure.
    if (!m_upload.committedDurably()) {
        errno = EIO;
        return false;
    }
    return true;
}

void OpenFile::dropUpload()
{
    m_upload.drop();
}

} // namespace maintenance
