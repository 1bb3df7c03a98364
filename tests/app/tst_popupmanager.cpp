/*
 * Drives PopUpManager through its public calls and compares the message on screen, the waiting
 * queue and the log file. A new message is logged under a short code and then replaces the shown
 * one if it is more urgent, or else waits in a queue sorted by urgency. Closing, confirming or the
 * timer brings up the next one. Each test gets its own device tree, so its log starts empty, and a
 * command runner that records commands, so calls to sync can be counted.
 */
#include "TestDeviceRoot.h"
#include "app/PopUpManager.h"
#include "platform/SystemCommandRunner.h"

#include <QThread>
#include <QtTest>

#include <sys/stat.h>

using managers::MessageType;
using managers::ModuleListCode;
using managers::PopUpManager;

namespace {
// A path as the device knows it; TestDeviceRoot turns it into one inside the test's own tree.
const QString LogPath = QStringLiteral("/mnt/mntuser/MessageLog/MessageLog.txt");

QStringList logLines(const TestDeviceRoot &root)
{
    // The log ends with a line break, so "a\nb\n" splits into "a", "b" and an empty string. That
    // last piece is dropped, or each count would be one too high.
    QStringList lines = QString::fromUtf8(root.readFile(LogPath)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList codes(const TestDeviceRoot &root)
{
    QStringList result;
    // Keeps what follows the first " code: ", so "01.01.2025 00:00:00 code: I-05-001" becomes
    // "I-05-001" and the tests do not depend on the clock.
    for (const QString &line : logLines(root))
        result << line.section(QStringLiteral(" code: "), 1);
    return result;
}
} // namespace

class TestPopUpManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void logCode_data();
    void logCode();
    void logLineFormatAndSync();
    void logKeepsNewestLines_data();
    void logKeepsNewestLines();
    void logIsReplacedNotRewrittenInPlace();
    void unwritableLogStillShows();
    void higherPriorityReplacesShownAtOnce();
    void lowerPriorityWaitsInOrder();
    void repeatIsDroppedAndNotLogged();
    void confirmationWaitsForPress();
    void questionIsConfirmedDeclinedOrWithdrawn();
    void removeInProgress();
    void burstKeepsQueueBounded();
    void messagesFromOtherThreadsArriveOnGuiThread();

private:
    TestDeviceRoot *m_root = nullptr;
};

void TestPopUpManager::init()
{
    m_root = new TestDeviceRoot;
    // Set before a test creates a manager. The record of commands has to start empty here, as one
    // test expects no sync at all although earlier ones have logged.
    platform::SystemCommandRunner::instance().setBackendOverride(1);
}

void TestPopUpManager::cleanup()
{
    // The runner is shared by the whole process, so the override is taken back while the tree
    // still exists.
    platform::SystemCommandRunner::instance().setBackendOverride(0);
    delete m_root;
    m_root = nullptr;
}

void TestPopUpManager::logCode_data()
{
    // The code is a letter for the kind, two digits for the module and at least three for the
    // error: kind 5, module 7, error 6 gives E-07-006.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("module");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("code");
    QTest::newRow("over-current") << 5 << 7 << 6 << "E-07-006";
    QTest::newRow("calc") << 5 << 10 << 1 << "E-10-001";
    QTest::newRow("module none") << 5 << 100 << 0 << "E-99-000";
    // Three digits are the least, not the most: 1234 is written in full.
    QTest::newRow("long code") << 4 << 5 << 1234 << "W-05-1234";
    QTest::newRow("in progress") << 2 << 5 << 2 << "D-05-002";
    QTest::newRow("information") << 3 << 1 << 1 << "I-01-001";
    QTest::newRow("module 0") << 3 << 0 << 0 << "I-00-000";
    QTest::newRow("module 9") << 3 << 9 << 0 << "I-09-000";
    // Module 10 is still written as itself, while 11 and 100 both become 99, so the field stays
    // two digits wide.
    QTest::newRow("module 11") << 3 << 11 << 0 << "I-99-000";
    QTest::newRow("no message") << 0 << 3 << 1 << "U-03-001";
    // A kind outside the known values gets the same letter U as no message.
    QTest::newRow("unknown type") << 9 << 3 << 1 << "U-03-001";
}

void TestPopUpManager::logCode()
{
    QFETCH(int, type);
    QFETCH(int, module);
    QFETCH(int, errorCode);
    QFETCH(QString, code);
    QCOMPARE(PopUpManager::logCode(MessageType(type), ModuleListCode(module), errorCode), code);
}

void TestPopUpManager::logLineFormatAndSync()
{
    PopUpManager popUps;
    // The log holds whole seconds, so a message sent at 12:00:05.900 is logged as 12:00:05, before
    // the time taken here. The second taken off, and the one added below, absorb that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    popUps.handleAddNewPopUpMessage(QStringLiteral("Überstrom-AUX-Sensor"), managers::Error, true,
                                    managers::ModuleOverCurrent, 6);
    // Less urgent than the error, so it only waits, but it is logged at once all the same: the log
    // shows when a message came, not when it was shown.
    popUps.handleAddNewPopUpMessage(QStringLiteral("x"), managers::Information, false,
                                    managers::ModuleNone, 1234);
    const QStringList lines = logLines(*m_root);
    QCOMPARE(lines.size(), 2);
    const QRegularExpression format(QStringLiteral(
        "^(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d) code: E-07-006$"));
    const auto match = format.match(lines.at(0));
    QVERIFY2(match.hasMatch(), qPrintable(lines.at(0)));
    const QDateTime when = QDateTime::fromString(match.captured(1), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    QVERIFY(when >= before && when <= QDateTime::currentDateTime().addSecs(1));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" code: I-99-1234")));
    QVERIFY(!lines.join(QString()).contains(QStringLiteral("Überstrom"))); // never the text
    // One sync for each logged line, so that a line reaches the storage before a power cut can
    // take it.
    QCOMPARE(platform::SystemCommandRunner::instance().recordedCommands().count(QStringLiteral("/bin/sync")), 2);
}

