#pragma once

#include "inputs/CalcChannelMetaData.h"

#include <QObject>
#include <QUuid>

#include <cstdint>

class AbstractChannel;

// Formula engine of the calculated channels (index 0 is CALC-1, index 1 CALC-2), as the
// channels and the sensor detection see it: the receiver of the input channels' blocks while
// they feed a formula, and the keeper of each calculated channel's configuration. Compilation
// and evaluation come with the engine; until then the configuration is only kept.
//
// GUI thread only.
class CalculationChannelManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int ChannelCount = 2;

    explicit CalculationChannelManager(QObject *parent = nullptr);
    ~CalculationChannelManager() override;

    // encoding 1: (average, minimum, maximum) triplets; anything else: single counts.
    virtual void onInputSamples(uint64_t timestamp, QUuid id, int encoding,
                                uint32_t samplingPeriod, const int16_t *samples, uint64_t count,
                                AbstractChannel *channel);
    // Restarts the time grids of the configured channels.
    void resetTime();
    // The channel takes no blocks (set by setChannelInErr).
    bool isChannelInErr(int channelIndex) const;

public slots:
    void addExpression(int channelIndex, CalcChannelMetaData item);
    void removeChannel(int channelIndex);
    void restartChannel(int channelIndex, CalcChannelMetaData item);
    void setChannelInErr(QUuid id);

signals:
    // The engine refused the channel's configuration; the sensor detection marks it in error.
    void calculationChannelRefused(QUuid id);

private:
    struct Slot
    {
        CalcChannelMetaData config;
        bool inErr = false;
    };
    Slot m_channels[ChannelCount];
};
