#pragma once

#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "channels/ChannelsManager.h"
#include "measurement/MeasurementSettings.h"
#include "measurement/MeasurementWriter.h"
#include <QObject>

// Starts, stops and saves recordings; lives on its own thread.
class MeasurementManager : public QObject
{
    Q_OBJECT

public:
    explicit MeasurementManager(QObject *parent = nullptr);
    void setMeasurementSettings(MeasurementSettings *settings) { m_settings = settings; }
    void setChannelsManager(managers::ChannelsManager *channels) { m_channels = channels; }
    managers::ChannelsManager *channelsManager() const { return m_channels; }
MeasurementWriter *writer() const { return m_writer; }

signals:
    void stopMeasurementMaxTimeElapsed();
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);
    void populateInternalStorage(QString path);
    void populateUsbStorage(QString path);
    void measurementOnGoingStatus(bool status);
    void signalIdleTimeStart();
    void signalIdleTimeStop();

public slots:
    void initialize();
    void setIdleTimeAutoPowerOffOption(bool newIdleTimeOption);

private:
    MeasurementSettings *m_settings = nullptr;
    managers::ChannelsManager *m_channels = nullptr;
MeasurementWriter *m_writer = nullptr;
};
