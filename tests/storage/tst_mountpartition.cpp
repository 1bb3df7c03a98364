/*
 * Checks what MountUserPartition() does at start: it issues one mount command, sees to the data
 * folders whatever the result, and leaves a message-log line only when the mount failed. The
 * command runner works under a backend override for the whole run; the test scripts its results
 * with a JSON file in the test root and reads the issued commands back. The script and any earlier
 * data have to be in place before the manager is called.
 */
#include "TestDeviceRoot.h"
#include "app/PopUpManager.h"
#include "platform/SystemCommandRunner.h"
#include "storage/MountPartitionManager.h"

#include <QtTest>

using managers::MountPartitionManager;

// The user partition's mount at start: the call, the data folders, and what a failure leaves.
class TestMountPartition : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void mount_data();
    void mount();
};

void TestMountPartition::initTestCase()
{
    platform::SystemCommandRunner::instance().setBackendOverride(1);
}

// The runner is one instance for the whole process, so the override is taken back after the last
// row.
void TestMountPartition::cleanupTestCase()
{
    platform::SystemCommandRunner::instance().setBackendOverride(0);
}

void TestMountPartition::mount_data()
{
    QTest::addColumn<QByteArray>("scripted"); // run/command-results.json, "" for none
    QTest::addColumn<bool>("existing");       // the folders exist already, with a file inside
    QTest::addColumn<QString>("logged");      // the message-log line's tail, "" for none
    // With no script the mount counts as successful, and nothing may be logged.
    QTest::newRow("empty root") << QByteArray() << false << QString();
    QTest::newRow("mount fails") << QByteArray(R"({"mount": {"exit": 32}})") << false
                                 << "W-05-009 mount /dev/mmcblk0p3 /mnt/mntuser failed (exit code 32): data on the root file system";
    QTest::newRow("mount cannot start") << QByteArray(R"({"mount": {"started": false}})") << false
                                        << "W-05-009 mount /dev/mmcblk0p3 /mnt/mntuser failed (did not run or end): data on the root file system";
    // The same exit code as above, but with data in place, which must survive.
    QTest::newRow("already mounted") << QByteArray(R"({"mount": {"exit": 32}})") << true
                                     << "W-05-009 mount /dev/mmcblk0p3 /mnt/mntuser failed (exit code 32): data on the root file system";
}

void TestMountPartition::mount()
{
    QFETCH(QByteArray, scripted);
    QFETCH(bool, existing);
    QFETCH(QString, logged);
    TestDeviceRoot root;
    if (!scripted.isEmpty())
        QVERIFY(root.writeFile("/run/command-results.json", scripted));
    if (existing)
        QVERIFY(root.writeFile("/mnt/mntuser/data/Media/kept.png", "png"));

    MountPartitionManager manager;
    manager.MountUserPartition();

    const QStringList commands = platform::SystemCommandRunner::instance().recordedCommands();
    QVERIFY(!commands.isEmpty());
    QCOMPARE(commands.first(), QStringLiteral("mount /dev/mmcblk0p3 /mnt/mntuser"));
    // All rows run in one process and each expects exactly one mount, so the record has to start
    // empty for each row.
    QCOMPARE(commands.count(QStringLiteral("mount /dev/mmcblk0p3 /mnt/mntuser")), 1);
    // A failed mount must not keep the folders from being there; they then lie on the root file
    // system, as the log line says.
    for (const char *folder : {"/mnt/mntuser/data", "/mnt/mntuser/data/Measurements",
                               "/mnt/mntuser/data/Templates", "/mnt/mntuser/data/Media"})
        QVERIFY2(QFileInfo(root.path(folder)).isDir(), folder);
    if (existing)
        QCOMPARE(root.readFile("/mnt/mntuser/data/Media/kept.png"), QByteArray("png"));

    const QStringList lines = QString::fromUtf8(root.readFile("/mnt/mntuser/MessageLog/MessageLog.txt"))
                                  .split('\n', Qt::SkipEmptyParts);
    if (logged.isEmpty()) {
        QVERIFY(lines.isEmpty());
    } else {
        QCOMPARE(lines.size(), 1);
        // Only the tail is compared; whatever stands before the code is left open.
        QVERIFY2(lines.first().endsWith(" code: " + logged), qPrintable(lines.first()));
    }
}

QTEST_GUILESS_MAIN(TestMountPartition)
#include "tst_mountpartition.moc"
