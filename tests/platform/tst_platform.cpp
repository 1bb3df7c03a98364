/*
 * Checks how device paths are mapped below a temporary root and how the simulated command runner
 * behaves: it logs commands, plays scripted answers, imitates a hanging program, lets tar unpack
 * only inside the root, and keeps track of mounts and the boot environment. The runner is a single
 * shared instance, so the tests that set its backend override to 1 set it back to 0 as their last
 * step. A TestDeviceRoot is created before the first command, because the log and the files that
 * steer the answers lie below that root.
 */
#include "TestDeviceRoot.h"
#include "platform/DevicePath.h"
#include "platform/SystemCommandRunner.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void devicePath_data();
    void devicePath();
    void withoutRootPathsStay();
    void simulatedRunnerRecordsAndRunsNothing();
    void simulatedRunnerScriptedAnswer();
    void simulatedHangEndsAtTheLimit();
    void simulatedTarStaysInTheDeviceRoot_data();
    void simulatedTarStaysInTheDeviceRoot();
    void simulatedMountsAndBootEnvironment();
};

void TestPlatform::devicePath_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("suffix"); // expected below the root; "=" means unchanged
    QTest::newRow("mnt") << "/mnt/mntuser/config/a.json" << "/mnt/mntuser/config/a.json";
    QTest::newRow("dev") << "/dev/mmcblk0p3" << "/dev/mmcblk0p3";
    QTest::newRow("relative") << "data/x" << "=";
    QTest::newRow("empty") << "" << "=";
}

void TestPlatform::devicePath()
{
    QFETCH(QString, in);
    QFETCH(QString, suffix);
    TestDeviceRoot root;
    const QString mapped = platform::devicePath(in);
    if (suffix == "=")
        QCOMPARE(mapped, in);
    else
        QCOMPARE(mapped, root.root() + suffix);
    // Mapping twice does not nest the root.
    QCOMPARE(platform::devicePath(mapped), mapped);
    // The std::string overload has to agree with the QString one.
    QCOMPARE(QString::fromStdString(platform::devicePath(in.toStdString())), mapped);
}

void TestPlatform::withoutRootPathsStay()
{
    // Both the root set from code and the environment variable are cleared, so that an absolute
    // path comes back as it went in.
    platform::setDeviceRoot(QString());
    qunsetenv("QOVII_ROOT");
    QCOMPARE(platform::devicePath(QStringLiteral("/sbin/shutdown")), QStringLiteral("/sbin/shutdown"));
}

void TestPlatform::simulatedRunnerRecordsAndRunsNothing()
{
    TestDeviceRoot root;
    // Here the environment variable selects the simulation; the later tests use the backend
    // override instead.
    qputenv("QOVII_PLATFORM", "sim");
    auto &runner = platform::SystemCommandRunner::instance();
    QVERIFY(runner.isSimulated());
    const auto result = runner.run("/sbin/shutdown", {"-h", "now"});
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(runner.startDetached("/sbin/reboot"));
    // An argument with a blank cannot be confused with two arguments in the log.
    runner.run("mount", {"-t", "vfat", "/dev/sda1", "/media/usb 0"});
    // Commands from run() and startDetached() land in one list, in the order of the calls.
    QCOMPARE(runner.recordedCommands(),
             QStringList({"/sbin/shutdown -h now", "/sbin/reboot",
                          "mount -t vfat /dev/sda1 \"/media/usb 0\""}));
    QVERIFY(QFile::exists(root.path("/run/commands.log")));
}

void TestPlatform::simulatedRunnerScriptedAnswer()
{
    TestDeviceRoot root;
    auto &runner = platform::SystemCommandRunner::instance();
    runner.setBackendOverride(1);
    platform::CommandResult answer;
    answer.started = true;
    answer.exitCode = 3;
    answer.standardOutput = "bootpart=2\n";
    runner.setScriptedResult("/usr/bin/fw_printenv", answer);
    auto r = runner.run("/usr/bin/fw_printenv", {"bootpart"});
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(r.standardOutput, QByteArray("bootpart=2\n"));
    // Matched by file name as well.
    runner.setScriptedResult("tar", answer);
    QCOMPARE(runner.run("/bin/tar", {"-xf", "a"}).exitCode, 3);
    runner.clearScriptedResults();
    // With the scripts cleared the same program no longer answers 3.
    QCOMPARE(runner.run("/usr/bin/fw_printenv").exitCode, 0);
    runner.setBackendOverride(0);
}

