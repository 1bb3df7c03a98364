#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <cstdint>

// Q30 fixed-point path shared by the INA and AUX channels: quadratic calibration of an input
// value, clamp to the input range widened by 10 %, and linear mapping onto the count scale.
// 32-bit wrap-around steps are done in unsigned arithmetic.
struct AnalogScaling
{
    int32_t inputMin = 0;
    int32_t inputMax = 0;
    int32_t clampLow = 0;
    int32_t clampHigh = 0;
    uint32_t gain = 0;
    int32_t conditioning0 = 0;
    int32_t conditioning1 = 0;
    int32_t conditioning2 = 0;

    static constexpr int64_t kQ30 = int64_t(1) << 30;

    static int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

    // A 32-bit value of a channel description; anything not representable reads as 0.
    static int32_t jsonInt(const QJsonValue &v)
    {
        const double d = v.toDouble(0.0);
        if (!std::isfinite(d) || d > 2147483647.0 || d < -2147483648.0)
            return 0;
        return static_cast<int32_t>(d);
    }

    void setConditioning(int32_t c0, int32_t c1, int32_t c2)
    {
        conditioning0 = c0;
        conditioning1 = c1;
        conditioning2 = c2;
    }

    // The calibration coefficients of a channel description.
    void loadConditioning(const QJsonObject &config)
    {
        setConditioning(jsonInt(config.value(QLatin1String("conditioning0"))),
                        jsonInt(config.value(QLatin1String("conditioning1"))),
                        jsonInt(config.value(QLatin1String("conditioning2"))));
    }

    // Input range in units of which `unitsPerQ30` make one Q30 unit.
    void setRange(int64_t min, int64_t max, int64_t unitsPerQ30)
    {
        inputMin = wrap32(min * kQ30 / unitsPerQ30);
        inputMax = wrap32(max * kQ30 / unitsPerQ30);
        const int32_t span = wrap32(int64_t(uint32_t(inputMax)) - int64_t(uint32_t(inputMin)));
        const int64_t margin = int64_t(span) * 429496730 / (int64_t(1) << 32);
        clampLow = wrap32(int64_t(inputMin) - margin);
        clampHigh = wrap32(int64_t(inputMax) + margin);
        gain = span == 0 ? 0u
                         : static_cast<uint32_t>((int64_t(40000) << 32) / int64_t(span));
    }

    // Calibrated and clamped input value of w (Q30).
    int32_t calibrate(int32_t w) const
    {
        const int64_t t0 = int64_t(w) * conditioning0 / kQ30;
        const int64_t t1 = int64_t(w) * t0 / kQ30;
        const int64_t t2 = int64_t(w) * conditioning1 / kQ30;
        // Arithmetic shift rounds toward minus infinity, as the calibration expects.
        const int64_t quad = (t1 * 60397978) >> 24;
        int32_t y = static_cast<int32_t>(uint32_t(conditioning2) + uint32_t(t2) + uint32_t(quad));
        if (y > clampHigh)
            y = clampHigh;
        if (y < clampLow)
            y = clampLow;
        return y;
    }

    // Count of a calibrated input value on the -20000 ... +20000 scale.
    int16_t count(int32_t y) const
    {
        const int32_t offset = static_cast<int32_t>(uint32_t(y) - uint32_t(inputMin));
        const int64_t scaled = int64_t(offset) * int64_t(gain) - (int64_t(20000) << 32);
        return static_cast<int16_t>(scaled >> 32);
    }

    // Average input of a block in the description's input units.
    static int32_t averageInput(int64_t inputSum, uint32_t n)
    {
        // 128 bits: a long block of large inputs would overflow the product in 64.
        const __int128 total = static_cast<__int128>(inputSum) * 3600000;
        return static_cast<int32_t>(static_cast<int64_t>((total / n) / kQ30));
    }
};
