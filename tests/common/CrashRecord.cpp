// The crash mode of the file calls (declared in Util/Common/FileCalls.h): test support only, linked
// by the tests and the fuzz targets, never by the program, which only tells the recorder.
#include "Util/Common/FileCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace util {
namespace FileCalls {

namespace {

std::atomic<bool> crashRecording{false};

// The watched folders' regular files at one moment: names by folder, bytes by file.
struct Look
{
    std::map<std::string, std::map<std::string, ino_t>> folders;
    std::map<ino_t, int> bytes; // an index into Record::blobs
};

// One step: a folder's changed names together (0: the name is gone), or a file's new bytes.
struct Step
{
    std::string folder; // empty: a file's step
    std::map<std::string, ino_t> names;
    ino_t file = 0;
    int bytes = 0;
};

struct Synced
{
    size_t look; // the look before the fsync
    std::string folder; // empty: the file's
    ino_t file = 0;
};

struct Record
{
    std::vector<std::string> folders; // as the kernel names them
    std::vector<std::string> blobs;
    std::map<std::string, int> blobIndex;
    std::vector<Look> looks;
    std::vector<std::string> calls; // the call after each look
    std::vector<Synced> syncs;
    std::set<ino_t> subfolders; // names in given folders that are given folders themselves
    // Every file seen, held (O_PATH) to the record's end: a file system may give a removed file's
    // number to the next new one at once (ext4 does), and the record knows files by number.
    std::map<ino_t, int> held;
    // What a cut at cachedPoint keeps for sure and what it may lose.
    int cachedPoint = -1;
    Look durable;
    std::vector<Step> pending;
};
std::mutex crashMutex;
Record record;

int blobOf(std::string bytes)
{
    const auto it = record.blobIndex.find(bytes);
    if (it != record.blobIndex.end())
        return it->second;
    const int index = int(record.blobs.size());
    record.blobIndex.emplace(bytes, index);
    record.blobs.push_back(std::move(bytes));
    return index;
}

bool readWhole(int folder, const char *name, std::string &bytes)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char chunk[65536];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, size_t(n));
    ::close(fd);
    return n == 0;
}

Look lookNow()
{
    Look look;
    for (const std::string &folder : record.folders) {
        auto &names = look.folders[folder];
        DIR *dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        while (const dirent *entry = ::readdir(dir)) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)
                && std::find(record.folders.begin(), record.folders.end(), folder + "/" + entry->d_name)
                           != record.folders.end()) {
                names[entry->d_name] = st.st_ino;
                record.subfolders.insert(st.st_ino);
                continue;
            }
            if (!S_ISREG(st.st_mode))
                continue;
            names[entry->d_name] = st.st_ino;
            if (!record.held.count(st.st_ino)) {
                const int fd = ::openat(::dirfd(dir), entry->d_name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
                struct stat opened {};
                if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && opened.st_dev == st.st_dev)
                    record.held[st.st_ino] = fd;
                else if (fd >= 0)
                    ::close(fd);
            }
            std::string bytes;
            if (!look.bytes.count(st.st_ino) && readWhole(::dirfd(dir), entry->d_name, bytes))
                look.bytes[st.st_ino] = blobOf(std::move(bytes));
        }
        ::closedir(dir);
    }
    return look;
}

void crashLook(Call call, const std::string &path)
{
    std::lock_guard<std::mutex> lock(crashMutex);
    if (!crashRecording.load())
        return;
    record.looks.push_back(lookNow());
    const size_t slash = path.rfind('/');
    record.calls.push_back(std::string(callName(call)) + " " + (slash == std::string::npos ? path : path.substr(slash + 1)));
}

void crashSynced(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return;
    const std::string path = S_ISDIR(st.st_mode) ? pathOf(fd) : std::string();
    std::lock_guard<std::mutex> lock(crashMutex);
    if (!crashRecording.load() || record.looks.empty())
        return;
    record.syncs.push_back({record.looks.size() - 1, path, S_ISDIR(st.st_mode) ? 0 : st.st_ino});
}

const Recorder recorder{crashLook, crashSynced};

void releaseHeld()
{
    for (const auto &file : record.held)
        ::close(file.second);
    record.held.clear();
}

