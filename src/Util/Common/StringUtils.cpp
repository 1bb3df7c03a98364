/*
 * Converts between text, numbers and bytes, and holds small helpers for splitting, trimming,
 * replacing, dumping bytes, naming errno codes and making random identifiers. The functions work
 * byte by byte and know nothing of UTF-8. Number parsing and case changes share one C locale
 * object, so the process locale has no say in them. Text that cannot be converted ends in an
 * exception carrying SOURCE_UNIT and the line constant of the failed check. The only state kept
 * between calls is that locale and the generator of randomUuid(), which has its own mutex.
 */
#include "Util/Common/StringUtils.h"

#include "Util/Common/Exceptions.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <mutex>
#include <random>
#include <sstream>
#include <unistd.h>

namespace util {
namespace StringUtils {

namespace {

const std::string SOURCE_UNIT = "../QOVII_Qt_Application/Util/Common/StringUtils";

// Line numbers that tell the failed checks apart in error texts.
constexpr int32_t LINE_TO_INT = 200;
constexpr int32_t LINE_TO_INT32 = 209;
constexpr int32_t LINE_TO_LONG = 218;
constexpr int32_t LINE_TO_FLOAT = 227;
constexpr int32_t LINE_TO_DOUBLE = 236;
constexpr int32_t LINE_HEX_HIGH = 256;
constexpr int32_t LINE_HEX_LOW = 268;

// Counts input bytes, not characters of output: 0xFFFBE is 1048510 bytes, which with spaces and
// text become about four times as many characters.
constexpr uint32_t HEX_DUMP_MAX = 0xFFFBE;

// The C locale, made once: the process locale may use a decimal comma.
locale_t cLocale()
{
    // Never freed, since parsing may need it for as long as the process runs.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

[[noreturn]] void numberError(int32_t line, const std::string &text)
{
    throw NumberFormatException(SOURCE_UNIT, line, text);
}

// Shared by toInt() and toInt32(), which differ only in the line they report. Leading white space
// is skipped and reading stops at the first character that is no digit, so " 12abc" gives 12; text
// without a number at its start throws.
int32_t parseInt32(const std::string &text, int32_t line)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    // strtol_l leaves errno alone on success, so an ERANGE from an earlier call would otherwise be
    // taken for this one's.
    errno = 0;
    const long value = strtol_l(begin, &end, 10, cLocale());
    // Where long has 64 bits, 3000000000 is read without ERANGE; only the comparison with
    // INT32_MAX refuses it.
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        numberError(line, text);
    return static_cast<int32_t>(value);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Takes digits from the low end and turns them round at the end: 26 yields 'a', then '1', and
// becomes "0x1a". Unsigned must be an unsigned type, because the right shift of a negative value
// would never reach 0.
template<typename Unsigned>
std::string hexText(Unsigned value)
{
    static const char digits[] = "0123456789abcdef";
    std::string reversed;
    // The body runs once before the test, so 0 gives "0x0" rather than a bare prefix.
    do {
        reversed.push_back(digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + std::string(reversed.rbegin(), reversed.rend());
}

} // namespace

int32_t toInt(const std::string &text)
{
    return parseInt32(text, LINE_TO_INT);
}

int32_t toInt32(const std::string &text)
{
    return parseInt32(text, LINE_TO_INT32);
}

// Follows the same rules as parseInt32(), but the range is that of long long, so ERANGE alone is
// enough to detect overflow.
int64_t toLong(const std::string &text)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    const long long value = strtoll_l(begin, &end, 10, cLocale());
    if (end == begin || errno == ERANGE)
        numberError(LINE_TO_LONG, text);
    return value;
}

// The decimal sign is a point whatever the process locale says. A value beyond float, such as
// "1e39", throws although a double could hold it.
float toFloat(const std::string &text)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    const float value = strtof_l(begin, &end, cLocale());
    if (end == begin || errno == ERANGE)
        numberError(LINE_TO_FLOAT, text);
    return value;
}

// As toFloat() with the range of double: "1e39" is accepted here, "1e999" throws.
double toDouble(const std::string &text)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    const double value = strtod_l(begin, &end, cLocale());
    if (end == begin || errno == ERANGE)
        numberError(LINE_TO_DOUBLE, text);
    return value;
}

// An empty prefix matches every text.
bool startsWith(const std::string &text, const std::string &prefix)
{
    return prefix.size() <= text.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string &text, const std::string &suffix)
{
    // The size test must come first: with a longer suffix the unsigned subtraction would wrap
    // round.
    return suffix.size() <= text.size()
           && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Exact comparison: "True", "1" and " true" all count as false.
bool isTrue(const std::string &text)
{
    return text == "true";
}

std::string trim(const std::string &text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    // Stopping at begin keeps end from running below it when the text is all white space; the
    // result is then empty.
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Removes every double quote at both ends, paired or not, and keeps those inside: ""a"b" becomes
// a"b. Text of quotes alone becomes empty.
std::string trimQuotes(const std::string &text)
{
    const size_t begin = text.find_first_not_of('"');
    if (begin == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of('"');
    return text.substr(begin, last - begin + 1);
}

void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    // An empty search text is found at every position, so the loop would not end.
    if (from.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Continues behind the inserted text. Searching it again would never finish when to
        // contains from, as in replacing "a" by "aa".
        pos += to.size();
    }
}

std::string toLower(const std::string &text)
{
    std::string result(text);
    // The cast keeps bytes from 0x80 up from reaching tolower_l as negative values. The C locale
    // changes only A to Z, so the bytes of UTF-8 characters pass through unaltered.
    for (char &c : result)
        c = static_cast<char>(tolower_l(static_cast<unsigned char>(c), cLocale()));
    return result;
}

std::string toUpper(const std::string &text)
{
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(toupper_l(static_cast<unsigned char>(c), cLocale()));
    return result;
}

// Empty pieces are kept at the start and in the middle but not at the end: ",a,,b," gives "", "a",
// "", "b", and empty text gives no pieces at all. join() therefore does not bring back a trailing
// delimiter.
std::vector<std::string> split(const std::string &text, char delimiter)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        const size_t next = text.find(delimiter, start);
        if (next == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, next - start));
        start = next + 1;
    }
    return pieces;
}

std::string join(const std::vector<std::string> &items, const std::string &separator)
{
    std::string result;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            result += separator;
        result += items[i];
    }
    return result;
}

