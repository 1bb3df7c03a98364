/*
 * Builds the application once, runs its pre-GUI step and then checks the result from three sides:
 * the names QML can resolve, the signal connections between the handlers and their partners, and
 * the path of a pop-up message to its manager. The tests share the application object and the
 * GuiManager found in initTestCase, so that setup has to succeed first; Qt Test skips the test
 * functions when it fails. The connection checks take live connections apart and put them back,
 * which lets the pop-up check run afterwards on the same wired objects.
 */
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/CSVFormatSettings.h"
#include "app/ChartViewHandling.h"
#include "app/DataFiletring.h"
#include "app/ChannelsView.h"
#include "app/DisplayEnergySettings.h"
#include "app/GuiManager.h"
#include "app/InfoLineManager.h"
#include "app/KeyboardSettings.h"
#include "app/KeypadsManager.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "app/StartUpManager.h"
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
#include "platform/SystemCommandRunner.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QtTest>

#include <memory>

using managers::ChannelsManager;
using managers::QtApplicationManager;
using managers::SensorDeviceManager;

// GuiManager as the pre-GUI step creates it: every handler object published under its name
// and wired once to the sensor device manager, the channel list, the pop-ups and each other.
class TestGuiManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test pairs this with publishedNames by the _data suffix and runs publishedNames once per
    // row.
    void publishedNames_data();
    void publishedNames();
    void wiredOnce();
    // Qt Test runs the slots in the order they are declared. This one leaves its reports in the
    // shared pop-up manager, so a test placed after it would not start with an empty queue.
    void popUpsReachThePopUpManager();
    void cleanupTestCase();

private:
    // Returns null both for a name QML cannot resolve and for a value that is no QObject.
    QObject *fromQml(const QString &name);

    // Lives as long as the test object and so covers the whole run, cleanupTestCase included.
    std::unique_ptr<TestDeviceRoot> m_root;
    QtApplicationManager *m_app = nullptr;
    // Not owned here: it is a QObject child of m_app, which initTestCase checks.
    GuiManager *m_gui = nullptr;
};

void TestGuiManager::initTestCase()
{
    m_root.reset(new TestDeviceRoot);
    // The override sits on a shared instance outside this class, so it outlives the test object
    // unless cleanupTestCase resets it. It is set before the application object is fetched, so the
    // whole setup below runs under it.
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    m_app = QtApplicationManager::fromObject();
    QVERIFY(m_app);
    // fromQml evaluates in this engine's root context, so without an engine no published name
    // could be looked up. Both steps must return 0 before the setup goes on.
    QCOMPARE(m_app->createEngine(), 0);
    QCOMPARE(m_app->init(), 0);
    delete m_app->startUpManager(); // its ticker would run the pre-GUI step a second time
    // The step under test, called directly instead of waiting for a timer, so the handlers can be
    // fetched on the next line without running an event loop.
    m_app->initApplicationClassesPreGui();
    m_gui = m_app->guiManager();
    QVERIFY(m_gui);
    QCOMPARE(m_gui->parent(), m_app);
}

// Qt Test calls this even when initTestCase failed halfway, so it must not rely on m_app or m_gui
// being set.
void TestGuiManager::cleanupTestCase()
{
    platform::SystemCommandRunner::instance().setBackendOverride(0);
}

// Looks a name up the way a QML file would, by evaluating it as an expression. There is no scope
// object, so the name has to come from the root context or the engine's globals. An unknown name
// raises a ReferenceError, which ends as null here.
QObject *TestGuiManager::fromQml(const QString &name)
{
    QQmlExpression expression(m_app->engine()->rootContext(), nullptr, name);
    // hasError() reports on the latest evaluation, so this has to run before the check below.
    const QVariant value = expression.evaluate();
    return expression.hasError() ? nullptr : value.value<QObject *>();
}

