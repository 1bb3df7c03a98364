#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <string>
#include <vector>

class QCryptographicHash;

namespace util {
namespace FileUtils {

// Path tests follow symbolic links; a path that cannot be examined counts as absent.
bool isFile(const std::string &path);
bool isDirectory(const std::string &path);
// Regular files and directories only: devices, pipes and sockets count as absent.
bool exists(const std::string &path);
uint64_t fileSize(const std::string &path);
// Status-change time in milliseconds since the epoch; 0 when the path cannot be examined.
int64_t changeTime(const std::string &path);
// Opens path for reading when it is a regular file, never through a link at its last name: a
// pipe, socket or device (which a stick may hold under any name) fails at once rather than
// waiting for a writer. The descriptor (blocking, close-on-exec), or -1 with errno set.
int openRegularFile(const std::string &path);

// Reads up to length bytes from offset. A null buffer gets a new[] array of length bytes
// (owned by the caller), zero-filled beyond what was read. Returns the number of bytes read,
// which is less than length at the end of the file and 0 when the file cannot be opened (a
// null buffer then stays null).
size_t readRange(const std::string &path, uint64_t offset, uint8_t *&buffer, size_t length);
// Reads the whole file. A null buffer gets a new[] array of the file's size (owned by the
// caller); into a caller's buffer at most capacity bytes are written. Returns the number of
// bytes placed in the buffer (0 when the file cannot be opened).
size_t readAll(const std::string &path, uint8_t *&buffer, size_t capacity = 0);
std::string readText(const std::string &path);

// Replace the file's content. A regular (or missing) file is replaced as a whole through a
// temporary file in the same folder, so a failed write leaves the old content; a symbolic link
// at the name is replaced the same way (what it points to is never written); devices and pipes
// are written in place. True when everything was written.
// A mode of 0 or more gives a replaced file exactly that mode from its creation on (for secrets:
// the temporary file is never readable by others); -1 keeps the old file's mode.
bool writeText(const std::string &path, const std::string &text);
bool writeFile(const std::string &path, const uint8_t *bytes, size_t length, int mode = -1);
// Writes over an existing file at offset (a gap past the end reads as zeros); a missing file is
// not created, and a symbolic link at the name is not written through. True when everything
// was written.
bool writeFileAt(const std::string &path, uint64_t offset, const uint8_t *bytes, size_t length);

// On an open descriptor: readAt reads up to length bytes at offset and returns the count (less
// at the end of the file) or -1 on an error; writeAt writes all of them at offset.
ssize_t readAt(int fd, uint8_t *data, size_t length, uint64_t offset);
bool writeAt(int fd, uint64_t offset, const uint8_t *data, size_t length);
// Where an open descriptor really is, whatever links led to it (the kernel's own name); empty
// when it cannot be told.
std::string descriptorPath(int fd);

// The new content of one file of an open folder, written to an upload temporary beside it
// (created anew, never through a link) and put in the file's place only by commit(); dropped,
// also by destruction, it leaves nothing behind and the file as it was. The folder's descriptor
// stays the caller's and must stay open while this lives.
class FolderUpload
{
public:
    FolderUpload();
    ~FolderUpload();
    FolderUpload(const FolderUpload &) = delete;
    FolderUpload &operator=(const FolderUpload &) = delete;
    FolderUpload(FolderUpload &&other) noexcept;
    FolderUpload &operator=(FolderUpload &&other) noexcept;

