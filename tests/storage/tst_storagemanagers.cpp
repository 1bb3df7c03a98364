/*
 * Runs the internal and the USB storage manager against a throwaway device root and checks their
 * lists, the files on disk and what QML sees. A test typically writes files through the helpers,
 * fetches a manager singleton, exposes it so that it lists the folder, then adds or deletes and
 * compares both lists and folder. The application and its QML engine are set up once and shared by
 * the tests, while the device root and the managers last for one test or one data row. That makes
 * the order of teardown matter: managers first, then the names they published, then the root their
 * paths lie in.
 */
#include "HoldPoint.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "measurement/Measurement.h"
#include "measurement/MeasurementFileManager.h"
#include "platform/SystemCommandRunner.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/MediaData.h"
#include "storage/MediaDataFileManager.h"
#include "storage/UsbFileManager.h"
#include "templates/Template.h"
#include "templates/TemplateFileManager.h"

#include <QQmlContext>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using managers::InternalStorageFileManger;
using managers::QtApplicationManager;
using managers::UsbFileManager;

// The two storage managers as the start-up, the savers and the PC link use them.
class TestStorageManagers : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots by name through the meta-object: initTestCase runs once, init and
    // cleanup run around each test and each data row, and a slot ending in _data supplies the rows
    // of the test it is named after.
    void initTestCase();
    void init();
    void cleanup();
    void exposurePublishesAndFillsOnce();
    void addRegistersWithoutSync();
    void callsFromAnotherThreadRunOnTheGuiThread();
    void deleteRequest_data();
    void deleteRequest();
    void deleteReportsAFileThatStays();
    void stickAddSyncsAndAnnounces_data();
    void stickAddSyncsAndAnnounces();
    void stickManagerGoesAfterItsSync();
    void stickClearEmptiesOnlyFilledLists();
    void stickExposure();
    void oneEntryPerFile_data();
    void oneEntryPerFile();

