#pragma once

#include <QUuid>

#include <cstdint>
#include <vector>

// One entry of the recorder's sample ring: a copy of one channel block as the channel handed it
// over. Single-precision samples are kept bit for bit as two 16-bit words each.
struct SampleBlockRecord
{
    uint64_t timestamp = 0;      // first sample, monotonic raw clock, µs
    QUuid channelId;
    int32_t dataType = 0;        // 0 int16 samples, 1 int16 triplets, 6 single precision
    int32_t formatType = 0;      // 0 CAN sensor, 4 calculated, 6 analog INA, 7 analog AUX
    int32_t samplingPeriod = 0;  // µs between samples (between triplets for data type 1)
    std::vector<int16_t> samples;
    int32_t count = 0;           // samples; int16 words for data type 1
};
