#include "QmlScreenSupport.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/KeypadsManager.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "platform/SystemCommandRunner.h"
#include "storage/ImageLoader.h"
#include "storage/ImageProviderKpxAbsolutePath.h"
#include "storage/AbstractFileManager.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/MediaData.h"
#include "storage/MediaDataFileManager.h"
#include "templates/Template.h"
#include "measurement/Measurement.h"
#include "measurement/MeasurementFileManager.h"
#include "measurement/MeasurementIndexFile.h"
#include "measurement/MeasurementoCsvHandler.h"
#include "storage/UsbFileManager.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using managers::InternalStorageFileManger;
using managers::QtApplicationManager;
using managers::UsbFileManager;

// Stands in for the stick manager the screens read: its state and its removal signal.
class FakeStick : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool usbConnected READ usbConnected NOTIFY usbConnection)
public:
    bool usbConnected() const { return m_connected; }
    void setConnected(bool connected)
    {
        m_connected = connected;
        emit usbConnection(connected);
    }
signals:
    void usbConnection(bool connected);
    void usbRemoved();

private:
    bool m_connected = false;
};

// The file manager's screens in a real QML engine, driven by the instrument's keys and touches:
// the storage menu with its counts, the screenshot list with selection, rename and deletion,
// and the image view. Grabs go to build/screens/.
class TestStorageScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void storageMenuShowsCounts();
    void screenshotListRenameAndDelete();
    void imageView_data();
    void imageView();
    void stickScreens();
    void measurementScreen();
    void stickMeasurementScreen();
    void stickExportTellsTheUser_data();
    void stickExportTellsTheUser();
    void renameKeyboardAndRefusal_data();
    void renameKeyboardAndRefusal();
    void selectionThatLeftTheList_data();
    void selectionThatLeftTheList();
    void nameLongerThanTheFieldIsKept_data();
    void nameLongerThanTheFieldIsKept();
    void renameEndsWhenItsStickGoes();

private:
    void show(const QString &screen);
    QString shown() const;
    QQuickItem *item(const QString &name) const;
    void tap(const QString &name);
    void pressAndHold(const QString &name);
    void key(KeypadsManager::KeyCode code);
    QImage grab(const QString &name);
    void writeImage(const QString &devicePath, const QSize &size, const QColor &colour);
    void writeMeasurement(const QString &devicePath);
    // Selects the first row of the list (rows named row0, row1, ...) by holding it and opens
    // its rename through the options; false when the rename field did not come.
    bool renameFirst(const QString &row);

    std::unique_ptr<TestDeviceRoot> m_root;
    QtApplicationManager *m_app = nullptr;
    KeypadsManager *m_keys = nullptr;
    FakeStick *m_stick = nullptr;
    QQuickWindow *m_window = nullptr;
    QObject *m_loader = nullptr;
    InternalStorageFileManger *m_internal = nullptr;
    // The main screen's on-screen keyboard, over the screens as there.
    QQuickItem *m_keyboard = nullptr;
    // The main screen's pop-up bar, above the screens as there.
    QQuickItem *m_popUpBar = nullptr;
};


void TestStorageScreens::initTestCase()
{
    m_root.reset(new TestDeviceRoot);
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    m_app = QtApplicationManager::fromObject();
    QCOMPARE(m_app->createEngine(), 0);
    m_keys = new KeypadsManager(m_app); // publishes "keyPads"
    m_stick = new FakeStick;
    m_app->setContextProperty("usbManager", m_stick);

    m_internal = InternalStorageFileManger::getInstance();
    m_internal->setParent(m_app);
    UsbFileManager::getInstance()->setParent(m_app);

    QString error;
    m_window = qmlscreens::createLoaderWindow(m_app->engine(), &error);
    QVERIFY2(m_window, qPrintable(error));
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_loader = qmlscreens::loaderOf(m_window);
    QVERIFY(m_loader);
    QQmlComponent keyboard(m_app->engine());
    keyboard.setData("import QtQuick 2.15\nimport \"qrc:/qml_src/Components\"\nOnScreenKeyboard {}\n", QUrl());
    m_keyboard = qobject_cast<QQuickItem *>(keyboard.create());
    QVERIFY2(m_keyboard, qPrintable(keyboard.errorString()));
    m_keyboard->setParentItem(m_window->contentItem());
    m_app->setContextProperty("popUpManager", managers::PopUpManager::getInstance());
    QQmlComponent popUpBar(m_app->engine());
    popUpBar.setData("import QtQuick 2.15\nimport \"qrc:/qml_src/Components\"\nPopUpBar {}\n", QUrl());
    m_popUpBar = qobject_cast<QQuickItem *>(popUpBar.create());
    QVERIFY2(m_popUpBar, qPrintable(popUpBar.errorString()));
    m_popUpBar->setParentItem(m_window->contentItem());
    QDir().mkpath(QStringLiteral(QOVII_BINARY_DIR "/screens"));
}

void TestStorageScreens::cleanupTestCase()
{
    delete m_window;
    platform::SystemCommandRunner::instance().setBackendOverride(0);
}

