/*
 * Runs the screenshot manager against an exposed window and a device root made for each test, and
 * judges it by the picture files, the pop-up and the message log it leaves. One window and its
 * content serve the whole run, while init and cleanup give each test its own manager, pop-up
 * manager and root, so a lock-out or file of one test does not reach the next. The clock stands at
 * a fixed moment, which makes the file names predictable. The last test goes further: it records
 * the file calls of one save and judges the folder for a cut at each of them.
 */
#include "CrashStates.h"
#include "TestDeviceRoot.h"
#include "app/PopUpManager.h"
#include "app/ScreenShotManager.h"
#include "platform/SystemCommandRunner.h"
#include "storage/InternalRoom.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/NameClaims.h"
#include "storage/UsbFileManager.h"
#include "storage/UsbManager.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using managers::PopUpManager;

namespace {
// Paths as the device knows them; m_root->path() turns them into places in the test's own root.
const QString kMedia = QStringLiteral("/mnt/mntuser/data/Media");
const QString kLog = QStringLiteral("/mnt/mntuser/MessageLog/MessageLog.txt");
// The single-digit month, day, hour, minute and second show the padding: this moment must give the
// name Screenshot_20260307_090504.png.
const QDateTime kMoment(QDate(2026, 3, 7), QTime(9, 5, 4));
} // namespace

class TestScreenShotManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void savesWholeWindowUnderTimeName();
    void secondRequestDuringLockOutWritesNothing();
    void lockOutEnds();
    void existingNameIsNeverOverwritten();
    void heldNameIsNeverTaken();
    void fullInternalStorageRefuses();
    void placeOnItsWayIsCounted();
    void stickNameInOtherLetterCaseIsNumbered();
    void stickMediaFolderThatIsALinkTakesNothing();
    void failedSaveIsNotAnnounced();
    void requestFromAnotherThreadIsTakenOnGuiThread();
    void screenshotCutAtEveryCall_data();
    void screenshotCutAtEveryCall();

private:
    QStringList mediaFiles() const;

    // Members go in reverse order of declaration, so the content item is deleted before the window
    // that shows it and the engine that made it.
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QScopedPointer<QQuickItem> m_content;
    // Both raw pointers belong to the fixture: init makes the objects and cleanup deletes them.
    TestDeviceRoot *m_root = nullptr;
    ScreenShotManager *m_shots = nullptr;
};