// Each byte becomes one wide character of the same value, 0 to 255, without decoding: a two-byte
// UTF-8 character turns into two. fromWide() reverses this exactly.
std::wstring toWide(const std::string &text)
{
    std::wstring result;
    result.reserve(text.size());
    for (char c : text)
        result.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return result;
}

// Keeps the low 8 bits of each character, so anything above 255 loses its upper part: 0x20AC
// becomes the byte 0xAC.
std::string fromWide(const std::wstring &text)
{
    std::string result;
    result.reserve(text.size());
    for (wchar_t c : text)
        result.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFF));
    return result;
}

std::string toString(int value)
{
    return std::to_string(value);
}

std::string toString(long value)
{
    return std::to_string(value);
}

std::string toString(long long value)
{
    return std::to_string(value);
}

// Negative values appear in two's complement at the width of the parameter's conversion: -1 gives
// "0xffffffff" here and sixteen f digits in the long overloads.
std::string toHex(int value)
{
    return hexText(static_cast<uint32_t>(value));
}

std::string toHex(long value)
{
    return hexText(static_cast<uint64_t>(value));
}

std::string toHex(long long value)
{
    return hexText(static_cast<uint64_t>(value));
}

// Reads two digits per byte, without a "0x" prefix: "1fA0" gives 31 and 160. The caller owns the
// array and frees it with delete[], also when the count is 0. An odd last character is neither
// converted nor checked. On a bad digit out is null and the exception is thrown.
size_t hexToBytes(const std::string &text, uint8_t *&out)
{
    const size_t count = text.size() / 2;
    uint8_t *bytes = new uint8_t[count];
    for (size_t i = 0; i < count; ++i) {
        const int high = hexDigit(text[2 * i]);
        // The second digit is looked at only when the first is good, so the reported line tells
        // which of the two failed.
        const int low = high < 0 ? -1 : hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            // The caller never receives this array on failure, so it has to be freed before the
            // throw.
            delete[] bytes;
            out = nullptr;
            throw DataFormatException(SOURCE_UNIT, high < 0 ? LINE_HEX_HIGH : LINE_HEX_LOW,
                                      "Can't parse hex value: " + text);
        }
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    out = bytes;
    return count;
}

// Bytes 0x41 0x0A give "41 0a | A." with both options on. A null pointer or too long a block gives
// a note in angle brackets instead of an error.
std::string hexDump(const uint8_t *data, uint32_t length, bool spaced, bool withText)
{
    if (data == nullptr)
        return "<null pointer>";
    if (length > HEX_DUMP_MAX)
        return "<data length overflow 1MB>";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * (spaced ? 3 : 2) + (withText ? length + 2 : 0));
    for (uint32_t i = 0; i < length; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xF]);
        if (spaced)
            out.push_back(' ');
    }
    if (withText) {
        out += "| ";
        // Only printable ASCII is shown as it is; a dot stands for the rest, which keeps line
        // breaks and control characters out of the text.
        for (uint32_t i = 0; i < length; ++i)
            out.push_back(data[i] >= 0x20 && data[i] <= 0x7E ? static_cast<char>(data[i]) : '.');
    }
    return out;
}

std::string hexDump(const uint8_t *data, uint32_t length)
{
    return hexDump(data, length, true, true);
}

