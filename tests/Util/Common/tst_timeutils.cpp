/*
 * Checks util::TimeUtils: calendar arithmetic, conversion between milliseconds and calendar
 * fields, setting the system time and reading the clocks. Most tests are tables run once per row
 * by Qt Test. The time zone is fixed to UTC before the first test, since the conversion to
 * milliseconds works in local time. Setting the time goes to a simulated platform layer that
 * records the request, so the tests read the recorded values and also confirm that the real clock
 * stayed where it was.
 */
#include "TestDeviceRoot.h"
#include "Util/Common/TimeUtils.h"
#include "platform/SystemClock.h"
#include "platform/SystemCommandRunner.h"

#include <QtTest>

#include <ctime>

using namespace util;

class TestTimeUtils : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void daysInYear_data();
    void daysInYear();
    void daysInMonth_data();
    void daysInMonth();
    void toCalendarTime_data();
    void toCalendarTime();
    void toMillis_data();
    void toMillis();
    void setSystemTimeOnlyRecords_data();
    void setSystemTimeOnlyRecords();
    void clocks();
};

void TestTimeUtils::initTestCase()
{
    // Local time for the mktime-based conversion.
    qputenv("TZ", "UTC");
    // Makes the C library take over the changed variable before the first conversion; without it
    // an earlier zone could stay in effect.
    tzset();
}

// Years divisible by 4 are leap years, except centuries not divisible by 400: 2000 has 366 days,
// 1900 and 2100 have 365. The rule carries on through zero and negative years, where -100 is an
// ordinary year and -400 a leap year.
void TestTimeUtils::daysInYear_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("days");
    QTest::newRow("2000") << 2000 << 366;
    QTest::newRow("2024") << 2024 << 366;
    QTest::newRow("1900") << 1900 << 365;
    QTest::newRow("2023") << 2023 << 365;
    QTest::newRow("2100") << 2100 << 365;
    QTest::newRow("0") << 0 << 366;
    QTest::newRow("-400") << -400 << 366;
    QTest::newRow("-4") << -4 << 366;
    QTest::newRow("-1") << -1 << 365;
    QTest::newRow("-100") << -100 << 365;
}

void TestTimeUtils::daysInYear()
{
    QFETCH(int, year);
    QFETCH(int, days);
    QCOMPARE(TimeUtils::daysInYear(year), days);
}

void TestTimeUtils::daysInMonth_data()
{
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("days");
    QTest::newRow("feb 2000") << 2 << 2000 << 29;
    QTest::newRow("feb 2024") << 2 << 2024 << 29;
    QTest::newRow("feb 1900") << 2 << 1900 << 28;
    QTest::newRow("feb 2023") << 2 << 2023 << 28;
    QTest::newRow("jan") << 1 << 2023 << 31;
    QTest::newRow("apr") << 4 << 2023 << 30;
    QTest::newRow("jul") << 7 << 2023 << 31;
    QTest::newRow("aug") << 8 << 2023 << 31;
    QTest::newRow("sep") << 9 << 2023 << 30;
    QTest::newRow("dec") << 12 << 2023 << 31;
    // Months outside 1 to 12 are not rejected but get 30 days, so a caller must not take the
    // result as proof of a valid month.
    QTest::newRow("month 0") << 0 << 2023 << 30;
    QTest::newRow("month 13") << 13 << 2023 << 30;
    QTest::newRow("month -2") << -2 << 2024 << 30;
}

void TestTimeUtils::daysInMonth()
{
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(int, days);
    QCOMPARE(TimeUtils::daysInMonth(month, year), days);
}

void TestTimeUtils::toCalendarTime_data()
{
    QTest::addColumn<qint64>("millis");
    QTest::addColumn<QString>("expected"); // Y-M-D h:m:s
    QTest::newRow("epoch") << qint64(0) << "1970-1-1 0:0:0";
    QTest::newRow("999 ms") << qint64(999) << "1970-1-1 0:0:0";
    QTest::newRow("leap day 2000") << qint64(951782400000) << "2000-2-29 0:0:0";
    QTest::newRow("2024 end") << qint64(1735689599000) << "2024-12-31 23:59:59";
    // One whole second before the epoch has to step back into the previous day and year, not give
    // negative fields.
    QTest::newRow("before epoch") << qint64(-1000) << "1969-12-31 23:59:59";
    // Milliseconds are dropped toward zero: -999 ms is still the epoch second.
    QTest::newRow("-999 ms") << qint64(-999) << "1970-1-1 0:0:0";
}

void TestTimeUtils::toCalendarTime()
{
    QFETCH(qint64, millis);
    QFETCH(QString, expected);
    const CalendarTime t = TimeUtils::toCalendarTime(millis);
    // Months count from 1 and years are complete, unlike in struct tm. The numbers are not padded,
    // hence "1970-1-1" in the table.
    QCOMPARE(QString("%1-%2-%3 %4:%5:%6")
                     .arg(t.year)
                     .arg(t.month)
                     .arg(t.day)
                     .arg(t.hour)
                     .arg(t.minute)
                     .arg(t.second),
             expected);
}

