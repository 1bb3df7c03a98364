/*
 * Tests how the clock settings turn register contents, typed texts and texts from other devices
 * into timedatectl calls, and how a power failure found in the kernel log reaches the user. Tests
 * that expect a command don't touch the host clock: they compare the list held by the
 * SystemCommandRunner singleton. Input that would come from hardware is written as files into a
 * device root rebuilt before each data row. Such a file has to be in place before the
 * TimeDateSettings object, or the check that reads it, is started.
 */
#include "../device/SettingsFixture.h"
#include "TestDeviceRoot.h"
#include "app/TimeDateSettings.h"
#include "platform/RealTimeClock.h"
#include "platform/SystemCommandRunner.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using platform::SystemCommandRunner;

namespace {

// Two hex digits become one byte, so the digits written in a row are the digits in the register:
// "13" gives 0x13, which the expected texts read as hour 13.
QByteArray hexRegisters(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

std::array<std::uint8_t, 7> registersOf(const QByteArray &bytes)
{
    // The copy takes exactly seven bytes, so the input must hold at least that many.
    std::array<std::uint8_t, 7> r{};
    std::copy(bytes.begin(), bytes.begin() + 7, r.begin());
    return r;
}

// The clock-setting calls recorded by the simulated command runner.
QStringList clockCalls()
{
    // The list is collected anew on each call, in the order of recording. Other commands such as
    // dmesg are left out, so the counts in the tests concern clock setting alone.
    QStringList calls;
    for (const QString &line : SystemCommandRunner::instance().recordedCommands()) {
        if (line.startsWith("timedatectl"))
            calls << line;
    }
    return calls;
}

} // namespace

class TestTimeDateSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSignalSpy stores signal arguments as QVariant, which needs the enum types known to the
        // meta-type system. The power failure test reads a ModuleListCode back that way.
        qRegisterMetaType<managers::MessageType>();
        qRegisterMetaType<managers::ModuleListCode>();
        // Set once, before any test constructs its settings object, because construction may
        // already issue a clock command.
        SystemCommandRunner::instance().setBackendOverride(1);
    }
    void init()
    {
        // Runs before each data row, not just before each function. If the check below fails, Qt
        // Test skips the row's test body, so the tests use m_root without checking it.
        m_root = settingsfixture::rootWithFactorySettings();
        QVERIFY(m_root);
    }
    void cleanup()
    {
        // The settings store is replaced while the device root still exists; the root goes last.
        settingsfixture::freshStore();
        m_root.reset();
    }

    // Qt Test pairs the slots by name: the one ending in _data fills the table, and the other then
    // runs once per row.
    void clockCorrection_data();
    void clockCorrection();
    void clockCheckAtConstruction_data();
    void clockCheckAtConstruction();
    void acceptedTexts_data();
    void acceptedTexts();
    void manualDateAndTime();
    void typedTime_data();
    void typedTime();
    void pcTimeFollowsAutoSync();
    void shownTexts();
    void settingsWrittenAndRead();
    void kernelLog_data();
    void kernelLog();
    void powerFailureCheckRunsInBackground();
    void confirmedPowerFailureOpensScreen();

private:
    // Owned for the length of one row. Tests place the register file and the command answers in
    // it.
    std::unique_ptr<TestDeviceRoot> m_root;
};

// An empty text means that no correction is due, either because date and weekday agree or because
// the registers make no valid date.
void TestTimeDateSettings::clockCorrection_data()
{
    QTest::addColumn<QByteArray>("registers");
    QTest::addColumn<QString>("text");
    // seconds minutes hours day month year weekday(0 = Sunday)
    QTest::newRow("29 Feb 2030, weekday off") << hexRegisters("05 04 13 29 02 30 02") << "2030-03-01 13:04:05";
    QTest::newRow("1 Mar 2032, weekday off") << hexRegisters("00 30 08 01 03 32 00") << "2032-02-29 08:30:00";
    // 5 March 2036 is a Wednesday and the clock says Tuesday (2), so the date goes back one day
    // instead of six forward.
    QTest::newRow("5 Mar 2036, one behind") << hexRegisters("59 59 23 05 03 36 02") << "2036-03-04 23:59:59";
    QTest::newRow("agreeing weekday") << hexRegisters("00 00 12 24 12 26 04") << "";
    QTest::newRow("Sunday as 0") << hexRegisters("00 00 12 27 12 26 00") << "";
    // 24 December 2026 is a Thursday and the clock says Saturday (6), so the date goes two days
    // forward.
    QTest::newRow("moved forward") << hexRegisters("00 00 12 24 12 26 06") << "2026-12-26 12:00:00";
    // 31 December 2041 is a Tuesday; the Saturday four days on lies in January, so month and year
    // must carry over.
    QTest::newRow("moved forward past the year") << hexRegisters("00 00 09 31 12 41 06") << "2042-01-04 09:00:00";
    // Hour byte 0x92 is 0x12 with the top bit set, and the expected hour stays 12.
    QTest::newRow("12-hour bit ignored") << hexRegisters("00 00 92 24 12 26 06") << "2026-12-26 12:00:00";
    QTest::newRow("month 0") << hexRegisters("00 00 12 01 00 26 01") << "";
    QTest::newRow("weekday 7") << hexRegisters("00 00 12 24 12 26 07") << "";
    QTest::newRow("hour 25") << hexRegisters("00 00 25 24 12 26 06") << "";
}

