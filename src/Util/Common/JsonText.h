#pragma once

#include <QByteArray>
#include <QJsonDocument>

namespace util {
namespace JsonText {

// Reads JSON text (UTF-8) from outside the program: a stick, the PC link. An object that names
// a member twice makes the whole text unreadable (null document): the program never writes
// one, and Qt's parser loses the memory of the values it drops for such a name.
QJsonDocument read(const QByteArray &utf8);

// True when some object of the text names a member twice (names compared after their escapes
// are read). Text that is no JSON is scanned as far as it goes.
bool repeatsAName(const QByteArray &utf8);

} // namespace JsonText
} // namespace util
