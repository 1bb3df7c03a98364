/*
 * Reads the system clocks, sets the wall clock and converts between millisecond counts since 1970
 * and calendar fields or ISO 8601 text. The parsers cut the text at its separators with piece,
 * convert the numbers through StringUtils and report a failed check through fail, whose number
 * identifies the check. Dates pass through daysFromCivil on the way in and civilFromDays on the
 * way out, so ISO text does not depend on the process time zone. Durations count a year and a
 * month with fixed average lengths.
 */
#include "Util/Common/TimeUtils.h"

#include "Util/Common/Exceptions.h"
#include "Util/Common/StringUtils.h"
#include "platform/SystemClock.h"

#include <cstdint>
#include <ctime>
#include <sys/time.h>

namespace util {
namespace TimeUtils {

namespace {
int64_t clockMicros(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    // The seconds are widened before the multiplication so that a 32-bit time_t cannot overflow;
    // nanoseconds below a full microsecond are dropped.
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
} // namespace

int64_t currentTimeMillis()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// Not moved when the wall clock is set, so differences between two readings measure elapsed time;
// a single value has no calendar meaning.
int64_t monotonicMicros()
{
    return clockMicros(CLOCK_MONOTONIC);
}

// Like monotonicMicros, but without the rate adjustments that time synchronisation applies to
// CLOCK_MONOTONIC. Readings of the two clocks must not be mixed in one difference.
int64_t monotonicRawMicros()
{
    return clockMicros(CLOCK_MONOTONIC_RAW);
}

int32_t monotonicRawSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    // Going through unsigned types keeps the low 32 bits of the seconds.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec)));
}

bool setSystemTime(int64_t millis)
{
    // C++ division and remainder both round toward zero.
    return platform::SystemClock::instance().setTimeOfDay(millis / 1000, (millis % 1000) * 1000);
}

// Takes the fields as local time, because mktime applies the process time zone. The result is a
// whole number of seconds.
int64_t toMillis(const CalendarTime &time)
{
    tm t{};
    t.tm_sec = time.second;
    t.tm_min = time.minute;
    t.tm_hour = time.hour;
    t.tm_mday = time.day;
    // tm counts months from 0 and years from 1900, so March 2024 is stored as 2 and 124.
    t.tm_mon = time.month - 1;
    t.tm_year = time.year - 1900;
    t.tm_isdst = -1; // let the time zone rules decide
    const time_t seconds = mktime(&t);
    return int64_t(seconds) * 1000;
}

// The fields are in UTC, whatever the process time zone, and the milliseconds are dropped.
CalendarTime toCalendarTime(int64_t millis)
{
    const time_t seconds = static_cast<time_t>(millis / 1000);
    tm t{};
    gmtime_r(&seconds, &t);
    CalendarTime out;
    out.second = t.tm_sec;
    out.minute = t.tm_min;
    out.hour = t.tm_hour;
    out.day = t.tm_mday;
    out.month = t.tm_mon + 1;
    out.year = t.tm_year + 1900;
    return out;
}

int32_t daysInYear(int32_t year)
{
    // Testing the remainder against 0 works for negative years too: -4 counts as a leap year, -100
    // does not, -400 does.
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return leap ? 366 : 365;
}

int32_t daysInMonth(int32_t month, int32_t year)
{
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    case 2:
        return daysInYear(year) == 366 ? 29 : 28;
    // Any number other than the listed months ends up here, so callers check for 1 to 12 before
    // they rely on the result.
    default:
        return 30;
    }
}

namespace {

const std::string SOURCE_UNIT = "../QOVII_Qt_Application/Util/Common/TimeUtils";

constexpr int64_t MS_PER_SECOND = 1000;
constexpr int64_t MS_PER_MINUTE = 60000;
constexpr int64_t MS_PER_HOUR = 3600000;
constexpr int64_t MS_PER_DAY = 86400000;
// Twelve of these make exactly one MS_PER_YEAR, so formatIsoDuration never writes more than 11
// months.
constexpr int64_t MS_PER_MONTH = 2629800000LL;  // 30.4375 days
constexpr int64_t MS_PER_YEAR = 31557600000LL;  // 365.25 days

// Line numbers that tell the failed checks apart in error texts.
enum DateLine { DATE_NEGATIVE_YEAR = 652, DATE_NO_MONTH_END = 658, DATE_MONTH = 662, DATE_DAY = 666 };
enum TimeLine {
    TIME_MINUS = 748,
    TIME_HOUR = 754,
    TIME_MINUTE = 758,
    TIME_SECOND_BEFORE_FRACTION = 767,
    TIME_FRACTION = 772,
    TIME_SECOND = 777
};
enum DateTimeLine {
    DT_NEGATIVE_YEAR = 471,
    DT_NO_MONTH = 477,
    DT_MONTH = 483,
    DT_DAY = 489,
    DT_HOUR = 495,
    DT_MINUTE = 499,
    DT_SECOND_BEFORE_FRACTION = 508,
    DT_NO_ZONE_AFTER_FRACTION = 517,
    DT_FRACTION = 523,
    DT_NO_ZONE = 532,
    DT_SECOND = 538,
    DT_OFFSET_NO_COLON = 547,
    DT_OFFSET_MINUTES = 550,
    DT_OFFSET_HOURS = 554,
    DT_BARE_SIGN = 584
};
// Values beyond the 64-bit millisecond count.
constexpr int32_t DATE_RANGE = 670;
constexpr int32_t DT_RANGE = 590;
constexpr int32_t DURATION_RANGE = 310;
constexpr int32_t DURATION_NO_P = 135;
constexpr int32_t DURATION_EMPTY_TIME = 151;
constexpr int32_t DURATION_EMPTY = 156;

// Never returns, so the code after a failed check may use the checked positions and numbers
// without an else branch.
[[noreturn]] void fail(int32_t line, const std::string &text)
{
    throw NumberFormatException(SOURCE_UNIT, line, text);
}

// sum += count * scale; false (sum unspecified) when a step leaves the 64-bit range.
bool addScaled(int64_t &sum, int64_t count, int64_t scale)
{
    // The product is tested before it is added, because either step can overflow alone: a large
    // count of years in the first, several large parts in the second.
    int64_t product = 0;
    return !__builtin_mul_overflow(count, scale, &product)
           && !__builtin_add_overflow(sum, product, &sum);
}

// The text from begin up to (not including) end; end may be npos.
std::string piece(const std::string &text, size_t begin, size_t end)
{
    // substr throws std::out_of_range for a begin past the end. An empty piece instead reaches the
    // number parser, which reports it as a NumberFormatException.
    if (begin > text.size())
        return std::string();
    return end == std::string::npos ? text.substr(begin) : text.substr(begin, end - begin);
}

// Milliseconds of a fraction of a second ("5" is 500): only a full stop is a decimal point.
int64_t fractionMillis(const std::string &digits)
{
    // The conversion truncates, so "9999" gives 999. A long run of nines, such as twenty of them,
    // rounds to 1.0 as a double and gives 1000, which is why callers still check the upper bound.
    return static_cast<int64_t>(StringUtils::toDouble("0." + digits) * 1000.0);
}

// Days since 1970-01-01 of a proleptic Gregorian date (closed form, so that far years do not
// cost a loop per year).
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    year -= month <= 2;
    // Rounds down for negative years as well, which keeps yearOfEra within 0 to 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // The March-based month runs from 0 to 11, and (153 * m + 2) / 5 is the number of days before
    // it: 0 for March, 31 for April, 61 for May.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the era is 4 and dayOfEra 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + dayOfEra - 719468;
}

struct Date
{
    int64_t year;
    int64_t month;
    int64_t day;
};

// Inverse of daysFromCivil, using the same years that start in March.
Date civilFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far before dividing by 365. Day 0 has dayOfEra 135080, so
    // (135080 - 92 + 3 - 0) / 365 gives 369.
    const int64_t yearOfEra =
            (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February return to the following calendar year: day 0 has yearOfEra 369 in era 4
    // and month 1, so 369 + 1600 + 1 is 1970.
    return Date{yearOfEra + era * 400 + (month <= 2), month, day};
}

// Rounds toward negative infinity where C++ division rounds toward zero. One millisecond before
// 1970 thus falls on day -1, 1969-12-31, and not on day 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The width is a minimum: 7 with width 2 becomes "07", while the year 12345 keeps its five digits.
void appendPadded(std::string &out, uint64_t value, size_t width)
{
    std::string digits = std::to_string(value);
    if (digits.size() < width)
        out.append(width - digits.size(), '0');
    out += digits;
}

// "." and up to three digits, trailing zeros removed; nothing for 0.
void appendFraction(std::string &out, int64_t millis)
{
    if (millis == 0)
        return;
    std::string digits;
    // The leading zeros carry the place value: 50 becomes "050" and then ".05". The loop below
    // stops because a non-zero value has a non-zero digit.
    appendPadded(digits, uint64_t(millis), 3);
    while (digits.back() == '0')
        digits.pop_back();
    out += '.';
    out += digits;
}

void appendDate(std::string &out, int64_t days)
{
    const Date date = civilFromDays(days);
    // The sign is written apart from the padded magnitude, so year -5 becomes "-0005", a form
    // parseIsoDate reads back.
    if (date.year < 0)
        out += '-';
    appendPadded(out, uint64_t(date.year < 0 ? -date.year : date.year), 4);
    out += '-';
    appendPadded(out, uint64_t(date.month), 2);
    out += '-';
    appendPadded(out, uint64_t(date.day), 2);
}

// Expects 0 to 86399999. A negative value would turn into a huge unsigned number, so callers first
// take off the days with floorDiv.
void appendTime(std::string &out, int64_t millisOfDay)
{
    appendPadded(out, uint64_t(millisOfDay / MS_PER_HOUR), 2);
    out += ':';
    appendPadded(out, uint64_t(millisOfDay % MS_PER_HOUR / MS_PER_MINUTE), 2);
    out += ':';
    appendPadded(out, uint64_t(millisOfDay % MS_PER_MINUTE / MS_PER_SECOND), 2);
    appendFraction(out, millisOfDay % MS_PER_SECOND);
}

} // namespace