// Every test starts from the same files, lists and screen, whatever ran before it.
void TestStorageScreens::init()
{
    m_loader->setProperty("source", QUrl());
    m_stick->setConnected(false);
    for (const char *folder : {"/mnt/mntuser/data/Media", "/mnt/mntuser/data/Measurements",
                               "/mnt/mntuser/data/Templates", "/media/usb0p0"})
        QVERIFY(QDir(m_root->path(folder)).removeRecursively());
    // Three screenshots: 999, 1500 and 12,345,678 bytes, one with an upper-case extension, one
    // with a dot in its base name; two measurements and a template.
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/Screenshot_1.png", QByteArray(1500, 'x')));
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/Bild.PNG", QByteArray(999, 'x')));
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Media/shot.a.png", QByteArray(12345678, 'x')));
    for (const char *name : {"A.dwco", "B.dwco"})
        QVERIFY(m_root->writeFile(QStringLiteral("/mnt/mntuser/data/Measurements/") + name, "m"));
    QVERIFY(m_root->writeFile("/mnt/mntuser/data/Templates/T.dwct", "t"));
    m_internal->exposeToQML();
    UsbFileManager::getInstance()->exposeToQML();
}

void TestStorageScreens::writeImage(const QString &devicePath, const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(m_root->path(devicePath)).absolutePath());
    QVERIFY(image.save(m_root->path(devicePath), "PNG"));
}

bool TestStorageScreens::renameFirst(const QString &row)
{
    pressAndHold(row + "0");
    key(KeypadsManager::KeyF4);
    if (!QTest::qWaitFor([this] { return item("optionsList")->isVisible(); }))
        return false;
    tap("renameOption");
    return QTest::qWaitFor([this] { return item("renamePanel")->isVisible(); });
}

void TestStorageScreens::show(const QString &screen)
{
    m_loader->setProperty("source", QUrl("qrc:/qml_src/Menu/FileManager/" + screen));
    QTRY_COMPARE(m_loader->property("status").toInt(), 1); // Loader.Ready
}

QString TestStorageScreens::shown() const
{
    return qmlscreens::shownScreen(m_loader);
}

QQuickItem *TestStorageScreens::item(const QString &name) const
{
    return qmlscreens::screenItem(m_loader, name);
}

void TestStorageScreens::tap(const QString &name)
{
    QVERIFY2(qmlscreens::tap(item(name)), qPrintable(name + " is not on the screen"));
}

void TestStorageScreens::pressAndHold(const QString &name)
{
    // Only a press on a list that is not selecting yet can show that the hold started it.
    auto *page = qvariant_cast<QQuickItem *>(m_loader->property("item"));
    QVERIFY(page);
    QVERIFY2(!page->property("selecting").toBool(), "the list selects already");
    QVERIFY2(qmlscreens::pressAndHold(item(name), [page] { return page->property("selecting").toBool(); }),
             qPrintable("holding " + name + " did not start the selection"));
}

void TestStorageScreens::key(KeypadsManager::KeyCode code)
{
    char message = char(code); // key message 44 as the co-processor sends it
    m_keys->handleKeyMessage(&message);
}

