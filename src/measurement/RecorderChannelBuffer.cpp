#include "measurement/RecorderChannelBuffer.h"

#include <cmath>

#include <QtEndian>

#include <algorithm>
#include <new>
#include <stdexcept>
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

// The held samples of a pre-trigger ring, oldest first: sample k starts k samples after the
// element oldest, wrapping at the ring's end (a triplet never straddles it: the ring holds
// whole triplets).
template<typename T>
struct RingView
{
    const T *ring;
    int64_t size;
    int64_t oldest;
    bool triplets;
    T word(int64_t k, int64_t part) const
    {
        int64_t i = oldest + (triplets ? 3 * k + part : k);
        if (i >= size)
            i -= size;
        return ring[i];
    }
    T cur(int64_t k) const { return word(k, 0); }
    T mn(int64_t k) const { return word(k, triplets ? 1 : 0); }
    T mx(int64_t k) const { return word(k, triplets ? 2 : 0); }
};

// Samples in an entry that the buffer's element type can take; 0 for any other entry.
template<typename T>
int64_t usableSamples(const SampleBlockRecord &entry)
{
    constexpr bool isFloatType = std::is_same<T, float>::value;
    const int32_t dt = entry.dataType;
    if ((isFloatType ? dt != 6 : (dt != 0 && dt != 1)) || entry.count <= 0)
        return 0;
    const bool triplets = dt == 1;
    const int64_t P = triplets ? entry.count / 3 : entry.count;
    const int64_t wordsNeeded = triplets ? 3 * P : (isFloatType ? 2 * P : P);
    if (P <= 0 || wordsNeeded > static_cast<int64_t>(entry.samples.size()))
        return 0;
    return P;
}

} // namespace

RecorderChannelBuffer::RecorderChannelBuffer(bool floatElements, int32_t cap)
    : m_float(floatElements)
{
    if (!allocate(cap, true, 0))
        throw std::bad_alloc();
}

RecorderChannelBuffer::RecorderChannelBuffer(bool floatElements)
    : m_float(floatElements)
{
}

uint64_t RecorderChannelBuffer::bytesFor(bool floatElements, int32_t cap, bool extremes,
                                         int32_t pretriggerCapacity)
{
    const uint64_t element = floatElements ? sizeof(float) : sizeof(int16_t);
    const uint64_t points = uint64_t(std::max<int32_t>(cap, 0)) + 1;
    return element * (points * (extremes ? 3 : 1) + uint64_t(std::max<int32_t>(pretriggerCapacity, 0)));
}

bool RecorderChannelBuffer::allocate(int32_t cap, bool extremes, int32_t pretriggerCapacity_)
{
    capacity = std::max<int32_t>(cap, 0);
    pretriggerCapacity = std::max<int32_t>(pretriggerCapacity_, 0);
    const size_t n = static_cast<size_t>(capacity) + 1;
    auto fill = [&](auto &pts) {
        using T = typename std::decay_t<decltype(pts.current)>::value_type;
        try {
            pts.current.assign(n, T(0));
            pts.minimum.assign(extremes ? n : 0, T(0));
            pts.maximum.assign(extremes ? n : 0, T(0));
            pts.pretrigger.assign(static_cast<size_t>(pretriggerCapacity), T(0));
            return true;
        } catch (const std::exception &) {
            // bad_alloc or a length beyond the vector's reach: no recording of this size.
            std::decay_t<decltype(pts)> none;
            std::swap(pts, none);
            return false;
        }
    };
    const bool ok = m_float ? fill(m_f32) : fill(m_i16);
    if (!ok) {
        capacity = 0;
        pretriggerCapacity = 0;
    }
    pretriggerActive = ok && pretriggerCapacity > 0;
    return ok;
}

int RecorderChannelBuffer::processStartStop(const SampleBlockRecord &entry, const Span &span)
{
    return m_float ? processTyped<float>(entry, span) : processTyped<int16_t>(entry, span);
}

