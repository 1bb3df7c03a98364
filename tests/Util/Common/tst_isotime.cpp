/*
 * Checks the conversions between ISO 8601 text and 64-bit millisecond counts in both directions.
 * Table rows carry an enum value that picks the function to call, the input and the expected
 * result, and one shared test slot runs each table. Rejected input is judged by the complete
 * exception message, including the source path and line number in it. The round-trip tests feed
 * formatter output back to the parser, using generators with fixed seeds, so every run sees the
 * same values.
 */
#include "GermanLocale.h"
#include "Util/Common/Exceptions.h"
#include "Util/Common/TimeUtils.h"

#include <QRandomGenerator>
#include <QtTest>

#include <climits>

using namespace util;

namespace {
// Both paths are compared literally as part of the exception message, so they have to match the
// text that the throwing unit puts there.
const QString TIME_UNIT = QStringLiteral("../QOVII_Qt_Application/Util/Common/TimeUtils");
const QString STRING_UNIT = QStringLiteral("../QOVII_Qt_Application/Util/Common/StringUtils");

enum Parser { Date, Time, DateTime, Duration };

// Lets one table mix rows for all four parsers. The return behind the switch is reached only by a
// value that is none of the enumerators.
int64_t parse(Parser parser, const std::string &text)
{
    switch (parser) {
    case Date: return TimeUtils::parseIsoDate(text);
    case Time: return TimeUtils::parseIsoTime(text);
    case DateTime: return TimeUtils::parseIsoDateTime(text);
    case Duration: return TimeUtils::parseIsoDuration(text);
    }
    return 0;
}

// Milliseconds of 24 hours. The two dates below are whole multiples of it: 19723 days after the
// epoch for January 1, and 59 days (31 + 28) more for February 29.
constexpr qint64 DAY = 86400000;
constexpr qint64 JAN_1_2024 = 1704067200000;
constexpr qint64 FEB_29_2024 = 1709164800000;
} // namespace

// QTest::addColumn and QFETCH keep values in a QVariant, which needs the enum registered as a
// metatype. The macro has to stand at global scope and before the first use in a table.
Q_DECLARE_METATYPE(Parser)

class TestIsoTime : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first and then calls its partner once per row. The two
    // round trips have no table and run once.
    void parsing_data();
    void parsing();
    void parsingUnderGermanLocale_data();
    void parsingUnderGermanLocale();
    void formatting_data();
    void formatting();
    void durationRoundTrip();
    void dateTimeRoundTrip();
};

// Successful rows have line 0; failing rows name the source unit's line and, when a number
// parser failed, the field that it saw.
static void addOk(const char *name, Parser parser, const QString &text, qint64 expected)
{
    // The 0 is what sends parsing() down the success branch. The field stays a null QString and is
    // not looked at there.
    QTest::newRow(name) << parser << text << expected << 0 << QString();
}
// Leaving out the field gives a null QString, which means that the message quotes the whole text
// and names the time unit. Any given field, even "", means that the string unit reported that
// piece.
static void addFail(const char *name, Parser parser, const QString &text, int line,
                    const QString &field = QString())
{
    // The expected value is a filler: a row with a line number must throw before there is a result
    // to compare.
    QTest::newRow(name) << parser << text << qint64(0) << line << field;
}

