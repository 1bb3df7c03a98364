#include "app/QtApplicationManager.h"

#include "app/BacklightManager.h"
#include "app/BatteryManager.h"
#include "app/FrontPannelManager.h"
#include "app/GuiManager.h"
#include "channels/ChannelsDataModel.h"
#include "channels/ChannelsEditDataModel.h"
#include "channels/SensorInformationDataModel.h"
#include "app/KeypadsManager.h"
#include "app/LanguageUpdateList.h"
#include "app/LanguageUpdateModel.h"
#include "app/MessageType.h"
#include "app/NetworkBearers.h"
#include "app/ModuleListCode.h"
#include "app/PopUpManager.h"
#include "app/StartUpManager.h"
#include "app/SystemStateManager.h"
#include "app/TimeDateSettings.h"
#include "app/CSVFormatSettings.h"
#include "app/DisplayEnergySettings.h"
#include "app/TestHolds.h"
#include "app/TestQmlHook.h"
#include "app/TouchDisplayTest.h"
#include "app/TouchMonitoring.h"
#include "app/ScreenShotManager.h"
#include "app/WiFiConnectivitySettings.h"
#include "Util/Cbor/List.h"
#include "Util/Cbor/Obj.h"
#include "Util/Common/TimeUtils.h"
#include "channels/SensorDeviceManager.h"
#include "device/CM33PersistentSettings.h"
#include "device/Cm33Frame.h"
#include "device/DeviceInformationHandle.h"
#include "device/OpenAMPManager.h"
#include "device/PersistentSettings.h"
#include "device/SystemManager.h"
#include "inputs/AnalogAuxLibraryDataList.h"
#include "inputs/CalculationChannels.h"
#include "inputs/CalculationChannelsChannelInputDataModel.h"
#include "inputs/VADCDataModel.h"
#include "inputs/AnalogAuxLibraryDataModel.h"
#include "inputs/VADCManager.h"
#include "Util/Common/FileCalls.h"
#include "Util/Common/FileUtils.h"
#include "maintenance/MaintenanceFolder.h"
#include "maintenance/MiddlewareObjectDirectory.h"
#include "maintenance/WebSocketServet.h"
#include "measurement/MeasurementLoadDataList.h"
#include "measurement/MeasurementManager.h"
#include "measurement/MeasurementDataLoggerTriggerDataModel.h"
#include "measurement/MeasurementSettings.h"
#include "measurement/MeasurementWriter.h"
#include "pclink/LumitabConnectionManager.h"
#include "pclink/WifiManager.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"
#include "storage/HandleMoveFilesToUSB.h"
#include "storage/ImageLoader.h"
#include "storage/InternalStorageFileManger.h"
#include "storage/MediaDataDataModel.h"
#include "measurement/MeasurementDataModel.h"
#include "measurement/MeasurementLoadDataModel.h"
#include "storage/MountPartitionManager.h"
#include "storage/UdevManager.h"
#include "storage/UpdateManager.h"
#include "storage/UsbFileManager.h"
#include "storage/UsbManager.h"
#include "templates/DefaultTemplate.h"
#include "templates/HandleOpenTemplate.h"
#include "templates/HandleSaveTemplate.h"
#include "templates/TemplateChannelDataModel.h"
#include "templates/TemplateChannelManager.h"
#include "remoteview/VncManager.h"
#include "templates/TemplateChannelPreviewDataModel.h"
#include "templates/TemplateDataModel.h"


#include <QDir>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

