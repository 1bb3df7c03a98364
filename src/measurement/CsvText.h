#pragma once

#include <QString>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

// Cells of the CSV export, appended to a UTF-8 line buffer.
namespace csvtext {

// The text of QString::number(v, 'f', 3) with '.' replaced by decimal: three decimals, exact
// ties rounded away from zero, "nan", "inf", "-inf", and 0 without a sign.
inline void appendNumber(std::string &out, double v, char decimal)
{
    char buffer[400];
    char *end = buffer;
    const double scaled = v * 1000.0;
    if (v == 0) {
        out.append("0.000");
        end = nullptr;
    } else if (std::isfinite(scaled) && std::fabs(scaled) < 9.0e15
               && std::fma(v, 1000.0, -scaled) == 0 && std::fabs(scaled - std::trunc(scaled)) == 0.5) {
        // An exact tie: the shortest-digit formatter would round it to even.
        const int64_t units = int64_t(scaled + (scaled < 0 ? -0.5 : 0.5));
        const uint64_t magnitude = units < 0 ? uint64_t(-units) : uint64_t(units);
        if (units < 0)
            *end++ = '-';
        end = std::to_chars(end, buffer + sizeof buffer, magnitude / 1000).ptr;
        *end++ = '.';
        const unsigned fraction = unsigned(magnitude % 1000);
        *end++ = char('0' + fraction / 100);
        *end++ = char('0' + fraction / 10 % 10);
        *end++ = char('0' + fraction % 10);
    } else {
        end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3).ptr;
    }
    if (end)
        out.append(buffer, size_t(end - buffer));
    if (decimal != '.' && std::isfinite(v))
        out[out.size() - 4] = decimal;
}

// The time of day 00:00:00.000 plus us / 1000 ms, "hh:mm:ss.zzz" with '.' replaced by decimal,
// wrapping after 24 hours; fast adds the tenth of a millisecond as a fourth decimal.
inline void appendTime(std::string &out, uint64_t us, bool fast, char decimal)
{
    const uint64_t ms = (us / 1000) % 86400000u;
    const unsigned h = unsigned(ms / 3600000), m = unsigned(ms / 60000 % 60), s = unsigned(ms / 1000 % 60),
                   z = unsigned(ms % 1000);
    char b[16] = {char('0' + h / 10), char('0' + h % 10), ':', char('0' + m / 10), char('0' + m % 10), ':',
                  char('0' + s / 10), char('0' + s % 10), decimal, char('0' + z / 100), char('0' + z / 10 % 10),
                  char('0' + z % 10), char('0' + (us % 1000) / 100)};
    out.append(b, fast ? 13 : 12);
}

// A text cell: as it stands, or quoted with inner quotes doubled when it holds the separator,
// a quote or a line break.
inline void appendText(std::string &out, const QString &text, char separator)
{
    const QByteArray utf8 = text.toUtf8();
    const bool quote = utf8.contains(separator) || utf8.contains('"') || utf8.contains('\n') || utf8.contains('\r');
    if (!quote) {
        out.append(utf8.constData(), size_t(utf8.size()));
        return;
    }
    out.push_back('"');
    for (const char c : utf8) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

} // namespace csvtext
