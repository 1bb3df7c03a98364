#pragma once

#include "Util/Cbor/Obj.h"
#include "measurement/MeasurementIndexFile.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// A data or preview file of a measurement: a plain concatenation of CBOR blocks.
//
// Writing goes to a temporary file beside the final one ("<file>.tmp"); finish() syncs it to
// disk and closes it, publish() renames it over the final name and syncs the folder, so a
// half-written or, after a power cut, empty file never carries a measurement's name. Every
// write is checked; offsets are bounded to int32 as the index files store them. One object is
// used by one thread at a time.
//
// The static part reads blocks back through an index.
class MeasurementDataFile
{
public:
    using Entry = MeasurementIndexFile::Entry;

    enum BlockType : uint8_t {
        BLOCK_CHECKSUM = 1,
        BLOCK_HEADER = 2,
        BLOCK_CHANNEL = 3,
        BLOCK_SAMPLES = 4,
    };
    enum SampleEncoding : uint8_t {
        ENCODING_INT16 = 1,
        ENCODING_INT16_TRIPLETS = 2,
        ENCODING_FLOAT = 9,
        ENCODING_FLOAT_TRIPLETS = 10,
    };
    static constexpr const char *kVersion = "0.1.0";
    static constexpr const char *kDataExtension = "dwco";
    static constexpr const char *kPreviewExtension = "dwco.preview";
    static constexpr const char *kDataIndexExtension = "dwco.index";
    static constexpr const char *kPreviewIndexExtension = "dwco.preview.index";
    // Sample data of one block; the encoded block then stays below the encoder's 65535 bytes.
    static constexpr uint32_t kMaxSampleBytes = 65256;
    // Longest block an index may name; the encoder never makes a longer one.
    static constexpr int32_t kMaxBlockLength = 65535;
    // Bytes of one stored point for an encoding flag (0 for an unknown flag).
    static uint32_t bytesPerPoint(uint8_t encoding);

    MeasurementDataFile() = default;
    ~MeasurementDataFile();
    MeasurementDataFile(const MeasurementDataFile &) = delete;
    MeasurementDataFile &operator=(const MeasurementDataFile &) = delete;

    static QString temporaryPath(const QString &hostPath) { return hostPath + QStringLiteral(".tmp"); }

    // Opens the temporary file of hostPath for writing, truncating it; clears the table.
    bool open(const QString &hostPath);
    bool isOpen() const { return m_file.isOpen(); }
    // Appends one block and enters (offset, length) into the table. False, with nothing entered,
    // when the write fails or the file would outgrow int32 offsets.
    bool append(const uint8_t *data, uint32_t length);
    // Appends bytes without a table entry.
    bool appendRaw(const char *data, uint32_t length);
    // Syncs the temporary file to disk and closes it; false when either reported an error.
    bool finish();
    // Renames the finished temporary file over the final name.
    bool publish();
    bool commit() { return finish() && publish(); }
    // Closes and removes the temporary file (the final name is left alone).
    void discard();

    const std::vector<Entry> &entries() const { return m_entries; }
    void clearEntries() { m_entries.clear(); }
    QString path() const { return m_path; }
    int64_t size() const { return m_size; }

    // One block at its index entry; an empty pointer when it cannot be read or decoded, or the
    // entry is longer than a block may be or reaches past the file's end.
    static std::shared_ptr<wrapper::Obj> readBlock(QFile &file, const Entry &entry);
    // Every block of the file at hostPath in index order; false when one cannot be read.
    static bool readBlocks(const QString &hostPath, const std::vector<Entry> &entries,
                           std::vector<std::shared_ptr<wrapper::Obj>> &blocks);
    // The running checksum recomputed over the blocks before the last index entry (the
    // checksum block); false when the file cannot be read.
    static bool recomputeChecksum(const QString &hostPath, const std::vector<Entry> &entries,
                                  uint32_t &checksum);

private:
    QFile m_file;
    QString m_path;
    int64_t m_size = 0;
    bool m_ownsTemporary = false;
    std::vector<Entry> m_entries;
};
