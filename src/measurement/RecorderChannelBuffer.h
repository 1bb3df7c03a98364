#pragma once

#include "measurement/SampleBlockRecord.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The points of one recorded channel. A point holds current value, minimum and maximum of a
// group of samples; int16 counts for sensor, INA and AUX channels, single precision for
// calculated channels. Shared by the start/stop recording, the data logger and the online feed.
//
// Start/stop: the buffer has a fixed capacity; when a block would overflow it, neighbouring
// points merge pairwise and every later point covers twice as many samples (the compression
// level grows by one), so the recording's resolution halves instead of data being dropped.
//
// Data logger and online feed: one point per storage time (the storage interval apart); a
// sample whose time slot holds the storage time gives the current value, the samples between
// two points fold into the point's minimum and maximum. Storage times without a sample become
// gap points. Before a trigger the raw samples go into a pre-trigger ring, which the trigger
// turns into the points before it.
//
// Owned and used by the recorder's thread only.
class RecorderChannelBuffer
{
public:
    template<typename T>
    struct Points
    {
        std::vector<T> current, minimum, maximum;
        std::vector<T> pretrigger;
        T last{}, runningMin{}, runningMax{};
    };

    static constexpr int16_t kGap16 = 0x7FFF;
    static float gapFloat()
    {
        const uint32_t bits = 0x7FC00000u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    template<typename T> static T gap();

    // The arrays hold one element more than the capacity: a recording saved with a full buffer
    // and an open group stores that group as a final point.
    RecorderChannelBuffer(bool floatElements, int32_t capacity);
    // Without arrays; allocate gives them.
    explicit RecorderChannelBuffer(bool floatElements);

    // Bytes the arrays of allocate take.
    static uint64_t bytesFor(bool floatElements, int32_t capacity, bool extremes,
                             int32_t pretriggerCapacity);
    // Zero-filled arrays of capacity (+1) points, minimum and maximum only with extremes, and a
    // pre-trigger ring of that many elements (none for 0). False, with no arrays, when the
    // memory cannot be had.
    bool allocate(int32_t capacity, bool extremes, int32_t pretriggerCapacity);

    bool isFloat() const { return m_float; }
    template<typename T> Points<T> &points();
    template<typename T> const Points<T> &points() const;

    int32_t channelPosition = 0;
    uint64_t samplingPeriod = 0;
    int32_t capacity = 0;
    int32_t storedCount = 0;
    int32_t compressionLevel = 0;
    int64_t nextStorageTime = 0;
    // Where the newest block taken for this channel ends (the time of its next sample).
    int64_t receivedUntil = 0;
    int32_t pendingCount = 0;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    int32_t pretriggerCapacity = 0;
    int32_t pretriggerIndex = 0;
    bool pretriggerFull = false;
    uint64_t pretriggerEnd = 0;
    bool wrapped = false;
    bool pretriggerActive = false;
    bool newGroup = true;
    int32_t dataType = 0;
    bool firstBlock = true;
    uint64_t onlineTime = 0;

    // The time span of the recording as the start/stop processing sees it.
    struct Span
    {
        uint64_t start = 0;   // reference start, µs
        uint64_t end = 0;     // no sample after this, µs
        bool recording = true; // false once the recording has been stopped
    };
    // Takes one ring entry of this buffer's channel. Returns the new compression level when the
    // buffer merged, else -1. Entries of another element width or data type are dropped.
    int processStartStop(const SampleBlockRecord &entry, const Span &span);

    // On save: a group that is still open becomes the final point (it fits in the reserved
    // element even when the buffer is full).
    void closeOpenGroup();
    // Copies points [from, from + count) as little-endian triplets into out.
    void interleave(int32_t from, int32_t count, uint8_t *out) const;

    // Stored points that hold a value, gaps (before a late first block) left out.
    int32_t storedValues() const;

    // Pairwise merge of the stored points (one linear pass), exposed for tests of its rule.
    void mergePoints();

    // How the data logger and the online feed store points.
    struct Storing
    {
        int64_t interval = 0;     // d, µs between points; never 0
        int64_t end = INT64_MAX;  // no storage time after this, µs
        bool extremes = false;    // minimum and maximum besides the current value
        bool ring = false;        // wrap at the capacity instead of stopping
    };
    enum class Stored { Dropped, Done, Ended };
    // Takes one ring entry of this buffer's channel while the recording runs. Ended when the
    // storing is over (the buffer is full without ring memory, or the next storage time lies
    // after the end); Dropped for an entry this buffer cannot take.
    Stored processLogger(const SampleBlockRecord &entry, const Storing &how);
    // Once the storing is over: gap points for the storage times before how.end that no block
    // reached (a channel that fell silent before the end), so that every channel's newest point
    // lies within one storage interval of the end. Nothing for a channel that never delivered.
    void fillUntilEnd(const Storing &how);
    // Before the trigger: keeps the entry's samples in the pre-trigger ring. Entries of another
    // data type or sampling period than the buffer's are dropped.
    void collectPretrigger(const SampleBlockRecord &entry);
    // At the trigger ts: turns the pre-trigger ring into the points before (and, for samples
    // that arrived before the trigger was handled, after) it. Returns how far before ts the
    // recording reaches for this channel (µs, never negative).
    int64_t transferPretrigger(int64_t ts, int64_t referenceStart, int64_t pretriggerTime,
                               const Storing &how);
    // Points stored so far (the capacity once ring memory wrapped).
    int32_t loggedPoints() const { return wrapped ? capacity : writeIndex; }
    // Points not yet sent by the online feed.
    int32_t pendingPoints() const;
    // Puts the oldest point of a wrapped ring first.
    void unwrap();
    // n points from index from: with triplets interleaved (current, minimum, maximum), else the
    // current values, little-endian.
    void copyLogged(int32_t from, int32_t n, bool triplets, uint8_t *out) const;
    // n points from the read index on (wrapping): minima, then maxima, then current values,
    // little-endian.
    void copyOnline(int32_t n, uint8_t *out) const;

    // Minimum and maximum as every comparison here forms them: a NaN never wins.
    template<typename T> static T minOf(T a, T x) { return x < a ? x : a; }
    template<typename T> static T maxOf(T a, T x) { return a < x ? x : a; }

private:
    template<typename T> int processTyped(const SampleBlockRecord &entry, const Span &span);
    template<typename T> void appendPoint(T current, T minimum, T maximum);
    template<typename T> Stored loggerTyped(const SampleBlockRecord &entry, const Storing &how);
    template<typename T> int64_t transferTyped(int64_t ts, int64_t referenceStart,
                                               int64_t pretriggerTime, const Storing &how);
    template<typename T, typename View>
    bool storeSamples(const View &s, int64_t count, int64_t base, int64_t period,
                      const Storing &how);
    // Writes one point at the write index and moves on; false when the storing ended.
    template<typename T> bool storePoint(T current, T minimum, T maximum, const Storing &how);
    // Gap points for the storage times before ts, starting at the next storage time.
    template<typename T> void fillGap(int64_t ts, const Storing &how);
    bool storingOver(const Storing &how) const { return !how.ring && writeIndex >= capacity; }

    bool m_float;
    Points<int16_t> m_i16;
    Points<float> m_f32;
};

template<> inline int16_t RecorderChannelBuffer::gap<int16_t>() { return kGap16; }
template<> inline float RecorderChannelBuffer::gap<float>() { return gapFloat(); }
template<> inline RecorderChannelBuffer::Points<int16_t> &RecorderChannelBuffer::points<int16_t>() { return m_i16; }
template<> inline RecorderChannelBuffer::Points<float> &RecorderChannelBuffer::points<float>() { return m_f32; }
template<> inline const RecorderChannelBuffer::Points<int16_t> &RecorderChannelBuffer::points<int16_t>() const { return m_i16; }
template<> inline const RecorderChannelBuffer::Points<float> &RecorderChannelBuffer::points<float>() const { return m_f32; }
