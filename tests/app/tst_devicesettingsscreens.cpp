// The device-settings, remote-control and language screens in a real QML engine offscreen (Qt Quick Test, file
// devicesettings/tst_devicesettingsscreens.qml), driven by touches and keys against the real
// settings adapters, backlight, power handling and language list of the application object after
// its pre-GUI step.
#include "DispatchApp.h"
#include "QmlScreenSupport.h"
#include "TestApp.h"
#include "app/LanguageItem.h"
#include "app/LanguageUpdateList.h"
#include "app/PopUpManager.h"
#include "app/QtApplicationManager.h"
#include "app/ScreenShotManager.h"
#include "platform/DevicePath.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQuickTest>

using managers::QtApplicationManager;

namespace {
const char *const kNames[] = {
    "languageUpdateList", "keyPads", "unitsHandling", "displayEnergyHandling", "timeDateHandling",
    "keyboardHandling", "csvFormatHandling", "wifiConnectivityHandling", "measurementHandling",
    "displayFiltering", "backlightManager", "systemStateManager", "frontPanel", "screenShot"};

// What the tests need beyond the screens' objects.
class SettingsTest : public QObject
{
    Q_OBJECT
public:
    explicit SettingsTest(ScreenShotManager *shots, QObject *parent)
        : QObject(parent)
        , m_shots(shots)
    {
    }
    Q_INVOKABLE bool grab(QQuickItem *item, const QString &name) const { return qmlscreens::grab(item, name); }
    // The system commands run so far, one "program arguments" line each.
    Q_INVOKABLE QString commands() const
    {
        QFile f(platform::devicePath(QStringLiteral("/run/commands.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Screenshots grab the test's window.
    Q_INVOKABLE void attachWindow(QQuickItem *item) const
    {
        m_shots->setWindow(item ? item->window() : nullptr);
        m_shots->enableScreenshot();
    }
    Q_INVOKABLE int mediaFiles() const
    {
        return QDir(platform::devicePath(QStringLiteral("/mnt/mntuser/data/Media"))).entryList(QDir::Files).count();
    }
    Q_INVOKABLE QString settingsFile() const { return deviceFile(QStringLiteral("/mnt/mntuser/config/PersistentSettings.json")); }
    // A file below the device root, "" when there is none.
    Q_INVOKABLE QString deviceFile(const QString &path) const
    {
        QFile f(platform::devicePath(path));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The files below the device root that hold the text, in UTF-8 or UTF-16.
    Q_INVOKABLE QStringList filesHolding(const QString &text) const
    {
        const QString root = platform::devicePath(QStringLiteral("/"));
        const QByteArray utf8 = text.toUtf8();
        const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QStringList found;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.read(16 << 20);
            if (bytes.contains(utf8) || bytes.contains(utf16))
                found << it.filePath();
        }
        return found;
    }
    // The codes of the pop-ups shown so far, one line each ("W-09-003").
    Q_INVOKABLE QString messageLog() const
    {
        QFile f(managers::PopUpManager::logFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    ScreenShotManager *m_shots;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        m_fixture = new DispatchApp(&m_reports);
        // The factory languages, and two more: one by its name, one installed under its code.
        LanguageUpdateList *languages = m_fixture->app()->languageUpdateList();
        const QString qm = QStringLiteral(QOVII_BINARY_DIR "/translations/QOVII_en.qm");
        for (const char *folder : {"/opt/QOVII_Linux_App/bin", "/mnt/mntuser/config"}) {
            const QString dir = platform::devicePath(QString::fromLatin1(folder));
            QDir().mkpath(dir);
            for (const char *lang : {"de", "en"})
                QFile::copy(QStringLiteral(QOVII_BINARY_DIR "/translations/QOVII_%1.qm").arg(QLatin1String(lang)),
                            dir + QStringLiteral("/QOVII_%1.qm").arg(QLatin1String(lang)));
            QFile::copy(qm, dir + QStringLiteral("/QOVII_fr.qm"));
            QFile::copy(qm, dir + QStringLiteral("/Language_QOV_it.qm"));
        }
        QStringList names;
        for (const LanguageItem &item : languages->items())
            names << item.languageName;
        for (const auto &entry : {qMakePair(QStringLiteral("Deutsch"), QStringLiteral("QOVII_de.qm")),
                                  qMakePair(QStringLiteral("English"), QStringLiteral("QOVII_en.qm")),
                                  qMakePair(QStringLiteral("Francais"), QStringLiteral("QOVII_fr.qm")),
                                  qMakePair(QStringLiteral("it"), QStringLiteral("Language_QOV_it.qm"))}) {
            if (names.contains(entry.first))
                continue;
            LanguageItem item;
            item.languageName = entry.first;
            item.languageFileName = entry.second;
            languages->appendItem(item);
        }
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QQmlContext *from = m_fixture->app()->engine()->rootContext();
        QQmlContext *context = engine->rootContext();
        for (const char *name : kNames)
            context->setContextProperty(QString::fromLatin1(name), from->contextProperty(QString::fromLatin1(name)));
        auto *shots = qobject_cast<ScreenShotManager *>(from->contextProperty(QStringLiteral("screenShot")).value<QObject *>());
        context->setContextProperty(QStringLiteral("settingsTest"), new SettingsTest(shots, engine));
    }

    void cleanupTestCase() { delete m_fixture; }

private:
    QStringList m_reports;
    DispatchApp *m_fixture = nullptr;
};
} // namespace

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "devicesettingsscreens",
                                      QOVII_SOURCE_DIR "/tests/app/devicesettings/tst_devicesettingsscreens.qml", &setup);
}

#include "tst_devicesettingsscreens.moc"
