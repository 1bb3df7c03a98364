#include "LoaderScreen.h"
#include "QmlScreenSupport.h"
#include "TemplateFixtures.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/KeypadsManager.h"
#include "app/QtApplicationManager.h"
#include "platform/SystemCommandRunner.h"
#include "templates/HandleOpenTemplate.h"
#include "templates/HandleSaveTemplate.h"
#include "templates/Template.h"

#include <QDir>
#include <QJsonArray>
#include <QQmlContext>
#include <QQuickItem>
#include <QtTest>

#include <memory>

using managers::HandleOpenTemplate;
using managers::QtApplicationManager;
using managers::Template;

// The four template preview screens in a real QML engine against the real open-template
// handler, over a fixture template; keys as the instrument sends them. Grabs go to
// build/screens/.
class TestTemplatePreviewScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void screens_data();
    void screens();
    void keysLeadOn_data();
    void keysLeadOn();
    void damagedTemplateShowsItsUsableChannels();
    void stickRemovedLeavesTheUsbPreview();

private:
    void openFixture(const QJsonArray &channels, bool dataLogger);
    void show(const QString &screen);
    QString shown() const;
    QQuickItem *item(const QString &name) const;
    QString value(const QString &cell) const;
    void key(KeypadsManager::KeyCode code);

    std::unique_ptr<TestDeviceRoot> m_root;
    QtApplicationManager *m_app = nullptr;
    KeypadsManager *m_keys = nullptr;
    HandleOpenTemplate *m_opener = nullptr;
    // Owned by hand: openFixture deletes the previous entry before making the next, and
    // cleanupTestCase deletes the last. It has to outlive the screen that shows it, as the handler
    // is given the bare pointer.
    Template *m_entry = nullptr;
    QObject *m_matcher = nullptr;
    QObject *m_stick = nullptr;
    LoaderScreen m_screen;
};

static const QString kScreens = QStringLiteral("qrc:/qml_src/Menu/FileManager/Template/");

// Every channel carries the custom unit "Hub", but only quantity 1 is expected to show it: INA-1
// with quantity 2 reads "400 bar", AUX-1 with quantity 1 reads "1000 Hub".
static QJsonObject channel(const QString &descriptor, const QString &name, double max, int quantity = 2)
{
    return QJsonObject{{"descriptor", descriptor}, {"name", name}, {"quantity", quantity}, {"minRange", 0},
                       {"maxRange", max}, {"defaultUnitType", 0}, {"customUnit", "Hub"}};
}

static QJsonArray fixtureChannels()
{
    // The order counts, because the tests address channels by index: 0 is INA-1, 1 is the one that
    // gets damaged, 2 is CAN-1 and 3 is AUX-1 with the custom unit. A new channel also changes the
    // expected counts of 5 and 4.
    return {channel("INA-1", "Pumpe links", 400), channel("INA-2", "Pumpe rechts", 600),
            channel("CAN-1", "Temperatur Tank", 120.5, 3), channel("AUX-1", "Hubzähler", 1000, 1),
            channel("CALC-1", "Differenz", 400)};
}

