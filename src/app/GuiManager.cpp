/*
 * Builds the objects behind the QML screens in numbered steps: each is created as a child,
 * published under a fixed name and connected where needed. User settings reach the sensor device
 * manager as signals, and channel events come back from it to the chart, AUX, VADC and calculation
 * objects. The data logger of the measurement object also listens to unit and range changes, so
 * that the trigger level follows them. Qt calls directly connected slots in the order they were
 * connected, so the order of steps and connects decides which object reacts first.
 */
#include "app/GuiManager.h"

#include "app/CSVFormatSettings.h"
#include "app/ChartViewHandling.h"
#include "app/DataFiletring.h"
#include "app/QmlEnumRegistration.h"
#include "app/ChannelsView.h"
#include "app/DisplayEnergySettings.h"
#include "app/InfoLineManager.h"
#include "app/KeyboardSettings.h"
#include "app/KeypadsManager.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "app/ScreenShotManager.h"
#include "app/TimeDateSettings.h"
#include "app/UnitsSettings.h"
#include "app/WiFiConnectivitySettings.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "inputs/AnalogAuxManager.h"
#include "inputs/AnalogHandling.h"
#include "inputs/CalculationChannels.h"
#include "inputs/VADCManager.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementLoadDataList.h"
#include "measurement/MeasurementLoadPreview.h"
#include "measurement/MeasurementSettings.h"


#include <QQmlEngine>

using managers::ChannelsManager;
using managers::QtApplicationManager;
using managers::SensorDeviceManager;