void TestTimeDateSettings::clockCorrection()
{
    QFETCH(QByteArray, registers);
    QFETCH(QString, text);
    const QString corrected = TimeDateSettings::correctedClockText(registersOf(registers));
    QCOMPARE(corrected, text);
    // Apart from the two leap-day repairs the corrected date carries the clock's weekday.
    if (!text.isEmpty() && !QByteArray(QTest::currentDataTag()).contains("Feb")
        && !QByteArray(QTest::currentDataTag()).contains("1 Mar")) {
        const QDate date = QDate::fromString(text.left(10), "yyyy-MM-dd");
        // QDate counts Monday as 1 to Sunday as 7, while the clock has Sunday as 0. The other
        // weekdays have the same number in both.
        const int weekday = registers.at(6) == 0 ? 7 : registers.at(6);
        QCOMPARE(date.dayOfWeek(), weekday);
    }
}

void TestTimeDateSettings::clockCheckAtConstruction_data()
{
    QTest::addColumn<QByteArray>("registers"); // empty: no chip
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("29 Feb 2030") << hexRegisters("05 04 13 29 02 30 02")
                                 << QStringList{"timedatectl set-time \"2030-03-01 13:04:05\""};
    QTest::newRow("1 Mar 2032") << hexRegisters("00 30 08 01 03 32 00")
                                << QStringList{"timedatectl set-time \"2032-02-29 08:30:00\""};
    QTest::newRow("5 Mar 2036") << hexRegisters("59 59 23 05 03 36 02")
                                << QStringList{"timedatectl set-time \"2036-03-04 23:59:59\""};
    QTest::newRow("agreeing") << hexRegisters("00 00 12 24 12 26 04") << QStringList{};
    QTest::newRow("no chip") << QByteArray() << QStringList{};
    QTest::newRow("month 0") << hexRegisters("00 00 12 01 00 26 01") << QStringList{};
}

void TestTimeDateSettings::clockCheckAtConstruction()
{
    QFETCH(QByteArray, registers);
    QFETCH(QStringList, calls);
    // A row without registers leaves the file out instead of writing an empty one.
    if (!registers.isEmpty())
        QVERIFY(m_root->writeFile("/run/rtc-registers", registers));
    // The constructor itself compares date and weekday and sets the clock, so the register file
    // must be written before this line.
    TimeDateSettings settings;
    // Comparing the whole list also shows that a correction is issued once and that nothing else
    // sets the clock.
    QCOMPARE(clockCalls(), calls);
    // Until the first tick the texts are empty.
    QVERIFY(settings.time().isEmpty());
    QVERIFY(settings.date().isEmpty());
}

void TestTimeDateSettings::acceptedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("date and time") << "2026-12-24 07:30:15" << true;
    QTest::newRow("date, hour and minute") << "2026-12-24 07:30" << true;
    QTest::newRow("time") << "07:30" << true;
    QTest::newRow("leap day") << "2028-02-29 00:00" << true;
    // A text with a leading minus would reach timedatectl as an option instead of a time.
    QTest::newRow("option") << "--help" << false;
    QTest::newRow("minus first") << "-2026-12-24 07:30" << false;
    QTest::newRow("relative") << "+1h" << false;
    QTest::newRow("empty") << "" << false;
    // Splitting at the blank gives an empty date and a valid time; the valid half must not carry
    // the text through.
    QTest::newRow("empty date part") << " 07:30" << false;
    // 2027 is not a leap year, whereas the accepted 29 February above lies in 2028, which is.
    QTest::newRow("no such day") << "2027-02-29 07:30" << false;
    QTest::newRow("hour 24") << "24:00" << false;
    QTest::newRow("one-digit hour") << "7:30" << false;
    QTest::newRow("trailing blank") << "07:30 " << false;
    QTest::newRow("second line") << "07:30\n08:00" << false;
    // These are Arabic-Indic digits for 07. Unicode-aware digit tests accept them, so the check
    // has to insist on ASCII digits.
    QTest::newRow("other digits") << QString::fromUtf8("\u0660\u0667:30") << false;
}

