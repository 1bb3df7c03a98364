// The calculated-channel screens in a real QML engine offscreen (Qt Quick Test, files in
// tests/inputs/qml): the real configuration and input list over a real sensor layer whose
// channel list holds a few input channels.
#include "CalcRig.h"
#include "QmlScreenSupport.h"
#include "TestDeviceRoot.h"
#include "app/KeypadsManager.h"
#include "app/QmlEnumRegistration.h"
#include "inputs/CalculationChannelsChannelInputDataModel.h"
#include "platform/SystemCommandRunner.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQuickTest>

namespace {

// What the tests read and set beyond the screens' objects.
class CalcScreensTest : public QObject
{
    Q_OBJECT
public:
    explicit CalcScreensTest(QObject *parent)
        : QObject(parent)
    {
        rebuild();
    }

    CalcRig *rig() const { return m_rig.get(); }

    // A fresh configuration and channel list: INA-1 pressure 0..10, INA-2 pressure 0..5,
    // INA-3 flow 0..60, CAN-1 pressure 0..600 and INA-4 temperature.
    Q_INVOKABLE void rebuild()
    {
        m_control.reset();
        m_rig = std::make_unique<CalcRig>();
        m_control = std::make_unique<MeasurementSettings>();
        m_rig->wireControl(*m_control);
        m_said.clear();
        connect(m_control->dataLogger(), &MeasurementDataLogger::signalPopUpMessage, this,
                [this](const QString &text) { m_said << text; });
        m_rig->input("INA-1", "pressure", 0, 10, 1000);
        m_rig->input("INA-2", "pressure", 0, 5, 500);
        m_rig->input("INA-3", "flowrate", 0, 60, 1000);
        m_rig->input("CAN-1", "pressure", 0, 600, 1000, 20001, true);
        m_rig->input("INA-4", "temperature", -20, 150, 1000);
        emit rebuilt();
    }
    Q_INVOKABLE bool grab(QQuickItem *item, const QString &name) const { return qmlscreens::grab(item, name); }
    Q_INVOKABLE int added() const { return m_rig->added.count(); }
    Q_INVOKABLE int removed() const { return m_rig->removed.count(); }
    Q_INVOKABLE int popUps() const { return m_rig->popUps.count(); }
    Q_INVOKABLE bool channelExists(int index) const { return m_rig->calcChannel(index) != nullptr; }
    // The last record sent to the sensor layer (added or restarted).
    Q_INVOKABLE QVariantMap sent() const
    {
        const QSignalSpy &spy = m_rig->restarted.isEmpty() ? m_rig->added : m_rig->restarted;
        const CalcChannelMetaData r = CalcRig::lastRecord(spy);
        QStringList inputs;
        for (const CalcInputChannel &in : r.inputs)
            inputs << in.name;
        return {{"minRange", r.minRange}, {"maxRange", r.maxRange}, {"quantity", r.quantity},
                {"formula", r.formula}, {"period", r.minSamplingPeriod}, {"inputs", inputs},
                {"handle", r.sensorHandle}};
    }
    Q_INVOKABLE int selectedCalc() const { return m_rig->calc.selectedCalculationChannel(); }
    // CALC-1 = INA-1 + INA-2 (0 ... 15 bar), switched on, with the data logger's trigger on it at 5.
    Q_INVOKABLE bool armTrigger()
    {
        m_rig->calc.setCalculationChannel1Formula(CalculationChannelEnums::Addition);
        m_rig->assign(0, 0, m_rig->list()->allChannels().at(0));
        m_rig->assign(0, 1, m_rig->list()->allChannels().at(1));
        const AbstractChannel *calc = m_rig->calcChannel(0);
        MeasurementDataLogger *logger = m_control->dataLogger();
        if (!calc)
            return false;
        logger->setTriggerEnable(true);
        logger->setTriggerChannel(calc->uuid());
        logger->setTriggerLevelText(QStringLiteral("5"));
        m_said.clear();
        return logger->triggerLevelSet() && logger->triggerChannelId() == calc->uuid();
    }
    Q_INVOKABLE bool triggerCleared() const { return m_control->dataLogger()->triggerChannelId().isNull(); }
    // What the data logger told the user.
    Q_INVOKABLE QStringList said() const { return m_said; }
    // The English texts from now on, or the German ones again.
    Q_INVOKABLE bool english(bool on) const { return qmlscreens::useEnglish(on); }

signals:
    void rebuilt();

private:
    std::unique_ptr<CalcRig> m_rig;
    std::unique_ptr<MeasurementSettings> m_control;
    QStringList m_said;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        platform::SystemCommandRunner::instance().setBackendOverride(1);
        QmlEnumRegistration::registerAll();
        CalculationChannelsChannelInputDataModel::registerQmlType();
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto *test = new CalcScreensTest(engine);
        auto *keys = new KeypadsManager(engine);
        QQmlContext *context = engine->rootContext();
        const auto publish = [context, test] {
            context->setContextProperty(QStringLiteral("calculationChannels"), &test->rig()->calc);
            context->setContextProperty(QStringLiteral("channelsManager"), test->rig()->list());
        };
        publish();
        connect(test, &CalcScreensTest::rebuilt, test, publish);
        context->setContextProperty(QStringLiteral("keyPads"), keys);
        context->setContextProperty(QStringLiteral("calcTest"), test);
        qmlscreens::publishLanguageListWhenMissing(engine);
    }

    void cleanupTestCase()
    {
        platform::SystemCommandRunner::instance().setBackendOverride(0);
    }

private:
    TestDeviceRoot m_root;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "calcscreens", QOVII_SOURCE_DIR "/tests/inputs/qml/tst_calcscreens.qml", &setup);
}

#include "tst_calcscreens.moc"