void TestScreenShotManager::initTestCase()
{
    QQmlComponent component(&m_engine);
    // Two colours in known places tell a whole grab from a blank or shifted one: (50, 50) lies in
    // the dark square of 100 x 100, (400, 300) on the ground.
    component.setData("import QtQuick 2.15\nRectangle { width: 800; height: 480; color: \"#ffb81c\";"
                      " Rectangle { width: 100; height: 100; color: \"#1f272e\" } }",
                      QUrl());
    // create() answers null when the QML does not load; the check below then prints the engine's
    // own error text.
    m_content.reset(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(m_content, qPrintable(component.errorString()));
    // Without a visual parent in the window the item would not be drawn. This parent does not own
    // it; m_content does.
    m_content->setParentItem(m_window.contentItem());
    m_window.resize(800, 480);
    m_window.show();
    // A window not yet exposed may have nothing rendered to grab, so no test starts before this.
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
}

void TestScreenShotManager::init()
{
    m_root = new TestDeviceRoot;
    // The override makes the runner keep a list of its commands, which failedSaveIsNotAnnounced
    // reads. The runner is one instance for the process, so cleanup has to set the value back.
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    m_shots = new ScreenShotManager;
    m_shots->setWindow(&m_window);
    // A standing clock gives two requests of one test the same name unless the test moves it.
    m_shots->setClock([] { return kMoment; });
    // The manager only emits its message; this connection brings it to the pop-up manager the
    // tests ask. getInstance() has to be called anew for each test, because cleanup deletes the
    // instance.
    connect(m_shots, &ScreenShotManager::signalPopUpMessage, PopUpManager::getInstance(),
            &PopUpManager::handleAddNewPopUpMessage);
}

void TestScreenShotManager::cleanup()
{
    // The manager and the pop-up manager go before the root, whose folders they work in.
    delete m_shots;
    // Deleting the instance drops a message left over from this test. Deleting null does nothing,
    // so a test without an instance passes here as well.
    delete PopUpManager::existingInstance();
    platform::SystemCommandRunner::instance().setBackendOverride(0);
    delete m_root;
    m_root = nullptr;
}

QStringList TestScreenShotManager::mediaFiles() const
{
    // Hidden files are listed too, so a temporary with a leading dot left behind by a save would
    // break the comparisons. A folder that does not exist gives an empty list.
    return QDir(m_root->path(kMedia)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void TestScreenShotManager::savesWholeWindowUnderTimeName()
{
    // On the GUI thread the picture is written before the call returns, so the checks need no
    // wait.
    m_shots->createScreenshot();
    QCOMPARE(mediaFiles(), QStringList{QStringLiteral("Screenshot_20260307_090504.png")});
    QCOMPARE(m_shots->lastScreenshotPath(), m_root->path(kMedia + QStringLiteral("/Screenshot_20260307_090504.png")));
    const QImage image(m_shots->lastScreenshotPath());
    QCOMPARE(image.size(), QSize(800, 480));
    QCOMPARE(image.pixelColor(400, 300), QColor("#ffb81c"));
    QCOMPARE(image.pixelColor(50, 50), QColor("#1f272e"));
    // The pop-up announces it and its code goes to the message log.
    QCOMPARE(PopUpManager::getInstance()->message(), QStringLiteral("Screenshot gespeichert"));
    QCOMPARE(PopUpManager::getInstance()->type(), QStringLiteral("Information"));
    QVERIFY2(m_root->readFile(kLog).contains("I-05-004"), m_root->readFile(kLog).constData());
}

void TestScreenShotManager::secondRequestDuringLockOutWritesNothing()
{
    m_shots->createScreenshot();
    // At 09:05:05 the name of the second picture would be free, so a count of 1 comes from the
    // lock-out and not from a clash of names.
    m_shots->setClock([] { return kMoment.addSecs(1); });
    m_shots->createScreenshot();
    QCOMPARE(mediaFiles().size(), 1);
}

void TestScreenShotManager::lockOutEnds()
{
    m_shots->createScreenshot();
    // Three seconds on, the second picture is named 090507. The poll below calls
    // createScreenshot() again and again: calls during the lock-out write nothing, and the first
    // one after it adds the second file. The macro evaluates its expression once more after it
    // came true, which is harmless because that picture has started a new lock-out.
    m_shots->setClock([] { return kMoment.addSecs(3); });
    // The lock-out timer ends within its 2.5 s; then the next request is taken.
    QTRY_VERIFY_WITH_TIMEOUT((m_shots->createScreenshot(), mediaFiles().size() == 2), 30000);
    QCOMPARE(mediaFiles(), (QStringList{QStringLiteral("Screenshot_20260307_090504.png"),
                                        QStringLiteral("Screenshot_20260307_090507.png")}));
}

void TestScreenShotManager::existingNameIsNeverOverwritten()
{
    const QByteArray earlier("an earlier file of that name");
    // The content is no picture, so an overwritten file could not pass the comparison of bytes
    // below.
    QVERIFY(m_root->writeFile(kMedia + QStringLiteral("/Screenshot_20260307_090504.png"), earlier));
    m_shots->createScreenshot();
    // Ends the lock-out at once; otherwise the second request would be dropped and no _2 would
    // appear.
    m_shots->enableScreenshot();
    m_shots->createScreenshot(); // the clock stands still: the same second again
    QCOMPARE(m_root->readFile(kMedia + QStringLiteral("/Screenshot_20260307_090504.png")), earlier);
    // The first request finds the plain name taken and uses _1, the second finds both taken and
    // uses _2.
    QCOMPARE(mediaFiles(), (QStringList{QStringLiteral("Screenshot_20260307_090504.png"),
                                        QStringLiteral("Screenshot_20260307_090504_1.png"),
                                        QStringLiteral("Screenshot_20260307_090504_2.png")}));
    QCOMPARE(QImage(m_root->path(kMedia + QStringLiteral("/Screenshot_20260307_090504_2.png"))).size(), QSize(800, 480));
}

// A name another writer holds (the PC uploads a picture of it) is never the screenshot's.
void TestScreenShotManager::heldNameIsNeverTaken()
{
    // The folder exists but stays empty: the name is held by the claim alone, so looking for files
    // on the disk would not find it taken.
    QVERIFY(QDir().mkpath(m_root->path(kMedia)));
    const NameClaims::Claim upload = NameClaims::claim(
        NameClaims::Writer::Upload, m_root->path(kMedia + QStringLiteral("/Screenshot_20260307_090504.png")));
    // The claim object stays in scope to the end of the test and so covers the request.
    QVERIFY(upload);
    m_shots->createScreenshot();
    QCOMPARE(mediaFiles(), QStringList{QStringLiteral("Screenshot_20260307_090504_1.png")});
    QCOMPARE(m_shots->lastScreenshotPath(), m_root->path(kMedia + QStringLiteral("/Screenshot_20260307_090504_1.png")));
}

void TestScreenShotManager::fullInternalStorageRefuses()
{
    // Fills the folder exactly to the limit with old_0.png upwards, so the request is the first
    // one too many.
    for (int i = 0; i < ScreenShotManager::kMaxInternalMedia; ++i)
        QVERIFY(m_root->writeFile(kMedia + QStringLiteral("/old_%1.png").arg(i), "x"));
    m_shots->createScreenshot();
    // An unchanged count also shows that no older picture was deleted to make room.
    QCOMPARE(mediaFiles().size(), ScreenShotManager::kMaxInternalMedia);
    QCOMPARE(m_shots->lastScreenshotPath(), QString());
    QCOMPARE(PopUpManager::getInstance()->message(),
             QStringLiteral("max. Anzahl Screenshots auf internem Speicher erreicht"));
    QVERIFY(m_root->readFile(kLog).contains("I-05-002"));

    // A refused request locks out as well.
    QFile::remove(m_root->path(kMedia + QStringLiteral("/old_0.png")));
    // There is room for one picture now, so it is the lock-out alone that keeps the count at the
    // limit less one.
    m_shots->createScreenshot();
    QCOMPARE(mediaFiles().size(), ScreenShotManager::kMaxInternalMedia - 1);
}

// The limit counts what is on its way: nine pictures and the PC's upload of a tenth holding its
// place, the screenshot is refused as full.
void TestScreenShotManager::placeOnItsWayIsCounted()
{
    for (int i = 0; i < ScreenShotManager::kMaxInternalMedia - 1; ++i)
        QVERIFY(m_root->writeFile(kMedia + QStringLiteral("/old_%1.png").arg(i), "x"));
    NameClaims::Claim upload = NameClaims::claim(NameClaims::Writer::Upload, m_root->path(kMedia + QStringLiteral("/Up.png")));
    // The claim holds the name, and take() sets a media file's place aside for it. The folder
    // still has one file fewer than the limit, so counting files alone would let the screenshot
    // in.
    QVERIFY(InternalRoom::take(upload, managers::AbstractFileManager::MediaFile));
    m_shots->createScreenshot();
    QCOMPARE(mediaFiles().size(), ScreenShotManager::kMaxInternalMedia - 1);
    QCOMPARE(m_shots->lastScreenshotPath(), QString());
    QCOMPARE(PopUpManager::getInstance()->message(),
             QStringLiteral("max. Anzahl Screenshots auf internem Speicher erreicht"));
}

// The stick keeps one file for names differing in letter case (its stand-in folder here does
// not): a screenshot of the name in other case is numbered, not put beside it.
void TestScreenShotManager::stickNameInOtherLetterCaseIsNumbered()
{
    const QString stick = QStringLiteral("/media/usb0p0/Media");
    QVERIFY(m_root->writeFile(stick + QStringLiteral("/screenshot_20260307_090504.PNG"), "the stick's"));
    // The pointer takes over the instance and deletes it at the end of the test; a connected stick
    // left behind would send the pictures of later tests there.
    std::unique_ptr<managers::UsbManager> usb(managers::UsbManager::getInstance());
    usb->setUsbConnected(true);
    m_shots->createScreenshot();
    // On this file system the plain name would be free, since only the letter case differs; the _1
    // therefore comes from a comparison that ignores case.
    QCOMPARE(m_shots->lastScreenshotPath(), m_root->path(stick + QStringLiteral("/Screenshot_20260307_090504_1.png")));
    QVERIFY(QFileInfo::exists(m_shots->lastScreenshotPath()));
    QCOMPARE(m_root->readFile(stick + QStringLiteral("/screenshot_20260307_090504.PNG")), QByteArray("the stick's"));
}

// A stick's link leads anywhere (here into internal storage's own folder): the picture stays
// internal, written into no folder a link reaches.
void TestScreenShotManager::stickMediaFolderThatIsALinkTakesNothing()
{
    QVERIFY(QDir().mkpath(m_root->path(QStringLiteral("/opt/elsewhere"))));
    QVERIFY(QDir().mkpath(m_root->path(QStringLiteral("/media/usb0p0"))));
    // The stick's Media folder is itself the link, and its target exists and could be written, so
    // a save that followed it would succeed and show up in the last check.
    QVERIFY(QFile::link(m_root->path(QStringLiteral("/opt/elsewhere")), m_root->path(QStringLiteral("/media/usb0p0/Media"))));
    std::unique_ptr<managers::UsbManager> usb(managers::UsbManager::getInstance());
    usb->setUsbConnected(true);
    m_shots->createScreenshot();
    // The name is the plain one: the picture went to the internal folder, where nothing held it.
    QCOMPARE(m_shots->lastScreenshotPath(), m_root->path(kMedia + QStringLiteral("/Screenshot_20260307_090504.png")));
    QVERIFY(QFileInfo::exists(m_shots->lastScreenshotPath()));
    QVERIFY(QDir(m_root->path(QStringLiteral("/opt/elsewhere"))).isEmpty());
}

void TestScreenShotManager::failedSaveIsNotAnnounced()
{
    // A file where the media folder should be: nothing can be written there.
    QVERIFY(m_root->writeFile(kMedia, "not a folder"));
    m_shots->createScreenshot();
    // The file in the way is left as it was, not removed to make the folder.
    QCOMPARE(m_root->readFile(kMedia), QByteArray("not a folder"));
    QVERIFY(!PopUpManager::getInstance()->showMessage());
    // Here the log file must not exist at all, so the failure left no entry either.
    QVERIFY(!QFileInfo::exists(m_root->path(kLog)));
    // The file system is synced all the same.
    QVERIFY(platform::SystemCommandRunner::instance().recordedCommands().join(QLatin1Char('\n')).contains(QStringLiteral("/bin/sync")));
}

void TestScreenShotManager::requestFromAnotherThreadIsTakenOnGuiThread()
{
    // The lambda runs on the worker, while the manager and the window live on the GUI thread,
    // where the window has to be grabbed.
    QThread *worker = QThread::create([this] { m_shots->createScreenshot(); });
    worker->start();
    // This wait blocks the GUI thread without running its event loop. A createScreenshot() that
    // waited for the GUI thread would still hang here after 10 s, so the call must hand the
    // request over and return.
    QVERIFY(worker->wait(10000));
    delete worker;
    // Only now does the event loop turn and the handed-over request run.
    QTRY_COMPARE(mediaFiles().size(), 1);
    QCOMPARE(QImage(m_shots->lastScreenshotPath()).size(), QSize(800, 480));
}

void TestScreenShotManager::screenshotCutAtEveryCall_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("fresh"); // the media folder is not there yet
    QTest::addColumn<bool>("stick");
    QTest::newRow("internal, beside another picture") << kMedia << false << false;
    QTest::newRow("internal, its folder made") << kMedia << true << false;
    // With a fresh folder the making of Media itself can be cut, not only the writing of the
    // picture.
    QTest::newRow("onto a fresh stick") << QStringLiteral("/media/usb0p0/Media") << true << true;
}

// A screenshot cut by a power cut at every file call: after the next start's (or the stick's
// mount's) removal of temporaries the media folder holds the earlier pictures and the new one
// whole or not at all, and the new one once it was announced ("Screenshot gespeichert") or, on
// the stick, once the request returned.
void TestScreenShotManager::screenshotCutAtEveryCall()
{
    QFETCH(QString, folder);
    QFETCH(bool, fresh);
    QFETCH(bool, stick);
    const QString media = m_root->path(folder);
    // The parent is watched together with the media folder, because a new Media folder is an entry
    // in its parent and can be lost there.
    const QString parent = QFileInfo(media).absolutePath();
    QVERIFY(QDir().mkpath(parent));
    // Stays empty for a fresh folder, where an empty result is a valid state as long as nothing
    // was announced.
    QMap<QString, QByteArray> before;
    if (!fresh) {
        QVERIFY(m_root->writeFile(folder + "/Earlier.png", "an earlier picture"));
        before = CrashStates::filesIn(media);
    }
    std::unique_ptr<managers::UsbManager> usb;
    if (stick) {
        usb.reset(managers::UsbManager::getInstance());
        usb->setUsbConnected(true);
    }

    CrashStates cuts({parent.toStdString(), media.toStdString()});
    // The connection is direct, so the mark is set at the very moment of the announcement: from
    // that file call on the picture has to survive a cut.
    connect(m_shots, &ScreenShotManager::signalPopUpMessage, this, [&cuts](const QString &message) {
        if (message == QLatin1String("Screenshot gespeichert"))
            cuts.answered();
    });
    // For the stick the return of the request counts as an answer too, even if no message came
    // before it.
    cuts.record([&] {
        m_shots->createScreenshot();
        if (stick)
            cuts.answered();
    });
    // The lambda refers to the local cuts, but the connection would last as long as the manager
    // and this test object.
    disconnect(m_shots, &ScreenShotManager::signalPopUpMessage, this, nullptr);
    const QString name = QFileInfo(m_shots->lastScreenshotPath()).fileName();
    // Guards against a fallback: had the picture gone to another folder, the states judged below
    // would say nothing about this one.
    QCOMPARE(QFileInfo(m_shots->lastScreenshotPath()).absolutePath(), media);
    QMap<QString, QByteArray> after = before;
    after.insert(name, m_root->readFile(folder + '/' + name));
    QCOMPARE(QImage::fromData(after.value(name)).size(), QSize(800, 480));
    // The run without a cut must leave exactly the earlier pictures and the new one, with no
    // temporary beside them.
    QCOMPARE(CrashStates::filesIn(media), after);

    // Called for each crash state with the number of answers given before the cut; an empty string
    // means the state is accepted. With Earlier.png alone in the folder, a cut before the
    // announcement passes and one after it fails.
    const QStringList failures = cuts.judge([&](int answers) {
        // The next start's cleanup (the managers of this root, as the start makes them).
        if (stick) {
            // A manager made anew for each state knows nothing of the recorded run and has to work
            // from the files alone, as after a real start.
            managers::UsbFileManager next;
            next.repairInterruptedSaves();
        } else {
            managers::InternalStorageFileManger next;
            next.repairInterruptedSaves();
        }
        const auto there = CrashStates::filesIn(media);
        if (there == after || (answers == 0 && there == before))
            return QString();
        QStringList told;
        // Whole files are told by name, others with their size. A name not in the expected map is
        // compared with empty bytes, so a leftover temporary with content appears with its size.
        for (auto it = there.cbegin(); it != there.cend(); ++it)
            told << (it.value() == after.value(it.key()) ? it.key() : QStringLiteral("%1 of %2 bytes").arg(it.key()).arg(it.value().size()));
        return told.isEmpty() ? QStringLiteral("nothing") : told.join(", ");
    });
    // The two numbers show how much was tried: a drop to a few points would mean that the file
    // calls are no longer recorded.
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

// The test shows a window, so it needs the GUI application object this macro makes.
QTEST_MAIN(TestScreenShotManager)
#include "tst_screenshotmanager.moc"
