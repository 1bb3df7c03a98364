#include "measurement/RecorderChannelBuffer.h"

#include <QtEndian>

#include <algorithm>
#include <type_traits>

namespace {

// The samples of one ring entry as current value, minimum and maximum per position.
template<typename T>
struct SampleView;

template<>
struct SampleView<int16_t>
{
    const int16_t *w;
    bool triplets;
    int16_t cur(int64_t k) const { return triplets ? w[3 * k] : w[k]; }
    int16_t mn(int64_t k) const { return triplets ? w[3 * k + 1] : w[k]; }
    int16_t mx(int64_t k) const { return triplets ? w[3 * k + 2] : w[k]; }
};

template<>
struct SampleView<float>
{
    const int16_t *w;
    bool triplets; // never: calculated channels deliver single values
    float at(int64_t k) const
    {
        float f;
        std::memcpy(&f, w + 2 * k, sizeof f);
        return f;
    }
    float cur(int64_t k) const { return at(k); }
    float mn(int64_t k) const { return at(k); }
    float mx(int64_t k) const { return at(k); }
};

} // namespace

RecorderChannelBuffer::RecorderChannelBuffer(bool floatElements, int32_t cap)
    : capacity(std::max<int32_t>(cap, 0))
    , m_float(floatElements)
{
    const size_t n = static_cast<size_t>(capacity) + 1;
    if (m_float) {
        m_f32.current.assign(n, 0.0f);
        m_f32.minimum.assign(n, 0.0f);
        m_f32.maximum.assign(n, 0.0f);
    } else {
        m_i16.current.assign(n, 0);
        m_i16.minimum.assign(n, 0);
        m_i16.maximum.assign(n, 0);
    }
}

int RecorderChannelBuffer::processStartStop(const SampleBlockRecord &entry, const Span &span)
{
    return m_float ? processTyped<float>(entry, span) : processTyped<int16_t>(entry, span);
}

template<typename T>
void RecorderChannelBuffer::appendPoint(T current, T minimum, T maximum)
{
    // The merge rule keeps a block within the capacity; this only guards the arrays.
    if (storedCount >= capacity)
        return;
    Points<T> &p = points<T>();
    p.current[storedCount] = current;
    p.minimum[storedCount] = minimum;
    p.maximum[storedCount] = maximum;
    ++storedCount;
}

