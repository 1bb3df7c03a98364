#pragma once

#include "storage/StoredFileManager.h"
#include "templates/Template.h"

namespace managers {

// The stored templates of one storage's "/Templates" folder and the state of the list screens
// that work on it: the selection and the rename mode; it hands the template chosen on a list
// screen to the open-template handler.
//
// GUI thread. The PC link and the maintenance threads reach the list only through the storage
// managers, which post changes to the GUI thread; from other threads they read the count and
// list copies, which StoredFileManager allows. Entries that leave the list stay alive as
// children of the manager until it goes, so that list copies taken on another thread and the
// open-template handler never hold a freed entry.
class TemplateFileManager : public StoredFileManager
{
    Q_OBJECT
    Q_PROPERTY(int numberOfTemplates READ numberOfTemplates WRITE setNumberOfTemplates NOTIFY numberOfTemplatesChanged)
    Q_PROPERTY(int numberOfTemplatesSelected READ numberOfTemplatesSelected WRITE setNumberOfTemplatesSelected NOTIFY numberOfTemplatesSelectedChanged)
    Q_PROPERTY(int allTemplatesSelected READ allTemplatesSelected WRITE setAllTemplatesSelected NOTIFY allTemplatesSelectedChanged)
    Q_PROPERTY(bool templateFileManagerRenameEnable READ templateFileManagerRenameEnable WRITE setTemplateFileManagerRenameEnable NOTIFY templateFileManagerRenameEnableChanged)
    Q_PROPERTY(QString templateFileManagerSelectedFileName READ templateFileManagerSelectedFileName WRITE setTemplateFileManagerSelectedFileName NOTIFY templateFileManagerSelectedFileNameChanged)

public:
    // Storage type 0 lists internal storage, 1 the stick; any other type lists nothing.
    TemplateFileManager(int storageType, QObject *parent = nullptr);
    // The name patterns of the files the list shows (letter case ignored).
    static QStringList listedNames() { return {QStringLiteral("*.dwct")}; }

    int numberOfTemplates() const { return count(); }
    // A copy of the list (any thread; see above).
    QVector<Template *> templates() const { return entries<Template>(); }
    // The first entry of that name (letter case counts only where the storage tells it apart),
    // -1 when none.
    int indexOfTemplate(const QString &name) const { return indexOfName(name); }
    // The same for its file name ("T.dwct", "T.DWCT").
    int indexOfTemplateFile(const QString &fileName) const { return indexOfFile(fileName); }
    // Removes the template's file and, when a file was there, its entry; false otherwise.
    bool deleteTemplateAtIndex(int index);

    bool templateFileManagerRenameEnable() const { return renameMode(); }
    void setTemplateFileManagerRenameEnable(bool enable) { setRenameMode(enable); }
    QString templateFileManagerSelectedFileName() const { return renameName(); }
    // Renames the entry picked when rename mode was switched on; the stored name stays.
    void setTemplateFileManagerSelectedFileName(const QString &name);

signals:
    void preItemRemoved(int index);
    void postItemRemoved();
    void preModelReset();
    void postModelReset();
    void numberOfTemplatesChanged();
    void numberOfTemplatesSelectedChanged();
    void allTemplatesSelectedChanged();
    void templateFileManagerRenameEnableChanged();
    void templateFileManagerSelectedFileNameChanged();

public slots:
    void setNumberOfTemplates(int newNumberOfTemplates) { setCount(newNumberOfTemplates); }
    // The entry at that position, null outside the list.
    managers::Template *getTemplate(int templateIndex) const;
    // Appends every template file of the folder in name order, letter case ignored; the list
    // is not emptied first.
    void populateTemplates();
    // Appends the entry of a file just saved, at the end whatever its name, in place of an
    // entry of the same file.
    void createAndAddNewTemplate(QString path);
    // Renames the entry's file and announces every row, whether the rename succeeded or not
    // (nothing outside the list); true when it took.
    bool renameTemplateAtIndex(int index, QString name);
    // Drops the entry from the list; its file stays.
    bool removeTemplateAtIndex(int index) { return dropEntry(index); }
    // Deletes the files of the selected entries and drops the entries whose file was there.
    void handleDeleteTemplates();
    void setSelectAllTemplates(bool isSelected) { selectAll(isSelected); }
    void setAllTemplatesSelected(bool status) { setAllSelected(status); }
    bool allTemplatesSelected() const { return StoredFileManager::allSelected(); }
    // Recounts the selection; the argument is not used.
    void setNumberOfTemplatesSelected(int number = 0);
    int numberOfTemplatesSelected() const { return selectedCount(); }
    // Empties the list (announced as a model reset, so that no view reads past its end).
    void clearList() { clearEntries(); }
    // Hands the entry at that position to the open-template handler; nothing outside the list.
    void setHandleOpenTemplateAtIndex(int index);
    // The method type of the entry at that position; MEASUREMENT_UNKNOWN outside the list.
    int getTemplateMethodAtIndex(int index) const;

protected:
    void publishCount(int) override { emit numberOfTemplatesChanged(); }
    bool isEntrySelected(const StoredFile *entry) const override;
    void selectEntry(StoredFile *entry, bool on) override;
    void announce(Change change) override;
};

// Declared for a listing off the GUI thread; nothing creates it and it lists nothing.
class TemplateFileManagerWorker : public QObject
{
    Q_OBJECT

public:
    TemplateFileManagerWorker(const QVector<Template *> &templates, const QString &folder);

signals:
    void finished();

public slots:
    void populateTemplates() {}
    void addNewTemplate(managers::Template *newSharedPointerTemplate) { m_templates.append(newSharedPointerTemplate); }

private:
    QVector<Template *> m_templates;
    QString m_folder;
};

} // namespace managers