void TestTemplatePreviewScreens::initTestCase()
{
    m_root.reset(new TestDeviceRoot);
    // This override belongs to a process-wide instance, so cleanupTestCase sets it back to 0.
    platform::SystemCommandRunner::instance().setBackendOverride(1);
    m_app = QtApplicationManager::fromObject();
    QCOMPARE(m_app->createEngine(), 0);
    // Screens the previews lead to stand for themselves by an empty page: only the change of
    // screen matters here.
    m_screen.replaceByEmptyPage(m_app->engine(),
                                {"SwipeViewChannelsView.qml", "MenuFileManagerInternalMemoryTemplates.qml",
                                 "MenuFileManagerUSBTemplates.qml", "MenuFIleManagerLoadTemplateAssignChannels.qml",
                                 "MenuFileManagerUSBLoadTemplateAssignChannels.qml", "MenuFileManager.qml"});
    m_keys = new KeypadsManager(m_app); // publishes "keyPads"
    m_opener = new HandleOpenTemplate(m_app);
    static const qmlscreens::StandIn standIns[] = {
        {"templateChannelManager", "property int compared: 0\nfunction handleCompareTemplateChannels() { compared++ }"},
        {"usbManager", "signal usbRemoved()\nproperty bool usbConnected: true"},
    };
    // The context properties are published before the loader screen is created, so that its
    // bindings find them on first evaluation. The 2 is the number of entries in standIns and has
    // to grow with the array.
    qmlscreens::publish(m_app->engine(), {{"handleOpenTemplate", m_opener}}, standIns, 2);
    m_matcher = m_app->engine()->rootContext()->contextProperty("templateChannelManager").value<QObject *>();
    m_stick = m_app->engine()->rootContext()->contextProperty("usbManager").value<QObject *>();

    QString error;
    QVERIFY2(m_screen.create(m_app->engine(), &error), qPrintable(error));
}

void TestTemplatePreviewScreens::cleanupTestCase()
{
    delete m_entry;
    platform::SystemCommandRunner::instance().setBackendOverride(0);
}

// Writes the fixture as the template writer does and opens it as the list screens do.
void TestTemplatePreviewScreens::openFixture(const QJsonArray &channels, bool dataLogger)
{
    // measurementMethod is 1 for the data logger and 0 for start/stop. Only the data logger gets
    // measurementParameters, which is why the start/stop rows expect the storage and trigger cells
    // to be hidden.
    QJsonObject json{{"channelSettings", channels}, {"comment", "Prüfstand 3, Wochenlauf"},
                     {"created", "05.03.2024, 14:07"}, {"measurementMethod", dataLogger ? 1 : 0}};
    if (dataLogger)
        json.insert("measurementParameters", templatefixtures::dataLoggerParameters());
    // The JSON holds no name. The title on the screen is expected to equal the file name without
    // its suffix, so Wochenlauf.dwct has to show as "Wochenlauf".
    const QString device = QStringLiteral("/mnt/mntuser/data/Templates/") + (dataLogger ? "Wochenlauf" : "Kurztest") + ".dwct";
    QVERIFY(m_root->writeFile(device, managers::HandleSaveTemplate::encodeTemplate(json)));
    // On the first call the entry is still null and the delete does nothing. Afterwards the
    // handler gets the new entry at once, before openTemplate uses the selection.
    delete m_entry;
    m_entry = new Template(m_root->path(device));
    m_opener->setSelectedTemplate(m_entry);
    m_opener->openTemplate();
}

void TestTemplatePreviewScreens::show(const QString &screen)
{
    QVERIFY(m_screen.show(kScreens + screen));
}

QString TestTemplatePreviewScreens::shown() const
{
    return m_screen.shown();
}

QQuickItem *TestTemplatePreviewScreens::item(const QString &name) const
{
    return m_screen.item(name);
}

QString TestTemplatePreviewScreens::value(const QString &cell) const
{
    // A missing item and an invisible one both give "<hidden>", so one expected text covers
    // screens that lack a cell and screens that switch it off. isVisible is also false when a
    // parent is hidden.
    QQuickItem *found = item(cell);
    return found && found->isVisible() ? found->property("value").toString() : QStringLiteral("<hidden>");
}

void TestTemplatePreviewScreens::key(KeypadsManager::KeyCode code)
{
    // The message is a single byte holding the key code. It lives on the stack, so the pointer is
    // good only during the call.
    char message = char(code); // key message 44 as the co-processor sends it
    m_keys->handleKeyMessage(&message);
}

