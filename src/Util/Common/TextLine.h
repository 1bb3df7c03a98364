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

// True when text shows something: a character that is no blank of any width (U+0020, U+00A0,
// U+3000, ...), no invisible format or control character (U+200B, U+2060, U+FEFF, ...) and no
// filler or selector that draws nothing.
bool showsSomething(const QString &text);

// text as a field of maxLength characters would take it: without the characters that break the
// line, cut to at most maxLength characters (never inside a surrogate pair).
QString oneLine(const QString &text, int maxLength = kMaxLength);

} // namespace TextLine
} // namespace util