void TestPlatform::simulatedHangEndsAtTheLimit()
{
    TestDeviceRoot root;
    auto &runner = platform::SystemCommandRunner::instance();
    runner.setBackendOverride(1);
    // Answers can also be scripted by a file below the root, keyed by the program's path. This one
    // makes the program hang instead of giving an exit code.
    QVERIFY(root.writeFile("/run/command-results.json", R"({"/bin/sync": {"hang": true}})"));
    QElapsedTimer clock;
    clock.start();
    const auto hung = runner.run("/bin/sync", {}, 300);
    // The call has to last for its limit of 300 ms; 10 ms are left for timer tolerance.
    QVERIFY(clock.elapsed() >= 290);
    QVERIFY(hung.started);
    QVERIFY(hung.timedOut);
    // A program cut off at the limit still counts as started, so timedOut and the exit code -1 are
    // what tell it from a finished one.
    QCOMPARE(hung.exitCode, -1);
    // Started detached it does not hold the caller; other programs answer as before.
    QVERIFY(runner.startDetached("/bin/sync"));
    const auto other = runner.run("/bin/umount", {"/media/usb0p0"}, 300);
    QVERIFY(!other.timedOut);
    QCOMPARE(other.exitCode, 0);
    // The hung run and the detached start are both logged, hence the same entry twice.
    QCOMPARE(runner.recordedCommands(), QStringList({"/bin/sync", "/bin/sync", "/bin/umount /media/usb0p0"}));
    runner.setBackendOverride(0);
}

void TestPlatform::simulatedTarStaysInTheDeviceRoot_data()
{
    QTest::addColumn<QStringList>("arguments"); // "<root>" stands for the device root
    QTest::addColumn<bool>("runs");
    // The one accepted form: an archive from standard input, unpacked into a single folder below
    // the root. Each row after it changes one thing and must be refused.
    QTest::newRow("into a folder of the root") << QStringList{"-xzf", "-", "-C", "<root>/target"} << true;
    QTest::newRow("into the root's parent") << QStringList{"-xzf", "-", "-C", "<root>/.."} << false;
    QTest::newRow("through a link out of the root") << QStringList{"-xzf", "-", "-C", "<root>/out"} << false;
    QTest::newRow("into this machine's root") << QStringList{"-xzf", "-", "-C", "/"} << false;
    QTest::newRow("without a folder") << QStringList{"-xzf", "-"} << false;
    // tar takes a name with a colon as an archive on another host.
    QTest::newRow("from a named archive") << QStringList{"-xzf", "host:a.tar", "-C", "<root>/target"} << false;
    // tar changes folder again at each -C, so the last one would decide where the files land.
    QTest::newRow("with a second folder")
        << QStringList{"-xzf", "-", "-C", "<root>/target", "-C", "/tmp"} << false;
    // With P, tar keeps the leading slash of member names, and -C no longer confines them.
    QTest::newRow("absolute names") << QStringList{"-xzfP", "-", "-C", "<root>/target"} << false;
    QTest::newRow("creating an archive") << QStringList{"-czf", "-", "-C", "<root>/target"} << false;
}