int32_t RecorderChannelBuffer::storedValues() const
{
    auto count = [this](const auto &current, auto isGap) {
        int32_t values = 0;
        for (int32_t i = 0; i < storedCount && i < static_cast<int32_t>(current.size()); ++i)
            values += isGap(current[static_cast<size_t>(i)]) ? 0 : 1;
        return values;
    };
    if (m_float)
        return count(points<float>().current, [](float v) { return std::isnan(v); });
    return count(points<int16_t>().current, [](int16_t v) { return v == kGap16; });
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

// ---- data logger and online feed ------------------------------------------------------------

template<typename T>
bool RecorderChannelBuffer::storePoint(T current, T minimum, T maximum, const Storing &how)
{
    if (storingOver(how) || capacity <= 0)
        return false;
    Points<T> &pts = points<T>();
    pts.current[writeIndex] = current;
    if (how.extremes) {
        pts.minimum[writeIndex] = minimum;
        pts.maximum[writeIndex] = maximum;
    }
    if (++writeIndex >= capacity) {
        if (!how.ring)
            return false;
        wrapped = true;
        writeIndex = 0;
    }
    return true;
}

template<typename T>
void RecorderChannelBuffer::fillGap(int64_t ts, const Storing &how)
{
    const int64_t d = how.interval;
    const int64_t t = nextStorageTime;
    const int64_t last = std::min<int64_t>(ts - 1, how.end);
    if (d <= 0 || capacity <= 0 || t > last || storingOver(how))
        return;
    const int64_t wanted = (last - t) / d + 1;
    // With ring memory only the last lap of a long gap stays; without, the buffer ends it.
    const int64_t written = how.ring ? std::min<int64_t>(wanted, capacity)
                                     : std::min<int64_t>(wanted, capacity - writeIndex);
    Points<T> &pts = points<T>();
    const T g = gap<T>();
    int64_t i = how.ring ? (writeIndex + wanted - written) % capacity : writeIndex;
    for (int64_t n = 0; n < written; ++n) {
        pts.current[i] = g;
        if (how.extremes)
            pts.minimum[i] = pts.maximum[i] = g;
        if (++i >= capacity)
            i = 0;
    }
    if (how.ring) {
        if (writeIndex + wanted >= capacity)
            wrapped = true;
        writeIndex = static_cast<int32_t>((writeIndex + wanted) % capacity);
        nextStorageTime = t + wanted * d;
    } else {
        writeIndex += static_cast<int32_t>(written);
        nextStorageTime = t + written * d;
    }
}

template<typename T, typename View>
bool RecorderChannelBuffer::storeSamples(const View &s, int64_t count, int64_t base,
                                         int64_t period, const Storing &how)
{
    Points<T> &pts = points<T>();
    const int64_t d = how.interval;
    int64_t t = nextStorageTime;
    bool ended = false;
    for (int64_t k = 0; k < count && !ended; ++k) {
        if (storingOver(how) || t > how.end) {
            ended = true;
            break;
        }
        const int64_t lo = base + k * period;
        const int64_t hi = lo + period;
        if (t < lo || t >= hi) {
            if (how.extremes) {
                pts.runningMin = minOf(pts.runningMin, s.mn(k));
                pts.runningMax = maxOf(pts.runningMax, s.mx(k));
            }
            continue;
        }
        // One point per storage time in this sample's slot. The first closes the group of the
        // samples since the last storage time; the stored sample is its current value and
        // opens the next group (a triplet with its own extremes), so its value never widens
        // the extremes of the point that stores it.
        const T current = s.cur(k);
        bool first = true;
        do {
            const bool more = storePoint<T>(current, pts.runningMin, pts.runningMax, how);
            if (first && how.extremes) {
                if (k + 1 < count) {
                    // Triplets carry their own extremes: the one that closed a group opens the next.
                    const int64_t from = s.triplets ? k : k + 1;
                    pts.runningMin = s.mn(from);
                    pts.runningMax = s.mx(from);
                } else {
                    newGroup = true;
                }
            }
            first = false;
            t += d;
            if (!more)
                ended = true;
        } while (!ended && t < hi && t <= how.end);
    }
    nextStorageTime = t;
    return ended || storingOver(how) || t > how.end;
}

RecorderChannelBuffer::Stored RecorderChannelBuffer::processLogger(const SampleBlockRecord &entry,
                                                                   const Storing &how)
{
    return m_float ? loggerTyped<float>(entry, how) : loggerTyped<int16_t>(entry, how);
}

template<typename T>
RecorderChannelBuffer::Stored RecorderChannelBuffer::loggerTyped(const SampleBlockRecord &entry,
                                                                 const Storing &how)
{
    const int64_t P = usableSamples<T>(entry);
    // Without a period no storage time lies in any slot: such a block cannot be placed.
    if (P == 0 || entry.samplingPeriod <= 0 || how.interval <= 0)
        return Stored::Dropped;
    const int64_t p = entry.samplingPeriod;
    const int64_t ts = static_cast<int64_t>(entry.timestamp);
    if (firstBlock) {
        firstBlock = false;
        if (nextStorageTime < ts) {
            // Gap points up to the block; the storage times stay on the recording's grid, so a
            // channel that starts late stores the samples of the times its points are dated
            // by, as every other channel does. Only a time the gap could not reach moves.
            fillGap<T>(ts, how);
            if (writeIndex != 0 && nextStorageTime < ts && ts <= how.end)
                nextStorageTime = ts;
        }
    } else if (nextStorageTime < ts) {
        // A gap in the block stream, or a channel that delivered nothing before the trigger:
        // bridged as before the first block, so the channel keeps storing. A storage time in
        // the hole a late block boundary leaves (less than a sample) moves to the block.
        if (ts - nextStorageTime >= p)
            fillGap<T>(ts, how);
        // Only while storing: a block after the end stores nothing, and a storage time moved
        // past the points would date a ring's kept lap by a time none of them has.
        if (!storingOver(how) && nextStorageTime < ts && ts <= how.end)
            nextStorageTime = ts;
    }
    const SampleView<T> s{entry.samples.data(), entry.dataType == 1};
    Points<T> &pts = points<T>();
    if (how.extremes && newGroup) {
        newGroup = false;
        pts.runningMin = s.mn(0);
        pts.runningMax = s.mx(0);
    }
    return storeSamples<T>(s, P, ts, p, how) ? Stored::Ended : Stored::Done;
}

void RecorderChannelBuffer::fillUntilEnd(const Storing &how)
{
    if (firstBlock || how.end == INT64_MAX)
        return;
    if (m_float)
        fillGap<float>(how.end, how);
    else
        fillGap<int16_t>(how.end, how);
}

void RecorderChannelBuffer::collectPretrigger(const SampleBlockRecord &entry)
{
    if (!pretriggerActive || pretriggerCapacity <= 0 || entry.dataType != dataType
        || entry.samplingPeriod <= 0 || uint64_t(entry.samplingPeriod) != samplingPeriod)
        return;
    auto collect = [&](auto &pts, int64_t P) {
        using T = typename std::decay_t<decltype(pts.pretrigger)>::value_type;
        if (P == 0)
            return;
        const int64_t elements = dataType == 1 ? 3 * P : P;
        const auto *src = reinterpret_cast<const uint8_t *>(entry.samples.data());
        const int64_t size = pretriggerCapacity;
        // Only the newest lap matters when a block is longer than the ring.
        int64_t skip = std::max<int64_t>(0, elements - size);
        if (skip > 0) {
            pretriggerIndex = static_cast<int32_t>((pretriggerIndex + skip) % size);
            pretriggerFull = true;
        }
        for (int64_t done = skip; done < elements;) {
            const int64_t run = std::min<int64_t>(elements - done, size - pretriggerIndex);
            std::memcpy(pts.pretrigger.data() + pretriggerIndex, src + done * int64_t(sizeof(T)),
                        size_t(run) * sizeof(T));
            done += run;
            pretriggerIndex += static_cast<int32_t>(run);
            if (pretriggerIndex >= size) {
                pretriggerIndex = 0;
                pretriggerFull = true;
            }
        }
        pretriggerEnd = entry.timestamp + uint64_t(entry.samplingPeriod) * uint64_t(P);
    };
    if (m_float)
        collect(m_f32, usableSamples<float>(entry));
    else
        collect(m_i16, usableSamples<int16_t>(entry));
}

int64_t RecorderChannelBuffer::transferPretrigger(int64_t ts, int64_t referenceStart,
                                                  int64_t pretriggerTime, const Storing &how)
{
    return m_float ? transferTyped<float>(ts, referenceStart, pretriggerTime, how)
                   : transferTyped<int16_t>(ts, referenceStart, pretriggerTime, how);
}

template<typename T>
int64_t RecorderChannelBuffer::transferTyped(int64_t ts, int64_t referenceStart,
                                             int64_t pretriggerTime, const Storing &how)
{
    Points<T> &pts = points<T>();
    const int64_t d = how.interval;
    const int64_t period = static_cast<int64_t>(samplingPeriod);
    const bool triplets = dataType == 1;
    const int64_t most = d > 0 ? pretriggerTime / d : 0;
    if (triplets)
        pretriggerIndex -= pretriggerIndex % 3;
    int64_t held = 0;   // elements
    int64_t oldest = 0; // element index
    int64_t points = 0;
    int64_t span = 0;
    if (!pretriggerFull) {
        held = pretriggerIndex;
        points = referenceStart >= ts || d <= 0 ? 0 : std::min(most, (ts - referenceStart) / d);
        // The ring holds more than the pre-trigger (what other channels deliver ahead).
        span = std::min(ts - referenceStart, pretriggerTime);
    } else {
        held = pretriggerCapacity;
        oldest = pretriggerIndex;
        const int64_t reach = d > 0 ? held * period / d : 0;
        points = std::min(most, triplets ? reach / 3 : reach);
        span = pretriggerTime;
    }
    const int64_t L = int64_t(pretriggerEnd) - (triplets ? held * period / 3 : held * period);
    const int64_t samples = triplets ? held / 3 : held;
    points = std::min<int64_t>(points, capacity);
    int64_t skip = 0;
    writeIndex = 0;
    // Gap points from nextStorageTime on, count of them at most.
    auto gapPoints = [&](int64_t count) {
        const int64_t gaps = std::min<int64_t>(count, capacity);
        const T g = gap<T>();
        for (int64_t i = 0; i < gaps; ++i) {
            pts.current[i] = g;
            if (how.extremes)
                pts.minimum[i] = pts.maximum[i] = g;
        }
        nextStorageTime += gaps * d;
        writeIndex = static_cast<int32_t>(gaps);
        if (writeIndex >= capacity && how.ring) {
            wrapped = true;
            writeIndex = 0;
        }
    };
    if (points <= 0) {
        nextStorageTime = ts;
        // Samples that arrived before the trigger was handled still give the points from ts
        // on; older ones do not reach into the first point.
        if (period > 0 && ts > L)
            skip = std::min<int64_t>(samples, (ts - L) / period);
        else if (period > 0 && d > 0 && samples > 0 && ts < L)
            // A channel that ran further ahead than its ring holds: the points before its oldest
            // held sample are gaps, its samples follow.
            gapPoints((L - ts + d - 1) / d);
    } else {
        nextStorageTime = ts - points * d;
        // The first points lie before the oldest held sample.
        if (nextStorageTime < L)
            gapPoints((L - nextStorageTime) / d + 1);
        else if (period > 0)
            // The ring holds more than the pre-trigger (the lead other channels may run
            // ahead): nothing before the recording's first point belongs to any point, so the
            // first point's group opens with the sample that it stores.
            skip = std::min<int64_t>(samples, (nextStorageTime - L) / period);
    }
    if (samples - skip > 0 && period > 0) {
        const RingView<T> view{pts.pretrigger.data(), int64_t(pts.pretrigger.size()),
                               (oldest + (triplets ? 3 * skip : skip)) % std::max<int64_t>(held, 1),
                               triplets};
        if (how.extremes) {
            pts.runningMin = view.mn(0);
            pts.runningMax = view.mx(0);
            newGroup = false;
        }
        storeSamples<T>(view, samples - skip, L + skip * period, period, how);
    }
    firstBlock = false;
    pretriggerActive = false;
    // The ring has served; its memory goes back.
    std::vector<T>().swap(pts.pretrigger);
    return std::max<int64_t>(span, 0);
}

int32_t RecorderChannelBuffer::pendingPoints() const
{
    return writeIndex >= readIndex ? writeIndex - readIndex : capacity - readIndex + writeIndex;
}

void RecorderChannelBuffer::unwrap()
{
    if (!wrapped || writeIndex == 0)
        return;
    auto rotate = [this](auto &pts) {
        for (auto *v : {&pts.current, &pts.minimum, &pts.maximum}) {
            if (v->size() > size_t(capacity))
                std::rotate(v->begin(), v->begin() + writeIndex, v->begin() + capacity);
        }
    };
    if (m_float)
        rotate(m_f32);
    else
        rotate(m_i16);
    writeIndex = 0;
}

namespace {
template<typename T>
void copyLittleEndian(const T *from, int32_t n, uint8_t *out)
{
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    for (int32_t i = 0; i < n; ++i) {
        const T v = qToLittleEndian(from[i]);
        std::memcpy(out + sizeof(T) * size_t(i), &v, sizeof v);
    }
#else
    std::memcpy(out, from, sizeof(T) * size_t(n));
#endif
}
} // namespace

void RecorderChannelBuffer::copyLogged(int32_t from, int32_t n, bool triplets, uint8_t *out) const
{
    if (triplets) {
        interleave(from, n, out);
        return;
    }
    if (m_float)
        copyLittleEndian(m_f32.current.data() + from, n, out);
    else
        copyLittleEndian(m_i16.current.data() + from, n, out);
}

void RecorderChannelBuffer::copyOnline(int32_t n, uint8_t *out) const
{
    auto copy = [&](const auto &pts) {
        using T = typename std::decay_t<decltype(pts.current)>::value_type;
        const int32_t first = std::min(n, capacity - readIndex);
        for (const auto *v : {&pts.minimum, &pts.maximum, &pts.current}) {
            copyLittleEndian(v->data() + readIndex, first, out);
            copyLittleEndian(v->data(), n - first, out + sizeof(T) * size_t(first));
            out += sizeof(T) * size_t(n);
        }
    };
    if (m_float)
        copy(m_f32);
    else
        copy(m_i16);
}
