#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

namespace managers {

// One stored measurement as the file lists show it: its data file "<name>.dwco" and the three
// companion files of its family beside it.
//
// GUI thread, except the getters, which the PC link also calls from its own thread: name and
// path change on rename and are read under the entry's mutex.
class Measurement : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool measurementSelected READ getMeasurementSelected WRITE setMeasurementSelected NOTIFY measurementSelectedChanged)

public:
    Measurement(QString filePath, QObject *parent = nullptr);

    // The suffixes of a measurement's files after "<name>.".
    static QStringList familySuffixes();

signals:
    void measurementSelectedToDeleteChanged();
    void measurementSelectedToRenameChanged();
    void measurementSelectedChanged();

public slots:
    QString getMeasurementPath() const;
    QString getMeasurementName() const;
    QString getMeasurementFullName() const;
    QString getMeasurementSize() const { return m_sizeText; }
    qulonglong getMeasurementSizeBytes() const { return qulonglong(qMax<qint64>(m_size, 0)); }
    QString getMeasurementDate() const { return m_date; }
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
    QString familyPath(const QString &folder, const QString &name, const QString &suffix) const;

    mutable QMutex m_mutex; // path and name
    QString m_path;
    QString m_name;
    QString m_sizeText;
    qint64 m_size = -1;
    QString m_date;
    int m_method = 0;
    QString m_methodText;
    bool m_selected = false;
};

} // namespace managers
