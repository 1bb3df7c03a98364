/*
 * Takes a snapshot of a channel's settings and turns it into the CBOR map that describes the
 * channel. Live channels are read only while the snapshot is made, which activeChannels() does on
 * the list's own thread; encode() and toMap() then work from the copied fields and their arguments
 * alone. toMap() obtains its tree by decoding what encode() wrote, so both forms carry the same
 * keys and values.
 */
#include "measurement/MeasurementChannelDescription.h"

#include "Util/Cbor/CborDirect.h"
#include "Util/Cbor/Map.h"
#include "Util/Common/OwnerThread.h"
#include "channels/AbstractChannel.h"
#include "channels/ChannelsManager.h"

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
    // Counting and copying happen within one call on the owner thread, so no change made on that
    // thread can fall between them. Only copies leave the lambda, never channel pointers.
    return util::callOnOwnerThread(channels, [channels] {
        std::vector<MeasurementChannelDescription> out;
        const int count = channels->activeChannelCount();
        for (int i = 0; i < count; ++i) {
            // An empty slot is skipped, so the result can be shorter than count and its positions
            // need not match the list's.
            if (const AbstractChannel *c = channels->activeChannelAt(i))
                out.push_back(of(*c));
        }
        return out;
    });
}

CborError MeasurementChannelDescription::encode(CborEncoder *encoder, const char *hwVersion,
                                                double period) const
{
    const bool analog = formatType == AbstractChannel::FORMAT_ANALOG || formatType == AbstractChannel::FORMAT_AUX;
    // 24 is the number of entries written below; adding or dropping a key means changing it too.
    // The keys stand in alphabetical order.
    wrapper::CborMapEntries map(encoder, 24);
    map.boolean("active", true);
    map.boolean("cloudDataActive", false);
    map.integer("cloudInterval", 3600000);
    map.text("color", colour);
    map.integer("currentUnitType", currentUnitType);
    map.text("customUnit", unit);
    map.integer("decimalPlaces", decimalPlaces);
    map.text("description", description);
    map.text("descriptor", description);
    map.boolean("filterActive", false);
    map.integer("filterConstant", 1);
    map.integer("filterType", 0);
    map.real("fullScale", fullScale);
    map.text("fwVersion", "25.21.00");
    map.text("hwVersion", hwVersion);
    map.real("maxRange", maxRange);
    map.real("minRange", minRange);
    map.integer("module", 0);
    map.text("name", name);
    map.real("offset", offset);
    map.integer("quantity", quantity);
    // The caller's period goes out here, not the samplingPeriod field copied from the channel.
    map.real("samplingPeriod", period);
    // Analog and AUX channels both become type 0; other formats keep their own number.
    map.integer("type", analog ? 0 : formatType);
    map.integer("unitType", unitType);
    return map.close();
}

std::shared_ptr<wrapper::Map> MeasurementChannelDescription::toMap(const char *hwVersion,
                                                                   double period) const
{
    wrapper::CborBlock block;
    std::shared_ptr<wrapper::Obj> tree;
    if (block.finish(encode(block.begin(), hwVersion, period)))
        tree = wrapper::decodeCbor(block.data(), block.size());
    if (tree && tree->getCode() == wrapper::CBOR_NODE_MAP)
        return std::static_pointer_cast<wrapper::Map>(tree);
    // A failed encoding, or a result that is no map, gives an empty map, so callers never receive
    // null.
    return std::make_shared<wrapper::Map>();
}