void TestIsoTime::parsing_data()
{
    QTest::addColumn<Parser>("parser");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("field"); // empty: the error is the time unit's own

    addOk("date leap day", Date, "2024-02-29", 1709164800000);
    addOk("date epoch", Date, "1970-01-01", 0);
    addOk("date before epoch", Date, "1969-12-31", -86400000);
    // The date parser accepts a full date-time and drops the time of day.
    addOk("date of date-time", Date, "2024-02-29T12:00:00Z", FEB_29_2024);
    // Year 0 exists and is a leap year: 0000-01-01 is day -719528, so 0000-03-01 comes 60 days
    // later, and the start of year -1 comes 365 days earlier.
    addOk("date negative year", Date, "-0001-01-01", -719893 * DAY);
    addOk("date year 0", Date, "0000-03-01", -719468 * DAY);
    addFail("date feb 29 2023", Date, "2023-02-29", 666);
    addFail("date day 0", Date, "2024-01-00", 666);
    addFail("date month 13", Date, "2024-13-01", 662);
    addFail("date month 0", Date, "2024-00-01", 662);
    addFail("date year only", Date, "2024", 658);
    addFail("date no day", Date, "2024-01", 658);
    addFail("date minus year only", Date, "-2024", 652);
    addFail("date letters", Date, "x-01-01", 200, "x");
    // The explicit "" is not null, so this row expects the string unit's message with nothing
    // quoted in it.
    addFail("date empty", Date, "", 200, "");

    addOk("time last ms", Time, "23:59:59.999", 86399999);
    addOk("time half second", Time, "12:00:00.5", 43200500);
    addOk("time zone Z ignored", Time, "00:00:01Z", 1000);
    // A time of day is read as written: 3600000 + 120000 + 3000, without subtracting the two
    // hours. Only a plus offset is ignored like this; the minus offset below is refused.
    addOk("time plus offset ignored", Time, "01:02:03+02:00", 3723000);
    addFail("time hour 24", Time, "24:00:00", 754);
    addFail("time no second colon", Time, "12:00", 754);
    addFail("time no colon", Time, "12", 754);
    addFail("time minute 60", Time, "12:60:00", 758);
    // Second 60 is refused with and without a fraction, but from different lines, so both branches
    // need a row. The date-time rows do the same.
    addFail("time second 60", Time, "12:00:60", 777);
    addFail("time second 60 with fraction", Time, "12:00:60.5", 767);
    addFail("time fraction too big", Time, "12:00:00.5e3", 772);
    addFail("time minus offset", Time, "12:00:00-01:00", 748);
    addFail("time minus hour", Time, "-1:00:00", 748);
    addFail("time letters", Time, "aa:00:00", 200, "aa");

    // The offset is subtracted to get UTC: 00:30 at +01:00 is 23:30 on the day before, hence
    // 1800000 ms less. At -05:00 it becomes 05:30, hence 19800000 ms more.
    addOk("dt plus one", DateTime, "2024-01-01T00:30:00+01:00", JAN_1_2024 - 1800000);
    addOk("dt minus five", DateTime, "2024-01-01T00:30:00-05:00", JAN_1_2024 + 19800000);
    addOk("dt next day", DateTime, "2024-01-01T23:30:00-01:00", JAN_1_2024 + DAY + 1800000);
    // The shift to UTC carries through day, month and year: the result is 2025-01-01T00:30:00Z.
    addOk("dt next year", DateTime, "2024-12-31T23:30:00-01:00", 1735691400000);
    addOk("dt back to leap day", DateTime, "2024-03-01T00:30:00+01:00",
          FEB_29_2024 + DAY - 1800000);
    addOk("dt fraction", DateTime, "2024-02-29T12:00:00.5Z", FEB_29_2024 + 43200500);
    addOk("dt Z", DateTime, "2024-02-29T12:00:00Z", FEB_29_2024 + 43200000);
    addOk("dt before epoch", DateTime, "1969-12-31T23:59:59.999Z", -1);
    addOk("dt zero offset", DateTime, "2024-01-01T00:00:00+00:00", JAN_1_2024);
    addOk("dt negative year", DateTime, "-0001-01-01T00:00:00Z", -719893 * DAY);
    // Unlike a plain time, a date-time must name its zone. Offsets count only in whole hours and
    // up to 12 either way, as the next rows show.
    addFail("dt no zone", DateTime, "2024-01-01T00:00:00", 532);
    addFail("dt no zone after fraction", DateTime, "2024-01-01T00:00:00.5", 517);
    addFail("dt half-hour offset", DateTime, "2024-01-01T00:00:00+05:30", 550);
    addFail("dt offset 13", DateTime, "2024-01-01T00:00:00+13:00", 554);
    addFail("dt offset -13", DateTime, "2024-01-01T00:00:00-13:00", 554);
    addFail("dt ends in plus", DateTime, "2024-01-01T00:00:00+", 584);
    addFail("dt ends in minus", DateTime, "2024-01-01T00:00:00-", 584);
    addFail("dt offset without colon", DateTime, "2024-01-01T00:00:00+05", 547);
    addFail("dt year only", DateTime, "2024", 477);
    addFail("dt no second minus", DateTime, "2024-01", 477);
    addFail("dt minus year only", DateTime, "-2024", 471);
    addFail("dt month 13", DateTime, "2024-13-01T00:00:00Z", 483);
    addFail("dt no T", DateTime, "2024-01-01 00:00:00Z", 483);
    addFail("dt feb 30", DateTime, "2024-02-30T00:00:00Z", 489);
    addFail("dt day 0", DateTime, "2024-02-00T00:00:00Z", 489);
    addFail("dt no colon", DateTime, "2024-01-01T00", 489);
    addFail("dt hour 24", DateTime, "2024-01-01T24:00:00Z", 495);
    addFail("dt no second colon", DateTime, "2024-01-01T12:00Z", 495);
    addFail("dt minute 60", DateTime, "2024-01-01T12:60:00Z", 499);
    addFail("dt second 60", DateTime, "2024-01-01T12:00:60Z", 538);
    addFail("dt second 60 fraction", DateTime, "2024-01-01T12:00:60.5Z", 508);
    addFail("dt fraction too big", DateTime, "2024-01-01T12:00:00.5e3Z", 523);

    addOk("dur PT0S", Duration, "PT0S", 0);
    addOk("dur P0D", Duration, "P0D", 0);
    addOk("dur -P1D", Duration, "-P1D", -DAY);
    addOk("dur PT1.5S", Duration, "PT1.5S", 1500);
    // A year counts as 365.25 days and a month as a twelfth of that, 30.4375 days, so calendar
    // parts have a fixed length in milliseconds.
    addOk("dur P1Y", Duration, "P1Y", 31557600000);
    addOk("dur P1M", Duration, "P1M", 2629800000);
    addOk("dur PT1M", Duration, "PT1M", 60000);
    addOk("dur mixed", Duration, "P1DT1H1M1.001S", 90061001);
    // Adds up as 31557600000 + 2 * 2629800000 + 3 * 86400000 for the date part, then 14400000 +
    // 300000 + 6000 for the time part.
    addOk("dur all", Duration, "P1Y2M3DT4H5M6S", 37091106000);
    // A T with nothing behind it is accepted once a date part was read, whereas a lone "PT" below
    // is an error.
    addOk("dur T after date", Duration, "P1DT", DAY);
    addOk("dur negative ms", Duration, "-PT0.005S", -5);
    addOk("dur hours minutes", Duration, "PT1H1M", 3660000);
    addFail("dur P", Duration, "P", 156);
    addFail("dur PT", Duration, "PT", 151);
    addFail("dur PYD", Duration, "PYD", 171);
    addFail("dur PT1.S", Duration, "PT1.S", 303);
    addFail("dur point without S", Duration, "PT1H1.5", 303);
    addFail("dur only a point", Duration, "PT1.5", 151);
    addFail("dur weeks", Duration, "P2W", 156);
    addFail("dur no P", Duration, "1D", 135);
    addFail("dur empty", Duration, "", 135);
    addFail("dur lower case", Duration, "pt1s", 135);
    addFail("dur minus no P", Duration, "-1D", 135);
    addFail("dur PTH", Duration, "PTH", 254);
    // Units have to come in descending order, so hours after minutes are an error and not added
    // up.
    addFail("dur minutes before hours", Duration, "PT1M1H", 274);
    addOk("dur years then bare T", Duration, "P1YT", 31557600000);
    addFail("dur years after T", Duration, "PT1Y", 175);
    addFail("dur empty years", Duration, "PYT", 218, "");
    addFail("dur months then days", Duration, "P1MD", 200);
    addFail("dur days then seconds", Duration, "P1DTS", 266);
    addFail("dur letters", Duration, "PxD", 218, "x");

    // Values beyond the 64-bit millisecond count are refused, values near it are exact.
    addOk("date far year", Date, "200000000-01-01", 6311328232780800000);
    addOk("date far negative year", Date, "-200000000-01-01", -6311452567219200000);
    addFail("date year too far", Date, "300000000-01-01", 670);
    addFail("date negative year too far", Date, "-300000000-01-01", 670);
    addOk("dt far year", DateTime, "200000000-01-01T00:00:00Z", 6311328232780800000);
    addFail("dt year too far", DateTime, "300000000-01-01T00:00:00Z", 590);
    // The offset pushes the UTC date out of the int range of years: one hour before the start of
    // year -2147483648 lies in year -2147483649. The next row does the same at the upper end.
    addFail("dt smallest year moved back", DateTime, "-2147483648-01-01T00:00:00+01:00", 590);
    addFail("dt largest year moved on", DateTime, "2147483647-12-31T23:00:00-01:00", 590);
    // The largest whole number of hours that fits: the result is 775807 ms below the 64-bit
    // maximum, less than one further hour.
    addOk("dur hours near the end", Duration, "PT2562047788015H", 9223372036854000000);
    addFail("dur years too many", Duration, "P300000000Y", 310);
    addFail("dur hours too many", Duration, "PT3000000000000H", 310);
    // Each part fits by itself, about 6.3e18 and 7.2e18, but their sum exceeds 9.22e18. The check
    // has to cover the addition too.
    addFail("dur sum too large", Duration, "P200000000YT2000000000000H", 310);
    // This is 2^63 ms, exactly one more than the largest 64-bit value.
    addFail("dur fraction past the end", Duration, "PT9223372036854775.808S", 310);
}

