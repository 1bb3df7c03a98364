#pragma once

#include "storage/StoredFile.h"

namespace managers {

// One stored template file "<name>.dwct". Threads: see StoredFile.
class Template : public StoredFile
{
    Q_OBJECT
    Q_PROPERTY(bool templateSelected READ getTemplateSelected WRITE setTemplateSelected NOTIFY templateSelectedChanged)

public:
    Template(QString filePath, QObject *parent = nullptr);

signals:
    void templateSelectedChanged();

public slots:
    QString getTemplatePath() const { return path(); }
    QString getTemplateName() const { return name(); }
    QString getTemplateFullName() const { return name() + QStringLiteral(".dwct"); }
    QString getTemplateSize() const { return sizeText(); }
    QString getTemplateDate() const { return date(); }
    QString getTemplateMethodTypeQString() const { return QStringLiteral("InvalidValue"); }
    bool getTemplateSelected() const { return m_selected; }
    void setTemplateSelected(bool selected);
    // Renames the file; false when the name is not a plain file name or is taken.
    bool renameTemplate(QString newName) { return renameWithin(newName, QStringLiteral("dwct")); }
    // Removes the file; true when it existed and is gone.
    bool handleDeleteTemplate() { return removeExisting(path()); }

private:
    bool m_selected = false;
};

} // namespace managers
