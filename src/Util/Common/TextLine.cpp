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

} // namespace TextLine
} // namespace util
