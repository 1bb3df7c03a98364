// The shell screens in a real QML engine offscreen (Qt Quick Test, files in tests/app/qml). The
// objects built so far are the real ones; the others are small QML stand-ins with the names and
// values the screens read, which the tests set.
#include "QmlScreenSupport.h"
#include "TestDeviceRoot.h"
#include "channels/ChannelsManager.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsEditDataModel.h"
#include "app/ChannelsView.h"
#include "app/DataFiletring.h"
#include "app/InfoLineManager.h"
#include "app/KeypadsManager.h"
#include "app/PopUpManager.h"
#include "app/QmlEnumRegistration.h"
#include "app/ScreenShotManager.h"
#include "app/TouchDisplayTest.h"
#include "device/DeviceInformationHandle.h"
#include "inputs/AnalogAuxLibraryDataModel.h"
#include "inputs/CalculationChannelsChannelInputDataModel.h"
#include "inputs/VADCDataModel.h"
#include "measurement/MeasurementDataModel.h"
#include "storage/ImageLoader.h"
#include "storage/MediaDataDataModel.h"
#include "templates/TemplateChannelDataModel.h"
#include "templates/TemplateChannelManager.h"
#include "templates/TemplateChannelPreviewDataModel.h"
#include "templates/TemplateDataModel.h"
#include "inputs/VADCManager.h"
#include "device/PersistentSettings.h"
#include "platform/SystemCommandRunner.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQuickTest>

using managers::DeviceInformationHandle;
using managers::PersistentSettings;
using managers::PopUpManager;

namespace {
using qmlscreens::StandIn;

// What the screens read of objects that other work completes.
const StandIn kStandIns[] = {
    {"battery", "property int status: 4; property bool isBatteryCharging: false;"
                " property string batteryVoltage: '7,40'; property string batteryCurrent: '-312';"
                " property string temperature: '24'; property string voltageVBUS: '0,00';"
                " property string inputCurrent: '0'"},
    {"usbManager", "property bool usbConnected: false; signal usbRemoved()"},
    {"timeDateHandling", "property string date: '07.03.2026'; property string time: '09:05:04'"},
    {"systemStateManager",
     "property bool powerButtonOptionsEnabled: false; property bool touchEnableDisable: false;"
     " property bool displayEnableDisable: false; property bool noTouchDisplayImage: false;"
     " property bool autoPowerOff: false; property string idleTimeString: '00:10:00';"
     " property real progressUpdate: 0; property bool powerOffRebootOption: false;"
     " property int shutDownCalls: 0; function shutDownDeviceGUI() { shutDownCalls++ }"
     " signal loadShutDownScreenSignal()"},
    {"measurementHandling", "property int measurementState: 0; property bool onlineMode: false;"
                            " property string recordingTime: '00:00:12'; property int activeMeasurement: 0;"
                            " property bool configurationHeld: false; property int refusals: 0;"
                            " function refuseWhileHeld() { if (configurationHeld) refusals++; return configurationHeld }"},
    {"updateManager", "property bool updateFound: false; property bool updateProcessFlag: false"},
    {"defaultTemplate", "property bool isOneChannelMatching: false; property var answers: [];"
                        " function loadPreviousConfiguration(restore) { answers.push(restore) }"},
    {"languageUpdateList", "property string emptyString: ''; property string languageSelectedNameQString: 'Deutsch'"},
    {"backlightManager", "property int backlightBrightnessOption: 2"},
    {"wifiConnectivityHandling", "property bool wifiStickConnected: false"},
    {"channelsManager", "property int numberOfActiveChannels: 6"},
    {"frontPanel", "property bool isAUXAvailable: true; property string fpAPPSWVersion: '1.a.0';"
                   " property string fpBTLDSWVersion: '2.0.3'"},
    {"systemManager", "function getIpAdress() { return '192.168.10.20' }"},
    {"measurementLoadDataList", "property bool measurementIsLoading: false"},
    {"startUpManager", "property real progress: 0.4; signal loadMainScreen()"},
};

// What the tests need beyond the screens' objects.
class ShellTest : public QObject
{
    Q_OBJECT
public:
    // The parent has to be the QML engine: it deletes this object with itself, and freshKeys and
    // restoreKeys cast parent() back to reach the root context.
    ShellTest(const TestDeviceRoot &root, ScreenShotManager *shots, TouchDisplayTest *touch,
              VADCManager *vadc, QObject *parent)
        : QObject(parent), m_root(root), m_shots(shots), m_touch(touch), m_vadc(vadc)
    {
        // Keeps a copy of each record the converter manager sends, in order, so that QML can ask
        // for the number and the last one after a step.
        connect(vadc, &VADCManager::vadcChannelDescriptionChanged, this, [this](const QVariant &v) {
            m_converterRecords.append(v.value<VADCChannelDataItem>());
        });
    }