QImage TestStorageScreens::grab(const QString &name)
{
    // The picture of the screen as it is now: wait for the frame that draws it.
    QSignalSpy frame(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    frame.wait(3000);
    const QImage image = m_window->screen()->grabWindow(m_window->winId(), 0, 0, 800, 480).toImage();
    image.save(QStringLiteral(QOVII_BINARY_DIR "/screens/") + name + ".png");
    return image;
}

static QString text(QQuickItem *row)
{
    return row ? row->property("value").toString() : QStringLiteral("missing");
}

void TestStorageScreens::storageMenuShowsCounts()
{
    show("MenuFileManager.qml");
    QCOMPARE(item("entryStorage")->property("title").toString(), QStringLiteral("Interner Speicher"));
    grab("filemanager_menu");
    tap("entryStorage");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
    QCOMPARE(item("titleText")->property("text").toString(), QStringLiteral("Interner Speicher"));
    QCOMPARE(text(item("entryMeasurements")), QStringLiteral("2/10"));
    QCOMPARE(text(item("entryTemplates")), QStringLiteral("1/10"));
    QCOMPARE(text(item("entryScreenshots")), QStringLiteral("3/10"));
    grab("filemanager_internal_storage");

    // A new screenshot shows at once.
    writeImage("/mnt/mntuser/data/Media/Screenshot_2.png", QSize(10, 10), Qt::green);
    m_internal->addNewMediaData(m_root->path("/mnt/mntuser/data/Media/Screenshot_2.png"));
    QCOMPARE(text(item("entryScreenshots")), QStringLiteral("4/10"));
    QVERIFY(m_internal->lumitabRequestDeleteFile(2, "Screenshot_2.png", QString()));
    QCOMPARE(text(item("entryScreenshots")), QStringLiteral("3/10"));

    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManager.qml"));
}

void TestStorageScreens::screenshotListRenameAndDelete()
{
    show("MenuFileManagerInternalMemoryAndUSB.qml");
    tap("entryScreenshots");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryScreenshots.qml"));
    auto *list = item("screenshotList");
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 3);
    grab("filemanager_screenshots");
    auto *media = m_internal->mediaDataFileManager();
    QStringList sizes;
    for (int i = 0; i < 3; ++i)
        sizes << media->getMediaData(i)->getMediaDataName() + " " + media->getMediaData(i)->getMediaDataSize();
    QCOMPARE(sizes, QStringList({"Bild 0 KB ", "Screenshot_1 1 KB ", "shot.a 12 MB "}));

    // Long press: selection, with the held row selected; a touch takes a row out or in.
    pressAndHold("screenshotRow2");
    QTRY_VERIFY(item("selectAllRow")->isVisible());
    QTRY_COMPARE(media->numberOfMediaDataSelected(), 1);
    QVERIFY(media->getMediaData(2)->getMediaDataSelected());
    tap("screenshotRow2");
    QTRY_COMPARE(media->numberOfMediaDataSelected(), 0);
    tap("screenshotRow2");
    QTRY_COMPARE(media->numberOfMediaDataSelected(), 1);
    grab("filemanager_screenshots_selection");

    // Options (F4), rename: the field holds the name.
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(item("optionsList")->isVisible());
    grab("filemanager_screenshots_options");
    tap("renameOption");
    QTRY_VERIFY(item("renamePanel")->isVisible());
    QCOMPARE(item("nameField")->property("text").toString(), QStringLiteral("shot.a"));
    QCOMPARE(item("nameField")->property("selectedText").toString(), QStringLiteral("shot.a"));
    item("nameField")->setProperty("text", "urlaub");
    grab("filemanager_screenshots_rename");
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(!item("renamePanel")->isVisible());
    QVERIFY(QFileInfo::exists(m_root->path("/mnt/mntuser/data/Media/urlaub.png")));
    QVERIFY(!QFileInfo::exists(m_root->path("/mnt/mntuser/data/Media/shot.a.png")));
    QCOMPARE(media->numberOfMediaDataSelected(), 0);

    // Renaming onto an existing name leaves both files, and the field stays with the reason;
    // F2 cancels and leaves the selection.
    pressAndHold("screenshotRow2");
    QTRY_COMPARE(media->numberOfMediaDataSelected(), 1);
    key(KeypadsManager::KeyF4);
    tap("renameOption");
    QTRY_VERIFY(item("renamePanel")->isVisible());
    // As on the other lists, no character a FAT stick cannot hold can be typed.
    item("nameField")->setProperty("text", "");
    for (char c : {'X', ':', 'Y', '*', '?'})
        QTest::keyClick(m_window, c);
    QCOMPARE(item("nameField")->property("text").toString(), QStringLiteral("XY"));
    item("nameField")->setProperty("text", "Screenshot_1");
    tap("confirmKey");
    QTRY_VERIFY(item("nameRefusalBar")->isVisible());
    QVERIFY(item("renamePanel")->isVisible());
    key(KeypadsManager::KeyF2);
    QTRY_VERIFY(!item("renamePanel")->isVisible());
    key(KeypadsManager::KeyF2);
    QTRY_VERIFY(!item("selectAllRow")->isVisible());
    QVERIFY(QFileInfo::exists(m_root->path("/mnt/mntuser/data/Media/urlaub.png")));
    QVERIFY(QFileInfo::exists(m_root->path("/mnt/mntuser/data/Media/Screenshot_1.png")));
    QCOMPARE(media->getMediaData(2)->getMediaDataName(), QStringLiteral("urlaub"));

    // Two selected: rename is not offered, delete is.
    pressAndHold("screenshotRow0");
    tap("screenshotRow2");
    QTRY_COMPARE(media->numberOfMediaDataSelected(), 2);
    tap("optionsKey");
    QTRY_VERIFY(item("optionsList")->isVisible());
    tap("renameOption");
    QVERIFY2(item("optionsList")->isVisible(), "a touch on an option not offered closed the options");
    QVERIFY(!item("renamePanel")->isVisible());
    tap("deleteOption");
    QTRY_COMPARE(list->property("count").toInt(), 1);
    QCOMPARE(QDir(m_root->path("/mnt/mntuser/data/Media")).entryList(QDir::Files), QStringList({"Screenshot_1.png"}));
    QVERIFY(!item("selectAllRow")->isVisible());

    // F2 steps back out of the screen.
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
    QCOMPARE(text(item("entryScreenshots")), QStringLiteral("1/10"));
}

void TestStorageScreens::imageView_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("painted"); // in the window
    // The item lies at x 25.5, y 89; the picture at its offset inside.
    QTest::newRow("800x480") << QSize(800, 480) << QRect(47, 89, 620, 391);
    QTest::newRow("1000x2000") << QSize(1000, 2000) << QRect(258, 89, 197, 391);
    QTest::newRow("400x300") << QSize(400, 300) << QRect(157, 135, 400, 300);
}

void TestStorageScreens::imageView()
{
    QFETCH(QSize, size);
    QFETCH(QRect, painted);
    const QString name = QStringLiteral("view_%1x%2").arg(size.width()).arg(size.height());
    writeImage("/mnt/mntuser/data/Media/" + name + ".png", size, Qt::red);
    show("Screenshots/MenuFileManagerInternalMemoryScreenshots.qml");
    auto *media = m_internal->mediaDataFileManager();
    media->createAndAddNewMediaData(m_root->path("/mnt/mntuser/data/Media/" + name + ".png"));
    const int row = media->numberOfMediaData() - 1;
    auto *list = item("screenshotList");
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTRY_COMPARE(list->property("count").toInt(), row + 1);
    QTRY_VERIFY2(item(QStringLiteral("screenshotRow%1").arg(row)), qPrintable(QString::number(row)));
    tap(QStringLiteral("screenshotRow%1").arg(row));
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryScreenshotView.qml"));
    auto *loader = qobject_cast<ImageLoader *>(item("imageLoader"));
    QVERIFY(loader);
    QCOMPARE(loader->image().size(), size);
    QCOMPARE(ImageLoader::fittedSize(size), QSize(painted.width(), painted.height() < 391 ? painted.height() : 395));

    const QImage shot = grab("filemanager_" + name);
    const QColor red(Qt::red);
    QCOMPARE(QColor(shot.pixel(painted.center())), red);
    QCOMPARE(QColor(shot.pixel(painted.left() + 2, painted.top() + 2)), red);
    QCOMPARE(QColor(shot.pixel(painted.right() - 2, painted.bottom() - 2)), red);
    QCOMPARE(QColor(shot.pixel(painted.left() - 3, painted.center().y())), QColor(Qt::black));
    QCOMPARE(QColor(shot.pixel(painted.right() + 3, painted.center().y())), QColor(Qt::black));
    if (painted.bottom() < 470)
        QCOMPARE(QColor(shot.pixel(painted.center().x(), painted.bottom() + 3)), QColor(Qt::black));

    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryScreenshots.qml"));
}

