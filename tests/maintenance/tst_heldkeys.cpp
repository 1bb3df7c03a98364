// The keys and touches of a held recording's screens, in a real QML engine with the whole
// application and the shell, the keys as the co-processor reports them: every press does what
// its label says, or tells the user why not (the lock), and leaves the recording as it was.
#include "HeldShellFixture.h"
#include "HoldPoint.h"
#include "QmlScreenSupport.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "Util/Common/OwnerThread.h"
#include "app/ChannelsView.h"
#include "app/ChartViewHandling.h"
#include "app/GuiManager.h"
#include "app/KeypadsManager.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "channels/SensorTable.h"
#include "maintenance/MiddlewareObjectDirectory.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementSettings.h"
#include "pclink/CommandHandler.h"
#include "pclink/LinkTelegram.h"
#include "platform/SimulatedSensors.h"
#include "storage/InternalStorageFileManger.h"

#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using managers::QtApplicationManager;
using namespace maintenancetest;

namespace {

enum class Held { StartStop, LoggerWaiting, SeriesWaiting, SeriesGap, SaveScreen, PcOnline, PcStartClaimed };
enum class Press { F2, BackKey, MenuKey, TileName, MethodField, PullDrawer, DrawerSettings };

const QString kViews = QStringLiteral("qrc:/qml_src/ChannelsView/SwipeViewChannelsView.qml");
const QString kInformation = QStringLiteral("qrc:/qml_src/Measurement/MeasurementInformation.qml");
const QString kSave = QStringLiteral("qrc:/qml_src/Measurement/SaveMeasurement.qml");
// The channel views by channelsView's index.
const char *const kViewNames[] = {"nineTileView", "fourTileView", "curveView"};
const char *const kViewTitles[] = {"nine-tile view", "four-tile view", "curve view"};

// What the user is told, in German and English.
const QString kHeld = QStringLiteral("Einstellungen gesperrt, bis die Messung gespeichert oder verworfen ist");
const QString kHeldEnglish = QStringLiteral("Settings are locked until the recording is saved or discarded");
const QString kHeldByPc = QStringLiteral("Einstellungen gesperrt: Der PC zeichnet online auf");
const QString kHeldByPcEnglish = QStringLiteral("Settings locked: the PC is recording online");
const QString kKeysByPc = QStringLiteral("Tasten gesperrt: Der PC zeichnet online auf");
const QString kKeysByPcEnglish = QStringLiteral("Keys locked: the PC is recording online");
const QStringList kLocks{kHeld, kHeldEnglish, kHeldByPc, kHeldByPcEnglish, kKeysByPc, kKeysByPcEnglish};

// The live chart draws anew while its one-shot refresh is armed: once stopped, the curve view
// stands still until the chart is started again.
bool chartRefreshes(const ChartViewHandling *chart)
{
    const auto timers = chart->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QTimer *timer : timers)
        if (timer->interval() == ChartViewHandling::kRefreshMs)
            return timer->isActive();
    return false;
}

const char *heldName(Held state)
{
    switch (state) {
    case Held::StartStop: return "start/stop running";
    case Held::LoggerWaiting: return "data logger waiting";
    case Held::SeriesWaiting: return "series waiting for its next trigger";
    case Held::SeriesGap: return "between a series' recordings";
    case Held::SaveScreen: return "save screen";
    case Held::PcOnline: return "PC online";
    case Held::PcStartClaimed: return "PC's start claimed, not yet taken";
    }
    return "";
}

const char *pressName(Press press)
{
    switch (press) {
    case Press::F2: return "F2";
    case Press::BackKey: return "back key";
    case Press::MenuKey: return "menu key";
    case Press::TileName: return "tile's channel name";
    case Press::MethodField: return "method field";
    case Press::PullDrawer: return "pull on the drawer";
    case Press::DrawerSettings: return "drawer's settings key";
    }
    return "";
}

} // namespace

Q_DECLARE_METATYPE(Held)
Q_DECLARE_METATYPE(Press)

class TestHeldKeys : public QObject, private HeldShellFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    // F2 on the measurement information page is its back key in every state the page shows.
    void informationPageGoesBack_data();
    void informationPageGoesBack();
    // What a held recording keeps closed says the lock where it is pressed.
    void heldControlsSayTheLock_data();
    void heldControlsSayTheLock();
    // The PC's online measurement is not the user's to save or discard: the lock names the PC.
    void onlineLockNamesThePc_data();
    void onlineLockNamesThePc();
    void claimedOnlineStartNamesThePc();

