#pragma once

#include "storage/StoredFileList.h"
#include "templates/Template.h"

#include <QObject>
#include <QVector>
#include <atomic>

namespace managers {

// The stored templates of one storage's "/Templates" folder.
//
// GUI thread. The PC link reads the list copy and the count from its own thread: the list
// holds its own mutex, the count is atomic; entries live until the manager goes.
class TemplateFileManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int numberOfTemplates READ numberOfTemplates WRITE setNumberOfTemplates NOTIFY numberOfTemplatesChanged)

public:
    TemplateFileManager(int storageType, QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    int numberOfTemplates() const { return m_number.load(); }
    QVector<Template *> templates() const { return m_list.copy(); }
    int indexOfTemplate(const QString &name) const;
    // Removes the template's file and, when it is gone, its entry; false otherwise.
    bool deleteTemplateAtIndex(int index);

signals:
    void beginResetModel();
    void endResetModel();
    void preItemAppend();
    void postItemAppend();
    void postDataChanged(int index);
    void numberOfTemplatesChanged();

public slots:
    void setNumberOfTemplates(int number);
    managers::Template *getTemplate(int index) const;
    void populateTemplates();
    void createAndAddNewTemplate(QString path);
    void renameTemplateAtIndex(int index, QString name);
    bool removeTemplateAtIndex(int index);
    void clearList();

private:
    void addTemplate(Template *entry);

    StoredFileList<Template> m_list;
    std::atomic<int> m_number{0};
    QString m_folder;
};

} // namespace managers
