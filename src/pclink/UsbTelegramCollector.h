#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Cuts the telegrams (u16 code, u16 payload length, payload) out of what the USB bulk OUT
// endpoint delivers, read by read: a telegram may span several reads, and one read may hold
// several telegrams, each delivered on its own. A telegram larger than the storage is dropped
// whole (its bytes are skipped as they come) and collection starts afresh after it.
//
// Used by the driver's bulk-sink thread only.
class UsbTelegramCollector
{
public:
    static constexpr int kCapacity = 65524; // payload at most 65520 bytes
    static constexpr int kReadSize = 4088;

    using Deliver = std::function<void(std::uint16_t count, const char *bytes)>;

    UsbTelegramCollector();

    // Back to waiting for a header; what was collected is dropped.
    void reset();
    // How many bytes the next read should ask for: never beyond the telegram being collected.
    int nextReadSize() const;
    // The bytes of one read; deliver runs for every telegram they complete (the bytes are valid
    // during the call).
    void feed(const char *data, int count, const Deliver &deliver);

    bool idle() const { return m_fill == 0 && m_skip == 0; }

private:
    std::vector<char> m_storage;
    int m_fill = 0;
    int m_expected = 0;
    int m_skip = 0; // bytes still to drop of an oversized telegram
};
