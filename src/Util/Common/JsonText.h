#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace util {
namespace JsonText {

// Qt's parser refuses objects and arrays nested deeper than this.
constexpr int kMaxDepth = 1024;

// Reads JSON text (UTF-8) from outside the program (a stick, the PC link) as
// QJsonDocument::fromJson does: the same document, null where Qt's is null, and where an
// object names a member twice the last member counts. Qt's parser loses the memory of the
// members it drops for such a name, so the earlier ones are dropped from the text before Qt
// parses it. A text nested deeper than Qt reads is refused where Qt's parser stops, before the
// rest is looked at. error, when given, says why a document is null; its offset is a place in
// the text given when the nesting or a string ends the reading, else in the text Qt parsed.
QJsonDocument read(const QByteArray &utf8, QJsonParseError *error = nullptr);

} // namespace JsonText
} // namespace util
