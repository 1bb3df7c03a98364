/*
 * Works the template screens through key messages, touches and typed letters, and compares what
 * they show with the template list and the files in the device root. The engine, the managers and
 * the screen loader are set up once for all functions, while the folder and the internal list are
 * built anew before each one. A function loads a screen, acts on it and then mostly waits with the
 * QTRY macros, because screens and list rows change only while the event loop runs.
 */
#include "LoaderScreen.h"
#include "QmlScreenSupport.h"
#include "TemplateFixtures.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/KeypadsManager.h"
#include "app/QtApplicationManager.h"
#include "platform/SystemCommandRunner.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/UsbFileManager.h"
#include "templates/HandleOpenTemplate.h"
#include "templates/HandleSaveTemplate.h"
#include "templates/TemplateFileManager.h"

#include <QJsonArray>
#include <QQmlContext>
#include <QQuickItem>
#include <QtTest>

#include <memory>

using managers::HandleOpenTemplate;
using managers::HandleSaveTemplate;
using managers::InternalStorageFileManger;
using managers::QtApplicationManager;
using managers::TemplateFileManager;
using managers::UsbFileManager;

// The template list screens of internal storage and the stick and the storage menu's count, in
// a real QML engine over the real template lists and open-template handler; keys and touches
// as the instrument sends them. Grabs go to build/screens/.
class TestTemplateListScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void storageMenuCountsTemplates();
    void tapOpensThePreviewOfItsMethod();
    void selectDeleteAndRename();
    void stickList();

