// The channel assignment screens in a real QML engine against the real template channel manager
// and a channel list of their own, and the start-up question about the last setup, driven by
// touches and the instrument's keys. Grabs go to build/screens/.
#include "../channels/ChannelFixtures.h"
#include "QmlScreenSupport.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/KeypadsManager.h"
#include "app/QtApplicationManager.h"
#include "channels/ChannelsManager.h"
#include "channels/SensorDeviceManager.h"
#include "platform/SystemCommandRunner.h"
#include "templates/TemplateChannel.h"
#include "templates/TemplateChannelManager.h"

#include <QQmlAbstractUrlInterceptor>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using managers::QtApplicationManager;
using managers::TemplateChannelList;
using managers::TemplateChannelManager;
using managers::TemplateChannelPtr;

namespace {

// The screens the assignment leads to stand for themselves by empty pages.
class Destinations : public QQmlAbstractUrlInterceptor
{
public:
    // Writes one empty page for each screen the tests can end on. The folder has to exist already
    // and to remain for as long as pages are loaded from it.
    explicit Destinations(const QString &folder)
        : m_folder(folder)
    {
        for (const char *name : {"SwipeViewChannelsView.qml", "MenuFileManagerInternalMemoryTemplates.qml",
                                 "MenuFileManagerUSBTemplates.qml"}) {
            QFile f(m_folder + "/" + name);
            if (f.open(QIODevice::WriteOnly))
                f.write("import QtQuick 2.15\nItem {}\n");
        }
    }
    // The engine asks here for the URLs it loads, and only the file name decides, so the directory
    // a screen is requested from does not matter. The redirected URL keeps that name.
    QUrl intercept(const QUrl &url, DataType) override
    {
        const QString name = url.fileName();
        // The screens under test must pass through unchanged:
        // MenuFIleManagerLoadTemplateAssignChannels.qml ends in Channels.qml and so misses the
        // suffix, while MenuFileManagerUSBTemplates.qml meets it and becomes an empty page.
        if (name == "SwipeViewChannelsView.qml" || name.endsWith("Templates.qml"))
            return QUrl::fromLocalFile(m_folder + "/" + name);
        return url;
    }

private:
    QString m_folder;
};

// Context objects that record calls instead of acting on them. methodPulls counts the method
// pulls, and answers keeps every restore value in order, so a second answer is noticed as well as
// a wrong one.
const qmlscreens::StandIn kStandIns[] = {
    {"measurementHandling", "property int methodPulls: 0;"
                            " function handleUpdateMeasurementConfigurationTemplate() { methodPulls++ }"},
    {"defaultTemplate", "property bool isOneChannelMatching: true; property var answers: [];"
                        " function loadPreviousConfiguration(restore) { answers.push(restore) }"},
};

// Range, quantity and unit are alike in every record, so the descriptor is what pairs a record
// with a channel. The name becomes the channel's description once the template is applied, which
// is how the tests recognise an applied record.
TemplateChannelPtr templateRecord(const QString &descriptor, const QString &colour, const QString &name)
{
    auto r = TemplateChannelPtr::create();
    r->setDescriptor(descriptor);
    r->setDescription(name);
    r->setMinRange(0.0);
    r->setMaxRange(100.0);
    r->setQuantity(2);
    r->setDefaultUnitType(0);
    r->setIoActive(true);
    r->setColor(colour);
    return r;
}

} // namespace