int64_t parseIsoDate(const std::string &text)
{
    // A minus at position 0 is the sign of the year, so the separator is then the next one.
    size_t yearEnd = text.find('-');
    if (yearEnd == 0) {
        yearEnd = text.find('-', 1);
        if (yearEnd == std::string::npos)
            fail(DATE_NEGATIVE_YEAR, text);
    }
    // The year is converted before the missing separator is reported, so text that does not start
    // with a number fails in toInt instead.
    const int32_t year = StringUtils::toInt(piece(text, 0, yearEnd));
    if (yearEnd == std::string::npos)
        fail(DATE_NO_MONTH_END, text);
    const size_t monthEnd = text.find('-', yearEnd + 1);
    if (monthEnd == std::string::npos)
        fail(DATE_NO_MONTH_END, text);
    const int32_t month = StringUtils::toInt(piece(text, yearEnd + 1, monthEnd));
    if (month < 1 || month > 12)
        fail(DATE_MONTH, text);
    const int32_t day = StringUtils::toInt(piece(text, monthEnd + 1, std::string::npos));
    // daysInMonth needs a valid month, so this check has to follow the month check.
    if (day < 1 || day > daysInMonth(month, year))
        fail(DATE_DAY, text);
    int64_t millis = 0;
    // A 32-bit year can lie beyond what 64-bit milliseconds hold, which is about 292 million years
    // either side of 1970.
    if (!addScaled(millis, daysFromCivil(year, month, day), MS_PER_DAY))
        fail(DATE_RANGE, text);
    return millis;
}

