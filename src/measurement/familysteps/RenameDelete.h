#pragma once

// A stored recording's rename and delete, and their repair by the mark. Internal to the storage
// steps; callers use measurement/MeasurementSaveRecovery.h.

#include "measurement/familysteps/Placing.h"

namespace MeasurementSaveRecovery {

// Finishes or takes back the renames a cut left, each named by its mark (and removes the marks'
// temporaries a cut left). A mark that is not the program's, or whose recording is not under
// either name, stays as it is. Given a name, only the marks that name it, as old or new name.
void finishCutRenames(const QDir &dir, Outcome &outcome, const QString &only = QString());

// A recording's files other than its data file, in the order a delete removes them: the index
// last, it tells whose the rest are.
constexpr std::array<int, 3> kDeleteOrder{Preview, PreviewIndex, DataIndex};

// Finishes the deletes a cut left, each named by its mark: with the data file gone, the rest of
// that recording goes (not the files of another one of that name: its index has another id),
// then the mark. A data file still there was not deleted: only the mark goes; so does a mark
// whose id neither index of the name has (it names none of the files there). A delete of the
// earlier form (the data file itself under the mark's name) is finished while the recording's
// index covers it. Any other file of a mark's name stays as it is. Given a name, only the marks
// of that recording.
void finishCutDeletes(const QDir &dir, Outcome &outcome, const QString &only = QString());

// Before a placing of the name: a delete of it whose mark stayed (a removal failed) is finished
// first, else its mark, of the old recording's index id, would stay beside the new recording for
// good. False while a mark of the program's for the name still names the recording there or has
// no data file beside it (the new one would keep it), or a mark or the index cannot be read.
bool settleDeletesOf(int folder, const QString &name);

// Before a placing, a rename or a delete of the name: a rename from or to it that a cut or an
// error left is finished or taken back first, else its mark would later move the files of the
// name's next recording (or stay for good beside them). False while a mark of the program's that
// names it stays with its data file under one of its names, or a rename's mark cannot be read
// (it may name this one).
bool settleRenamesOf(const QDir &dir, const QString &name);

// The names a rename's mark still names: their files are the rename's, not loose pieces. A mark
// that cannot be read sets *unreadable: the names it holds are not known.
QStringList namesOfRenameMarks(const QDir &dir, bool *unreadable);

} // namespace MeasurementSaveRecovery
