#pragma once

#include "measurement/Measurement.h"
#include "storage/StoredFileManager.h"

#include <QPointer>
#include <QSet>

namespace managers {

// The stored measurements of one storage's "/Measurements" folder and the state of the screens
// that work on it: the selection, the rename mode and the measurement chosen for opening.
//
// GUI thread. The PC link reaches the list through the storage managers, which post its
// changes to the GUI thread; from its own thread it reads the count and listing(). Entries
// dropped from the list are deleted later on the GUI thread, so a pointer from measurements()
// is for the GUI thread only.
class MeasurementFileManager : public StoredFileManager
{
    Q_OBJECT
    Q_PROPERTY(int numberOfMeasurements READ numberOfMeasurements WRITE setNumberOfMeasurements NOTIFY numberOfMeasurementsChanged)
    Q_PROPERTY(int numberOfMeasurementsSelected READ numberOfMeasurementsSelected WRITE setNumberOfMeasurementsSelected NOTIFY numberOfMeasurementsSelectedChanged)
    Q_PROPERTY(int allMeasurementsSelected READ allMeasurementsSelected WRITE setAllMeasurementsSelected NOTIFY allMeasurementsSelectedChanged)
    Q_PROPERTY(bool measurementFileManagerRenameEnable READ measurementFileManagerRenameEnable WRITE setMeasurementFileManagerRenameEnable NOTIFY measurementFileManagerRenameEnableChanged)
    Q_PROPERTY(QString measurementFileManagerSelectedFileName READ measurementFileManagerSelectedFileName WRITE setMeasurementFileManagerSelectedFileName NOTIFY measurementFileManagerSelectedFileNameChanged)
    Q_PROPERTY(int selectedMeasurementOpenIndex READ selectedMeasurementOpenIndex WRITE setSelectedMeasurementOpenIndex NOTIFY selectedMeasurementOpenIndexChanged)

public:
    // The texts of one entry as the PC link's listing sends them.
    struct Listing
    {
        QString name; // with ".dwco"
        QString size;
        QString date;
        QString method;
    };

    MeasurementFileManager(int storageType, QObject *parent = nullptr);

    int numberOfMeasurements() const { return count(); }
    // A copy of the list (GUI thread, see above).
    QVector<Measurement *> measurements() const { return entries<Measurement>(); }
    // The texts of every entry, taken under the list's lock (any thread).
    QVector<Listing> listing() const;
    int indexOfMeasurement(const QString &name) const { return indexOfName(name); }
    // Removes the measurement's files and, when none is left, its entry; false otherwise.
    bool deleteMeasurementAtIndex(int index);
    void addMeasurement(Measurement *entry) { appendEntry(entry); }

    bool measurementFileManagerRenameEnable() const { return renameMode(); }
    void setMeasurementFileManagerRenameEnable(bool enable) { setRenameMode(enable); }
    QString measurementFileManagerSelectedFileName() const { return renameName(); }
    // Renames the entry picked when rename mode began; the stored name stays.
    void setMeasurementFileManagerSelectedFileName(const QString &newName);
    int selectedMeasurementOpenIndex() const { return m_openIndex; }
    // Chooses the entry to open and asks for its preview.
    void setSelectedMeasurementOpenIndex(int index);

signals:
    void preItemRemoved(int index);
    void postItemRemoved();
    void preModelReset();
    void postModelReset();
    void numberOfMeasurementsChanged();
    void numberOfMeasurementsSelectedChanged();
    void allMeasurementsSelectedChanged();
    void measurementFileManagerRenameEnableChanged();
    void measurementFileManagerSelectedFileNameChanged();
    void selectedMeasurementOpenIndexChanged();
    void onLoadMeasurement(QString absolutePath, QString name);
    void onLoadPreviewMeasurement(QString path, QString name);

public slots:
    void setNumberOfMeasurements(int newNumberOfMeasurements) { setCount(newNumberOfMeasurements); }
    managers::Measurement *getMeasurement(int measurementIndex) const;
    void populateMeasurements();
    // Lists the measurement of a data file written anew, in place of an entry of the same file.
    void createAndAddNewMeasurement(QString path);
    bool renameMeasurementAtIndex(int index, QString name);
    // Drops the entry from the list; its files stay.
    bool removeMeasurementAtIndex(int index);
    // Recounts the selection; the argument is not used.
    void setNumberOfMeasurementsSelected(int number = 0);
    int numberOfMeasurementsSelected() const { return selectedCount(); }
    void setSelectAllMeasurements(bool isSelected) { selectAll(isSelected); }
    // Selects or clears one listed entry (the CSV export clears each one it has written).
    void setMeasurementSelected(managers::Measurement *entry, bool on) { setSelected(entry, on); }
    // Deletes the files of every selected entry and drops the entries whose files are gone.
    void handleDeleteMeasurements();
    void setAllMeasurementsSelected(bool status) { setAllSelected(status); }
    bool allMeasurementsSelected() const { return allSelected(); }
    void clearList();
    // Asks the viewer to open the entry chosen for opening; false, asking nothing, once that
    // entry left the list.
    bool confirmOpenMeasurement();
    // A PC upload's placing of the data file at path that ended with steps left (errors in a
    // row): its entry is looked at again until the storage answers, the placing is finished or
    // taken back (as the next start or mount would) and the entry read anew.
    void settleLater(const QString &path);

protected:
    void publishCount(int) override { emit numberOfMeasurementsChanged(); }
    bool isEntrySelected(const StoredFile *entry) const override;
    void selectEntry(StoredFile *entry, bool on) override;
    void announce(Change change) override;
    bool entryUnread(const StoredFile *entry) const override;
    void lookAgainAt(StoredFile *entry) override;

private:
    int m_openIndex = -1;
    // The entry chosen for opening, found again by identity: entries may leave the list (a move
    // to the stick, a PC deletion) between the preview and the confirmation.
    QPointer<const Measurement> m_openEntry;
    // The names (NameClaims::keyOf) of placings left unsettled, until they are settled or the
    // list is emptied (the stick went: its mount repairs them).
    QSet<QString> m_unsettled;
};

} // namespace managers
