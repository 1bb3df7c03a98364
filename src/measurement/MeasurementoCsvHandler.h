#pragma once

#include <QObject>

namespace managers {

// The CSV export of stored measurements to the stick ("measurementToCsvHandler").
class MeasurementoCsvHandler : public QObject
{
    Q_OBJECT

public:
    explicit MeasurementoCsvHandler(QObject *parent = nullptr);
};

} // namespace managers