// The functions share one engine, window, channel list and manager, built once in initTestCase().
// init() puts back what a function may have changed, so each can also run alone.
class TestTemplateAssignScreen : public QObject
{
    Q_OBJECT

private slots:
    // The order counts: the engine must exist before it can take the interceptor and the context
    // objects, and both must be in place before the loader window brings in any page that needs
    // them.
    void initTestCase()
    {
        m_root.reset(new TestDeviceRoot);
        platform::SystemCommandRunner::instance().setBackendOverride(1);
        m_app = QtApplicationManager::fromObject();
        QCOMPARE(m_app->createEngine(), 0);
        m_destinations = new Destinations(m_standIns.path());
        m_app->engine()->setUrlInterceptor(m_destinations);
        m_keys = new KeypadsManager(m_app); // publishes "keyPads"
        m_sensors = new managers::SensorDeviceManager(m_app);
        m_manager = new TemplateChannelManager(m_app);
        m_manager->setTargets({m_sensors->channelsManager()});
        // The source is asked at comparison time and returns the current m_records, so a test
        // fills m_records first and then calls show().
        m_manager->setTemplateSource([this] { return m_records; });
        qmlscreens::publish(m_app->engine(), {{"templateChannelManager", m_manager}}, kStandIns,
                            int(std::size(kStandIns)));

        QString error;
        m_window = qmlscreens::createLoaderWindow(m_app->engine(), &error);
        QVERIFY2(m_window, qPrintable(error));
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_loader = qmlscreens::loaderOf(m_window);
        QVERIFY(m_loader);

        // The colours are noted beside the channels under the same index, because applying a
        // template may overwrite them and init() needs the first ones again.
        for (const char *name : {"INA-1", "INA-2", "INA-3"}) {
            auto *sensor = new SensorDevice(m_sensors);
            AbstractChannel *c = fixtures::makeChannel<ChannelAnalog>(sensor, name);
            m_sensors->channelsManager()->appendChannel(c);
            m_channels.append(c);
            m_colours.append(c->colour());
        }
    }

    // Every function starts on no screen, with the three channels in their first order, all
    // active and as they were connected, whatever a template applied before made of them.
    void init()
    {
        // The old screen is unloaded first, so that it is gone before the channels beneath it are
        // reset.
        m_loader->setProperty("source", QUrl());
        for (int i = 0; i < m_channels.size(); ++i) {
            AbstractChannel *c = m_channels.at(i);
            c->setIoEnabled(true);
            // A text such as "INA-1 live" appears in no template record, so a description like
            // "Druck hinten" can only come from applying one.
            c->setDescription(QStringLiteral("%1 live").arg(c->name()));
            c->setColour(m_colours.at(i));
        }
        // Both lists are set again because applying a template reorders the full list and changes
        // which channels are active.
        m_sensors->channelsManager()->setAllChannels(m_channels);
        m_sensors->channelsManager()->setActiveChannels(m_channels);
        m_app->engine()->rootContext()->contextProperty("measurementHandling").value<QObject *>()
            ->setProperty("methodPulls", 0);
    }

    void cleanupTestCase()
    {
        // The window goes before the interceptor, so no page is left that could still load through
        // it.
        delete m_window;
        // The engine outlives the test and does not own its interceptor.
        m_app->engine()->setUrlInterceptor(nullptr);
        delete m_destinations;
        platform::SystemCommandRunner::instance().setBackendOverride(0);
    }

    // Green, red and grey rows as the comparison left them; the box of a row switches its
    // channel; F4 applies the template, pulls the method and shows the channel views.
    void showAndApplyWithF4()
    {
        // No CAN-9 is connected, so this record stays without a partner: it takes up a row but
        // must add no channel when the template is applied.
        TemplateChannelPtr missing = templateRecord("CAN-9", "#00aa00", "Gone");
        missing->setSerialNumber("S/N 4711");
        m_records = {templateRecord("INA-2", "#ff0000", "Druck vorne"), missing,
                     templateRecord("INA-1", "#0000ff", "Druck hinten")};
        show("MenuFIleManagerLoadTemplateAssignChannels.qml");
        QVERIFY(m_manager->templateCompareScreenActive());
        QQuickItem *list = item("assignList");
        QVERIFY(list);
        // Three records and the connected INA-3, which no record names, make four rows: INA-2,
        // CAN-9, INA-1, INA-3.
        QTRY_COMPARE(list->property("count").toInt(), 4);
        QVERIFY(qmlscreens::grab(list, "template_assign_channels"));

        // The grey row of INA-3 switched on by its box, the first row switched off.
        tap(qmlscreens::findItem(item("assignRow3"), "ioBox"));
        // INA-3 is an extra channel, and those start switched off, so one tap turns it on.
        QVERIFY(m_manager->getTemplateChannel(3)->ioActive());
        tap(qmlscreens::findItem(item("assignRow0"), "ioBox"));
        QVERIFY(!m_manager->getTemplateChannel(0)->ioActive());
        // A tap on the row, not on its box, moves the selection, which the page's model holds.
        tap(item("assignRow1"));
        QCOMPARE(page()->property("model").value<QObject *>()->property("selectedChannel").toInt(), 1);

        key(KeypadsManager::KeyF4);
        QTRY_COMPARE(shown(), QStringLiteral("SwipeViewChannelsView.qml"));
        // The template's order leads and the unnamed channel follows: INA-2, INA-1, then INA-3,
        // with CAN-9 dropped.
        QCOMPARE(names(m_sensors->channelsManager()->allChannels()), (QStringList{"INA-2", "INA-1", "INA-3"}));
        // INA-2 was switched off in row 0 and INA-3 switched on in row 3, so INA-1 and INA-3
        // remain active.
        QCOMPARE(names(m_sensors->channelsManager()->activeChannels()), (QStringList{"INA-1", "INA-3"}));
        QCOMPARE(m_sensors->channelsManager()->allChannels().at(1)->description(), QString("Druck hinten"));
        // Exactly one pull is expected; init() has set the counter back to 0, so earlier functions
        // do not count.
        QCOMPARE(m_app->engine()->rootContext()->contextProperty("measurementHandling").value<QObject *>()
                     ->property("methodPulls").toInt(), 1);
        QVERIFY(!m_manager->templateCompareScreenActive());
    }