void TestStorageScreens::stickScreens()
{
    QVERIFY(m_root->writeFile("/media/usb0p0/Media/a.png", "x"));
    QVERIFY(m_root->writeFile("/media/usb0p0/Media/b.jpg", "x"));
    QVERIFY(m_root->writeFile("/media/usb0p0/Media/c.png", "x"));
    QVERIFY(m_root->writeFile("/media/usb0p0/Templates/t.dwct", "x"));
    auto *usb = UsbFileManager::getInstance();
    usb->exposeToQML();
    m_stick->setConnected(true);

    show("MenuFileManager.qml");
    QCOMPARE(item("entryStorage")->property("title").toString(), QStringLiteral("USB"));
    tap("entryStorage");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
    QCOMPARE(item("titleText")->property("text").toString(), QStringLiteral("USB"));
    QCOMPARE(text(item("entryScreenshots")), QStringLiteral("3"));
    QCOMPARE(text(item("entryTemplates")), QStringLiteral("1"));
    QCOMPARE(text(item("entryMeasurements")), QStringLiteral("0"));
    grab("filemanager_usb_storage");

    tap("entryScreenshots");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerUSBScreenshots.qml"));
    QTRY_COMPARE(item("screenshotList")->property("count").toInt(), 3);

    // The stick's image view: light area, the image item at x -1.
    tap("screenshotRow1");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerUSBScreenshotView.qml"));
    QCOMPARE(item("imageArea")->property("color").value<QColor>(), QColor("#e9eaec"));
    QCOMPARE(item("imageLoader")->x(), -1.0);
    QCOMPARE(ImageProviderKpxAbsolutePath::getInstance()->getImageName(), QStringLiteral("b.jpg"));
    tap("backKey");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerUSBScreenshots.qml"));

    // The stick is pulled: back to the file manager's menu, which now offers internal storage.
    m_stick->setConnected(false);
    emit m_stick->usbRemoved();
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManager.qml"));
    QCOMPARE(item("entryStorage")->property("title").toString(), QStringLiteral("Interner Speicher"));
}

// A complete family whose header names the start/stop method.
void TestStorageScreens::writeMeasurement(const QString &devicePath)
{
    const QByteArray header = QByteArray("\x82\x02\xa1\x6a", 4) + "methodType" + '\x01';
    QVERIFY(m_root->writeFile(devicePath, "data"));
    QVERIFY(m_root->writeFile(devicePath + ".index", MeasurementIndexFile::encode("id", {{0, 4}})));
    QVERIFY(m_root->writeFile(devicePath + ".preview", header));
    QVERIFY(m_root->writeFile(devicePath + ".preview.index",
                              MeasurementIndexFile::encode("id", {{0, int32_t(header.size())}})));
}

void TestStorageScreens::measurementScreen()
{
    const QString dir = QStringLiteral("/mnt/mntuser/data/Measurements/");
    writeMeasurement(dir + "C.dwco");
    auto *files = m_internal->measurementFileManager();
    m_internal->addNewMeasurement(m_root->path(dir + "C.dwco"));
    show("MenuFileManagerInternalMemoryAndUSB.qml");
    tap("entryMeasurements");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryMeasurements.qml"));
    auto *list = item("measurementList");
    QTRY_COMPARE(list->property("count").toInt(), 3);
    QCOMPARE(files->getMeasurement(0)->getMeasurementMethodQString(), QString()); // incomplete
    QCOMPARE(files->getMeasurement(2)->getMeasurementMethodQString(), QStringLiteral("Start/Stop"));
    grab("filemanager_measurements");

    // A tap asks for the preview of that entry.
    QSignalSpy preview(files, &managers::MeasurementFileManager::onLoadPreviewMeasurement);
    tap("measurementRow2");
    QTRY_COMPARE(preview.count(), 1);
    QCOMPARE(preview.at(0).at(1).toString(), QStringLiteral("C"));

    // Press and hold: selection with the held entry; A and C selected and deleted with their
    // families.
    pressAndHold("measurementRow0");
    QTRY_VERIFY(item("selectAllRow")->isVisible());
    QTRY_COMPARE(files->numberOfMeasurementsSelected(), 1);
    QVERIFY(item("rowCheck0")->property("checked").toBool());
    tap("rowCheck2");
    QTRY_COMPARE(files->numberOfMeasurementsSelected(), 2);
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(item("optionsList")->isVisible());
    QVERIFY(!item("exportOption"));
    QCOMPARE(item("renameOption")->opacity(), 0.5);
    grab("filemanager_measurements_options");
    tap("renameOption");
    QVERIFY2(item("optionsList")->isVisible(), "a touch on an option not offered closed the options");
    QVERIFY(!item("renamePanel")->isVisible());
    tap("deleteOption");
    QTRY_COMPARE(list->property("count").toInt(), 1);
    QVERIFY(!item("selectAllRow")->isVisible());
    QCOMPARE(QDir(m_root->path(dir)).entryList(QDir::Files), QStringList({"B.dwco"}));
    // What is left is not selected, and the options say so.
    QCOMPARE(files->numberOfMeasurementsSelected(), 0);
    QVERIFY(!files->allMeasurementsSelected());

    // Rename: an empty field cannot be confirmed, a slash cannot be typed.
    pressAndHold("measurementRow0");
    QTRY_COMPARE(files->numberOfMeasurementsSelected(), 1);
    tap("optionsKey");
    tap("renameOption");
    QTRY_VERIFY(item("renamePanel")->isVisible());
    auto *field = item("nameField");
    QCOMPARE(field->property("text").toString(), QStringLiteral("B"));
    QCOMPARE(field->property("selectedText").toString(), QStringLiteral("B"));
    QTest::keyClick(m_window, Qt::Key_Backspace);
    QCOMPARE(field->property("text").toString(), QString());
    QCOMPARE(item("renameConfirmKey")->opacity(), 0.4);
    tap("renameConfirmKey");
    key(KeypadsManager::KeyF4);
    QVERIFY(item("renamePanel")->isVisible());
    for (char c : {'X', '/', 'Y'})
        QTest::keyClick(m_window, c);
    QCOMPARE(field->property("text").toString(), QStringLiteral("XY"));
    QCOMPARE(item("nameCounter")->property("text").toString(), QStringLiteral("2/20"));
    grab("filemanager_measurements_rename");
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(!item("renamePanel")->isVisible());
    QCOMPARE(QDir(m_root->path(dir)).entryList(QDir::Files), QStringList({"XY.dwco"}));
    QCOMPARE(files->getMeasurement(0)->getMeasurementName(), QStringLiteral("XY"));
    QVERIFY(!item("selectAllRow")->isVisible());

    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
}