private:
    void setUpBase();
    void settle() override;
    bool show(const QString &url, int view = -1);
    QString shownScreen() const { return QFileInfo(shownUrl()).fileName(); }
    QObject *drawer() const { return m_shell->property("drawer").value<QObject *>(); }
    qreal drawerPosition() const { return drawer()->property("position").toReal(); }
    void pullDrawer();
    void enter(Held state);
    void leave();
    // The pop-ups shown from here on, and those still waiting, are what the user was told.
    void listen();
    QStringList told() const;
    // Presses in the state on the screen (a channel view when view >= 0) and judges what follows:
    // the screen then shown, what the user was told (one of the locks, or none), the drawer, and
    // the recording as it was.
    void pressAndJudge(Held state, const QString &url, int view, Press press, const QString &expectedScreen,
                       const QString &expectedMessage, bool drawerOpens);

    CommandHandler *pcHandler()
    {
        if (!m_pc) {
            m_pc = new CommandHandler(m_app);
            m_pc->setMeasurementManager(engine());
        }
        return m_pc;
    }

    CommandHandler *m_pc = nullptr;
    std::unique_ptr<qovii::test::HoldPoint> m_busy; // the engine's thread, held before it takes a start
    bool m_online = false;
    QStringList m_told;
    QMetaObject::Connection m_toldHook;
};

void TestHeldKeys::initTestCase()
{
    // A pressure sensor with its temperature on INA-4: channels for the tiles and the trigger.
    startApplication(R"({"sensors":[{"id":0,"port":0,"part":"TRPA0060","serial":10010}]})");
    if (QTest::currentTestFailed())
        return;
    connectSensors();
    QTRY_VERIFY_WITH_TIMEOUT(channels()->activeChannels().size() >= 2, 60000);
    createShell(QStringLiteral("qrc:/qml_src/HeldKeysTest.qml"));
}

void TestHeldKeys::cleanupTestCase()
{
    stopApplication();
    qmlscreens::useEnglish(false);
}

void TestHeldKeys::setUpBase()
{
    writeBase(0x9000, 1, qlonglong(0));
    // The trigger at 55 bar of INA-4's 60: the simulated sensor stays far below it, and the
    // trigger comes when the test says.
    writeLoggerBase(55.0);
}

void TestHeldKeys::init()
{
    QCOMPARE(control()->measurementState(), int(MeasurementEnums::NOT_RUNNING));
    QVERIFY(!control()->configurationHeld());
    setUpBase();
    // The series' saves go where the file manager deletes them: the ten-recording limit never
    // ends a series here.
    deleteStoredRecordings();
}

void TestHeldKeys::cleanup()
{
    disconnect(m_toldHook);
    qmlscreens::useEnglish(false);
    leave();
}

void TestHeldKeys::settle()
{
    // A screen being built is waited for; the engine's thread takes what was sent to it.
    QVERIFY(settles([this] { return m_loader->property("status").toInt() != 2; }));
    QCoreApplication::processEvents();
    if (!m_engineHeld)
        QMetaObject::invokeMethod(engine(), [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::processEvents();
}

bool TestHeldKeys::show(const QString &url, int view)
{
    if (drawerPosition() > 0) {
        QMetaObject::invokeMethod(drawer(), "close");
        if (!settles([this] { return drawerPosition() == 0; }))
            return false;
    }
    if (view >= 0)
        m_app->guiManager()->channelsView()->setProperty("channelsViewCurrentIndex", view);
    m_loader->setProperty("source", QUrl());
    QVariant shown;
    QMetaObject::invokeMethod(m_shell, "show", Q_RETURN_ARG(QVariant, shown), Q_ARG(QVariant, url));
    settle();
    if (view < 0)
        return shownScreen() == QFileInfo(url).fileName();
    // The view stands still where it shows, wholly on the screen.
    return settles([this, view] {
        QQuickItem *path = qmlscreens::findItem(m_shell, QStringLiteral("channelViewsPath"));
        QQuickItem *shownView = qmlscreens::findVisibleItem(m_shell, QLatin1String(kViewNames[view]));
        return path && !path->property("moving").toBool() && shownView
               && shownView->mapToScene(QPointF(0, 0)) == QPointF(0, 0);
    });
}

void TestHeldKeys::pullDrawer()
{
    // From the top edge down, as a finger pulls the drawer.
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 2));
    for (int y = 20; y <= 400; y += 40)
        QTest::mouseMove(m_window, QPoint(400, y), 10);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, QPoint(400, 400), 10);
}

