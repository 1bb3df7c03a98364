#pragma once

#include "measurement/MeasurementEnums.h"
#include "storage/StoredFile.h"

#include <QJsonObject>

namespace managers {

// One stored template file "<name>.dwct" as the template lists show it: path, name, size, date
// and the measurement method, the only member of the file read here.
//
// Entries are Qt children of their list manager and live until it goes, so every list, model
// and the open-template handler may keep pointers to them. GUI thread; the PC link reads name,
// size, date and method from its own thread: path and name are guarded by StoredFile's mutex,
// the rest is fixed at construction.
class Template : public StoredFile
{
    Q_OBJECT
    Q_PROPERTY(bool templateSelected READ getTemplateSelected WRITE setTemplateSelected NOTIFY templateSelectedChanged)

public:
    Template(QString filePath, QObject *parent = nullptr);

    // The method code of the file: its "measurementMethod" when that is 0 or 1, 2 for any other
    // whole number, 0 when the file's object holds no whole number there, -1 when the file
    // cannot be read or holds no JSON object.
    static int readMeasurementMethod(const QString &path);
    // The method code of a template's object, as above.
    static int methodCode(const QJsonObject &json);
    static MeasurementEnums::MeasurementType methodTypeFromCode(int code);
    static QString methodText(MeasurementEnums::MeasurementType type);

signals:
    void templateSelectedToDeleteChanged();
    void templateSelectedToRenameChanged();
    void templateSelectedChanged();

public slots:
    QString getTemplatePath() const { return path(); }
    QString getTemplateName() const { return name(); }
    QString getTemplateFullName() const { return name() + QStringLiteral(".dwct"); }
    QString getTemplateSize() const { return sizeText(); }
    qulonglong getTemplateSizeBytes() const { return qulonglong(qMax<qint64>(size(), 0)); }
    QString getTemplateDate() const { return date(); }
    MeasurementEnums::MeasurementType getTemplateMethodType() const { return m_methodType; }
    QString getTemplateMethodTypeQString() const { return m_methodText; }
    bool getTemplateSelected() const { return m_selected; }
    void setTemplateSelected(bool selected);
    // Renames the file within its folder (absolute paths; the working directory is never
    // touched). False, with nothing changed, when the name is not a storable name, is the
    // current one or is taken (in any letter case).
    bool renameTemplate(QString newName) { return renameWithin(newName, QStringLiteral("dwct")); }
    // Removes the file; true only when it existed and is gone.
    bool handleDeleteTemplate() { return removeOwnFile(); }

private:
    MeasurementEnums::MeasurementType m_methodType = MeasurementEnums::MEASUREMENT_UNKNOWN;
    QString m_methodText;
    bool m_selected = false;
};

} // namespace managers
