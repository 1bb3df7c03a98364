#include "CrashStates.h"
#include "MaintenanceTestSupport.h"
#include "TestApp.h"
#include "TestDeviceRoot.h"
#include "app/QtApplicationManager.h"
#include "device/PersistentSettings.h"
#include "maintenance/MiddlewareObjectDirectory.h"
#include "platform/SystemCommandRunner.h"

#include <QtTest>

#include <memory>

using managers::PersistentSettings;
using namespace maintenancetest;

// The first start of an instrument whose user partition holds nothing yet, then a setting the
// service writes and is answered, cut by a power cut at every file call of both (CrashStates
// over the user partition's mount point and the folders the start makes in it): every start
// after a cut that came after the answer reads the setting written, never the factory settings,
// and the starts leave no temporary a cut left behind.
class TestFirstStartDurable : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase() { platform::SystemCommandRunner::instance().setBackendOverride(0); }
    void answeredSettingOutlivesEveryCutAfterAFirstStart();
};

void TestFirstStartDurable::answeredSettingOutlivesEveryCutAfterAFirstStart()
{
    TestDeviceRoot root(TestDeviceRoot::Medium::Memory);
    const auto folder = [&root](const char *path) { return root.path(QString::fromLatin1(path)).toStdString(); };
    CrashStates cuts({folder("/mnt"), folder("/mnt/mntuser"), folder("/mnt/mntuser/config"),
                      folder("/mnt/mntuser/MessageLog"), folder("/mnt/mntuser/data")});
    // psi: the factory settings hold bar.
    const qlonglong psi = 3;
    bool answered = false;
    cuts.record([&] {
        api::MiddlewareObjectDirectory *directory = startDirectory(root, true);
        answered = directory && writeEntry(directory, 0x8001, 1, psi);
        if (answered)
            cuts.answered();
    });
    QVERIFY(answered);
    const QStringList failures = cuts.judge([&](int answers) {
        QStringList wrong;
        // Two starts: the first one after the cut must not leave the second one less.
        for (int start = 0; start < 2; ++start) {
            PersistentSettings later;
            later.init();
            managers::QtApplicationManager::removeStaleTemporariesAtStart();
            if (answers > 0 && (later.GlobalUnit_Pressure() != psi || later.brokenFileReplacedAtStart()))
                wrong << QStringLiteral("start %1 reads unit %2%3")
                             .arg(start + 1)
                             .arg(later.GlobalUnit_Pressure())
                             .arg(later.brokenFileReplacedAtStart() ? QStringLiteral(", the file put aside as broken") : QString());
        }
        // What a write or a look cut short left is gone after the starts: nothing hidden, no
        // temporary.
        for (const char *folder : {"/mnt/mntuser/config", "/mnt/mntuser/MessageLog"})
            for (const QString &name : QDir(root.path(QString::fromLatin1(folder))).entryList(QDir::Files | QDir::Hidden))
                if (name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String(".tmp")))
                    wrong << QStringLiteral("%1/%2 left").arg(QLatin1String(folder), name);
        return wrong.join(QStringLiteral(", "));
    });
    qInfo("%d cut points, %d distinct crash states", cuts.points(), cuts.trials());
    QVERIFY2(failures.isEmpty(), qPrintable(CrashStates::told(failures, cuts.trials())));
}

int main(int argc, char **argv)
{
    TestApp app(argc, argv);
    TestFirstStartDurable test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_firststartdurable.moc"
