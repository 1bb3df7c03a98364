#include "measurement/Measurement.h"

#include "storage/StoredFileList.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace managers {

Measurement::Measurement(QString filePath, QObject *parent)
    : QObject(parent)
{
    const QFileInfo info(filePath);
    m_path = filePath;
    m_name = info.completeBaseName();
    m_size = info.exists() ? info.size() : 0;
    m_sizeText = storedfiles::sizeText(m_size);
    m_date = storedfiles::creationDate(info);
}

QStringList Measurement::familySuffixes()
{
    return {QStringLiteral("dwco"), QStringLiteral("dwco.index"), QStringLiteral("dwco.preview"),
            QStringLiteral("dwco.preview.index")};
}

QString Measurement::getMeasurementPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

QString Measurement::getMeasurementName() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}

QString Measurement::getMeasurementFullName() const
{
    return getMeasurementName() + QStringLiteral(".dwco");
}

void Measurement::setMeasurementSelected(bool selected)
{
    m_selected = selected;
    emit measurementSelectedChanged();
}

QString Measurement::familyPath(const QString &folder, const QString &name, const QString &suffix) const
{
    return folder + QLatin1Char('/') + name + QLatin1Char('.') + suffix;
}

bool Measurement::renameMeasurement(QString newName)
{
    if (!storedfiles::isPlainFileName(newName))
        return false;
    const QString folder = QFileInfo(getMeasurementPath()).absolutePath();
    const QString oldName = getMeasurementName();
    const QStringList suffixes = familySuffixes();
    for (const QString &suffix : suffixes) {
        if (QFileInfo::exists(familyPath(folder, newName, suffix)))
            return false; // another measurement's file: never mix two families
    }
    bool dataFileRenamed = false;
    for (const QString &suffix : suffixes) {
        const QString from = familyPath(folder, oldName, suffix);
        if (QFileInfo::exists(from) && QFile::rename(from, familyPath(folder, newName, suffix))
            && suffix == suffixes.first())
            dataFileRenamed = true;
    }
    if (!dataFileRenamed)
        return false;
    QMutexLocker lock(&m_mutex);
    m_name = newName;
    m_path = familyPath(folder, newName, suffixes.first());
    return true;
}

bool Measurement::handleDeleteMeasurement()
{
    const QString folder = QFileInfo(getMeasurementPath()).absolutePath();
    const QString name = getMeasurementName();
    bool allGone = true;
    for (const QString &suffix : familySuffixes()) {
        const QString path = familyPath(folder, name, suffix);
        if (QFileInfo::exists(path) && !QFile::remove(path))
            allGone = false;
    }
    return allGone;
}

} // namespace managers