// Runs after initTestCase, so m_gui is already set when the rows read its getters.
void TestGuiManager::publishedNames_data()
{
    QTest::addColumn<QString>("name");
    // The column type is exactly QObject *, and Qt Test checks each value streamed into a row
    // against it. That is why the rows cast their handlers; the cast in turn needs the full class
    // definition, hence the long include list.
    QTest::addColumn<QObject *>("object");
    GuiManager *g = m_gui;
    QTest::newRow("chartViewHandling") << "chartViewHandling" << static_cast<QObject *>(g->chartViewHandling());
    QTest::newRow("displayFiltering") << "displayFiltering" << static_cast<QObject *>(g->displayFiltering());
    QTest::newRow("unitsHandling") << "unitsHandling" << static_cast<QObject *>(g->unitsHandling());
    QTest::newRow("displayEnergyHandling") << "displayEnergyHandling" << static_cast<QObject *>(g->displayEnergyHandling());
    QTest::newRow("timeDateHandling") << "timeDateHandling" << static_cast<QObject *>(g->timeDateHandling());
    QTest::newRow("keyboardHandling") << "keyboardHandling" << static_cast<QObject *>(g->keyboardHandling());
    QTest::newRow("csvFormatHandling") << "csvFormatHandling" << static_cast<QObject *>(g->csvFormatHandling());
    QTest::newRow("wifiConnectivityHandling") << "wifiConnectivityHandling" << static_cast<QObject *>(g->wifiConnectivityHandling());
    QTest::newRow("measurementHandling") << "measurementHandling" << static_cast<QObject *>(g->measurementHandling());
    // Published at the top level like the others, though the object is reached through the
    // measurement settings. This row is the reason publishedNames accepts a second parent.
    QTest::newRow("dataLogger") << "dataLogger" << static_cast<QObject *>(g->measurementHandling()->dataLogger());
    QTest::newRow("screenShot") << "screenShot" << static_cast<QObject *>(g->screenShot());
    QTest::newRow("analogUser") << "analogUser" << static_cast<QObject *>(g->analogUser());
    QTest::newRow("analogAuxManager") << "analogAuxManager" << static_cast<QObject *>(g->analogAuxManager());
    QTest::newRow("channelsView") << "channelsView" << static_cast<QObject *>(g->channelsView());
    QTest::newRow("measurementLoadDataList") << "measurementLoadDataList" << static_cast<QObject *>(g->measurementLoadDataList());
    QTest::newRow("measurementLoadPreview") << "measurementLoadPreview" << static_cast<QObject *>(g->measurementLoadPreview());
    QTest::newRow("infoLineManager") << "infoLineManager" << static_cast<QObject *>(g->infoLineManager());
    QTest::newRow("vadcManager") << "vadcManager" << static_cast<QObject *>(g->vadcManager());
    QTest::newRow("calculationChannels") << "calculationChannels" << static_cast<QObject *>(g->calculationChannels());
}

void TestGuiManager::publishedNames()
{
    QFETCH(QString, name);
    QFETCH(QObject *, object);
    // Has to come before the comparison: fromQml gives null for an unknown name, so a null getter
    // would otherwise match a name that was never published.
    QVERIFY(object);
    // Compares pointers, so a second instance of the right class under that name would fail as
    // well.
    QCOMPARE(fromQml(name), object);
    // Each handler is a child of GuiManager (the data logger of the measurement settings).
    QVERIFY(object->parent() == m_gui || object->parent() == m_gui->measurementHandling());
}

