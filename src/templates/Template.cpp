#include "templates/Template.h"

#include "storage/StoredFileList.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace managers {

Template::Template(QString filePath, QObject *parent)
    : QObject(parent)
{
    const QFileInfo info(filePath);
    m_path = filePath;
    m_name = info.completeBaseName();
    m_sizeText = storedfiles::sizeText(info.exists() ? info.size() : 0);
    m_date = storedfiles::creationDate(info);
}

QString Template::getTemplatePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

QString Template::getTemplateName() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}

QString Template::getTemplateFullName() const
{
    return getTemplateName() + QStringLiteral(".dwct");
}

void Template::setTemplateSelected(bool selected)
{
    m_selected = selected;
    emit templateSelectedChanged();
}

bool Template::renameTemplate(QString newName)
{
    if (!storedfiles::isPlainFileName(newName))
        return false;
    const QString oldPath = getTemplatePath();
    const QString newPath = QFileInfo(oldPath).absolutePath() + QLatin1Char('/') + newName
                            + QStringLiteral(".dwct");
    if (QFileInfo::exists(newPath) || !QFile::rename(oldPath, newPath))
        return false;
    QMutexLocker lock(&m_mutex);
    m_name = newName;
    m_path = newPath;
    return true;
}

bool Template::handleDeleteTemplate()
{
    const QString path = getTemplatePath();
    if (!QFileInfo::exists(path))
        return false;
    QFile::remove(path);
    return !QFileInfo::exists(path);
}

} // namespace managers
