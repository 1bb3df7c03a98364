#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Where each block of a data or preview file lies: "ocwd", the 36-character measurement id,
// then one little-endian (int32 offset, int32 length) pair per block, in file order, with no
// count and no terminator.
class MeasurementIndexFile
{
public:
    struct Entry
    {
        int32_t offset = 0;
        int32_t length = 0;
        bool operator==(const Entry &o) const { return offset == o.offset && length == o.length; }
    };

    static constexpr char kMagic[5] = "ocwd";
    static constexpr int kIdLength = 36;
    static constexpr int kHeaderSize = 4 + kIdLength;
    static constexpr int kEntrySize = 8;

    // The file's bytes; id is taken as its first 36 characters (padded with blanks if shorter).
    static QByteArray encode(const QString &id, const std::vector<Entry> &entries);
    // Parses the bytes; false for a wrong magic, a short header or a length that is not
    // 40 + 8n.
    static bool decode(const QByteArray &bytes, QString &id, std::vector<Entry> &entries);

    // Writes the file through a temporary file beside it; every write is checked.
    static bool write(const QString &hostPath, const QString &id, const std::vector<Entry> &entries);
    static bool read(const QString &hostPath, QString &id, std::vector<Entry> &entries);
};