// Later steps use earlier objects: the measurement step connects to the chart object, and the AUX,
// VADC and calculation steps connect to the data logger taken from the measurement object. Moving
// a step ahead of an object it uses would work on a null pointer. As children of this object the
// handlers are deleted with it, so the raw pointers need no delete.
GuiManager::GuiManager(QObject *parent)
    : QObject(parent)
{
    // Without an application object, sdm and channels are null as well: the handlers are still
    // created, but nothing is published and only the connections among themselves are made.
    QtApplicationManager *app = QtApplicationManager::fromObject(parent);
    SensorDeviceManager *sdm = app ? app->sensorDeviceManager() : nullptr;
    ChannelsManager *channels = sdm ? sdm->channelsManager() : nullptr;
    // QML looks the name up at run time, so renaming a string here must be matched in the QML
    // code; the compiler does not catch a difference.
    auto publish = [app](const char *name, QObject *object) {
        if (app)
            app->setContextProperty(QString::fromLatin1(name), object);
    };
    auto popUps = [app](QObject *sender) {
        if (app)
            app->connectPopUps(sender);
    };

    // The enumerations that the measurement, AUX, VADC and CALC objects share with QML.
    QmlEnumRegistration::registerAll();

    // 1
    m_chartViewHandling = new ChartViewHandling(this);
    publish("chartViewHandling", m_chartViewHandling);
    // The chart object is connected to removeSensor before the VADC and calculation objects, so on
    // a removed sensor it reacts first, then VADC, then the calculation channels.
    if (sdm) {
        connect(sdm, &SensorDeviceManager::onAddingNewChannel, m_chartViewHandling, &ChartViewHandling::newChannelAdded);
        connect(sdm, &SensorDeviceManager::removeSensor, m_chartViewHandling, &ChartViewHandling::removeSensor);
    }

    // 2
    m_unitsHandling = new UnitsSettings(this);
    publish("unitsHandling", m_unitsHandling);
    if (sdm)
        connect(m_unitsHandling, &UnitsSettings::globalUnitUpdated, sdm, &SensorDeviceManager::updateGlobalUnit);

    // 3
    m_displayEnergyHandling = new DisplayEnergySettings(this);
    publish("displayEnergyHandling", m_displayEnergyHandling);

    // 4
    m_timeDateHandling = new TimeDateSettings(this);
    publish("timeDateHandling", m_timeDateHandling);
    popUps(m_timeDateHandling);
    if (app && app->popUpManager())
        connect(app->popUpManager(), &managers::PopUpManager::onPopuMessageConfirmed,
                m_timeDateHandling, &TimeDateSettings::handleRTCTimeDateLost);
    // Signals are not replayed to later connections, so this call has to follow the pop-up and
    // confirmation connects above for anything it emits to arrive.
    m_timeDateHandling->checkPowerFailure();

    // 5
    m_keyboardHandling = new KeyboardSettings(this);
    publish("keyboardHandling", m_keyboardHandling);

    // 6
    m_csvFormatHandling = new CSVFormatSettings(this);
    publish("csvFormatHandling", m_csvFormatHandling);

    // 7
    m_wifiConnectivityHandling = new WiFiConnectivitySettings(this);
    publish("wifiConnectivityHandling", m_wifiConnectivityHandling);

    // 8
    m_measurementHandling = new MeasurementSettings(this);
    publish("measurementHandling", m_measurementHandling);
    connect(m_measurementHandling, &MeasurementSettings::startMeasurement, m_chartViewHandling, &ChartViewHandling::startMeasurement);
    connect(m_measurementHandling, &MeasurementSettings::stopMeasurement, m_chartViewHandling, &ChartViewHandling::stopMeasurement);
    connect(m_measurementHandling, &MeasurementSettings::restartChartView, m_chartViewHandling, &ChartViewHandling::restartMeasurementChartView);
    // The save screen signal leads to the same slot as stopMeasurement, so the chart stops on
    // either one, and the slot runs twice when both are emitted.
    connect(m_measurementHandling, &MeasurementSettings::loadMeasurementSaveScreen, m_chartViewHandling, &ChartViewHandling::stopMeasurement);
    if (app && app->keypadsManager())
        connect(m_measurementHandling, &MeasurementSettings::onlineModeChanged, app->keypadsManager(),
                &KeypadsManager::onlineMeasurementUpdate);
    popUps(m_measurementHandling->dataLogger());
    if (sdm)
        connect(sdm, &SensorDeviceManager::onAllSensorsInErr, m_measurementHandling, &MeasurementSettings::allSensorsInErr);
    // After the channels took the new unit (connected earlier): the same trigger level in it.
    connect(m_unitsHandling, &UnitsSettings::globalUnitUpdated, m_measurementHandling->dataLogger(),
            &MeasurementDataLogger::followChannelUnit);

    // 9
    m_screenShot = new ScreenShotManager(this);
    publish("screenShot", m_screenShot);

    // 10
    m_analogUser = new AnalogHandling(this);
    publish("analogUser", m_analogUser);

    // 11
    m_analogAuxManager = new AnalogAuxManager(this);
    publish("analogAuxManager", m_analogAuxManager);
    // Creating an AUX channel is a round trip: createAnalogSensor goes to the device manager, and
    // sendAuxChannelId brings the id back to auxSensorCreated. Later changes go out over one
    // signal each. These connects must stay ahead of the data logger's, which are made even
    // without a device manager.
    if (sdm) {
        connect(m_analogAuxManager, &AnalogAuxManager::createAnalogSensor, sdm, &SensorDeviceManager::createAnalogAuxSensor);
        connect(m_analogAuxManager, &AnalogAuxManager::removeAnalogAuxSensor, sdm, &SensorDeviceManager::removeAnalogAuxSensor);
        connect(sdm, &SensorDeviceManager::sendAuxChannelId, m_analogAuxManager, &AnalogAuxManager::auxSensorCreated);
        connect(m_analogAuxManager, &AnalogAuxManager::inputSignalChanged, sdm, &SensorDeviceManager::analogAuxInputSignalUpdated);
        connect(m_analogAuxManager, &AnalogAuxManager::channelDescriptionChanged, sdm, &SensorDeviceManager::analogAuxChannelDescriptionUpdated);
        connect(m_analogAuxManager, &AnalogAuxManager::unitChanged, sdm, &SensorDeviceManager::analogAuxChannelUnitUpdated);
        connect(m_analogAuxManager, &AnalogAuxManager::rangeChanged, sdm, &SensorDeviceManager::analogAuxChannelRangeUpdated);
        connect(m_analogAuxManager, &AnalogAuxManager::channelChanged, sdm, &SensorDeviceManager::analogAuxChannelUpdated);
    }
    // After the channel took its new range or unit (connected just before): the trigger level
    // is checked again on it.
    for (auto changed : {&AnalogAuxManager::unitChanged, &AnalogAuxManager::rangeChanged, &AnalogAuxManager::channelChanged})
        connect(m_analogAuxManager, changed, m_measurementHandling->dataLogger(), &MeasurementDataLogger::followChannelUnit);
    // An input switched off takes its channel: a trigger on it says so, not that it was unplugged.
    connect(m_analogAuxManager, &AnalogAuxManager::channelSwitchedOff, m_measurementHandling->dataLogger(),
            &MeasurementDataLogger::triggerChannelSwitchedOff);
    // The return path for descriptions: one changed in the channel list is passed to the AUX
    // object, while one changed there goes to the device manager above.
    if (channels)
        connect(channels, &ChannelsManager::auxChannelDescriptionChanged, m_analogAuxManager, &AnalogAuxManager::updateAuxDescription);

    // 12
    m_channelsView = new ChannelsView(this);
    publish("channelsView", m_channelsView);

    // 13
    qmlRegisterUncreatableType<MeasurementLoadDataList>(
        "publisher.qmlcomponents", 1, 0, "MeasurementLoadDataList",
        QStringLiteral("MeasurementLoadDataList should not be created in QML"));
    // Registered as uncreatable, the type can be named in QML but not instantiated there; screens
    // use this published object.
    m_measurementLoadDataList = new MeasurementLoadDataList(this);
    publish("measurementLoadDataList", m_measurementLoadDataList);
    popUps(m_measurementLoadDataList);

    // 14
    qmlRegisterUncreatableType<MeasurementLoadPreview>(
        "publisher.qmlcomponents", 1, 0, "MeasurementLoadPreview",
        QStringLiteral("MeasurementLoadPreview should not be created in QML"));
    m_measurementLoadPreview = new MeasurementLoadPreview(this);
    publish("measurementLoadPreview", m_measurementLoadPreview);
    popUps(m_measurementLoadPreview);

    // 15
    m_infoLineManager = new InfoLineManager(this);
    publish("infoLineManager", m_infoLineManager);
    // One signal puts the recommended name on the line and the other clears it through
    // updateInfoLineText, which takes no text.
    connect(m_measurementHandling, &MeasurementSettings::signalInfoLineMeasurementNameRecomandation,
            m_infoLineManager, &InfoLineManager::setInfoLineText);
    connect(m_measurementHandling, &MeasurementSettings::signalInfoLineremoveMeasurementNameRecomandation,
            m_infoLineManager, &InfoLineManager::updateInfoLineText);

    // 16
    m_vadcManager = new VADCManager(this);
    publish("vadcManager", m_vadcManager);
    if (sdm) {
        connect(sdm, &SensorDeviceManager::onVADCChannel, m_vadcManager, &VADCManager::onNewChannelAvailable);
        connect(sdm, &SensorDeviceManager::removeSensor, m_vadcManager, &VADCManager::onChannelGone);
        connect(m_vadcManager, &VADCManager::vadcChannelDescriptionChanged, sdm, &SensorDeviceManager::updateVADCChannel);
        // The device manager is connected to this signal first, so the channel has been updated by
        // the time the data logger looks at it.
        connect(m_vadcManager, &VADCManager::vadcChannelDescriptionChanged, m_measurementHandling->dataLogger(),
                &MeasurementDataLogger::followChannelUnit);
    }
    if (channels)
        connect(channels, &ChannelsManager::vadcNameChanged, m_vadcManager, &VADCManager::updateVADCDescription);

    // 17
    m_calculationChannels = new CalculationChannels(this);
    // Runs before the connections of this step, so signals emitted while restoring reach none of
    // the slots connected below.
    m_calculationChannels->restoreAndKeepConfiguration();
    publish("calculationChannels", m_calculationChannels);
    popUps(m_calculationChannels);
    connect(m_calculationChannels, &CalculationChannels::channelSwitchedOff, m_measurementHandling->dataLogger(),
            &MeasurementDataLogger::triggerChannelSwitchedOff);
    if (sdm) {
        // As with AUX, creation is a round trip: the request goes out here, and
        // onCalcChannelIDChanged below delivers the id to setCalculationChannelId.
        connect(m_calculationChannels, &CalculationChannels::addCalculationChannel, sdm, &SensorDeviceManager::createCalculationChannel);
        connect(m_calculationChannels, &CalculationChannels::restartCalculationChannel, sdm, &SensorDeviceManager::restartCalculationChannel);
        // After the channel took its new range: the trigger level is checked again on it.
        connect(m_calculationChannels, &CalculationChannels::restartCalculationChannel, m_measurementHandling->dataLogger(),
                &MeasurementDataLogger::followChannelUnit);
        connect(m_calculationChannels, &CalculationChannels::removeCalculationChannel, sdm, &SensorDeviceManager::removeCalculationChannel);
        connect(m_calculationChannels, &CalculationChannels::setCalcChannelInERR, sdm, &SensorDeviceManager::setCalculationChannelInErr);
        // Without its inputs a calculated channel has no value: a trigger on it is cleared.
        connect(m_calculationChannels, &CalculationChannels::setCalcChannelInERR, m_measurementHandling, &MeasurementSettings::triggerChannelLost);
        connect(m_calculationChannels, &CalculationChannels::calculationChannelNameChanged, sdm, &SensorDeviceManager::calculationChannelDescriptionUpdated);
        connect(sdm, &SensorDeviceManager::onCalcChannelIDChanged, m_calculationChannels, &CalculationChannels::setCalculationChannelId);
        connect(sdm, &SensorDeviceManager::removeSensor, m_calculationChannels, &CalculationChannels::checkChannelRemove);
        connect(sdm, &SensorDeviceManager::onAddingNewChannel, m_calculationChannels, &CalculationChannels::checkChannelAdded);
    }
    if (channels) {
        // Both slots answer the same signal, and setCalcChannelNewName runs before
        // updateCalculationChannelDescription; swapping the lines would swap that order.
        connect(channels, &ChannelsManager::calculationChannelNameChanged, m_calculationChannels, &CalculationChannels::setCalcChannelNewName);
        connect(channels, &ChannelsManager::calculationChannelNameChanged, m_calculationChannels, &CalculationChannels::updateCalculationChannelDescription);
        connect(channels, &ChannelsManager::channelIOChanged, m_calculationChannels, &CalculationChannels::checkChannelIOChanged);
    }

    // 18
    m_displayFiltering = new DataFiletring(this);
    publish("displayFiltering", m_displayFiltering);
    // The setting is process-wide and channels read its depth without this object, so the signal
    // only prompts the device manager to act. DataFiletring announces a write even when the value
    // stays the same, so updateDisplayFilter runs then too.
    if (sdm)
        connect(m_displayFiltering, &DataFiletring::displayFilterChanged, sdm, &SensorDeviceManager::updateDisplayFilter);
}

// Kept out of the constructor because the main window is read at the moment of the call, which
// must therefore come after the window exists. The application object is looked up again from
// parent(), and nothing happens when there is none.
void GuiManager::setScreenShotWindow()
{
    if (auto *app = QtApplicationManager::fromObject(parent()))
        m_screenShot->setWindow(app->mainWindow());
}