void TestIsoTime::parsing()
{
    QFETCH(Parser, parser);
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QFETCH(int, line);
    QFETCH(QString, field);
    if (line == 0) {
        QCOMPARE(qint64(parse(parser, text.toStdString())), expected);
        return;
    }
    try {
        // Reaching the next line means that nothing was thrown; QFAIL then reports the value to
        // show how the text was misread.
        const int64_t got = parse(parser, text.toStdString());
        QFAIL(qPrintable(QString("no exception, got %1").arg(got)));
    } catch (const NumberFormatException &e) {
        // For "2023-02-29" the message quotes the whole text and ends in TimeUtils:666; for
        // "x-01-01" it quotes only "x" and ends in StringUtils:200. Adding or removing lines in
        // those units changes the expected numbers.
        const QString expectedText = field.isNull()
                ? "Invalid number: " + text + " (" + TIME_UNIT + ":" + QString::number(line) + ")"
                : "Invalid number: " + field + " (" + STRING_UNIT + ":" + QString::number(line)
                        + ")";
        QCOMPARE(QString(e.what()), expectedText);
    }
}

// Rows with fractions only, since German writes a decimal comma: a conversion that followed the
// locale would stop at the point and lose the .25.
void TestIsoTime::parsingUnderGermanLocale_data()
{
    QTest::addColumn<Parser>("parser");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("time") << Time << "12:00:00.5" << qint64(43200500);
    QTest::newRow("date-time") << DateTime << "2024-02-29T12:00:00.25Z"
                               << qint64(FEB_29_2024 + 43200250);
    QTest::newRow("duration") << Duration << "PT1.5S" << qint64(1500);
}