void TestTimeDateSettings::acceptedTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    TimeDateSettings settings;
    QCOMPARE(TimeDateSettings::isAcceptedDateTimeText(text), accepted);
    // The maintenance server's and the PC's way in.
    settings.setTimeDateDiagnoseTool(text);
    // With the switch off the PC's time is dropped, and an accepted text would give one call
    // instead of two.
    settings.setAutoSyncPC(true);
    settings.setTimeDateLumitab(text);
    // One call for each way in, or none from either when the text is refused.
    QCOMPARE(clockCalls().size(), accepted ? 2 : 0);
    if (accepted)
        QVERIFY(clockCalls().at(0).startsWith("timedatectl set-time "));
}

void TestTimeDateSettings::manualDateAndTime()
{
    TimeDateSettings settings;
    QSignalSpy dateChanged(&settings, &TimeDateSettings::manuallySetDateChanged);
    // The date is sent with the current hour and minute. The minute may turn during the call, so
    // the times before and after it are both accepted below.
    const QString before = QTime::currentTime().toString("hh:mm");
    settings.setManuallySetDate("24.12.2026");
    const QString after = QTime::currentTime().toString("hh:mm");
    QCOMPARE(dateChanged.size(), 1);
    QCOMPARE(settings.manuallySetDate(), QString("24.12.2026"));
    QCOMPARE(clockCalls().size(), 1);
    const QString call = clockCalls().at(0);
    QVERIFY2(call == "timedatectl set-time \"2026-12-24 " + before + "\""
                 || call == "timedatectl set-time \"2026-12-24 " + after + "\"",
             qPrintable(call));

    // Format 1 puts the month first. The default, 0, read the day first in the call above.
    settings.setDateFormat(1);
    settings.setManuallySetDate("12.31.2027");
    QVERIFY(clockCalls().at(1).startsWith("timedatectl set-time \"2027-12-31 "));
    // A date that does not parse in the chosen format starts nothing.
    settings.setManuallySetDate("31.12.2027");
    // Read month first, "31.12.2027" has month 31, so the count stays at two.
    QCOMPARE(clockCalls().size(), 2);

    settings.setManuallySetTime("07:30");
    QCOMPARE(settings.manuallySetTime(), QString("07:30"));
    // A time alone contains no blank and is passed without quotes, unlike the date and time pairs
    // above.
    QCOMPARE(clockCalls().last(), QString("timedatectl set-time 07:30"));
}

// A time typed on the screen, as the editor of either clock hands it on: the time set, or
// nothing set and the refusal shown.
void TestTimeDateSettings::typedTime_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("set"); // empty: refused
    QTest::newRow("24-hour") << "17:09" << "17:09";
    QTest::newRow("pm") << "05:30 pm" << "17:30";
    QTest::newRow("am") << "05:30 am" << "05:30";
    QTest::newRow("upper case") << "05:30 PM" << "17:30";
    QTest::newRow("mixed case") << "11:59 Am" << "11:59";
    QTest::newRow("without blank") << "05:30pm" << "17:30";
    // With a marker, hour 12 is the special case: 12:04 am becomes 00:04 and 12:30 pm stays 12:30,
    // while other pm hours gain 12, as 01:00 pm becomes 13:00.
    QTest::newRow("12:xx am") << "12:04 am" << "00:04";
    QTest::newRow("12:xx pm") << "12:30 pm" << "12:30";
    QTest::newRow("01:00 pm") << "01:00 pm" << "13:00";
    // With a marker the hour runs from 1 to 12, so 00 and 13 are refused although both are valid
    // 24-hour values.
    QTest::newRow("hour 00 with marker") << "00:30 am" << "";
    QTest::newRow("hour 13 with marker") << "13:00 pm" << "";
    QTest::newRow("minute 60") << "05:60 pm" << "";
    QTest::newRow("marker unfinished") << "05:30 p" << "";
    // The digits alone would be a valid 24-hour time; the blank left behind makes it an unfinished
    // entry.
    QTest::newRow("marker left blank") << "05:30 " << "";
    QTest::newRow("other marker") << "05:30 xm" << "";
    QTest::newRow("minutes unfinished") << "05:3 pm" << "";
}