void TestStorageScreens::stickMeasurementScreen()
{
    auto *usb = UsbFileManager::getInstance();
    writeMeasurement("/media/usb0p0/Measurements/S.dwco");
    usb->addNewMeasurement(m_root->path("/media/usb0p0/Measurements/S.dwco"));
    m_stick->setConnected(true);
    show("Measurement/MenuFileManagerUSBMeasurements.qml");
    QTRY_COMPARE(item("measurementList")->property("count").toInt(), 1);
    auto *files = usb->measurementFileManager();
    QSignalSpy finished(usb->csvHandler(), SIGNAL(exportFinished(int,int)));
    pressAndHold("measurementRow0");
    QTRY_COMPARE(files->numberOfMeasurementsSelected(), 1);
    // With nothing selected the options that work on the selection are not offered: a touch on
    // them does nothing.
    tap("rowCheck0");
    QTRY_COMPARE(files->numberOfMeasurementsSelected(), 0);
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(item("exportOption")->isVisible());
    QCOMPARE(item("exportOption")->opacity(), 0.5);
    QCOMPARE(item("deleteOption")->opacity(), 0.5);
    grab("filemanager_usb_measurements_options");
    tap("exportOption");
    QVERIFY(item("optionsList")->isVisible());
    QVERIFY(item("selectAllRow")->isVisible());
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFileInfo::exists(m_root->path("/media/usb0p0/S.csv")));

    // Export of the selection (select-all, then the options' export entry): the bar follows it,
    // the CSV file lands in the stick's top folder and the entry is deselected.
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(!item("optionsList")->isVisible());
    tap("selectAllRow");
    QTRY_COMPARE(files->numberOfMeasurementsSelected(), 1);
    QVERIFY(item("selectAllCheck")->property("checked").toBool());
    QSignalSpy bar(item("exportProgress"), SIGNAL(visibleChanged()));
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(item("optionsList")->isVisible());
    // The entries were made anew for the new selection: tap once they are laid out.
    QTRY_COMPARE(item("deleteOption")->y(), 85.0);
    QCOMPARE(item("exportOption")->opacity(), 1.0);
    tap("exportOption");
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(bar.count(), 2); // shown while it ran, hidden at its end
    QVERIFY(!item("exportProgress")->isVisible());
    QVERIFY(QFileInfo::exists(m_root->path("/media/usb0p0/S.csv")));
    QVERIFY(!usb->getMeasurementList().value(0)->getMeasurementSelected());
    // The selection's state follows: select-all is off, nothing is counted, no row is ticked.
    QCOMPARE(files->numberOfMeasurementsSelected(), 0);
    QVERIFY(!files->allMeasurementsSelected());
    QVERIFY(!item("selectAllCheck")->property("checked").toBool());
    QVERIFY(!item("rowCheck0")->property("checked").toBool());

    m_stick->setConnected(false);
    emit m_stick->usbRemoved();
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManager.qml"));
}

void TestStorageScreens::stickExportTellsTheUser_data()
{
    QTest::addColumn<bool>("blocked"); // a folder of the CSV file's name on the stick
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("code");
    QTest::newRow("saved") << false << "CSV-Dateien auf USB-Stick gespeichert" << "I-05-021";
    QTest::newRow("failed") << true << "CSV-Export fehlgeschlagen" << "W-05-022";
}

