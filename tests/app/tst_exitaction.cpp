/*
 * Runs runExitAction() with several exit codes and compares the returned code and the commands the
 * system runner recorded. Code 1 records a shutdown and code 2 a reboot, while 0 and 7 record
 * nothing; these codes come back unchanged, but a reboot that could not be started gives -1. The
 * runner is one shared instance, so each test sets its backend override and puts it back at the
 * end.
 */
#include "TestDeviceRoot.h"
#include "app/QtApplicationManager.h"
#include "platform/SystemCommandRunner.h"

#include <QtTest>

// What main does with the exit code of the event loop: on a desktop the system programs are
// only recorded.
class TestExitAction : public QObject
{
    Q_OBJECT
private slots:
    void exitCode_data();
    void exitCode();
    void failedStartGivesMinusOne();
};

void TestExitAction::exitCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("recorded");
    QTest::newRow("0: charger connected, program only ends") << 0 << QStringList{};
    QTest::newRow("1: power off") << 1 << QStringList{"/sbin/shutdown -h now"};
    QTest::newRow("2: restart") << 2 << QStringList{"/sbin/reboot"};
    QTest::newRow("other") << 7 << QStringList{};
}

void TestExitAction::exitCode()
{
    QFETCH(int, code);
    QFETCH(QStringList, recorded);
    TestDeviceRoot root;
    auto &runner = platform::SystemCommandRunner::instance();
    runner.setBackendOverride(1);
    QCOMPARE(managers::QtApplicationManager::runExitAction(code), code);
    QCOMPARE(runner.recordedCommands(), recorded);
    runner.setBackendOverride(0);
}

void TestExitAction::failedStartGivesMinusOne()
{
    TestDeviceRoot root;
    auto &runner = platform::SystemCommandRunner::instance();
    runner.setBackendOverride(1);
    platform::CommandResult notStarted;
    runner.setScriptedResult(QStringLiteral("/sbin/reboot"), notStarted);
    QCOMPARE(managers::QtApplicationManager::runExitAction(2), -1);
    // Without this the shared runner would keep the scripted reboot result after the test.
    runner.clearScriptedResults();
    runner.setBackendOverride(0);
}

QTEST_GUILESS_MAIN(TestExitAction)
#include "tst_exitaction.moc"
