#pragma once

#include "MaintenanceTestSupport.h"
#include "HoldPoint.h"
#include "QmlScreenSupport.h"
#include "TestDeviceRoot.h"
#include "app/GuiManager.h"
#include "app/KeypadsManager.h"
#include "app/QtApplicationManager.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "maintenance/MiddlewareObjectDirectory.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementSettings.h"
#include "platform/SimulatedSensors.h"
#include "storage/InternalStorageFileManger.h"

#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <atomic>
#include <memory>

namespace maintenancetest {

// The whole application with its simulated sensors and the shell in a window, for the tests that
// work a held recording's screens. A failed check returns from the helper that made it; callers
// that go on look at QTest::currentTestFailed().
class HeldShellFixture
{
protected:
    virtual ~HeldShellFixture() = default;

    // Until the screens and the engine's thread have taken what was sent to them.
    virtual void settle() = 0;

    // The device root with the sensor table and the sensors of the scenario, the object directory
    // and the application, up to its recording writer.
    void startApplication(const char *scenario)
    {
        m_root.reset(new TestDeviceRoot(TestDeviceRoot::Medium::Memory));
        QVERIFY(m_root->installData(QStringLiteral("sensor_table.json"), QString::fromLatin1(SensorTable::kDevicePath)));
        QVERIFY(m_root->writeFile(platform::SimulatedSensors::kScenarioPath, scenario));
        m_directory = startDirectory(*m_root);
        QVERIFY(m_directory);
        m_app = managers::QtApplicationManager::fromObject();
        QTRY_VERIFY(engine()->writer());
    }

    // The co-processor's sensors, as the link hands their frames to the application.
    void connectSensors()
    {
        managers::QtApplicationManager *app = m_app;
        m_sensors = std::make_unique<platform::SimulatedSensors>([app](uint16_t id, const QByteArray &payload) {
            QMetaObject::invokeMethod(app, [app, id, payload] {
                app->recivedDataFromCM33(int(id), payload.size(), payload);
            }, Qt::QueuedConnection);
        });
        platform::SimulatedSensors *sensors = m_sensors.get();
        m_app->sensorDeviceManager()->setFrameSender([sensors](int id, int size, const void *p) {
            sensors->onHostFrame(uint16_t(id), QByteArray(static_cast<const char *>(p), size));
            return 0;
        });
        m_sensors->start();
    }

    void stopApplication()
    {
        if (m_sensors)
            m_sensors->stop();
        if (m_app)
            m_app->sensorDeviceManager()->setFrameSender({});
        platform::SystemCommandRunner::instance().setBackendOverride(0);
    }

    bool set(int index, int subIndex, const QVariant &v) { return writeEntry(m_directory, index, subIndex, v); }

    void writeBase(int index, int subIndex, const QVariant &v) { maintenancetest::writeBase(m_directory, index, subIndex, v); }
    // The data logger's base, its trigger on INA-4.
    void writeLoggerBase(double triggerBar)
    {
        maintenancetest::writeLoggerBase(m_directory, QStringLiteral("INA-4"), triggerBar, QStringLiteral("REC_0001"));
    }

    // The shell in a window of the instrument's size, named by url, showing the channel views.
    void createShell(const QString &url)
    {
        QQmlEngine *qml = m_app->engine();
        qmlscreens::publishLanguageListWhenMissing(qml);
        QQmlComponent component(qml);
        component.setData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                          "Window { width: 800; height: 480; visible: true; color: \"#1f272e\"\n"
                          "  BackgroundScreen { objectName: \"backgroundScreen\" } }",
                          QUrl(url));
        QObject *object = component.create(qml->rootContext());
        QVERIFY2(object, qPrintable(component.errorString()));
        m_window = qobject_cast<QQuickWindow *>(object);
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_shell = m_window->findChild<QQuickItem *>(QStringLiteral("backgroundScreen"));
        QVERIFY(m_shell);
        m_loader = m_shell->findChild<QObject *>(QStringLiteral("loaderQOV"));
        QVERIFY(m_loader);
        QTRY_COMPARE(QFileInfo(shownUrl()).fileName(), QStringLiteral("SwipeViewChannelsView.qml"));
    }

