#pragma once

#include "Util/Common/FileUtils.h"

#include <QString>
#include <QStringList>

#include <array>

// The changes of a stored recording's four files that take more than one file call (a save's
// repair, a PC upload's placing, a list rename, a delete), each whole after a power cut or an I/O
// error at any call: the next repair turns what is left into one of the two whole ends. What a
// caller may rely on is said at each function; the steps, their states and the invariants are in
// docs/storage.md ("The storage steps"). The code is in measurement/familysteps/.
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

// Brings every recording of folder (a host path) to a whole end after a cut or an error: cut
// renames, placings and deletes by their step files, then cut saves by their temporaries. Acts
// only on files a step file of the program's own form names or on its own temporaries; a look
// that fails is no answer (nothing is done on it, the step file stays for the next repair).
// Afterwards every recording the program answered stored is listed whole. Only while nothing
// saves into the folder: at start for internal storage, at mount for a stick.
Outcome repairFolder(const QString &folder);

// Renames a stored recording (the caller checked the names and holds their claims): true once
// it is whole under the new name; false, not renamed, with it whole under the old one, unless an
// error kept what was renamed from going back: then its mark stays and the next repair makes it
// whole under the one name its data file has. Refused (false, nothing changed) while a placing,
// rename or delete of either name that an earlier cut or error left cannot be settled, or a look
// at the data file or the index fails. *dataName (when given) is the name the data file has
// afterwards: to once renamed, also where its rename went through but its sync and its way back
// failed (false, the mark kept), else from.
bool renameFamily(const QString &folder, const QString &from, const QString &to, QString *dataName = nullptr);
// Deletes a stored recording: true once its data file is gone (the rest goes now or with the
// next repair; it never comes back); false with the recording whole. Refused as the rename is.
bool deleteFamily(const QString &folder, const QString &name);

// Puts a PC upload's pieces (by extension: data, data index, preview, preview index; each synced
// under its upload name in the open folder) in place as the recording name, whole or not at all.
// Placed: the new recording is listed whole; Failed: the older one stays listed whole (what could
// not be taken back now is by the next repair); Pending: decided, the next repair puts the new one
// in place, the older one listed meanwhile. Refused (Failed, nothing changed) while an earlier
// placing, rename or delete of the name cannot be settled or its step file cannot be read. The
// pieces are the placing's from the call on.
enum class PlaceResult { Placed, Failed, Pending };
PlaceResult placeFamily(int folder, const QString &name, const std::array<util::FileUtils::FolderUpload *, 4> &pieces);

// Finishes or takes back a placing of the recording name in folder (a host path) that an error
// left, as the next repair would (the caller holds the name's claim): true once none is left.
bool settlePlacing(const QString &folder, const QString &name);

// Removes, on internal storage after repairFolder, the pieces of measurements without their data
// file that no move to a stick, rename or placing accounts for, and returns their names.
QStringList removeLoosePieces(const QString &folder);

// True when the four files (data, preview, data index, preview index; host paths) make one
// whole family: both indexes read, carry one id and cover their files block by block up to the
// last byte, and both files end in the same checksum block.
bool isWholeFamily(const QString &data, const QString &preview, const QString &dataIndex,
                   const QString &previewIndex);

} // namespace MeasurementSaveRecovery