void TestPopUpManager::logKeepsNewestLines_data()
{
    // The log keeps 250 lines including the new one: 249 grow to 250, 250 lose their oldest line,
    // and 300 lose 51.
    QTest::addColumn<int>("seeded");
    QTest::addColumn<int>("expected");
    QTest::newRow("249") << 249 << 250;
    QTest::newRow("250") << 250 << 250;
    QTest::newRow("300 written by something else") << 300 << 250;
}

void TestPopUpManager::logKeepsNewestLines()
{
    QFETCH(int, seeded);
    QFETCH(int, expected);
    QByteArray content;
    // The number in each line is its position, so the checks can tell exactly which lines
    // survived.
    for (int i = 0; i < seeded; ++i)
        content += "01.01.2025 00:00:00 code: I-05-" + QByteArray::number(i).rightJustified(3, '0') + '\n';
    QVERIFY(m_root->writeFile(LogPath, content));
    PopUpManager popUps;
    popUps.handleAddNewPopUpMessage(QStringLiteral("Batterie schwach"), managers::Warning, true,
                                    managers::ModulePower, 1);
    const QStringList lines = codes(*m_root);
    QCOMPARE(lines.size(), expected);
    QCOMPARE(lines.last(), QStringLiteral("W-03-001"));
    // The oldest lines went, the rest kept their order.
    QCOMPARE(lines.at(expected - 2), QStringLiteral("I-05-%1").arg(seeded - 1, 3, 10, QLatin1Char('0')));
    // One place is taken by the new line, so expected - 1 old ones remain. With 300 seeded lines
    // the first one kept is 300 - 249 = 51; with 249 it is 0, so none was lost.
    QCOMPARE(lines.first(), QStringLiteral("I-05-%1").arg(seeded - (expected - 1), 3, 10, QLatin1Char('0')));
}

