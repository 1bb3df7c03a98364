#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace managers {

// Reads template files (".dwct": one JSON object as UTF-16, little-endian unless a byte-order
// mark says otherwise). Files come from sticks as well: the size is bounded and every value is
// converted with a type check, so a damaged file reads as missing values, never as a crash.
class TemplateFileReader
{
public:
    // Larger files are not read at all: a template of every channel the instrument can have
    // stays far below this.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    // The file's top-level object; empty when the file is missing, unreadable, too large, not
    // JSON or not an object. Where an object names a member twice, the last one counts.
    static QJsonObject readObject(const QString &path);
    // Reads the whole file into bytes; false when it cannot be opened or exceeds the bound.
    static bool readBytes(const QString &path, QByteArray &bytes);
    // The object a file's bytes hold (empty when none).
    static QJsonObject decode(const QByteArray &bytes);
    // As decode; false when the bytes hold no JSON object.
    static bool decode(const QByteArray &bytes, QJsonObject &object);

    // Conversions of one member: a missing member or one of another type gives 0, false or the
    // empty text. Whole numbers only: 0.5 or a number beyond the int range gives 0.
    static int toInt(const QJsonValue &value);
    static bool isWholeNumber(const QJsonValue &value);
    static double toDouble(const QJsonValue &value) { return value.toDouble(0.0); }
    static bool toBool(const QJsonValue &value) { return value.toBool(false); }
    static QString toText(const QJsonValue &value) { return value.toString(); }
    // A decimal count held as text; 0 when the text is no such number.
    static qint64 toCount(const QJsonValue &value);
    static quint64 toUnsignedCount(const QJsonValue &value);
    // Narrows to single precision without undefined behaviour: beyond the float range gives
    // the infinity of that sign.
    static float toFloat(double value);
};

} // namespace managers
