#pragma once

#include "channels/AbstractChannel.h"

// An input channel for the formula engine's tests: identity, sink and feed flag only.
class CalcTestChannel : public AbstractChannel
{
public:
    CalcTestChannel()
        : AbstractChannel(nullptr, 0, FORMAT_ANALOG, DATA_SINGLE_COUNTS, false, nullptr)
    {
    }
    void processSampleBlock(uint64_t, uint32_t, uint16_t, uint16_t, void *) override {}
    void armTrigger(int, float) override {}
    void resetMinMax() override {}
    void setZero() override {}
    void setInputRange(int32_t, int32_t, int32_t) override {}

    QUuid id() const { return uuid(); }
    AbstractChannel *channel() { return this; }
    bool sinkSet() const { return calcSink() != nullptr; }
    bool feedEnabled() const { return m_calcFeed; }
};