// The table is indexed by the Linux error number, so the position of each entry matters and gaps
// are held by nullptr. The sign is ignored, for calls that return negated codes: 2 and -2 both
// give "ENOENT". Zero, gaps and codes from 130 up give the fallback text. The result is static and
// must not be freed.
const char *errnoName(int code)
{
    static const char *const names[130] = {
        nullptr,         "EPERM",          "ENOENT",       "ESRCH",           "EINTR",
        "EIO",           "ENXIO",          "E2BIG",        "ENOEXEC",         "EBADF",
        "ECHILD",        "EAGAIN",         "ENOMEM",       "EACCES",          "EFAULT",
        "ENOTBLK",       "EBUSY",          "EEXIST",       "EXDEV",           "ENODEV",
        "ENOTDIR",       "EISDIR",         "EINVAL",       "ENFILE",          nullptr,
        "ENOTTY",        "ETXTBSY",        "EFBIG",        "ENOSPC",          "ESPIPE",
        "EROFS",         "EMLINK",         "EPIPE",        "EDOM",            "ERANGE",
        "EDEADLOCK",     "ENAMETOOLONG",   "ENOLCK",       "ENOSYS",          "ENOTEMPTY",
        "ELOOP",         nullptr,          "ENOMSG",       "EIDRM",           "ECHRNG",
        "EL2NSYNC",      "EL3HLT",         "EL3RST",       nullptr,           "EUNATCH",
        nullptr,         "EL2HLT",         "EBADE",        "EBADR",           "EXFULL",
        nullptr,         "EBADRQC",        "EBADSLT",      nullptr,           nullptr,
        "ENOSTR",        "ENODATA",        "ETIME",        "ENOSR",           "ENONET",
        "ENOPKG",        "EREMOTE",        "ENOLINK",      nullptr,           nullptr,
        "ECOMM",         "EPROTO",         "EMULTIHOP",    nullptr,           "EBADMSG",
        "EOVERFLOW",     "ENOTUNIQ",       "EBADFD",       "EREMCHG",         "ELIBACC",
        "ELIBBAD",       "ELIBSCN",        "ELIBMAX",      "ELIBEXEC",        "EILSEQ",
        "ERESTART",      "ESTRPIPE",       "EUSERS",       "ENOTSOCK",        "EDESTADDRREQ",
        "EMSGSIZE",      "EPROTOTYPE",     "ENOPROTOOPT",  "EPROTONOSUPPORT", "ESOCKTNOSUPPORT",
        "ENOTSUP",       "EPFNOSUPPORT",   nullptr,        "EADDRINUSE",      "EADDRNOTAVAIL",
        "ENETDOWN",      "ENETUNREACH",    "ENETRESET",    "ECONNABORTED",    "ECONNRESET",
        "ENOBUFS",       "EISCONN",        "ENOTCONN",     "ESHUTDOWN",       nullptr,
        "ETIMEDOUT",     "ECONNREFUSED",   "EHOSTDOWN",    "EHOSTUNREACH",    "EALREADY",
        "EINPROGRESS",   "ESTALE",         "EUCLEAN",      nullptr,           nullptr,
        "EISNAM",        "EREMOTEIO",      "EDQUOT",       "ENOMEDIUM",       "EMEDIUMTYPE",
        "ECANCELED",     "ENOKEY",         "EKEYEXPIRED",  "EKEYREVOKED",     "EKEYREJECTED",
    };
    // Widened first so that the magnitude of INT_MIN does not overflow.
    const long long magnitude = code < 0 ? -static_cast<long long>(code) : code;
    if (magnitude < 130 && names[magnitude] != nullptr)
        return names[magnitude];
    return "[unknown errno]";
}

// Only prints a message; nothing is returned or stopped, so callers cannot learn the outcome. It
// looks at the real user id, not the effective one.
void checkRoot()
{
    if (getuid() != 0)
        std::fputs("You must be root to mount!\n", stdout);
    else
        std::fputs("You are root.\n", stdout);
    std::fflush(stdout);
}

// Fills 32 places with random lower-case hex digits, grouped 8-4-4-4-12 by the hyphens the string
// starts out with.
std::string randomUuid()
{
    struct Generator
    {
        // Seeded once per process from the clock; later calls continue the same sequence.
        std::mt19937_64 engine{static_cast<uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count())};
        std::uniform_int_distribution<int> digit{0, 15};
        std::mutex mutex;
    };
    static Generator generator; // one-time initialisation is thread-safe
    static const char digits[] = "0123456789abcdef";

    std::string out(36, '-');
    // Each draw changes the engine, so threads must take turns for the whole identifier.
    std::lock_guard<std::mutex> lock(generator.mutex);
    for (size_t i = 0; i < out.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        out[i] = digits[generator.digit(generator.engine)];
    }
    return out;
}

} // namespace StringUtils
} // namespace util
