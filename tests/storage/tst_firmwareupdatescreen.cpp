/*
 * Loads the firmware-update QML screen into one real engine and window, and checks what it shows
 * and where it leads. The engine, window and update manager are built once in initTestCase and
 * shared by all tests, so state that a test changes on them lasts until something sets it back.
 * Before each test, init writes an offer to the stick folder, lets the manager find it, publishes
 * a fresh default template and only then loads the screen; cleanup unloads it. The tests send key
 * codes through the keypad manager or tap items by name, then compare the QML items, the loaded
 * screen and the manager's own flags.
 */
#include "QmlScreenSupport.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/KeypadsManager.h"
#include "app/QmlEnumRegistration.h"
#include "app/QtApplicationManager.h"
#include "platform/SystemCommandRunner.h"
#include "storage/UpdateManager.h"
#include "templates/DefaultTemplate.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using managers::QtApplicationManager;
using managers::UpdateManager;

// The firmware-update screen in a real QML engine with the update manager, driven by the
// instrument's keys and touches: the offer with both versions, leaving it, the battery gate,
// the progress view with every key dead, and the failure path back to the menu. Grabs go to
// build/screens/.
class TestFirmwareUpdateScreen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void offerShowsBothVersions();
    void leaving_data();
    void leaving();
    void lowBatteryStartsNothing();
    void progressViewIgnoresKeys();
    void confirmedUpdateThatFailsOpensTheMenu();

private:
    void show();
    QString shown() const;
    QQuickItem *item(const QString &name) const;
    void tap(const QString &name);
    void key(KeypadsManager::KeyCode code);

    std::unique_ptr<TestDeviceRoot> m_root;
    // The test deletes only m_window and each replaced m_defaultTemplate itself; m_update is
    // handed to m_app as a child.
    QtApplicationManager *m_app = nullptr;
    KeypadsManager *m_keys = nullptr;
    UpdateManager *m_update = nullptr;
    managers::DefaultTemplate *m_defaultTemplate = nullptr;
    QQuickWindow *m_window = nullptr;
    QObject *m_loader = nullptr;
    // Battery charge handed to the update manager. A test sets it before its key press, and init
    // puts it back to 80.
    int m_percent = 80;
};

// The device information as the screen reads it (QML property names cannot begin with a
// capital letter, so no QML stand-in).
class FakeDeviceInformation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString DeviceInformation_FwVersion READ version CONSTANT)
public:
    using QObject::QObject;
    // offerShowsBothVersions expects this exact text as the installed version, so the two change
    // together.
    QString version() const { return QStringLiteral("25.21.00"); }
};

void TestFirmwareUpdateScreen::initTestCase()
{
    m_root.reset(new TestDeviceRoot);
    // The runner is one shared instance, so the override holds for every test until
    // cleanupTestCase sets it back to 0.
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    m_app = QtApplicationManager::fromObject();
    // The engine has to exist before the objects below can be published in it.
    QCOMPARE(m_app->createEngine(), 0);
    QmlEnumRegistration::registerAll(); // the screens it leaves to import them
    m_keys = new KeypadsManager(m_app); // publishes "keyPads"
    m_update = UpdateManager::getInstance();
    m_update->setParent(m_app);
    // The first lambda reads m_percent at each call, so assigning the field is enough to change
    // the charge the manager sees.
    m_update->setPeers({[this] { return m_percent; }, [] { return false; }});
    // Published before the window is made, so that the names resolve when a screen's bindings are
    // first evaluated.
    qmlscreens::publish(m_app->engine(),
                        {{"updateManager", m_update},
                         {"deviceInformationHandle", new FakeDeviceInformation(m_app)},
                         {"defaultTemplate", m_defaultTemplate = new managers::DefaultTemplate(m_app)}},
                        nullptr, 0);

    QString error;
    m_window = qmlscreens::createLoaderWindow(m_app->engine(), &error);
    QVERIFY2(m_window, qPrintable(error));
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_loader = m_window->findChild<QObject *>("loaderQOV");
    QVERIFY(m_loader);
}

void TestFirmwareUpdateScreen::cleanupTestCase()
{
    // The loader was found inside this window and goes with it: m_loader is not usable after this.
    delete m_window;
    platform::SystemCommandRunner::instance().setBackendOverride(0);
}

