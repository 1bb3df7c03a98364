#pragma once

#include <QString>

#include <cbor.h>

#include <cstdint>
#include <memory>
#include <vector>

class AbstractChannel;
namespace managers {
class ChannelsManager;
}
namespace wrapper {
class Map;
}

// What a measurement's channel block and the online header say about one channel, copied
// from the channel in one go so that the tree can be built away from the channel's thread.
struct MeasurementChannelDescription
{
    QString colour;
    QString unit;
    QString description;
    QString name;
    int64_t decimalPlaces = 0;
    int64_t quantity = 0;
    int64_t unitType = 0;
    int64_t currentUnitType = 0;
    int32_t formatType = 0;
    double fullScale = 0.0;
    double samplingPeriod = 0.0;
    double offset = 0.0;
    double minRange = 0.0;
    double maxRange = 0.0;

    static MeasurementChannelDescription of(const AbstractChannel &channel);
    // The active channels in list order, read on the channel list's own thread (the caller
    // waits when it runs elsewhere).
    static std::vector<MeasurementChannelDescription> activeChannels(managers::ChannelsManager *channels);

    // The map the channel blocks and the online header share, written through encoder;
    // hardware version and sampling period are the caller's own.
    CborError encode(CborEncoder *encoder, const char *hwVersion, double period) const;
    // The same map as a tree, for the online header's additions.
    std::shared_ptr<wrapper::Map> toMap(const char *hwVersion, double period) const;
};