private:
    // Takes a path below the file manager's QML folder. shown() gives back the bare file name, so
    // "Template/X.qml" is later compared as "X.qml".
    void show(const QString &screen) { QVERIFY(m_screen.show("qrc:/qml_src/Menu/FileManager/" + screen)); }
    QString shown() const { return m_screen.shown(); }
    QQuickItem *item(const QString &name) const { return m_screen.item(name); }
    QString text(const QString &row, const QString &part) const { return m_screen.text(row, part); }
    // Reports the name of the item that could not be tapped. As in show(), a failed check leaves
    // only the helper and the calling function goes on.
    void tap(const QString &name) { QVERIFY2(m_screen.tap(name), qPrintable(name)); }
    void pressAndHold(const QString &name) { QVERIFY2(m_screen.pressAndHold(name, "selecting"), qPrintable(name)); }
    void key(KeypadsManager::KeyCode code)
    {
        // The handler gets a pointer to this one byte, which is gone when key() returns.
        char message = char(code); // key message 44 as the co-processor sends it
        m_keys->handleKeyMessage(&message);
    }
    QStringList onDisk(const QString &folder) const
    {
        return QDir(m_root->path(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Declared first and so destroyed last of the members: the device folder is still there while
    // the screen is taken down.
    std::unique_ptr<TestDeviceRoot> m_root;
    QtApplicationManager *m_app = nullptr;
    KeypadsManager *m_keys = nullptr;
    InternalStorageFileManger *m_internal = nullptr;
    // The object behind "usbManager" in QML, not the UsbFileManager. The tests plug the stick in
    // and out through its usbConnected property.
    QObject *m_stick = nullptr;
    LoaderScreen m_screen;
};

static const QString kInternal = QStringLiteral("/mnt/mntuser/data/Templates/");
static const QString kStick = QStringLiteral("/media/usb0p0/Templates/");

// A template complete enough for the preview screens, with one channel, a comment and a creation
// time.
static QByteArray templateFile(int method)
{
    QJsonObject json{{"channelSettings", QJsonArray{QJsonObject{
                         {"descriptor", "INA-1"}, {"name", "Pumpe links"}, {"quantity", 2}, {"minRange", 0},
                         {"maxRange", 400}, {"defaultUnitType", 0}, {"customUnit", ""}}}},
                     {"comment", "Wochenlauf"}, {"created", "05.03.2024, 14:07"}, {"measurementMethod", method}};
    // Only the data logger has these parameters, so the methods 0 and 7 are written without them.
    if (method == 1)
        json.insert("measurementParameters", templatefixtures::dataLoggerParameters());
    return HandleSaveTemplate::encodeTemplate(json);
}

// The order matters: the device root comes before anything that reads device paths, the engine
// before the pages and names given to it, and the managers before the screen that looks them up.
void TestTemplateListScreens::initTestCase()
{
    m_root.reset(new TestDeviceRoot);
    // Stays in force for all test functions until cleanupTestCase() sets it back to 0.
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    m_app = QtApplicationManager::fromObject();
    QCOMPARE(m_app->createEngine(), 0);
    // Screens beyond the template screens: only the change of screen matters here.
    m_screen.replaceByEmptyPage(m_app->engine(), {"SwipeViewChannelsView.qml", "MenuFileManager.qml",
                                                  "MenuFIleManagerLoadTemplateAssignChannels.qml",
                                                  "MenuFileManagerUSBLoadTemplateAssignChannels.qml"});
    m_keys = new KeypadsManager(m_app); // publishes "keyPads"
    HandleOpenTemplate *opener = HandleOpenTemplate::getInstance();
    // As a child of the application object, the opener is deleted together with it.
    opener->setParent(m_app);
    // Each entry gives a context name and the QML members the screens use under it: a function
    // that does nothing, and a signal with a property.
    static const qmlscreens::StandIn standIns[] = {
        {"templateChannelManager", "function handleCompareTemplateChannels() {}"},
        {"usbManager", "signal usbRemoved()\nproperty bool usbConnected: false"},
    };
    // The 2 is the number of entries in standIns and has to grow with the array.
    qmlscreens::publish(m_app->engine(), {{"handleOpenTemplate", opener}}, standIns, 2);
    // Fetched back by its context name, as the object is created from the QML text and no pointer
    // to it exists here.
    m_stick = m_app->engine()->rootContext()->contextProperty("usbManager").value<QObject *>();

    m_internal = InternalStorageFileManger::getInstance();
    m_internal->setParent(m_app);
    m_internal->exposeToQML();

    QString error;
    QVERIFY2(m_screen.create(m_app->engine(), &error), qPrintable(error));
}

void TestTemplateListScreens::cleanupTestCase()
{
    platform::SystemCommandRunner::instance().setBackendOverride(0);
}

// Every function starts from the same folder and list, whatever the one before deleted, renamed
// or added, and without a stick.
void TestTemplateListScreens::init()
{
    m_stick->setProperty("usbConnected", false);
    // Also true when the folder does not exist yet, as before the first function. The writes below
    // create it again.
    QVERIFY(QDir(m_root->path(kInternal)).removeRecursively());
    // A start/stop and a data-logger template, one of an unknown method, a hidden template and
    // a text file.
    QVERIFY(m_root->writeFile(kInternal + "b.dwct", templateFile(1)));
    QVERIFY(m_root->writeFile(kInternal + "A.dwct", templateFile(0)));
    QVERIFY(m_root->writeFile(kInternal + "C.DWCT", templateFile(7)));
    QVERIFY(m_root->writeFile(kInternal + ".x.dwct", templateFile(0)));
    QVERIFY(m_root->writeFile(kInternal + "notes.txt", "n"));
    TemplateFileManager *files = m_internal->templateFileManager();
    // A function that failed halfway may have left the rename mode on.
    files->setTemplateFileManagerRenameEnable(false);
    // A listing appends to what is there, so without this the entries of the function before would
    // stay in front.
    files->clearList();
    files->populateTemplates();
    // Three of the five files count: the hidden template and the text file are left out.
    QCOMPARE(files->numberOfTemplates(), 3);
}

void TestTemplateListScreens::storageMenuCountsTemplates()
{
    show("MenuFileManagerInternalMemoryAndUSB.qml");
    // Looks the item up and reads it at every call, so that QTRY_COMPARE can poll it until the
    // text changes.
    auto count = [this] { return item("entryTemplates")->property("value").toString(); };
    QCOMPARE(count(), QStringLiteral("3/10"));
    // A template saved meanwhile is counted at once.
    QVERIFY(m_root->writeFile(kInternal + "D.dwct", templateFile(0)));
    // Writing the file alone does not change the count. The manager has to be told of the new
    // template.
    m_internal->addNewTemplate(m_root->path(kInternal + "D.dwct"));
    QTRY_COMPARE(count(), QStringLiteral("4/10"));
    QVERIFY(qmlscreens::grab(item("entryTemplates"), "filemanager_internal_templates_count"));
    tap("entryTemplates");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryTemplates.qml"));
    QTRY_COMPARE(item("templateList")->property("count").toInt(), 4);
    QCOMPARE(text("templateRow3", "nameText"), QStringLiteral("D")); // saved last, listed last
    // Drops the entry only, so the file is deleted on its own in the next step.
    m_internal->templateFileManager()->removeTemplateAtIndex(3);
    QVERIFY(QFile::remove(m_root->path(kInternal + "D.dwct")));
}

void TestTemplateListScreens::tapOpensThePreviewOfItsMethod()
{
    show("Template/MenuFileManagerInternalMemoryTemplates.qml");
    QCOMPARE(item("titleText")->property("text").toString(), QStringLiteral("Vorlagen"));
    QTRY_COMPARE(item("templateList")->property("count").toInt(), 3);
    QCOMPARE(text("templateRow0", "nameText"), QStringLiteral("A"));
    QCOMPARE(text("templateRow1", "nameText"), QStringLiteral("b"));
    QCOMPARE(text("templateRow2", "nameText"), QStringLiteral("C"));
    // The stored methods 0, 1 and 7 as the rows show them.
    QCOMPARE(text("templateRow0", "methodText"), QStringLiteral("Start/Stop"));
    QCOMPARE(text("templateRow1", "methodText"), QStringLiteral("DataLogger"));
    QCOMPARE(text("templateRow2", "methodText"), QStringLiteral("InvalidValue"));
    QVERIFY(qmlscreens::grab(item("templateList"), "filemanager_templates"));

    // A template of an unknown method is not opened.
    tap("templateRow2");
    // When nothing is supposed to happen there is no change to wait for. The pause gives an
    // unwanted change of screen time to show itself.
    QTest::qWait(50);
    QCOMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryTemplates.qml"));

    // The data-logger template opens its preview with the settings and the channel list.
    tap("templateRow1");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerLoadTemplatePreviewDatalogger.qml"));
    // The text of the "value" item inside the named cell. The caption of the cell is not part of
    // it.
    auto value = [this](const char *cell) {
        return qmlscreens::findItem(item(cell), "value")->property("text").toString();
    };
    QCOMPARE(item("titleText")->property("text").toString(), QStringLiteral("b"));
    QCOMPARE(value("ringBuffer"), QStringLiteral("Ein"));
    QCOMPARE(value("autoRepeat"), QStringLiteral("Aus"));
    QCOMPARE(value("trigger"), QStringLiteral("Ein"));
    // The level is shown with a decimal comma, as the screens run in German.
    QCOMPARE(value("triggerLevel"), QStringLiteral("12,5 bar / Rising"));
    // Put together from the descriptor and the name of the template's own channel.
    QCOMPARE(value("triggerChannel"), QStringLiteral("INA-1, Pumpe links"));
    QTRY_COMPARE(item("previewChannels")->property("count").toInt(), 1);
    QCOMPARE(text("previewChannel0", "name"), QStringLiteral("Pumpe links"));
    QVERIFY(qmlscreens::grab(item("previewChannels"), "filemanager_template_preview_datalogger"));

    // Back to the list, and the start/stop template opens the other preview.
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryTemplates.qml"));
    // The list is built again after the way back, and its rows have to exist before one can be
    // tapped.
    QTRY_COMPARE(item("templateList")->property("count").toInt(), 3);
    tap("templateRow0");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerLoadTemplatePreviewStartStop.qml"));
    QCOMPARE(item("titleText")->property("text").toString(), QStringLiteral("A"));
    // The item exists in this preview too, but it is hidden, since the ring buffer belongs to the
    // data logger.
    QVERIFY(!item("ringBuffer")->isVisible());
}

// One pass through the whole selection mode, in which each step starts from what the one before
// has left: four entries, then two after the deletion, then one of these renamed.
void TestTemplateListScreens::selectDeleteAndRename()
{
    TemplateFileManager *files = m_internal->templateFileManager();
    QVERIFY(m_root->writeFile(kInternal + "E.dwct", templateFile(0)));
    // Appended behind A, b and C, so E is row 3.
    m_internal->addNewTemplate(m_root->path(kInternal + "E.dwct"));
    show("Template/MenuFileManagerInternalMemoryTemplates.qml");
    QTRY_COMPARE(item("templateList")->property("count").toInt(), 4);

    // Select all and none through the box above the list.
    pressAndHold("templateRow0");
    QTRY_VERIFY(item("selectAllRow")->isVisible());
    tap("selectAllRow");
    // The held row was selected already, so the first tap completes the selection to four and the
    // second one clears it.
    QTRY_COMPARE(files->numberOfTemplatesSelected(), 4);
    QVERIFY(item("selectAllCheck")->property("checked").toBool());
    tap("selectAllRow");
    QTRY_COMPARE(files->numberOfTemplatesSelected(), 0);

    // C and E selected and deleted.
    tap("rowCheck2");
    // A ListView creates rows only in and near its visible part, so rowCheck3 may not exist until
    // the list has been moved to its end.
    QMetaObject::invokeMethod(item("templateList"), "positionViewAtEnd");
    QTRY_VERIFY(item("rowCheck3"));
    tap("rowCheck3");
    QTRY_COMPARE(files->numberOfTemplatesSelected(), 2);
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(item("optionsList")->isVisible());
    // Half opacity marks the entry as not available: a rename needs one entry, and two are
    // selected.
    QCOMPARE(item("renameOption")->opacity(), 0.5);
    // The item must not exist at all, which is more than being hidden.
    QVERIFY(!item("exportOption"));
    QVERIFY(qmlscreens::grab(item("optionsList"), "filemanager_templates_options"));
    tap("deleteOption");
    QTRY_COMPARE(item("templateList")->property("count").toInt(), 2);
    // The deletion also ends the selection mode.
    QVERIFY(!item("selectAllRow")->isVisible());
    QCOMPARE(onDisk(kInternal), QStringList({".x.dwct", "A.dwct", "b.dwct", "notes.txt"}));

    // Renaming A onto b's name is refused with the reason and changes nothing; the field keeps
    // the name for a correction, to a free one.
    // The held entry is the one selected.
    pressAndHold("templateRow0");
    QTRY_COMPARE(files->numberOfTemplatesSelected(), 1);
    QVERIFY(item("rowCheck0")->property("checked").toBool());
    // The options open by touch here and by F4 above, so both ways are covered.
    tap("optionsKey");
    tap("renameOption");
    QTRY_VERIFY(item("renamePanel")->isVisible());
    auto *field = item("nameField");
    QCOMPARE(field->property("text").toString(), QStringLiteral("A"));
    // The field opens with the old name "A", so one Backspace empties it.
    QTest::keyClick(m_screen.window(), Qt::Key_Backspace);
    QTest::keyClick(m_screen.window(), 'b');
    // With the rename panel open, F4 confirms the name instead of opening the options.
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(item("nameRefusalBar")->isVisible());
    QCOMPARE(qmlscreens::findItem(item("nameRefusalBar"), "nameRefusalText")->property("text").toString(),
             QStringLiteral("Der Name ist bereits vergeben."));
    QVERIFY(item("renamePanel")->isVisible());
    QCOMPARE(onDisk(kInternal), QStringList({".x.dwct", "A.dwct", "b.dwct", "notes.txt"}));
    // Removes the refused "b". Typing a new name also takes the refusal bar away.
    QTest::keyClick(m_screen.window(), Qt::Key_Backspace);
    for (const QChar c : QStringLiteral("Neu"))
        QTest::keyClick(m_screen.window(), c.toLatin1());
    QCOMPARE(field->property("text").toString(), QStringLiteral("Neu"));
    QVERIFY(!item("nameRefusalBar")->isVisible());
    QVERIFY(qmlscreens::grab(field, "filemanager_templates_rename"));
    key(KeypadsManager::KeyF4);
    QTRY_VERIFY(!item("renamePanel")->isVisible());
    QVERIFY(!files->templateFileManagerRenameEnable());
    // The folder is sorted by case, so "Neu.dwct" comes before "b.dwct" whatever the order in the
    // list.
    QCOMPARE(onDisk(kInternal), QStringList({".x.dwct", "Neu.dwct", "b.dwct", "notes.txt"}));
    // The renamed entry keeps row 0, although a new listing, which ignores case, would put "Neu"
    // behind "b".
    QTRY_COMPARE(text("templateRow0", "nameText"), QStringLiteral("Neu"));
    QCOMPARE(text("templateRow1", "nameText"), QStringLiteral("b"));
    QCOMPARE(files->numberOfTemplatesSelected(), 0);

    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerInternalMemoryAndUSB.qml"));
}

void TestTemplateListScreens::stickList()
{
    // Written before the USB manager is fetched. The test makes no listing call of its own for the
    // stick.
    QVERIFY(m_root->writeFile(kStick + "Stick.dwct", templateFile(1)));
    UsbFileManager *usb = UsbFileManager::getInstance();
    usb->setParent(m_app);
    usb->exposeToQML();
    m_stick->setProperty("usbConnected", true);
    show("MenuFileManagerInternalMemoryAndUSB.qml");
    // A bare count, where the internal storage shows its count with a limit, as in "3/10".
    QCOMPARE(item("entryTemplates")->property("value").toString(), QStringLiteral("1"));
    tap("entryTemplates");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerUSBTemplates.qml"));
    QTRY_COMPARE(item("templateList")->property("count").toInt(), 1);
    tap("templateRow0");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerUSBLoadTemplatePreviewDatalogger.qml"));
    key(KeypadsManager::KeyF2);
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManagerUSBTemplates.qml"));
    // The stick goes: the lists are emptied and the screen leaves.
    m_stick->setProperty("usbConnected", false);
    usb->clearList();
    // The signal is declared in QML text and unknown to C++, so it is sent by its name.
    QMetaObject::invokeMethod(m_stick, "usbRemoved");
    // One of the pages replaced by an empty one in initTestCase(): only the arrival there is
    // checked.
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManager.qml"));
    QCOMPARE(usb->getNumberOfTemplates(), 0);
}

int main(int argc, char **argv)
{
    // Created before the test object and so destroyed after it, which lets the screen go while the
    // application still exists.
    TestApp app(argc, argv);
    TestTemplateListScreens test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_templatelistscreens.moc"
