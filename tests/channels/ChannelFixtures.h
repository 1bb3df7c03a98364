/*
 * Makes channels from nothing but a SensorDevice and a small JSON configuration, and feeds them
 * raw counts. makeChannel() picks the sensor's factory function from the template argument, so a
 * test names only the channel class it wants.
 */
#pragma once

#include "channels/AbstractChannel.h"
#include "channels/ChannelAnalog.h"
#include "channels/ChannelAnalogAux.h"
#include "channels/ChannelCalculation.h"
#include "channels/ChannelVelmor.h"
#include "channels/SensorDevice.h"

#include <QJsonArray>
#include <QJsonObject>

// Channels built directly on a sensor, without the detection, for the list and model tests.
namespace fixtures {

inline QJsonObject channelConfig(const QString &quantity, double min, double max)
{
    return QJsonObject{{"quantity", quantity},
                       {"minValue", min},
                       {"maxValue", max},
                       {"fullScale", max},
                       {"minSamplingPeriod", 1000},
                       {"config", QJsonArray{1000, 0, 0}}};
}

template <typename Channel>
Channel *makeChannel(SensorDevice *sensor, const QString &name, bool active = true,
                     double min = 0, double max = 100)
{
    // The next free index is the current count. The configuration has to be stored under it before
    // the channel is created with that same index.
    const int index = sensor->channelCount();
    sensor->setChannelConfig(index, channelConfig(QStringLiteral("pressure"), min, max));
    Channel *c = nullptr;
    // Decided at compile time, so only the factory whose return type fits is instantiated. A class
    // not named here falls through to the analog one.
    if constexpr (std::is_same_v<Channel, ChannelVelmor>)
        c = sensor->createChannelVelmor(index);
    else if constexpr (std::is_same_v<Channel, ChannelAnalogAux>)
        c = sensor->createChannelAnalogAux(index);
    else if constexpr (std::is_same_v<Channel, ChannelCalculation>)
        c = sensor->createChannelCalculation(index);
    else
        c = sensor->createChannelAnalog(index);
    c->setName(name);
    c->setIoEnabled(active);
    return c;
}

// Feeds one block of counts to a CAN channel (counts are taken as they are).
inline void feedCounts(AbstractChannel *c, std::initializer_list<int16_t> counts)
{
    // The elements of an initializer_list are const, while the channel takes a plain void pointer,
    // hence the copy. The length is in bytes: {10, 20, 30} gives 6. It has to fit 16 bits, so one
    // block holds at most 32767 counts.
    std::vector<int16_t> v(counts);
    c->processSampleBlock(1000, 1000, 0, static_cast<uint16_t>(2 * v.size()), v.data());
}

} // namespace fixtures
