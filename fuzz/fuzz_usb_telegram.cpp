// The USB link's telegram collection against a plain reading of the same stream: the first
// input byte sets how the stream is cut into reads, the rest is what the PC sends. Every
// telegram that fits the storage must come out once, whole and in order, whatever the cuts;
// one that does not fit is dropped whole.
#include "WorkBound.h"

#include "pclink/UsbTelegramCollector.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const workbound::Input work({"usb_telegram", 0, workbound::kMaxCpuSeconds});
    if (size < 1)
        return 0;
    const int step = 1 + data[0] * 17;
    const char *stream = reinterpret_cast<const char *>(data + 1);
    const int length = int(size - 1);

    std::vector<std::vector<char>> expected;
    for (int at = 0; at + 4 <= length;) {
        const int telegram = (std::uint8_t(stream[at + 2]) | std::uint8_t(stream[at + 3]) << 8) + 4;
        if (telegram <= UsbTelegramCollector::kCapacity && at + telegram <= length)
            expected.emplace_back(stream + at, stream + at + telegram);
        at += telegram;
    }

    UsbTelegramCollector collector;
    std::size_t got = 0;
    for (int at = 0; at < length;) {
        int read = collector.nextReadSize();
        if (read > step)
            read = step;
        if (read > length - at)
            read = length - at;
        collector.feed(stream + at, read, [&](std::uint16_t count, const char *bytes) {
            if (got >= expected.size() || expected[got] != std::vector<char>(bytes, bytes + count))
                std::abort();
            ++got;
        });
        at += read;
    }
    if (got != expected.size())
        std::abort();
    return 0;
}
