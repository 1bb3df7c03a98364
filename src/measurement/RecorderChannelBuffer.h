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

    bool isFloat() const { return m_float; }
    template<typename T> Points<T> &points();
    template<typename T> const Points<T> &points() const;

    int32_t channelPosition = 0;
    uint64_t samplingPeriod = 0;
    int32_t capacity = 0;
    int32_t storedCount = 0;
    int32_t compressionLevel = 0;
    int64_t nextStorageTime = 0;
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

    // Pairwise merge of the stored points (one linear pass), exposed for tests of its rule.
    void mergePoints();

    // Minimum and maximum as every comparison here forms them: a NaN never wins.
    template<typename T> static T minOf(T a, T x) { return x < a ? x : a; }
    template<typename T> static T maxOf(T a, T x) { return a < x ? x : a; }

private:
    template<typename T> int processTyped(const SampleBlockRecord &entry, const Span &span);
    template<typename T> void appendPoint(T current, T minimum, T maximum);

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