void TestTemplatePreviewScreens::screens_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("dataLogger");
    QTest::addColumn<QString>("triggerLine");
    QTest::addColumn<QString>("channelLine");
    QTest::newRow("internal start/stop") << "MenuFileManagerLoadTemplatePreviewStartStop.qml" << false << "<hidden>" << "<hidden>";
    // The two data logger screens word the trigger differently: the internal one adds the slope
    // and the channel name, the stick one shows the level and the descriptor alone.
    QTest::newRow("internal data logger") << "MenuFileManagerLoadTemplatePreviewDatalogger.qml" << true
                                          << "12,5 bar / Rising" << "INA-1, Pumpe links";
    QTest::newRow("stick start/stop") << "MenuFileManagerUSBLoadTemplatePreviewStartStop.qml" << false << "<hidden>" << "<hidden>";
    QTest::newRow("stick data logger") << "MenuFileManagerUSBLoadTemplatePreviewDatalogger.qml" << true
                                       << "12,5 bar" << "INA-1";
}

void TestTemplatePreviewScreens::screens()
{
    QFETCH(QString, screen);
    QFETCH(bool, dataLogger);
    openFixture(fixtureChannels(), dataLogger);
    show(screen);
    QCOMPARE(item("titleText")->property("text").toString(), QString(dataLogger ? "Wochenlauf" : "Kurztest"));
    QCOMPARE(value("created"), QStringLiteral("05.03.2024, 14:07"));
    QCOMPARE(value("comment"), QStringLiteral("Prüfstand 3, Wochenlauf"));
    QCOMPARE(value("storageRate"), dataLogger ? QStringLiteral("5 ms") : QStringLiteral("<hidden>"));
    QCOMPARE(value("storageTime"), dataLogger ? QStringLiteral("24 h") : QStringLiteral("<hidden>"));
    QCOMPARE(value("ringBuffer"), dataLogger ? QStringLiteral("Ein") : QStringLiteral("<hidden>"));
    QCOMPARE(value("autoRepeat"), dataLogger ? QStringLiteral("Aus") : QStringLiteral("<hidden>"));
    // QTEST compares with the named column of the current row, so these two need no QFETCH.
    QTEST(value("triggerLevel"), "triggerLine");
    QTEST(value("triggerChannel"), "channelLine");

    QQuickItem *list = item("previewChannels");
    QVERIFY(list);
    // The list may fill only once events are processed, so the count is polled. The delegates are
    // looked up after it has reached 5, as they need not exist earlier.
    QTRY_COMPARE(list->property("count").toInt(), 5);
    QQuickItem *first = item("previewChannel0");
    QVERIFY(first);
    QCOMPARE(qmlscreens::findItem(first, "descriptor")->property("text").toString(), QStringLiteral("INA-1"));
    QCOMPARE(qmlscreens::findItem(first, "name")->property("text").toString(), QStringLiteral("Pumpe links"));
    QCOMPARE(qmlscreens::findItem(first, "range")->property("text").toString(), QStringLiteral("400 bar"));
    QQuickItem *custom = item("previewChannel3");
    QVERIFY(custom);
    QCOMPARE(qmlscreens::findItem(custom, "range")->property("text").toString(), QStringLiteral("1000 Hub"));
    QVERIFY(!item("noChannels")->isVisible());
    // chopped(4) cuts ".qml" from the screen name, which gives each row a grab of its own.
    QVERIFY(qmlscreens::grab(list, QStringLiteral("template_preview_") + screen.chopped(4)));
}

