/*
 * Checks recording names and comments, finds names that are still free and picks the folder a save
 * goes to. Folders are handed around as device paths, and platform::devicePath maps them just
 * before the disk is touched. claimFreeName relies on familyNameTaken to rule out names on disk,
 * and returns a claim together with the chosen name.
 */
#include "measurement/MeasurementNames.h"

#include "measurement/MeasurementDataFile.h"
#include "platform/DevicePath.h"
#include "storage/StoredFileList.h"
#include "Util/Common/FileUtils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace MeasurementNames {

bool isAcceptableName(const QString &name)
{
    // size() counts UTF-16 units, so a character beyond U+FFFF uses two of the 20.
    if (name.isEmpty() || name.size() > kMaxNameLength)
        return false;
    static const QString refused = QStringLiteral("/\\><|:&\"*?");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || refused.contains(c))
            return false;
    }
    // A recording is listed to the PC under its name: one the listing cannot carry would be
    // stored where the PC neither sees nor deletes it.
    if (!managers::storedfiles::isXmlText(name))
        return false;
    // ".." and its kin name no file of their own once the extension is added.
    return std::any_of(name.begin(), name.end(),
                       [](QChar c) { return c != QLatin1Char('.') && c != QLatin1Char(' '); });
}

bool isAcceptableComment(const QString &comment)
{
    if (comment.size() > kMaxCommentLength)
        return false;
    // Tabs and line breaks lie below 0x20 and are refused too; an empty comment passes.
    for (const QChar c : comment) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString twoDigits(int x)
{
    return QStringLiteral("%1").arg(x, 2, 10, QLatin1Char('0'));
}

bool familyNameTaken(const QString &folder, const QString &name)
{
    return NameClaims::nameOnDisk(platform::devicePath(folder) + QLatin1Char('/') + name + QLatin1Char('.')
                                  + QLatin1String(MeasurementDataFile::kDataExtension));
}

NameClaims::Claim claimFreeName(const QString &folder, const QString &name, QString *chosen)
{
    const QString host = platform::devicePath(folder) + QLatin1Char('/');
    // For "X" the candidates run X, X(1), X(2). The number comes on top of the length limit: a
    // 20-character name can grow to 26 with "(9999)".
    const auto candidate = [&](int i) {
        const QString numbered = i == 0 ? name : name + QLatin1Char('(') + QString::number(i) + QLatin1Char(')');
        return host + numbered + QLatin1Char('.') + QLatin1String(MeasurementDataFile::kDataExtension);
    };
    const auto taken = [&](const QString &path) {
        // completeBaseName cuts at the last dot only, so a name with its own dots, such as "a.b",
        // stays whole.
        return familyNameTaken(folder, QFileInfo(path).completeBaseName());
    };
    QString path;
    NameClaims::Claim claim = NameClaims::claimFree(NameClaims::Writer::Save, candidate, taken, kMaxNumbered, &path);
    if (chosen)
        *chosen = claim ? QFileInfo(path).completeBaseName() : QString();
    return claim;
}

bool folderHasStem(const QString &folder, const QString &stem)
{
    const QDir dir(platform::devicePath(folder));
    // The dot keeps stem "X" from matching "X(1)." or "X2." entries. The comparison is
    // case-sensitive.
    const QString prefix = stem + QLatin1Char('.');
    for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.startsWith(prefix))
            return true;
    }
    return false;
}

QString saveFolder(bool stickPresent, bool create)
{
    if (stickPresent) {
        // The folder is checked again after it is made, because only a folder that passes
        // isOwnFolder may be returned.
        const QString host = platform::devicePath(kUsbFolder);
        // A link on the stick leads elsewhere: the recording then stays internal.
        if (managers::storedfiles::isOwnFolder(host) || (create && util::FileUtils::makeFolderDurably(QFile::encodeName(host).toStdString()) && managers::storedfiles::isOwnFolder(host)))
            return kUsbFolder;
    }
    if (create)
        util::FileUtils::makeFolderDurably(QFile::encodeName(platform::devicePath(kInternalFolder)).toStdString());
    // Returned even when making the folder failed, so the path alone does not prove that it
    // exists.
    return kInternalFolder;
}

} // namespace MeasurementNames
