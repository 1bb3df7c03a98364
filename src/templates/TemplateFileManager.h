#pragma once

#include "storage/StoredFileManager.h"
#include "templates/Template.h"

namespace managers {

// The stored templates of one storage's "/Templates" folder. Threads: see StoredFileManager.
class TemplateFileManager : public StoredFileManager
{
    Q_OBJECT
    Q_PROPERTY(int numberOfTemplates READ numberOfTemplates WRITE setNumberOfTemplates NOTIFY numberOfTemplatesChanged)

public:
    TemplateFileManager(int storageType, QObject *parent = nullptr);

    int numberOfTemplates() const { return count(); }
    QVector<Template *> templates() const { return entries<Template>(); }
    int indexOfTemplate(const QString &name) const { return indexOfName(name); }
    // Removes the template's file and, when it is gone, its entry; false otherwise.
    bool deleteTemplateAtIndex(int index);

signals:
    void numberOfTemplatesChanged();

public slots:
    void setNumberOfTemplates(int number) { setCount(number); }
    managers::Template *getTemplate(int index) const;
    void populateTemplates();
    void createAndAddNewTemplate(QString path) { appendEntry(new Template(path, this)); }
    void renameTemplateAtIndex(int index, QString name);
    bool removeTemplateAtIndex(int index) { return removeEntry(index); }
    void clearList() { clearEntries(); }

protected:
    void publishCount(int) override { emit numberOfTemplatesChanged(); }
};

} // namespace managers
