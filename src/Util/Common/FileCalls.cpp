#include "Util/Common/FileCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <strings.h>
#include <dirent.h>
#include <map>
#include <mutex>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace util {
namespace FileCalls {

namespace {

// Set while a test hook, mode or recorder is set: the one check each call makes otherwise.
std::atomic<bool> watched{false};
std::atomic<const Recorder *> callRecorder{nullptr};
std::mutex hookMutex;
Hook callHook;
ModeHook modeHook;
// FuseFat: the descriptors opened for writing, by the file they were opened on.
std::map<int, std::pair<dev_t, ino_t>> writing;

void updateWatched()
{
    watched.store(bool(callHook) || bool(modeHook) || callRecorder.load() != nullptr, std::memory_order_relaxed);
}

std::string pathAt(int folder, const std::string &name)
{
    if (folder == AT_FDCWD || (!name.empty() && name[0] == '/'))
        return name;
    return pathOf(folder) + "/" + name;
}

// The hook's answer (0: run the call), with the path made only when there is a hook.
template<typename Path>
int fault(Call call, Path path)
{
    if (!watched.load(std::memory_order_relaxed))
        return 0;
    if (const Recorder *recorder = callRecorder.load())
        recorder->before(call, path());
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = callHook;
    }
    return hook ? hook(call, path()) : 0;
}

template<typename Path>
Mode modeOf(Path path)
{
    if (!watched.load(std::memory_order_relaxed))
        return Mode::Full;
    ModeHook hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = modeHook;
    }
    return hook ? hook(path()) : Mode::Full;
}

int failed(int error)
{
    errno = error;
    return -1;
}

// Whether a read through fd answers zeros (FuseFat: it was opened for writing).
bool readsZeros(int fd)
{
    if (!watched.load(std::memory_order_relaxed))
        return false;
    std::lock_guard<std::mutex> lock(hookMutex);
    const auto it = writing.find(fd);
    if (it == writing.end())
        return false;
    struct stat st {};
    // A number the program closed elsewhere and opened again for another file is no writer.
    return ::fstat(fd, &st) == 0 && st.st_dev == it->second.first && st.st_ino == it->second.second;
}

} // namespace

const char *callName(Call call)
{
    switch (call) {
    case Call::Open: return "open";
    case Call::Read: return "read";
    case Call::Write: return "write";
    case Call::Fsync: return "fsync";
    case Call::Rename: return "rename";
    case Call::Link: return "link";
    case Call::Unlink: return "unlink";
    case Call::Stat: return "stat";
    case Call::List: return "list";
    case Call::Mkdir: return "mkdir";
    default: return "close";
    }
}

std::string pathOf(int fd)
{
    std::string buffer(PATH_MAX, '\0');
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), &buffer[0], buffer.size());
    buffer.resize(n > 0 && size_t(n) < buffer.size() ? size_t(n) : 0);
    return buffer;
}

namespace {
// A name (its last element) a FAT stick through FUSE does not take: longer than 255 bytes, or with
// a byte outside printable ASCII or one of "*:<>?\| (as fusefat answers).
bool refusedByFat(const std::string &name)
{
    const size_t slash = name.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (name.size() - start > 255)
        return true;
    return std::any_of(name.begin() + long(start), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte >= 0x7f || std::strchr("\"*:<>?\\|", c) != nullptr;
    });
}

std::string fatName(int folder, const std::string &name);
} // namespace

int open(int folder, const std::string &name, int flags, mode_t mode)
{
    const auto path = [&] { return pathAt(folder, name); };
    if (const int error = fault(Call::Open, path))
        return failed(error);
    const bool fat = modeOf(path) == Mode::FuseFat;
    // That file system makes no file of a name it does not take, and finds none.
    if (fat && refusedByFat(name))
        return failed(flags & O_CREAT ? EPERM : ENOENT);
    const int fd = ::openat(folder, fatName(folder, name).c_str(), flags, mode);
    if (fd >= 0 && (flags & (O_WRONLY | O_RDWR)) && fat) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            std::lock_guard<std::mutex> lock(hookMutex);
            writing[fd] = {st.st_dev, st.st_ino};
        }
    }
    return fd;
}

ssize_t read(int fd, void *data, size_t length)
{
    if (const int error = fault(Call::Read, [fd] { return pathOf(fd); }))
        return failed(error);
    const ssize_t n = ::read(fd, data, length);
    if (n > 0 && readsZeros(fd))
        std::memset(data, 0, size_t(n));
    return n;
}

ssize_t pread(int fd, void *data, size_t length, off_t offset)
{
    if (const int error = fault(Call::Read, [fd] { return pathOf(fd); }))
        return failed(error);
    const ssize_t n = ::pread(fd, data, length, offset);
    if (n > 0 && readsZeros(fd))
        std::memset(data, 0, size_t(n));
    return n;
}

ssize_t write(int fd, const void *data, size_t length)
{
    if (const int error = fault(Call::Write, [fd] { return pathOf(fd); }))
        return failed(error);
    return ::write(fd, data, length);
}

ssize_t pwrite(int fd, const void *data, size_t length, off_t offset)
{
    if (const int error = fault(Call::Write, [fd] { return pathOf(fd); }))
        return failed(error);
    return ::pwrite(fd, data, length, offset);
}

int fsync(int fd)
{
    if (const int error = fault(Call::Fsync, [fd] { return pathOf(fd); }))
        return failed(error);
    const int result = ::fsync(fd);
    if (result == 0 && watched.load(std::memory_order_relaxed))
        if (const Recorder *recorder = callRecorder.load())
            recorder->synced(fd);
    return result;
}


