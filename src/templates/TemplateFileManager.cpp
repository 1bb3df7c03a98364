#include "templates/TemplateFileManager.h"

namespace managers {

TemplateFileManager::TemplateFileManager(int storageType, QObject *parent)
    : QObject(parent)
    , m_folder(storedfiles::storageFolder(storageType, QStringLiteral("/Templates")))
{
}

void TemplateFileManager::setNumberOfTemplates(int number)
{
    m_number = number;
    emit numberOfTemplatesChanged();
}

Template *TemplateFileManager::getTemplate(int index) const
{
    return m_list.at(index);
}

void TemplateFileManager::addTemplate(Template *entry)
{
    emit preItemAppend();
    m_list.append(entry);
    setNumberOfTemplates(m_list.count()); // a model's row count includes the row before the insertion ends
    emit postItemAppend();
}

void TemplateFileManager::populateTemplates()
{
    for (const QString &path : storedfiles::listFolder(m_folder, {QStringLiteral("*.dwct")}))
        addTemplate(new Template(path, this));
}

void TemplateFileManager::createAndAddNewTemplate(QString path)
{
    addTemplate(new Template(path, this));
}

void TemplateFileManager::renameTemplateAtIndex(int index, QString name)
{
    if (Template *entry = m_list.at(index)) {
        entry->renameTemplate(name);
        emit postDataChanged(index);
    }
}

bool TemplateFileManager::removeTemplateAtIndex(int index)
{
    emit beginResetModel();
    const bool removed = m_list.take(index);
    setNumberOfTemplates(m_list.count());
    emit endResetModel();
    return removed;
}

bool TemplateFileManager::deleteTemplateAtIndex(int index)
{
    Template *entry = m_list.at(index);
    if (!entry || !entry->handleDeleteTemplate())
        return false;
    return removeTemplateAtIndex(index);
}

int TemplateFileManager::indexOfTemplate(const QString &name) const
{
    return m_list.indexWhere([&name](const Template *e) { return e->getTemplateName() == name; });
}

void TemplateFileManager::clearList()
{
    emit beginResetModel();
    m_list.clear();
    setNumberOfTemplates(0);
    emit endResetModel();
}

} // namespace managers