private:
    // Evaluates in the engine's root context, where the managers publish themselves, so a test
    // sees what a screen would see.
    QVariant qml(const QString &expression);
    // QVERIFY returns from the function it stands in, so a failed write is recorded as a failure
    // but the calling test carries on. The same holds for the other helpers that write.
    void write(const QString &devicePath, int bytes = 10)
    {
        QVERIFY(m_root->writeFile(devicePath, QByteArray(bytes, 'x')));
    }
    // Lays down one whole recording. "Test" becomes Test.dwco, Test.dwco.index, Test.dwco.preview
    // and Test.dwco.preview.index, four files that the lists count as one entry.
    void writeMeasurement(const QString &folder, const QString &name)
    {
        for (const QString &suffix : managers::Measurement::familySuffixes())
            write(folder + "/Measurements/" + name + "." + suffix);
    }
    // Writes as the storage's file system would. The stick is FAT: a file of that name in any
    // letter case is the one written, and keeps its spelling (the simulated stick is a folder
    // of the host, which tells the cases apart).
    void writeAsStored(const QString &devicePath, const QByteArray &bytes)
    {
        // Resolves the device path below the test's root, so nothing outside that folder is
        // touched.
        const QFileInfo file(m_root->path(devicePath));
        QVERIFY(QDir().mkpath(file.absolutePath()));
        // With TplA.dwct on the stick, writing TPLA.dwct turns the target into TplA.dwct and
        // overwrites it. Under the internal root the target stays as given and a second file
        // appears.
        QString target = file.fileName();
        for (const QString &entry : QDir(file.absolutePath()).entryList(QDir::Files))
            if (devicePath.startsWith("/media/usb0p0/") && entry.compare(target, Qt::CaseInsensitive) == 0)
                target = entry;
        QFile out(file.absolutePath() + "/" + target);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size());
    }
    // Sorted by name, so expected lists must be in that order. Folders are included, which lets a
    // folder standing in for a file show up. Names starting with a dot are left out because
    // QDir::Hidden is not set, so such a file needs a check of its own.
    QStringList files(const QString &devicePath) const
    {
        return QDir(m_root->path(devicePath)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Fetched once in initTestCase and not deleted here. The tests make it the parent of the
    // managers they fetch.
    QtApplicationManager *m_app = nullptr;
    // Owned by this class: created in init, deleted in cleanup, null in between.
    TestDeviceRoot *m_root = nullptr;
};

// A failed check here makes Qt Test skip the tests, which all rely on the engine being there.
void TestStorageManagers::initTestCase()
{
    m_app = QtApplicationManager::fromObject();
    QVERIFY(m_app);
    QCOMPARE(m_app->createEngine(), 0);
    platform::SystemCommandRunner::instance().setBackendOverride(1);
}

// Runs before each data row too, so no row sees files that an earlier one wrote or deleted.
void TestStorageManagers::init()
{
    m_root = new TestDeviceRoot;
}

void TestStorageManagers::cleanup()
{
    // The managers are singletons, so without this the next test would get the old one with its
    // filled lists. Deleting them directly also takes them out of their parent's children, so the
    // application will not delete them again. They go before m_root because their work refers to
    // paths inside it.
    delete InternalStorageFileManger::existingInstance();
    delete UsbFileManager::existingInstance();
    // What a test published is gone with its manager: the next test starts unpublished.
    for (const char *name : {"measurementFileManager", "templateFileManager", "mediaDataFileManager",
                             "usbMeasurementFileManager", "usbTemplateFileManager", "usbMediaDataFileManager",
                             "measurementToCsvHandler"})
        m_app->engine()->rootContext()->setContextProperty(QString::fromLatin1(name), QVariant());
    delete m_root;
    m_root = nullptr;
}

QVariant TestStorageManagers::qml(const QString &expression)
{
    // An expression that throws, for instance by naming something unknown, comes back as the text
    // "error", which a comparison with the expected text then shows in the failure message.
    QQmlExpression e(m_app->engine()->rootContext(), nullptr, expression);
    const QVariant value = e.evaluate();
    return e.hasError() ? QVariant(QStringLiteral("error")) : value;
}

// Three media files, two recordings and one template must give counts of 3, 2 and 1, although the
// recordings alone are eight files. The names hold extra dots and an upper-case suffix, to show
// that only the real extension is cut off.
void TestStorageManagers::exposurePublishesAndFillsOnce()
{
    const QString data = "/mnt/mntuser/data";
    write(data + "/Media/b.png", 1500);
    write(data + "/Media/Bild.PNG", 999);
    write(data + "/Media/shot.a.png", 12345678);
    writeMeasurement(data, "Test");
    writeMeasurement(data, "Test.v2");
    write(data + "/Templates/t1.dwct");

    auto *internal = InternalStorageFileManger::getInstance();
    internal->setParent(m_app);
    QCOMPARE(internal->getRootPath(), QStringLiteral("/mnt/mntuser/data"));
    internal->exposeToQML();
    internal->exposeToQML(); // a second exposure lists nothing twice

    QCOMPARE(internal->getNumberOfMediaData(), 3);
    QCOMPARE(internal->getMediaDataNumber(), QStringLiteral("3"));
    QCOMPARE(internal->getNumberOfMeasurements(), 2);
    QCOMPARE(internal->getMeasurementsNumber(), QStringLiteral("2"));
    QCOMPARE(internal->getNumberOfTemplates(), 1);
    QCOMPARE(internal->getTemplatesNumber(), QStringLiteral("1"));
    // "Test.v2.dwco" keeps ".v2" in its name. Cutting at the first dot would make it a second
    // "Test".
    QCOMPARE(internal->getMeasurementAtIndex(1)->getMeasurementName(), QStringLiteral("Test.v2"));
    QCOMPARE(internal->getTemplateAtIndex(0)->getTemplateFullName(), QStringLiteral("t1.dwct"));
    // Entry 2 is shot.a.png with its 12345678 bytes. The expected text ends in a space, which
    // belongs to the format.
    QCOMPARE(internal->getMediaDataAtIndex(2)->getMediaDataSize(), QStringLiteral("12 MB "));
    QCOMPARE(internal->getMediaDataList().size(), 3);
    QCOMPARE(internal->getMeasurementList().size(), 2);
    QCOMPARE(internal->getTemplateList().size(), 1);

    // The screens read the lists under these names.
    QCOMPARE(qml("mediaDataFileManager.numberOfMediaDataQString").toString(), QStringLiteral("3"));
    QCOMPARE(qml("measurementFileManager.numberOfMeasurements").toInt(), 2);
    QCOMPARE(qml("templateFileManager.numberOfTemplates").toInt(), 1);
    // typeof yields "undefined" both for a name never set and for one that cleanup reset to an
    // empty QVariant, so this holds in whatever order the tests run. It shows that exposing
    // internal storage does not publish the stick's lists.
    QCOMPARE(qml("typeof usbMediaDataFileManager").toString(), QStringLiteral("undefined"));

    internal->clearList();
    QCOMPARE(internal->getNumberOfMediaData(), 0);
    QCOMPARE(internal->getNumberOfMeasurements(), 0);
    QCOMPARE(internal->getNumberOfTemplates(), 0);
}

// The manager is exposed while the folders are still empty and the files are written afterwards,
// so each entry counted below comes from an add call and not from the listing at exposure.
void TestStorageManagers::addRegistersWithoutSync()
{
    auto *internal = InternalStorageFileManger::getInstance();
    internal->setParent(m_app);
    internal->exposeToQML();
    write("/mnt/mntuser/data/Media/new.png");
    write("/mnt/mntuser/data/Templates/new.dwct");
    writeMeasurement("/mnt/mntuser/data", "new");
    QSignalSpy media(internal->mediaDataFileManager(), &managers::MediaDataFileManager::numberOfMediaDataChanged);
    // Taken after the exposure, so the comparison further down covers just the three adds. Unlike
    // adding on the stick, these must run no command at all.
    const int commands = platform::SystemCommandRunner::instance().recordedCommands().size();

    // The PC link calls by name, queued.
    QVERIFY(QMetaObject::invokeMethod(internal, "addNewMediaData", Qt::QueuedConnection,
                                      Q_ARG(QString, m_root->path("/mnt/mntuser/data/Media/new.png"))));
    // The queued call runs only once the event loop turns, which QTRY_COMPARE does while it waits.
    // The two direct calls after it can be checked at once.
    QTRY_COMPARE(internal->getNumberOfMediaData(), 1);
    internal->addNewTemplate(m_root->path("/mnt/mntuser/data/Templates/new.dwct"));
    internal->addNewMeasurement(m_root->path("/mnt/mntuser/data/Measurements/new.dwco"));
    QCOMPARE(internal->getNumberOfTemplates(), 1);
    QCOMPARE(internal->getNumberOfMeasurements(), 1);
    QCOMPARE(platform::SystemCommandRunner::instance().recordedCommands().size(), commands);
    QCOMPARE(qml("mediaDataFileManager.numberOfMediaDataQString").toString(), QStringLiteral("1"));
}

// Both calls made on the worker thread have to be carried out later on the manager's own thread,
// in the order they were made. Two files plus c.png minus a.png leaves two entries.
void TestStorageManagers::callsFromAnotherThreadRunOnTheGuiThread()
{
    write("/mnt/mntuser/data/Media/a.png");
    write("/mnt/mntuser/data/Media/b.png");
    auto *internal = InternalStorageFileManger::getInstance();
    internal->setParent(m_app);
    internal->exposeToQML();
    QCOMPARE(internal->getNumberOfMediaData(), 2);
    write("/mnt/mntuser/data/Media/c.png");

    // Starts as true so that the false checked later can only have come from the call.
    bool deleteAnswer = true;
    QThread *pcLink = QThread::create([&] {
        internal->addNewMediaData(m_root->path("/mnt/mntuser/data/Media/c.png"));
        deleteAnswer = internal->lumitabRequestDeleteFile(2, "a.png", QString());
    });
    pcLink->start();
    // This thread is blocked here and handles no events, so a call that waited for the manager's
    // thread would not return and the wait would run into its 10 seconds. Joining also keeps the
    // locals captured by reference alive while the worker uses them.
    QVERIFY(pcLink->wait(10000));
    delete pcLink;
    QVERIFY(!deleteAnswer); // not known yet on the calling thread
    // Here the event loop turns again and the two pending calls are carried out. The folder
    // reaches this state only after the delete, so the counts that follow are final.
    QTRY_COMPARE(files("/mnt/mntuser/data/Media"), QStringList({"b.png", "c.png"}));
    QCOMPARE(internal->getNumberOfMediaData(), 2);
    QCOMPARE(internal->getMediaDataAtIndex(1)->getMediaDataName(), QStringLiteral("c"));
    // An entry created on the worker thread would have that thread as its own, which has ended by
    // now, and could no longer receive queued calls.
    QCOMPARE(internal->getMediaDataAtIndex(1)->thread(), internal->thread());
}

// Each row names a request and the complete contents expected in all three folders afterwards, so
// a delete that hits a neighbouring file fails as well. Type 0 stands for measurements, 1 for
// templates and 2 for media.
void TestStorageManagers::deleteRequest_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QStringList>("measurements");
    QTest::addColumn<QStringList>("templates");
    QTest::addColumn<QStringList>("media");

    const QStringList allMeasurements = {"Test.csv", "Test.dwco", "Test.dwco.index", "Test.dwco.preview",
        "Test.dwco.preview.index", "Test.v2.dwco", "Test.v2.dwco.index", "Test.v2.dwco.preview",
        "Test.v2.dwco.preview.index"};
    // Test.csv stays when the recording Test is deleted: it shares the base name but is not one of
    // the recording's four files.
    const QStringList withoutTest = {"Test.csv", "Test.v2.dwco", "Test.v2.dwco.index",
        "Test.v2.dwco.preview", "Test.v2.dwco.preview.index"};
    const QStringList allTemplates = {"a.b.dwct", "abc.dwct"};
    const QStringList allMedia = {"Bild.jpg", "shot.a.png"};

    QTest::newRow("measurement") << 0 << "Test.dwco" << true << withoutTest << allTemplates << allMedia;
    QTest::newRow("measurement without extension") << 0 << "Test" << true << withoutTest << allTemplates << allMedia;
    // The counterpart to deleting "Test": neither recording may take the other with it, though one
    // name is the beginning of the other.
    QTest::newRow("measurement with a dot in its name") << 0 << "Test.v2.dwco" << true
        << QStringList({"Test.csv", "Test.dwco", "Test.dwco.index", "Test.dwco.preview", "Test.dwco.preview.index"})
        << allTemplates << allMedia;
    QTest::newRow("measurement name differs in case") << 0 << "test.dwco" << false << allMeasurements << allTemplates << allMedia;
    QTest::newRow("template with a dot in its name") << 1 << "a.b.dwct" << true << allMeasurements << QStringList({"abc.dwct"}) << allMedia;
    QTest::newRow("template without extension") << 1 << "abc" << true << allMeasurements << QStringList({"a.b.dwct"}) << allMedia;
    QTest::newRow("media file") << 2 << "shot.a.png" << true << allMeasurements << allTemplates << QStringList({"Bild.jpg"});
    // The ".a" must not be taken for the suffix. The whole of "shot.a" is the name without its
    // extension, and it still finds shot.a.png.
    QTest::newRow("media file without suffix") << 2 << "shot.a" << true << allMeasurements << allTemplates << QStringList({"Bild.jpg"});
    // A suffix that is given has to match: Bild.jpg is not deleted for "Bild.png", although the
    // part before the dot is the same.
    QTest::newRow("media file of another suffix") << 2 << "Bild.png" << false << allMeasurements << allTemplates << allMedia;
    QTest::newRow("type 3") << 3 << "Test.dwco" << false << allMeasurements << allTemplates << allMedia;
    QTest::newRow("negative type") << -1 << "Test.dwco" << false << allMeasurements << allTemplates << allMedia;
    QTest::newRow("unlisted name") << 0 << "Other.dwco" << false << allMeasurements << allTemplates << allMedia;
    // Seen from the Measurements folder this path leads to a file that exists, yet it is refused,
    // since the request has to carry a plain file name.
    QTest::newRow("path in the name") << 0 << "../Measurements/Test.dwco" << false << allMeasurements << allTemplates << allMedia;
}