    // A converter channel of that input kind arrives on a slot (from 1), as the sensor layer
    // reports it; answers its id.
    Q_INVOKABLE QString converterArrives(int slot, int inputKind)
    {
        // A new id for each arrival makes a second channel on the same slot a different one. It
        // goes to QML as text and comes back the same way in converterGoes.
        const QUuid id = QUuid::createUuid();
        m_vadc->onNewChannelAvailable(slot, id, inputKind);
        return id.toString();
    }
    // The text must be the one converterArrives answered; anything that is no id becomes a null
    // QUuid.
    Q_INVOKABLE void converterGoes(const QString &id) { m_vadc->onChannelGone(QUuid(id)); }
    // How many records the converter configuration has sent to the sensor layer, and the last.
    Q_INVOKABLE int converterRecordsSent() const { return m_converterRecords.size(); }
    Q_INVOKABLE QVariantMap lastConverterRecord() const
    {
        // With nothing sent yet the map is empty, so QML reads each field as undefined instead of
        // reaching into an empty list.
        if (m_converterRecords.isEmpty())
            return {};
        const VADCChannelDataItem &r = m_converterRecords.last();
        // A map lets QML read the fields by name. The id is turned into text so that it compares
        // with the answer of converterArrives.
        return {{"channelDescriptor", r.channelDescriptor}, {"signalInput", r.signalInput},
                {"signalConfigured", r.signalConfigured}, {"unit", r.unit},
                {"minRange", r.minRange}, {"maxRange", r.maxRange}, {"enabled", r.enabled},
                {"customUnit", r.customUnit}, {"channelName", r.channelName},
                {"channelId", r.channelId.toString()}};
    }

    // The result the maintenance directory reads back.
    Q_INVOKABLE bool touchTestPassed() const { return m_touch->touchTestPassed(); }