// The steps from one look to the next, in the order the calls make them: names, then bytes.
void stepsBetween(const Look &before, const Look &after, std::vector<Step> &steps)
{
    for (const auto &folder : after.folders) {
        const auto was = before.folders.find(folder.first);
        static const std::map<std::string, ino_t> none;
        const auto &old = was == before.folders.end() ? none : was->second;
        Step step;
        step.folder = folder.first;
        for (const auto &name : folder.second) {
            const auto it = old.find(name.first);
            if (it == old.end() || it->second != name.second)
                step.names[name.first] = name.second;
        }
        for (const auto &name : old)
            if (!folder.second.count(name.first))
                step.names[name.first] = 0;
        if (!step.names.empty())
            steps.push_back(std::move(step));
    }
    for (const auto &file : after.bytes) {
        const auto it = before.bytes.find(file.first);
        // A new file's first bytes, none, are what it has anyway.
        if (it == before.bytes.end() ? !record.blobs[size_t(file.second)].empty() : it->second != file.second) {
            Step step;
            step.file = file.first;
            step.bytes = file.second;
            steps.push_back(std::move(step));
        }
    }
}

void apply(const Step &step, Look &look)
{
    if (step.folder.empty()) {
        look.bytes[step.file] = step.bytes;
        return;
    }
    auto &names = look.folders[step.folder];
    for (const auto &name : step.names) {
        if (name.second)
            names[name.first] = name.second;
        else
            names.erase(name.first);
    }
}

// The durable look and the steps a cut at point may lose (cached for the point).
void settle(int point)
{
    if (record.cachedPoint == point)
        return;
    record.durable = record.looks.front();
    record.pending.clear();
    for (size_t k = 0; k + 1 <= size_t(point) && k + 1 < record.looks.size(); ++k) {
        const Look &now = record.looks[k];
        for (const Synced &sync : record.syncs) {
            if (sync.look != k)
                continue;
            auto &pending = record.pending;
            if (!sync.folder.empty()) {
                const auto it = now.folders.find(sync.folder);
                if (it == now.folders.end())
                    continue;
                record.durable.folders[sync.folder] = it->second;
                pending.erase(std::remove_if(pending.begin(), pending.end(),
                                             [&](const Step &s) { return s.folder == sync.folder; }),
                              pending.end());
            } else {
                const auto it = now.bytes.find(sync.file);
                if (it == now.bytes.end())
                    continue;
                record.durable.bytes[sync.file] = it->second;
                pending.erase(std::remove_if(pending.begin(), pending.end(),
                                             [&](const Step &s) { return s.folder.empty() && s.file == sync.file; }),
                              pending.end());
            }
        }
        stepsBetween(now, record.looks[k + 1], record.pending);
    }
    record.cachedPoint = point;
}

// Which pending steps the variant keeps.
std::vector<bool> keptBy(int variant, bool subsets, unsigned seed)
{
    const size_t n = record.pending.size();
    std::vector<bool> kept(n, false);
    if (size_t(variant) <= n) {
        std::fill(kept.begin(), kept.begin() + variant, true);
        return kept;
    }
    if (!subsets)
        return kept;
    // Subsets that are no prefix: all of them for a few steps, else a seeded sample.
    const size_t k = size_t(variant) - n - 1;
    if (n <= 4) {
        size_t seen = 0;
        for (unsigned mask = 0; mask < (1u << n); ++mask) {
            bool prefix = true;
            for (size_t b = 0; b + 1 < n; ++b)
                prefix = prefix && ((mask >> b) & 1u || !((mask >> (b + 1)) & 1u));
            if (prefix)
                continue;
            if (seen++ == k) {
                for (size_t b = 0; b < n; ++b)
                    kept[b] = (mask >> b) & 1u;
                break;
            }
        }
        return kept;
    }
    std::mt19937 random(seed * 7919u + unsigned(record.cachedPoint) * 104729u + unsigned(k));
    for (size_t b = 0; b < n; ++b)
        kept[b] = random() & 1u;
    return kept;
}

int subsetCount(size_t n)
{
    if (n < 2)
        return 0;
    return n <= 4 ? int((1u << n) - (n + 1)) : 12;
}

Look crashLookOf(int point, int variant, bool subsets, unsigned seed)
{
    settle(point);
    Look look = record.durable;
    const std::vector<bool> kept = keptBy(variant, subsets, seed);
    for (size_t s = 0; s < record.pending.size(); ++s)
        if (kept[s])
            apply(record.pending[s], look);
    return look;
}

// Removes a folder and everything in it (never through a link); true when it is gone.
bool removeTree(const std::string &folder)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return errno == ENOENT;
    std::vector<std::string> folders;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name == "." || name == ".." || ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            folders.push_back(folder + "/" + name);
        else
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
    for (const std::string &inside : folders)
        if (!removeTree(inside))
            return false;
    return ::rmdir(folder.c_str()) == 0;
}

} // namespace

