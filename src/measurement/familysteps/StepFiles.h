#pragma once

// The step files: a placing's journal and a rename's or delete's mark (form, bounded reading,
// writing). Internal to the storage steps; callers use measurement/MeasurementSaveRecovery.h.

#include "measurement/familysteps/FamilyFiles.h"

namespace MeasurementSaveRecovery {

struct Journal
{
    QString name;
    bool decided = false;
    std::array<QString, MemberCount> placing;
    std::array<QString, MemberCount> replaced;
    std::array<QByteArray, MemberCount> fresh; // the new piece's hash; empty: no new piece
    std::array<QByteArray, MemberCount> older; // the older file's hash; empty: none was there
};

const char *const kMarkForm = "qovii-step";

constexpr qint64 kMaxMarkBytes = 4096;

// A journal of the program's form for the recording name (in any letter case: one name on FAT):
// only bytes the program writes for such a journal, no others (other keys, their order, doubled
// keys, bytes after it), are one.
bool readJournal(int folder, const std::string &fileName, const QString &name, Journal &journal, bool *unreadable = nullptr);

// Writes the journal: anew or over the journal. Laid (where given): the new journal went under
// the name, also where the folder's sync then failed (false: the journal there is as it was).
bool writeJournal(int folder, const QString &name, const Journal &journal, bool over, bool *laid = nullptr);

bool removeJournal(int folder, const QString &name);

// A delete's and a rename's mark: a small file of the program's own form under the step name of
// the recording's data file, naming the recording and the id of its index, written (synced)
// before the first change. The repair finishes only what such a mark names; any other file of
// that name stays as it is.
struct Mark
{
    QString step; // "delete" or "rename"
    QString name;
    QString to; // a rename's new name
    QString id; // the id of the recording's index; empty when it had none readable
};

// The mark's path: its plain name, or beside another file of that name (not the program's: a
// mark of the program's is finished at start) the first free numbered one. Empty when the folder
// cannot be listed.
QString markPath(const QDir &dir, const QString &name, util::FileUtils::FamilyStep step);

// Writes the mark through a synced temporary; never over a file of its name (in any letter case).
bool writeMark(const QDir &dir, const QString &path, const Mark &mark);

// Reads a mark of this step for the recording name; false for any other file (as a journal: only
// the bytes the program writes for such a mark are one).
bool readMark(const QString &path, const QString &step, const QString &name, Mark &mark, bool *unreadable = nullptr);

bool removeMark(const QDir &dir, const QString &path);

} // namespace MeasurementSaveRecovery
