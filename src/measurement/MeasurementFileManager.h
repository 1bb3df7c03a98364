#pragma once

#include "measurement/Measurement.h"
#include "storage/StoredFileList.h"

#include <QObject>
#include <QVector>
#include <atomic>

namespace managers {

// The stored measurements of one storage's "/Measurements" folder.
//
// GUI thread. The PC link reads the list copy and the count from its own thread: the list
// holds its own mutex, the count is atomic; entries live until the manager goes.
class MeasurementFileManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int numberOfMeasurements READ numberOfMeasurements WRITE setNumberOfMeasurements NOTIFY numberOfMeasurementsChanged)

public:
    MeasurementFileManager(int storageType, QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    int numberOfMeasurements() const { return m_number.load(); }
    QVector<Measurement *> measurements() const { return m_list.copy(); }
    int indexOfMeasurement(const QString &name) const;
    // Removes the measurement's files and, when none is left, its entry; false otherwise.
    bool deleteMeasurementAtIndex(int index);
    void addMeasurement(Measurement *entry);

signals:
    void beginResetModel();
    void endResetModel();
    void preItemAppend();
    void postItemAppend();
    void postDataChanged(int index);
    void numberOfMeasurementsChanged();
    void onLoadMeasurement(QString absolutePath, QString name);
    void onLoadPreviewMeasurement(QString path, QString name);

public slots:
    void setNumberOfMeasurements(int newNumberOfMeasurements);
    managers::Measurement *getMeasurement(int measurementIndex) const;
    void populateMeasurements();
    void createAndAddNewMeasurement(QString path);
    void renameMeasurementAtIndex(int index, QString name);
    bool removeMeasurementAtIndex(int index);
    void clearList();

private:
    StoredFileList<Measurement> m_list;
    std::atomic<int> m_number{0};
    QString m_folder;
};

} // namespace managers