void TestIsoTime::parsingUnderGermanLocale()
{
    QFETCH(Parser, parser);
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    // A named object, so it lives until the slot returns and covers the parsing as well as the
    // formatting below.
    GermanLocale german;
    if (!german.isActive())
        QSKIP("no German locale available on this machine");
    QCOMPARE(qint64(parse(parser, text.toStdString())), expected);
    QCOMPARE(QString::fromStdString(TimeUtils::formatIsoDuration(1500)), QString("PT1.5S"));
}

enum Formatter { FDate, FTime, FDateTime, FDuration };
// The F prefix keeps these enumerators apart from those of Parser, which are unscoped too; a
// second Date would be ambiguous here.
Q_DECLARE_METATYPE(Formatter)

void TestIsoTime::formatting_data()
{
    QTest::addColumn<Formatter>("formatter");
    QTest::addColumn<qint64>("millis");
    // Whole hours, passed on for date-times only; the other rows hold a 0 that nobody reads.
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    // Instants before the epoch round down, not towards zero: -1 ms belongs to the day before, and
    // as a time of day it is 23:59:59.999.
    QTest::newRow("date -1 ms") << FDate << qint64(-1) << 0 << "1969-12-31";
    QTest::newRow("date epoch") << FDate << qint64(0) << 0 << "1970-01-01";
    QTest::newRow("date leap day") << FDate << FEB_29_2024 + DAY - 1 << 0 << "2024-02-29";
    QTest::newRow("date year -1") << FDate << -719893 * DAY << 0 << "-0001-01-01";
    QTest::newRow("date year 0") << FDate << -719528 * DAY << 0 << "0000-01-01";
    QTest::newRow("date year 10000") << FDate << 2932897 * DAY << 0 << "10000-01-01";
    QTest::newRow("time -1 day") << FTime << -DAY << 0 << "00:00:00";
    QTest::newRow("time -1 ms") << FTime << qint64(-1) << 0 << "23:59:59.999";
    // Fractions keep their leading zeros and drop trailing ones: 5 gives .005, 50 gives .05 and
    // 500 gives .5.
    QTest::newRow("time 5 ms") << FTime << qint64(5) << 0 << "00:00:00.005";
    QTest::newRow("time 50 ms") << FTime << qint64(50) << 0 << "00:00:00.05";
    QTest::newRow("time 500 ms") << FTime << qint64(500) << 0 << "00:00:00.5";
    QTest::newRow("time 123 ms") << FTime << qint64(123) << 0 << "00:00:00.123";
    QTest::newRow("time noon") << FTime << qint64(43200000 + 3 * DAY) << 0 << "12:00:00";
    // The offset is added for display: the instant is 23:30 UTC on December 31, shown as 00:30 on
    // January 1.
    QTest::newRow("dt +1") << FDateTime << JAN_1_2024 - 1800000 << 1
                           << "2024-01-01T00:30:00+01:00";
    QTest::newRow("dt -12") << FDateTime << JAN_1_2024 + 5 * 3600000 << -12
                            << "2023-12-31T17:00:00-12:00";
    QTest::newRow("dt Z") << FDateTime << JAN_1_2024 + 5 * 3600000 << 0
                          << "2024-01-01T05:00:00Z";
    QTest::newRow("dt fraction") << FDateTime << qint64(-1) << 0 << "1969-12-31T23:59:59.999Z";
    // The formatter sets no limit of 12 hours as the parser does: 100 hours are 4 days and 4 hours
    // after the epoch.
    QTest::newRow("dt wide offset") << FDateTime << qint64(0) << 100 << "1970-01-05T04:00:00+100:00";
    QTest::newRow("dur zero") << FDuration << qint64(0) << 0 << "PT0S";
    QTest::newRow("dur day") << FDuration << DAY << 0 << "P1D";
    QTest::newRow("dur mixed") << FDuration << qint64(90061001) << 0 << "P1DT1H1M1.001S";
    QTest::newRow("dur 5 ms") << FDuration << qint64(5) << 0 << "PT0.005S";
    QTest::newRow("dur 50 ms") << FDuration << qint64(50) << 0 << "PT0.05S";
    QTest::newRow("dur year") << FDuration << qint64(31557600000) << 0 << "P1Y";
    QTest::newRow("dur month") << FDuration << qint64(2629800000) << 0 << "P1M";
    QTest::newRow("dur minute") << FDuration << qint64(60000) << 0 << "PT1M";
    QTest::newRow("dur negative") << FDuration << -DAY << 0 << "-P1D";
    QTest::newRow("dur year and hours") << FDuration << qint64(31557600000 + 3600000) << 0
                                        << "P1YT1H";
}