int64_t parseIsoTime(const std::string &text)
{
    // toInt accepts signs, so a minus anywhere is refused before any number is read.
    if (text.find('-') != std::string::npos)
        fail(TIME_MINUS, text);
    const size_t colon1 = text.find(':');
    const int32_t hour = StringUtils::toInt(piece(text, 0, colon1));
    const size_t colon2 =
            colon1 == std::string::npos ? std::string::npos : text.find(':', colon1 + 1);
    // Both colons must exist before colon2 is used below. Hour 24 is refused, as is second 60
    // further down.
    if (colon2 == std::string::npos || hour < 0 || hour > 23)
        fail(TIME_HOUR, text);
    const int32_t minute = StringUtils::toInt(piece(text, colon1 + 1, colon2));
    if (minute < 0 || minute > 59)
        fail(TIME_MINUTE, text);
    const size_t dot = text.find('.', colon2 + 1);
    int32_t second = 0;
    int64_t millis = 0;
    if (dot == std::string::npos) {
        second = StringUtils::toInt(piece(text, colon2 + 1, std::string::npos));
        if (second < 0 || second > 59)
            fail(TIME_SECOND, text);
    } else {
        second = StringUtils::toInt(piece(text, colon2 + 1, dot));
        if (second < 0 || second > 59)
            fail(TIME_SECOND_BEFORE_FRACTION, text);
        millis = fractionMillis(piece(text, dot + 1, std::string::npos));
        if (millis < 0 || millis > 999)
            fail(TIME_FRACTION, text);
    }
    return hour * MS_PER_HOUR + minute * MS_PER_MINUTE + second * MS_PER_SECOND + millis;
}

