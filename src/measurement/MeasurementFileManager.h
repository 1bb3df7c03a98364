#pragma once

#include "measurement/Measurement.h"
#include "storage/StoredFileManager.h"

namespace managers {

// The stored measurements of one storage's "/Measurements" folder. Threads: see
// StoredFileManager.
class MeasurementFileManager : public StoredFileManager
{
    Q_OBJECT
    Q_PROPERTY(int numberOfMeasurements READ numberOfMeasurements WRITE setNumberOfMeasurements NOTIFY numberOfMeasurementsChanged)

public:
    MeasurementFileManager(int storageType, QObject *parent = nullptr);

    int numberOfMeasurements() const { return count(); }
    QVector<Measurement *> measurements() const { return entries<Measurement>(); }
    int indexOfMeasurement(const QString &name) const { return indexOfName(name); }
    // Removes the measurement's files and, when none is left, its entry; false otherwise.
    bool deleteMeasurementAtIndex(int index);
    void addMeasurement(Measurement *entry) { appendEntry(entry); }

signals:
    void numberOfMeasurementsChanged();
    void onLoadMeasurement(QString absolutePath, QString name);
    void onLoadPreviewMeasurement(QString path, QString name);

public slots:
    void setNumberOfMeasurements(int newNumberOfMeasurements) { setCount(newNumberOfMeasurements); }
    managers::Measurement *getMeasurement(int measurementIndex) const;
    void populateMeasurements();
    void createAndAddNewMeasurement(QString path) { appendEntry(new Measurement(path, this)); }
    void renameMeasurementAtIndex(int index, QString name);
    bool removeMeasurementAtIndex(int index) { return removeEntry(index); }
    void clearList() { clearEntries(); }

protected:
    void publishCount(int) override { emit numberOfMeasurementsChanged(); }
};

} // namespace managers