void TestPlatform::simulatedTarStaysInTheDeviceRoot()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, runs);
    TestDeviceRoot root;
    // tar does not create the folder given with -C, so it has to exist beforehand.
    QVERIFY(QDir().mkpath(root.path("/target")));
    QTemporaryDir outside;
    // The link lies below the root but leads to a folder outside it, so comparing the path's text
    // alone would not be enough to refuse it.
    QVERIFY(QFile::link(outside.path(), root.path("/out")));
    arguments.replaceInStrings("<root>", root.root());
    // A real archive with one file, fed through the pipe.
    QTemporaryDir staging;
    QFile file(staging.filePath("hello.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();
    QProcess pack;
    // This runs the tar of the machine the test runs on, not the simulated runner.
    pack.start("tar", {"-czf", "-", "-C", staging.path(), "hello.txt"});
    QVERIFY(pack.waitForFinished());
    const QByteArray archive = pack.readAllStandardOutput();

    auto &runner = platform::SystemCommandRunner::instance();
    runner.setBackendOverride(1);
    auto tar = runner.startPiped("tar", arguments);
    QCOMPARE(tar->started(), runs);
    if (runs) {
        QVERIFY(tar->write(archive));
        // tar reads its input up to the end, so the pipe must be closed before waiting for it to
        // finish.
        tar->closeInput();
        QVERIFY(tar->waitForFinished(30000));
        QCOMPARE(tar->result().exitCode, 0);
        QCOMPARE(root.readFile("/target/hello.txt"), QByteArray("hello"));
    }
    // Checked for the accepted row as well as the refused ones: nothing may appear behind the
    // link.
    QVERIFY(QDir(outside.path()).isEmpty());
    // A refused command is logged too.
    QCOMPARE(runner.recordedCommands().size(), 1);
    runner.setBackendOverride(0);
}

void TestPlatform::simulatedMountsAndBootEnvironment()
{
    TestDeviceRoot root;
    auto &runner = platform::SystemCommandRunner::instance();
    runner.setBackendOverride(1);
    QVERIFY(runner.run("mount", {"/dev/mmcblk0p2", "/mnt/mntrootfs2"}).exitCode == 0);
    // The mount was made without the trailing slash, so the lookup has to ignore it.
    QCOMPARE(runner.mountedSource("/mnt/mntrootfs2/"), QStringLiteral("/dev/mmcblk0p2"));
    QCOMPARE(runner.mountedSource("/mnt/mntrootfs1"), QString());
    QVERIFY(runner.run("umount", {"/mnt/mntrootfs2"}).exitCode == 0);
    QCOMPARE(runner.mountedSource("/mnt/mntrootfs2"), QString());
    // A scripted answer is only an answer: nothing gets mounted.
    QVERIFY(root.writeFile("/run/command-results.json", R"({"mount": {"exit": 0}})"));
    QCOMPARE(runner.run("mount", {"/dev/mmcblk0p2", "/mnt/mntrootfs2"}).exitCode, 0);
    QCOMPARE(runner.mountedSource("/mnt/mntrootfs2"), QString());

    QVERIFY(root.writeFile("/run/fw_printenv.txt", "baudrate=115200\nbootargs=root=/dev/mmcblk0p1\n"));
    auto printed = runner.run("/usr/bin/fw_printenv", {"bootargs"});
    // The value itself contains '=', so the name ends at the first one: "bootargs" is the name and
    // "root=/dev/mmcblk0p1" its value.
    QCOMPARE(printed.standardOutput, QByteArray("bootargs=root=/dev/mmcblk0p1\n"));
    // A variable that the file lacks gives exit code 1.
    QCOMPARE(runner.run("/usr/bin/fw_printenv", {"bootcmd"}).exitCode, 1);
    QVERIFY(root.writeFile("/mnt/mntrootfs2/env.txt", "bootpart 2\n"));
    QCOMPARE(runner.run("/usr/bin/fw_setenv", {"--script", "/mnt/mntrootfs2/env.txt"}).exitCode, 0);
    // The script's path is looked up below the root, and its content is kept in a file there so
    // that it can be compared.
    QCOMPARE(root.readFile("/run/fw_setenv.script"), QByteArray("bootpart 2\n"));
    QCOMPARE(runner.run("/usr/bin/fw_setenv", {"--script", "/mnt/mntrootfs2/missing.txt"}).exitCode, 1);
    runner.setBackendOverride(0);
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