void TestHeldKeys::enter(Held state)
{
    QVERIFY(show(kViews, 1));
    if (state == Held::PcOnline || state == Held::PcStartClaimed) {
        if (state == Held::PcStartClaimed) {
            // The engine cannot take the start yet: the PC's claim alone holds meanwhile.
            m_busy = std::make_unique<qovii::test::HoldPoint>();
            qovii::test::HoldPoint *busy = m_busy.get();
            QMetaObject::invokeMethod(engine(), [busy] { busy->holdHere(); }, Qt::QueuedConnection);
            QVERIFY(busy->waitReached());
            m_engineHeld = true;
        }
        // Telegram 1 of the PC: its online measurement every 500 ms.
        CommandHandler *handler = pcHandler();
        const bool acknowledged = util::callOnOwnerThread(handler, [handler] {
            QByteArray payload;
            LinkTelegram::appendU32(payload, 0);
            LinkTelegram::appendU32(payload, 500);
            handler->processTelegram(LinkTelegram::make(1, payload));
            return handler->onlineHandler() != nullptr;
        });
        QVERIFY(acknowledged);
        m_online = true;
        if (state == Held::PcStartClaimed) {
            QVERIFY(engine()->claimant() == MeasurementManager::Claimant::Pc);
            QVERIFY(settles([this] { return control()->configurationHeld(); }));
            return;
        }
        // The screens and the keys have heard of it.
        QVERIFY(settles([this] {
            return control()->onlineMode() && m_app->keypadsManager()->onlineMeasurement() && engine()->holdsTakenRecording();
        }));
        settle();
        QVERIFY(control()->configurationHeld());
        return;
    }
    const bool logger = state == Held::LoggerWaiting || state == Held::SeriesWaiting || state == Held::SeriesGap;
    startWithF1(logger, state == Held::SeriesWaiting || state == Held::SeriesGap);
    if (QTest::currentTestFailed())
        return;
    if (state == Held::SaveScreen) {
        key(KeypadsManager::KeyF1);
        settle();
        QVERIFY(control()->recordingWaitsForSave());
        QVERIFY(settles([this] { return shownScreen() == QFileInfo(kSave).fileName(); }));
    }
    if (state == Held::SeriesWaiting) {
        // The first recording triggered, recorded and saved: the series waits for the next.
        QueuedSpy saved(engine(), &MeasurementManager::populateInternalStorage);
        control()->measurementStartedByTrigger();
        QCOMPARE(control()->measurementState(), int(MeasurementEnums::RUNNING));
        control()->stopMaxTimeElapsed();
        QVERIFY(settles([&] {
            return saved.count() == 1 && control()->measurementState() == MeasurementEnums::WAITING_FOR_TRIGGER
                   && engine()->isRecordingPending();
        }));
        settle();
    }
    if (state == Held::SeriesGap) {
        // The engine is held where it has let go of the saved recording and the next has not
        // started: the series alone holds the configuration meanwhile.
        control()->measurementStartedByTrigger();
        holdSeriesGap(&MeasurementManager::recordingHeldChanged);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(settles([this] { return control()->measurementState() == MeasurementEnums::NOT_RUNNING; }));
        QVERIFY(control()->configurationHeld());
    }
}

void TestHeldKeys::leave()
{
    releaseSeriesGap();
    if (QTest::currentTestFailed())
        return;
    if (m_busy) {
        m_busy->release();
        m_engineHeld = false;
        // The engine takes the PC's start, and the screens hear of it, before the PC ends it.
        QVERIFY(settles([this] { return engine()->isMeasurementRunning() && control()->onlineMode(); }));
        m_busy.reset();
    }
    if (m_online) {
        CommandHandler *handler = pcHandler();
        util::callOnOwnerThread(handler, [handler] { handler->endOnlineMeasurement(); });
        QVERIFY(settles([this] { return !control()->onlineMode() && !m_app->keypadsManager()->onlineMeasurement(); }));
        m_online = false;
    }
    endRecording();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(show(kViews, 1));
}

void TestHeldKeys::listen()
{
    managers::PopUpManager *popUps = m_app->popUpManager();
    for (int i = 0; i < 2 * managers::PopUpManager::MaxQueued && popUps->showMessage(); ++i)
        popUps->closePopUpMessage();
    QVERIFY(!popUps->showMessage());
    m_told.clear();
    disconnect(m_toldHook);
    m_toldHook = connect(popUps, &managers::PopUpManager::messageChanged, this, [this, popUps] {
        if (popUps->showMessage() || !popUps->message().isEmpty())
            m_told << popUps->message();
    });
}