void TestFirmwareUpdateScreen::init()
{
    // An offer from the stick: 25.22.00 with its signature (not a valid one).
    QVERIFY(m_root->writeFile("/media/usb0p0/firmware_qov_v25.22.00.tar.gz", "archive"));
    QVERIFY(m_root->writeFile("/media/usb0p0/firmware_qov_v25.22.00.sig", "signature"));
    m_update->initialize();
    // The search reads the folder, so both files have to be written before it.
    m_update->findNewestFirmwareFile("/media/usb0p0");
    QVERIFY(m_update->updateFound());
    m_percent = 80;
    // Each test its own start-up question, unasked.
    managers::DefaultTemplate *asked = m_defaultTemplate;
    // The replacement is published before the old object is deleted, so the context property never
    // names a dead object.
    m_defaultTemplate = new managers::DefaultTemplate(m_app);
    m_app->engine()->rootContext()->setContextProperty(QStringLiteral("defaultTemplate"), m_defaultTemplate);
    delete asked;
    show();
}

void TestFirmwareUpdateScreen::cleanup()
{
    // An empty source unloads the screen. Without it, show() would set the same address again,
    // which a Loader ignores, and the next test would get the used screen.
    m_loader->setProperty("source", QUrl());
}

void TestFirmwareUpdateScreen::show()
{
    m_loader->setProperty("source", QUrl("qrc:/qml_src/FirmwareUpdate/FirmwareUpdateScreen.qml"));
    QTRY_COMPARE(m_loader->property("status").toInt(), 1); // Loader.Ready
}

QString TestFirmwareUpdateScreen::shown() const
{
    return qmlscreens::shownScreen(m_loader);
}

QQuickItem *TestFirmwareUpdateScreen::item(const QString &name) const
{
    return qmlscreens::screenItem(m_loader, name);
}

// A failed check returns from this helper only: the calling test runs on, though it is still
// counted as failed.
void TestFirmwareUpdateScreen::tap(const QString &name)
{
    QVERIFY2(qmlscreens::tap(item(name)), qPrintable(name));
}

void TestFirmwareUpdateScreen::key(KeypadsManager::KeyCode code)
{
    char message = char(code); // key message 44 as the co-processor sends it
    m_keys->handleKeyMessage(&message);
}

void TestFirmwareUpdateScreen::offerShowsBothVersions()
{
    QCOMPARE(item("titleText")->property("text").toString(), QStringLiteral("Firmware Update"));
    QVERIFY(item("questionView")->isVisible());
    QVERIFY(!item("progressView")->isVisible());
    QCOMPARE(item("questionText")->property("text").toString(),
             QStringLiteral("Update auf USB-Laufwerk gefunden. Möchten Sie es installieren?"));
    QCOMPARE(item("versionText")->property("text").toString(),
             QStringLiteral("Derzeit installiert: 25.21.00 Gefunden: firmware_qov_v25.22.00"));
    QVERIFY(item("confirmKey")->isVisible());
    QVERIFY(qmlscreens::grab(item("firmwareUpdatePage"), "firmware_update_offer"));
}

void TestFirmwareUpdateScreen::leaving_data()
{
    // Either "F1" or "F2", sent as a key code, or the name of an item to tap.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("lastConfigurationMatches");
    QTest::addColumn<bool>("answeredAtStart");
    QTest::addColumn<QString>("screen");
    QTest::newRow("F1") << "F1" << false << false << "SwipeViewChannelsView.qml";
    QTest::newRow("F2") << "F2" << false << false << "MenuScreen.qml";
    QTest::newRow("back key") << "backKey" << false << false << "MenuScreen.qml";
    QTest::newRow("channel views key") << "channelViewsKey" << false << false << "SwipeViewChannelsView.qml";
    // The start-up question waits behind the offer until it is answered: every way out leads
    // to it.
    QTest::newRow("F2 with the question pending") << "F2" << true << false << "LoadedStandardTemplateAtStartUp.qml";
    QTest::newRow("back key with the question pending") << "backKey" << true << false << "LoadedStandardTemplateAtStartUp.qml";
    QTest::newRow("F1 with the question pending") << "F1" << true << false << "LoadedStandardTemplateAtStartUp.qml";
    QTest::newRow("channel views key with the question pending")
        << "channelViewsKey" << true << false << "LoadedStandardTemplateAtStartUp.qml";
    // Answered at start (declined or restored), it is not asked again.
    QTest::newRow("F2 after the question was declined") << "F2" << true << true << "MenuScreen.qml";
    QTest::newRow("F1 after the question was declined") << "F1" << true << true << "SwipeViewChannelsView.qml";
}