int64_t parseIsoDateTime(const std::string &text)
{
    const size_t npos = std::string::npos;
    size_t yearEnd = text.find('-');
    if (yearEnd == 0) {
        yearEnd = text.find('-', 1);
        if (yearEnd == npos)
            fail(DT_NEGATIVE_YEAR, text);
    }
    // 64 bits: the zone may move the extreme years one further.
    int64_t year = StringUtils::toInt(piece(text, 0, yearEnd));
    // The leap rule repeats every 400 years.
    const auto monthDays = [&year](int32_t month) {
        // The remainder keeps divisibility by 4, 100 and 400, so the leap rule gives the same
        // answer, and it fits 32 bits whatever the year.
        return daysInMonth(month, static_cast<int32_t>(year % 400));
    };
    if (yearEnd == npos)
        fail(DT_NO_MONTH, text);
    const size_t monthEnd = text.find('-', yearEnd + 1);
    if (monthEnd == npos)
        fail(DT_NO_MONTH, text);

    int32_t month = StringUtils::toInt(piece(text, yearEnd + 1, monthEnd));
    const size_t tPos = text.find('T', monthEnd + 1);
    if (month < 1 || month > 12 || tPos == npos)
        fail(DT_MONTH, text);

    int32_t day = StringUtils::toInt(piece(text, monthEnd + 1, tPos));
    const size_t colon1 = text.find(':', tPos + 1);
    // The month has passed its check by now, so monthDays gets a valid one. The day is checked as
    // written, before the zone shifts it.
    if (day < 1 || colon1 == npos || day > monthDays(month))
        fail(DT_DAY, text);

    int32_t hour = StringUtils::toInt(piece(text, tPos + 1, colon1));
    const size_t colon2 = text.find(':', colon1 + 1);
    if (hour < 0 || hour > 23 || colon2 == npos)
        fail(DT_HOUR, text);

    const int32_t minute = StringUtils::toInt(piece(text, colon1 + 1, colon2));
    if (minute < 0 || minute > 59)
        fail(DT_MINUTE, text);

    // Finds the start of the zone, preferring a Z, then a minus, then a plus. The search begins
    // after the second colon, so the hyphens of the date are not taken for a sign.
    auto findZone = [&text](size_t from) {
        size_t zone = text.find('Z', from);
        if (zone == std::string::npos)
            zone = text.find('-', from);
        if (zone == std::string::npos)
            zone = text.find('+', from);
        return zone;
    };

    int32_t second = 0;
    int64_t millis = 0;
    size_t zone = npos;
    const size_t dot = text.find('.', colon2 + 1);
    if (dot == npos) {
        zone = findZone(colon2 + 1);
        if (zone == npos)
            fail(DT_NO_ZONE, text);
        second = StringUtils::toInt(piece(text, colon2 + 1, zone));
        if (second < 0 || second > 59)
            fail(DT_SECOND, text);
    } else {
        second = StringUtils::toInt(piece(text, colon2 + 1, dot));
        if (second < 0 || second > 59)
            fail(DT_SECOND_BEFORE_FRACTION, text);
        zone = findZone(dot + 1);
        if (zone == npos)
            fail(DT_NO_ZONE_AFTER_FRACTION, text);
        millis = fractionMillis(piece(text, dot + 1, zone));
        if (millis < 0 || millis > 999)
            fail(DT_FRACTION, text);
    }

    // The zone mark is the last character here, which is complete for Z but leaves a sign without
    // its hours.
    if (zone + 1 >= text.size()) {
        if (text[zone] != 'Z')
            fail(DT_BARE_SIGN, text);
    } else {
        const size_t colon = text.find(':', zone + 1);
        if (colon == npos)
            fail(DT_OFFSET_NO_COLON, text);
        // Only whole-hour offsets pass: "+02:00" is accepted, "+05:30" fails.
        if (StringUtils::toInt(piece(text, colon + 1, npos)) != 0)
            fail(DT_OFFSET_MINUTES, text);
        const int32_t offset = StringUtils::toInt(piece(text, zone + 1, colon));
        // With at most 12 hours the shifted hour stays between -12 and 35, so one step of 24 hours
        // and one day is enough below.
        if (offset < -12 || offset > 12)
            fail(DT_OFFSET_HOURS, text);
        // The text holds local time and the result is UTC, so a plus offset is subtracted: 10:00
        // at +02:00 is 08:00.
        hour += text[zone] == '-' ? offset : -offset;
        if (hour < 0) {
            hour += 24;
            // The month must step back before its length is looked up. 2024-03-01T01:00:00+02:00
            // gives hour -1, then 23, day 0, month 2 and day 29.
            if (--day < 1) {
                if (--month < 1) {
                    month = 12;
                    --year;
                }
                day = monthDays(month);
            }
        } else if (hour > 23) {
            hour -= 24;
            // Compares with the length of the old month. 2023-12-31T23:30:00-01:00 gives hour 24,
            // then 0, day 32, then 1, month 13, then 1, and year 2024.
            if (++day > monthDays(month)) {
                day = 1;
                if (++month > 12) {
                    month = 1;
                    ++year;
                }
            }
        }
    }
    int64_t total = hour * MS_PER_HOUR + minute * MS_PER_MINUTE + second * MS_PER_SECOND + millis;
    if (!addScaled(total, daysFromCivil(year, month, day), MS_PER_DAY))
        fail(DT_RANGE, text);
    return total;
}