void startCrashRecord(const std::vector<std::string> &folders)
{
    std::lock_guard<std::mutex> lock(crashMutex);
    releaseHeld();
    record = Record();
    for (const std::string &folder : folders) {
        char real[PATH_MAX];
        const size_t slash = folder.rfind('/');
        // A folder not made yet: where its parent really is.
        if (::realpath(folder.c_str(), real))
            record.folders.push_back(real);
        else if (slash != std::string::npos && slash > 0 && ::realpath(folder.substr(0, slash).c_str(), real))
            record.folders.push_back(std::string(real) + folder.substr(slash));
        else
            record.folders.push_back(folder);
    }
    record.looks.push_back(lookNow());
    record.calls.push_back("start");
    crashRecording.store(true);
    setRecorder(&recorder);
}

int stopCrashRecord()
{
    {
        std::lock_guard<std::mutex> lock(crashMutex);
        crashRecording.store(false);
        record.looks.push_back(lookNow());
        record.calls.push_back("end");
        record.cachedPoint = -1;
        releaseHeld();
    }
    setRecorder(nullptr);
    std::lock_guard<std::mutex> lock(crashMutex);
    return int(record.looks.size());
}

std::string crashPointCall(int point)
{
    std::lock_guard<std::mutex> lock(crashMutex);
    return point >= 0 && size_t(point) < record.calls.size() ? record.calls[size_t(point)] : std::string();
}

int crashVariants(int point, bool subsets, unsigned seed)
{
    (void)seed;
    std::lock_guard<std::mutex> lock(crashMutex);
    settle(point);
    const size_t n = record.pending.size();
    return int(n + 1) + (subsets ? subsetCount(n) : 0);
}

std::string crashState(int point, int variant, bool subsets, unsigned seed)
{
    std::lock_guard<std::mutex> lock(crashMutex);
    const Look look = crashLookOf(point, variant, subsets, seed);
    std::string text;
    for (const auto &folder : look.folders) {
        for (const auto &name : folder.second) {
            const auto bytes = look.bytes.find(name.second);
            text += folder.first + "/" + name.first + " " + std::to_string(name.second) + " "
                    + std::to_string(bytes == look.bytes.end() ? -1 : bytes->second) + "\n";
        }
    }
    return text;
}

bool realiseCrash(int point, int variant, bool subsets, unsigned seed)
{
    std::lock_guard<std::mutex> lock(crashMutex);
    const Look look = crashLookOf(point, variant, subsets, seed);
    // Parents come before the folders in them (the map's order).
    std::set<std::string> lost;
    for (const auto &folder : look.folders) {
        const size_t slash = folder.first.rfind('/');
        const std::string parentPath = slash == std::string::npos ? std::string() : folder.first.substr(0, slash);
        const auto parent = look.folders.find(parentPath);
        if (lost.count(parentPath) || (parent != look.folders.end() && !parent->second.count(folder.first.substr(slash + 1)))) {
            // Its name was lost: the folder with everything in it, folders made in it too.
            lost.insert(folder.first);
            if (!removeTree(folder.first))
                return false;
            continue;
        }
        if (::mkdir(folder.first.c_str(), 0770) != 0 && errno != EEXIST)
            return false;
        DIR *dir = ::opendir(folder.first.c_str());
        if (!dir)
            return false;
        const int fd = ::dirfd(dir);
        std::vector<std::string> there;
        while (const dirent *entry = ::readdir(dir)) {
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
                there.push_back(entry->d_name);
        }
        bool ok = true;
        for (const std::string &name : there)
            ok = ok && ::unlinkat(fd, name.c_str(), 0) == 0;
        // A file of several names is made once and linked; one never made durable has no bytes.
        std::map<ino_t, std::string> made;
        for (const auto &name : folder.second) {
            if (record.subfolders.count(name.second))
                continue;
            const auto first = made.find(name.second);
            if (first != made.end()) {
                ok = ok && ::linkat(fd, first->second.c_str(), fd, name.first.c_str(), 0) == 0;
                continue;
            }
            const auto bytes = look.bytes.find(name.second);
            const std::string &content = bytes == look.bytes.end() ? std::string() : record.blobs[size_t(bytes->second)];
            const int file = ::openat(fd, name.first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ok = ok && file >= 0 && ::write(file, content.data(), content.size()) == ssize_t(content.size());
            if (file >= 0)
                ::close(file);
            made[name.second] = name.first;
        }
        ::closedir(dir);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace FileCalls
} // namespace util
