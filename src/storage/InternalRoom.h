#pragma once

#include "storage/AbstractFileManager.h"
#include "storage/NameClaims.h"

#include <QString>
#include <QStringList>

// Internal storage keeps at most ten files of each kind (recordings, templates, pictures), stick
// or not: those stored and those on their way. Every writer that adds a file there (a save, a
// template save, a screenshot, a PC's upload) takes its place with the claim of its name.
namespace InternalRoom {

constexpr int kFilesOfKind = 10;

// The files of a kind (AbstractFileManager::FileType) internal storage holds, as its list would
// show them (host paths): a recording by its data file, one a save is still writing included.
QStringList filesOfKind(int type);

// Takes the place of a new file of that kind for claim, a held claim of a name in its internal
// folder, until the claim is released (NameClaims::takeRoom); false when the kind is full.
bool take(NameClaims::Claim &claim, int type);

} // namespace InternalRoom