int64_t parseIsoDuration(const std::string &text)
{
    const size_t npos = std::string::npos;
    // Only a minus at the very start negates the whole duration.
    const bool negative = text.find('-') == 0;
    size_t p = 0;
    if (!text.empty() && text[0] == 'P')
        p = 0;
    else if (negative && text.size() > 1 && text[1] == 'P')
        p = 1;
    else
        fail(DURATION_NO_P, text);

    // Designators in their fixed order.
    enum { Y, MO, D, T, H, MI, DOT, S, COUNT };
    size_t pos[COUNT];
    pos[Y] = text.find('Y', p + 1);
    pos[D] = text.find('D', p + 1);
    pos[T] = text.find('T', p + 1);
    pos[DOT] = text.find('.', p + 1);
    // M stands for months before the T and for minutes after it, so the position of the T decides.
    // In "PT5M" the only M follows the T and months stay absent.
    if (pos[T] != npos) {
        const size_t month = text.find('M', p + 1);
        pos[MO] = month < pos[T] ? month : npos;
        pos[H] = text.find('H', pos[T] + 1);
        pos[MI] = text.find('M', pos[T] + 1);
        pos[S] = text.find('S', pos[T] + 1);
    } else {
        pos[MO] = text.find('M', p + 1);
        pos[H] = pos[MI] = pos[S] = npos;
    }
    const bool hasDate = pos[Y] != npos || pos[MO] != npos || pos[D] != npos;
    if (pos[T] == npos && !hasDate)
        fail(DURATION_EMPTY, text);
    if (pos[T] != npos && !hasDate && pos[H] == npos && pos[MI] == npos && pos[S] == npos)
        fail(DURATION_EMPTY_TIME, text);

    // Line for a designator that stands too close to the next present one.
    static const int32_t tooClose[COUNT][COUNT] = {
        /* Y  */ {0, 167, 171, 175, 179, 183, 187, 191},
        /* MO */ {0, 0, 200, 204, 208, 212, 216, 220},
        /* D  */ {0, 0, 0, 229, 233, 237, 241, 245},
        /* T  */ {0, 0, 0, 0, 254, 258, 262, 266},
        /* H  */ {0, 0, 0, 0, 0, 274, 278, 282},
        /* MI */ {0, 0, 0, 0, 0, 0, 291, 295},
        /* DOT*/ {0, 0, 0, 0, 0, 0, 0, 303},
        /* S  */ {0, 0, 0, 0, 0, 0, 0, 0},
    };
    // Compares each designator present with the next one present in the fixed order, which catches
    // both a wrong order and a missing number. "P1YM" has Y at 2 and M at 3, less than 2 + 2, and
    // fails with 167.
    for (int i = 0; i < COUNT; ++i) {
        if (pos[i] == npos)
            continue;
        int next = i + 1;
        while (next < COUNT && pos[next] == npos)
            ++next;
        if (next == COUNT) {
            // A decimal point with no S after it has no unit. Past this loop, a present DOT
            // therefore implies a present S.
            if (i == DOT)
                fail(tooClose[DOT][S], text);
            break;
        }
        // T may follow a designator directly; the others need at least one character between them
        // for their number.
        const size_t gap = next == T ? 1 : 2;
        if (pos[next] < pos[i] + gap)
            fail(tooClose[i][next], text);
    }

    static const int64_t scale[COUNT] = {MS_PER_YEAR, MS_PER_MONTH, MS_PER_DAY, 0,
                                         MS_PER_HOUR, MS_PER_MINUTE, 0, MS_PER_SECOND};
    int64_t sum = 0;
    size_t previous = p; // the designator before the current number
    for (int i = 0; i < COUNT; ++i) {
        if (pos[i] == npos || i == DOT)
            continue;
        if (i == T) {
            // T has no number of its own; it only moves the start of the next one.
            previous = pos[T];
            continue;
        }
        // With a decimal point the whole seconds stand before it.
        const size_t end = (i == S && pos[DOT] != npos) ? pos[DOT] : pos[i];
        // A missing number before the first designator, as in "PY", shows up here: the piece is
        // empty and toLong throws.
        if (!addScaled(sum, StringUtils::toLong(piece(text, previous + 1, end)), scale[i]))
            fail(DURATION_RANGE, text);
        previous = pos[i];
    }
    int64_t total = sum;
    if (pos[DOT] != npos) {
        // For "PT1.5S" the sum is 1000 and the fraction adds 500. Only durations with a decimal
        // point go through double, which is exact for whole numbers up to 2^53; the others stay in
        // integers.
        const double withFraction =
                double(sum) + StringUtils::toDouble("0." + piece(text, pos[DOT] + 1, pos[S])) * 1000.0;
        // -2^63 is exact as a double; anything from 2^63 up does not convert.
        if (!(withFraction >= -9223372036854775808.0 && withFraction < 9223372036854775808.0))
            fail(DURATION_RANGE, text);
        total = static_cast<int64_t>(withFraction);
    }
    // The most negative count has no positive counterpart in 64 bits, so negating it would
    // overflow.
    if (negative && total == INT64_MIN)
        fail(DURATION_RANGE, text);
    return negative ? -total : total;
}