    // F1 and F2 (and the back key) leave without applying: the list is emptied, the USB screen
    // returns to the stick's template list.
    void leavingAppliesNothing_data()
    {
        // A code of -1 means that the screen's back key is tapped instead of sending an instrument
        // key.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("destination");
        QTest::newRow("F1") << "MenuFIleManagerLoadTemplateAssignChannels.qml" << int(KeypadsManager::KeyF1)
                            << "SwipeViewChannelsView.qml";
        QTest::newRow("F2 internal") << "MenuFIleManagerLoadTemplateAssignChannels.qml"
                                     << int(KeypadsManager::KeyF2) << "MenuFileManagerInternalMemoryTemplates.qml";
        QTest::newRow("F2 stick") << "MenuFileManagerUSBLoadTemplateAssignChannels.qml"
                                  << int(KeypadsManager::KeyF2) << "MenuFileManagerUSBTemplates.qml";
        QTest::newRow("back key") << "MenuFileManagerUSBLoadTemplateAssignChannels.qml" << -1
                                  << "MenuFileManagerUSBTemplates.qml";
    }
    void leavingAppliesNothing()
    {
        QFETCH(QString, screen);
        QFETCH(int, code);
        QFETCH(QString, destination);
        // A template applied before left INA-2 switched off.
        m_channels.at(1)->setIoEnabled(false);
        // The channel's own flag and the active list are separate states, so both are set to
        // describe the same situation.
        m_sensors->channelsManager()->setActiveChannels({m_channels.at(0), m_channels.at(2)});
        m_records = {templateRecord("INA-3", "#ff0000", "Nicht")};
        // The order is kept for the comparison at the end: applying the record would have moved
        // INA-3 to the front.
        const QStringList before = names(m_sensors->channelsManager()->allChannels());
        show(screen);
        // INA-3 and the other active channel.
        QCOMPARE(m_manager->templateChannelCount(), 2);
        if (code < 0)
            tap(item("backKey"));
        else
            key(KeypadsManager::KeyCode(code));
        QTRY_COMPARE(shown(), destination);
        QCOMPARE(m_manager->templateChannelCount(), 0);
        QCOMPARE(names(m_sensors->channelsManager()->allChannels()), before);
        QVERIFY(!m_manager->templateCompareScreenActive());
    }

    // The start-up question: F4 and the confirm key restore, every other way out declines, once;
    // F3 and the screenshot key stay.
    void startUpQuestion_data()
    {
        // The input is either a function key's name or the object name of an item to tap;
        // startUpQuestion() tells them apart by the capital F.
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("restore");
        QTest::newRow("F4") << "F4" << true;
        QTest::newRow("confirm key") << "confirmKey" << true;
        QTest::newRow("F1") << "F1" << false;
        QTest::newRow("F2") << "F2" << false;
        QTest::newRow("back key") << "backKey" << false;
        QTest::newRow("yellow key") << "channelViewsKey" << false;
    }
    void startUpQuestion()
    {
        QFETCH(QString, input);
        QFETCH(bool, restore);
        QObject *stand = m_app->engine()->rootContext()->contextProperty("defaultTemplate").value<QObject *>();
        stand->setProperty("answers", QVariantList());
        m_loader->setProperty("source", QUrl("qrc:/qml_src/Template/LoadedStandardTemplateAtStartUp.qml"));
        QTRY_COMPARE(m_loader->property("status").toInt(), 1);
        QVERIFY(item("questionText")->property("text").toString().contains("letzten Konfiguration"));
        // One picture is enough; the other rows show the same page.
        if (QTest::currentDataTag() == QByteArray("F4"))
            QVERIFY(qmlscreens::grab(page(), "startup_question"));
        // Neither key may answer or leave. An answer given here would also show up in the list
        // compared at the end.
        key(KeypadsManager::KeyF3);
        tap(item("screenshotKey"));
        QCOMPARE(shown(), QString("LoadedStandardTemplateAtStartUp.qml"));
        if (input.startsWith('F'))
            key(input == "F4" ? KeypadsManager::KeyF4 : input == "F1" ? KeypadsManager::KeyF1 : KeypadsManager::KeyF2);
        else
            tap(item(input));
        QTRY_COMPARE(shown(), QStringLiteral("SwipeViewChannelsView.qml"));
        // Comparing with a one-element list checks both the value and that it was given just once.
        QCOMPARE(stand->property("answers").toList(), QVariantList{restore});
    }

