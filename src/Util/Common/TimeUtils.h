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

// ISO 8601 texts. Dates and date-times count milliseconds since the epoch (UTC), times of day
// since midnight, durations are plain spans (a year is 365.25 days, a month 30.4375 days).
// The parsers read numbers leniently (C locale, leading blanks, trailing characters ignored)
// but check the structure strictly; every failure throws util::NumberFormatException with
// the whole input. The formatters never fail.
int64_t parseIsoDate(const std::string &text);        // [-]YYYY-MM-DD
int64_t parseIsoTime(const std::string &text);        // hh:mm:ss[.f]
int64_t parseIsoDateTime(const std::string &text);    // [-]YYYY-MM-DDThh:mm:ss[.f](Z|+hh:00|-hh:00)
int64_t parseIsoDuration(const std::string &text);    // [-]P[nY][nM][nD][T[nH][nM][n[.f]S]]
std::string formatIsoDate(int64_t millis);
std::string formatIsoTime(int64_t millis);
// offsetHours: local time = UTC + offset; 0 writes "Z".
std::string formatIsoDateTime(int64_t millis, int32_t offsetHours);
std::string formatIsoDuration(int64_t millis);

} // namespace TimeUtils
} // namespace util