// The answer, the folders and the lists must agree for every row, including the refused ones,
// where nothing may change.
void TestStorageManagers::deleteRequest()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(bool, deleted);
    const QString data = "/mnt/mntuser/data";
    writeMeasurement(data, "Test");
    writeMeasurement(data, "Test.v2");
    write(data + "/Measurements/Test.csv");
    write(data + "/Templates/a.b.dwct");
    write(data + "/Templates/abc.dwct");
    write(data + "/Media/Bild.jpg");
    write(data + "/Media/shot.a.png");
    auto *internal = InternalStorageFileManger::getInstance();
    internal->setParent(m_app);
    internal->exposeToQML();
    // Counted before the request, because the last check is relative: a successful delete takes
    // away exactly one entry, even when it removes the four files of a recording.
    const int listed = internal->getNumberOfMeasurements() + internal->getNumberOfTemplates()
                       + internal->getNumberOfMediaData();

    // The expected results do not depend on the third argument: whatever folder it names, the
    // files are looked up in the manager's own storage.
    QCOMPARE(internal->lumitabRequestDeleteFile(type, name, QStringLiteral("/etc")), deleted);
    QTEST(files(data + "/Measurements"), "measurements");
    QTEST(files(data + "/Templates"), "templates");
    QTEST(files(data + "/Media"), "media");
    QCOMPARE(internal->getNumberOfMeasurements() + internal->getNumberOfTemplates()
                 + internal->getNumberOfMediaData(),
             listed - (deleted ? 1 : 0));
}