void TestPopUpManager::logIsReplacedNotRewrittenInPlace()
{
    // There has to be a log already; otherwise there would be no old inode number to compare with.
    QVERIFY(m_root->writeFile(LogPath, "01.01.2025 00:00:00 code: I-05-001\n"));
    struct stat before = {};
    QCOMPARE(::stat(QFile::encodeName(m_root->path(LogPath)).constData(), &before), 0);
    PopUpManager popUps;
    popUps.handleAddNewPopUpMessage(QStringLiteral("a"), managers::Information);
    struct stat after = {};
    QCOMPARE(::stat(QFile::encodeName(m_root->path(LogPath)).constData(), &after), 0);
    // The old file still exists while the new one is written, so the two cannot share an inode
    // number. The rename swaps them in one step, and a reader finds either the old log or the new
    // one, never a half-written file.
    QVERIFY(before.st_ino != after.st_ino); // a new file renamed over the old one
    // The earlier line was carried over into the new file.
    QCOMPARE(codes(*m_root), (QStringList{"I-05-001", "I-99-000"}));
    // No temporary file stays beside the log after the rename.
    QCOMPARE(QDir(m_root->path(QStringLiteral("/mnt/mntuser/MessageLog"))).entryList(QDir::Files),
             QStringList{"MessageLog.txt"});
}

void TestPopUpManager::unwritableLogStillShows()
{
    // A file where the log folder should be: nothing can be logged.
    QVERIFY(m_root->writeFile(QStringLiteral("/mnt/mntuser/MessageLog"), "x"));
    PopUpManager popUps;
    popUps.handleAddNewPopUpMessage(QStringLiteral("shown anyway"), managers::Error, true,
                                    managers::ModuleStorage, 1);
    // A failure to log must not keep an error from the user.
    QVERIFY(popUps.showMessage());
    QCOMPARE(popUps.message(), QStringLiteral("shown anyway"));
    // Nothing was written, so nothing is synced.
    QVERIFY(!platform::SystemCommandRunner::instance().recordedCommands().contains(QStringLiteral("/bin/sync")));
}

void TestPopUpManager::higherPriorityReplacesShownAtOnce()
{
    PopUpManager popUps;
    QSignalSpy shown(&popUps, &PopUpManager::showMessageChanged);
    popUps.handleAddNewPopUpMessage(QStringLiteral("info"), managers::Information);
    QCOMPARE(popUps.type(), QStringLiteral("Information"));
    popUps.handleAddNewPopUpMessage(QStringLiteral("error"), managers::Error, true,
                                    managers::ModuleOverCurrent, 6);
    QCOMPARE(popUps.message(), QStringLiteral("error"));
    QCOMPARE(popUps.type(), QStringLiteral("Error"));
    QVERIFY(popUps.confirmation());
    QVERIFY(popUps.queue().isEmpty()); // the information is gone, not queued again
    // The replaced message is gone from the screen but keeps its line in the log.
    QCOMPARE(codes(*m_root), (QStringList{"I-99-000", "E-07-006"}));
}

void TestPopUpManager::lowerPriorityWaitsInOrder()
{
    PopUpManager popUps;
    // The most urgent kind is shown first, so that the messages after it have to wait.
    popUps.handleAddNewPopUpMessage(QStringLiteral("error"), managers::Error, true);
    popUps.handleAddNewPopUpMessage(QStringLiteral("busy"), managers::InProgress);
    popUps.handleAddNewPopUpMessage(QStringLiteral("info 1"), managers::Information);
    popUps.handleAddNewPopUpMessage(QStringLiteral("info 2"), managers::Information);
    popUps.handleAddNewPopUpMessage(QStringLiteral("warning"), managers::Warning);
    QCOMPARE(popUps.message(), QStringLiteral("error"));
    QStringList order;
    for (const PopUpMessageEntry &e : popUps.queue())
        order << e.message;
    // Warnings come before information, and information before work in progress. Within one kind
    // the order of arrival counts, so the warning that came last leads and "info 1" stays ahead of
    // "info 2".
    QCOMPARE(order, (QStringList{"warning", "info 1", "info 2", "busy"}));
    popUps.closePopUpMessage();
    QCOMPARE(popUps.message(), QStringLiteral("warning"));
    QVERIFY(popUps.showMessage());
}

