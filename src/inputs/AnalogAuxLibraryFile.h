#pragma once

#include "inputs/AnalogAuxDataItem.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QVector>

// The preset library file on the stick: one compact JSON object {"auxChannelList": [...]}, as
// UTF-16LE without byte-order mark. A byte-order mark, when a file written elsewhere has one,
// decides the encoding instead. The file comes from a stick and is untrusted: whatever it holds
// reads as presets with defaults for missing or mistyped keys, or as no presets at all.
struct AnalogAuxLibraryFile
{
    // Far more than the 20 presets the instrument writes; a larger file is not read, and the
    // instrument writes none (a save that would grow a library written elsewhere beyond it is
    // refused).
    static constexpr qint64 kMaxBytes = 64 * 1024;

    static QString decode(const QByteArray &bytes);
    static QByteArray encode(const QJsonObject &top);

    // Reads the array under "auxChannelList" into array (empty when the object has none, as the
    // empty library {} and an empty file). False when the text is no library: no JSON, not an
    // object, or its list not an array; such a file holds what the program cannot read, and a
    // save must not replace it.
    static bool readLibrary(const QByteArray &bytes, QJsonArray *array);
    // The array under "auxChannelList"; empty when the text is no library.
    static QJsonArray presetArray(const QByteArray &bytes);
    static QVector<AnalogAuxDataItem> presets(const QJsonArray &array);

    static AnalogAuxDataItem fromJson(const QJsonValue &value);
    static QJsonObject toJson(const AnalogAuxDataItem &item);
};