void TestTemplatePreviewScreens::keysLeadOn_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("compared");
    const QString internal = "MenuFileManagerLoadTemplatePreviewDatalogger.qml";
    const QString usb = "MenuFileManagerUSBLoadTemplatePreviewStartStop.qml";
    QTest::newRow("F4 internal") << internal << int(KeypadsManager::KeyF4) << "MenuFIleManagerLoadTemplateAssignChannels.qml" << 1;
    QTest::newRow("F4 stick") << usb << int(KeypadsManager::KeyF4) << "MenuFileManagerUSBLoadTemplateAssignChannels.qml" << 1;
    QTest::newRow("F2 internal") << internal << int(KeypadsManager::KeyF2) << "MenuFileManagerInternalMemoryTemplates.qml" << 0;
    QTest::newRow("F2 stick") << usb << int(KeypadsManager::KeyF2) << "MenuFileManagerUSBTemplates.qml" << 0;
    QTest::newRow("F1") << internal << int(KeypadsManager::KeyF1) << "SwipeViewChannelsView.qml" << 0;
    // Touches: the back key and the confirm key of the frame.
    QTest::newRow("back key") << usb << -1 << "MenuFileManagerUSBTemplates.qml" << 0;
    // Negative codes stand for touches and cannot clash with the key codes used here: -1 taps the
    // back key, any other negative value the confirm key.
    QTest::newRow("confirm key") << internal << -2 << "MenuFIleManagerLoadTemplateAssignChannels.qml" << 1;
}

void TestTemplatePreviewScreens::keysLeadOn()
{
    QFETCH(QString, screen);
    QFETCH(int, code);
    QFETCH(QString, target);
    QFETCH(int, compared);
    openFixture(fixtureChannels(), screen.contains("Datalogger"));
    show(screen);
    m_matcher->setProperty("compared", 0);
    if (code >= 0) {
        key(KeypadsManager::KeyCode(code));
    } else {
        QVERIFY(m_screen.tap(code == -1 ? "backKey" : "confirmKey"));
    }
    // The counter is read only after the target page has appeared, so a late key reaction cannot
    // be missed. Comparing for equality also catches a comparison that runs twice.
    QTRY_COMPARE(shown(), target);
    QCOMPARE(m_matcher->property("compared").toInt(), compared);
}

// A damaged template still opens: the usable channels are listed.
void TestTemplatePreviewScreens::damagedTemplateShowsItsUsableChannels()
{
    // Index 1 (INA-2) loses its maxRange and is expected to drop out without leaving a gap: 4 of 5
    // channels remain, and CAN-1 moves from row 2 to row 1.
    QJsonArray channels = fixtureChannels();
    QJsonObject broken = channels.at(1).toObject();
    broken.remove("maxRange");
    channels.replace(1, broken);
    openFixture(channels, false);
    show("MenuFileManagerLoadTemplatePreviewStartStop.qml");
    QTRY_COMPARE(item("previewChannels")->property("count").toInt(), 4);
    QCOMPARE(qmlscreens::findItem(item("previewChannel1"), "descriptor")->property("text").toString(), QStringLiteral("CAN-1"));

    // With an empty channel array the template still opens, and the noChannels item takes the
    // place of the rows.
    openFixture(QJsonArray(), false);
    show("MenuFileManagerLoadTemplatePreviewStartStop.qml");
    QTRY_VERIFY(item("noChannels")->isVisible());
    QVERIFY(qmlscreens::grab(item("previewChannels"), QStringLiteral("template_preview_no_channels")));
}

void TestTemplatePreviewScreens::stickRemovedLeavesTheUsbPreview()
{
    openFixture(fixtureChannels(), true);
    show("MenuFileManagerLoadTemplatePreviewDatalogger.qml");
    // Invoking a signal by name emits it. The internal preview has to stay, since its template
    // does not come from the stick; the same signal then has to take the USB preview to the file
    // manager menu.
    QMetaObject::invokeMethod(m_stick, "usbRemoved");
    QCOMPARE(shown(), QStringLiteral("MenuFileManagerLoadTemplatePreviewDatalogger.qml"));
    show("MenuFileManagerUSBLoadTemplatePreviewDatalogger.qml");
    QMetaObject::invokeMethod(m_stick, "usbRemoved");
    QTRY_COMPARE(shown(), QStringLiteral("MenuFileManager.qml"));
}

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    // Declared after the application, so the test with its screen is destroyed before it.
    TestTemplatePreviewScreens test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_templatepreviewscreens.moc"