QStringList TestHeldKeys::told() const
{
    QStringList all = m_told;
    for (const PopUpMessageEntry &waiting : m_app->popUpManager()->queue())
        all << waiting.message;
    return all;
}

void TestHeldKeys::pressAndJudge(Held state, const QString &url, int view, Press press, const QString &expectedScreen,
                                 const QString &expectedMessage, bool drawerOpens)
{
    enter(state);
    if (QTest::currentTestFailed())
        return;
    if (!url.isEmpty())
        QVERIFY2(show(url, view), qPrintable(url));
    const int measurementState = control()->measurementState();
    const bool waitsForSave = control()->recordingWaitsForSave();
    ChartViewHandling *chart = m_app->guiManager()->chartViewHandling();
    const bool curve = view == 2 && url == kViews;
    if (curve) {
        QVERIFY(settles([chart] { return chart->isActive() && chartRefreshes(chart); }));
    }
    const int chartBuffers = curve ? chart->bufferCount() : 0;
    const QString before = shownScreen();
    listen();
    qmlscreens::grab(m_shell, QStringLiteral("heldkeys_%1_%2_%3").arg(int(state)).arg(int(press)).arg(view));

    const auto tapShown = [this](const QString &name, QQuickItem *root) {
        QQuickItem *item = qmlscreens::findVisibleItem(root, name);
        QVERIFY2(item, qPrintable(name));
        QVERIFY2(qmlscreens::tap(item), qPrintable(name));
    };
    switch (press) {
    case Press::F2:
        key(KeypadsManager::KeyF2);
        break;
    case Press::BackKey:
        tapShown(QStringLiteral("backKey"), m_shell);
        break;
    case Press::MenuKey:
        tapShown(QStringLiteral("menuKey"), m_shell);
        break;
    case Press::TileName:
        tapShown(QStringLiteral("tileName"), m_shell);
        break;
    case Press::MethodField:
        tapShown(QStringLiteral("methodField"), m_shell);
        break;
    case Press::PullDrawer:
        pullDrawer();
        break;
    case Press::DrawerSettings:
        pullDrawer();
        QVERIFY2(settles([this] { return drawerPosition() == 1; }), "the drawer did not open");
        tapShown(QStringLiteral("settingsButton"), m_window->contentItem());
        QVERIFY(settles([this] { return drawerPosition() == 0; }));
        break;
    }
    if (QTest::currentTestFailed())
        return;
    settle();
    if (drawerOpens)
        QVERIFY2(settles([this] { return drawerPosition() == 1; }), "the drawer did not open");
    else
        QCOMPARE(drawerPosition(), 0.0);

    const QStringList messages = told();
    const QString where = QStringLiteral("%1, %2 on %3: told %4")
                              .arg(QLatin1String(heldName(state)), QLatin1String(pressName(press)), before,
                                   messages.isEmpty() ? QStringLiteral("nothing") : messages.join(QLatin1String(" | ")));
    QVERIFY2(shownScreen() == expectedScreen, qPrintable(where + QStringLiteral(", shown ") + shownScreen()));
    if (expectedMessage.isEmpty()) {
        for (const QString &lock : kLocks)
            QVERIFY2(!messages.contains(lock), qPrintable(where));
    } else {
        QVERIFY2(messages.contains(expectedMessage), qPrintable(where));
        for (const QString &lock : kLocks)
            QVERIFY2(lock == expectedMessage || !messages.contains(lock), qPrintable(where));
    }
    // The recording as it was, and the live chart of the curve view still running.
    QCOMPARE(control()->measurementState(), measurementState);
    QCOMPARE(control()->recordingWaitsForSave(), waitsForSave);
    QVERIFY(control()->configurationHeld());
    if (state != Held::PcStartClaimed)
        QCOMPARE(control()->onlineMode(), state == Held::PcOnline);
    if (curve && expectedScreen == QFileInfo(kViews).fileName()) {
        QVERIFY2(chart->isActive() && chartRefreshes(chart), qPrintable(where + QStringLiteral(": the live chart stopped")));
        QCOMPARE(chart->bufferCount(), chartBuffers);
    }
}

