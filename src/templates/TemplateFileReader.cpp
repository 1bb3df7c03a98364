/*
 * Turns the bytes of a template file into a JSON object and the object's members into numbers.
 * readObject chains readBytes, which bounds the size, and decode, which assembles UTF-16 code
 * units into text and passes it to the JSON parser as UTF-8. The conversions hold no state and
 * test a value before narrowing it, so that no cast leaves the range of its target type.
 */
#include "templates/TemplateFileReader.h"

#include "Util/Common/JsonText.h"
#include "Util/Common/RegularFile.h"

#include <QFile>
#include <QJsonDocument>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace managers {

bool TemplateFileReader::readBytes(const QString &path, QByteArray &bytes)
{
    bytes.clear();
    // Only a regular file: a pipe of that name on a stick would never end its opening.
    QFile file;
    if (!util::openRegularFile(file, path))
        return false;
    // Read one byte past the bound: a file that grows while it is read is caught too.
    bytes = file.read(kMaxFileBytes + 1);
    // Exactly 4194304 bytes still pass; one more empties the buffer, so that the caller gets no
    // cut-off file.
    if (bytes.size() > kMaxFileBytes) {
        bytes.clear();
        return false;
    }
    return true;
}

QJsonObject TemplateFileReader::decode(const QByteArray &bytes)
{
    QJsonObject object;
    decode(bytes, object);
    return object;
}

bool TemplateFileReader::decode(const QByteArray &bytes, QJsonObject &object)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    int size = bytes.size();
    bool bigEndian = false;
    if (size >= 2 && data[0] == 0xfe && data[1] == 0xff) {
        bigEndian = true;
        data += 2;
        size -= 2;
    } else if (size >= 2 && data[0] == 0xff && data[1] == 0xfe) {
        data += 2;
        size -= 2;
    }
    // An odd last byte is no code unit: dropped.
    const int units = size / 2;
    QString text(units, Qt::Uninitialized);
    QChar *out = text.data();
    // For example, 7b 00 in little-endian order and 00 7b in big-endian order both give U+007B.
    for (int i = 0; i < units; ++i) {
        const uchar lo = data[2 * i + (bigEndian ? 1 : 0)];
        const uchar hi = data[2 * i + (bigEndian ? 0 : 1)];
        out[i] = QChar(ushort(lo | (hi << 8)));
    }
    const QJsonDocument doc = util::JsonText::read(text.toUtf8());
    // object() is empty for an array as well as for "{}"; the result of isObject tells the two
    // apart.
    object = doc.object();
    return doc.isObject();
}

QJsonObject TemplateFileReader::readObject(const QString &path)
{
    QByteArray bytes;
    if (!readBytes(path, bytes))
        return QJsonObject();
    return decode(bytes);
}

bool TemplateFileReader::isWholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // Infinity equals its own floor, so it has to be ruled out first.
    return std::isfinite(d) && std::floor(d) == d;
}

int TemplateFileReader::toInt(const QJsonValue &value)
{
    if (!isWholeNumber(value))
        return 0;
    const double d = value.toDouble();
    // Converting a double outside the int range is undefined, hence the test before the cast.
    if (d < double(INT_MIN) || d > double(INT_MAX))
        return 0;
    return int(d);
}

qint64 TemplateFileReader::toCount(const QJsonValue &value)
{
    bool ok = false;
    const qint64 v = value.toString().toLongLong(&ok, 10);
    return ok ? v : 0;
}

quint64 TemplateFileReader::toUnsignedCount(const QJsonValue &value)
{
    bool ok = false;
    const quint64 v = value.toString().toULongLong(&ok, 10);
    return ok ? v : 0;
}

float TemplateFileReader::toFloat(double value)
{
    // NaN fails both comparisons and stays NaN in the cast.
    if (value > double(FLT_MAX))
        return std::numeric_limits<float>::infinity();
    if (value < -double(FLT_MAX))
        return -std::numeric_limits<float>::infinity();
    return float(value);
}

} // namespace managers
