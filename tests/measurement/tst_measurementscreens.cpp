// The measurement screens and the data-logger configuration screens in a real QML engine
// offscreen (Qt Quick Test, file tests/measurement/qml/tst_measurementscreens.qml), driven by
// touches and keys against the measurement control, data-logger configuration, pop-ups and
// keys of the application object after its pre-GUI step, with channels of a test sensor.
#include "../channels/ChannelFixtures.h"
#include "DispatchApp.h"
#include "QmlScreenSupport.h"
#include "TestApp.h"
#include "app/GuiManager.h"
#include "app/KeyboardSettings.h"
#include "app/KeypadsManager.h"
#include "app/QtApplicationManager.h"
#include "app/UnitsSettings.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "device/Cm33Frame.h"
#include "measurement/MeasurementSaveInfo.h"
#include "measurement/MeasurementSettings.h"
#include "platform/DevicePath.h"
#include "Util/Common/TimeUtils.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQuickTest>

#include <memory>

using managers::QtApplicationManager;

namespace {
// What the tests need beyond the screens' objects.
class ScreensTest : public QObject
{
    Q_OBJECT
public:
    ScreensTest(managers::ChannelsManager *list, QtApplicationManager *app, QObject *parent)
        : QObject(parent), m_list(list), m_app(app)
    {
        // The keys' clock runs on, and a test moves it on by what it waits for.
        app->keypadsManager()->setClock([shift = m_keyClockShiftUs] { return util::TimeUtils::monotonicMicros() + *shift; });
    }

    // The keys' clock (µs) and a move of it by ms.
    Q_INVOKABLE double keyClock() const { return double(m_app->keypadsManager()->clockUs()); }
    Q_INVOKABLE void advanceKeyClock(int ms) { *m_keyClockShiftUs += qint64(ms) * 1000; }
    // A key frame (message 44) the link took at that time on the keys' clock, as the
    // co-processor sends it; the clock is moved on to that time first when it is behind.
    Q_INVOKABLE void keyFrame(int code, double receivedAtUs)
    {
        const qint64 at = qint64(receivedAtUs);
        const qint64 now = m_app->keypadsManager()->clockUs();
        if (at > now)
            *m_keyClockShiftUs += at - now;
        m_app->recivedDataFromCM33(cm33::KeyCode, 1, QByteArray(1, char(code)), at);
    }

    // Adds an active channel of a pressure sensor with that range; returns its name.
    Q_INVOKABLE QString addChannel(const QString &name, const QString &description, double min, double max)
    {
        if (!m_sensor)
            m_sensor = new SensorDevice(this);
        auto *c = fixtures::makeChannel<ChannelVelmor>(m_sensor, name, true, min, max);
        c->setDescription(description);
        m_list->appendChannel(c);
        return name;
    }
    // The message log's lines (device root).
    Q_INVOKABLE QString messageLog() const
    {
        QFile f(platform::devicePath(QStringLiteral("/mnt/mntuser/MessageLog/MessageLog.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    Q_INVOKABLE bool grab(QQuickItem *item, const QString &name) const { return qmlscreens::grab(item, name); }
    // The name and comment a forced save (a power-off) would store now.
    Q_INVOKABLE QString shownSaveName() const { return m_app->guiManager()->measurementHandling()->shownSaveInfo().name; }
    Q_INVOKABLE QString shownSaveComment() const
    {
        return m_app->guiManager()->measurementHandling()->shownSaveInfo().comment;
    }

private:
    managers::ChannelsManager *m_list;
    QtApplicationManager *m_app;
    std::shared_ptr<qint64> m_keyClockShiftUs = std::make_shared<qint64>(0);
    SensorDevice *m_sensor = nullptr;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_fixture = new DispatchApp(&m_reports);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QtApplicationManager *app = m_fixture->app();
        auto *gui = app->guiManager();
        managers::ChannelsManager *list = app->sensorDeviceManager()->channelsManager();
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("measurementHandling"), gui->measurementHandling());
        context->setContextProperty(QStringLiteral("dataLogger"), gui->measurementHandling()->dataLogger());
        context->setContextProperty(QStringLiteral("channelsManager"), list);
        context->setContextProperty(QStringLiteral("keyboardHandling"), gui->keyboardHandling());
        context->setContextProperty(QStringLiteral("keyPads"), app->keypadsManager());
        context->setContextProperty(QStringLiteral("unitsHandling"), gui->unitsHandling());
        context->setContextProperty(QStringLiteral("screenTest"), new ScreensTest(list, app, engine));
        qmlscreens::publishLanguageListWhenMissing(engine);
    }

    void cleanupTestCase() { delete m_fixture; }

private:
    QStringList m_reports;
    DispatchApp *m_fixture = nullptr;
};
} // namespace

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "measurementscreens",
                                      QOVII_SOURCE_DIR "/tests/measurement/qml/tst_measurementscreens.qml", &setup);
}

#include "tst_measurementscreens.moc"