// A connection exists exactly once when the first disconnect finds it and the second does not.
#define WIRED_ONCE(sender, signal, receiver, slot)                                                   \
    do {                                                                                           \
        QVERIFY2(QObject::disconnect(sender, signal, receiver, slot), #signal " -> " #slot);       \
        QVERIFY2(!QObject::disconnect(sender, signal, receiver, slot), #signal " twice");          \
        QObject::connect(sender, signal, receiver, slot);                                          \
    } while (0)

// Each pair must already be connected: disconnect returns false when it finds nothing, and
// QVERIFY2 then leaves this function, so the pairs further down go unchecked in that run. A pair
// that passes is connected again and now stands behind the signal's other receivers. After this
// test, slots sharing a signal can therefore run in another order than the pre-GUI step gave them.
void TestGuiManager::wiredOnce()
{
    SensorDeviceManager *sdm = m_app->sensorDeviceManager();
    ChannelsManager *ch = sdm->channelsManager();
    GuiManager *g = m_gui;
    managers::PopUpManager *pop = m_app->popUpManager();

    ChartViewHandling *chart = g->chartViewHandling();
    WIRED_ONCE(sdm, &SensorDeviceManager::onAddingNewChannel, chart, &ChartViewHandling::newChannelAdded);
    WIRED_ONCE(sdm, &SensorDeviceManager::removeSensor, chart, &ChartViewHandling::removeSensor);
    WIRED_ONCE(g->measurementHandling(), &MeasurementSettings::startMeasurement, chart, &ChartViewHandling::startMeasurement);
    WIRED_ONCE(g->measurementHandling(), &MeasurementSettings::restartChartView, chart, &ChartViewHandling::restartMeasurementChartView);
    // stopMeasurement and loadMeasurementSaveScreen both stop the chart.
    WIRED_ONCE(g->measurementHandling(), &MeasurementSettings::stopMeasurement, chart, &ChartViewHandling::stopMeasurement);
    WIRED_ONCE(g->measurementHandling(), &MeasurementSettings::loadMeasurementSaveScreen, chart, &ChartViewHandling::stopMeasurement);
    WIRED_ONCE(g->displayFiltering(), &DataFiletring::displayFilterChanged, sdm, &SensorDeviceManager::updateDisplayFilter);

    WIRED_ONCE(g->unitsHandling(), &UnitsSettings::globalUnitUpdated, sdm, &SensorDeviceManager::updateGlobalUnit);
    WIRED_ONCE(pop, &managers::PopUpManager::onPopuMessageConfirmed, g->timeDateHandling(), &TimeDateSettings::handleRTCTimeDateLost);
    // The keypad tests show what hangs on this link: after onlineMeasurementUpdate(true) the keys
    // no longer reach the screens, and a function key only reports that the PC is recording.
    WIRED_ONCE(g->measurementHandling(), &MeasurementSettings::onlineModeChanged, m_app->keypadsManager(), &KeypadsManager::onlineMeasurementUpdate);
    WIRED_ONCE(sdm, &SensorDeviceManager::onAllSensorsInErr, g->measurementHandling(), &MeasurementSettings::allSensorsInErr);

    AnalogAuxManager *aux = g->analogAuxManager();
    WIRED_ONCE(aux, &AnalogAuxManager::createAnalogSensor, sdm, &SensorDeviceManager::createAnalogAuxSensor);
    WIRED_ONCE(aux, &AnalogAuxManager::removeAnalogAuxSensor, sdm, &SensorDeviceManager::removeAnalogAuxSensor);
    // The way back of the AUX wiring: creation is requested by a signal, so an id can reach the
    // AUX manager only through another signal, not as a return value.
    WIRED_ONCE(sdm, &SensorDeviceManager::sendAuxChannelId, aux, &AnalogAuxManager::auxSensorCreated);
    WIRED_ONCE(aux, &AnalogAuxManager::inputSignalChanged, sdm, &SensorDeviceManager::analogAuxInputSignalUpdated);
    WIRED_ONCE(aux, &AnalogAuxManager::channelDescriptionChanged, sdm, &SensorDeviceManager::analogAuxChannelDescriptionUpdated);
    WIRED_ONCE(aux, &AnalogAuxManager::unitChanged, sdm, &SensorDeviceManager::analogAuxChannelUnitUpdated);
    WIRED_ONCE(aux, &AnalogAuxManager::rangeChanged, sdm, &SensorDeviceManager::analogAuxChannelRangeUpdated);
    WIRED_ONCE(aux, &AnalogAuxManager::channelChanged, sdm, &SensorDeviceManager::analogAuxChannelUpdated);
    // Descriptions travel in both directions, from the AUX manager to the sensor device manager
    // above and from the channel list back to the AUX manager here.
    WIRED_ONCE(ch, &ChannelsManager::auxChannelDescriptionChanged, aux, &AnalogAuxManager::updateAuxDescription);

    WIRED_ONCE(g->measurementHandling(), &MeasurementSettings::signalInfoLineMeasurementNameRecomandation, g->infoLineManager(), &InfoLineManager::setInfoLineText);
    WIRED_ONCE(g->measurementHandling(), &MeasurementSettings::signalInfoLineremoveMeasurementNameRecomandation, g->infoLineManager(), &InfoLineManager::updateInfoLineText);

    VADCManager *vadc = g->vadcManager();
    WIRED_ONCE(sdm, &SensorDeviceManager::onVADCChannel, vadc, &VADCManager::onNewChannelAvailable);
    // removeSensor has several receivers. The disconnect names receiver and slot, so checking this
    // pair leaves the chart's connection and the others alone.
    WIRED_ONCE(sdm, &SensorDeviceManager::removeSensor, vadc, &VADCManager::onChannelGone);
    WIRED_ONCE(vadc, &VADCManager::vadcChannelDescriptionChanged, sdm, &SensorDeviceManager::updateVADCChannel);
    WIRED_ONCE(ch, &ChannelsManager::vadcNameChanged, vadc, &VADCManager::updateVADCDescription);

    CalculationChannels *calc = g->calculationChannels();
    WIRED_ONCE(calc, &CalculationChannels::addCalculationChannel, sdm, &SensorDeviceManager::createCalculationChannel);
    WIRED_ONCE(calc, &CalculationChannels::restartCalculationChannel, sdm, &SensorDeviceManager::restartCalculationChannel);
    WIRED_ONCE(calc, &CalculationChannels::removeCalculationChannel, sdm, &SensorDeviceManager::removeCalculationChannel);
    // One signal with two receivers, checked as two pairs: the measurement settings here and the
    // sensor device manager next.
    WIRED_ONCE(calc, &CalculationChannels::setCalcChannelInERR, g->measurementHandling(), &MeasurementSettings::triggerChannelLost);
    WIRED_ONCE(calc, &CalculationChannels::setCalcChannelInERR, sdm, &SensorDeviceManager::setCalculationChannelInErr);
    WIRED_ONCE(calc, &CalculationChannels::calculationChannelNameChanged, sdm, &SensorDeviceManager::calculationChannelDescriptionUpdated);
    WIRED_ONCE(sdm, &SensorDeviceManager::onCalcChannelIDChanged, calc, &CalculationChannels::setCalculationChannelId);
    WIRED_ONCE(sdm, &SensorDeviceManager::removeSensor, calc, &CalculationChannels::checkChannelRemove);
    WIRED_ONCE(sdm, &SensorDeviceManager::onAddingNewChannel, calc, &CalculationChannels::checkChannelAdded);
    // The same signal reaches two slots of the same receiver. They are told apart by the slot
    // alone, so both lines are needed.
    WIRED_ONCE(ch, &ChannelsManager::calculationChannelNameChanged, calc, &CalculationChannels::setCalcChannelNewName);
    WIRED_ONCE(ch, &ChannelsManager::calculationChannelNameChanged, calc, &CalculationChannels::updateCalculationChannelDescription);
    WIRED_ONCE(ch, &ChannelsManager::channelIOChanged, calc, &CalculationChannels::checkChannelIOChanged);

    // The pre-GUI step wires the measurement settings to the sensor device manager.
    WIRED_ONCE(sdm, &SensorDeviceManager::sendActiveChannelNumber, g->measurementHandling(), &MeasurementSettings::activeChannelChanged);
    WIRED_ONCE(sdm, &SensorDeviceManager::removeSensor, g->measurementHandling(), &MeasurementSettings::channelRemoved);
    WIRED_ONCE(sdm, &SensorDeviceManager::onAddingNewChannel, g->measurementHandling(), &MeasurementSettings::addingNewChannel);

    // Every change of a unit, an AUX input or a converter checks the trigger level again (and
    // says so where it goes).
    MeasurementDataLogger *logger = g->measurementHandling()->dataLogger();
    // One slot serves the six signals listed here, so its parameters must suit the arguments of
    // each; Qt allows a slot to take fewer arguments than the signal carries.
    WIRED_ONCE(g->unitsHandling(), &UnitsSettings::globalUnitUpdated, logger, &MeasurementDataLogger::followChannelUnit);
    WIRED_ONCE(aux, &AnalogAuxManager::unitChanged, logger, &MeasurementDataLogger::followChannelUnit);
    WIRED_ONCE(aux, &AnalogAuxManager::rangeChanged, logger, &MeasurementDataLogger::followChannelUnit);
    WIRED_ONCE(aux, &AnalogAuxManager::channelChanged, logger, &MeasurementDataLogger::followChannelUnit);
    WIRED_ONCE(vadc, &VADCManager::vadcChannelDescriptionChanged, logger, &MeasurementDataLogger::followChannelUnit);
    WIRED_ONCE(calc, &CalculationChannels::restartCalculationChannel, logger, &MeasurementDataLogger::followChannelUnit);
    // An AUX input or a calculated channel the user switches off clears its trigger as switched off.
    WIRED_ONCE(aux, &AnalogAuxManager::channelSwitchedOff, logger, &MeasurementDataLogger::triggerChannelSwitchedOff);
    WIRED_ONCE(calc, &CalculationChannels::channelSwitchedOff, logger, &MeasurementDataLogger::triggerChannelSwitchedOff);
}

// Lets each reporter emit its own pop-up signal and counts after each one what the pop-up manager
// holds. No event loop runs between report and count, so a queued connection would make the count
// fall short.
void TestGuiManager::popUpsReachThePopUpManager()
{
    GuiManager *g = m_gui;
    managers::PopUpManager *pop = m_app->popUpManager();
    // The last entry is the manager inside the WiFi settings, not the settings object published to
    // QML.
    const QList<QObject *> reporters{g->timeDateHandling(), g->measurementHandling()->dataLogger(),
                                     g->measurementLoadDataList(), g->measurementLoadPreview(),
                                     g->calculationChannels(), g->screenShot(),
                                     g->measurementHandling(), g->wifiConnectivityHandling()->wifiManager()};
    // Serves as the number sent with each report and as the expected total. The total only fits if
    // the pop-up manager holds nothing at the start.
    int n = 0;
    for (QObject *reporter : reporters) {
        // The class name in the text shows which reporter a message came from.
        const QString text = QStringLiteral("from %1").arg(reporter->metaObject()->className());
        // The reporters are handled as plain QObjects, so the signal is called by name through the
        // meta-object. invokeMethod returns false if a class has no signalPopUpMessage with these
        // argument types. After the third report, for example, n is 3: one message shown and two
        // queued.
        QVERIFY(QMetaObject::invokeMethod(
            reporter, "signalPopUpMessage", Q_ARG(QString, text),
            Q_ARG(managers::MessageType, managers::Error), Q_ARG(bool, true),
            Q_ARG(managers::ModuleListCode, managers::ModuleStorage), Q_ARG(int, ++n)));
        // Errors queue behind the shown one; exactly one entry per report.
        QCOMPARE(pop->queue().size() + (pop->showMessage() ? 1 : 0), n);
    }
}

// Written out instead of using a QTEST_MAIN macro because the application object is a TestApp. It
// is declared before the test, so it exists when the engine is created and is destroyed after the
// test object and its device root.
int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestGuiManager test;
    // The number of failed tests becomes the exit code, so 0 means that none failed.
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_guimanager.moc"
