#include "Util/Common/FileUtils.h"

#include "Util/Common/FileCalls.h"

#include "Util/Common/FileNames.h"
#include "Util/Common/StringUtils.h"

#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace util {
namespace FileUtils {

namespace {

constexpr mode_t DIRECTORY_MODE = 0770;
constexpr size_t COPY_CHUNK = 64 * 1024;

// Numbers the temporaries of this process: with its id they make a name no other write uses.
std::string uniqueSuffix()
{
    static std::atomic<unsigned> counter{0};
    return std::to_string(getpid()) + "_" + std::to_string(counter++);
}

std::string joined(const std::string &directory, const std::string &name)
{
    return StringUtils::endsWith(directory, "/") ? directory + name : directory + "/" + name;
}

std::string withSlash(const std::string &directory)
{
    return StringUtils::endsWith(directory, "/") ? directory : directory + "/";
}

std::string withoutTrailingSlashes(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

bool isLink(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class Fd
{
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const uint8_t *data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace

ssize_t readAt(int fd, uint8_t *data, size_t length, uint64_t offset)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = FileCalls::pread(fd, data + done, length - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

bool writeAt(int fd, uint64_t offset, const uint8_t *data, size_t length)
{
    while (length > 0) {
        const ssize_t n = FileCalls::pwrite(fd, data, length, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

namespace {

std::mutex syncObserverMutex;
std::function<void(const std::string &)> syncObserver;

void tellSyncObserver(const std::function<std::string()> &path)
{
    // Called outside the lock: an observer that holds one thread's sync must not hold another's.
    std::function<void(const std::string &)> observer;
    {
        std::lock_guard<std::mutex> lock(syncObserverMutex);
        observer = syncObserver;
    }
    if (observer)
        observer(path());
}

std::mutex stepHookMutex;
std::function<int(const char *, const std::string &)> stepHook;
std::atomic<bool> stepHookSet{false};

// stepFault with the name made only when a hook asks for it.
int stepFaultAt(const char *step, const std::function<std::string()> &name)
{
    if (!stepHookSet.load())
        return 0;
    std::function<int(const char *, const std::string &)> hook;
    {
        std::lock_guard<std::mutex> lock(stepHookMutex);
        hook = stepHook;
    }
    return hook ? hook(step, name()) : 0;
}

// Produces the new content of a file by calling fill with an open descriptor. A missing or
// regular file, and a symbolic link, is replaced through a temporary file in the same folder,
// flushed to disk before the rename, so that a failure leaves the old content (and no partial
// file) behind; a link at the name is replaced, never followed out of its folder. Devices and
// pipes are written in place.
template<typename Fill>
bool replaceContent(const std::string &path, Fill fill, int mode = -1)
{
    struct stat st {};
    const bool present = lstat(path.c_str(), &st) == 0;
    if (present && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!fd.valid() || !fill(fd.get()))
            return false;
        return fd.close();
    }

    // Through the file calls: a test sees, fails and cuts each of them.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temporaryName(path);
        fd = FileCalls::open(AT_FDCWD, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode >= 0 ? mode_t(mode) : 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    if (mode >= 0)
        fchmod(fd, mode_t(mode)); // exactly this mode, whatever the umask or the old file
    else if (present && S_ISREG(st.st_mode))
        fchmod(fd, st.st_mode & 07777); // keep the old file's permissions
    bool ok = fill(fd) && syncFile(fd);
    ok = FileCalls::close(fd) == 0 && ok && renameDurably(temp, path);
    if (!ok)
        FileCalls::unlink(AT_FDCWD, temp);
    return ok;
}

bool writeWhole(const std::string &path, const uint8_t *bytes, size_t length, int mode = -1)
{
    return replaceContent(path, [bytes, length](int fd) { return writeAt(fd, 0, bytes, length); }, mode);
}

// Reads up to a chunk; -1 on an error.
ssize_t readChunk(int fd, uint8_t *chunk)
{
    for (;;) {
        const ssize_t n = ::read(fd, chunk, COPY_CHUNK);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// Copies what is left to read of in to out.
bool copyBytes(int in, int out)
{
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[COPY_CHUNK]);
    for (;;) {
        const ssize_t n = readChunk(in, chunk.get());
        if (n <= 0)
            return n == 0;
        if (!writeAll(out, chunk.get(), size_t(n)))
            return false;
    }
}

// Copies the bytes of a regular file; the target is replaced only once the copy is complete.
bool copyFileContent(const std::string &source, const std::string &target)
{
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid())
        return false;
    return replaceContent(target, [&in](int out) { return copyBytes(in.get(), out); });
}

// Recreates a symbolic link with the same target text.
bool copyLink(const std::string &source, const std::string &target)
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = readlink(source.c_str(), &buffer[0], buffer.size());
    if (n < 0 || size_t(n) >= buffer.size())
        return false;
    buffer.resize(size_t(n));
    if (isLink(target) || isFile(target))
        ::unlink(target.c_str());
    return symlink(buffer.c_str(), target.c_str()) == 0;
}

// All entry names except "." and ".."; false when the directory cannot be opened.
bool entries(const std::string &directory, std::vector<std::string> &names)
{
    DIR *dir = opendir(directory.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return true;
}

// The file target of a copy or move: the destination, or the source's name inside it when the
// destination is a directory. Creates the target's parent folders.
bool prepareFileTarget(const std::string &source, const std::string &destination,
                       std::string &target)
{
    target = isDirectory(destination) ? joined(destination, lastPathElement(source)) : destination;
    if (!exists(target)) {
        const std::string parent = parentPath(target);
        if (!parent.empty() && !makeDirs(parent))
            return false;
    }
    return true;
}

std::string canonical(const std::string &path)
{
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string out(resolved);
    free(resolved);
    return out;
}

// True when the directory target lies inside (or is) the source tree: copying would then feed
// on its own output.
bool targetInsideSource(const std::string &sourceDirectory, const std::string &targetDirectory)
{
    const std::string source = canonical(sourceDirectory);
    std::string existing = targetDirectory;
    while (!existing.empty() && !isDirectory(existing))
        existing = parentPath(existing);
    if (existing.empty())
        existing = StringUtils::startsWith(targetDirectory, "/") ? "/" : ".";
    const std::string target = canonical(existing);
    if (source.empty() || target.empty())
        return false;
    return target == source || StringUtils::startsWith(target, withSlash(source));
}

// The directory target of a copy or move, created with its parents.
bool prepareDirectoryTarget(const std::string &source, const std::string &destination,
                            std::string &target)
{
    target = withSlash(destination);
    if (isDirectory(destination))
        target += lastPathElement(source);
    if (targetInsideSource(source, target))
        return false;
    return makeDirs(target);
}

bool copyEntry(const std::string &source, const std::string &destination, bool topLevel);

bool copyDirectory(const std::string &source, const std::string &destination)
{
    std::string target;
    const std::string wanted =
            isDirectory(destination) ? withSlash(destination) + lastPathElement(source) : destination;
    const bool existed = isDirectory(wanted);
    if (!prepareDirectoryTarget(source, destination, target))
        return false;
    std::vector<std::string> names;
    bool ok = entries(source, names);
    const std::string from = withSlash(source);
    for (size_t i = 0; ok && i < names.size(); ++i)
        ok = copyEntry(from + names[i], target, false);
    // A tree made here and left half-copied goes again; a folder that was there stays.
    if (!ok && !existed)
        remove(target);
    return ok;
}

bool copyEntry(const std::string &source, const std::string &destination, bool topLevel)
{
    // Inside a tree every link is copied as a link; at the top a link to a regular file gives
    // the file's content.
    if (isLink(source) && !(topLevel && isFile(source))) {
        std::string target;
        if (!prepareFileTarget(source, destination, target))
            return false;
        return copyLink(source, target);
    }
    if (isFile(source)) {
        std::string target;
        if (!prepareFileTarget(source, destination, target))
            return false;
        return copyFileContent(source, target);
    }
    if (isDirectory(source) && !isFile(destination))
        return copyDirectory(source, destination);
    return false;
}

} // namespace

bool isFile(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int openRegularFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        const int error = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool isDirectory(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

uint64_t fileSize(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return uint64_t(st.st_size);
}

int64_t changeTime(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0;
    // Both parts in milliseconds.
    return int64_t(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000;
}

size_t readRange(const std::string &path, uint64_t offset, uint8_t *&buffer, size_t length)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return 0;
    if (buffer == nullptr)
        buffer = new uint8_t[length](); // zeros beyond what the file gives
    const ssize_t n = readAt(fd.get(), buffer, length, offset);
    return n < 0 ? 0 : size_t(n);
}

size_t readAll(const std::string &path, uint8_t *&buffer, size_t capacity)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return 0;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        return 0;
    size_t room = capacity;
    if (buffer == nullptr) {
        room = size_t(st.st_size);
        buffer = new uint8_t[room]();
    }
    const ssize_t n = readAt(fd.get(), buffer, room, 0);
    return n < 0 ? 0 : size_t(n);
}

std::string readText(const std::string &path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::string();
    std::string text;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(chunk, size_t(n));
    }
    return text;
}

bool writeText(const std::string &path, const std::string &text)
{
    return writeWhole(path, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

bool writeFile(const std::string &path, const uint8_t *bytes, size_t length, int mode)
{
    if (bytes == nullptr && length > 0)
        return false;
    return writeWhole(path, bytes, length, mode);
}

bool writeFileAt(const std::string &path, uint64_t offset, const uint8_t *bytes, size_t length)
{
    if (bytes == nullptr && length > 0)
        return false;
    // A link at the name is not followed: it could lead anywhere.
    Fd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() && writeAt(fd.get(), offset, bytes, length) && fd.close();
}

bool syncFile(int fd)
{
    if (fd < 0)
        return false;
    if (const int fault = stepFaultAt("fsync", [fd] { return descriptorPath(fd); })) {
        errno = fault;
        return false;
    }
    if (FileCalls::fsync(fd) != 0)
        return false;
    tellSyncObserver([fd] { return descriptorPath(fd); });
    return true;
}

std::string descriptorPath(int fd)
{
    return FileCalls::pathOf(fd);
}

FolderUpload::FolderUpload() = default;

FolderUpload::~FolderUpload()
{
    drop();
}

FolderUpload::FolderUpload(FolderUpload &&other) noexcept
{
    *this = std::move(other);
}

FolderUpload &FolderUpload::operator=(FolderUpload &&other) noexcept
{
    if (this != &other) {
        drop();
        m_folder = other.m_folder;
        m_fd = other.m_fd;
        m_synced = other.m_synced;
        m_committedDurably = other.m_committedDurably;
        m_name = std::move(other.m_name);
        m_temporary = std::move(other.m_temporary);
        m_appended = other.m_appended;
        m_sent = std::move(other.m_sent);
        other.m_folder = -1;
        other.m_fd = -1;
        other.m_synced = false;
        other.m_temporary.clear();
        other.m_appended = 0;
    }
    return *this;
}

namespace {
// Whether name in the open folder is the open file fd (same device and inode), not a link.
bool nameHolds(int folder, const std::string &name, int fd)
{
    struct stat atName {};
    struct stat opened {};
    return FileCalls::stat(folder, name, &atName) == 0 && FileCalls::fstat(fd, &opened) == 0
           && atName.st_dev == opened.st_dev && atName.st_ino == opened.st_ino;
}
} // namespace

bool FolderUpload::start(int folder, const std::string &name, int mode)
{
    drop();
    if (mode < 0) {
        struct stat st {};
        const bool replaces = FileCalls::stat(folder, name, &st) == 0
                              && S_ISREG(st.st_mode);
        mode = replaces ? int(st.st_mode & 07777) : -1;
    }
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = uploadName(name);
        m_fd = FileCalls::open(folder, m_temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               mode >= 0 ? mode_t(mode) : mode_t(0666));
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_temporary.clear();
        return false;
    }
    if (mode >= 0)
        ::fchmod(m_fd, mode_t(mode)); // exactly this mode, whatever the umask
    m_folder = folder;
    m_name = name;
    m_synced = false;
    m_appended = 0;
    m_sent = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    return true;
}

bool FolderUpload::append(const uint8_t *data, size_t length)
{
    if (m_fd < 0 || m_synced || !m_sent) {
        errno = EBADF;
        return false;
    }
    if (!writeAt(m_fd, m_appended, data, length)) {
        m_sent.reset(); // the file no longer follows what was sent
        if (errno == 0)
            errno = EIO;
        return false;
    }
    m_sent->addData(reinterpret_cast<const char *>(data), int(length));
    m_appended += length;
    return true;
}

std::string FolderUpload::sentHash() const
{
    if (!m_sent)
        return std::string();
    const QByteArray hash = m_sent->result();
    return std::string(hash.constData(), size_t(hash.size()));
}

bool FolderUpload::finish()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (m_synced)
        return true;
    // The writer closed first (a read through it, or before its close, may answer other bytes
    // on some file systems), then the same file opened read-only: device and inode checked.
    struct stat written {};
    if (!syncFile(m_fd) || FileCalls::fstat(m_fd, &written) != 0) {
        const int error = errno;
        drop();
        errno = error;
        return false;
    }
    const bool closed = FileCalls::close(m_fd) == 0;
    int error = errno;
    m_fd = -1;
    const int readOnly = closed ? FileCalls::open(m_folder, m_temporary, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)
                               : -1;
    struct stat opened {};
    if (readOnly >= 0
        && (FileCalls::fstat(readOnly, &opened) != 0 || opened.st_dev != written.st_dev
            || opened.st_ino != written.st_ino)) {
        FileCalls::close(readOnly);
        error = ENOENT; // another file at its name: never this upload's to remove
    } else if (readOnly >= 0) {
        m_fd = readOnly;
    } else if (closed) {
        error = errno;
    }
    if (m_fd < 0) {
        // Dropped: the name removed only while it still holds this upload's file.
        struct stat atName {};
        if (FileCalls::stat(m_folder, m_temporary, &atName) == 0 && atName.st_dev == written.st_dev
            && atName.st_ino == written.st_ino)
            FileCalls::unlink(m_folder, m_temporary);
        keep();
        errno = error;
        return false;
    }
    m_synced = true;
    return true;
}

bool FolderUpload::renameTo(const std::string &temporary)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (!nameHolds(m_folder, m_temporary, m_fd)) {
        errno = ENOENT;
        return false;
    }
    if (const int fault = stepFault("renameat", temporary)) {
        errno = fault;
        return false;
    }
    if (const int error = renameNoReplaceAt(m_folder, m_temporary, m_folder, temporary)) {
        errno = error;
        return false;
    }
    m_temporary = temporary;
    return true;
}

int FolderUpload::commit(const std::function<bool()> &folderInPlace, bool syncFolder)
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    // The sync may take long: where the folder lies is asked after it, right before the rename.
    bool ok = m_synced || syncFile(m_fd);
    if (ok && folderInPlace && !folderInPlace()) {
        ok = false;
        errno = EACCES;
    }
    if (ok && !nameHolds(m_folder, m_temporary, m_fd)) {
        ok = false; // its temporary is no longer this upload's file
        errno = ENOENT;
    }
    if (ok) {
        if (const int fault = stepFault("renameat", m_name)) {
            ok = false;
            errno = fault;
        }
    }
    m_committedDurably = false;
    if (!ok || FileCalls::rename(m_folder, m_temporary, m_folder, m_name) != 0) {
        const int error = errno;
        drop();
        errno = error;
        return -1;
    }
    // The rename survives a power cut only once the folder is synced. A failed sync is not tried
    // again: after an error the kernel may have dropped what it could not write, and a second
    // sync would answer for less than the first.
    m_committedDurably = !syncFolder || FileCalls::fsync(m_folder) == 0;
    if (syncFolder && m_committedDurably)
        tellSyncObserver([this] { return descriptorPath(m_folder); });
    const int fd = m_fd;
    m_fd = -1;
    m_folder = -1;
    m_synced = false;
    m_temporary.clear();
    return fd;
}

void FolderUpload::keep()
{
    if (m_fd >= 0)
        FileCalls::close(m_fd);
    m_fd = -1;
    m_folder = -1;
    m_synced = false;
    m_temporary.clear();
    m_appended = 0;
    m_sent.reset();
}

void FolderUpload::drop()
{
    if (m_fd < 0)
        return;
    // The name is removed only while it still holds this upload's file, checked right before.
    if (nameHolds(m_folder, m_temporary, m_fd))
        FileCalls::unlink(m_folder, m_temporary);
    FileCalls::close(m_fd);
    m_fd = -1;
    m_folder = -1;
    m_synced = false;
    m_temporary.clear();
    m_appended = 0;
    m_sent.reset();
}

bool syncFolder(const std::string &directory)
{
    if (const int fault = stepFault("fsync", directory)) {
        errno = fault;
        return false;
    }
    const int fd = FileCalls::open(AT_FDCWD, directory.empty() ? "." : directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (FileCalls::fsync(fd) != 0) {
        FileCalls::close(fd);
        return false;
    }
    tellSyncObserver([&directory] { return directory; });
    return FileCalls::close(fd) == 0;
}

bool renameDurably(const std::string &from, const std::string &to)
{
    if (FileCalls::rename(AT_FDCWD, from, AT_FDCWD, to) != 0)
        return false;
    // Done either way: a folder that cannot be synced takes nothing back.
    const std::string folder = parentPath(to);
    syncFolder(folder.empty() && StringUtils::startsWith(to, "/") ? std::string("/") : folder);
    return true;
}

int makeFolderAt(int folder, const std::string &name)
{
    struct stat st {};
    if (FileCalls::stat(folder, name, &st, 0) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    if (FileCalls::mkdir(folder, name, DIRECTORY_MODE) != 0) {
        const int error = errno;
        // Made meanwhile by another writer, which syncs it as this one would.
        return error == EEXIST && FileCalls::stat(folder, name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? 0 : error;
    }
    // Nothing may rest on the new folder before its name is durable in the parent.
    const int fault = stepFaultAt("fsync", [&] { return FileCalls::pathOf(folder); });
    errno = fault;
    if (fault == 0 && (FileCalls::fsync(folder) == 0 || FileCalls::fsync(folder) == 0))
        return 0;
    const int error = errno ? errno : EIO;
    // Taken back, so that the next try makes it again and syncs.
    FileCalls::unlink(folder, name, AT_REMOVEDIR);
    return error;
}

bool makeFolderDurably(const std::string &path)
{
    const std::string folder = withoutTrailingSlashes(path);
    if (folder.empty()) {
        errno = ENOENT;
        return path == "/";
    }
    struct stat st {};
    if (FileCalls::stat(AT_FDCWD, folder, &st, 0) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT)
        return false;
    const size_t slash = folder.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    if (parent != "." && parent != "/" && !makeFolderDurably(parent))
        return false;
    const int fd = FileCalls::open(AT_FDCWD, parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int error = makeFolderAt(fd, folder.substr(slash + 1));
    FileCalls::close(fd);
    errno = error;
    return error == 0;
}

namespace {

bool refusesTheFlag(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Whether two names differ only in letter case (on FAT: one name).
bool sameLetters(const std::string &a, const std::string &b)
{
    const std::string x = lastPathElement(a);
    const std::string y = lastPathElement(b);
    return x.size() == y.size()
           && std::equal(x.begin(), x.end(), y.begin(), [](char c, char d) { return std::tolower(c) == std::tolower(d); });
}

} // namespace

namespace {
// The longest name (in bytes) the file system of name's folder takes; 0 when it cannot be told.
size_t longestName(int folder, const std::string &name)
{
    const size_t slash = name.rfind('/');
    long longest = -1;
    if (slash == std::string::npos && folder != AT_FDCWD) {
        longest = ::fpathconf(folder, _PC_NAME_MAX);
    } else {
        const std::string parent = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : name.substr(0, slash);
        longest = folder == AT_FDCWD || parent.front() == '/' ? ::pathconf(parent.c_str(), _PC_NAME_MAX) : -1;
    }
    return longest > 0 ? size_t(longest) : 0;
}

// Whether the last element of name is within the longest name its folder's file system takes
// (as far as that can be told: an unknown limit is no limit).
bool nameFits(int folder, const std::string &name)
{
    const size_t longest = longestName(folder, name);
    return longest == 0 || lastPathElement(name).size() <= longest;
}

// Removes the empty file a probe made at name, only while the name still holds it.
void removeProbe(int folder, const std::string &name, const struct stat &made)
{
    struct stat st {};
    if (made.st_ino != 0 && FileCalls::stat(folder, name, &st) == 0 && st.st_dev == made.st_dev
        && st.st_ino == made.st_ino && S_ISREG(st.st_mode) && st.st_size == 0)
        FileCalls::unlink(folder, name);
}

// Syncs the folder that holds name (relative to folder), twice if need be: 0, or the errno.
int syncFolderOf(int folder, const std::string &name)
{
    const size_t slash = name.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : name.substr(0, slash);
    const int fault = stepFaultAt("fsync", [&] {
        return folder == AT_FDCWD ? parent : FileCalls::pathOf(folder) + (parent == "." ? std::string() : "/" + parent);
    });
    if (fault != 0)
        return fault;
    const int fd = FileCalls::open(folder, parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = FileCalls::fsync(fd) == 0 || FileCalls::fsync(fd) == 0 ? 0 : errno ? errno : EIO;
    if (FileCalls::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// Whether the file system makes a file of the name (before a plain rename onto it, which on a FAT
// stick through FUSE lets go of the old name before it refuses a name outside ASCII): 0, or the
// errno it refused with. The file it makes is an upload temporary that holds the whole name
// (hidden, this call's only, removed by a start's cleanup where a cut leaves it) and goes at once;
// where that would be too long, the name itself, left made for the rename to go over: *left is
// then that file's status (st_ino 0: nothing left).
int probeName(int folder, const std::string &name, struct stat *left)
{
    *left = {};
    const std::string upload = uploadName(name);
    const size_t longest = longestName(folder, name);
    const bool exact = lastPathElement(upload).size() > (longest > 0 ? longest : 255);
    const std::string &probe = exact ? name : upload;
    const int fd = FileCalls::open(folder, probe, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    struct stat made {};
    int error = FileCalls::fstat(fd, &made) == 0 ? 0 : errno;
    if (FileCalls::close(fd) != 0 && error == 0)
        error = errno;
    if (!exact) {
        // No other writer uses that name: it is this call's file.
        if (FileCalls::unlink(folder, probe) != 0 && error == 0)
            error = errno;
    } else if (error != 0) {
        removeProbe(folder, name, made);
    } else {
        *left = made;
    }
    return error;
}
} // namespace

int renameNoReplaceAt(int fromFolder, const std::string &from, int toFolder, const std::string &to)
{
    if (FileCalls::rename(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EEXIST && !refusesTheFlag(errno))
        return errno;
    struct stat source {};
    if (FileCalls::stat(fromFolder, from, &source) != 0)
        return errno;
    struct stat target {};
    if (FileCalls::stat(toFolder, to, &target) == 0) {
        // Both names on one file: a cut between the link and the removal below (not one name
        // in two letter cases, nor a folder), also where the stick was written by a system
        // without the flag. The removal finishes the rename.
        if (S_ISREG(source.st_mode) && source.st_dev == target.st_dev && source.st_ino == target.st_ino
            && source.st_nlink >= 2 && !sameLetters(from, to))
            return FileCalls::unlink(fromFolder, from) == 0 || errno == ENOENT ? 0 : errno;
        return EEXIST;
    }
    if (errno != ENOENT)
        return errno;
    if (!S_ISDIR(source.st_mode)) {
        // A hard link is never made over a file: it fails on a taken name. The new name is made
        // durable before the old one goes: a file system that keeps no order among unsynced
        // changes (one through FUSE) might keep the removal and lose the link, and the file.
        if (FileCalls::link(fromFolder, from, toFolder, to) == 0) {
            int error = syncFolderOf(toFolder, to);
            if (error == 0) {
                if (FileCalls::unlink(fromFolder, from) == 0)
                    return 0;
                error = errno;
            }
            FileCalls::unlink(toFolder, to); // the file keeps its one name
            return error;
        }
        if (errno == EEXIST)
            return EEXIST;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
            return errno;
    }
    // Neither the flag nor hard links (FAT): the name was free a moment ago. The caller holds the
    // name's claim, so none of the program's writers takes it meanwhile.
    if (FileCalls::stat(toFolder, to, &target) == 0)
        return EEXIST;
    // A FAT stick through FUSE refuses a name it does not take (too long, outside ASCII) only
    // after it has let go of the old one, and the file is lost: such a name is refused before.
    if (!nameFits(toFolder, to))
        return ENAMETOOLONG;
    struct stat left {};
    if (const int error = probeName(toFolder, to, &left))
        return error;
    if (S_ISDIR(source.st_mode)) {
        removeProbe(toFolder, to, left); // a folder goes over no file
        left = {};
    }
    // Right before the rename the name holds nothing, or the probe it goes over: never a file that
    // came meanwhile.
    const bool there = FileCalls::stat(toFolder, to, &target) == 0;
    if (left.st_ino == 0 ? there : !there || target.st_dev != left.st_dev || target.st_ino != left.st_ino)
        return there ? EEXIST : errno;
    if (FileCalls::rename(fromFolder, from, toFolder, to) == 0)
        return 0;
    const int error = errno;
    removeProbe(toFolder, to, left);
    return error;
}

int renameNoReplace(const std::string &from, const std::string &to)
{
    return renameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

void setRenameSupportHook(std::function<RenameSupport(const std::string &target)> hook)
{
    if (!hook) {
        FileCalls::setModeHook({});
        return;
    }
    FileCalls::setModeHook([hook = std::move(hook)](const std::string &path) {
        switch (hook(path)) {
        case RenameSupport::WithoutNoReplace: return FileCalls::Mode::WithoutNoReplace;
        case RenameSupport::WithoutNoReplaceOrLinks: return FileCalls::Mode::WithoutNoReplaceOrLinks;
        default: return FileCalls::Mode::Full;
        }
    });
}

bool renameNoReplaceDurably(const std::string &from, const std::string &to, bool *stayed)
{
    if (const int fault = stepFault("renameat", to)) {
        errno = fault;
        return false;
    }
    if (const int error = renameNoReplace(from, to)) {
        errno = error;
        return false;
    }
    const std::string parent = parentPath(to);
    const std::string folder = parent.empty() && StringUtils::startsWith(to, "/") ? std::string("/") : parent;
    if (syncFolder(folder) || syncFolder(folder))
        return true;
    // Not durable: a failed step, which leaves the names as they were.
    const int error = errno;
    if (renameNoReplace(to, from) == 0)
        syncFolder(folder);
    else if (stayed)
        *stayed = true;
    errno = error;
    return false;
}

void setSyncObserver(std::function<void(const std::string &path)> observer)
{
    std::lock_guard<std::mutex> lock(syncObserverMutex);
    syncObserver = std::move(observer);
}

void setStepHook(std::function<int(const char *step, const std::string &name)> hook)
{
    std::lock_guard<std::mutex> lock(stepHookMutex);
    stepHookSet.store(bool(hook));
    stepHook = std::move(hook);
}

int stepFault(const char *step, const std::string &name)
{
    return stepFaultAt(step, [&name] { return name; });
}

std::string temporaryName(const std::string &file)
{
    return file + ".tmp" + uniqueSuffix();
}

std::string uploadName(const std::string &file)
{
    const size_t slash = file.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return file.substr(0, start) + "." + file.substr(start) + ".upload" + uniqueSuffix();
}

namespace {

// "<digits>_<digits>", the suffix uniqueSuffix() makes.
bool isUniqueSuffix(const std::string &text, size_t from)
{
    const size_t underscore = text.find('_', from);
    if (underscore == std::string::npos || underscore == from || underscore + 1 == text.size())
        return false;
    const auto digits = [&text](size_t begin, size_t end) {
        return std::all_of(text.begin() + long(begin), text.begin() + long(end),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(from, underscore) && digits(underscore + 1, text.size());
}

// ASCII letters in lower case; every byte keeps its place.
std::string lowerCase(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The name before "<marker><digits>_<digits>" at the end of name; empty when it is not that. The
// marker is matched without letter case: on a FAT stick "x.TMP1_2" is the file "x.tmp1_2". The
// suffix holds no marker, so only the last one can start it. Plain code, not a static regex: the
// move thread may still ask while the program's statics are destroyed at its end.
std::string beforeSuffix(const std::string &name, const char *marker, size_t first)
{
    const size_t at = lowerCase(name).rfind(marker);
    if (at == std::string::npos || at <= first || !isUniqueSuffix(name, at + std::strlen(marker)))
        return std::string();
    return name.substr(first, at - first);
}

} // namespace

std::string temporaryTarget(const std::string &name) { return beforeSuffix(name, ".tmp", 0); }

std::string uploadTarget(const std::string &name)
{
    return name.size() > 1 && name[0] == '.' ? beforeSuffix(name, ".upload", 1) : std::string();
}

namespace {

const char *stepMarker(FamilyStep step)
{
    switch (step) {
    case FamilyStep::Placing: return ".placing";
    case FamilyStep::Replaced: return ".replaced";
    case FamilyStep::Renaming: return ".renaming";
    case FamilyStep::Storing: return ".storing";
    default: return ".deleting";
    }
}

// Whether file ends in one of a recording's extensions (any letter case).
bool isRecordingFile(const std::string &file)
{
    const std::string lower = lowerCase(file);
    for (const std::string &extension : MEASUREMENT_EXTENSIONS) {
        const std::string tail = "." + extension;
        if (lower.size() > tail.size() && StringUtils::endsWith(lower, tail))
            return true;
    }
    return false;
}

} // namespace

std::string familyStepName(const std::string &file, FamilyStep step, unsigned number)
{
    const size_t slash = file.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return file.substr(0, start) + "." + file.substr(start) + (number ? "." + std::to_string(number) : std::string())
           + stepMarker(step);
}

std::string familyStepTarget(const std::string &name, FamilyStep *step)
{
    if (name.size() < 2 || name[0] != '.')
        return std::string();
    const std::string lower = lowerCase(name);
    for (FamilyStep candidate :
         {FamilyStep::Placing, FamilyStep::Replaced, FamilyStep::Deleting, FamilyStep::Renaming, FamilyStep::Storing}) {
        const std::string marker = stepMarker(candidate);
        if (lower.size() <= marker.size() + 1 || !StringUtils::endsWith(lower, marker))
            continue;
        std::string file = name.substr(1, name.size() - 1 - marker.size());
        // A number between the file and the step: a name of that form beside a taken one.
        const size_t dot = file.rfind('.');
        if (dot != std::string::npos && dot + 1 < file.size() && file[dot + 1] != '0'
            && std::all_of(file.begin() + long(dot) + 1, file.end(), [](char c) { return c >= '0' && c <= '9'; }))
            file.resize(dot);
        if (!isRecordingFile(file))
            return std::string();
        if (step)
            *step = candidate;
        return file;
    }
    return std::string();
}

bool isTemporaryName(const std::string &name)
{
    if (!temporaryTarget(name).empty() || !uploadTarget(name).empty() || !familyStepTarget(name).empty())
        return true;
    // A measurement save's: "<name>.<family extension>.tmp", in any letter case (FAT).
    const std::string lower = lowerCase(name);
    for (const std::string &extension : MEASUREMENT_EXTENSIONS) {
        const std::string tail = "." + extension + ".tmp";
        if (lower.size() > tail.size() && StringUtils::endsWith(lower, tail))
            return true;
    }
    return false;
}

size_t removeStaleTemporaries(const std::string &directory,
                              const std::function<bool(const std::string &file)> &written,
                              bool subfolders)
{
    size_t removed = removeFiles(directory, [&written](const std::string &name) {
        if (!uploadTarget(name).empty())
            return true;
        const std::string target = temporaryTarget(name);
        return !target.empty() && (!written || written(target));
    });
    std::vector<std::string> names;
    if (!subfolders || !entries(directory, names))
        return removed;
    for (const std::string &name : names) {
        const std::string entry = joined(directory, name);
        struct stat st {};
        if (lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            removed += removeStaleTemporaries(entry, written, true);
    }
    return removed;
}

size_t removeFiles(const std::string &directory,
                   const std::function<bool(const std::string &name)> &accept)
{
    std::vector<std::string> names;
    if (!entries(directory, names))
        return 0;
    size_t removed = 0;
    for (const std::string &name : names) {
        const std::string entry = joined(directory, name);
        struct stat st {};
        if (lstat(entry.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || !accept(name))
            continue;
        if (::unlink(entry.c_str()) == 0)
            ++removed;
    }
    return removed;
}

bool makeDirs(const std::string &path)
{
    if (path.empty())
        return false;
    if (isDirectory(path))
        return true;
    if (isFile(path))
        return false;
    for (size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (prefix.empty() || isFile(prefix) || isDirectory(prefix))
            continue;
        if (mkdir(prefix.c_str(), DIRECTORY_MODE) != 0)
            return false;
    }
    if (StringUtils::endsWith(path, "/"))
        return true;
    return mkdir(path.c_str(), DIRECTORY_MODE) == 0;
}

std::string fileExtension(const std::string &path)
{
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}


std::string lastPathElement(const std::string &path)
{
    const std::string trimmed = withoutTrailingSlashes(path);
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string parentPath(const std::string &path)
{
    const std::string trimmed = withoutTrailingSlashes(path);
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
}

std::vector<std::string> listDirectory(const std::string &directory, const std::string &pattern)
{
    const std::regex filter(pattern, std::regex::ECMAScript);
    std::vector<std::string> names;
    std::vector<std::string> all;
    if (!entries(directory, all))
        return names;
    for (const std::string &name : all) {
        if (std::regex_match(name, filter))
            names.push_back(name);
    }
    return names;
}

bool copy(const std::string &source, const std::string &destination)
{
    return copyEntry(source, destination, true);
}

bool move(const std::string &source, const std::string &destination)
{
    const bool link = isLink(source);
    if (link || isFile(source)) {
        std::string target;
        if (!prepareFileTarget(source, destination, target))
            return false;
        // A device or pipe at the target is written into, never replaced by a rename.
        struct stat st {};
        const bool special = lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)
                             && !S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode);
        if (!special) {
            if (::rename(source.c_str(), target.c_str()) == 0)
                return true;
            if (errno != EXDEV)
                return false;
        }
        // Another file system: the source goes only once the copy is complete.
        const bool copied = link ? copyLink(source, target) : copyFileContent(source, target);
        if (!copied)
            return false;
        return ::unlink(source.c_str()) == 0;
    }
    // A directory is always copied and then removed, never renamed.
    if (isDirectory(source) && !isFile(destination))
        return copyDirectory(source, destination) && remove(source);
    return false;
}

bool copySynced(const std::string &source, const std::string &target)
{
    Fd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!in.valid() || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.valid())
        return false;
    const bool ok = copyBytes(in.get(), out.get()) && syncFile(out.get()) && out.close();
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}

bool sameContent(const std::string &a, const std::string &b)
{
    Fd first(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
    Fd second(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sa {};
    struct stat sb {};
    if (!first.valid() || !second.valid() || fstat(first.get(), &sa) != 0
        || fstat(second.get(), &sb) != 0 || !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode)
        || sa.st_size != sb.st_size)
        return false;
    std::unique_ptr<uint8_t[]> x(new uint8_t[COPY_CHUNK]);
    std::unique_ptr<uint8_t[]> y(new uint8_t[COPY_CHUNK]);
    for (uint64_t offset = 0;;) {
        const ssize_t n = readAt(first.get(), x.get(), COPY_CHUNK, offset);
        if (n < 0 || readAt(second.get(), y.get(), size_t(n), offset) != n)
            return false;
        if (n == 0)
            return true;
        if (std::memcmp(x.get(), y.get(), size_t(n)) != 0)
            return false;
        offset += uint64_t(n);
    }
}

bool remove(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return true; // nothing there
    if (S_ISLNK(st.st_mode))
        return ::unlink(path.c_str()) == 0; // the link, never what it points to
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        if (!entries(path, names))
            return false;
        const std::string directory = withSlash(path);
        for (const std::string &name : names) {
            if (!remove(directory + name))
                return false;
        }
        return ::rmdir(path.c_str()) == 0;
    }
    if (S_ISREG(st.st_mode))
        return ::unlink(path.c_str()) == 0;
    return true;
}

bool clearDirectory(const std::string &directory)
{
    std::vector<std::string> names;
    if (!entries(directory, names))
        return false;
    const std::string prefix = withSlash(directory);
    for (const std::string &name : names) {
        const std::string entry = prefix + name;
        struct stat st {};
        if (lstat(entry.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            remove(entry);
        else
            ::unlink(entry.c_str());
    }
    return true;
}

bool convertImageFile(const std::string &imagePath, const std::string &rawPath)
{
    Fd probe(::open(imagePath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!probe.valid())
        return false;
    probe.close();

    QImageReader reader(QString::fromLocal8Bit(imagePath.c_str()));
    QImage image = reader.read();
    if (image.isNull())
        return false;
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull())
        return false;

    const size_t rowBytes = size_t(image.width()) * 4;
    return replaceContent(rawPath, [&image, rowBytes](int fd) {
        for (int y = 0; y < image.height(); ++y) {
            if (!writeAll(fd, image.constScanLine(y), rowBytes))
                return false;
        }
        return true;
    });
}

} // namespace FileUtils
} // namespace util