void TestIsoTime::formatting()
{
    QFETCH(Formatter, formatter);
    QFETCH(qint64, millis);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    std::string got;
    switch (formatter) {
    case FDate: got = TimeUtils::formatIsoDate(millis); break;
    case FTime: got = TimeUtils::formatIsoTime(millis); break;
    case FDateTime: got = TimeUtils::formatIsoDateTime(millis, offset); break;
    case FDuration: got = TimeUtils::formatIsoDuration(millis); break;
    }
    QCOMPARE(QString::fromStdString(got), expected);
}

void TestIsoTime::durationRoundTrip()
{
    QRandomGenerator random(20240229);
    // Unit boundaries and values just below them, up to 2^53 - 1; beyond 2^53 a double can no
    // longer hold every integer.
    std::vector<qint64> spans{1, 999, 1000, 60000, 3600000, DAY, 2629800000, 31557600000,
                              (qint64(1) << 53) - 1};
    for (int i = 0; i < 3000; ++i) {
        // Spread over all magnitudes up to 2^53.
        const int bits = int(random.bounded(54));
        // The mask keeps the lowest bits: 10 bits give 0 to 1023, 0 bits give 0. Drawing straight
        // from the full range would hardly ever yield a short span.
        spans.push_back(qint64(random.generate64() & ((quint64(1) << bits) - 1)));
    }
    for (qint64 span : spans) {
        for (qint64 s : {span, -span}) {
            const std::string text = TimeUtils::formatIsoDuration(s);
            QVERIFY2(TimeUtils::parseIsoDuration(text) == s, text.c_str());
        }
    }
    // The extremes are written without overflow.
    QVERIFY(TimeUtils::formatIsoDuration(LLONG_MIN).rfind("-P", 0) == 0);
    // rfind with position 0 can match only at the start, so both lines test a prefix. LLONG_MIN
    // has no positive counterpart in 64 bits, so its sign cannot simply be flipped.
    QVERIFY(TimeUtils::formatIsoDuration(LLONG_MAX).rfind("P", 0) == 0);
}

void TestIsoTime::dateTimeRoundTrip()
{
    QRandomGenerator random(1709164800);
    // From year -9999 to 9999 and every whole-hour offset.
    const qint64 range = 315537897600000LL;
    for (int i = 0; i < 3000; ++i) {
        // Shifts a draw from 0 to 2 * range so that it lies on both sides of the epoch. The
        // numbers stay far below 2^53, so the double still resolves single milliseconds.
        const qint64 instant = qint64(random.bounded(2.0 * range) - double(range));
        // Gives -12 to 12, just the offsets that the parser accepts.
        const int offset = int(random.bounded(25)) - 12;
        const std::string text = TimeUtils::formatIsoDateTime(instant, offset);
        // The parser must return the same instant whatever offset the text was written in.
        QVERIFY2(TimeUtils::parseIsoDateTime(text) == instant, text.c_str());
    }
}

QTEST_APPLESS_MAIN(TestIsoTime)
#include "tst_isotime.moc"
