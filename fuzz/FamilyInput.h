#pragma once
// The input of the measurement-family fuzz targets: cut into a preview index, a data index and
// the bytes of the preview and data files, each of the first three led by its 16-bit length.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace familyinput {

// Takes a part led by its 16-bit length (cut short at the end of the input).
inline QByteArray take(const uint8_t *&data, size_t &size)
{
    if (size < 2)
        return {};
    size_t n = size_t(data[0]) | size_t(data[1]) << 8;
    data += 2;
    size -= 2;
    n = n < size ? n : size;
    const QByteArray part(reinterpret_cast<const char *>(data), int(n));
    data += n;
    size -= n;
    return part;
}

inline void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        abort();
}

// Writes the four files of dataPath ("<folder>/<name>.dwco") from the input.
inline void writeFamily(const QString &dataPath, const uint8_t *data, size_t size)
{
    put(dataPath + QStringLiteral(".preview.index"), take(data, size));
    put(dataPath + QStringLiteral(".index"), take(data, size));
    put(dataPath + QStringLiteral(".preview"), take(data, size));
    put(dataPath, QByteArray(reinterpret_cast<const char *>(data), int(size)));
}

} // namespace familyinput
