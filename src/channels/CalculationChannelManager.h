#pragma once

#include <QObject>
#include <QUuid>

#include <cstdint>

class AbstractChannel;

// Formula engine of the calculated channels, as its input channels see it: the receiver of
// their blocks while they feed a formula. Compilation and evaluation come with the engine.
class CalculationChannelManager : public QObject
{
    Q_OBJECT
public:
    explicit CalculationChannelManager(QObject *parent = nullptr);
    ~CalculationChannelManager() override;

    // encoding 1: (average, minimum, maximum) triplets; anything else: single counts.
    virtual void onInputSamples(uint64_t timestamp, QUuid id, int encoding,
                                uint32_t samplingPeriod, const int16_t *samples, uint64_t count,
                                AbstractChannel *channel);
};