void TestStorageManagers::deleteReportsAFileThatStays()
{
    const QString data = "/mnt/mntuser/data";
    writeMeasurement(data, "Test");
    // A file that cannot be removed (a folder in its place; the tests run as root).
    QVERIFY(QFile::remove(m_root->path(data + "/Measurements/Test.dwco.preview")));
    // The folder is given content, so it can be removed neither as a file nor as an empty folder.
    QVERIFY(QDir().mkpath(m_root->path(data + "/Measurements/Test.dwco.preview/inside")));
    auto *internal = InternalStorageFileManger::getInstance();
    internal->setParent(m_app);
    internal->exposeToQML();

    // Deleted (its data file is gone, no list shows it again); the delete stops at the file that
    // stays, and the rest (the index last: it tells whose the rest is) keeps the delete's mark
    // for the repair at the next start.
    QVERIFY(internal->lumitabRequestDeleteFile(0, "Test.dwco", QString()));
    QCOMPARE(files(data + "/Measurements"),
             QStringList({"Test.dwco.index", "Test.dwco.preview", "Test.dwco.preview.index"}));
    // The mark's name starts with a dot, so files() above does not list it and it is looked up by
    // its path.
    QVERIFY(QFileInfo::exists(m_root->path(data + "/Measurements/.Test.dwco.deleting")));
    QCOMPARE(internal->getNumberOfMeasurements(), 0);
}

