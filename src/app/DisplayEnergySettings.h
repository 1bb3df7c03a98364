#pragma once

#include <QObject>

// Display and energy settings of the device settings screens.
class DisplayEnergySettings : public QObject
{
    Q_OBJECT

public:
    explicit DisplayEnergySettings(QObject *parent = nullptr);

public slots:
    void setAutoPowerOffString(QString value);
};