void TestTimeUtils::toMillis_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("second");
    QTest::addColumn<qint64>("millis");
    QTest::newRow("epoch") << 1970 << 1 << 1 << 0 << 0 << 0 << qint64(0);
    QTest::newRow("leap day") << 2024 << 2 << 29 << 0 << 0 << 0 << qint64(1709164800000);
    // Fields beyond their range are carried over rather than refused: second 60 becomes 00:01:00,
    // and January 32 in the next row becomes February 1.
    QTest::newRow("second 60 carries") << 2024 << 1 << 1 << 0 << 0 << 60 << qint64(1704067260000);
    QTest::newRow("jan 32 carries") << 2024 << 1 << 32 << 0 << 0 << 0 << qint64(1706745600000);
    // The result is -1 second, which is also what mktime() returns on an error, so that value must
    // not be treated as a failure.
    QTest::newRow("before epoch") << 1969 << 12 << 31 << 23 << 59 << 59 << qint64(-1000);
}

void TestTimeUtils::toMillis()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, second);
    QFETCH(qint64, millis);
    CalendarTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    QCOMPARE(qint64(TimeUtils::toMillis(t)), millis);
    // And back, for records that need no carrying.
    if (second < 60 && day <= TimeUtils::daysInMonth(month, year)) {
        // A carried record such as January 32 would come back as February 1 and differ from its
        // input, so it is left out of the way back.
        const CalendarTime back = TimeUtils::toCalendarTime(millis);
        QCOMPARE(back.year, year);
        QCOMPARE(back.day, day);
        QCOMPARE(back.second, second);
    }
}

void TestTimeUtils::setSystemTimeOnlyRecords_data()
{
    QTest::addColumn<qint64>("millis");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("micros");
    // Milliseconds split into whole seconds and the remainder in microseconds: 1500 / 1000 = 1,
    // and 500 * 1000 = 500000. For -1500 both parts are negative and still add up to -1.5 seconds.
    QTest::newRow("1500 ms") << qint64(1500) << qint64(1) << qint64(500000);
    QTest::newRow("999 ms") << qint64(999) << qint64(0) << qint64(999000);
    QTest::newRow("zero") << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("2024") << qint64(1709164800123) << qint64(1709164800) << qint64(123000);
    // Remainders are taken toward zero.
    QTest::newRow("negative") << qint64(-1500) << qint64(-1) << qint64(-500000);
}

void TestTimeUtils::setSystemTimeOnlyRecords()
{
    QFETCH(qint64, millis);
    QFETCH(qint64, seconds);
    QFETCH(qint64, micros);
    // Checked before anything is set, because the call below is meant to be recorded and not to
    // reach the machine's clock.
    QVERIFY(platform::SystemCommandRunner::instance().isSimulated());
    TestDeviceRoot root;
    auto &clock = platform::SystemClock::instance();
    // The clock object is shared by the rows, so requests of an earlier row would spoil the count
    // of one below.
    clock.clearRequests();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();

    QVERIFY(TimeUtils::setSystemTime(millis));

    const auto requests = clock.requests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(qint64(requests[0].seconds), seconds);
    QCOMPARE(qint64(requests[0].microseconds), micros);
    // The request is logged as text too, in a file below the test root, with the same two numbers.
    QCOMPARE(root.readFile("/run/clock.log"), "settimeofday " + QByteArray::number(seconds) + " "
                                                      + QByteArray::number(micros) + "\n");
    // This machine's clock has not moved.
    QVERIFY(qAbs(TimeUtils::currentTimeMillis() - before) < 60000);
}

void TestTimeUtils::clocks()
{
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    // The two clocks are read one after the other, so they may differ by the time in between; two
    // seconds leave room for a slow machine.
    QVERIFY(qAbs(TimeUtils::currentTimeMillis() - wall) < 2000);

    timespec raw{};
    // Read before the tested function, so its whole seconds are a lower limit for the result. The
    // raw clock is compared with itself, as CLOCK_MONOTONIC is rate-adjusted and can drift away
    // from it.
    clock_gettime(CLOCK_MONOTONIC_RAW, &raw);
    const int64_t a = TimeUtils::monotonicRawMicros();
    QVERIFY(a >= int64_t(raw.tv_sec) * 1000000);
    // A second may tick over between the two reads, so a difference of one is accepted.
    QVERIFY(qAbs(qint64(TimeUtils::monotonicRawSeconds()) - qint64(raw.tv_sec)) <= 1);
    TestDeviceRoot root;
    TimeUtils::setSystemTime(0); // recorded only; the raw clock never goes back anyway
    const int64_t b = TimeUtils::monotonicRawMicros();
    QVERIFY(b >= a);

    const int64_t m1 = TimeUtils::monotonicMicros();
    const int64_t m2 = TimeUtils::monotonicMicros();
    // Equal values are allowed, since two quick reads can fall into the same microsecond.
    QVERIFY(m2 >= m1);
    timespec mono{};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    // Brings microseconds down to whole seconds before comparing, again with one second of
    // tolerance.
    QVERIFY(qAbs(qint64(mono.tv_sec) - m2 / 1000000) <= 1);
}

QTEST_APPLESS_MAIN(TestTimeUtils)
#include "tst_timeutils.moc"
