#include "measurement/Measurement.h"

#include "storage/StoredFileList.h"

#include <QFile>
#include <QFileInfo>

namespace managers {

Measurement::Measurement(QString filePath, QObject *parent)
    : StoredFile(filePath, parent)
{
}

QStringList Measurement::familySuffixes()
{
    return {QStringLiteral("dwco"), QStringLiteral("dwco.index"), QStringLiteral("dwco.preview"),
            QStringLiteral("dwco.preview.index")};
}

void Measurement::setMeasurementSelected(bool selected)
{
    m_selected = selected;
    emit measurementSelectedChanged();
}

QString Measurement::familyPath(const QString &name, const QString &suffix) const
{
    return folder() + QLatin1Char('/') + name + QLatin1Char('.') + suffix;
}

bool Measurement::renameMeasurement(QString newName)
{
    if (!storedfiles::isPlainFileName(newName))
        return false;
    const QString oldName = name();
    const QStringList suffixes = familySuffixes();
    for (const QString &suffix : suffixes) {
        if (QFileInfo::exists(familyPath(newName, suffix)))
            return false; // another measurement's file: never mix two families
    }
    bool dataFileRenamed = false;
    for (const QString &suffix : suffixes) {
        const QString from = familyPath(oldName, suffix);
        if (QFileInfo::exists(from) && QFile::rename(from, familyPath(newName, suffix))
            && suffix == suffixes.first())
            dataFileRenamed = true;
    }
    if (dataFileRenamed)
        setPathAndName(familyPath(newName, suffixes.first()), newName);
    return dataFileRenamed;
}

bool Measurement::handleDeleteMeasurement()
{
    const QString measurement = name();
    bool allGone = true;
    for (const QString &suffix : familySuffixes()) {
        const QString path = familyPath(measurement, suffix);
        if (QFileInfo::exists(path) && !removeExisting(path))
            allGone = false;
    }
    return allGone;
}

} // namespace managers