void TestTimeDateSettings::typedTime()
{
    QFETCH(QString, typed);
    QFETCH(QString, set);
    TimeDateSettings settings;
    QSignalSpy popUps(&settings, &TimeDateSettings::signalPopUpMessage);
    settings.setManuallySetTime(typed);
    // The property keeps the text as typed, even when it is refused or converted for the command.
    QCOMPARE(settings.manuallySetTime(), typed);
    if (set.isEmpty()) {
        QCOMPARE(clockCalls(), QStringList());
        QCOMPARE(popUps.size(), 1);
        // The fifth argument of the pop-up signal carries the message number, here the one for a
        // refused time.
        QCOMPARE(popUps.at(0).at(4).toInt(), int(TimeDateSettings::kRefusedTime));
    } else {
        QCOMPARE(clockCalls(), QStringList{"timedatectl set-time " + set});
        QCOMPARE(popUps.size(), 0);
    }
}

void TestTimeDateSettings::pcTimeFollowsAutoSync()
{
    TimeDateSettings settings;
    settings.setTimeDateLumitab("2026-05-01 10:00:00");
    QVERIFY(clockCalls().isEmpty());
    settings.setAutoSyncPC(true);
    settings.setTimeDateLumitab("2026-05-01 10:00:00");
    QCOMPARE(clockCalls(), QStringList{"timedatectl set-time \"2026-05-01 10:00:00\""});
    settings.applyDateTimeText("2026-05-02 11:00");
    settings.appendCurrentTime("2026-05-03");
    // One call from the PC's time plus one each from the two direct calls. The time sent on 1 May
    // before the switch was on is not made up for later.
    QCOMPARE(clockCalls().size(), 3);
    QVERIFY(QDateTime::fromString(settings.getTimeDateDiagnoseTool(), "yyyy-MM-dd hh:mm:ss").isValid());
}

void TestTimeDateSettings::shownTexts()
{
    TimeDateSettings settings;
    QSignalSpy timeChanged(&settings, &TimeDateSettings::timeChanged);
    QSignalSpy dateChanged(&settings, &TimeDateSettings::dateChanged);
    settings.setTimeFormat(true);
    // Called directly, so the test need not wait for the timer. No event loop runs here, so the
    // timer cannot add signals to the counts.
    settings.updateGUIDateTime();
    QVERIFY(QTime::fromString(settings.time(), "hh:mm").isValid());
    QVERIFY(QDate::fromString(settings.date(), "dd.MM.yyyy").isValid());
    QCOMPARE(timeChanged.size(), 1);
    QCOMPARE(dateChanged.size(), 1);
    settings.updateGUIDateTime(); // unchanged texts are not announced again
    // The time signal is not counted again, because the minute may turn between the two updates.
    QVERIFY(dateChanged.size() == 1);

    settings.setTimeFormat(false);
    settings.updateGUIDateTime();
    QVERIFY2(settings.time().endsWith(" am") || settings.time().endsWith(" pm"),
             qPrintable(settings.time()));
    settings.setDateFormat(1);
    settings.updateGUIDateTime();
    QVERIFY(QDate::fromString(settings.date(), "MM.dd.yyyy").isValid());
    settings.setDateFormat(2);
    settings.updateGUIDateTime();
    // Format 2 has no date pattern, and the shown date becomes empty instead of keeping the last
    // text.
    QVERIFY(settings.date().isEmpty());
    // The timer fills them by itself.
    TimeDateSettings ticking;
    // The macro runs the event loop while it waits, which lets the timer fire, and it returns as
    // soon as a text is there.
    QTRY_VERIFY_WITH_TIMEOUT(!ticking.time().isEmpty(), 30000);
}

void TestTimeDateSettings::settingsWrittenAndRead()
{
    {
        // The inner block ends this object before the store is renewed, so the second object can't
        // share its state.
        TimeDateSettings settings;
        QCOMPARE(settings.dateFormat(), 0);
        QVERIFY(!settings.timeFormat());
        QVERIFY(!settings.autoSyncPC());
        settings.setDateFormat(1);
        settings.setTimeFormat(true);
        settings.setAutoSyncPC(true);
    }
    // A new store has to load the values again, which shows that the setters wrote them out.
    settingsfixture::freshStore()->init();
    TimeDateSettings settings;
    QCOMPARE(settings.dateFormat(), 1);
    QVERIFY(settings.timeFormat());
    QVERIFY(settings.autoSyncPC());
    // The blank before AutoSync is part of the key.
    QCOMPARE(managers::PersistentSettings::getInstance()->readValueFromFile("Time Settings", " AutoSync"),
             QString("1"));
}

