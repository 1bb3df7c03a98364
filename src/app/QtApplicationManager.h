#pragma once

#include <QApplication>
#include <QByteArray>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

#include <QList>

#include "device/Cm33FrameHandover.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

class StartUpManager;
class OpenAMPManager;
class KeypadsManager;
class BatteryManager;
class FrontPannelManager;
class TouchDisplayTest;
class TouchMonitoring;
class GuiManager;
class MeasurementManager;
class LumitabConnectionManager;
class CM33PersistentSettings;
class AnalogAuxLibraryDataList;
class LanguageUpdateList;

namespace api {
class MiddlewareObjectDirectory;
}

namespace managers {

class SensorDeviceManager;
class PostedWaitProbe;
class InternalStorageFileManger;
class UsbFileManager;
class HandleMoveFilesToUSB;
class UsbManager;
class SystemStateManager;
class SystemManager;
class UdevManager;
class PopUpManager;
class UpdateManager;
class MountPartitionManager;
class WebSocketServet;
class PersistentSettings;
class DeviceInformationHandle;
class HandleOpenTemplate;
class HandleSaveTemplate;
class TemplateChannelManager;
class DefaultTemplate;
class BacklightManager;

// The application object: owns the QML engine and the long-lived managers, runs the start-up
// steps, dispatches the co-processor's frames on the GUI thread and forwards frames to it.
// Other objects reach their peers through its getters (fromObject or the application instance).
//
// GUI thread only, except sendDataToCM33, which runs on the caller's thread.
class QtApplicationManager : public QApplication
{
    Q_OBJECT

public:
    QtApplicationManager(int &argc, char **argv);
    ~QtApplicationManager() override;

    // The application object above an object (its parent chain), or the running one.
    static QtApplicationManager *fromObject(QObject *object = nullptr);

    // Qt Quick aborts when it cannot make an OpenGL context (a virtual machine, a remote
    // desktop): there the software scene graph draws instead. A backend the environment names
    // is kept. Returns the backend in use ("opengl", "software", ...). createEngine calls it.
    static QString chooseSceneGraphBackend();
    int createEngine();
    int init();
    int loadQml(const QUrl &url);
    QQuickWindow *mainWindow() const;
    int execApplication();
    void setContextProperty(const QString &name, QObject *object);
    int sendDataToCM33(int methodID, int size, const void *payload);

    // What main does with the event loop's exit code: 1 powers the system off, 2 restarts it
    // (through the system command runner). Returns the code, or -1 when the program could not
    // be started.
    static int runExitAction(int code);

    // Ends the event loops of the worker threads this object started (link, measurement, PC
    // link, websocket server) and waits for them, newest first; their objects stay as they
    // are. main calls it once the event loop has returned: the process must not run its exit
    // handlers while these threads still use what those handlers destroy.
    void stopWorkerThreads();
    // Destroys the QML engine and its windows (after the event loop has ended); the remote
    // view's servers end first, while the windows they grab still exist.
    void closeWindows();
    // With QOVII_REMOTE_VIEW=1 the remote view serves the OpenGL Qt Quick windows (main calls
    // it once the main window is loaded); without OpenGL it says on standard error that it
    // cannot serve. The start-up itself never serves anything.
    void startRemoteViewWhenAsked();

    // The payload a handler of a received method id reads at least (-1: the id has no
    // handler; 0: the handler reads no fixed length).
    static int handledPayloadLength(int methodID);

    // The start's removal of what writes cut short (a power cut, a killed program) left in the
    // program's own folders, before anything there is written again.
    static void removeStaleTemporariesAtStart();

    // Error codes of the start-up's own pop-ups (module ModuleSettings).
    enum StartUpFault { StartUpSettingsBroken = 1, StartUpSensorTableMissing = 2 };

    QQmlApplicationEngine *engine() const { return m_engine; }
    StartUpManager *startUpManager() const { return m_startUpManager; }
    OpenAMPManager *openAMPManager() const { return m_openAMPManager.load(); }
    SensorDeviceManager *sensorDeviceManager() const { return m_sensorDeviceManager; }
    InternalStorageFileManger *internalStorageFileManager() const { return m_internalStorage; }
    UsbFileManager *usbFileManager() const { return m_usbFileManager; }
    HandleMoveFilesToUSB *handleMoveFilesToUSB() const { return m_moveFilesToUSB; }
    UsbManager *usbManager() const { return m_usbManager; }
    SystemStateManager *systemStateManager() const { return m_systemStateManager; }
    SystemManager *systemManager() const { return m_systemManager; }
    GuiManager *guiManager() const { return m_guiManager; }
    UdevManager *udevManager() const { return m_udevManager; }
    KeypadsManager *keypadsManager() const { return m_keypadsManager; }
    PopUpManager *popUpManager() const { return m_popUpManager; }
    BatteryManager *batteryManager() const { return m_batteryManager; }
    UpdateManager *updateManager() const { return m_updateManager; }
    MeasurementManager *measurementManager() const { return m_measurementManager; }
    MountPartitionManager *mountPartitionManager() const { return m_mountPartitionManager; }
    WebSocketServet *webSocketServer() const { return m_webSocketServer; }
    LumitabConnectionManager *lumitabConnectionManager() const { return m_lumitabConnectionManager; }
    PersistentSettings *persistentSettings() const { return m_persistentSettings; }
    CM33PersistentSettings *cm33PersistentSettings() const { return m_cm33PersistentSettings; }
    DeviceInformationHandle *deviceInformationHandle() const { return m_deviceInformation; }
    HandleOpenTemplate *handleOpenTemplate() const { return m_handleOpenTemplate; }
    HandleSaveTemplate *handleSaveTemplate() const { return m_handleSaveTemplate; }
    TemplateChannelManager *templateChannelManager() const { return m_templateChannelManager; }
    DefaultTemplate *defaultTemplate() const { return m_defaultTemplate; }
    AnalogAuxLibraryDataList *analogAuxLibraryDataList() const { return m_analogAuxLibraryDataList; }
    LanguageUpdateList *languageUpdateList() const { return m_languageUpdateList; }
    BacklightManager *backlightManager() const { return m_backlightManager; }
    TouchDisplayTest *touchDisplayTest() const { return m_touchDisplayTest; }
    TouchMonitoring *touchMonitoring() const { return m_touchMonitoring; }
    FrontPannelManager *frontPannelManager() const { return m_frontPannelManager; }

