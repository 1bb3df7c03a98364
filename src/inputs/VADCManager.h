#pragma once

#include <QObject>
#include <QUuid>
#include <QVariant>

// Configuration of the voltage/current/frequency converter.
class VADCManager : public QObject
{
    Q_OBJECT

public:
    explicit VADCManager(QObject *parent = nullptr);

signals:
    void vadcChannelDescriptionChanged(QVariant data);

public slots:
    void setFrontPannelVersion(int type);
    void onNewChannelAvailable(int sensorIndex, QUuid id, int inputSignal);
    void onChannelGone(QUuid id);
    void updateVADCDescription(QUuid id, QString name);
};
