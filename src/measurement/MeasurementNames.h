#pragma once

#include "storage/NameClaims.h"

#include <QDateTime>
#include <QString>

// Names and folders of stored measurements, shared by the measurement control and the engine.
namespace MeasurementNames {

inline const QString kInternalFolder = QStringLiteral("/mnt/mntuser/data/Measurements");
inline const QString kUsbFolder = QStringLiteral("/media/usb0p0/Measurements");
constexpr int kMaxNameLength = 20;
constexpr int kMaxCommentLength = 80;
// The highest number a save puts behind a taken name ("X(9999)").
constexpr int kMaxNumbered = 9999;

// A name that may become a file name: 1 to 20 characters, none of / \ > < | : & " * ?, no
// control character, none the PC's file listing cannot carry (U+FFFE, U+FFFF, half of a
// surrogate pair), and not made only of dots and blanks ("..", ". .").
bool isAcceptableName(const QString &name);
// A comment as the save screen takes it: at most 80 characters, no control character.
bool isAcceptableComment(const QString &comment);
// x as two digits at least ("01", "10", "100").
QString twoDigits(int x);
// True when a file of the measurement name (any of its four, in any letter case where the folder
// folds case) is in folder (a device path): the rest of a recording whose data file went to a
// stick keeps its name.
bool familyNameTaken(const QString &folder, const QString &name);
// Chooses name, or name + "(i)" with the smallest i, that no file in folder (a device path) has,
// in any letter case where the folder folds case, and no writer holds, and holds it for a save at once; *chosen gets the name. An empty claim
// (and *chosen empty) when none is free.
NameClaims::Claim claimFreeName(const QString &folder, const QString &name, QString *chosen);
// True when an entry of folder (a device path) is named stem + "." + anything.
bool folderHasStem(const QString &folder, const QString &stem);
// The folder to save into: the stick's when a stick is present and its folder exists or can be
// made (only when create is set), else internal storage (made when missing and create is set).
QString saveFolder(bool stickPresent, bool create);

} // namespace MeasurementNames