std::string formatIsoDate(int64_t millis)
{
    std::string out;
    appendDate(out, floorDiv(millis, MS_PER_DAY));
    return out;
}

std::string formatIsoTime(int64_t millis)
{
    std::string out;
    // Subtracting the floored days leaves a time of day that is never negative: -1 gives 86399999
    // and the text "23:59:59.999".
    appendTime(out, millis - floorDiv(millis, MS_PER_DAY) * MS_PER_DAY);
    return out;
}

// Writes the instant as local time at the offset and then the offset itself: 0 with offset 2
// becomes "1970-01-01T02:00:00+02:00".
std::string formatIsoDateTime(int64_t millis, int32_t offsetHours)
{
    // Wrapping addition: any count and offset are accepted.
    const int64_t local = static_cast<int64_t>(static_cast<uint64_t>(millis)
                                               + static_cast<uint64_t>(int64_t(offsetHours) * MS_PER_HOUR));
    const int64_t days = floorDiv(local, MS_PER_DAY);
    std::string out;
    appendDate(out, days);
    out += 'T';
    appendTime(out, local - days * MS_PER_DAY);
    if (offsetHours == 0) {
        out += 'Z';
    } else {
        out += offsetHours < 0 ? '-' : '+';
        // Widened before the negation, because the lowest 32-bit value cannot be negated in 32
        // bits.
        appendPadded(out, uint64_t(offsetHours < 0 ? -int64_t(offsetHours) : offsetHours), 2);
        out += ":00";
    }
    return out;
}

