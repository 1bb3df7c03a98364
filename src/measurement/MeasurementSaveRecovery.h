#pragma once

#include "Util/Common/FileUtils.h"

#include <QString>
#include <QStringList>

#include <array>

// Repair of a measurement folder after a save was cut short (a power cut, a killed program).
//
// A save writes the four files of a family as temporaries ("<file>.tmp"), syncs them to disk
// and then renames them into place, the data file last (MeasurementWriter::closeFiles): the
// lists key on the data file, so a family is listed only once it is whole. A cut before the
// renames leaves temporaries only, perhaps half written; a cut between them leaves some files
// under their names and the rest as temporaries.
namespace MeasurementSaveRecovery {

struct Outcome
{
    // Families whose renames were finished, and families whose pieces were removed.
    QStringList completed;
    QStringList removed;
    // Other temporaries of the program's own removed (those of a cut copy to the stick).
    int strayTemporaries = 0;
};

// The family's extensions in the order a save renames them into place.
const QStringList &publishOrder();

// The measurement a file of the folder belongs to ("X" for "X.dwco.index"); empty for any
// other name, also for a temporary.
QString familyOf(const QString &fileName);

// Finishes every family in folder (a host path) whose save was cut short when all its files are
// there and whole, and removes the pieces of one that cannot be finished, so that no temporary
// stays behind. Before that, a cut PC upload's placing (placeFamily) is finished by its journal
// once it was decided, whatever the pieces hold, and else taken back, the older family whole again
// (also a decided one that cannot end whole: a piece gone, a name it goes to taken by another
// file); an error on the way leaves the journal for the next repair, and where the stored data
// file stepped aside and the new one is not in place, the stored recording comes back whole (the
// new pieces under their placing names), so that it is listed in this run, also where the
// journal's hashes tell none of its files, once the files aside make it whole; a look (an open, a
// stat, a read) that fails tells nothing: no step is taken on it, and a journal goes only once
// every file it names is where its decision puts it and no file is under a step name it names; a file under a name and its step name at
// once (a rename cut between its link and the old name's removal) is under its name; a cut rename is finished when
// its data file is under the new name, else taken back (a file under both names keeps the one the
// data file decides); a cut delete is finished once its data
// file is gone. Only step files and marks the program wrote are followed (a journal's or a mark's
// form, its names, the bytes a journal records, the id of the recording's index a mark records);
// any other file of such a name stays, and so does the recording of that name. A family with no
// temporary is left as it is. Only files named like the program's own are touched. Runs only while
// nothing saves into the folder: at start-up for internal storage, when a stick is mounted for the
// stick.
Outcome repairFolder(const QString &folder);

// A stored recording's rename and delete (folder a host path; the caller checked the names and
// holds their claims), each whole after a cut at any step: a mark of the program's own form is
// written and synced first (".<name>.dwco.renaming", ".<name>.dwco.deleting": the names and the
// id of the recording's index; beside another file of that name the first free numbered name,
// ".<name>.dwco.1.renaming"), every step syncs the folder (a step whose sync fails is a failed
// step), and the mark goes last; the repair finishes or takes back what a cut left. A rename from
// or to either name and a placing of either name that a cut or an error left are finished or taken
// back first; while one stays (also a mark or a journal that cannot be read), the rename or delete
// is refused (false), and so is one whose look at the data file or the index fails.
// renameFamily renames the files that are there, the data file last (the lists key on it): true
// once it is under the new name; a failed step puts back what was renamed (false).
bool renameFamily(const QString &folder, const QString &from, const QString &to);
// deleteFamily removes the data file first, then the rest (the index last): true once the data
// file is gone, the recording deleted; what of the rest cannot be removed now keeps the mark
// and goes at the next start or mount. False, the recording whole, when the mark cannot be
// written or the data file cannot be removed. Without a data file only the rest is removed
// (true when none is left).
bool deleteFamily(const QString &folder, const QString &name);

// A PC upload's pieces (by extension: data, data index, preview, preview index; each synced, under
// its upload name in the open folder) put in place as the recording name, whole or not at all,
// also across a power cut: a journal of the program's own form (".<name>.dwco.storing": the step
// names used and the bytes' hashes of every new piece and older file) is written and synced first;
// the pieces take placing names (".<file>.placing"); the journal, written again, decides; once
// every piece is checked where the journal says, with its bytes, and every name a file goes to is
// free or holds the older file, the older files step aside (".<file>.replaced", the data file
// first), the pieces go into place (the data file last), the older files go and the journal last.
// Every step is synced; a step whose sync fails is a failed step. Where a step name is taken by
// another file, the step uses a numbered name beside it. An error takes back what is not decided.
// The repair finishes or takes back a cut placing by its journal with the same steps; an earlier
// placing of the name a cut or an error left is finished or taken back first, and so is a delete
// of the name whose mark stayed; while either stays (or a journal of the name cannot be read)
// the placing is refused (Failed), nothing changed; so it is while a rename from or to the name
// stays, or a look at a stored file fails. Placed: the
// new recording is in place; Failed: the older one stays (what could not be taken back now is
// taken back by the repair); Pending: decided but not in place (or a look failed once the new
// data file may be in place), for the repair to finish. The
// pieces are the placing's from the call on.
enum class PlaceResult { Placed, Failed, Pending };
PlaceResult placeFamily(int folder, const QString &name, const std::array<util::FileUtils::FolderUpload *, 4> &pieces);

// Removes the pieces of measurements without their data file that no move to a stick left (what an
// earlier version's PC upload cut short left under the files' names; the rest of a recording the
// move of this version already put whole on the stick), and returns their names. A PC upload of
// this version leaves only temporaries of its own form. What a move of an earlier version left
// when cut short, the last files in name order (index, preview and preview index; preview and
// preview index; the preview index), stays for the stick that holds the data file, and so do the
// files of a measurement a placing's journal names (the repair finishes it). Only for internal
// storage, where nothing but the program and the PC link writes, and only while nothing saves
// there; run after repairFolder.
QStringList removeLoosePieces(const QString &folder);

// True when the four files (data, preview, data index, preview index; host paths) make one
// whole family: both indexes read, carry one id and cover their files block by block up to the
// last byte, and both files end in the same checksum block.
bool isWholeFamily(const QString &data, const QString &preview, const QString &dataIndex,
                   const QString &previewIndex);

} // namespace MeasurementSaveRecovery
