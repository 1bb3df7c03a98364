#pragma once

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// The file calls of the paths that must end whole through every error and cut (a PC upload's
// placing, the repair at start and mount, a stored recording's rename and delete, the uploads'
// temporaries and renameNoReplaceAt): each is one of the functions below, which make the system
// call itself. They answer as the call does (-1 with errno set on a failure). A test can see and
// fail every one of them and run them as on a file system of another kind.
namespace util {
namespace FileCalls {

enum class Call { Open, Read, Write, Fsync, Rename, Link, Unlink, Stat, Close, List, Mkdir };
const char *callName(Call call);

// A name relative to the folder's descriptor (AT_FDCWD: the working folder; an absolute name
// ignores it), as the *at calls take them.
int open(int folder, const std::string &name, int flags, mode_t mode = 0);
ssize_t read(int fd, void *data, size_t length);
ssize_t pread(int fd, void *data, size_t length, off_t offset);
ssize_t write(int fd, const void *data, size_t length);
ssize_t pwrite(int fd, const void *data, size_t length, off_t offset);
int fsync(int fd);
// renameat2: flags 0 (over a file) or RENAME_NOREPLACE.
int rename(int fromFolder, const std::string &from, int toFolder, const std::string &to, unsigned flags = 0);
int link(int fromFolder, const std::string &from, int toFolder, const std::string &to);
int unlink(int folder, const std::string &name, int flags = 0);
// fstatat, never through a link unless flags say so; fstat for an open descriptor.
int stat(int folder, const std::string &name, struct stat *st, int flags = AT_SYMLINK_NOFOLLOW);
int fstat(int fd, struct stat *st);
int close(int fd);
// mkdirat: a new folder (a power cut keeps it only once its parent folder is synced).
int mkdir(int folder, const std::string &name, mode_t mode);

// Where an open descriptor really is (the kernel's own name); empty when it cannot be told.
std::string pathOf(int fd);

// Tests. The hook is told every call above before it is made, with its kind and the path it acts
// on (a descriptor's: where it is; a rename's and a link's: the new name), on the calling thread;
// 0 lets the call run, an errno fails it with that errno instead (nothing is done). It may count
// the calls, hold the thread or change the folder. An empty hook ends it.
using Hook = std::function<int(Call call, const std::string &path)>;
void setHook(Hook hook);

// Tests: a file system of another kind, by path (a file's, a new name's, a descriptor's when it
// was opened):
// - WithoutNoReplace: renameat2 with RENAME_NOREPLACE answers EINVAL, hard links work;
// - WithoutNoReplaceOrLinks: also link answers EPERM;
// - FuseFat: as WithoutNoReplaceOrLinks, and a read through a descriptor opened for writing answers
//   zeros (the file's bytes are right through a descriptor opened after), and a rename gives the
//   renamed file the time of the rename as its modification time; a name it does not take (longer
//   than 255 bytes, or with a byte outside printable ASCII or one of "*:<>?\|): a rename to it
//   removes the old name and fails (EPERM), a file of it is never made (EPERM), and a look at it
//   (stat, open, unlink) finds nothing (ENOENT), as fusefat does; a name compares without letter
//   case (ASCII): a call on a name that is not there acts on the one in another case, and a rename
//   onto one replaces it.
// An empty hook ends it: every path on the file system as it is.
enum class Mode { Full, WithoutNoReplace, WithoutNoReplaceOrLinks, FuseFat };
using ModeHook = std::function<Mode(const std::string &path)>;
void setModeHook(ModeHook hook);

// The names in the folder at name (relative to folder; "." the folder itself), without "." and
// "..", read through opendir and readdir: 0, or -1 with errno set and no names. The hook sees it
// as a List call on the folder's path.
int list(int folder, const std::string &name, std::vector<std::string> &names);

// Whether the file system of a folder keeps its unsynced changes in the order they were made (a
// journal: ext4, xfs, btrfs, overlayfs, and tmpfs, which a cut empties anyway): not FAT, exFAT or
// one through FUSE, nor a path run as FuseFat. Where it does not, a step that must not reach
// the disk before the earlier ones is preceded by a sync of the folder.
bool keepsOrder(const std::string &folder);

// Tests: a recorder is told of every call above before the hook (with the same path) and of every
// fsync that succeeded, after it (the descriptor still open); it must outlive its setting. A null
// recorder ends it. The crash mode below sets it.
struct Recorder
{
    void (*before)(Call call, const std::string &path);
    void (*synced)(int fd);
};
void setRecorder(const Recorder *recorder);

// ---- Crash mode (tests) ----
// Not part of the program: the test support code that tests and fuzz targets link defines it
// (tests/common/CrashRecord.cpp), through the recorder above.
// What a power cut leaves of the folders given: only what an fsync made durable, and of the rest
// any prefix of what was done since (a file's data needs its own fsync, a name the folder's).
// The record looks at the folders before every call above (so steps made without these calls,
// a QFile's writes or removals, show at the next one) and notes each successful fsync. A cut
// point is the moment before the call of that number, or (the last one) after the record ends.
// At a cut each step since the last sync of its file or folder is lost or kept: none, every
// prefix in order up to all of them, and on request a seeded sample of other subsets (a FAT
// stick keeps no order). realiseCrash writes the folders as one such variant leaves them: their
// regular files are replaced by the names and bytes the durable state plus the kept steps give.
// A step is one call's change: a folder's entries together (a rename), a file's new bytes.
// A folder given inside another one given is a name of that one too: made (mkdir) it is kept
// only with its parent's sync, and a cut that loses its name loses the folder with all in it.
void startCrashRecord(const std::vector<std::string> &folders);
// Ends the record (one last look): the number of cut points, the end one included.
int stopCrashRecord();
// The call a cut point comes before ("rename REC.dwco"; "end" for the last point).
std::string crashPointCall(int point);
// The variants of a cut point: prefixes first (none kept ... all kept), then the subsets.
int crashVariants(int point, bool subsets, unsigned seed);
// Writes the folders as the variant leaves them; false (errno) when it cannot. The steps' files
// the record saw are kept in memory: sample larger products.
bool realiseCrash(int point, int variant, bool subsets, unsigned seed);
// The variant's names and bytes as one text: two variants that leave the same need one trial.
std::string crashState(int point, int variant, bool subsets, unsigned seed);

} // namespace FileCalls
} // namespace util
