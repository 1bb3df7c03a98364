#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The one rule for who may write a stored file's name: every writer of a name in a storage folder
// (a save, a rename for its old and its new name, the move for its source and its target, a PC
// upload, a delete; recordings, templates and pictures, internal storage and stick) takes a claim
// on it first and writes only while it holds it. Any thread; never blocks.
//
// - A name is one writer's at a time. Saves alone may share a name (one save hands its name to
//   the writer that puts the files down), never with another kind of writer.
// - A writer that finds the name held is refused and answers as a refusal there.
// - Choosing a free name and holding it is one step (claimFree): no writer can take it between.
// - A folder with a limit counts the new names claims hold there beside its files, and counting
//   and taking the place of a new name are one step (takeRoom).
// - No disk is asked under the rule's lock: a claim never waits for another writer's disk.
//
// The key of a path is its folder and its name as the folder's file system tells names apart:
// without letter case on the stick (FAT) and on any FAT folder, exactly elsewhere. The four files
// of a recording ("X.dwco", "X.dwco.index", "X.dwco.preview", "X.dwco.preview.index") are one
// name, "X".
namespace NameClaims {

enum class Writer { Save, Upload, Move, Rename, Delete };

// Holds a name until released or destroyed; an empty claim holds nothing.
class Claim
{
public:
    Claim() = default;
    ~Claim() { release(); }
    Claim(Claim &&other) noexcept { *this = std::move(other); }
    Claim &operator=(Claim &&other) noexcept;
    Claim(const Claim &) = delete;
    Claim &operator=(const Claim &) = delete;

    bool held() const { return !m_key.isEmpty(); }
    explicit operator bool() const { return held(); }
    void release();

private:
    friend Claim claimKey(Writer, const QString &);
    friend bool takeRoom(Claim &, int, const std::function<QStringList()> &);
    QString m_key;
    Writer m_writer = Writer::Save;
    bool m_room = false; // counted as a new name of its folder
};

// The key of a file's name (host path of the file, or of any of a recording's files).
QString keyOf(const QString &path);

// Takes the name of path (a host path) for writer; an empty claim when another writer has it.
Claim claim(Writer writer, const QString &path);

// The first of candidate(0), candidate(1), ... up to candidate(limit) (host paths) that taken()
// says is free on disk and no writer holds, held at once; its path goes to *chosen. An empty
// claim (and *chosen empty) when every one is taken. taken() runs without the rule's lock, on a
// name held meanwhile: no other writer puts a file at it while the disk is asked.
Claim claimFree(Writer writer, const std::function<QString(int)> &candidate,
                const std::function<bool(const QString &)> &taken, int limit, QString *chosen);

// Whether a writer holds the name of path now (what the answer is worth lasts only as long as
// nothing else runs: to write, claim).
bool isHeld(const QString &path);

// Counts the held claim's name as a new file of its folder from now until the claim is released,
// when the folder has room for it: the names of stored() (host paths of the folder's files), the
// names other claims count as new there and this one are at most limit together. Counting and
// taking are one step against every claim counted in that folder; the disk is read without the
// rule's lock. False, the claim unchanged, when there is no room.
bool takeRoom(Claim &claim, int limit, const std::function<QStringList()> &stored);

// Whether the folder of path holds a file of path's name: one whose key is path's (any of a
// recording's four files; in any letter case where the folder folds case).
bool nameOnDisk(const QString &path);

// Tests only: called with a claim's key once takeRoom has counted, before it takes the place.
void setRoomCountObserver(std::function<void(const QString &key)> observer);

} // namespace NameClaims