// The export chosen on the stick's list tells the user on the main screen's pop-up bar that it
// runs and how it ended, and the message log keeps its codes. The stick manager's messages go to
// the pop-up queue as in the program; the export's go with them.
void TestStorageScreens::stickExportTellsTheUser()
{
    QFETCH(bool, blocked);
    QFETCH(QString, told);
    QFETCH(QString, code);
    auto *popUps = managers::PopUpManager::getInstance();
    auto *usb = UsbFileManager::getInstance();
    const QMetaObject::Connection route =
            connect(usb, &UsbFileManager::signalPopUpMessage, popUps, &managers::PopUpManager::handleAddNewPopUpMessage);
    QObject watching; // the watches below end with it
    QStringList shownTexts;
    connect(popUps, &managers::PopUpManager::messageChanged, &watching, [&] {
        if (!popUps->message().isEmpty())
            shownTexts << popUps->message();
    });
    // What the bar shows when the export has ended (a plain message closes after 2 s).
    QString barAtEnd;
    connect(usb->csvHandler(), &managers::MeasurementoCsvHandler::exportFinished, &watching, [&] {
        barAtEnd = m_popUpBar->isVisible()
                           ? qmlscreens::findItem(m_popUpBar, "popUpText")->property("text").toString()
                           : QStringLiteral("no pop-up");
    });
    QFile::remove(managers::PopUpManager::logFilePath());
    writeMeasurement("/media/usb0p0/Measurements/S.dwco");
    if (blocked)
        QVERIFY(QDir().mkpath(m_root->path("/media/usb0p0/S.csv")));
    usb->exposeToQML();
    m_stick->setConnected(true);
    show("Measurement/MenuFileManagerUSBMeasurements.qml");
    QTRY_COMPARE(item("measurementList")->property("count").toInt(), 1);
    QSignalSpy finished(usb->csvHandler(), SIGNAL(exportFinished(int,int)));
    pressAndHold("measurementRow0");
    QTRY_COMPARE(usb->measurementFileManager()->numberOfMeasurementsSelected(), 1);
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(item("optionsList")->isVisible());
    QTRY_COMPARE(item("exportOption")->opacity(), 1.0);
    QVERIFY(!m_popUpBar->isVisible());
    tap("exportOption");
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).toInt(), blocked ? 1 : 0);

    // Shown while it ran, then its end, which stays on the bar.
    QCOMPARE(shownTexts, (QStringList{"CSV-Export läuft ...", told}));
    QCOMPARE(barAtEnd, told);
    grab(QStringLiteral("filemanager_usb_export_") + QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(QFileInfo(m_root->path("/media/usb0p0/S.csv")).isFile(), !blocked);
    QFile log(managers::PopUpManager::logFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QStringList codes;
    for (const QByteArray &line : log.readAll().split('\n'))
        if (line.contains(" code: "))
            codes << QString::fromLatin1(line.mid(line.indexOf(" code: ") + 7));
    QCOMPARE(codes, (QStringList{"D-05-020", code}));

    disconnect(route);
    while (popUps->showMessage())
        popUps->closePopUpMessage();
    m_stick->setConnected(false);
    emit m_stick->usbRemoved();
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManager.qml"));
}

void TestStorageScreens::renameKeyboardAndRefusal_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("confirmKey");
    QTest::addColumn<QString>("file"); // of an entry named %1
    QTest::newRow("measurements") << "Measurement/MenuFileManagerInternalMemoryMeasurements.qml" << "measurementRow"
                                  << "renameConfirmKey" << "/mnt/mntuser/data/Measurements/%1.dwco";
    QTest::newRow("screenshots") << "Screenshots/MenuFileManagerInternalMemoryScreenshots.qml" << "screenshotRow"
                                 << "confirmKey" << "/mnt/mntuser/data/Media/%1.png";
}

// Every rename on a list brings the on-screen keyboard up, also the next ones on the same page and
// after the keyboard was hidden; a confirmed or cancelled rename takes it down. A name that is
// taken is refused with the reason above the field, which keeps it for a correction.
void TestStorageScreens::renameKeyboardAndRefusal()
{
    QFETCH(QString, screen);
    QFETCH(QString, row);
    QFETCH(QString, confirmKey);
    QFETCH(QString, file);
    const bool measurements = screen.startsWith(QLatin1String("Measurement"));
    // The two alone in their folder: the first row is "Anlage 1".
    QDir folder(QFileInfo(m_root->path(file.arg(QString()))).absolutePath());
    for (const QString &name : folder.entryList(QDir::Files))
        QVERIFY(folder.remove(name));
    for (const char *name : {"Anlage 1", "Anlage 2"}) {
        if (measurements)
            writeMeasurement(file.arg(QLatin1String(name)));
        else
            writeImage(file.arg(QLatin1String(name)), QSize(8, 8), Qt::blue);
    }
    m_internal->exposeToQML();
    show(screen);
    QTRY_VERIFY(item(row + "1"));
    auto keyboardUp = [this] { return m_keyboard->property("active").toBool(); };
    auto startRename = [&] { QVERIFY(renameFirst(row)); };
    auto type = [this](const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    };
    const auto below = [](QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };

    // The selected name is typed over; the name is taken.
    startRename();
    QQuickItem *field = item("nameField");
    QTRY_VERIFY(keyboardUp());
    QTRY_COMPARE(m_keyboard->y() + m_keyboard->height(), 480.0);
    QVERIFY2(below(field) <= m_keyboard->y(), qPrintable(QString::number(below(field))));
    type("Anlage 2");
    key(KeypadsManager::KeyF4);
    QQuickItem *bar = item("nameRefusalBar");
    QVERIFY(bar);
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(qmlscreens::findItem(bar, "nameRefusalText")->property("text").toString(),
             QStringLiteral("Der Name ist bereits vergeben."));
    QVERIFY(below(bar) <= m_keyboard->y());
    QVERIFY(item("renamePanel")->isVisible());
    QCOMPARE(field->property("text").toString(), QStringLiteral("Anlage 2"));
    QVERIFY(keyboardUp());
    QVERIFY(QFileInfo::exists(m_root->path(file.arg("Anlage 1"))));
    grab("filemanager_rename_taken_" + QString::fromLatin1(QTest::currentDataTag()));

    // Corrected, the reason goes; confirmed, the keyboard goes down with the field.
    QTest::keyClick(m_window, Qt::Key_Backspace);
    type("3");
    QTRY_VERIFY(!bar->isVisible());
    tap(confirmKey);
    QTRY_VERIFY(!item("renamePanel")->isVisible());
    QTRY_VERIFY(!keyboardUp());
    QVERIFY(!field->hasActiveFocus());
    QVERIFY(QFileInfo::exists(m_root->path(file.arg("Anlage 3"))));
    QVERIFY(!QFileInfo::exists(m_root->path(file.arg("Anlage 1"))));
    grab("filemanager_renamed_" + QString::fromLatin1(QTest::currentDataTag()));

    // The next rename brings it up again; hidden by its own key, a tap on the field brings it
    // back; a cancel takes it down.
    startRename();
    QTRY_VERIFY(keyboardUp());
    QGuiApplication::inputMethod()->hide();
    QTRY_VERIFY(!keyboardUp());
    QVERIFY(qmlscreens::tap(field));
    QTRY_VERIFY(keyboardUp());
    key(KeypadsManager::KeyF2);
    QTRY_VERIFY(!item("renamePanel")->isVisible());
    QTRY_VERIFY(!keyboardUp());
    key(KeypadsManager::KeyF2); // out of the selection

    // Once more, and the name left as it was is no refusal.
    startRename();
    QTRY_VERIFY(keyboardUp());
    QCOMPARE(field->property("text").toString(), QStringLiteral("Anlage 3"));
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(!item("renamePanel")->isVisible());
    QVERIFY(!bar->isVisible());
    QTRY_VERIFY(!keyboardUp());
    QVERIFY(QFileInfo::exists(m_root->path(file.arg("Anlage 3"))));

    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
}