std::string formatIsoDuration(int64_t millis)
{
    // Without this case a zero would come out as a bare "P", which parseIsoDuration refuses.
    if (millis == 0)
        return "PT0S";
    std::string out;
    uint64_t rest = static_cast<uint64_t>(millis);
    if (millis < 0) {
        out += '-';
        rest = 0 - rest; // magnitude, also for the most negative count
    }
    out += 'P';
    // Takes the whole units out of rest and leaves the remainder for the next call, so the calls
    // must go from the largest unit to the smallest. Units with a count of 0 are left out.
    auto part = [&out, &rest](uint64_t unit, char designator) {
        const uint64_t count = rest / unit;
        rest %= unit;
        if (count >= 1) {
            out += std::to_string(count);
            out += designator;
        }
    };
    // Because of the average lengths, 365 days fall short of a year and come out as
    // "P11M30DT4H30M".
    part(uint64_t(MS_PER_YEAR), 'Y');
    part(uint64_t(MS_PER_MONTH), 'M');
    part(uint64_t(MS_PER_DAY), 'D');
    // The T is written only when a time part follows, so one full day is "P1D".
    if (rest != 0) {
        out += 'T';
        part(uint64_t(MS_PER_HOUR), 'H');
        part(uint64_t(MS_PER_MINUTE), 'M');
        const uint64_t seconds = rest / 1000;
        const uint64_t ms = rest % 1000;
        // A fraction alone still needs its zero seconds: 500 becomes "PT0.5S". With all parts,
        // 90061001 becomes "P1DT1H1M1.001S".
        if (seconds >= 1 || ms != 0) {
            out += std::to_string(seconds);
            appendFraction(out, int64_t(ms));
            out += 'S';
        }
    }
    return out;
}

} // namespace TimeUtils
} // namespace util
