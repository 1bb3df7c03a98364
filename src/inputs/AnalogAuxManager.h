#pragma once

#include <QObject>
#include <QUuid>
#include <QVariant>

// Configuration of the two analog AUX inputs.
class AnalogAuxManager : public QObject
{
    Q_OBJECT

public:
    explicit AnalogAuxManager(QObject *parent = nullptr);

signals:
    void createAnalogSensor(QVariant data);
    void removeAnalogAuxSensor(QVariant data);
    void inputSignalChanged(QVariant data);
    void channelDescriptionChanged(QVariant data);
    void unitChanged(QVariant data);
    void rangeChanged(QVariant data);
    void channelChanged(QVariant data);

public slots:
    void auxSensorCreated(int port, QUuid id);
    void updateAuxDescription(int channel, QString newDescription);
};
