#pragma once

#include "measurement/MeasurementFileManager.h"
#include "storage/StoredFileDataModel.h"

namespace managers {

// The list model of the measurement screens over one measurement list (QML type
// "MeasurementDataModel"). GUI thread only.
class MeasurementDataModel : public StoredFileDataModel
{
    Q_OBJECT
    Q_PROPERTY(managers::MeasurementFileManager *list READ list WRITE setList)

public:
    // Roles 0 to 4, as the screens name them.
    enum Roles {
        MeasurementNameRole = 0,
        MeasurementMethodTypeToQStringRole = 1,
        MeasurementDateRole = 2,
        MeasurementSizeRole = 3,
        MeasurementSelectedRole = SelectedRole,
    };

    explicit MeasurementDataModel(QObject *parent = nullptr);

    static void registerQmlType();

    MeasurementFileManager *list() const { return static_cast<MeasurementFileManager *>(attached()); }
    void setList(MeasurementFileManager *list);

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant entryData(int row, int role) const override;
    void setEntrySelected(int row, bool selected) override;
    void recountSelection() override { list()->setNumberOfMeasurementsSelected(0); }
};

} // namespace managers
