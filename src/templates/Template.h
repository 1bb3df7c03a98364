#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

namespace managers {

// One stored template file "<name>.dwct".
//
// GUI thread, except the getters, which the PC link also calls from its own thread: name and
// path change on rename and are read under the entry's mutex.
class Template : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool templateSelected READ getTemplateSelected WRITE setTemplateSelected NOTIFY templateSelectedChanged)

public:
    Template(QString filePath, QObject *parent = nullptr);

signals:
    void templateSelectedChanged();

public slots:
    QString getTemplatePath() const;
    QString getTemplateName() const;
    QString getTemplateFullName() const;
    QString getTemplateSize() const { return m_sizeText; }
    QString getTemplateDate() const { return m_date; }
    QString getTemplateMethodTypeQString() const { return m_methodText; }
    bool getTemplateSelected() const { return m_selected; }
    void setTemplateSelected(bool selected);
    // Renames the file; false when the name is not a plain file name or is taken.
    bool renameTemplate(QString newName);
    // Removes the file; true when it existed and is gone.
    bool handleDeleteTemplate();

private:
    mutable QMutex m_mutex; // path and name
    QString m_path;
    QString m_name;
    QString m_sizeText;
    QString m_date;
    QString m_methodText = QStringLiteral("InvalidValue");
    bool m_selected = false;
};

} // namespace managers
