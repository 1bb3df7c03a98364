#pragma once

#include "storage/StoredFile.h"

#include <QStringList>

namespace managers {

// One stored measurement as the file lists show it: its data file "<name>.dwco" and the three
// companion files of its family beside it. Threads: see StoredFile.
class Measurement : public StoredFile
{
    Q_OBJECT
    Q_PROPERTY(bool measurementSelected READ getMeasurementSelected WRITE setMeasurementSelected NOTIFY measurementSelectedChanged)

public:
    Measurement(QString filePath, QObject *parent = nullptr);

    // The suffixes of a measurement's files after "<name>.", the data file's first.
    static QStringList familySuffixes();

signals:
    void measurementSelectedToDeleteChanged();
    void measurementSelectedToRenameChanged();
    void measurementSelectedChanged();

public slots:
    QString getMeasurementPath() const { return path(); }
    QString getMeasurementName() const { return name(); }
    QString getMeasurementFullName() const { return name() + QStringLiteral(".dwco"); }
    QString getMeasurementSize() const { return sizeText(); }
    qulonglong getMeasurementSizeBytes() const { return qulonglong(qMax<qint64>(size(), 0)); }
    QString getMeasurementDate() const { return date(); }
    int getMeasurementMethod() const { return m_method; }
    QString getMeasurementMethodQString() const { return m_methodText; }
    // Renames the four files of the family; false (nothing renamed) when the name is not a
    // plain file name or one of the new names is taken.
    bool renameMeasurement(QString newName);
    bool getMeasurementSelected() const { return m_selected; }
    void setMeasurementSelected(bool selected);
    // Removes exactly the four files of the family (never those of "<name>.<more>"); true when
    // none of them is left.
    bool handleDeleteMeasurement();

private:
    QString familyPath(const QString &name, const QString &suffix) const;

    int m_method = 0;
    QString m_methodText;
    bool m_selected = false;
};

} // namespace managers