// Each row pairs the method to call by name with the exact text and code of its announcement.
void TestStorageManagers::stickAddSyncsAndAnnounces_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");
    // The text for recordings and templates has a no-break space before "gespeichert", the one for
    // screenshots an ordinary space. The comparison is exact, so the two must not be evened out.
    QTest::newRow("measurement") << "addNewMeasurement" << "/Measurements/m.dwco"
                                 << QString::fromUtf8("Messung auf USB-Stick\u00a0gespeichert") << 7;
    QTest::newRow("template") << "addNewTemplate" << "/Templates/t.dwct"
                              << QString::fromUtf8("Vorlage auf USB-Stick\u00a0gespeichert") << 8;
    QTest::newRow("screenshot") << "addNewMediaData" << "/Media/s.png"
                                << QStringLiteral("Screenshot auf USB-Stick gespeichert") << 6;
}

// The manager is not exposed here, so the single entry counted after the call comes from the add
// itself.
void TestStorageManagers::stickAddSyncsAndAnnounces()
{
    QFETCH(QString, operation);
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(int, code);
    write("/media/usb0p0" + file);
    auto *usb = UsbFileManager::getInstance();
    usb->setParent(m_app);
    auto *popUps = managers::PopUpManager::getInstance();
    // Connected here because the pop-up manager is a separate object: it shows the message only if
    // something passes the signal on to it. The stick's manager is new for each row, so the
    // connection has to be made each time.
    connect(usb, &UsbFileManager::signalPopUpMessage, popUps, &managers::PopUpManager::handleAddNewPopUpMessage,
            Qt::UniqueConnection);
    QSignalSpy spy(usb, &UsbFileManager::signalPopUpMessage);
    const QString before = QDir::currentPath();

    QVERIFY(QMetaObject::invokeMethod(usb, operation.toLatin1().constData(),
                                      Q_ARG(QString, m_root->path("/media/usb0p0" + file))));
    // Listed at once; announced once the sync, on a thread of its own, has ended.
    QCOMPARE(usb->getNumberOfMeasurements() + usb->getNumberOfTemplates() + usb->getNumberOfMediaData(), 1);
    // wait() only notices signals emitted after it starts, so the count is looked at first.
    // Otherwise an announcement that had already arrived would cost the full 30 seconds and fail.
    QVERIFY(spy.count() == 1 || spy.wait(30000));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), message);
    QCOMPARE(spy.at(0).at(1).value<managers::MessageType>(), managers::Information);
    QCOMPARE(spy.at(0).at(2).toBool(), false);
    QCOMPARE(spy.at(0).at(3).value<managers::ModuleListCode>(), managers::ModuleStorage);
    QCOMPARE(spy.at(0).at(4).toInt(), code);
    QTRY_COMPARE(popUps->message(), message);
    QCOMPARE(popUps->type(), QStringLiteral("Information"));
    QVERIFY(platform::SystemCommandRunner::instance().recordedCommands().contains("/bin/sync"));
    QCOMPARE(usb->getNumberOfMeasurements() + usb->getNumberOfTemplates() + usb->getNumberOfMediaData(), 1);
    // The working directory belongs to the whole process, so a sync that changed it would affect
    // every relative path in the program.
    QCOMPARE(QDir::currentPath(), before);
    // cleanup does not touch the pop-up manager, so the message is closed here to keep it from
    // reaching the next row.
    popUps->closePopUpMessage();
}

