#pragma once

#include <QJsonObject>
#include <QObject>

// Supplies the sensor-table entry of the voltage/current/frequency converter, which the
// sensor table itself does not carry.
class AnalogHandling : public QObject
{
    Q_OBJECT
public:
    explicit AnalogHandling(QObject *parent = nullptr);

    static QJsonObject createVADCSensorDescriptor();
};
