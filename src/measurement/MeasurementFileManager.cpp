#include "measurement/MeasurementFileManager.h"

namespace managers {

MeasurementFileManager::MeasurementFileManager(int storageType, QObject *parent)
    : StoredFileManager(storageType, QStringLiteral("/Measurements"), parent)
{
}

Measurement *MeasurementFileManager::getMeasurement(int measurementIndex) const
{
    return static_cast<Measurement *>(entryAt(measurementIndex));
}

QVector<MeasurementFileManager::Listing> MeasurementFileManager::listing() const
{
    QVector<Listing> rows;
    m_list.forEach([&rows](const StoredFile *file) {
        const auto *entry = static_cast<const Measurement *>(file);
        rows.append({entry->getMeasurementFullName(), entry->getMeasurementSize(),
                     entry->getMeasurementDate(), entry->getMeasurementMethodQString()});
    });
    return rows;
}

void MeasurementFileManager::populateMeasurements()
{
    populate({QStringLiteral("*.dwco")}, [this](const QString &path) { return new Measurement(path, this); });
}

void MeasurementFileManager::renameMeasurementAtIndex(int index, QString name)
{
    if (Measurement *entry = getMeasurement(index)) {
        entry->renameMeasurement(name);
        emit postDataChanged(index);
    }
}

bool MeasurementFileManager::removeMeasurementAtIndex(int index)
{
    Measurement *entry = getMeasurement(index);
    const bool removed = removeEntry(index);
    if (count() == 0)
        setAllMeasurementsSelected(false);
    // The models were reset above and the PC link reads entries only under the list's lock.
    if (removed)
        entry->deleteLater();
    return removed;
}

bool MeasurementFileManager::deleteMeasurementAtIndex(int index)
{
    Measurement *entry = getMeasurement(index);
    return entry && entry->handleDeleteMeasurement() && removeMeasurementAtIndex(index);
}

void MeasurementFileManager::handleDeleteMeasurements()
{
    for (int i = count() - 1; i >= 0; --i) {
        Measurement *entry = getMeasurement(i);
        if (entry && entry->getMeasurementSelected() && entry->handleDeleteMeasurement())
            removeMeasurementAtIndex(i);
    }
}

void MeasurementFileManager::setNumberOfMeasurementsSelected(int)
{
    int selected = 0;
    const QVector<Measurement *> all = measurements();
    for (const Measurement *entry : all)
        selected += entry->getMeasurementSelected() ? 1 : 0;
    m_numberSelected = selected;
    setAllMeasurementsSelected(selected == all.size());
    emit numberOfMeasurementsSelectedChanged();
}

void MeasurementFileManager::setSelectAllMeasurements(bool isSelected)
{
    emit beginResetModel();
    for (Measurement *entry : measurements())
        entry->setMeasurementSelected(isSelected);
    setNumberOfMeasurementsSelected();
    emit endResetModel();
}

void MeasurementFileManager::setAllMeasurementsSelected(bool status)
{
    m_allSelected = status;
    emit allMeasurementsSelectedChanged();
}

void MeasurementFileManager::clearList()
{
    const QVector<Measurement *> dropped = measurements();
    clearEntries();
    for (Measurement *entry : dropped)
        entry->deleteLater();
}

void MeasurementFileManager::setMeasurementFileManagerRenameEnable(bool enable)
{
    if (enable) {
        m_renameIndex = m_list.indexWhere([](const StoredFile *e) {
            return static_cast<const Measurement *>(e)->getMeasurementSelected();
        });
        if (m_renameIndex < 0) {
            m_renameIndex = count();
        } else {
            m_selectedFileName = getMeasurement(m_renameIndex)->getMeasurementName();
            emit measurementFileManagerSelectedFileNameChanged();
        }
    }
    m_renameEnabled = enable;
    emit measurementFileManagerRenameEnableChanged();
}

void MeasurementFileManager::setMeasurementFileManagerSelectedFileName(const QString &newName)
{
    if (m_renameIndex >= 0 && m_renameIndex < count())
        renameMeasurementAtIndex(m_renameIndex, newName);
}

void MeasurementFileManager::setSelectedMeasurementOpenIndex(int index)
{
    const Measurement *entry = getMeasurement(index);
    if (!entry)
        return;
    m_openIndex = index;
    emit selectedMeasurementOpenIndexChanged();
    emit onLoadPreviewMeasurement(folder(), entry->getMeasurementName());
}

void MeasurementFileManager::confirmOpenMeasurement()
{
    if (const Measurement *entry = getMeasurement(m_openIndex)) {
        // The viewer takes the folder of this path, so it keeps its trailing "/".
        emit onLoadMeasurement(entry->folder() + QLatin1Char('/'), entry->getMeasurementName());
    }
}

} // namespace managers
