/*
 * Converts the preset library between the bytes on the stick and preset items. Reading goes from
 * decode through readLibrary to fromJson, and writing from toJson to encode. Wrong or missing
 * values become defaults here, but whether a number makes sense for an input is not judged;
 * AnalogAuxManager::takePreset does that before a preset is used.
 */
#include "inputs/AnalogAuxLibraryFile.h"

#include "Util/Common/JsonText.h"

#include <QJsonDocument>
#include <QTextCodec>

#include <cmath>
#include <limits>

namespace {
double finiteNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return 0.0;
    const double d = v.toDouble();
    return std::isfinite(d) ? d : 0.0;
}

// Accepts a number only if it is whole and fits an int: 2.0 gives 2, while 2.5 and 3000000000 give
// 0.
int wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // The range is tested before the cast because converting a double outside the range of int is
    // undefined behaviour.
    if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return 0;
    return int(d);
}

QString text(const QJsonValue &v)
{
    return v.isString() ? v.toString() : QString("");
}

QTextCodec *fileCodec()
{
    return QTextCodec::codecForName("UTF-16LE");
}
} // namespace

QString AnalogAuxLibraryFile::decode(const QByteArray &bytes)
{
    QTextCodec *codec = QTextCodec::codecForUtfText(bytes, fileCodec());
    return codec ? codec->toUnicode(bytes) : QString();
}

QByteArray AnalogAuxLibraryFile::encode(const QJsonObject &top)
{
    const QString json = QString::fromUtf8(QJsonDocument(top).toJson(QJsonDocument::Compact));
    // Without IgnoreHeader the codec would put a byte-order mark in front of the text. With it, {}
    // becomes exactly four bytes.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return fileCodec()->fromUnicode(json.constData(), json.size(), &state);
}

bool AnalogAuxLibraryFile::readLibrary(const QByteArray &bytes, QJsonArray *array)
{
    *array = QJsonArray();
    const QString text = decode(bytes);
    if (text.isEmpty())
        return true;
    const QJsonDocument doc = util::JsonText::read(text.toUtf8());
    if (!doc.isObject())
        return false;
    // A missing key and a key of the wrong type are kept apart: the first is an empty library that
    // a save may fill, the second is content that a save must leave alone.
    const QJsonValue list = doc.object().value(QLatin1String("auxChannelList"));
    if (list.isUndefined())
        return true;
    if (!list.isArray())
        return false;
    *array = list.toArray();
    return true;
}

QJsonArray AnalogAuxLibraryFile::presetArray(const QByteArray &bytes)
{
    QJsonArray array;
    // The result can be ignored because readLibrary empties the array first and fills it only on
    // success.
    readLibrary(bytes, &array);
    return array;
}

// Gives one item per array element, even for an element that is no object.
// handleSaveAuxChannelToLibrary moves marks by position and depends on this match.
QVector<AnalogAuxDataItem> AnalogAuxLibraryFile::presets(const QJsonArray &array)
{
    QVector<AnalogAuxDataItem> items;
    items.reserve(array.size());
    for (const QJsonValue &v : array)
        items.append(fromJson(v));
    return items;
}

AnalogAuxDataItem AnalogAuxLibraryFile::fromJson(const QJsonValue &value)
{
    AnalogAuxDataItem item;
    item.name = QString("");
    item.customUnit = QString("");
    if (!value.isObject())
        return item;
    const QJsonObject o = value.toObject();
    item.customUnit = text(o.value(QLatin1String("customUnit")));
    item.maxRange = finiteNumber(o.value(QLatin1String("maxRange")));
    item.minRange = finiteNumber(o.value(QLatin1String("minRange")));
    item.name = text(o.value(QLatin1String("name")));
    item.physicalQuantity = wholeNumber(o.value(QLatin1String("physicalQuantity")));
    item.signalInputType = wholeNumber(o.value(QLatin1String("signalInputType")));
    return item;
}

// The keys have to match those in fromJson. The selection marks are left out, so they do not
// survive a reload of the file.
QJsonObject AnalogAuxLibraryFile::toJson(const AnalogAuxDataItem &item)
{
    QJsonObject o;
    o.insert(QLatin1String("customUnit"), item.customUnit);
    o.insert(QLatin1String("maxRange"), item.maxRange);
    o.insert(QLatin1String("minRange"), item.minRange);
    o.insert(QLatin1String("name"), item.name);
    o.insert(QLatin1String("physicalQuantity"), item.physicalQuantity);
    o.insert(QLatin1String("signalInputType"), item.signalInputType);
    return o;
}
