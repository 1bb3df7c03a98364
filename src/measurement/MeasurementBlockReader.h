#pragma once

#include "Util/Cbor/Obj.h"
#include "measurement/LoadedChannel.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace wrapper {
class List;
class Map;
}

namespace measurementblocks {
struct SampleBlock
{
    int channel = 0;         // low 8 bits of element 1
    int64_t timeOffset = 0;  // µs
    uint32_t period = 0;     // µs, low 32 bits
    uint8_t flags = 0;       // low 8 bits
    const uint8_t *data = nullptr;
    size_t size = 0;
};
} // namespace measurementblocks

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
    // The next block as next() gives it, except that a sample block in the writer's plain form
    // (a list of five integers and the samples, nothing after) is not decoded into a tree: its
    // fields point into a buffer reused from block to block. False where next() gives null.
    struct Block
    {
        std::shared_ptr<wrapper::List> list; // null for a sample block read in the plain form
        int type = -1;                        // measurementblocks::blockType
        bool samplesRead = false;             // samples holds the sample block's fields
        measurementblocks::SampleBlock samples;
    };
    bool next(Block &out);
    // Share of the data file's bytes handed out so far, 0 to 1.
    double progress() const;
    // At most what the blocks hold: their lengths' sum, but no more than the data file has.
    uint64_t blockBytesBound() const { return std::min<uint64_t>(m_bytesTotal, uint64_t(m_data.size())); }

    // What the sample blocks in the plain form hold per channel index (0 to 255), read from
    // their heads without decoding the samples: values or triplets, gaps included, and of
    // those the triplets. An upper bound of each channel's points, to size arrays once.
    struct SampleCounts
    {
        std::vector<uint64_t> values = std::vector<uint64_t>(256, 0);
        std::vector<uint64_t> triplets = std::vector<uint64_t>(256, 0);
        // What an array reserves for n of them: at most 2^26 (1 GB of points); beyond, it
        // grows with its blocks.
        static int reservable(uint64_t n) { return int(std::min<uint64_t>(n, uint64_t(1) << 26)); }
    };
    SampleCounts countSamples();

private:
    // The next block's bytes at m_block; false when they cannot be read. Advances.
    bool nextBytes();

    // Blocks come in ascending offsets, so the file is read in windows of this many bytes: one
    // read for many blocks instead of a seek and a read for each.
    static constexpr qint64 kWindowBytes = qint64(1) << 20;

    QFile m_data;
    qint64 m_dataSize = 0;
    std::vector<uint8_t> m_window;
    qint64 m_windowStart = 0;
    qint64 m_windowLength = 0;
    const uint8_t *m_block = nullptr;
    size_t m_blockLength = 0;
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

// False when one of the five elements is missing or of another kind.
bool readSampleBlock(const wrapper::List &block, SampleBlock &out);
// A sample block of length bytes in the writer's plain form, read from its first available
// bytes: a definite list of six items, the type code 4, four integers and a definite byte
// string that ends the block. out.data points behind the head (its bytes are there only when
// available is length). False for any other form, which the decoder then reads as it reads
// every block; what this accepts, the decoder reads with the same fields.
bool readPlainSampleBlock(const uint8_t *bytes, size_t available, size_t length, SampleBlock &out);
// Longest head of a plain sample block, from the list's start to the samples.
constexpr size_t kPlainSampleHeadMax = 1 + 1 + 4 * 9 + 9;

// Walks the samples of one block: for each stored value or triplet, gaps included, calls
// f(ordinal, act, min, max) for a point, skipping gaps (0x7FFF counts, NaN floats). Counts go
// through util::rawCountToValue with the record's range, floats are widened; then values at or
// beyond the largest double become displayMax / displayMin. For single values min and max are
// NaN. Returns the number of values or triplets walked. Unknown flags walk nothing.
template<typename F>
uint64_t forEachSample(uint8_t flags, const uint8_t *data, size_t size, const LoadedChannel &record,
                       F &&f);

// The points a block's samples give: its values or triplets that are not gaps.
uint64_t countPoints(uint8_t flags, const uint8_t *data, size_t size);
// Where point k of a block lies: (its ordinal among the values or triplets, k). Without such a
// point: (the values or triplets walked, the points counted).
std::pair<uint64_t, uint64_t> nthPoint(uint8_t flags, const uint8_t *data, size_t size, uint64_t k);

} // namespace measurementblocks

#include "measurement/MeasurementBlockReader_impl.h"