namespace managers {

namespace {

// The file the start makes to see whether a folder takes files.
const char kWriteProbe[] = ".write-probe";

// QOVII_TRACE=1 makes the program report its start-up, frame dispatch and the flush of its end
// on standard output, for the end-to-end tests.
bool traceEnabled()
{
    static const bool enabled = qEnvironmentVariableIntValue("QOVII_TRACE") != 0;
    return enabled;
}

std::function<void(const QString &)> &traceSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}

// Whether anyone reads the reports; the per-frame reports are only formatted when so.
bool g_traceSinkSet = false;
inline bool tracing()
{
    return g_traceSinkSet || traceEnabled();
}

void trace(const QString &text)
{
    if (traceSink())
        traceSink()(text);
    if (!traceEnabled())
        return;
    std::fputs(("trace: " + text + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The report of one frame, as often as frames come: formatted without the heap and left in
// standard output's buffer, which the dispatch flushes once per turn (under the sanitizers each
// allocation records its stack, and a write per frame cost more than handling the frame).
void traceFrame(int methodID, const char *outcome)
{
    if (traceSink())
        traceSink()(QStringLiteral("frame %1 %2").arg(methodID).arg(QLatin1String(outcome)));
    if (traceEnabled())
        std::fprintf(stdout, "trace: frame %d %s\n", methodID, outcome);
}

void flushFrameTraces()
{
    if (traceEnabled())
        std::fflush(stdout);
}

// The names the start-up publishes to QML, in the order of the start-up.
const char *const PublishedNames[] = {
    "deviceInformationHandle", "startUpManager", "languageUpdateList", "popUpManager",
    "channelsManager", "keyPads", "chartViewHandling", "unitsHandling", "displayEnergyHandling",
    "timeDateHandling", "keyboardHandling", "csvFormatHandling", "wifiConnectivityHandling",
    "measurementHandling", "dataLogger", "screenShot", "analogUser", "analogAuxManager",
    "channelsView", "measurementLoadDataList", "measurementLoadPreview", "infoLineManager",
    "vadcManager", "calculationChannels", "displayFiltering", "systemManager", "battery",
    "frontPanel", "backlightManager", "internalStorageManager", "measurementFileManager",
    "templateFileManager", "mediaDataFileManager", "usbFileManager", "usbMeasurementFileManager",
    "usbTemplateFileManager", "usbMediaDataFileManager", "measurementToCsvHandler",
    "analogAuxLibraryDataList", "updateManager", "usbManager", "systemStateManager",
    "touchDisplayTest", "handleOpenTemplate", "handleSaveTemplate", "templateChannelManager",
    "defaultTemplate"};

// The four connections of a worker object and its thread: the worker goes with the
// application, the thread quits with the worker and deletes itself when finished.
void connectWorkerThread(QObject *app, QObject *worker, QThread *thread)
{
    QObject::connect(app, &QObject::destroyed, worker, &QObject::deleteLater);
    QObject::connect(worker, &QObject::destroyed, thread, &QThread::quit);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

// Whether a new file can be made in the folder: an empty one of a temporary's form (a cut leaves
// it to the start's removal of temporaries), removed at once.
bool takesFiles(const std::string &folder)
{
    const std::string probe = util::FileUtils::temporaryName(folder + "/" + kWriteProbe);
    const int fd = util::FileCalls::open(AT_FDCWD, probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    util::FileCalls::close(fd);
    util::FileCalls::unlink(AT_FDCWD, probe);
    return true;
}

// The program runs on when the device root cannot take its files, but keeps no settings, logs
// no messages and (simulated) offers no control socket: one line on standard error says so.
void warnIfDeviceRootUnwritable()
{
    struct Place
    {
        const char *folder;
        const char *loss;
        bool durable;
    };
    const Place places[] = {
        {"/mnt/mntuser/config", "settings are not saved", true},
        {"/mnt/mntuser/MessageLog", "messages are not logged", true},
        {"/opt/QOVII_Linux_App/maintenance", "no maintenance folder", true},
        {"/run", "no co-processor control socket", false},
    };
    const bool simulated = platform::SystemCommandRunner::instance().isSimulated();
    QStringList folders;
    QStringList losses;
    int checked = 0;
    for (const Place &place : places) {
        if (!simulated && std::strcmp(place.folder, "/run") == 0)
            continue;
        ++checked;
        const QString folder = platform::devicePath(QString::fromLatin1(place.folder));
        const std::string path = QFile::encodeName(folder).toStdString();
        // The first to make a folder of stored data makes it durably: a later maker finds it
        // and syncs nothing, and a cut would take it with the settings written into it. The
        // control socket's folder holds nothing a cut could lose (a tmpfs on the instrument).
        const bool made = place.durable ? util::FileUtils::makeFolderDurably(path) : QDir().mkpath(folder);
        if (made && takesFiles(path))
            continue;
        folders << folder;
        losses << QString::fromLatin1(place.loss);
    }
    if (folders.isEmpty())
        return;
    const QString where = folders.size() == checked && !platform::deviceRoot().isEmpty()
        ? QStringLiteral("the device root ") + platform::deviceRoot()
        : folders.join(QStringLiteral(", "));
    const QString line = QStringLiteral("QOVII_Linux_App: cannot write to %1: %2\n")
                             .arg(where, losses.join(QStringLiteral(", ")));
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

// The temporaries a write cut short (a power cut, a killed program) left in the program's own
// folders: the maintenance client's, the settings, the message log (and the start's look whether
// it takes files), the co-processor's block and the access point's configuration. Those of the
// stored files go with the storages' repair. At start nothing writes there yet.
void QtApplicationManager::removeStaleTemporariesAtStart()
{
    using util::FileUtils::removeStaleTemporaries;
    removeStaleTemporaries(maintenance::maintenanceFolder(), {}, true);
    removeStaleTemporaries(platform::devicePath(std::string("/mnt/mntuser/config")), {}, true);
    const QFileInfo log(PopUpManager::logFilePath());
    const std::string logName = QFile::encodeName(log.fileName()).toStdString();
    removeStaleTemporaries(QFile::encodeName(log.path()).toStdString(), [&logName](const std::string &file) {
        return file == logName || file == kWriteProbe;
    });
    const QFileInfo block(CM33PersistentSettings::filePath());
    const std::string blockName = QFile::encodeName(block.fileName()).toStdString();
    const std::string blockFolder = QFile::encodeName(block.path()).toStdString();
    removeStaleTemporaries(blockFolder, [&blockName](const std::string &file) { return file == blockName; });
    // Earlier versions wrote the block through one fixed name.
    const std::string earlierTemporary = blockName + ".tmp";
    util::FileUtils::removeFiles(blockFolder, [&earlierTemporary](const std::string &name) { return name == earlierTemporary; });
    const QFileInfo accessPoint(WifiManager::configurationPath());
    const std::string accessPointName = QFile::encodeName(accessPoint.fileName()).toStdString();
    removeStaleTemporaries(QFile::encodeName(accessPoint.path()).toStdString(),
                           [&accessPointName](const std::string &file) { return file == accessPointName; });
}

QtApplicationManager::QtApplicationManager(int &argc, char **argv)
    : QApplication(argc, argv)
{
    qRegisterMetaType<uint64_t>("uint64_t");
    qRegisterMetaType<managers::MessageType>("managers::MessageType");
    qRegisterMetaType<managers::ModuleListCode>("managers::ModuleListCode");
    VADCDataModel::registerQmlType();
    TemplateChannelDataModel::registerQmlType();
    for (const char *name : {"QT_IM_MODULE", "QT_VIRTUALKEYBOARD_LAYOUT_PATH", "QT_LOGGING_RULES"})
        trace(QStringLiteral("env %1=%2").arg(QLatin1String(name), qEnvironmentVariable(name)));
    TemplateDataModel::registerQmlType();
    TemplateChannelPreviewDataModel::registerQmlType();
}

QtApplicationManager::~QtApplicationManager() = default;

void QtApplicationManager::setTraceSink(std::function<void(const QString &)> sink)
{
    traceSink() = std::move(sink);
    g_traceSinkSet = bool(traceSink());
}

void QtApplicationManager::traceReport(const QString &text)
{
    trace(text);
}

QtApplicationManager *QtApplicationManager::fromObject(QObject *object)
{
    for (QObject *o = object; o; o = o->parent()) {
        if (auto *app = qobject_cast<QtApplicationManager *>(o))
            return app;
    }
    return qobject_cast<QtApplicationManager *>(QCoreApplication::instance());
}

QString QtApplicationManager::chooseSceneGraphBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")
        && qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE")) {
        // The format Qt Quick asks for.
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setDepthBufferSize(24);
        format.setStencilBufferSize(8);
        QOpenGLContext context;
        context.setFormat(format);
        QOffscreenSurface surface;
        surface.setFormat(format);
        surface.create();
        const bool works = context.create() && surface.isValid() && context.makeCurrent(&surface);
        if (works) {
            context.doneCurrent();
        } else {
            // Said, since the remote view then has nothing to serve.
            std::fputs("QOVII_Linux_App: no OpenGL context here, the scene graph draws in software\n", stderr);
            std::fflush(stderr);
            QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        }
    }
    const QString backend = QQuickWindow::sceneGraphBackend();
    if (!backend.isEmpty())
        return backend;
    // Qt Quick reads the variable itself; the setter above never saw it.
    const QString fromEnvironment = qEnvironmentVariable("QT_QUICK_BACKEND", qEnvironmentVariable("QMLSCENE_DEVICE"));
    return fromEnvironment.isEmpty() ? QStringLiteral("opengl") : fromEnvironment;
}

int QtApplicationManager::createEngine()
{
    trace(QStringLiteral("scene graph ") + chooseSceneGraphBackend());
    keepBearerPluginsUnloaded();
    m_engine = new QQmlApplicationEngine(this);
    m_engine->setObjectName(QStringLiteral("QOVII-GUI"));
    ChannelsDataModel::registerQmlType();
    ChannelsEditDataModel::registerQmlType();
    SensorInformationDataModel::registerQmlType();
    LanguageUpdateModel::registerQmlType();
    MeasurementDataLoggerTriggerDataModel::registerQmlType();
    MediaDataDataModel::registerQmlType();
    MeasurementDataModel::registerQmlType();
    ImageLoader::registerQmlType();
    MeasurementLoadDataModel::registerQmlType();
    return 0;
}

int QtApplicationManager::loadQml(const QUrl &url)
{
    if (!m_engine)
        return -1;
    m_engine->load(url);
    return m_engine->rootObjects().isEmpty() ? -1 : 0;
}

QQuickWindow *QtApplicationManager::mainWindow() const
{
    if (!m_engine || m_engine->rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
}

int QtApplicationManager::execApplication()
{
    return exec();
}

void QtApplicationManager::setContextProperty(const QString &name, QObject *object)
{
    if (m_engine)
        m_engine->rootContext()->setContextProperty(name, object);
}

int QtApplicationManager::sendDataToCM33(int methodID, int size, const void *payload)
{
    OpenAMPManager *link = m_openAMPManager.load();
    const int result = link ? link->sendToCM33(methodID, size, payload) : -1;
    if (result < 0 && tracing())
        trace(QStringLiteral("frame %1 not sent: %2").arg(methodID).arg(result));
    return result;
}

void QtApplicationManager::sendPingToCM33()
{
}

int QtApplicationManager::runExitAction(int code)
{
    auto &runner = platform::SystemCommandRunner::instance();
    bool started = true;
    if (code == 1)
        started = runner.startDetached(QStringLiteral("/sbin/shutdown"),
                                       {QStringLiteral("-h"), QStringLiteral("now")});
    else if (code == 2)
        started = runner.startDetached(QStringLiteral("/sbin/reboot"), {});
    return started ? code : -1;
}

void QtApplicationManager::closeWindows()
{
    // The windows' render threads must end before the process's exit handlers destroy the
    // graphics libraries they are still using; the engine owns the windows.
    VncManager::removeAllWindows();
    delete m_engine;
    m_engine = nullptr;
}

void QtApplicationManager::startRemoteViewWhenAsked()
{
    if (qEnvironmentVariable("QOVII_REMOTE_VIEW") != QLatin1String("1"))
        return;
    connect(VncManager::instance(), &VncManager::windowServed, this, [](QWindow *, int port) {
        // The server reports a port it could not listen on as 0: say so, or nobody learns why no
        // viewer gets through.
        if (port == 0) {
            std::fprintf(stderr, "QOVII_Linux_App: remote view: port %d cannot be opened, the window is not served\n",
                         VncManager::port());
            std::fflush(stderr);
        }
        trace(QStringLiteral("remote view port %1").arg(port));
    });
    VncManager::setEnabled(true);
    QQuickWindow *window = mainWindow();
    if (window && !window->supportsOpenGL()) {
        // The software scene graph draws into memory: there is no OpenGL frame to serve.
        std::fputs("QOVII_Linux_App: remote view: no OpenGL, the window cannot be served\n", stderr);
        std::fflush(stderr);
        trace(QStringLiteral("remote view unavailable"));
    }
}

void QtApplicationManager::stopWorkerThreads()
{
    // The USB driver's threads hand telegrams to this thread: they end first.
    if (m_lumitabConnectionManager)
        m_lumitabConnectionManager->stopUsbDriver();
    // A move to the stick stops after its current file; what is left goes with the next one.
    if (m_moveFilesToUSB)
        m_moveFilesToUSB->stopMove();
    // A thread that has not begun its event loop yet still honours the quit.
    for (auto it = m_workerThreads.crbegin(); it != m_workerThreads.crend(); ++it) {
        QThread *thread = *it;
        if (!thread)
            continue;
        if (thread == m_webSocketServer) {
            // Its loop has no event loop to quit; a request it serves may be waiting for a call
            // on this thread, which is delivered while waiting.
            m_webSocketServer->stop();
            bool reported = false;
            while (!thread->wait(20)) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
                if (!reported)
                    trace(QStringLiteral("posted calls served while the maintenance server stops"));
                reported = true;
            }
            continue;
        }
        thread->quit();
        thread->wait();
    }
}

void QtApplicationManager::connectPopUps(QObject *sender)
{
    if (!sender || !m_popUpManager)
        return;
    connect(sender,
            SIGNAL(signalPopUpMessage(QString, managers::MessageType, bool, managers::ModuleListCode, int)),
            m_popUpManager,
            SLOT(handleAddNewPopUpMessage(QString, managers::MessageType, bool, managers::ModuleListCode, int)));
}

int QtApplicationManager::init()
{
    // E1
    m_mountPartitionManager = new MountPartitionManager(this);
    m_mountPartitionManager->MountUserPartition();
    warnIfDeviceRootUnwritable();

    // E2
    m_deviceInformation = DeviceInformationHandle::getInstance();
    m_deviceInformation->setParent(this);
    setContextProperty(QStringLiteral("deviceInformationHandle"), m_deviceInformation);
    // E3
    m_persistentSettings = PersistentSettings::getInstance();
    m_persistentSettings->setParent(this);
    m_persistentSettings->init();

    // E4
    m_startUpManager = new StartUpManager(this);
    setContextProperty(QStringLiteral("startUpManager"), m_startUpManager);
    setContextProperty(QStringLiteral("deviceInformationHandle"), m_deviceInformation);

    // E5
    connect(m_startUpManager, &StartUpManager::loadPreGUIClasses, this,
            &QtApplicationManager::initApplicationClassesPreGui);
    connect(m_startUpManager, &StartUpManager::loadPostGUIClasses, this,
            &QtApplicationManager::initApplicationClassesPostGui);
    connect(this, &QtApplicationManager::startUpManagerQuit, m_startUpManager, &QObject::deleteLater);
    connect(m_startUpManager, &QObject::destroyed, this, [this] { m_startUpManager = nullptr; });
    if (tracing())
        connect(m_startUpManager, &StartUpManager::loadMainScreen, this, &QtApplicationManager::traceMainScreenShown);

    // E6
    m_languageUpdateList = LanguageUpdateList::getInstance();
    m_languageUpdateList->setParent(this);
    setContextProperty(QStringLiteral("languageUpdateList"), m_languageUpdateList);
    trace(QStringLiteral("early initialisation done"));
    return 0;
}

void QtApplicationManager::initApplicationClassesPreGui()
{
    // A1
    m_popUpManager = PopUpManager::getInstance();
    setContextProperty(QStringLiteral("popUpManager"), m_popUpManager);
    connectPopUps(m_languageUpdateList);

    // A2
    m_touchMonitoring = new TouchMonitoring(this);
    installEventFilter(m_touchMonitoring);

    // A3
    m_cm33PersistentSettings = new CM33PersistentSettings(this);

    // A4
    m_sensorDeviceManager = new SensorDeviceManager(this);
    connect(m_persistentSettings, &PersistentSettings::activeConditioningParamChanged,
            m_sensorDeviceManager, &SensorDeviceManager::analogActiveConditioningParametersUpdated);

    // A5
    m_keypadsManager = new KeypadsManager(this);
    connectPopUps(m_keypadsManager);
    // A release the link already took is handled before the long press is decided.
    m_keypadsManager->setPendingFramesDispatch([this] { recivedFramesFromCM33(); });

    // A6
    m_systemManager = SystemManager::getInstance();
    connect(m_systemManager, &SystemManager::operatingModeChanged, m_keypadsManager,
            &KeypadsManager::systemOperationMode);

    // A7
    m_guiManager = new GuiManager(this);
    MeasurementSettings *measurementSettings = m_guiManager->measurementHandling();
    connect(m_sensorDeviceManager, &SensorDeviceManager::sendActiveChannelNumber,
            measurementSettings, &MeasurementSettings::activeChannelChanged);
    connect(m_sensorDeviceManager, &SensorDeviceManager::removeSensor, measurementSettings,
            &MeasurementSettings::channelRemoved);
    connect(m_sensorDeviceManager, &SensorDeviceManager::onAddingNewChannel,
            measurementSettings, &MeasurementSettings::addingNewChannel);

    // A8
    m_systemManager->setParent(this);
    setContextProperty(QStringLiteral("systemManager"), m_systemManager);

    // A9
    m_batteryManager = new BatteryManager(this);

    // A10
    m_frontPannelManager = new FrontPannelManager(this);
    setContextProperty(QStringLiteral("frontPanel"), m_frontPannelManager);
    connectPopUps(m_frontPannelManager);
    connect(m_popUpManager, &PopUpManager::onPopuMessageConfirmed, m_frontPannelManager,
            &FrontPannelManager::popUpMessageConfirmed);
    connect(m_frontPannelManager, &FrontPannelManager::canSensorRunning, m_sensorDeviceManager,
            &SensorDeviceManager::resetCalculationChannelsTime);

    // A11
    connectPopUps(m_batteryManager);

    // A12
    if (m_guiManager->screenShot())
        connectPopUps(m_guiManager->screenShot());
    if (m_guiManager->measurementHandling())
        connectPopUps(m_guiManager->measurementHandling());
    if (m_guiManager->wifiConnectivityHandling())
        connectPopUps(m_guiManager->wifiConnectivityHandling()->wifiManager());

    // A13
    m_backlightManager = new BacklightManager(this);
    connect(m_persistentSettings, &PersistentSettings::backlightEnabled, m_backlightManager,
            &BacklightManager::handleBacklightEnabled);
    connect(m_touchMonitoring, &TouchMonitoring::touchScreenEvent, m_backlightManager,
            &BacklightManager::touchEvent);

    // A14: before anything lists or writes the stored files, the settings or the maintenance
    // folder, what the last run left half written goes.
    QtApplicationManager::removeStaleTemporariesAtStart();
    m_internalStorage = InternalStorageFileManger::getInstance();
    m_internalStorage->setParent(this);
    setContextProperty(QStringLiteral("internalStorageManager"), m_internalStorage);
    m_internalStorage->exposeToQML();

    // A15
    m_usbFileManager = UsbFileManager::getInstance();
    m_usbFileManager->setParent(this);
    setContextProperty(QStringLiteral("usbFileManager"), m_usbFileManager);
    connectPopUps(m_usbFileManager);

    // A16
    m_analogAuxLibraryDataList = new AnalogAuxLibraryDataList(this);
    setContextProperty(QStringLiteral("analogAuxLibraryDataList"), m_analogAuxLibraryDataList);
    connectPopUps(m_analogAuxLibraryDataList);

    // A17: the AUX library's list model; the language list's registers with its class.
    AnalogAuxLibraryDataModel::registerQmlType();

    // A18
    m_updateManager = UpdateManager::getInstance();
    m_updateManager->setParent(this);
    setContextProperty(QStringLiteral("updateManager"), m_updateManager);
    m_updateManager->initialize();

    // A19
    m_usbManager = UsbManager::getInstance();
    m_usbManager->setParent(this);
    setContextProperty(QStringLiteral("usbManager"), m_usbManager);
    connectPopUps(m_usbManager);
    // A damaged AUX library on the stick leads to the question whether to format the stick;
    // only the question's confirmation formats it.
    connect(m_analogAuxLibraryDataList, &AnalogAuxLibraryDataList::libraryDamaged, m_usbManager,
            &UsbManager::offerFormat);
    connect(m_usbManager, &UsbManager::signalPopUpQuestion, m_popUpManager,
            &PopUpManager::handleAddNewQuestion);
    connect(m_usbManager, &UsbManager::signalWithdrawQuestion, m_popUpManager,
            &PopUpManager::withdrawQuestion);
    connect(m_popUpManager, &PopUpManager::onPopuMessageConfirmed, m_usbManager,
            &UsbManager::handleFormatUSB);
    connect(m_usbManager, &UsbManager::usbConnection, m_analogAuxLibraryDataList,
            &AnalogAuxLibraryDataList::setIsUsbConnected);
    // An update reading its archive from the stick ends when the stick goes.
    connect(m_usbManager, &UsbManager::usbRemoved, m_updateManager, &UpdateManager::handleUsbRemoved);

    // A20
    m_udevManager = UdevManager::getInstance();
    m_udevManager->initialize();
    m_udevManager->start();

    // A21
    connectPopUps(m_updateManager);

    // A22
    m_measurementManager = new MeasurementManager();
    m_measurementManager->setMeasurementSettings(measurementSettings);
    m_measurementManager->setChannelsManager(m_sensorDeviceManager->channelsManager());

    // A23
    auto *measurementThread = new QThread();
    measurementThread->setObjectName(QStringLiteral("Measurement Manager Thread"));
    m_measurementManager->moveToThread(measurementThread);
    connectWorkerThread(this, m_measurementManager, measurementThread);
    connect(measurementThread, &QThread::started, m_measurementManager,
            &MeasurementManager::initialize);

    // A24
    connect(m_measurementManager, &MeasurementManager::populateInternalStorage, m_internalStorage,
            &InternalStorageFileManger::addNewMeasurement);
    connect(m_measurementManager, &MeasurementManager::populateUsbStorage, m_usbFileManager,
            &UsbFileManager::addNewMeasurement);
    connectPopUps(m_measurementManager);

    // A25
    m_moveFilesToUSB = HandleMoveFilesToUSB::getInstance();
    connect(m_measurementManager, &MeasurementManager::measurementOnGoingStatus, m_moveFilesToUSB,
            &HandleMoveFilesToUSB::setMeasurementRunning);
    connectPopUps(m_moveFilesToUSB);

    // A26
    m_systemStateManager = new SystemStateManager(this);
    connect(m_batteryManager, &BatteryManager::signalShutDownDevice, m_systemStateManager,
            &SystemStateManager::forceShutDownDevice);
    connectPopUps(m_systemStateManager);
    connect(m_systemStateManager, &SystemStateManager::exitApplication, this,
            &QCoreApplication::exit, Qt::QueuedConnection);
    // Test hook: the GUI thread holds with the exit posted, so that what the test releases
    // meanwhile comes in the exit's turn of the event loop.
    connect(m_systemStateManager, &SystemStateManager::exitApplication, this,
            [] { testholds::holdHere("end"); });

    // A27
    SystemStateManager *state = m_systemStateManager;
    KeypadsManager *keys = m_keypadsManager;
    connect(state, &SystemStateManager::displayEnableDisableOption, keys, &KeypadsManager::setDisplayEnableDisable);
    connect(state, &SystemStateManager::touchEnableDisableOption, keys, &KeypadsManager::setTouchEnableDisable);
    connect(state, &SystemStateManager::powerButtonOptionsVisibility, keys, &KeypadsManager::setPowerButtonOptionsVisibility);
    connect(keys, &KeypadsManager::displayEnableDisableOption, state, &SystemStateManager::setDisplayEnableDisable);
    connect(keys, &KeypadsManager::touchEnableDisableOption, state, &SystemStateManager::setTouchEnableDisable);
    connect(keys, &KeypadsManager::powerButtonOptionsVisibility, state, &SystemStateManager::setPowerButtonOptionsEnabled);
    connect(keys, &KeypadsManager::shutDownDeviceHardwareButton, state, &SystemStateManager::shutDownDevice);
    connect(m_persistentSettings, &PersistentSettings::idleTimePowerOffOptionChanged, state, &SystemStateManager::setAutoPowerOff);
    connect(m_persistentSettings, &PersistentSettings::idleTimePowerOffTimeChanged, state, &SystemStateManager::setIdleTime);
    connect(m_updateManager, &UpdateManager::emitRestartApp, state, &SystemStateManager::restartDevice);
    connect(keys, &KeypadsManager::pwrButtonOption, state, &SystemStateManager::hardwarePressPowerButton);
    connect(m_updateManager, &UpdateManager::disablePowerButtonOnProgressSignal, state, &SystemStateManager::setDisablePowerButtonOnProgress);
    connect(state, &SystemStateManager::autoPowerOffOption, m_measurementManager, &MeasurementManager::setIdleTimeAutoPowerOffOption);
    // The engine's copy of the option starts as stored, so that a recording suspends a stored
    // automatic power-off as well (delivered once its thread runs).
    QMetaObject::invokeMethod(m_measurementManager, "setIdleTimeAutoPowerOffOption",
                              Qt::QueuedConnection, Q_ARG(bool, state->autoPowerOff()));
    connect(m_measurementManager, &MeasurementManager::signalIdleTimeStart, state, &SystemStateManager::startIdleTime);
    connect(m_measurementManager, &MeasurementManager::signalIdleTimeStop, state, &SystemStateManager::resetIdleTime);
    connect(m_measurementManager, &MeasurementManager::measurementOnGoingStatus, state, &SystemStateManager::setMeasurementOnGoingStatus);
    connect(state, &SystemStateManager::autopowerOffStringSignal, m_guiManager->displayEnergyHandling(), &DisplayEnergySettings::setAutoPowerOffString);
    // Texts made in C++ are translated when set: a language change sets them anew.
    connect(m_languageUpdateList, &LanguageUpdateList::languageChanged, state, &SystemStateManager::retranslate);
    connect(m_languageUpdateList, &LanguageUpdateList::languageChanged, m_backlightManager, &BacklightManager::retranslate);
    connect(m_languageUpdateList, &LanguageUpdateList::languageChanged, m_guiManager->csvFormatHandling(), &CSVFormatSettings::retranslate);
    connect(m_languageUpdateList, &LanguageUpdateList::languageChanged, m_guiManager->calculationChannels(), &CalculationChannels::retranslate);
    if (m_guiManager->wifiConnectivityHandling())
        connect(m_languageUpdateList, &LanguageUpdateList::languageChanged, m_guiManager->wifiConnectivityHandling(), &WiFiConnectivitySettings::retranslate);
    connect(m_guiManager->measurementLoadDataList(), &MeasurementLoadDataList::measurementIsLoadingSignal, state, &SystemStateManager::checkMeasurementIsLoading);

    // A28
    m_touchDisplayTest = new TouchDisplayTest(this);
    setContextProperty(QStringLiteral("touchDisplayTest"), m_touchDisplayTest);

    // A29
    measurementThread->start();
    m_workerThreads.append(measurementThread);
    trace(QStringLiteral("pre-GUI step done"));
}

void QtApplicationManager::initApplicationClassesPostGui()
{
    // P1
    emit startUpManagerQuit();

    // P2: CBOR trees cross threads in queued signals.
    qRegisterMetaType<std::shared_ptr<wrapper::Obj>>("std::shared_ptr<wrapper::Obj>");
    qRegisterMetaType<std::shared_ptr<wrapper::List>>("std::shared_ptr<wrapper::List>");

    // P3
    m_guiManager->setScreenShotWindow();

    // P4
    OpenAMPManager *link = OpenAMPManager::getInstance();
    m_openAMPManager = link;
    auto *linkThread = new QThread();
    linkThread->setObjectName(QStringLiteral("OpenAMP Thread"));
    link->setApplicationManager(this);
    link->moveToThread(linkThread);
    connectWorkerThread(this, link, linkThread);
    connect(linkThread, &QThread::started, link, &OpenAMPManager::init);
    // Forgotten on the link's thread as it goes (the power-off sequences delete it), before
    // a sender on another thread could reach it.
    connect(link, &QObject::destroyed, this, [this] { m_openAMPManager = nullptr; },
            Qt::DirectConnection);

    // P5
    connectFrameSource(link);
    connect(link, &OpenAMPManager::communicationStatus, m_backlightManager,
            &BacklightManager::openAMPCommunicationStatus);

    // P6
    connect(m_systemStateManager, &SystemStateManager::displayEnableDisableOption,
            m_backlightManager, &BacklightManager::handleDisplayEnableDisable);
    connect(m_systemStateManager, &SystemStateManager::touchEventPowerButton, m_backlightManager,
            &BacklightManager::touchEvent);

    // P7
    m_lumitabConnectionManager = new LumitabConnectionManager(this);

    // P8, P9: the manager keeps its parent and so stays on the GUI thread; the thread only
    // runs its own event loop.
    auto *lumitabThread = new QThread();
    lumitabThread->setObjectName(QStringLiteral("Lumitab Thread"));
    connectWorkerThread(this, m_lumitabConnectionManager, lumitabThread);
    connect(lumitabThread, &QThread::started, m_lumitabConnectionManager,
            &LumitabConnectionManager::initialize);
    connect(m_lumitabConnectionManager, &LumitabConnectionManager::onPCUpdateTime,
            m_guiManager->timeDateHandling(), &TimeDateSettings::setTimeDateLumitab,
            Qt::QueuedConnection);
    lumitabThread->start();
    m_workerThreads.append(lumitabThread);

    // P10
    m_handleOpenTemplate = HandleOpenTemplate::getInstance();
    m_handleOpenTemplate->setParent(this);
    setContextProperty(QStringLiteral("handleOpenTemplate"), m_handleOpenTemplate);
    connectPopUps(m_handleOpenTemplate);

    // P11
    m_handleSaveTemplate = HandleSaveTemplate::getInstance();
    m_handleSaveTemplate->setParent(this);
    setContextProperty(QStringLiteral("handleSaveTemplate"), m_handleSaveTemplate);
    connectPopUps(m_handleSaveTemplate);

    // P12
    m_templateChannelManager = new TemplateChannelManager(this);
    setContextProperty(QStringLiteral("templateChannelManager"), m_templateChannelManager);
    connect(m_sensorDeviceManager, &SensorDeviceManager::removeSensor, m_templateChannelManager,
            &TemplateChannelManager::onNewOrRemoveSensorCheck);
    connect(m_sensorDeviceManager, &SensorDeviceManager::onAddingNewChannelTemplateCompare,
            m_templateChannelManager, &TemplateChannelManager::onNewOrRemoveSensorCheck);

    // P13
    m_defaultTemplate = new DefaultTemplate(this);
    setContextProperty(QStringLiteral("defaultTemplate"), m_defaultTemplate);
    connect(m_frontPannelManager, &FrontPannelManager::sensorDetectionReady, m_defaultTemplate,
            &DefaultTemplate::startCompare);
    connect(m_frontPannelManager, &FrontPannelManager::frontPanelVariant,
            m_guiManager->vadcManager(), &VADCManager::setFrontPannelVersion);

    // P14
    CalculationChannelsChannelInputDataModel::registerQmlType();

    // P15, P16: the object directory exists and reaches the managers through its parent before
    // the server thread can take a request.
    auto *directory = api::MiddlewareObjectDirectory::getInstance();
    directory->setParent(this);
    connect(directory, &api::MiddlewareObjectDirectory::startFirmwareUpdateUSB, m_updateManager,
            &UpdateManager::setStartUpdateObjectDirectoryUSBOption);
    connect(directory, &api::MiddlewareObjectDirectory::startFirmwareUpdateInternal,
            m_updateManager, &UpdateManager::setStartUpdateObjectDirectoryInternalOption);
    m_webSocketServer = new WebSocketServet();
    m_webSocketServer->setObjectName(QStringLiteral("WebSocketServer"));
    m_webSocketServer->start();
    m_workerThreads.append(m_webSocketServer);

    // P17: the writer exists once the measurement thread has run initialize(); the same
    // status reaches the handler from the measurement manager (A25) in any case.
    if (MeasurementWriter *writer = m_measurementManager->writer())
        connect(writer, &MeasurementWriter::measurementOnGoingStatus, m_moveFilesToUSB,
                &HandleMoveFilesToUSB::setMeasurementRunning);

    // P18
    linkThread->start();
    m_workerThreads.append(linkThread);
    reportStartUpFaults();
    trace(QStringLiteral("post-GUI step done"));
    if (traceEnabled()) {
        QTimer::singleShot(0, this, &QtApplicationManager::traceContextProperties);
        if (qEnvironmentVariableIntValue("QOVII_TRACE_CHANNELS") != 0)
            QTimer::singleShot(0, this, &QtApplicationManager::traceChannelModel);
    }
    // Lets the end-to-end tests end the event loop with a chosen code, as the power handling
    // does.
    bool exitCodeSet = false;
    const int exitCode = qEnvironmentVariableIntValue("QOVII_TRACE_EXIT_CODE", &exitCodeSet);
    if (exitCodeSet)
        QTimer::singleShot(0, this, [exitCode] { QCoreApplication::exit(exitCode); });
    // Test hook: end-to-end tests drive the running program through a QML file of their own.
    const QString testQml = qEnvironmentVariable("QOVII_TEST_QML");
    if (!testQml.isEmpty()) {
        QTimer::singleShot(0, this, [this, testQml] {
            if (!m_engine)
                return;
            auto *hook = new TestQmlHook(m_engine, m_sensorDeviceManager->channelsManager(),
                                         &trace, this);
            hook->load(testQml);
        });
    }
}

// What went wrong before the main screen could show it: pop-ups that wait for the user's touch
// (each is also logged with its code).
void QtApplicationManager::reportStartUpFaults()
{
    if (!m_popUpManager)
        return;
    // The more urgent first: a later one of a higher kind would replace the one shown.
    if (m_sensorDeviceManager && !m_sensorDeviceManager->hasSensorTable())
        m_popUpManager->handleAddNewPopUpMessage(
            tr("Sensortabelle fehlt. Es werden keine Sensoren erkannt."), MessageType::Error,
            true, ModuleSettings, StartUpSensorTableMissing);
    if (m_persistentSettings && m_persistentSettings->brokenFileReplacedAtStart())
        m_popUpManager->handleAddNewPopUpMessage(
            tr("Einstellungsdatei beschädigt. Werkseinstellungen werden verwendet."),
            MessageType::Warning, true, ModuleSettings, StartUpSettingsBroken);
}

// Reads the live channel model as a tile view declares it and reports its rows twice a second:
// "channels NAME=VALUE|NAME=VALUE...".
// The first frame after the start-up screen was replaced: the end of the start-up.
void QtApplicationManager::traceMainScreenShown()
{
    trace(QStringLiteral("main screen requested"));
    QQuickWindow *window = mainWindow();
    if (!window)
        return;
    auto *once = new QObject(this);
    connect(window, &QQuickWindow::frameSwapped, once, [once] {
        trace(QStringLiteral("main screen shown"));
        once->deleteLater();
    });
    window->update();
}

void QtApplicationManager::traceChannelModel()
{
    // Posted by the post-GUI step: an end that began before it (a signal early in the start-up)
    // may deliver it after the windows and the engine are gone.
    if (!m_engine)
        return;
    QQmlComponent component(m_engine);
    component.setData("import qov2.qmlcomponents 1.0\nChannelsDataModel { list: channelsManager }",
                      QUrl());
    auto *model = qobject_cast<ChannelsDataModel *>(component.create(m_engine->rootContext()));
    if (!model) {
        trace(QStringLiteral("channels unavailable"));
        return;
    }
    model->setParent(this);
    auto *timer = new QTimer(model);
    timer->setInterval(500);
    connect(timer, &QTimer::timeout, model, [model] {
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex i = model->index(r);
            rows << model->data(i, ChannelsDataModel::NameRole).toString() + QLatin1Char('=')
                        + model->data(i, ChannelsDataModel::InstantValueRole).toString().trimmed();
        }
        trace(QStringLiteral("channels ") + rows.join(QLatin1Char('|')));
    });
    timer->start();
}

void QtApplicationManager::traceContextProperties()
{
    // Posted as the channel model's trace is (traceChannelModel).
    if (!m_engine)
        return;
    for (const char *name : PublishedNames) {
        QQmlExpression expression(m_engine->rootContext(), nullptr, QString::fromLatin1(name));
        bool undefined = false;
        const QVariant value = expression.evaluate(&undefined);
        QObject *object = value.value<QObject *>();
        const QString what = (expression.hasError() || undefined || !object)
                                 ? QStringLiteral("missing")
                                 : QString::fromLatin1(object->metaObject()->className());
        trace(QStringLiteral("qml %1 %2").arg(QLatin1String(name), what));
    }
}

int QtApplicationManager::handledPayloadLength(int methodID)
{
    switch (methodID) {
    case cm33::SensorDescriptor:
    case cm33::SensorUnplugged:
    case cm33::AuxChannels:
    case cm33::SampleBlock:
    case cm33::SensorChannels:
    case cm33::ConverterChannels:
    case cm33::TooManyCanSensors:
        return 0;
    case cm33::FrontPanelVariant: return 9;
    case cm33::OverCurrent: return 1;
    case cm33::CanDetectionState: return 2;
    case cm33::BatteryState: return 18;
    case cm33::KeyCode: return 1;
    case cm33::SensorFirmwareUpdate: return 1;
    default: return -1;
    }
}

// A diagnostic, on under QOVII_TRACE_POSTED_WAIT=1: how long a call posted to the GUI thread
// waits while co-processor frames stream in. Every 50 ms it posts a call and notes how long it
// waited for its turn; every 5 s one line on standard output gives the longest wait of those
// 5 s and since the start, and the most frames a turn of the frame dispatch handled:
//   posted-wait: last 5 s max US us, turn max N frames, F frames, D us/frame; since start max US us, turn max N frames
// D is the GUI thread's CPU time in the dispatch per frame. GUI thread only.
class PostedWaitProbe : public QObject
{
public:
    explicit PostedWaitProbe(QObject *parent = nullptr);
    ~PostedWaitProbe() override;

    static bool enabled();
    // The GUI thread's CPU time (µs), to time a turn of the frame dispatch.
    static std::int64_t threadMicros();
    // A turn of the frame dispatch handled this many frames in cpuUs.
    void turnHandled(std::size_t frames, std::int64_t cpuUs);

private:
    void post();
    void report();

    QTimer m_postTimer;
    QTimer m_reportTimer;
    std::int64_t m_windowMaxUs = 0;
    std::int64_t m_maxUs = 0;
    std::size_t m_windowTurnMax = 0;
    std::size_t m_turnMax = 0;
    std::uint64_t m_windowFrames = 0;
    std::int64_t m_windowCpuUs = 0;
};

PostedWaitProbe::PostedWaitProbe(QObject *parent)
    : QObject(parent)
{
    m_postTimer.setInterval(50);
    m_reportTimer.setInterval(5000);
    connect(&m_postTimer, &QTimer::timeout, this, &PostedWaitProbe::post);
    connect(&m_reportTimer, &QTimer::timeout, this, &PostedWaitProbe::report);
    m_postTimer.start();
    m_reportTimer.start();
}

PostedWaitProbe::~PostedWaitProbe()
{
    report();
}

bool PostedWaitProbe::enabled()
{
    return qEnvironmentVariableIntValue("QOVII_TRACE_POSTED_WAIT") != 0;
}

std::int64_t PostedWaitProbe::threadMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void PostedWaitProbe::turnHandled(std::size_t frames, std::int64_t cpuUs)
{
    m_windowFrames += frames;
    m_windowCpuUs += cpuUs;
    m_windowTurnMax = std::max(m_windowTurnMax, frames);
    m_turnMax = std::max(m_turnMax, frames);
}

void PostedWaitProbe::post()
{
    const std::int64_t postedAt = util::TimeUtils::monotonicMicros();
    QMetaObject::invokeMethod(this, [this, postedAt] {
        const std::int64_t waited = util::TimeUtils::monotonicMicros() - postedAt;
        m_windowMaxUs = std::max(m_windowMaxUs, waited);
        m_maxUs = std::max(m_maxUs, waited);
    }, Qt::QueuedConnection);
}

void PostedWaitProbe::report()
{
    std::fprintf(stdout,
                 "posted-wait: last 5 s max %" PRId64 " us, turn max %zu frames, %" PRIu64
                 " frames, %.1f us/frame; since start max %" PRId64 " us, turn max %zu frames\n",
                 m_windowMaxUs, m_windowTurnMax, m_windowFrames,
                 m_windowFrames ? double(m_windowCpuUs) / double(m_windowFrames) : 0.0, m_maxUs,
                 m_turnMax);
    std::fflush(stdout);
    m_windowMaxUs = 0;
    m_windowTurnMax = 0;
    m_windowFrames = 0;
    m_windowCpuUs = 0;
}

void QtApplicationManager::connectFrameSource(OpenAMPManager *link)
{
    m_frameHandover = link->frameHandover();
    if (PostedWaitProbe::enabled() && !m_postedWaitProbe)
        m_postedWaitProbe = new PostedWaitProbe(this);
    connect(link, &OpenAMPManager::openAMPNotifyRecivedFrames, this,
            &QtApplicationManager::recivedFramesFromCM33, Qt::UniqueConnection);
}

void QtApplicationManager::recivedFramesFromCM33()
{
    if (!m_frameHandover)
        return;
    // Only the batch at hand: frames that arrive meanwhile bring their own wake-up, so the
    // event loop gets its turn between batches. A nested call (a handler running a local event
    // loop) continues the same batch, which keeps the arrival order. A turn is not cut short:
    // the event loop's other work between slices (a render, timers) let the frames fall ever
    // further behind on a slow machine; a frame is cheap enough that a batch of everything
    // that came during the last turn stays short.
    const std::int64_t turnStartUs = m_postedWaitProbe ? PostedWaitProbe::threadMicros() : 0;
    const bool taking = m_frameBatchNext >= m_frameBatch.size();
    if (taking) {
        ++m_frameTakes;
        m_frameBatchNext = 0;
        m_frameHandover->take(m_frameBatch); // hands the spent frames back to the link
    }
    std::size_t handled = 0;
    while (m_frameBatchNext < m_frameBatch.size()) {
        const std::size_t index = m_frameBatchNext++;
        const quint64 takesBefore = m_frameTakes;
        Cm33FrameHandover::Frame &frame = m_frameBatch[index];
        // The payload leaves the batch while it is handled: a nested call may take the next one.
        QByteArray data = std::move(frame.data);
        dispatchFrame(frame.methodID, frame.size, data, frame.receivedAtUs);
        ++handled;
        if (m_frameTakes == takesBefore) // back to the batch, freed on the link's thread
            m_frameBatch[index].data = std::move(data);
    }
    flushFrameTraces();
    // A nested call went on with the batch at hand and took nothing: the wake-up it came for
    // may announce frames posted since, and the link sends no other until they are taken.
    if (!taking)
        QMetaObject::invokeMethod(this, [this] { recivedFramesFromCM33(); }, Qt::QueuedConnection);
    if (m_postedWaitProbe)
        m_postedWaitProbe->turnHandled(handled, PostedWaitProbe::threadMicros() - turnStartUs);
}

void QtApplicationManager::recivedDataFromCM33(int methodID, int size, QByteArray data, qint64 receivedAtUs)
{
    dispatchFrame(methodID, size, data, receivedAtUs);
    flushFrameTraces();
}

void QtApplicationManager::dispatchFrame(int methodID, int size, QByteArray &data, qint64 receivedAtUs)
{
    const int needed = handledPayloadLength(methodID);
    if (needed < 0) {
        if (tracing())
            traceFrame(methodID, "ignored");
        return;
    }
    // A handler never reads past the bytes that arrived: the size field must not exceed them,
    // and fixed-length messages must be complete.
    if (size < 0 || size > data.size() || data.size() < needed) {
        if (tracing())
            traceFrame(methodID, "dropped");
        return;
    }
    char *payload = data.data(); // detaches only when shared: the battery handler writes into it

    switch (methodID) {
    case cm33::SensorDescriptor: if (m_sensorDeviceManager) m_sensorDeviceManager->onSensorDescriptorMessage(size, payload); break;
    case cm33::SensorUnplugged: if (m_sensorDeviceManager) m_sensorDeviceManager->onSensorRemovedMessage(size, payload); break;
    case cm33::AuxChannels: if (m_sensorDeviceManager) m_sensorDeviceManager->onAuxChannelsMessage(size, payload); break;
    case cm33::SampleBlock: if (m_sensorDeviceManager) m_sensorDeviceManager->onSampleMessage(size, payload); break;
    case cm33::SensorChannels: if (m_sensorDeviceManager) m_sensorDeviceManager->onChannelsMessage(size, payload); break;
    case cm33::ConverterChannels: if (m_sensorDeviceManager) m_sensorDeviceManager->onConverterChannelsMessage(size, payload); break;
    case cm33::FrontPanelVariant: if (m_frontPannelManager) m_frontPannelManager->handleStatusMessage(payload); break;
    case cm33::OverCurrent: if (m_frontPannelManager) m_frontPannelManager->handleOverCurrentMessage(payload); break;
    case cm33::CanDetectionState: if (m_frontPannelManager) m_frontPannelManager->handleCanSensorDetectionMessage(payload); break;
    case cm33::SensorFirmwareUpdate: if (m_frontPannelManager) m_frontPannelManager->handleSensorFirmwareUpdateMessage(payload); break;
    case cm33::TooManyCanSensors: if (m_frontPannelManager) m_frontPannelManager->handleMaxCanSensorsMessage(); break;
    case cm33::BatteryState: if (m_batteryManager) m_batteryManager->handleBatteryMessage(payload); break;
    case cm33::KeyCode: if (m_keypadsManager) m_keypadsManager->handleKeyMessage(payload, receivedAtUs); break;
    default: break;
    }
    if (tracing())
        traceFrame(methodID, QThread::currentThread() == thread() ? "handled gui" : "handled other");
}

} // namespace managers