// The stick's manager goes while its sync is under way (held before it runs): the sync ends
// before the manager is gone, and nothing is written after (the test's device root goes next).
void TestStorageManagers::stickManagerGoesAfterItsSync()
{
    const QString file = "/media/usb0p0/Measurements/m.dwco";
    write(file);
    auto *usb = UsbFileManager::getInstance();
    // Both hold points are captured by reference in the hook, so they must outlive the sync. They
    // do, because the test does not return before it has waited for the Synced step.
    qovii::test::HoldPoint syncing;
    qovii::test::HoldPoint synced;
    // Set before the add, since that starts the sync. The order is then fixed: the sync stops at
    // Syncing, the destructor reports that it is waiting and thereby releases it, the sync passes
    // Synced, and only then does delete return.
    usb->setSyncHook([&](UsbFileManager::SyncStep step) {
        if (step == UsbFileManager::SyncStep::Syncing)
            syncing.holdHere();
        else if (step == UsbFileManager::SyncStep::Synced)
            synced.passHere();
        else
            syncing.release(); // the manager waits for the sync
    });
    usb->addNewMeasurement(m_root->path(file));
    // The results are kept in variables and checked at the end. A QVERIFY at this point would
    // leave the test on failure while the sync might still be held and using the locals.
    const bool held = syncing.waitReached();
    delete usb;
    // Taken as soon as the destructor has returned. If the sync were still running then, its
    // command would be missing here or turn up only in the later comparison.
    const QStringList atDestruction = platform::SystemCommandRunner::instance().recordedCommands();
    // Releases again in case the destructor never reported that it was waiting, so that the sync
    // cannot stay held and block the test.
    syncing.release();
    const bool ended = synced.waitReached();
    QVERIFY(held);
    QVERIFY(ended);
    QCOMPARE(platform::SystemCommandRunner::instance().recordedCommands(), atDestruction);
    QVERIFY(atDestruction.contains("/bin/sync"));
}

