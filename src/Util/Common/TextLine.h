#pragma once

#include <QString>

namespace util {
namespace TextLine {

// The longest text any text field of the screens takes.
constexpr int kMaxLength = 80;

// True when text shows as one line: no control character (line feed, tab, NUL and the rest),
// no line or paragraph separator, and no bidirectional embedding, override or isolate, which
// would reorder what follows it on the line.
bool isOneLine(const QString &text);

// A text a field of the screens would take: one line of at most maxLength characters.
bool fits(const QString &text, int maxLength = kMaxLength);

} // namespace TextLine
} // namespace util