    // The screenshot manager grabs the window the tests run in.
    Q_INVOKABLE void attachWindow(QQuickItem *item)
    {
        // A null item takes the window away again. An item not yet placed in a window answers null
        // as well, so call this only once the test's item is shown.
        m_shots->setWindow(item ? item->window() : nullptr);
        // Ends a lock-out left by an earlier screenshot; the manager is shared by the test files,
        // and the next request would be dropped otherwise.
        m_shots->enableScreenshot();
    }
    // Whether anything listens to that signal of the object ("onF4Pressed()"): the screens'
    // Connections count, as do C++ connections.
    Q_INVOKABLE bool listens(QObject *object, const QString &signal) const
    {
        // A null object gives no meta object, then index -1, and the answer is false.
        const QMetaObject *meta = object ? object->metaObject() : nullptr;
        // The signature needs its parentheses and argument types; normalizing only evens out
        // spacing and the like. An unknown signal gives -1 and so answers false, the same as one
        // nobody listens to: a misspelt name does not fail loudly.
        const int index = meta ? meta->indexOfSignal(QMetaObject::normalizedSignature(signal.toLatin1().constData())) : -1;
        // The check is protected: reached through a pointer to the member, as any subclass may.
        struct Access : QObject
        {
            // Named through Access, the protected member may be taken, but the pointer's type is
            // still that of a QObject member. It can therefore be called on any QObject without
            // casting the object to Access.
            static auto connected() { return &Access::isSignalConnected; }
        };
        // The index is tested first: it is negative whenever meta is null, so meta is not touched
        // then.
        return index >= 0 && (object->*Access::connected())(meta->method(index));
    }
    // A fresh key object as "keyPads" of the screens, which only they listen to; restoreKeys puts
    // the first back.
    Q_INVOKABLE QObject *freshKeys()
    {
        // The parent given in the constructor; see there.
        auto *engine = qobject_cast<QQmlEngine *>(parent());
        // Only the first call stores the object. Two calls without a restore between them would
        // otherwise keep the first fresh object as the one to go back to.
        if (!m_keys)
            m_keys = engine->rootContext()->contextProperty(QStringLiteral("keyPads")).value<QObject *>();
        // Owned by this object and not deleted when replaced, so a screen that still refers to an
        // earlier one does not meet a deleted object.
        auto *keys = new KeypadsManager(this);
        // Bindings that read keyPads follow to the new object, so the screens' connections move
        // with it and what listens() finds on it comes from them.
        engine->rootContext()->setContextProperty(QStringLiteral("keyPads"), keys);
        return keys;
    }
    Q_INVOKABLE void restoreKeys()
    {
        // Does nothing if freshKeys was not called. m_keys is kept, so restoring twice is no harm.
        if (m_keys)
            qobject_cast<QQmlEngine *>(parent())->rootContext()->setContextProperty(QStringLiteral("keyPads"), m_keys);
    }
    // Saves the window as build/screens/<name>.png.
    Q_INVOKABLE bool grab(QQuickItem *item, const QString &name) const
    {
        return qmlscreens::grab(item, name);
    }
    Q_INVOKABLE QStringList mediaFiles() const
    {
        // Hidden files are left out here, and the list is sorted by name so that QML can compare
        // it directly.
        return QDir(m_root.path(QStringLiteral("/mnt/mntuser/data/Media"))).entryList(QDir::Files, QDir::Name);
    }
    Q_INVOKABLE QString storedSetting(const QString &group, const QString &key) const
    {
        // Reads the file anew at each call, so a setting counts once it is written to disk, not
        // when it is merely changed in memory.
        const QJsonObject top = QJsonDocument::fromJson(
            m_root.readFile(QStringLiteral("/mnt/mntuser/config/PersistentSettings.json"))).object();
        // A missing file, group or key gives an empty string, and so does a value not stored as
        // text: a JSON number 3 reads as empty here.
        return top.value(group).toObject().value(key).toString();
    }
    // Shows a pop-up of that kind (2 in progress .. 5 error).
    Q_INVOKABLE void popUp(const QString &message, int type, bool confirmation) const
    {
        // Module and code are the same for each pop-up shown this way; message, kind and
        // confirmation are what a test can vary.
        PopUpManager::getInstance()->handleAddNewPopUpMessage(
            message, managers::MessageType(type), confirmation, managers::ModuleStorage, 9);
    }
    Q_INVOKABLE void clearPopUps() const
    {
        PopUpManager *p = PopUpManager::getInstance();
        // Closing one message can bring up the next that waits, so this goes on until none is
        // shown. The limit of 64 ends the loop if a message cannot be closed.
        for (int i = 0; i < 64 && p->showMessage(); ++i)
            p->closePopUpMessage();
    }

private:
    // The root and the managers belong to Setup or are its children; this object only refers to
    // them and goes with its engine.
    const TestDeviceRoot &m_root;
    ScreenShotManager *m_shots;
    TouchDisplayTest *m_touch;
    VADCManager *m_vadc;
    // Grows as long as this object lives and is not emptied between test functions, so a test
    // should compare the number before and after its step.
    QVector<VADCChannelDataItem> m_converterRecords;
    // The keyPads object of the start, null until the first freshKeys.
    QObject *m_keys = nullptr;
};

// Qt Quick Test calls these slots by their names through the meta object, so a renamed slot would
// simply not run. applicationAvailable comes once before any engine, qmlEngineAvailable once for
// each QML test file with an engine of its own, cleanupTestCase at the end. The managers made in
// the first are therefore shared by the test files, and their state carries over from one to the
// next.
class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        platform::SystemCommandRunner::instance().setBackendOverride(1);
        // Has to be there before PersistentSettings::init() below; an empty object lets the run
        // begin without stored values.
        m_root.writeFile(QStringLiteral("/mnt/mntuser/config/PersistentSettings.json"), "{}");
        // The two pictures are copied to the device path of the program's folder within the root.
        for (const char *picture : {"testimage1.png", "testimage2.png"})
            m_root.installData(QStringLiteral("ProductionTest/") + QLatin1String(picture),
                               QStringLiteral("/opt/QOVII_Linux_App/bin/ProductionTest/") + QLatin1String(picture));
        DeviceInformationHandle *info = DeviceInformationHandle::getInstance();
        PersistentSettings::getInstance()->init();
        // Set after init(), so these values stand for the tests whatever init() brings in. The QML
        // tests can then compare what a screen shows with fixed texts.
        info->setDeviceInformation_ProductName(QStringLiteral("QOVII 5060"));
        info->setDeviceInformation_Serial(QStringLiteral("21040815"));
        info->setDeviceInformation_Manufacturer(QStringLiteral("Werk Nord"));
        info->setDeviceInformation_ProductionDate(QStringLiteral("12.04.2025"));
        info->setDeviceInformation_CalibrationDate(QStringLiteral("03.02.2026"));
        info->setDeviceInformation_FwVersion(QStringLiteral("25.21.00"));
        info->setDeviceInformation_HwVersion(QStringLiteral("B2"));
        // The types have to be registered before a QML file that imports them is loaded. The
        // registration holds for the process, so once is enough for the engines that follow.
        QmlEnumRegistration::registerAll();
        VADCDataModel::registerQmlType();
        // The models of the pages whose keys are checked.
        AnalogAuxLibraryDataModel::registerQmlType();
        CalculationChannelsChannelInputDataModel::registerQmlType();
        managers::MeasurementDataModel::registerQmlType();
        managers::MediaDataDataModel::registerQmlType();
        ImageLoader::registerQmlType();
        managers::TemplateDataModel::registerQmlType();
        managers::TemplateChannelDataModel::registerQmlType();
        managers::TemplateChannelPreviewDataModel::registerQmlType();
        // Kept in a typed member as well, because ShellTest calls its slots directly and not
        // through the list.
        m_vadc = new VADCManager(this);
        // Each pair is the name the screens use and the object behind it. m_touch is assigned
        // inside the list, so it is set by the time qmlEngineAvailable hands it to ShellTest.
        m_objects = {
            {"vadcManager", m_vadc},
            {"deviceInformationHandle", info},
            {"popUpManager", PopUpManager::getInstance()},
            {"keyPads", new KeypadsManager(this)},
            {"touchDisplayTest", m_touch = new TouchDisplayTest(this)},
            {"displayFiltering", new DataFiletring(this)},
            {"channelsView", new ChannelsView(this)},
            {"infoLineManager", new InfoLineManager(this)},
        };
        // Has no window yet; a QML test gives it one through attachWindow.
        m_shots = new ScreenShotManager(this);
        // The fixed time makes the file name predictable for the QML tests.
        m_shots->setClock([] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5, 4)); });
        connect(m_shots, &ScreenShotManager::signalPopUpMessage, PopUpManager::getInstance(),
                &PopUpManager::handleAddNewPopUpMessage);
        // Appended before the first engine exists, so publish() passes it on with the others.
        m_objects.append({"screenShot", m_shots});
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The channel editor and the channel views are built for real here: a screen the hold
        // refuses must be one that would load.
        ChannelsEditDataModel::registerQmlType();
        ChannelsDataModel::registerQmlType();
        qmlscreens::publish(engine, m_objects, kStandIns, int(std::size(kStandIns)));
        QQmlContext *context = engine->rootContext();
        // One for each engine, owned by it, while the managers behind it stay the same.
        context->setContextProperty(QStringLiteral("shellTest"), new ShellTest(m_root, m_shots, m_touch, m_vadc, engine));
    }

    void cleanupTestCase()
    {
        // The runner is one instance for the process, so the override is taken back at the end of
        // the run.
        platform::SystemCommandRunner::instance().setBackendOverride(0);
    }

private:
    TestDeviceRoot m_root;
    // The names are string literals and outlive the list; the objects are not owned by it.
    QList<QPair<const char *, QObject *>> m_objects;
    ScreenShotManager *m_shots = nullptr;
    TouchDisplayTest *m_touch = nullptr;
    VADCManager *m_vadc = nullptr;
};
} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application object is made, since the input method is chosen from
    // this variable at that time.
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    // The live chart of the channel views needs a QApplication.
    QApplication app(argc, argv);
    // Declared after the application, so it is destroyed before it.
    Setup setup;
    // An application object exists already, so Qt Quick Test uses that one. The macro is a string
    // literal that the compiler joins with the path of the folder searched for the QML tests.
    return quick_test_main_with_setup(argc, argv, "shellscreens", QOVII_SOURCE_DIR "/tests/app/qml", &setup);
}

#include "tst_shellscreens.moc"
