/*
 * Parses a dotted version text into four numbers and orders versions by them. The constructor pads
 * a dot at either end with a zero, then alternates between expecting a dot and calling readNumber;
 * the first mismatch ends the parse and leaves the remaining parts at 0.
 */
#include "Util/Common/Version.h"

#include <climits>
#include <tuple>

namespace util {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one "%d" field at pos as scanf would; false when no number stands there. Values
// beyond 32 bits saturate instead of wrapping.
bool readNumber(const std::string &text, size_t &pos, int32_t &value)
{
    size_t i = pos;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Growth stops once the value passes INT32_MAX, so the 64-bit sum cannot overflow however
        // long the digit run is; the surplus digits are still consumed.
        if (magnitude <= INT32_MAX)
            magnitude = magnitude * 10 + (text[i] - '0');
    }
    if (magnitude > INT32_MAX)
        magnitude = INT32_MAX;
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    pos = i;
    return true;
}

} // namespace

Version::Version(const std::string &text)
    : text(text)
{
    // ".5" is read as "0.5", "1." as "1.0" and a lone "." as "0.0".
    std::string work = text;
    if (!work.empty() && work.front() == '.')
        work.insert(work.begin(), '0');
    if (!work.empty() && work.back() == '.')
        work.push_back('0');

    int32_t *parts[] = {&major, &minor, &patch, &build};
    size_t pos = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            // "1.2-rc.3" stops at the '-' and gives 1.2.0.0.
            if (pos >= work.size() || work[pos] != '.')
                break;
            ++pos;
        }
        if (!readNumber(work, pos, *parts[i]))
            break;
    }
    // readNumber accepts a sign, so "1.-2" would leave minor at -2; negative parts become 0.
    for (int32_t *part : parts) {
        if (*part < 0)
            *part = 0;
    }
}

bool Version::operator==(const Version &other) const
{
    // Tuples compare from left to right.
    return std::tie(major, minor, patch, build)
           == std::tie(other.major, other.minor, other.patch, other.build);
}

bool Version::operator<(const Version &other) const
{
    return std::tie(major, minor, patch, build)
           < std::tie(other.major, other.minor, other.patch, other.build);
}

bool Version::operator>(const Version &other) const
{
    return other < *this;
}

bool Version::operator>=(const Version &other) const
{
    return !(*this < other);
}

void Version::reset()
{
    major = minor = patch = build = 0;
}

} // namespace util