void TestFirmwareUpdateScreen::leaving()
{
    QFETCH(QString, how);
    QFETCH(bool, lastConfigurationMatches);
    QFETCH(bool, answeredAtStart);
    QFETCH(QString, screen);
    // Set after init has loaded the screen, so the way out has to read the value at the moment of
    // leaving.
    m_defaultTemplate->setIsOneChannelMatching(lastConfigurationMatches);
    if (answeredAtStart)
        QVERIFY(m_defaultTemplate->loadPreviousConfiguration(false));
    if (how == "F1")
        key(KeypadsManager::KeyF1);
    else if (how == "F2")
        key(KeypadsManager::KeyF2);
    else
        tap(how);
    QTRY_COMPARE(shown(), screen);
    // Leaving also drops the offer, on every way out, and starts no update.
    QVERIFY(!m_update->updateFound());
    QVERIFY(!m_update->updateProcessFlag());
}

void TestFirmwareUpdateScreen::lowBatteryStartsNothing()
{
    m_percent = 49;
    QSignalSpy popUp(m_update, &UpdateManager::signalPopUpMessage);
    key(KeypadsManager::KeyF4);
    // Compared without waiting: the key has to reach the manager and raise the message within the
    // same call.
    QCOMPARE(popUp.count(), 1);
    QCOMPARE(popUp.at(0).at(4).toInt(), 3);
    // The on-screen key meets the same refusal as F4, so the count goes from 1 to 2.
    tap("confirmKey");
    QCOMPARE(popUp.count(), 2);
    QVERIFY(!m_update->updateProcessFlag());
    QVERIFY(!item("progressView")->isVisible());
    QCOMPARE(shown(), QStringLiteral("FirmwareUpdateScreen.qml"));
}

void TestFirmwareUpdateScreen::progressViewIgnoresKeys()
{
    // The view is switched on through the manager's properties alone; no update is started.
    m_update->setShowProgressBar(true);
    m_update->setProgressValue(37);
    QTRY_VERIFY(item("progressView")->isVisible());
    QVERIFY(!item("questionView")->isVisible());
    QCOMPARE(item("progressPercent")->property("text").toString(), QStringLiteral("37%"));
    QCOMPARE(item("progressName")->property("text").toString(), QStringLiteral("firmware_qov_v25.22.00"));
    // The full fill is 10 narrower than the bar. With a bar 410 wide, 37% gives 0.37 * 400 = 148,
    // and less than one unit of rounding is allowed.
    QVERIFY(qAbs(item("progressFill")->width() - 0.37 * (item("progressBar")->width() - 10)) < 1);
    QVERIFY(qmlscreens::grab(item("firmwareUpdatePage"), "firmware_update_progress"));
    QSignalSpy popUp(m_update, &UpdateManager::signalPopUpMessage);
    key(KeypadsManager::KeyF1);
    key(KeypadsManager::KeyF2);
    key(KeypadsManager::KeyF4);
    tap("backKey");
    tap("channelViewsKey");
    // A screen change that must not happen gives no signal to wait for, so a late one gets 100 ms
    // to show itself.
    QTest::qWait(100);
    QCOMPARE(shown(), QStringLiteral("FirmwareUpdateScreen.qml"));
    QVERIFY(m_update->updateFound());
    QCOMPARE(popUp.count(), 0); // not even the battery was asked
    // The manager outlives this test, so the flag is put back for the next one.
    m_update->setShowProgressBar(false);
}

void TestFirmwareUpdateScreen::confirmedUpdateThatFailsOpensTheMenu()
{
    // Confirmed with enough battery, the update starts; its signature is not valid, so the
    // failure path follows and the screen gives way to the menu.
    QSignalSpy progress(m_update, &UpdateManager::showProgressBarChanged);
    // Both spies are connected before the key press, because the signals may come while it is
    // still being handled.
    QSignalSpy failed(m_update, &UpdateManager::updateFailedExitScreen);
    key(KeypadsManager::KeyF4);
    // The failure may already have come when the key call returns, or may still be on its way;
    // both are accepted.
    QVERIFY(m_update->updateProcessFlag() || !failed.isEmpty());
    QVERIFY(!progress.isEmpty());
    QTRY_COMPARE(failed.count(), 1);
    QTRY_COMPARE(shown(), QStringLiteral("MenuScreen.qml"));
    QVERIFY(!m_update->updateFound());
    QVERIFY(!m_update->showProgressBar());
    // The update has to fail before any command containing "mount" is issued.
    QCOMPARE(platform::SystemCommandRunner::instance().recordedCommands().filter("mount").size(), 0);
}

// Written out instead of QTEST_MAIN so that TestApp is the application object. It is declared
// first, so the test object and its device root are destroyed before it.
int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestFirmwareUpdateScreen test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_firmwareupdatescreen.moc"
