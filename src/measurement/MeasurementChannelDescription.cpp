#include "measurement/MeasurementChannelDescription.h"

#include "Util/Cbor/Map.h"
#include "Util/Common/OwnerThread.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"
#include "measurement/CborNodes.h"

using namespace cbornodes;

MeasurementChannelDescription MeasurementChannelDescription::of(const AbstractChannel &c)
{
    MeasurementChannelDescription d;
    d.colour = c.colour();
    d.unit = c.unitName();
    d.description = c.description();
    d.name = c.name();
    d.decimalPlaces = c.decimalPlaces();
    d.quantity = c.quantity();
    d.unitType = c.defaultUnitType();
    d.currentUnitType = c.currentUnitType();
    d.formatType = c.formatType();
    d.fullScale = c.fullScale();
    d.samplingPeriod = double(c.samplingPeriod());
    d.offset = c.zeroOffset();
    d.minRange = c.rangeMin();
    d.maxRange = c.rangeMax();
    return d;
}

std::vector<MeasurementChannelDescription>
MeasurementChannelDescription::activeChannels(managers::ChannelsManager *channels)
{
    if (!channels)
        return {};
    return util::callOnOwnerThread(channels, [channels] {
        std::vector<MeasurementChannelDescription> out;
        const int count = channels->activeChannelCount();
        for (int i = 0; i < count; ++i) {
            if (const AbstractChannel *c = channels->activeChannelAt(i))
                out.push_back(of(*c));
        }
        return out;
    });
}

std::shared_ptr<wrapper::Map> MeasurementChannelDescription::toMap(const char *hwVersion,
                                                                   double period) const
{
    auto map = std::make_shared<wrapper::Map>();
    map->add("active", boolNode(true));
    map->add("cloudDataActive", boolNode(false));
    map->add("cloudInterval", intNode(3600000));
    map->add("color", textNode(colour));
    map->add("currentUnitType", intNode(currentUnitType));
    map->add("customUnit", textNode(unit));
    map->add("decimalPlaces", intNode(decimalPlaces));
    map->add("description", textNode(description));
    map->add("descriptor", textNode(description));
    map->add("filterActive", boolNode(false));
    map->add("filterConstant", intNode(1));
    map->add("filterType", intNode(0));
    map->add("fullScale", doubleNode(fullScale));
    map->add("fwVersion", textNode("25.21.00"));
    map->add("hwVersion", textNode(hwVersion));
    map->add("maxRange", doubleNode(maxRange));
    map->add("minRange", doubleNode(minRange));
    map->add("module", intNode(0));
    map->add("name", textNode(name));
    map->add("offset", doubleNode(offset));
    map->add("quantity", intNode(quantity));
    map->add("samplingPeriod", doubleNode(period));
    const bool analog = formatType == AbstractChannel::FORMAT_ANALOG || formatType == AbstractChannel::FORMAT_AUX;
    map->add("type", intNode(analog ? 0 : formatType));
    map->add("unitType", intNode(unitType));
    return map;
}
