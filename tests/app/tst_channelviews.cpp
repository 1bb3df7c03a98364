// The channel view screens in a real QML engine offscreen (Qt Quick Test, files in
// tests/app/channelviews): real channel list, tile model, live chart, view state and keys; the
// measurement control and the calculated channels are small QML stand-ins that count calls.
#include "../channels/ChannelFixtures.h"
#include "QmlScreenSupport.h"
#include "TestDeviceRoot.h"
#include "Util/Common/TimeUtils.h"
#include "app/ChannelsView.h"
#include "app/ChartViewHandling.h"
#include "app/InfoLineManager.h"
#include "app/KeypadsManager.h"
#include "app/QmlEnumRegistration.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsManager.h"
#include "device/PersistentSettings.h"

#include <QApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQuickTest>

#include <vector>

using managers::ChannelsManager;

namespace {
using qmlscreens::StandIn;

// Each entry pairs a name with the QML members of its object. The functions do nothing but raise a
// counter, so a test can call a screen and compare presses or saves before and after.
// checkMeasurementPosbile() returns storageFree, which lets a test choose the answer.
const StandIn kStandIns[] = {
    {"measurementHandling",
     "property int measurementState: 0; property string recordingTime: '000:00:07';"
     " property bool measurementStopEnable: false; property bool measurementStopEnableFlag: false;"
     " property int activeMeasurement: 0; property bool onlineMode: false;"
     " property string measurementName: 'REC_260307_090504'; property bool storageFree: true;"
     " property int presses: 0; property int saves: 0; property int discards: 0;"
     " signal loadMeasurementSaveScreen();"
     " function measurementButtonPressed() { presses++ }"
     " function confirmMeasurementSave() { saves++ }"
     " function discardCurrentMeasurement() { discards++ }"
     " function checkMeasurementPosbile() { return storageFree }"},
    {"calculationChannels", "property int volume: 0; property int delta: 0;"
                            " function setVolumeToZero() { volume++ } function setDeltaToZero() { delta++ }"},
    {"dataLogger", "property int updates: 0; function updateTriggerChannelProperties() { updates++ }"},
    {"screenShot", "property int shots: 0; function createScreenshot() { shots++ }"},
    {"languageUpdateList", "property string emptyString: ''"},
};

// What the tests need beyond the screens' objects.
class ViewsTest : public QObject
{
    Q_OBJECT
public:
    // The list and the chart are borrowed: both are children of Setup, while this object is a
    // child of the QML engine.
    ViewsTest(ChannelsManager *list, ChartViewHandling *chart, QObject *parent)
        : QObject(parent), m_list(list), m_chart(chart)
    {
    }
    // One second of samples of every active channel, from now on: the chart draws them all,
    // however long ago it started (it leaves out what came before its start).
    Q_INVOKABLE void feed()
    {
        // The time is read once, before the loop over the channels, so that the blocks of all
        // channels start at the same moment.
        const uint64_t now = uint64_t(util::TimeUtils::monotonicRawMicros());
        std::vector<int16_t> counts(1000);
        // A ramp through the nominal count range: index 0 gives -20000, index 500 gives 0 and
        // index 999 gives 19960, all within int16_t.
        for (size_t i = 0; i < counts.size(); ++i)
            counts[i] = int16_t(-20000 + int(i) * 40);
        // 1000 samples spaced 1000 µs make the one second. The counts are the same for each
        // channel; what differs is the format type each one passes along.
        for (AbstractChannel *c : m_list->activeChannels())
            m_chart->writeDataToChartView(now, c->uuid(), c->formatType(),
                                          AbstractChannel::DATA_SINGLE_COUNTS, 1000, counts.data(), counts.size());
    }
    Q_INVOKABLE bool grab(QQuickItem *item, const QString &name) const
    {
        return qmlscreens::grab(item, name);
    }

private:
    ChannelsManager *m_list;
    ChartViewHandling *m_chart;
};

// Qt Quick Test finds these slots by name. applicationAvailable() runs once, before any engine
// exists; qmlEngineAvailable() runs again for each QML test file, as each has its own engine. The
// channels and the chart are therefore shared by the test files, and their state carries over from
// one file to the next.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_root.writeFile(QStringLiteral("/mnt/mntuser/config/PersistentSettings.json"), "{}");
        managers::PersistentSettings::getInstance()->init();
        // The types have to be registered before a QML file that uses them is loaded, so this
        // belongs here and not in a test.
        QmlEnumRegistration::registerAll();
        ChannelsDataModel::registerQmlType();
        m_sensor = new SensorDevice(this);
        m_list = new ChannelsManager(this);
        const char *colours[] = {"#2f5597", "#ffe699", "#00b050", "#7030a0", "#ff0000", "#843d0a"};
        // Six channels, CAN-1 to CAN-6, one for each entry of colours; the loop bound and the
        // array have to stay the same length.
        for (int i = 0; i < 6; ++i) {
            auto *c = fixtures::makeChannel<ChannelVelmor>(m_sensor, QStringLiteral("CAN-%1").arg(i + 1), true, 0, 100);
            c->setColour(QString::fromLatin1(colours[i]));
            c->setDescription(QStringLiteral("Kanal %1").arg(i + 1));
            m_list->appendChannel(c);
        }
        m_chart = new ChartViewHandling(this);
        m_chart->setChannelsManager(m_list);
        // The names are what the QML code looks up, so they have to match the identifiers in the
        // screens exactly.
        m_objects = {
            {"channelsManager", m_list},
            {"chartViewHandling", m_chart},
            {"channelsView", new ChannelsView(this)},
            {"keyPads", new KeypadsManager(this)},
            {"infoLineManager", new InfoLineManager(this)},
        };
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        qmlscreens::publish(engine, m_objects, kStandIns, int(std::size(kStandIns)));
        QQmlContext *context = engine->rootContext();
        // Parented to the engine, this helper goes with it, and the next test file gets a new one
        // for the same list and chart.
        context->setContextProperty(QStringLiteral("viewsTest"), new ViewsTest(m_list, m_chart, engine));
    }

    void cleanupTestCase()
    {
        // The measurement ends first: stopping the view during a measurement keeps the buffers,
        // since a recording goes on without its view.
        m_chart->stopMeasurement();
        m_chart->stopChartView();
    }

private:
    TestDeviceRoot m_root;
    SensorDevice *m_sensor = nullptr;
    ChannelsManager *m_list = nullptr;
    ChartViewHandling *m_chart = nullptr;
    QList<QPair<const char *, QObject *>> m_objects;
};
} // namespace

int main(int argc, char **argv)
{
    // The live chart needs a QApplication.
    QApplication app(argc, argv);
    // Declared after app, so it is destroyed before it: the QObjects it owns are gone while the
    // application still exists.
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "channelviews", QOVII_SOURCE_DIR "/tests/app/channelviews", &setup);
}

#include "tst_channelviews.moc"
