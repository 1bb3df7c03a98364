/*
 * Converts a list of block positions to the bytes of an index file and back. encode and decode
 * work in memory alone, while write and read put the file access around them, so a change of
 * layout has to be made in both of the first two.
 */
#include "measurement/MeasurementIndexFile.h"

#include "measurement/MeasurementDataFile.h"

#include <QFile>
#include <QtEndian>

// Before C++17 a static constexpr array needs this definition once its address is used, as encode
// and decode do.
constexpr char MeasurementIndexFile::kMagic[5];

QByteArray MeasurementIndexFile::encode(const QString &id, const std::vector<Entry> &entries)
{
    QByteArray out;
    out.reserve(kHeaderSize + kEntrySize * static_cast<int>(entries.size()));
    out.append(kMagic, 4);
    // Converted before it is cut, so the limit counts bytes and the header keeps its 40 bytes.
    QByteArray idBytes = id.toLatin1().left(kIdLength);
    while (idBytes.size() < kIdLength)
        idBytes.append(' ');
    out.append(idBytes);
    for (const Entry &e : entries) {
        uchar pair[kEntrySize];
        qToLittleEndian<qint32>(e.offset, pair);
        qToLittleEndian<qint32>(e.length, pair + 4);
        out.append(reinterpret_cast<const char *>(pair), kEntrySize);
    }
    return out;
}

bool MeasurementIndexFile::decode(const QByteArray &bytes, QString &id, std::vector<Entry> &entries)
{
    entries.clear();
    // 64 bytes pass, as 64 - 40 = 24 gives three entries; 60 bytes leave a rest of 4 and are
    // refused. Exactly 40 bytes are valid and give an empty list. On refusal entries is already
    // empty, but id keeps its former value.
    if (bytes.size() < kHeaderSize || (bytes.size() - kHeaderSize) % kEntrySize != 0
        || !bytes.startsWith(QByteArray(kMagic, 4)))
        return false;
    id = QString::fromLatin1(bytes.mid(4, kIdLength));
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData()) + kHeaderSize;
    const int n = (bytes.size() - kHeaderSize) / kEntrySize;
    entries.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i, p += kEntrySize)
        entries.push_back({qFromLittleEndian<qint32>(p), qFromLittleEndian<qint32>(p + 4)});
    return true;
}

bool MeasurementIndexFile::write(const QString &hostPath, const QString &id,
                                 const std::vector<Entry> &entries)
{
    const QByteArray bytes = encode(id, entries);
    MeasurementDataFile file;
    if (!file.open(hostPath))
        return false;
    if (!file.appendRaw(bytes.constData(), static_cast<uint32_t>(bytes.size()))) {
        file.discard();
        return false;
    }
    return file.commit();
}

bool MeasurementIndexFile::read(const QString &hostPath, QString &id, std::vector<Entry> &entries)
{
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return decode(f.readAll(), id, entries);
}
