#pragma once

#include <QObject>

#include <cstdint>
#include <vector>

namespace util {

// Display filter of a channel: moving average over a ring of 4n+1 samples, n being the depth.
// The mean is always taken over the whole ring, so a new filter rises from zero over its first
// 4n+1 samples. No lock: its users run on the GUI thread.
class ValueFilter : public QObject
{
    Q_OBJECT
public:
    // The ring index is 8 bits wide, so at most 253 slots: depths are clamped to 0..kMaxDepth.
    static constexpr int32_t kMaxDepth = 63;

    explicit ValueFilter(int32_t n, QObject *parent = nullptr);
    ~ValueFilter() override;

    // Stores the sample and replaces it by the mean of the ring. Allocates nothing.
    void filter(double &value);
    // New depth; every slot takes the former slot-0 value, so the output continues from there.
    void setSize(int32_t n);

    int32_t depth() const { return m_depth; }
    std::size_t slotCount() const { return m_ring.size(); }
    uint8_t index() const { return m_index; }

private:
    static int32_t clampDepth(int32_t n);

    int32_t m_depth;
    std::vector<double> m_ring;
    uint8_t m_index = 0;
};

} // namespace util
