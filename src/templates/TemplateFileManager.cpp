#include "templates/TemplateFileManager.h"

namespace managers {

TemplateFileManager::TemplateFileManager(int storageType, QObject *parent)
    : StoredFileManager(storageType, QStringLiteral("/Templates"), parent)
{
}

Template *TemplateFileManager::getTemplate(int index) const
{
    return static_cast<Template *>(entryAt(index));
}

void TemplateFileManager::populateTemplates()
{
    populate({QStringLiteral("*.dwct")}, [this](const QString &path) { return new Template(path, this); });
}

void TemplateFileManager::renameTemplateAtIndex(int index, QString name)
{
    if (Template *entry = getTemplate(index)) {
        entry->renameTemplate(name);
        emit postDataChanged(index);
    }
}

bool TemplateFileManager::deleteTemplateAtIndex(int index)
{
    Template *entry = getTemplate(index);
    return entry && entry->handleDeleteTemplate() && removeEntry(index);
}

} // namespace managers
