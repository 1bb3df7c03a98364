/*
 * Specialises StoredFileManager for templates: the base runs the list, selection and renaming, and
 * calls back here wherever it needs to know about Template. Creation, renaming and deletion are
 * passed down as functions, while selection and change signals go through overrides. Opening an
 * entry hands it to the shared HandleOpenTemplate.
 */
#include "templates/TemplateFileManager.h"

#include "templates/HandleOpenTemplate.h"

namespace managers {

TemplateFileManager::TemplateFileManager(int storageType, QObject *parent)
    : StoredFileManager(storageType, QStringLiteral("/Templates"), parent)
{
    // QML receives entries from getTemplate.
    qRegisterMetaType<managers::Template *>("managers::Template*");
}

Template *TemplateFileManager::getTemplate(int templateIndex) const
{
    // The unchecked cast holds because the makers passed to the base in this class create Template
    // objects; a null entry stays null.
    return static_cast<Template *>(entryAt(templateIndex));
}

int TemplateFileManager::getTemplateMethodAtIndex(int index) const
{
    const Template *entry = getTemplate(index);
    return entry ? int(entry->getTemplateMethodType()) : int(MeasurementEnums::MEASUREMENT_UNKNOWN);
}

void TemplateFileManager::populateTemplates()
{
    populate(listedNames(), [this](const QString &path) { return new Template(path, this); });
}

void TemplateFileManager::createAndAddNewTemplate(QString path)
{
    addFile(path, [this](const QString &stored) { return new Template(stored, this); },
            [this](int index) { removeTemplateAtIndex(index); });
}

bool TemplateFileManager::renameTemplateAtIndex(int index, QString name)
{
    // The name is captured by reference, so the function may be used only during this call and
    // must not be stored.
    return renameEntryAt(index, [&name](StoredFile *entry) { return static_cast<Template *>(entry)->renameTemplate(name); });
}

bool TemplateFileManager::deleteTemplateAtIndex(int index)
{
    Template *entry = getTemplate(index);
    // The order matters: the entry leaves the list only after its own deletion succeeded, so a
    // failed deletion keeps it visible. True means that both steps worked.
    return entry && entry->handleDeleteTemplate() && removeTemplateAtIndex(index);
}

void TemplateFileManager::handleDeleteTemplates()
{
    deleteSelected([](StoredFile *entry) { return static_cast<Template *>(entry)->handleDeleteTemplate(); },
                   [this](int index) { removeTemplateAtIndex(index); });
}

void TemplateFileManager::setNumberOfTemplatesSelected(int)
{
    // The argument is ignored and the count is taken from the entries, so TemplateDataModel's call
    // with 0 means "count again", not "none selected".
    recountSelection();
}

void TemplateFileManager::setTemplateFileManagerSelectedFileName(const QString &name)
{
    renamePicked(name, [this](int index, const QString &newName) { return renameTemplateAtIndex(index, newName); });
}

void TemplateFileManager::setHandleOpenTemplateAtIndex(int index)
{
    // An index without an entry leaves the previously selected template in place.
    if (Template *entry = getTemplate(index))
        HandleOpenTemplate::getInstance()->setSelectedTemplate(entry);
}

bool TemplateFileManager::isEntrySelected(const StoredFile *entry) const
{
    return static_cast<const Template *>(entry)->getTemplateSelected();
}

void TemplateFileManager::selectEntry(StoredFile *entry, bool on)
{
    static_cast<Template *>(entry)->setTemplateSelected(on);
}

void TemplateFileManager::announce(Change change)
{
    // The base knows changes only as enum values; each is translated into the notify signal of the
    // matching property, so a new value needs a case here.
    switch (change) {
    case Change::SelectedCount: emit numberOfTemplatesSelectedChanged(); break;
    case Change::AllSelected: emit allTemplatesSelectedChanged(); break;
    case Change::RenameMode: emit templateFileManagerRenameEnableChanged(); break;
    case Change::RenameName: emit templateFileManagerSelectedFileNameChanged(); break;
    }
}

// Copies the vector but not the templates, which must outlive their use here. It has no parent, as
// moveToThread requires, so its creator has to see to its deletion.
TemplateFileManagerWorker::TemplateFileManagerWorker(const QVector<Template *> &templates, const QString &folder)
    : QObject(nullptr)
    , m_templates(templates)
    , m_folder(folder)
{
}

} // namespace managers