void TestHeldKeys::informationPageGoesBack_data()
{
    QTest::addColumn<Held>("state");
    QTest::addColumn<Press>("press");
    for (Held state : {Held::StartStop, Held::LoggerWaiting, Held::SeriesWaiting})
        for (Press press : {Press::F2, Press::BackKey})
            QTest::addRow("%s, %s", heldName(state), pressName(press)) << state << press;
}

void TestHeldKeys::informationPageGoesBack()
{
    QFETCH(Held, state);
    QFETCH(Press, press);
    pressAndJudge(state, kInformation, -1, press, QFileInfo(kViews).fileName(), QString(), false);
}

void TestHeldKeys::heldControlsSayTheLock_data()
{
    QTest::addColumn<Held>("state");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("view");
    QTest::addColumn<Press>("press");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("drawerOpens");
    const QString views = QFileInfo(kViews).fileName();
    for (Held state : {Held::StartStop, Held::LoggerWaiting, Held::SeriesWaiting}) {
        for (int view : {0, 1, 2}) {
            for (Press press : {Press::F2, Press::MenuKey})
                QTest::addRow("%s, %s in the %s", heldName(state), pressName(press), kViewTitles[view])
                    << state << kViews << view << press << views << false;
        }
        for (int view : {0, 1}) {
            for (Press press : {Press::TileName, Press::MethodField})
                QTest::addRow("%s, %s in the %s", heldName(state), pressName(press), kViewTitles[view])
                    << state << kViews << view << press << views << false;
        }
        QTest::addRow("%s, %s", heldName(state), pressName(Press::PullDrawer))
            << state << kViews << 1 << Press::PullDrawer << views << false;
    }
    // Between a series' recordings the views are idle: the gate refuses, the chart runs on.
    for (Press press : {Press::F2, Press::MenuKey})
        QTest::addRow("%s, %s in the curve view", heldName(Held::SeriesGap), pressName(press))
            << Held::SeriesGap << kViews << 2 << press << views << false;
    QTest::addRow("%s, %s", heldName(Held::SeriesGap), pressName(Press::TileName))
        << Held::SeriesGap << kViews << 1 << Press::TileName << views << false;
    // The stopped recording on its save screen: the drawer opens, its settings key is refused.
    QTest::addRow("%s, %s", heldName(Held::SaveScreen), pressName(Press::DrawerSettings))
        << Held::SaveScreen << QString() << -1 << Press::DrawerSettings << QFileInfo(kSave).fileName() << false;
}

void TestHeldKeys::heldControlsSayTheLock()
{
    QFETCH(Held, state);
    QFETCH(QString, url);
    QFETCH(int, view);
    QFETCH(Press, press);
    QFETCH(QString, screen);
    QFETCH(bool, drawerOpens);
    pressAndJudge(state, url, view, press, screen, kHeld, drawerOpens);
}

void TestHeldKeys::onlineLockNamesThePc_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<Press>("press");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("drawerOpens");
    QTest::newRow("German, F2") << false << Press::F2 << kKeysByPc << false;
    QTest::newRow("English, F2") << true << Press::F2 << kKeysByPcEnglish << false;
    QTest::newRow("German, drawer's settings key") << false << Press::DrawerSettings << kHeldByPc << false;
    QTest::newRow("English, drawer's settings key") << true << Press::DrawerSettings << kHeldByPcEnglish << false;
    // The drawer itself opens over the online layer (brightness, filter, power-off).
    QTest::newRow("pull on the drawer") << false << Press::PullDrawer << QString() << true;
}

// The PC's start acknowledged while the engine has not taken it yet: the claim holds the
// configuration before the screens hear of the online measurement, and already names the PC.
void TestHeldKeys::claimedOnlineStartNamesThePc()
{
    pressAndJudge(Held::PcStartClaimed, QString(), -1, Press::DrawerSettings, QFileInfo(kViews).fileName(), kHeldByPc,
                  false);
}

void TestHeldKeys::onlineLockNamesThePc()
{
    QFETCH(bool, english);
    QFETCH(Press, press);
    QFETCH(QString, message);
    QFETCH(bool, drawerOpens);
    QVERIFY(qmlscreens::useEnglish(english));
    pressAndJudge(Held::PcOnline, QString(), -1, press, QFileInfo(kViews).fileName(), message, drawerOpens);
}

int main(int argc, char **argv)
{
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    qputenv("QT_VIRTUALKEYBOARD_LAYOUT_PATH", "qrc:/KeyboardLayouts");
    TestApp app(argc, argv);
    TestHeldKeys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_heldkeys.moc"