// A failure counts when the RTC and the failure text stand on the same line, in capitals or small
// letters.
void TestTimeDateSettings::kernelLog_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<bool>("failure");
    QTest::newRow("one line, capitals")
        << QByteArray("[ 1.0] usb 1-1: new device\n[ 1.2] RTC rv3028: POWER FAILURE DETECTED\n") << true;
    QTest::newRow("one line, small letters") << QByteArray("rtc: power failure detected") << true;
    QTest::newRow("two lines") << QByteArray("[ 1.2] RTC driver ready\n[ 1.3] power failure detected\n") << false;
    QTest::newRow("rtc only") << QByteArray("[ 1.2] rtc0: registered\n") << false;
    // The length is given because a plain C string would end at the zero byte. The text has 4 + 1
    // + 26 = 31 bytes, and the literal's closing zero makes 32. What follows the first zero must
    // not count.
    QTest::newRow("after a zero byte") << QByteArray("boot\0rtc power failure detected", 32) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestTimeDateSettings::kernelLog()
{
    QFETCH(QByteArray, log);
    QFETCH(bool, failure);
    QCOMPARE(TimeDateSettings::kernelLogShowsPowerFailure(log), failure);
    // The same through the command runner, with dmesg answered from the device root.
    QJsonObject dmesg{{"stdout", QString::fromUtf8(log)}};
    QVERIFY(m_root->writeFile("/run/command-results.json",
                              QJsonDocument(QJsonObject{{"dmesg", dmesg}}).toJson()));
    TimeDateSettings settings;
    QCOMPARE(settings.checkKernelLogForPowerFailure(), failure && !log.contains('\0'));
    // Shows that the answer came from running dmesg, since a false result alone would not prove
    // it.
    QVERIFY(SystemCommandRunner::instance().recordedCommands().contains("dmesg"));
}

void TestTimeDateSettings::powerFailureCheckRunsInBackground()
{
    QJsonObject dmesg{{"stdout", "[ 0.9] rtc-rv3028 0-006f: Power failure detected\n"}};
    QVERIFY(m_root->writeFile("/run/command-results.json",
                              QJsonDocument(QJsonObject{{"dmesg", dmesg}}).toJson()));
    TimeDateSettings settings;
    // Both spies are connected before the check starts, so a quick answer is not missed.
    QSignalSpy checked(&settings, &TimeDateSettings::powerFailureChecked);
    QSignalSpy messages(&settings, &TimeDateSettings::signalPopUpMessage);
    QVERIFY(!settings.checkPowerFailure()); // not known yet: the answer comes later
    QVERIFY(checked.wait(10000));
    QCOMPARE(checked.at(0).at(0).toBool(), true);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), QString("Batterie war leer. Bitte Zeit/Datum überprüfen."));
    QCOMPARE(messages.at(0).at(2).toBool(), true);
    QCOMPARE(messages.at(0).at(3).value<managers::ModuleListCode>(), managers::ModulePower);
    // Message number 4 together with ModulePower is the pair handleRTCTimeDateLost waits for when
    // the user confirms.
    QCOMPARE(messages.at(0).at(4).toInt(), 4);

    // Without an entry for dmesg there is no failure text to find, so the second check must report
    // false and show no message.
    QVERIFY(m_root->writeFile("/run/command-results.json", "{}"));
    // Clearing both spies makes index 0 below refer to the second check.
    messages.clear();
    checked.clear();
    settings.checkPowerFailure();
    QVERIFY(checked.wait(10000));
    QCOMPARE(checked.at(0).at(0).toBool(), false);
    QVERIFY(messages.isEmpty());
}

void TestTimeDateSettings::confirmedPowerFailureOpensScreen()
{
    TimeDateSettings settings;
    QSignalSpy open(&settings, &TimeDateSettings::signalOpenTimeDateScreen);
    // Module and number must both match: the right module with number 3, or number 4 from another
    // module, opens nothing.
    settings.handleRTCTimeDateLost(managers::ModulePower, 3);
    settings.handleRTCTimeDateLost(managers::ModuleStorage, 4);
    QCOMPARE(open.size(), 0);
    settings.handleRTCTimeDateLost(managers::ModulePower, 4);
    QCOMPARE(open.size(), 1);
}

// Creates the application object whose event loop the timer and the waiting tests depend on.
QTEST_MAIN(TestTimeDateSettings)
#include "tst_timedatesettings.moc"