void TestPopUpManager::repeatIsDroppedAndNotLogged()
{
    PopUpManager popUps;
    popUps.handleAddNewPopUpMessage(QStringLiteral("same"), managers::Warning);
    popUps.handleAddNewPopUpMessage(QStringLiteral("same"), managers::Warning); // shown
    popUps.handleAddNewPopUpMessage(QStringLiteral("queued"), managers::Information);
    popUps.handleAddNewPopUpMessage(QStringLiteral("queued"), managers::Information); // queued
    // The copy sent while the same message was waiting added no second entry.
    QCOMPARE(popUps.queue().size(), 1);
    // Four calls but two lines: a repeat is dropped before it is logged, so a source that keeps
    // reporting does not fill the log.
    QCOMPARE(codes(*m_root).size(), 2);
    // Same text of another kind is a new message.
    popUps.handleAddNewPopUpMessage(QStringLiteral("same"), managers::Error);
    QCOMPARE(popUps.message(), QStringLiteral("same"));
    QCOMPARE(popUps.type(), QStringLiteral("Error"));
    // Kind and text together make a repeat, so the error is logged and, being more urgent, takes
    // the warning's place.
    QCOMPARE(codes(*m_root).size(), 3);
}

void TestPopUpManager::confirmationWaitsForPress()
{
    PopUpManager popUps;
    QSignalSpy confirmed(&popUps, &PopUpManager::onPopuMessageConfirmed);
    popUps.handleAddNewPopUpMessage(QStringLiteral("Überstrom-AUX-Sensor"), managers::Error, true,
                                    managers::ModuleOverCurrent, 6);
    popUps.handleAddNewPopUpMessage(QStringLiteral("later"), managers::Information);
    // Waits past the time after which a plain message closes, so a timer started for this one by
    // mistake would show.
    QTest::qWait(PopUpManager::CloseAfterMs + 300);
    QCOMPARE(popUps.message(), QStringLiteral("Überstrom-AUX-Sensor")); // not closed by time
    QVERIFY(confirmed.isEmpty());

    popUps.setPressPopUp(true);
    // The signal carries the module and error code of the message that was pressed, read before
    // the next one takes its place.
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed.at(0).at(0).value<ModuleListCode>(), managers::ModuleOverCurrent);
    QCOMPARE(confirmed.at(0).at(1).toInt(), 6);
    QCOMPARE(popUps.message(), QStringLiteral("later"));
    // A plain message closes by itself, without a confirmation.
    QTRY_VERIFY_WITH_TIMEOUT(!popUps.showMessage(), 30000);
    QCOMPARE(confirmed.size(), 1);
    // With nothing shown the type is NoMessage and the error code is -1, because 0 is a code that
    // a message can have.
    QCOMPARE(popUps.shownType(), managers::NoMessage);
    QCOMPARE(popUps.shownErrorCode(), -1);
}