// Two templates and no media: clearing must reset the template model once and leave the empty
// media model alone, so views on it are not rebuilt for nothing.
void TestStorageManagers::stickClearEmptiesOnlyFilledLists()
{
    write("/media/usb0p0/Templates/a.dwct");
    write("/media/usb0p0/Templates/b.dwct");
    auto *usb = UsbFileManager::getInstance();
    usb->setParent(m_app);
    usb->exposeToQML();
    // The spies are created after the exposure, so whatever the filling emits is not counted.
    QSignalSpy mediaReset(usb->mediaDataFileManager(), &managers::MediaDataFileManager::beginResetModel);
    QSignalSpy templatesReset(usb->templateFileManager(), &managers::TemplateFileManager::beginResetModel);
    usb->clearList();
    QCOMPARE(usb->getNumberOfTemplates(), 0);
    QCOMPARE(templatesReset.count(), 1);
    QCOMPARE(mediaReset.count(), 0);
}

void TestStorageManagers::stickExposure()
{
    write("/media/usb0p0/Media/a.png");
    write("/media/usb0p0/Measurements/m.dwco");
    auto *usb = UsbFileManager::getInstance();
    usb->setParent(m_app);
    QCOMPARE(usb->getRootPath(), QStringLiteral("/media/usb0p0"));
    QVERIFY(!usb->isExposed());
    // Fetching the manager does not read the stick. The file is there, but it is listed only on
    // exposure.
    QCOMPARE(usb->getNumberOfMediaData(), 0);

    usb->exposeToQML();
    usb->exposeToQML(); // a retried move exposes again: the files are listed once
    QVERIFY(usb->isExposed());
    QCOMPARE(usb->getNumberOfMediaData(), 1);
    // The data file alone is enough for an entry: m.dwco has no index or preview beside it here.
    QCOMPARE(usb->getNumberOfMeasurements(), 1);
    QCOMPARE(qml("usbMediaDataFileManager.numberOfMediaDataQString").toString(), QStringLiteral("1"));
    QCOMPARE(qml("usbMeasurementFileManager.numberOfMeasurements").toInt(), 1);
    QCOMPARE(qml("usbTemplateFileManager.numberOfTemplates").toInt(), 0);
    QCOMPARE(qml("measurementToCsvHandler === null").toBool(), false);

    usb->handleUsbRemoved();
    QVERIFY(!usb->isExposed());
}

// In each row a stored file is listed first, then written anew and registered, and finally deleted
// under the registered name. The paths are relative to the storage root.
void TestStorageManagers::oneEntryPerFile_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("stored");  // the file in the folder, written through the fixture
    QTest::addColumn<QString>("written"); // the file written anew: its name as the writer spells it
    QTest::addColumn<QString>("listed");  // the file the list registers
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("afterDelete"); // of the written name: entries left
    const QString stick = "/media/usb0p0";
    const QString internal = "/mnt/mntuser/data";
    // On the stick names differing in case are one file: its entry is replaced, under the
    // spelling the folder keeps, and a delete in either spelling leaves no entry.
    QTest::newRow("template on the stick") << stick << 1 << "Templates/TplA.dwct" << "Templates/TPLA.dwct"
                                           << "Templates/TPLA.dwct" << QStringList{"Templates/TplA.dwct"} << QStringList();
    // The file written last is the index, but what gets registered is the recording it belongs to,
    // so "written" and "listed" differ in this row only.
    QTest::newRow("recording piece on the stick")
        << stick << 0 << "Measurements/StickRec.dwco" << "Measurements/STICKREC.dwco.index"
        << "Measurements/STICKREC.dwco" << QStringList{"Measurements/StickRec.dwco"} << QStringList();
    QTest::newRow("picture on the stick") << stick << 2 << "Media/Bild.png" << "Media/BILD.PNG" << "Media/BILD.PNG"
                                          << QStringList{"Media/Bild.png"} << QStringList();
    QTest::newRow("same name on the stick") << stick << 1 << "Templates/t.dwct" << "Templates/t.dwct"
                                            << "Templates/t.dwct" << QStringList{"Templates/t.dwct"} << QStringList();
    // Internal storage tells the cases apart: two files, two entries; the same name is one.
    QTest::newRow("template internally") << internal << 1 << "Templates/TplA.dwct" << "Templates/TPLA.dwct"
                                         << "Templates/TPLA.dwct"
                                         << QStringList{"Templates/TplA.dwct", "Templates/TPLA.dwct"}
                                         << QStringList{"Templates/TplA.dwct"};
    QTest::newRow("same name internally") << internal << 2 << "Media/Bild.png" << "Media/Bild.png" << "Media/Bild.png"
                                          << QStringList{"Media/Bild.png"} << QStringList();
}

