#pragma once

#include <cstdint>
#include <string>

namespace util {

// A calendar date and time of day; month 1 to 12, year in full.
struct CalendarTime
{
    int32_t second = 0;
    int32_t minute = 0;
    int32_t hour = 0;
    int32_t day = 1;
    int32_t month = 1;
    int32_t year = 1970;
};

namespace TimeUtils {

// Wall clock, milliseconds since 1970-01-01 00:00:00 UTC.
int64_t currentTimeMillis();
// Monotonic clocks in microseconds from an arbitrary origin; the raw one is never slewed and
// is the time base of measurements, charts and the co-processor synchronisation.
int64_t monotonicMicros();
int64_t monotonicRawMicros();
int32_t monotonicRawSeconds();

// Sets the wall clock (needs the privilege; false when refused). Goes through
// platform::SystemClock, so a desktop only records the request.
bool setSystemTime(int64_t millis);

// The record read as local time of the platform's time zone; -1000 when not representable.
int64_t toMillis(const CalendarTime &time);
// The UTC calendar record of an instant (milliseconds dropped toward zero).
CalendarTime toCalendarTime(int64_t millis);

// Gregorian rules, also for year 0 and negative years.
int32_t daysInYear(int32_t year);
// 30 for a month number outside 1 to 12.
int32_t daysInMonth(int32_t month, int32_t year);

} // namespace TimeUtils
} // namespace util