    // Takes the link's received frames: each batch it announces is dispatched here, frame by
    // frame in arrival order, through recivedDataFromCM33 (the start-up wires the link so).
    void connectFrameSource(OpenAMPManager *link);

    // Receives the start-up and dispatch reports that QOVII_TRACE=1 writes to standard output
    // (tests; GUI thread).
    static void setTraceSink(std::function<void(const QString &)> sink);
    // One such report from elsewhere in the program (GUI thread).
    static void traceReport(const QString &text);

    // Connects an object's signalPopUpMessage to the pop-up manager.
    void connectPopUps(QObject *sender);

signals:
    void startUpManagerQuit();

public slots:
    void initApplicationClassesPreGui();
    void initApplicationClassesPostGui();
    void sendPingToCM33();
    // receivedAtUs: when the link took the frame (CLOCK_MONOTONIC, µs), -1 for now.
    void recivedDataFromCM33(int methodID, int size, QByteArray data, qint64 receivedAtUs = -1);
    // Dispatches the frames waiting in the link's hand-over (one wake-up per batch).
    void recivedFramesFromCM33();

private:
    // One frame to its handler; the payload may be written to (the battery handler does).
    void dispatchFrame(int methodID, int size, QByteArray &data, qint64 receivedAtUs);
    void reportStartUpFaults();
    void traceContextProperties();
    void traceMainScreenShown();
    void traceChannelModel();

    QQmlApplicationEngine *m_engine = nullptr;
    QList<QPointer<QThread>> m_workerThreads; // in the order they were started
    StartUpManager *m_startUpManager = nullptr;
    std::atomic<OpenAMPManager *> m_openAMPManager{nullptr}; // read by senders on any thread
    std::shared_ptr<Cm33FrameHandover> m_frameHandover;
    Cm33FrameHandover::Batch m_frameBatch; // the batch being dispatched
    std::size_t m_frameBatchNext = 0;      // its next frame (a handler may run a nested loop)
    quint64 m_frameTakes = 0;              // batches taken so far
    PostedWaitProbe *m_postedWaitProbe = nullptr;
    SensorDeviceManager *m_sensorDeviceManager = nullptr;
    InternalStorageFileManger *m_internalStorage = nullptr;
    UsbFileManager *m_usbFileManager = nullptr;
    HandleMoveFilesToUSB *m_moveFilesToUSB = nullptr;
    UsbManager *m_usbManager = nullptr;
    SystemStateManager *m_systemStateManager = nullptr;
    SystemManager *m_systemManager = nullptr;
    GuiManager *m_guiManager = nullptr;
    UdevManager *m_udevManager = nullptr;
    KeypadsManager *m_keypadsManager = nullptr;
    PopUpManager *m_popUpManager = nullptr;
    BatteryManager *m_batteryManager = nullptr;
    UpdateManager *m_updateManager = nullptr;
    MeasurementManager *m_measurementManager = nullptr;
    MountPartitionManager *m_mountPartitionManager = nullptr;
    WebSocketServet *m_webSocketServer = nullptr;
    LumitabConnectionManager *m_lumitabConnectionManager = nullptr;
    PersistentSettings *m_persistentSettings = nullptr;
    CM33PersistentSettings *m_cm33PersistentSettings = nullptr;
    DeviceInformationHandle *m_deviceInformation = nullptr;
    HandleOpenTemplate *m_handleOpenTemplate = nullptr;
    HandleSaveTemplate *m_handleSaveTemplate = nullptr;
    TemplateChannelManager *m_templateChannelManager = nullptr;
    DefaultTemplate *m_defaultTemplate = nullptr;
    AnalogAuxLibraryDataList *m_analogAuxLibraryDataList = nullptr;
    LanguageUpdateList *m_languageUpdateList = nullptr;
    BacklightManager *m_backlightManager = nullptr;
    TouchDisplayTest *m_touchDisplayTest = nullptr;
    TouchMonitoring *m_touchMonitoring = nullptr;
    FrontPannelManager *m_frontPannelManager = nullptr;
};

} // namespace managers