template<typename T>
int RecorderChannelBuffer::processTyped(const SampleBlockRecord &entry, const Span &span)
{
    constexpr bool isFloatType = std::is_same<T, float>::value;
    const int32_t dt = entry.dataType;
    if (isFloatType ? dt != 6 : (dt != 0 && dt != 1))
        return -1;
    if (entry.count <= 0)
        return -1;
    const bool triplets = dt == 1;
    const int64_t words = static_cast<int64_t>(entry.samples.size());
    const int64_t P = triplets ? entry.count / 3 : entry.count;
    const int64_t wordsNeeded = triplets ? 3 * P : (isFloatType ? 2 * P : P);
    if (P <= 0 || wordsNeeded > words)
        return -1;
    const SampleView<T> s{entry.samples.data(), triplets};
    Points<T> &pts = points<T>();
    const uint64_t p = entry.samplingPeriod > 0 ? static_cast<uint64_t>(entry.samplingPeriod) : 0;
    const uint64_t ts = entry.timestamp;

    int64_t skip = 0;
    if (firstBlock) {
        if (ts > span.start) {
            uint64_t g = p != 0 ? (ts - span.start + p / 2) / p : 0;
            // A gap cannot be longer than the buffer.
            g = std::min<uint64_t>(g, static_cast<uint64_t>(capacity));
            for (uint64_t i = 0; i < g; ++i) {
                pts.current[i] = pts.minimum[i] = pts.maximum[i] = gap<T>();
            }
            storedCount = static_cast<int32_t>(g);
        } else if (ts < span.start) {
            if (p == 0)
                return -1;
            const uint64_t k = std::max<uint64_t>(1, (span.start - ts + p - 1) / p);
            if (k >= static_cast<uint64_t>(P))
                return -1; // wholly before the start: the next block is the first again
            skip = static_cast<int64_t>(k);
        }
        firstBlock = false;
    }
    if (span.end < ts)
        return -1;
    int64_t f = P;
    if (!span.recording)
        f = p != 0 ? std::min<int64_t>(P, static_cast<int64_t>((span.end - ts + p / 2) / p)) : 0;
    if (newGroup) {
        newGroup = false;
        pts.runningMin = s.mn(skip);
        pts.runningMax = s.mx(skip);
    }
    if (f <= skip)
        return -1;

    auto fold = [&](int64_t from, int64_t to) { // inclusive
        for (int64_t k = from; k <= to; ++k) {
            pts.runningMin = minOf(pts.runningMin, s.mn(k));
            pts.runningMax = maxOf(pts.runningMax, s.mx(k));
        }
    };

    int merged = -1;
    if (static_cast<int64_t>(storedCount) + ((pendingCount + f) >> compressionLevel) > capacity) {
        const int32_t stored = storedCount;
        const int32_t oldLevel = compressionLevel;
        const T jMin = pts.minimum[std::max(stored - 1, 0)];
        const T jMax = pts.maximum[std::max(stored - 1, 0)];
        mergePoints();
        ++compressionLevel;
        if (stored % 2 == 1) {
            // The odd last point joins the open group with the weight of its samples.
            if (pendingCount == 0) {
                pts.runningMin = jMin;
                pts.runningMax = jMax;
            } else {
                pts.runningMin = minOf(pts.runningMin, jMin);
                pts.runningMax = maxOf(pts.runningMax, jMax);
            }
            pendingCount += int32_t(1) << oldLevel;
        } else if (pendingCount == 0) {
            pts.runningMin = s.mn(skip);
            pts.runningMax = s.mx(skip);
        }
        newGroup = false;
        merged = compressionLevel;
    }

    const int64_t G = int64_t(1) << compressionLevel;
    if (pendingCount + (f - skip) < G) {
        fold(skip, f - 1);
        pts.last = s.cur(f - 1);
        pendingCount += static_cast<int32_t>(f - skip);
        newGroup = false;
        return merged;
    }
    int64_t c = std::max<int64_t>(skip, G - pendingCount - 1 + skip);
    int64_t prev = skip;
    int64_t lastClose = -1;
    while (c < f) {
        fold(prev, c);
        appendPoint(s.cur(c), pts.runningMin, pts.runningMax);
        if (c + 1 < f) {
            // Triplets carry their own extremes: the one that closed a group opens the next.
            const int64_t from = triplets ? c : c + 1;
            pts.runningMin = s.mn(from);
            pts.runningMax = s.mx(from);
        } else {
            newGroup = true;
        }
        prev = c + 1;
        lastClose = c;
        c += G;
    }
    pendingCount = static_cast<int32_t>(f - (lastClose + 1));
    if (pendingCount == 0)
        return merged;
    fold(prev, f - 1);
    pts.last = s.cur(f - 1);
    newGroup = false;
    return merged;
}

void RecorderChannelBuffer::mergePoints()
{
    auto mergeTyped = [this](auto &pts) {
        const int32_t s = storedCount;
        for (int32_t j = 0; j < s / 2; ++j) {
            pts.current[j] = pts.current[2 * j + 1];
            pts.minimum[j] = minOf(pts.minimum[2 * j], pts.minimum[2 * j + 1]);
            pts.maximum[j] = maxOf(pts.maximum[2 * j], pts.maximum[2 * j + 1]);
        }
        storedCount = s / 2;
    };
    if (m_float)
        mergeTyped(m_f32);
    else
        mergeTyped(m_i16);
}

void RecorderChannelBuffer::closeOpenGroup()
{
    if (pendingCount == 0)
        return;
    auto close = [this](auto &pts) {
        pts.current[storedCount] = pts.last;
        pts.minimum[storedCount] = pts.runningMin;
        pts.maximum[storedCount] = pts.runningMax;
    };
    if (m_float)
        close(m_f32);
    else
        close(m_i16);
    ++storedCount;
    pendingCount = 0;
}

namespace {
// (current, minimum, maximum) of each point, little-endian, from three arrays.
template<typename T>
void interleaveTriplets(const T *c, const T *mn, const T *mx, int32_t count, uint8_t *out)
{
    for (int32_t i = 0; i < count; ++i) {
        T t[3] = {c[i], mn[i], mx[i]};
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        for (T &v : t)
            v = qToLittleEndian(v);
#endif
        std::memcpy(out + sizeof t * size_t(i), t, sizeof t);
    }
}
} // namespace

void RecorderChannelBuffer::interleave(int32_t from, int32_t count, uint8_t *out) const
{
    if (m_float)
        interleaveTriplets(m_f32.current.data() + from, m_f32.minimum.data() + from,
                           m_f32.maximum.data() + from, count, out);
    else
        interleaveTriplets(m_i16.current.data() + from, m_i16.minimum.data() + from,
                           m_i16.maximum.data() + from, count, out);
}
