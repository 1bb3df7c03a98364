// The AUX screens in a real QML engine offscreen (Qt Quick Test, files in tests/inputs/qml),
// driven by touches and keys against the real AUX manager, preset library and sensor layer of
// the application object after its pre-GUI step, with a stick folder under its device root.
#include "DispatchApp.h"
#include "QmlScreenSupport.h"
#include "SensorMessages.h"
#include "TestApp.h"
#include "app/GuiManager.h"
#include "app/KeypadsManager.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "channels/SensorDeviceManager.h"
#include "inputs/AnalogAuxLibraryDataList.h"
#include "inputs/AnalogAuxManager.h"
#include "measurement/MeasurementDataLogger.h"
#include "measurement/MeasurementSettings.h"
#include "platform/DevicePath.h"
#include "storage/UsbManager.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtEndian>
#include <QtQuickTest>

using managers::QtApplicationManager;

namespace {
// What the tests need beyond the screens' objects.
class AuxTest : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Mounts (or removes) the stick folder, with a library file of the given UTF-16 text, or
    // without one for an empty text.
    Q_INVOKABLE void stick(bool mounted, const QString &library = QString()) const
    {
        const QString folder = platform::devicePath(QStringLiteral("/media/usb0p0"));
        if (mounted) // another stick: the old one goes first
            managers::UsbManager::getInstance()->setUsbConnected(false);
        QDir(folder).removeRecursively();
        if (mounted) {
            QDir().mkpath(folder);
            if (!library.isEmpty()) {
                QFile f(folder + QStringLiteral("/AuxLibrary.json"));
                f.open(QIODevice::WriteOnly);
                f.write(reinterpret_cast<const char *>(library.utf16()), library.size() * 2);
            }
        }
        managers::UsbManager::getInstance()->setUsbConnected(mounted);
    }
    Q_INVOKABLE QString libraryText() const
    {
        QFile f(platform::devicePath(QStringLiteral("/media/usb0p0/AuxLibrary.json")));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray b = f.readAll();
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData()), b.size() / 2);
    }
    // The co-processor confirms an AUX input with its channel list, as after its switch.
    Q_INVOKABLE bool confirmAux(int port, const QString &name) const
    {
        auto *sensors = QtApplicationManager::fromObject()->sensorDeviceManager();
        QByteArray list = sensormessages::channelList(uint16_t(port), QVector<uint16_t>(1, 0), 0);
        sensors->onAuxChannelsMessage(list.size(), list.data());
        MeasurementDataLogger *logger = QtApplicationManager::fromObject()->guiManager()->measurementHandling()->dataLogger();
        return logger->setTriggerChannelByName(name);
    }
    // The co-processor reports the input's sensor gone, as when it is unplugged.
    Q_INVOKABLE void unplug(int port) const
    {
        QByteArray removed(2, '\0');
        qToLittleEndian<quint16>(quint16(port), removed.data());
        QtApplicationManager::fromObject()->sensorDeviceManager()->onSensorRemovedMessage(removed.size(), removed.data());
    }
    // The English texts from now on, or the German ones again.
    Q_INVOKABLE bool english(bool on) const { return qmlscreens::useEnglish(on); }
    // The frames sent to the co-processor with that method id.
    Q_INVOKABLE int framesSent(int id) const { return m_sent.value(id); }
    void sent(int id) { ++m_sent[id]; }
    // Saves the window as build/screens/<name>.png.
    Q_INVOKABLE bool grab(QQuickItem *item, const QString &name) const { return qmlscreens::grab(item, name); }

private:
    QHash<int, int> m_sent;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_fixture = new DispatchApp(&m_reports);
        m_test = new AuxTest(this);
        m_fixture->app()->sensorDeviceManager()->setFrameSender([this](int id, int, const void *) {
            m_test->sent(id);
            return 0;
        });
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QtApplicationManager *app = m_fixture->app();
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("analogAuxManager"), app->guiManager()->analogAuxManager());
        context->setContextProperty(QStringLiteral("analogAuxLibraryDataList"), app->analogAuxLibraryDataList());
        context->setContextProperty(QStringLiteral("keyPads"), app->keypadsManager());
        context->setContextProperty(QStringLiteral("dataLogger"), app->guiManager()->measurementHandling()->dataLogger());
        context->setContextProperty(QStringLiteral("popUpManager"), app->popUpManager());
        context->setContextProperty(QStringLiteral("auxTest"), m_test);
        qmlscreens::publishLanguageListWhenMissing(engine);
    }

    void cleanupTestCase() { delete m_fixture; }

private:
    QStringList m_reports;
    DispatchApp *m_fixture = nullptr;
    AuxTest *m_test = nullptr;
};
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_IM_MODULE", "qtvirtualkeyboard");
    // No keyboard window of the keyboard module's own (the program's keyboard is the shell's
    // panel): its view and engine would stay with the application object to the end.
    qputenv("QT_VIRTUALKEYBOARD_DESKTOP_DISABLE", "1");
    TestApp app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "auxscreens", QOVII_SOURCE_DIR "/tests/inputs/qml/tst_auxscreens.qml", &setup);
}

#include "tst_auxscreens.moc"
