// libFuzzer target: a measurement file family as a stick may bring it. The input is cut into a
// preview index, a data index and the bytes of the preview and data files; the family is listed
// (the method read from the preview pair) and the data file read through its index.
#include "measurement/Measurement.h"
#include "measurement/MeasurementDataFile.h"
#include "measurement/MeasurementIndexFile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
// Takes a part led by its 16-bit length (cut short at the end of the input).
QByteArray take(const uint8_t *&data, size_t &size)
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

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/F.dwco");
    const QByteArray previewIndex = take(data, size);
    const QByteArray dataIndex = take(data, size);
    const QByteArray preview = take(data, size);
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));
    put(base + QStringLiteral(".preview.index"), previewIndex);
    put(base + QStringLiteral(".index"), dataIndex);
    put(base + QStringLiteral(".preview"), preview);
    put(base, body);

    managers::Measurement entry(base);
    const int method = entry.getMeasurementMethod();
    if (method < 0 || method > 2 || entry.getMeasurementMethodQString().isEmpty())
        abort(); // a complete family always shows a method text

    QString id;
    std::vector<MeasurementIndexFile::Entry> entries;
    std::vector<std::shared_ptr<wrapper::Obj>> blocks;
    if (MeasurementIndexFile::read(base + QStringLiteral(".index"), id, entries))
        MeasurementDataFile::readBlocks(base, entries, blocks);
    return 0;
}
