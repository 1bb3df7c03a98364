#pragma once

#include <QObject>

// Global display units of the quantities, as the device settings screens show them.
class UnitsSettings : public QObject
{
    Q_OBJECT

public:
    explicit UnitsSettings(QObject *parent = nullptr);

signals:
    void globalUnitUpdated();
};