    // Leaving through the top drawer declines (the drawer discards the screen's changes).
    void startUpQuestionDiscarded()
    {
        QObject *stand = m_app->engine()->rootContext()->contextProperty("defaultTemplate").value<QObject *>();
        stand->setProperty("answers", QVariantList());
        m_loader->setProperty("source", QUrl("qrc:/qml_src/Template/LoadedStandardTemplateAtStartUp.qml"));
        QTRY_COMPARE(m_loader->property("status").toInt(), 1);
        // The second call must add nothing: the question has already been declined, and the list
        // may hold a single false.
        QMetaObject::invokeMethod(page(), "discardChanges");
        QMetaObject::invokeMethod(page(), "discardChanges");
        QCOMPARE(stand->property("answers").toList(), QVariantList{false});
    }

private:
    static QStringList names(const QVector<AbstractChannel *> &channels)
    {
        QStringList out;
        for (const AbstractChannel *c : channels)
            out << c->name();
        return out;
    }

    void show(const QString &screen)
    {
        // A Loader ignores a source equal to its present one, so emptying it first makes sure that
        // the screen is built anew, after the comparison below has filled the list.
        m_loader->setProperty("source", QUrl());
        // The preview compares when the user goes on.
        m_manager->handleCompareTemplateChannels();
        m_loader->setProperty("source", QUrl("qrc:/qml_src/Menu/FileManager/Template/" + screen));
        QTRY_COMPARE(m_loader->property("status").toInt(), 1); // Loader.Ready
    }
    QString shown() const { return m_loader->property("source").toUrl().fileName(); }
    // Looked up at each use, because the Loader replaces its item with every change of source; a
    // stored pointer would outlive its page.
    QQuickItem *page() const { return qvariant_cast<QQuickItem *>(m_loader->property("item")); }
    QQuickItem *item(const QString &name) const { return qmlscreens::findItem(page(), name); }

    // A failed check returns from this helper only, and the calling test function runs on to its
    // next step.
    void tap(QQuickItem *target) { QVERIFY(qmlscreens::tap(target)); }
    // Feeds the key in where messages arrive, so the path from the message to the screen is tested
    // too. The code travels as a single byte.
    void key(KeypadsManager::KeyCode code)
    {
        char message = char(code); // key message 44 as the co-processor sends it
        m_keys->handleKeyMessage(&message);
    }

    std::unique_ptr<TestDeviceRoot> m_root;
    QtApplicationManager *m_app = nullptr;
    KeypadsManager *m_keys = nullptr;
    managers::SensorDeviceManager *m_sensors = nullptr;
    TemplateChannelManager *m_manager = nullptr;
    // Read by the manager's template source at each comparison.
    TemplateChannelList m_records;
    QVector<AbstractChannel *> m_channels; // in their first order
    QStringList m_colours;
    QQuickWindow *m_window = nullptr;
    QObject *m_loader = nullptr;
    // Holds the stub pages and is removed with the test object, after cleanupTestCase() has
    // deleted the window.
    QTemporaryDir m_standIns;
    Destinations *m_destinations = nullptr;
};

// Written out instead of using QTEST_MAIN so that TestApp is the application object. It is created
// before the test object and therefore destroyed after it.
int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestTemplateAssignScreen test;
    const int result = QTest::qExec(&test, argc, argv);
    return result;
}

#include "tst_templateassignscreen.moc"
