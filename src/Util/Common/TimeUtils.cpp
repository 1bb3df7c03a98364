#include "Util/Common/TimeUtils.h"

#include "platform/SystemClock.h"

#include <ctime>
#include <sys/time.h>

namespace util {
namespace TimeUtils {

namespace {
int64_t clockMicros(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
} // namespace

int64_t currentTimeMillis()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return int64_t(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

int64_t monotonicMicros()
{
    return clockMicros(CLOCK_MONOTONIC);
}

int64_t monotonicRawMicros()
{
    return clockMicros(CLOCK_MONOTONIC_RAW);
}

int32_t monotonicRawSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec)));
}

bool setSystemTime(int64_t millis)
{
    // C++ division and remainder both round toward zero.
    return platform::SystemClock::instance().setTimeOfDay(millis / 1000, (millis % 1000) * 1000);
}

int64_t toMillis(const CalendarTime &time)
{
    tm t{};
    t.tm_sec = time.second;
    t.tm_min = time.minute;
    t.tm_hour = time.hour;
    t.tm_mday = time.day;
    t.tm_mon = time.month - 1;
    t.tm_year = time.year - 1900;
    t.tm_isdst = -1; // let the time zone rules decide
    const time_t seconds = mktime(&t);
    return int64_t(seconds) * 1000;
}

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
    default:
        return 30;
    }
}

} // namespace TimeUtils
} // namespace util
