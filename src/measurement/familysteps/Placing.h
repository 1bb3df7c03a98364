#pragma once

// A PC upload's placing and its repair by the journal. Internal to the storage steps; callers use
// measurement/MeasurementSaveRecovery.h.

#include "measurement/familysteps/FileHashes.h"

namespace MeasurementSaveRecovery {

enum class Forward { Done, Failed, Blocked };

// The journals of the folder: their names, each with the journal read (false: it is a step
// file of a journal's name that cannot be read, which may be the program's all the same). Other
// files stay out.
QList<std::pair<QString, Journal>> journalsAt(int folder, QStringList *unreadable = nullptr);

// Finishes or takes back the placings a cut left, each named by its journal. A journal not of
// the program's form stays as it is.
void finishCutPlacings(const QDir &dir, Outcome &outcome);

// Before a placing, a rename or a delete of the recording name: a placing of it a cut or an error
// left is finished or taken back first (its two names of one file, its files aside), so that no
// older journal is left to act on the files afterwards. False while one of them stays.
bool settlePlacingsOf(int folder, const QString &name);

bool settlePlacingsOf(const QDir &dir, const QString &name);

} // namespace MeasurementSaveRecovery
