#pragma once

#include <QObject>

class ChartViewHandling;
class UnitsSettings;
class DisplayEnergySettings;
class TimeDateSettings;
class KeyboardSettings;
class CSVFormatSettings;
class WiFiConnectivitySettings;
class MeasurementSettings;
class ScreenShotManager;
class AnalogHandling;
class AnalogAuxManager;
class ChannelsView;
class MeasurementLoadDataList;
class MeasurementLoadPreview;
class InfoLineManager;
class VADCManager;
class CalculationChannels;
class DataFiletring;

// Creates the handler objects the QML screens talk to, publishes each under its name and wires
// them to the sensor device manager, the channel list, the pop-up manager and each other.
// Needs the sensor device manager and the pop-up manager of the application object (its
// parent). GUI thread only.
class GuiManager : public QObject
{
    Q_OBJECT

public:
    explicit GuiManager(QObject *parent);

    ChartViewHandling *chartViewHandling() const { return m_chartViewHandling; }
    UnitsSettings *unitsHandling() const { return m_unitsHandling; }
    DisplayEnergySettings *displayEnergyHandling() const { return m_displayEnergyHandling; }
    TimeDateSettings *timeDateHandling() const { return m_timeDateHandling; }
    KeyboardSettings *keyboardHandling() const { return m_keyboardHandling; }
    CSVFormatSettings *csvFormatHandling() const { return m_csvFormatHandling; }
    WiFiConnectivitySettings *wifiConnectivityHandling() const { return m_wifiConnectivityHandling; }
    MeasurementSettings *measurementHandling() const { return m_measurementHandling; }
    ScreenShotManager *screenShot() const { return m_screenShot; }
    AnalogHandling *analogUser() const { return m_analogUser; }
    AnalogAuxManager *analogAuxManager() const { return m_analogAuxManager; }
    ChannelsView *channelsView() const { return m_channelsView; }
    MeasurementLoadDataList *measurementLoadDataList() const { return m_measurementLoadDataList; }
    MeasurementLoadPreview *measurementLoadPreview() const { return m_measurementLoadPreview; }
    InfoLineManager *infoLineManager() const { return m_infoLineManager; }
    VADCManager *vadcManager() const { return m_vadcManager; }
    CalculationChannels *calculationChannels() const { return m_calculationChannels; }
    DataFiletring *displayFiltering() const { return m_displayFiltering; }

    // Hands the main window to the screenshot manager once it exists.
    void setScreenShotWindow();

private:
    ChartViewHandling *m_chartViewHandling = nullptr;
    UnitsSettings *m_unitsHandling = nullptr;
    DisplayEnergySettings *m_displayEnergyHandling = nullptr;
    TimeDateSettings *m_timeDateHandling = nullptr;
    KeyboardSettings *m_keyboardHandling = nullptr;
    CSVFormatSettings *m_csvFormatHandling = nullptr;
    WiFiConnectivitySettings *m_wifiConnectivityHandling = nullptr;
    MeasurementSettings *m_measurementHandling = nullptr;
    ScreenShotManager *m_screenShot = nullptr;
    AnalogHandling *m_analogUser = nullptr;
    AnalogAuxManager *m_analogAuxManager = nullptr;
    ChannelsView *m_channelsView = nullptr;
    MeasurementLoadDataList *m_measurementLoadDataList = nullptr;
    MeasurementLoadPreview *m_measurementLoadPreview = nullptr;
    InfoLineManager *m_infoLineManager = nullptr;
    VADCManager *m_vadcManager = nullptr;
    CalculationChannels *m_calculationChannels = nullptr;
    DataFiletring *m_displayFiltering = nullptr;
};