int rename(int fromFolder, const std::string &from, int toFolder, const std::string &to, unsigned flags)
{
    const auto target = [&] { return pathAt(toFolder, to); };
    if (const int error = fault(Call::Rename, target))
        return failed(error);
    const Mode mode = modeOf(target);
    if ((flags & RENAME_NOREPLACE) && mode != Mode::Full)
        return failed(EINVAL);
    // That file system lets go of the old name before it refuses the new one.
    if (mode == Mode::FuseFat && refusedByFat(to)) {
        ::unlinkat(fromFolder, fatName(fromFolder, from).c_str(), 0);
        return failed(EPERM);
    }
    const std::string source = fatName(fromFolder, from);
    if (mode == Mode::FuseFat) {
        // The new name in another letter case is the file of that name: replaced, unless it is
        // the renamed file itself (a change of case).
        const std::string taken = fatName(toFolder, to);
        struct stat a {};
        struct stat b {};
        if (taken != to && ::fstatat(toFolder, taken.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0
            && !(::fstatat(fromFolder, source.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev
                 && a.st_ino == b.st_ino)
            && ::unlinkat(toFolder, taken.c_str(), 0) != 0)
            return -1;
    }
    if (::renameat2(fromFolder, source.c_str(), toFolder, to.c_str(), flags) != 0)
        return -1;
    if (mode == Mode::FuseFat)
        ::utimensat(toFolder, to.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    return 0;
}

int link(int fromFolder, const std::string &from, int toFolder, const std::string &to)
{
    const auto target = [&] { return pathAt(toFolder, to); };
    if (const int error = fault(Call::Link, target))
        return failed(error);
    const Mode mode = modeOf(target);
    if (mode == Mode::WithoutNoReplaceOrLinks || mode == Mode::FuseFat)
        return failed(EPERM);
    return ::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0);
}

int unlink(int folder, const std::string &name, int flags)
{
    const auto path = [&] { return pathAt(folder, name); };
    if (const int error = fault(Call::Unlink, path))
        return failed(error);
    if (refusedByFat(name) && modeOf(path) == Mode::FuseFat)
        return failed(ENOENT);
    return ::unlinkat(folder, fatName(folder, name).c_str(), flags);
}

int stat(int folder, const std::string &name, struct stat *st, int flags)
{
    const auto path = [&] { return pathAt(folder, name); };
    if (const int error = fault(Call::Stat, path))
        return failed(error);
    // That file system finds no file of a name it does not take, rather than refusing it.
    if (refusedByFat(name) && modeOf(path) == Mode::FuseFat)
        return failed(ENOENT);
    return ::fstatat(folder, fatName(folder, name).c_str(), st, flags);
}

int fstat(int fd, struct stat *st)
{
    if (const int error = fault(Call::Stat, [fd] { return pathOf(fd); }))
        return failed(error);
    return ::fstat(fd, st);
}

int close(int fd)
{
    if (watched.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(hookMutex);
        writing.erase(fd);
    }
    // A failed close still lets go of the descriptor: the hook's error is told after it.
    const int error = fault(Call::Close, [fd] { return pathOf(fd); });
    const int result = ::close(fd);
    return error ? failed(error) : result;
}

int mkdir(int folder, const std::string &name, mode_t mode)
{
    const auto path = [&] { return pathAt(folder, name); };
    if (const int error = fault(Call::Mkdir, path))
        return failed(error);
    if (refusedByFat(name) && modeOf(path) == Mode::FuseFat)
        return failed(EPERM);
    return ::mkdirat(folder, fatName(folder, name).c_str(), mode);
}

void setHook(Hook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    callHook = std::move(hook);
    updateWatched();
}

bool keepsOrder(const std::string &folder)
{
    if (modeOf([&] { return folder; }) == Mode::FuseFat)
        return false;
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2/3/4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x794C7630: // overlayfs
    case 0x01021994: // tmpfs
        return true;
    default:
        return false;
    }
}

void setRecorder(const Recorder *recorder)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    callRecorder.store(recorder);
    updateWatched();
}

void setModeHook(ModeHook hook)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    modeHook = std::move(hook);
    if (!modeHook)
        writing.clear();
    updateWatched();
}

namespace {
// FuseFat: a name that is not in its folder but in another letter case (ASCII) is that one: the
// file system compares names without case. Any other name as it is.
std::string fatName(int folder, const std::string &name)
{
    struct stat st {};
    if (!watched.load(std::memory_order_relaxed) || name.empty()
        || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT
        || modeOf([&] { return pathAt(folder, name); }) != Mode::FuseFat)
        return name;
    const size_t slash = name.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    const int fd = ::openat(folder, parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return name;
    }
    std::string found;
    while (const dirent *entry = ::readdir(dir))
        if (found.empty() && ::strcasecmp(entry->d_name, last.c_str()) == 0)
            found = entry->d_name;
    ::closedir(dir);
    return found.empty() ? name : name.substr(0, slash == std::string::npos ? 0 : slash + 1) + found;
}
} // namespace

int list(int folder, const std::string &name, std::vector<std::string> &names)
{
    names.clear();
    if (const int error = fault(Call::List, [&] { return name == "." ? pathOf(folder) : pathAt(folder, name); }))
        return failed(error);
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        return failed(error);
    }
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    const int error = errno;
    ::closedir(dir);
    if (error) {
        names.clear();
        return failed(error);
    }
    return 0;
}

} // namespace FileCalls
} // namespace util
