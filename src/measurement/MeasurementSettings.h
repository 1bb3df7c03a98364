#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "measurement/MeasurementDataLogger.h"
#include <QObject>
#include <QUuid>
#include <QVariant>

// Control of the measurement method and of a running recording.
class MeasurementSettings : public QObject
{
    Q_OBJECT

public:
    explicit MeasurementSettings(QObject *parent = nullptr);
    MeasurementDataLogger *dataLogger() const { return m_dataLogger; }
    // The stored measurement state; anything but 0 means a measurement is running.
    int measurementState() const { return m_measurementState; }
    void setMeasurementState(int state) { m_measurementState = state; }

signals:
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void startMeasurement(QVariant data);
    void stopMeasurement();
    void restartChartView();
    void loadMeasurementSaveScreen();
    void onlineModeChanged(bool newMode);
    void signalInfoLineMeasurementNameRecomandation(QString nameRecomandation);
    void signalInfoLineremoveMeasurementNameRecomandation();

public slots:
    void allSensorsInErr();
    void activeChannelChanged(int activeChannels, int fastChannels);
    void channelRemoved(QUuid channelID);
    void addingNewChannel(QUuid id);

private:
    MeasurementDataLogger *m_dataLogger = nullptr;
    int m_measurementState = 0;
};