    // Creates the empty temporary for name with exactly that mode, whatever the umask; -1 takes
    // the mode of a regular file at the name, else 0666 less the umask. False (errno set) when
    // it cannot be made. An upload under way is dropped first.
    bool start(int folder, const std::string &name, int mode = -1);
    bool active() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    int folder() const { return m_folder; }
    const std::string &name() const { return m_name; }
    // Writes the bytes after those appended before (from offset 0) and adds them to the hash of
    // what was sent. False (errno set) when not all of them were written.
    bool append(const uint8_t *data, size_t length);
    // The SHA-256 of the bytes appended, in their order: what the sender sent, whatever a read of
    // the file answers. Empty without an upload, or once an append failed.
    std::string sentHash() const;
    // Forces the content to disk and keeps it under its temporary name, for a commit later
    // (with the other files of a set). From then on the upload holds the file read-only (the
    // writing descriptor closed: a file system may answer a read of a file still open for
    // writing with other bytes than it stores). False (errno set) when the sync or the reopen
    // failed: dropped then.
    bool finish();
    // Gives the temporary another name within the folder, never over a file (renameNoReplaceAt),
    // so long as it is still the file this upload made. False (errno set) otherwise.
    bool renameTo(const std::string &temporary);
    // Syncs the content (unless finished), renames it over the file within the folder and, with
    // syncFolder, syncs the folder. folderInPlace, when given, is asked after the sync and before
    // the rename whether the folder still lies where it must: false fails the commit (EACCES).
    // Returns the descriptor of the file now in place (the caller's to close), or -1 (errno set)
    // when any of it failed: the temporary is then gone and the file as it was. A folder sync
    // that fails after the rename cannot take it back (the old content is gone): the file is in
    // place, yet a power cut may still undo it, so such a commit is not durable (below) and its
    // caller must not answer the file stored.
    int commit(const std::function<bool()> &folderInPlace = {}, bool syncFolder = true);
    // Whether the last commit's rename was made durable: its folder synced (or no sync asked).
    bool committedDurably() const { return m_committedDurably; }
    // Removes the temporary, but only while the name still holds the file this upload made
    // (device and inode checked right before the unlink): never another file of that name.
    void drop();
    // Lets go of the upload and leaves its temporary where it is (for a repair to read; the
    // next start's cleanup removes it).
    void keep();

private:
    int m_folder = -1;
    int m_fd = -1;
    bool m_synced = false;
    bool m_committedDurably = false;
    std::string m_name;
    std::string m_temporary;
    uint64_t m_appended = 0;
    std::unique_ptr<QCryptographicHash> m_sent;
};

// Durability on a power cut. syncFile forces a written file's content to disk (fsync) and is
// called before the file is renamed into place; syncFolder does the same for a folder's entries,
// so that a rename or removal in it survives; renameDurably renames over the target and then
// syncs the target's folder. False on any error; renameDurably reports only the rename, which
// a folder that cannot be synced does not take back.
bool syncFile(int fd);
bool syncFolder(const std::string &directory);
bool renameDurably(const std::string &from, const std::string &to);
// Renames a file, never over another: renameat2 with RENAME_NOREPLACE; where the file system
// refuses the flag (EINVAL, ENOSYS, EOPNOTSUPP: FUSE ones that do not implement it), a hard link
// at the new name (which fails on a taken name) and then the removal of the old one; where it
// has no hard links either (FAT through FUSE), a plain rename right after a look at the new name:
// the caller holds the name's claim, so only a writer outside the program could take it in
// between. Such a file system may drop the old name before it refuses the new one, so the plain
// rename goes only to a name it was seen to take: an empty file of it made first (an upload
// temporary holding the name, gone at once; where that is too long, the name itself, which the
// rename goes over). A cut between the link and the removal leaves the file under both names, and
// the same call again finishes the rename. Names are relative to the folders' descriptors
// (AT_FDCWD: the working folder). Returns 0, or the errno (EEXIST: the name is taken, also in other
// letter case where the file system does not tell them apart; ENAMETOOLONG: longer than the file
// system takes; or the error with which it refused a file of that name, EPERM on FAT through FUSE
// for a name outside ASCII: each refused before anything moved). Syncs nothing.
int renameNoReplaceAt(int fromFolder, const std::string &from, int toFolder, const std::string &to);
int renameNoReplace(const std::string &from, const std::string &to);
// The same through paths, then syncs the target's folder (twice if need be). False when the
// rename failed, the target is taken or the folder could not be synced: the rename is then
// taken back, so a false leaves the names as they were, unless that fails too: then the file
// stays under the new name and *stayed (when given) is set.
bool renameNoReplaceDurably(const std::string &from, const std::string &to, bool *stayed = nullptr);
// Tests: a file system that lacks what renameNoReplaceAt uses, by the path of the new name (for
// a folder's descriptor its path and the name): without the flag renameat2 answers EINVAL,
// without links link answers EPERM. An empty hook ends it. It sets FileCalls::setModeHook (the
// file calls' simulated file systems, which also has the FUSE FAT one).
enum class RenameSupport { Full, WithoutNoReplace, WithoutNoReplaceOrLinks };
void setRenameSupportHook(std::function<RenameSupport(const std::string &target)> hook);
// Tests: the observer is told every file (by its current path) and folder synced through the
// helpers above, on the syncing thread (it may hold that thread; other threads' syncs go on);
// an empty observer ends the observation for the syncs that begin afterwards.
void setSyncObserver(std::function<void(const std::string &path)> observer);
// Tests: the hook is asked before each step of a change in several steps (stepFault's callers:
// the syncs above, FolderUpload's renames, a placing's and a move's renames and removals) with
// the step and the name it acts on; an answer other than 0 fails the step with that errno. It
// may also hold the thread or change the folder there. Without a hook every step is done.
void setStepHook(std::function<int(const char *step, const std::string &name)> hook);
int stepFault(const char *step, const std::string &name);

// The program's own temporary files, named so that no other file is taken for one:
// "<file>.tmp<pid>_<n>" for writeFile, writeText, copy and the like, ".<file>.upload<pid>_<n>"
// for the uploads of the PC link and the maintenance client (hidden: they stay a while), and a
// measurement save's "<family file>.tmp". The checks below take these forms in any letter case:
// a FAT stick holds "X.DWCO.TMP" and "x.dwco.tmp" as one file. temporaryName and uploadName make
// a new name of the first two kinds for file (a name, or a path whose last element is the
// file's name).
std::string temporaryName(const std::string &file);
std::string uploadName(const std::string &file);
// The name of the file that a temporary of writeFile, writeText or copy was to replace; empty
// for any other name. uploadTarget does the same for an upload's temporary.
std::string temporaryTarget(const std::string &name);
std::string uploadTarget(const std::string &name);
// The steps of a recording's files while a PC upload puts new ones in its place or a delete
// removes it, each under a name of its own form that no other writer uses (the repair at start
// and at a stick's mount finishes or takes back what a cut left): ".<file>.placing" (a new piece
// about to take its file's place), ".<file>.replaced" (the old file until the new one is in
// place), ".<file>.deleting" (a delete's mark until the recording's files are gone) and
// ".<file>.renaming" (a rename's mark until its files are under one name) and ".<file>.storing"
// (a PC upload's journal until its pieces are in place or taken back). Where such a name is
// taken by a file that is not the program's, a step takes ".<file>.<number>.<step>" (number
// from 1) beside it. Only for the files of a recording ("X.dwco", "X.dwco.index", ...).
enum class FamilyStep { Placing, Replaced, Deleting, Renaming, Storing };
std::string familyStepName(const std::string &file, FamilyStep step, unsigned number = 0);
// The recording's file that a name of these forms stands for, its step to *step; empty for any
// other name. Letter case of the step is not told apart (a FAT stick holds both as one).
std::string familyStepTarget(const std::string &name, FamilyStep *step = nullptr);
// Whether a file name is one of the program's temporaries, of any of the kinds above.
bool isTemporaryName(const std::string &name);
// Removes the temporaries a write cut short (a power cut, a killed program) left in the
// directory, and in its folders below when subfolders is set (never through a link): every
// upload's, and those of writeFile and the like whose file the written predicate accepts (the
// kinds of file written there; empty: any). Other files stay. Only while nothing writes there,
// as at start: a temporary of this process's own write in flight would go too. Returns how many
// went.
size_t removeStaleTemporaries(const std::string &directory,
                              const std::function<bool(const std::string &file)> &written = {},
                              bool subfolders = false);

// Removes the files (and links) of the directory whose name the predicate accepts, such as the
// temporary files a write cut short left behind; folders are never touched. Returns how many
// went.
size_t removeFiles(const std::string &directory,
                   const std::function<bool(const std::string &name)> &accept);

// True if the path is, or has been made, a directory with all its missing parents (mode 0770
// less the umask). False for an empty path. Syncs nothing: not for folders of stored data.
bool makeDirs(const std::string &path);
// The same for folders that stored data rests on: each folder made (a missing parent first) is
// synced into its parent, twice if need be, before anything else is made, so that a power cut
// never takes a folder, and the files in it, that a writer went on to fill. A folder whose
// parent cannot be synced is taken back (false, errno set), for the next try to make it anew.
// Through the file calls (a test sees, fails and cuts each). makeFolderAt makes name in the open
// folder: 0 when it is a folder there (made or already), else the errno.
bool makeFolderDurably(const std::string &path);
int makeFolderAt(int folder, const std::string &name);
std::string fileExtension(const std::string &path);
std::string lastPathElement(const std::string &path);
std::string parentPath(const std::string &path);
// Entry names whose whole name matches the ECMAScript pattern, in directory order, without "."
// and "..". An invalid pattern throws std::regex_error.
std::vector<std::string> listDirectory(const std::string &directory, const std::string &pattern);

// Copy, move and remove files and trees; true on success. Symbolic links inside a tree are
// never followed: they are copied, moved or removed as links. A link given as the source is
// acted on as a link too, except that copy copies the content of a link to a regular file.
bool copy(const std::string &source, const std::string &destination);
bool move(const std::string &source, const std::string &destination);
// Copies a regular file's bytes to target (created or emptied; a link at either name is not
// followed) and forces them to disk: target is a temporary that the caller renames into place.
// False, with target removed, on any error.
bool copySynced(const std::string &source, const std::string &target);
// True when both are regular files of the same bytes.
bool sameContent(const std::string &a, const std::string &b);
bool remove(const std::string &path);
// Removes every entry of the directory and keeps the directory; false if it cannot be opened.
bool clearDirectory(const std::string &directory);

// Writes the image's pixels as RGBA bytes, rows top to bottom, no header. False, with an
// existing raw file left untouched, when the image cannot be read or decoded or the raw file
// cannot be written.
bool convertImageFile(const std::string &imagePath, const std::string &rawPath);

} // namespace FileUtils
} // namespace util