// Only a question's confirm key reports it; its cancel key and its withdrawal (shown or still
// waiting) close it unconfirmed and leave other messages alone.
void TestPopUpManager::questionIsConfirmedDeclinedOrWithdrawn()
{
    // Nothing in this test runs the event loop, so no plain message closes by time between the
    // steps.
    PopUpManager popUps;
    QSignalSpy confirmed(&popUps, &PopUpManager::onPopuMessageConfirmed);
    const QString ask = QStringLiteral("USB-Stick formatieren?");
    popUps.handleAddNewPopUpMessage(QStringLiteral("damaged"), managers::Error, false, managers::ModuleAux, 1);
    // Less urgent than the error on screen, so the question starts out waiting.
    popUps.handleAddNewQuestion(ask, managers::Warning, managers::ModuleAux, 50);
    // question() speaks of the message on screen, not of one in the queue.
    QVERIFY(!popUps.question());
    QCOMPARE(codes(*m_root).last(), QStringLiteral("W-01-050"));
    // Withdrawn while waiting: the message before it stays.
    popUps.withdrawQuestion(managers::ModuleAux, 50);
    QVERIFY(popUps.queue().isEmpty());
    QCOMPARE(popUps.message(), QStringLiteral("damaged"));
    popUps.declineQuestion(); // no question shown: nothing
    QCOMPARE(popUps.message(), QStringLiteral("damaged"));
    // A tap on a plain message is reported too, here with error code 1. The counts below therefore
    // start from one.
    popUps.setPressPopUp(true); // a plain tap
    QCOMPARE(confirmed.size(), 1);
    QCOMPARE(confirmed.at(0).at(1).toInt(), 1);

    popUps.handleAddNewQuestion(ask, managers::Warning, managers::ModuleAux, 50);
    QVERIFY(popUps.question());
    // A question needs a press without being told so: handleAddNewQuestion() takes no confirmation
    // flag.
    QVERIFY(popUps.confirmation());
    // The code is 49 and not 50, so the question stays: a withdrawal has to match the code too,
    // not just the module.
    popUps.withdrawQuestion(managers::ModuleAux, 49); // another question's
    QVERIFY(popUps.showMessage());
    popUps.declineQuestion();
    QVERIFY(!popUps.showMessage());
    QVERIFY(!popUps.question());
    // Neither declining nor withdrawing reported anything; the one signal is still the tap from
    // above.
    QCOMPARE(confirmed.size(), 1);

    // The same question may be asked again once it has left the screen; it counts as a repeat only
    // while it is shown or waiting.
    popUps.handleAddNewQuestion(ask, managers::Warning, managers::ModuleAux, 50);
    popUps.handleAddNewPopUpMessage(QStringLiteral("later"), managers::Information);
    popUps.withdrawQuestion(managers::ModuleAux, 50);
    QCOMPARE(popUps.message(), QStringLiteral("later"));
    QVERIFY(!popUps.question());

    // Clears "later", so that the question is shown at once and the press below goes to it.
    popUps.closePopUpMessage();
    popUps.handleAddNewQuestion(ask, managers::Warning, managers::ModuleAux, 50);
    popUps.setPressPopUp(true);
    QCOMPARE(confirmed.size(), 2);
    QCOMPARE(confirmed.at(1).at(0).value<ModuleListCode>(), managers::ModuleAux);
    QCOMPARE(confirmed.at(1).at(1).toInt(), 50);
    QVERIFY(!popUps.showMessage());
}

void TestPopUpManager::removeInProgress()
{
    PopUpManager popUps;
    popUps.handleAddNewPopUpMessage(QStringLiteral("Speichern auf USB-Stick..."),
                                    managers::InProgress, false, managers::ModuleStorage, 1);
    QCOMPARE(popUps.type(), QStringLiteral("InProgress"));
    // Another module's removal leaves the shown message alone.
    popUps.handleAddNewPopUpMessage(QStringLiteral("Speichern auf USB-Stick..."),
                                    managers::RemoveInProgress, false, managers::ModuleCanSensors, 2);
    QVERIFY(popUps.showMessage());
    // The text differs but the module and the error code match, so the shown message is not found
    // by its text.
    popUps.handleAddNewPopUpMessage(QStringLiteral("x"), managers::RemoveInProgress, false,
                                    managers::ModuleStorage, 1);
    QVERIFY(!popUps.showMessage());
    QCOMPARE(codes(*m_root), QStringList{"D-05-001"}); // removals are not logged

    // Queued in-progress entries go by their text.
    popUps.handleAddNewPopUpMessage(QStringLiteral("error"), managers::Error, true);
    // The error on screen is more urgent, so this entry waits and its removal has to find it in
    // the queue.
    popUps.handleAddNewPopUpMessage(QStringLiteral("CAN-Sensorerkennung läuft"),
                                    managers::InProgress, false, managers::ModuleCanSensors, 2);
    QCOMPARE(popUps.queue().size(), 1);
    popUps.handleAddNewPopUpMessage(QStringLiteral("CAN-Sensorerkennung läuft"),
                                    managers::RemoveInProgress, false, managers::ModuleCanSensors, 2);
    QVERIFY(popUps.queue().isEmpty());
    QCOMPARE(popUps.message(), QStringLiteral("error"));
}