// A file written anew (a PC's upload, a save) over one of the folder: the lists show the folder
// as its file system holds it, one entry per file, whoever registers the file.
void TestStorageManagers::oneEntryPerFile()
{
    QFETCH(QString, root);
    QFETCH(int, type);
    QFETCH(QString, stored);
    QFETCH(QString, written);
    QFETCH(QString, listed);
    const bool measurement = type == managers::AbstractFileManager::MeasurementFile;
    // A recording is stored with its whole family. The stored name already ends in ".dwco", so
    // mid(4) drops those four letters from the suffix: "dwco.index" becomes ".index" and gives
    // StickRec.dwco.index. Other types have one empty suffix and are written once under their own
    // name.
    for (const QString &suffix : measurement ? managers::Measurement::familySuffixes() : QStringList{QString()})
        writeAsStored(root + "/" + stored + (suffix.isEmpty() || suffix == "dwco" ? QString() : suffix.mid(4)), "old");
    // Both branches need a common type, hence the cast to the base class. The rest of the test
    // then runs unchanged against either storage.
    managers::AbstractFileManager *storage = root == "/media/usb0p0"
                                                 ? static_cast<managers::AbstractFileManager *>(UsbFileManager::getInstance())
                                                 : InternalStorageFileManger::getInstance();
    storage->setParent(m_app);
    storage->exposeToQML();
    // Written after the exposure, so the list still holds the old entry when the file is
    // registered. That is the situation in which a duplicate could arise.
    writeAsStored(root + "/" + written, "new");

    const QString path = m_root->path(root + "/" + listed);
    switch (type) {
    case managers::AbstractFileManager::MeasurementFile: storage->addNewMeasurement(path); break;
    case managers::AbstractFileManager::TemplateFile: storage->addNewTemplate(path); break;
    default: storage->addNewMediaData(path); break;
    }
    // Reads the lists afresh on each call, so the same lambda serves before and after the delete.
    auto entries = [&] {
        QStringList paths;
        if (type == managers::AbstractFileManager::MeasurementFile)
            for (const auto *entry : storage->getMeasurementList())
                paths << entry->path();
        else if (type == managers::AbstractFileManager::TemplateFile)
            for (const auto *entry : storage->getTemplateList())
                paths << entry->path();
        else
            for (const auto *entry : storage->getMediaDataList())
                paths << entry->path();
        // Cuts off the root and the slash after it, leaving for example "Templates/TplA.dwct", the
        // form used in the rows.
        for (QString &entry : paths)
            entry = entry.mid(m_root->path(root).size() + 1);
        return paths;
    };
    QTEST(entries(), "entries");
    // The host folder tells cases apart, so an entry that had taken over the spelling TPLA.dwct on
    // the stick would point to no file and fail here.
    for (const QString &entry : entries())
        QVERIFY2(QFileInfo::exists(m_root->path(root + "/" + entry)), qPrintable(entry));

    // Deletes by the registered spelling. On the stick TPLA.dwct removes TplA.dwct, internally it
    // removes just the second file and the first one stays.
    QVERIFY(storage->lumitabRequestDeleteFile(type, QFileInfo(listed).fileName(), QString()));
    QTEST(entries(), "afterDelete");
    for (const QString &entry : entries())
        QVERIFY2(QFileInfo::exists(m_root->path(root + "/" + entry)), qPrintable(entry));
    // Compares the folder with the list: four files for each remaining recording, one for each
    // other entry. With no entries left the folder must be empty, so a leftover index or preview
    // shows up.
    QCOMPARE(files(root + "/" + QFileInfo(stored).path()).size(), entries().size() * (measurement ? 4 : 1));
}

int main(int argc, char **argv)
{
    // Created before the test object and destroyed after it, so the application exists for as long
    // as the test class does.
    TestApp app(argc, argv);
    TestStorageManagers test;
    // The result is zero only if no test failed, and it becomes the exit code by which a test
    // runner judges the program.
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_storagemanagers.moc"