int main(int argc, char **argv)
{
    // The on-screen keyboard rises for the fields as on the instrument.
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    TestApp app(argc, argv);
    TestStorageScreens test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

// An entry selected on a list leaves it while the options are open (the move to a stick takes
// the internal files out one by one): deleting and renaming are no longer offered, and a touch on
// them neither leaves the selection nor touches a file.
void TestStorageScreens::selectionThatLeftTheList_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("type");
    QTest::newRow("measurements") << "entryMeasurements" << "MenuFileManagerInternalMemoryMeasurements.qml"
                                  << "measurementRow" << int(managers::AbstractFileManager::MeasurementFile);
    QTest::newRow("templates") << "entryTemplates" << "MenuFileManagerInternalMemoryTemplates.qml"
                               << "templateRow" << int(managers::AbstractFileManager::TemplateFile);
    QTest::newRow("screenshots") << "entryScreenshots" << "MenuFileManagerInternalMemoryScreenshots.qml"
                                 << "screenshotRow" << int(managers::AbstractFileManager::MediaFile);
}

void TestStorageScreens::selectionThatLeftTheList()
{
    QFETCH(QString, entry);
    QFETCH(QString, screen);
    QFETCH(QString, row);
    QFETCH(int, type);
    show("MenuFileManagerInternalMemoryAndUSB.qml");
    tap(entry);
    QTRY_COMPARE(shown(), screen);
    QTRY_VERIFY(item(row + "0"));
    pressAndHold(row + "0");
    auto *page = qvariant_cast<QQuickItem *>(m_loader->property("item"));
    QTRY_COMPARE(page->property("selectedCount").toInt(), 1);
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(item("optionsList")->isVisible());
    // Offered: full opacity and white text; not offered: dimmed or grey text.
    const auto offered = [this](const char *name) {
        QQuickItem *option = item(name);
        if (!option || option->opacity() < 1)
            return false;
        for (QQuickItem *child : option->childItems()) {
            if (child->inherits("QQuickText") && child->property("color").value<QColor>() != QColor(Qt::white))
                return false;
        }
        return true;
    };
    QVERIFY(offered("deleteOption"));
    QVERIFY(offered("renameOption"));

    const QString path = type == managers::AbstractFileManager::MeasurementFile
        ? m_internal->getMeasurementAtIndex(0)->path()
        : type == managers::AbstractFileManager::TemplateFile ? m_internal->getTemplateAtIndex(0)->path()
                                                              : m_internal->getMediaDataAtIndex(0)->path();
    const QStringList before = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
    m_internal->dropListedFile(type, path);
    QTRY_COMPARE(page->property("selectedCount").toInt(), 0);
    QVERIFY2(!offered("deleteOption"), "delete is offered without a selected entry");
    QVERIFY2(!offered("renameOption"), "rename is offered without a selected entry");
    grab("filemanager_selection_left_" + QString(QTest::currentDataTag()));
    tap("deleteOption");
    QVERIFY2(item("optionsList")->isVisible(), "a touch on delete without a selected entry closed the options");
    QVERIFY(item("selectAllRow")->isVisible());
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), before);
    key(KeypadsManager::KeyF2);
    key(KeypadsManager::KeyF2);
    QTRY_VERIFY(!item("selectAllRow") || !item("selectAllRow")->isVisible());
}

// A name longer than the rename field takes (a PC's upload) is shown whole and kept as it is
// when the user confirms it unchanged; a name typed over it is taken, and an edited one still
// longer than the field is refused with its reason.
void TestStorageScreens::nameLongerThanTheFieldIsKept_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("confirmKey");
    QTest::addColumn<QString>("file"); // of an entry named %1
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("field"); // the longest name typed
    QTest::newRow("measurements") << "Measurement/MenuFileManagerInternalMemoryMeasurements.qml" << "measurementRow"
                                  << "renameConfirmKey" << "/mnt/mntuser/data/Measurements/%1.dwco"
                                  << "PC Upload mit einem sehr langen Namen aus der Software am PC 17122026"
                                  << 20;
    QTest::newRow("screenshots") << "Screenshots/MenuFileManagerInternalMemoryScreenshots.qml" << "screenshotRow"
                                 << "confirmKey" << "/mnt/mntuser/data/Media/%1.png"
                                 << QString("Bild vom PC ") + QString(80, 'x') << 64;
}