void TestPopUpManager::burstKeepsQueueBounded()
{
    PopUpManager popUps;
    // Stays on screen throughout, as nothing sent later is more urgent, so the queue takes the
    // rest.
    popUps.handleAddNewPopUpMessage(QStringLiteral("error"), managers::Error, true);
    for (int i = 0; i < 3; ++i)
        popUps.handleAddNewPopUpMessage(QStringLiteral("warning %1").arg(i), managers::Warning);
    for (int i = 0; i < 200; ++i)
        popUps.handleAddNewPopUpMessage(QStringLiteral("info %1").arg(i), managers::Information);
    QCOMPARE(popUps.queue().size(), PopUpManager::MaxQueued);
    // The warnings came before 200 information messages and still outlast them: what is dropped
    // depends on urgency first and on age second.
    QCOMPARE(popUps.queue().at(0).message, QStringLiteral("warning 0"));
    QCOMPARE(popUps.queue().at(2).message, QStringLiteral("warning 2"));
    // The newest information messages are kept, the oldest went first.
    QCOMPARE(popUps.queue().last().message, QStringLiteral("info 199"));
    // Three places belong to the warnings, so the last MaxQueued - 3 of the 200 remain. With a
    // limit of 50, for instance, that would be 47, starting at "info 153".
    QCOMPARE(popUps.queue().at(3).message, QStringLiteral("info %1").arg(200 - (PopUpManager::MaxQueued - 3)));

    // Without information left, the oldest of the least urgent kind goes.
    PopUpManager errors;
    errors.handleAddNewPopUpMessage(QStringLiteral("shown"), managers::Error, true);
    for (int i = 0; i < PopUpManager::MaxQueued + 5; ++i)
        errors.handleAddNewPopUpMessage(QStringLiteral("e %1").arg(i), managers::Error);
    QCOMPARE(errors.queue().size(), PopUpManager::MaxQueued);
    // Five more than the queue holds were sent, so "e 0" to "e 4" were dropped and "e 5" leads.
    QCOMPARE(errors.queue().first().message, QStringLiteral("e 5"));
    // Both managers write to the same log: 204 lines from the first and MaxQueued + 6 from the
    // second, more than it keeps. Messages dropped from the queue had been logged before.
    QCOMPARE(codes(*m_root).size(), PopUpManager::LogLines);
}

void TestPopUpManager::messagesFromOtherThreadsArriveOnGuiThread()
{
    PopUpManager popUps;
    // Calls the manager directly from the worker, as other threads do; passing the call on to the
    // manager's own thread is the manager's task.
    QThread *sender = QThread::create([&popUps] {
        for (int i = 0; i < 20; ++i)
            popUps.handleAddNewPopUpMessage(QStringLiteral("from worker %1").arg(i),
                                            managers::Information);
    });
    QThread *guiThread = QThread::currentThread();
    bool onGui = true;
    // A direct connection runs the check in the thread that emits the signal. A queued one would
    // run it on the GUI thread in any case and prove nothing.
    connect(&popUps, &PopUpManager::messageChanged, this,
            [&] { onGui = onGui && QThread::currentThread() == guiThread; }, Qt::DirectConnection);
    sender->start();
    // wait() blocks without running the event loop, so the 20 messages are still undelivered when
    // the next check looks.
    QVERIFY(sender->wait(5000));
    delete sender;
    QVERIFY(!popUps.showMessage()); // nothing touched from the worker
    // Runs the event loop, which delivers the messages in the order they were sent.
    QTRY_VERIFY(popUps.showMessage());
    QCOMPARE(popUps.message(), QStringLiteral("from worker 0"));
    // One of the 20 is on screen and the other 19 wait.
    QCOMPARE(popUps.queue().size(), 19);
    QVERIFY(onGui);
}

// A core application provides the event loop that the timers and the calls between threads need,
// without a display.
QTEST_GUILESS_MAIN(TestPopUpManager)
#include "tst_popupmanager.moc"
