/*
 * Classifies and cleans text meant for one-line display. isOneLine, fits and oneLine share the
 * breaksLine test, so what oneLine returns passes fits for the same non-negative maxLength;
 * showsSomething works from its own, separate set of characters.
 */
#include "Util/Common/TextLine.h"

#include <algorithm>

namespace util {
namespace TextLine {

namespace {
bool breaksLine(QChar c)
{
    const ushort u = c.unicode();
    return c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E)
           || (u >= 0x2066 && u <= 0x2069);
}
} // namespace

bool isOneLine(const QString &text)
{
    return std::none_of(text.begin(), text.end(), breaksLine);
}

bool fits(const QString &text, int maxLength)
{
    return text.size() <= maxLength && isOneLine(text);
}

bool showsSomething(const QString &text)
{
    // An empty text has no character to find, so the result is false.
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const ushort u = c.unicode();
        const bool drawsNothing = c.isSpace() || c.category() == QChar::Other_Format
                                  || c.category() == QChar::Other_Control || u == 0x034F || u == 0x115F
                                  || u == 0x1160 || u == 0x3164 || u == 0xFFA0 || u == 0x2800
                                  || (u >= 0x180B && u <= 0x180D) || (u >= 0xFE00 && u <= 0xFE0F);
        return !drawsNothing;
    });
}

QString oneLine(const QString &text, int maxLength)
{
    QString line;
    for (const QChar c : text) {
        if (!breaksLine(c))
            line.append(c);
    }
    // Lengths count UTF-16 units. With a limit of 80 and a high surrogate at index 79, the cut
    // moves to 79 so that no half pair stays.
    if (line.size() > maxLength)
        line.truncate(maxLength > 0 && line.at(maxLength - 1).isHighSurrogate() ? maxLength - 1 : maxLength);
    return line;
}

} // namespace TextLine
} // namespace util
