/*
 * Tests the simulated real-time clock, whose state is a register file below the device root.
 * command() writes or removes that file, and readRegisters() on a separately created chip reads
 * it; the control socket of SimulatedCm33 reaches the same commands. Since the state lies in the
 * file and not in an object, each test creates its own TestDeviceRoot first, and in a fresh root
 * the clock cannot be read until it is set.
 */
#include "TestDeviceRoot.h"
#include "platform/RealTimeClock.h"
#include "platform/SimulatedCm33.h"

#include <QLocalSocket>
#include <QtTest>

#include <memory>

using platform::RealTimeClock;
using platform::SimulatedRealTimeClock;

class TestRealTimeClock : public QObject
{
    Q_OBJECT
private slots:
    void setCommand_data();
    void setCommand();
    void lostChipCannotBeRead();
    void shortRegisterFileIsAFailedTransfer();
    void controlSocketAndHelp();
};

void TestRealTimeClock::setCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("registers"); // hex; empty: refused
    // The bytes are seconds, minutes, hours, day, month, two-digit year and weekday, with each
    // decimal digit in its own half byte. So 23:59:58 on 2030-02-28, weekday 4, becomes 58 59 23
    // 28 02 30 04.
    QTest::newRow("weekday number")
        << QStringList{"2030-02-28", "23:59:58", "4"} << QByteArray("5859232802 3004");
    QTest::newRow("weekday name")
        << QStringList{"2032-03-01", "07:05:09", "Mon"} << QByteArray("0905070103 3201");
    // The day is not checked against the month: 29 02 is stored as given. Weekday names may be
    // written out and in lower case, and Sunday is 0.
    QTest::newRow("a day the calendar lacks")
        << QStringList{"2030-02-29", "12:00:00", "sunday"} << QByteArray("0000122902 3000");
    // The registers hold only two digits of the year, so 1999 has no place in them.
    QTest::newRow("year before 2000") << QStringList{"1999-12-31", "00:00:00", "5"} << QByteArray();
    QTest::newRow("month 13") << QStringList{"2030-13-01", "00:00:00", "5"} << QByteArray();
    QTest::newRow("hour 24") << QStringList{"2030-01-01", "24:00:00", "5"} << QByteArray();
    QTest::newRow("weekday 7") << QStringList{"2030-01-01", "10:00:00", "7"} << QByteArray();
    QTest::newRow("unknown weekday") << QStringList{"2030-01-01", "10:00:00", "xyz"} << QByteArray();
    QTest::newRow("short time") << QStringList{"2030-01-01", "10:00", "1"} << QByteArray();
    QTest::newRow("missing weekday") << QStringList{"2030-01-01", "10:00:00"} << QByteArray();
}

void TestRealTimeClock::setCommand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, registers);
    TestDeviceRoot root;
    const QString answer = SimulatedRealTimeClock::command(arguments);
    SimulatedRealTimeClock chip;
    RealTimeClock::Registers read{};
    if (registers.isEmpty()) {
        QVERIFY2(answer.startsWith("error "), qPrintable(answer));
        // The root is fresh, so a failed read shows that the refused command wrote no registers.
        QVERIFY(!chip.readRegisters(&read));
        return;
    }
    QCOMPARE(answer, QString("ok"));
    QVERIFY(chip.readRegisters(&read));
    const QByteArray expected = QByteArray::fromHex(registers.replace(' ', ""));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(read.data()), 7), expected);
}

void TestRealTimeClock::lostChipCannotBeRead()
{
    TestDeviceRoot root;
    QCOMPARE(SimulatedRealTimeClock::command({"2031-06-15", "08:30:00", "0"}), QString("ok"));
    SimulatedRealTimeClock chip;
    RealTimeClock::Registers read{};
    QVERIFY(chip.readRegisters(&read));
    QCOMPARE(SimulatedRealTimeClock::command({"lost"}), QString("ok"));
    QVERIFY(!chip.readRegisters(&read));
    // The desktop never reaches a real bus: the simulated chip is the one created here.
    QVERIFY(dynamic_cast<SimulatedRealTimeClock *>(RealTimeClock::create().get()));
}

void TestRealTimeClock::shortRegisterFileIsAFailedTransfer()
{
    TestDeviceRoot root;
    // Six bytes, one fewer than the seven registers.
    QVERIFY(root.writeFile("/run/rtc-registers", QByteArray::fromHex("000000010130")));
    SimulatedRealTimeClock chip;
    RealTimeClock::Registers read{};
    QVERIFY(!chip.readRegisters(&read));
}

void TestRealTimeClock::controlSocketAndHelp()
{
    TestDeviceRoot root;
    platform::SimulatedCm33::Options options;
    options.autoAnnounce = false;
    options.sensors = false;
    platform::SimulatedCm33 sim(options);

    // Opens a new connection for each line and reads up to the status line. If that line does not
    // come within the wait, the lines received so far are returned without it.
    auto ask = [](const QByteArray &line) {
        QLocalSocket socket;
        socket.connectToServer(platform::SimulatedCm33::socketPath());
        if (!socket.waitForConnected(3000))
            return QStringList{"no connection"};
        socket.write(line + '\n');
        QStringList lines;
        // waitForReadyRead() does not run this thread's event loop, so the server must be able to
        // answer without it. The second condition picks up lines that are already buffered.
        while (socket.waitForReadyRead(3000) || socket.canReadLine()) {
            while (socket.canReadLine()) {
                lines << QString::fromUtf8(socket.readLine()).trimmed();
                if (lines.last() == "ok" || lines.last().startsWith("error"))
                    return lines;
            }
        }
        return lines;
    };
    QCOMPARE(ask("rtc 2036-03-05 10:11:12 3"), QStringList{"ok"});
    QCOMPARE(root.readFile("/run/rtc-registers"), QByteArray::fromHex("12111005033603"));
    QVERIFY(ask("rtc 2036-03-05").last().startsWith("error"));
    QCOMPARE(ask("rtc lost"), QStringList{"ok"});
    // Losing the clock removes the file rather than writing zeros, so later reads fail.
    QVERIFY(!QFile::exists(root.path("/run/rtc-registers")));
    const QStringList help = ask("help");
    QCOMPARE(help.last(), QString("ok"));
    QVERIFY(help.join('\n').contains("rtc YYYY-MM-DD hh:mm:ss WEEKDAY"));
    QVERIFY(help.join('\n').contains("rtc lost"));
}

QTEST_MAIN(TestRealTimeClock)
#include "tst_realtimeclock.moc"