    QString shownUrl() const { return m_loader->property("source").toUrl().toString(); }

    // The saved recordings deleted as the file manager deletes them: the list the ten-recording
    // limit counts follows (a folder emptied behind its back would leave it full).
    static void deleteStoredRecordings()
    {
        auto *stored = managers::InternalStorageFileManger::existingInstance();
        QVERIFY(stored);
        while (stored->getNumberOfMeasurements() > 0) {
            const QString name = stored->getMeasurementAtIndex(0)->getMeasurementName();
            QVERIFY2(stored->lumitabRequestDeleteFile(managers::AbstractFileManager::MeasurementFile, name, QString()),
                     qPrintable(name));
        }
    }

    void key(int code)
    {
        char message = char(code); // key message 44 as the co-processor sends it
        m_app->keypadsManager()->handleKeyMessage(&message);
    }

    // F1 starts a start/stop recording, or a data logger (a series when series) that waits for
    // its trigger; returns once the engine has taken it.
    void startWithF1(bool logger, bool series)
    {
        QVERIFY(set(0x9000, 1, qlonglong(logger ? 1 : 0)));
        QVERIFY(set(0x9002, 10, series));
        key(KeypadsManager::KeyF1);
        settle();
        QCOMPARE(control()->measurementState(),
                 int(logger ? MeasurementEnums::WAITING_FOR_TRIGGER : MeasurementEnums::RUNNING));
        // Taken by the engine: its recording holds from here, no longer the start's claim.
        QVERIFY(settles([this] {
            return engine()->isRecordingPending() && engine()->claimant() == MeasurementManager::Claimant::None;
        }));
    }

    // Ends a triggered series' recording and holds the engine's thread the first time signal
    // comes with the taken recording let go: between the series' recordings.
    template <typename Signal>
    void holdSeriesGap(Signal signal)
    {
        m_gap = std::make_unique<qovii::test::HoldPoint>();
        qovii::test::HoldPoint *gap = m_gap.get();
        auto first = std::make_shared<std::atomic<bool>>(true);
        MeasurementManager *recorder = engine();
        m_gapHook = QObject::connect(recorder, signal, recorder, [gap, first, recorder] {
            if (!recorder->holdsTakenRecording() && first->exchange(false))
                gap->holdHere();
        }, Qt::DirectConnection);
        control()->stopMaxTimeElapsed();
        QVERIFY(gap->waitReached());
        m_engineHeld = true;
    }

    // Lets a held series go on: it waits for its next trigger.
    void releaseSeriesGap()
    {
        if (!m_gap)
            return;
        QObject::disconnect(m_gapHook);
        m_gap->release();
        m_engineHeld = false;
        QVERIFY(settles([this] { return control()->measurementState() == MeasurementEnums::WAITING_FOR_TRIGGER; }));
        m_gap.reset();
    }

    // Stops what runs and discards what waits for its save, until nothing is held.
    void endRecording()
    {
        MeasurementSettings *c = control();
        if (c->measurementState() != MeasurementEnums::NOT_RUNNING)
            c->measurementButtonPressed();
        if (c->recordingWaitsForSave())
            c->discardCurrentMeasurement();
        QVERIFY(settles([this] { return !engine()->holdsRecording() && !control()->configurationHeld(); }));
    }

    managers::ChannelsManager *channels() const { return m_app->sensorDeviceManager()->channelsManager(); }
    MeasurementSettings *control() const { return m_app->guiManager()->measurementHandling(); }
    MeasurementManager *engine() const { return m_app->measurementManager(); }

    std::unique_ptr<TestDeviceRoot> m_root;
    managers::QtApplicationManager *m_app = nullptr;
    api::MiddlewareObjectDirectory *m_directory = nullptr;
    std::unique_ptr<platform::SimulatedSensors> m_sensors;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_shell = nullptr;
    QObject *m_loader = nullptr;
    std::unique_ptr<qovii::test::HoldPoint> m_gap;
    QMetaObject::Connection m_gapHook;
    bool m_engineHeld = false; // the engine's thread is held: settle() does not wait for it
};

} // namespace maintenancetest
