#pragma once

#include "measurement/MeasurementEnums.h"
#include "storage/StoredFile.h"

#include <QStringList>

#include <atomic>

namespace managers {

// One stored measurement as the file lists show it: its data file "<name>.dwco" and the three
// companion files of its family beside it. The method comes from the preview files, read with
// bounds: files from a stick may be anything. A file that could not be read (an I/O error)
// leaves the method unread, shown as none, never as damaged: the list reads it again
// (lookAgain). Only bytes that were read and are bad make "InvalidValue".
//
// GUI thread. The PC link's file listing reads name, size, date and method from its own thread:
// path and name are guarded by StoredFile's mutex, the method is atomic, the rest is fixed at
// construction.
class Measurement : public StoredFile
{
    Q_OBJECT
    Q_PROPERTY(bool measurementSelected READ getMeasurementSelected WRITE setMeasurementSelected NOTIFY measurementSelectedChanged)

public:
    Measurement(QString filePath, QObject *parent = nullptr);

    // The suffixes of a measurement's files after "<name>.", the data file's first.
    static QStringList familySuffixes();

    // True when the data file and its three companions exist.
    static bool isMeasurementComplete(const QString &path);
    // The method code in the header of the preview files in folder, -1 when they cannot be read
    // or are malformed; unreadable (when given) tells the first from the second: true when a
    // file call failed (the bytes were not all read), false when the bytes say it.
    static int readMethodType(const QString &folder, const QString &name, bool *unreadable = nullptr);
    static MeasurementEnums::measurementMethod toMeasurementMethod(int raw);
    static QString measurementMethodToText(int method);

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
    int getMeasurementMethod() const { return qMax(m_method.load(), 0); }
    // "" for an incomplete family and while the method is unread.
    QString getMeasurementMethodQString() const;
    // Whether the files could not be read at the last look (see above).
    bool methodUnread() const { return m_method.load() == kMethodUnread; }
    // Reads the family's files anew (the list's look again).
    void lookAgain() { initFromFile(); }
    // Renames every existing file of the family, whole under one of the two names after a cut
    // at any step (MeasurementSaveRecovery::renameFamily). Refused, with nothing changed, when
    // the name is not a storable name or one of the new names is taken (in any letter case); a
    // rename failing half way puts the files renamed so far back. True when the data file is
    // under the new name.
    bool renameMeasurement(QString newName);
    bool getMeasurementSelected() const { return m_selected; }
    void setMeasurementSelected(bool selected);
    // Removes exactly the four files of the family (never those of "<name>.<more>"). True when
    // the recording is deleted: its data file is gone (no list shows it again); what of the rest
    // cannot be removed now goes at the next start or mount. False, the recording whole and
    // listed, otherwise.
    bool handleDeleteMeasurement();

private:
    void initFromFile();
    QString familyPath(const QString &name, const QString &suffix) const;

    // The method read (a MeasurementEnums code), or one of these.
    static constexpr int kNoMethod = -1;     // an incomplete family: no method at all
    static constexpr int kMethodUnread = -2; // a file call failed: not known yet
    std::atomic<int> m_method{kNoMethod};
    bool m_selected = false;
};

} // namespace managers
