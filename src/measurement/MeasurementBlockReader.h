#pragma once

#include "Util/Cbor/Obj.h"
#include "measurement/LoadedChannel.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace wrapper {
class List;
class Map;
}

// Reads the blocks of one file of a measurement's family through its index, one block at a
// time, in ascending offset order (a repeated offset keeps its first length). Everything read
// is bounded: the index's size, each block's length and position against the file, the
// decoder's depth. GUI thread or any single thread.
class MeasurementBlockReader
{
public:
    enum class Status {
        Ok,
        IndexUnreadable, // missing, unreadable, too large or a wrong magic
        ZeroLength,      // the index names a block of length 0
        DataUnreadable,  // the described file cannot be opened
    };

    // Index files longer than this are not ours (a full 2 GB data file needs about 33 000
    // entries; this allows a million).
    static constexpr qint64 kMaxIndexBytes = 40 + 8 * (qint64(1) << 20);

    // Opens folder/name.<indexExtension> and folder/name.<dataExtension>.
    Status open(const QString &folder, const QString &name, const char *indexExtension,
                const char *dataExtension);
    void close();

    bool atEnd() const { return m_next >= m_table.size(); }
    size_t blockCount() const { return m_table.size(); }
    // The next block as a list whose first element exists; null when it cannot be read, does
    // not decode or is no such list. Advances in every case.
    std::shared_ptr<wrapper::List> next();
    // Share of the data file's bytes handed out so far, 0 to 1.
    double progress() const;

private:
    QFile m_data;
    std::vector<std::pair<uint32_t, uint32_t>> m_table; // offset, length
    size_t m_next = 0;
    uint64_t m_bytesTotal = 0;
    uint64_t m_bytesDone = 0;
};

// What the readers take from the blocks of the family.
namespace measurementblocks {

// Element 0 of a block: the type code, -1 for the version block (a text) or anything else.
int blockType(const wrapper::List &block);

// The channel block's record. strict: every key the viewer needs must be there with its kind
// (false otherwise); not strict: a key that is missing or of another kind leaves the field at
// zero or empty. The index is the low 8 bits of element 1. Unit and decoder state are not set.
bool readChannel(const wrapper::List &block, LoadedChannel &record, bool strict);

struct SampleBlock
{
    int channel = 0;         // low 8 bits of element 1
    int64_t timeOffset = 0;  // µs
    uint32_t period = 0;     // µs, low 32 bits
    uint8_t flags = 0;       // low 8 bits
    const uint8_t *data = nullptr;
    size_t size = 0;
};
// False when one of the five elements is missing or of another kind.
bool readSampleBlock(const wrapper::List &block, SampleBlock &out);

// Walks the samples of one block: for each stored value or triplet, gaps included, calls
// f(ordinal, act, min, max) for a point, skipping gaps (0x7FFF counts, NaN floats). Counts go
// through util::rawCountToValue with the record's range, floats are widened; then values at or
// beyond the largest double become displayMax / displayMin. For single values min and max are
// NaN. Returns the number of values or triplets walked. Unknown flags walk nothing.
template<typename F>
uint64_t forEachSample(uint8_t flags, const uint8_t *data, size_t size, const LoadedChannel &record,
                       F &&f);

} // namespace measurementblocks

#include "measurement/MeasurementBlockReader_impl.h"