void TestStorageScreens::nameLongerThanTheFieldIsKept()
{
    QFETCH(QString, screen);
    QFETCH(QString, row);
    QFETCH(QString, confirmKey);
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(int, field);
    const bool measurements = screen.startsWith(QLatin1String("Measurement"));
    QVERIFY(name.size() > field);
    QDir folder(QFileInfo(m_root->path(file.arg(QString()))).absolutePath());
    for (const QString &stored : folder.entryList(QDir::Files))
        QVERIFY(folder.remove(stored));
    if (measurements)
        writeMeasurement(file.arg(name));
    else
        writeImage(file.arg(name), QSize(8, 8), Qt::blue);
    const QStringList stored = folder.entryList(QDir::Files);
    m_internal->exposeToQML();
    show(screen);
    QTRY_VERIFY(item(row + "0"));
    auto startRename = [&] { QVERIFY(renameFirst(row)); };
    QQuickItem *bar = item("nameRefusalBar");
    QVERIFY(bar);

    // Shown whole; confirmed unchanged (the check key), nothing is renamed.
    startRename();
    QQuickItem *nameField = item("nameField");
    QCOMPARE(nameField->property("text").toString(), name);
    if (measurements)
        QCOMPARE(item("nameCounter")->property("text").toString(), QString("%1/%2").arg(name.size()).arg(field));
    QVERIFY(!bar->isVisible());
    grab("filemanager_rename_long_" + QString::fromLatin1(QTest::currentDataTag()));
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(!item("renamePanel")->isVisible());
    QCOMPARE(folder.entryList(QDir::Files), stored);

    // Edited and still too long: refused with its reason, nothing renamed; typed over: taken.
    startRename();
    QVERIFY(qmlscreens::tap(nameField)); // the cursor into the name, the selection gone
    QTest::keyClick(m_window, Qt::Key_Backspace);
    QCOMPARE(nameField->property("text").toString().size(), name.size() - 1);
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(qmlscreens::findItem(bar, "nameRefusalText")->property("text").toString(),
             QStringLiteral("Der Name ist zu lang."));
    // The confirm key dimmed (measurements) or hidden (screenshots); the check key takes nothing.
    QVERIFY(!item(confirmKey)->isVisible() || item(confirmKey)->opacity() < 1);
    key(KeypadsManager::KeyF4);
    QVERIFY(item("renamePanel")->isVisible());
    QCOMPARE(folder.entryList(QDir::Files), stored);
    key(KeypadsManager::KeyF2); // the rename cancelled
    key(KeypadsManager::KeyF2); // out of the selection
    QTRY_VERIFY(!item("renamePanel")->isVisible());
    startRename();
    for (const char c : QByteArray("Kurz"))
        QTest::keyClick(m_window, c);
    QCOMPARE(nameField->property("text").toString(), QStringLiteral("Kurz"));
    QTRY_VERIFY(!bar->isVisible());
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(!item("renamePanel")->isVisible());
    QVERIFY(QFileInfo::exists(m_root->path(file.arg("Kurz"))));
    QVERIFY(!QFileInfo::exists(m_root->path(file.arg(name))));
    key(KeypadsManager::KeyF2);
}

// A rename open on the stick's list while the stick is pulled ends with it: after the next plug
// the list shows no rename left over, and a new one starts with the entry's name and takes keys.
void TestStorageScreens::renameEndsWhenItsStickGoes()
{
    auto *usb = UsbFileManager::getInstance();
    const QString data = QStringLiteral("/media/usb0p0/Measurements/S.dwco");
    writeMeasurement(data);
    usb->exposeToQML();
    m_stick->setConnected(true);
    const QString screen = QStringLiteral("Measurement/MenuFileManagerUSBMeasurements.qml");
    show(screen);
    QTRY_COMPARE(item("measurementList")->property("count").toInt(), 1);
    auto keyboardUp = [this] { return m_keyboard->property("active").toBool(); };
    auto startRename = [&] { QVERIFY(renameFirst("measurementRow")); };
    startRename();
    QTRY_VERIFY(keyboardUp());
    QTest::keyClick(m_window, 'Q');

    // Pulled: the stick's lists empty and the screens leave it.
    m_stick->setConnected(false);
    usb->clearList();
    emit m_stick->usbRemoved();
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManager.qml"));
    QTRY_VERIFY(!keyboardUp());

    // Plugged again.
    usb->exposeToQML();
    m_stick->setConnected(true);
    show(screen);
    QTRY_COMPARE(item("measurementList")->property("count").toInt(), 1);
    QVERIFY2(!item("renamePanel")->isVisible(), "the rename of the pulled stick is shown again");
    QVERIFY(!item("nameRefusalBar")->isVisible());
    grab("filemanager_usb_after_replug");
    startRename();
    QQuickItem *field = item("nameField");
    QCOMPARE(field->property("text").toString(), QStringLiteral("S"));
    QTRY_VERIFY(keyboardUp());
    for (const char c : QByteArray("T2"))
        QTest::keyClick(m_window, c);
    QCOMPARE(field->property("text").toString(), QStringLiteral("T2"));
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(!item("renamePanel")->isVisible());
    QVERIFY(QFileInfo::exists(m_root->path("/media/usb0p0/Measurements/T2.dwco")));

    m_stick->setConnected(false);
    usb->clearList();
    emit m_stick->usbRemoved();
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManager.qml"));
}

#include "tst_storagescreens.moc"
